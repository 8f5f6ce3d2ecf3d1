/*
 * Loads the profile document from the compiled-in text, a file or a JSON value, and hands out its
 * top-level sections by reference.
 */
#include "platform/MachineProfile.h"

#include "platform/ProfileCheck.h"
#include "platform/WholeFile.h"

#include <optional>
#include <stdexcept>

namespace platform {

namespace {
// Generated from DefaultProfile.json at build time.
const char kDefaultProfile[] =
#include "DefaultProfile.inc"
    ;
}  // namespace

MachineProfile MachineProfile::Default() { return FromJson(nlohmann::json::parse(kDefaultProfile)); }

MachineProfile MachineProfile::FromFile(const std::string& path) {
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) throw std::runtime_error("cannot read machine profile " + path);
  // With exceptions off, bad JSON yields a discarded value, which the next test turns into a
  // runtime_error naming the path.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    throw std::runtime_error("machine profile " + path + " is not a JSON object");
  try {
    CheckMachineProfile(doc);
  } catch (const ProfileError& e) {
    throw std::runtime_error("machine profile " + path + ": " + e.what());
  }
  return FromJson(std::move(doc));
}

MachineProfile MachineProfile::FromJson(nlohmann::json doc) {
  MachineProfile p;
  // A document that is not an object is dropped, leaving the empty object, so Section finds
  // nothing rather than failing.
  if (doc.is_object()) p.doc_ = std::move(doc);
  return p;
}

const nlohmann::json& MachineProfile::Section(const std::string& name) const {
  // Static, so the reference returned for a missing section outlives the call.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  auto it = doc_.find(name);
  return it == doc_.end() ? kEmpty : *it;
}

}  // namespace platform
