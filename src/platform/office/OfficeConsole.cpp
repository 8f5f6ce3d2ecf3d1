/*
 * Turns one driver request object into a call on the suite's test controls and answers with a
 * one-line JSON event. OfficeConsoleLine checks "app" and "action", then Act dispatches the action
 * to OfficeControls. Unless the action was kill or quit, Describe then fills the answer with the
 * state read after the action. A malformed field, an unknown application or an unknown action
 * raises std::runtime_error.
 */
#include "platform/office/OfficeConsole.h"

#include <stdexcept>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// An absent optional key reads as an empty string, so callers cannot tell "" from a missing key. A
// present value that is not a string fails even when the key is optional.
std::string Text(const Json& request, const char* key, bool required) {
  auto it = request.find(key);
  if (it == request.end()) {
    if (required) throw std::runtime_error(std::string("office line needs \"") + key + "\"");
    return "";
  }
  if (!it->is_string()) throw std::runtime_error(std::string("office line: \"") + key + "\" must be a string");
  return it->get<std::string>();
}

// A missing key gives the fallback. Every caller here passes true, so "on" and "modal" default to
// on.
bool Flag(const Json& request, const char* key, bool fallback) {
  auto it = request.find(key);
  if (it == request.end()) return fallback;
  if (!it->is_boolean()) throw std::runtime_error(std::string("office line: \"") + key + "\" must be true or false");
  return it->get<bool>();
}

void Describe(OfficeControls& controls, OfficeApp app, Json& out) {
  OfficeInstanceState s = controls.State(app);
  out["running"] = true;
  out["pid"] = s.pid;
  out["registered"] = s.registered;
  out["busy"] = s.busy;
  out["preview"] = s.preview;
  out["slideshow"] = s.slide_show;
  Json docs = Json::array();
  for (const auto& d : s.documents) docs.push_back(Json{{"name", d.name}, {"path", d.full_name}, {"saved", d.saved}});
  out["documents"] = docs;
  // active is an index into documents, and a negative value means no active document, which is
  // reported as null.
  out["active"] = s.active >= 0 ? Json(s.documents[static_cast<size_t>(s.active)].name) : Json(nullptr);
}

// Carries out the action; false when the application no longer runs after it.
bool Act(OfficeControls& c, OfficeApp app, const std::string& action, const Json& request) {
  if (action == "state") return true;
  if (action == "edit") {
    std::string text = Text(request, "text", false);
    // An absent or empty text makes the edit with "*".
    c.Edit(app, text.empty() ? "*" : text, Text(request, "cell", false));
  }
  else if (action == "save") c.Save(app);
  else if (action == "open") c.Open(app, Text(request, "path", true));
  else if (action == "close") c.CloseDocument(app);
  else if (action == "dialog") c.OpenDialog(app, Text(request, "class", true), Text(request, "title", false), Flag(request, "modal", true));
  else if (action == "preview") c.SetPreview(app, Flag(request, "on", true));
  else if (action == "slideshow") c.SetSlideShow(app, Flag(request, "on", true));
  else if (action == "busy") c.SetBusy(app, Flag(request, "on", true));
  else if (action == "kill") c.Kill(app);
  else if (action == "quit") c.QuitAsCandidate(app);
  else throw std::runtime_error("office line: unknown action \"" + action + "\"");
  return action != "kill" && action != "quit";
}

}  // namespace

std::string OfficeConsoleLine(OfficeSuite& office, const nlohmann::ordered_json& request) {
  if (!request.is_object()) throw std::runtime_error("office line must be an object");
  std::string name = Text(request, "app", true);
  auto app = OfficeAppFromName(name);
  if (!app) throw std::runtime_error("office line: unknown application \"" + name + "\"");
  std::string action = Text(request, "action", true);
  Json out;
  out["event"] = "office";
  out["app"] = name;
  out["action"] = action;
  if (Act(office.controls(), *app, action, request))
    Describe(office.controls(), *app, out);
  else
    out["running"] = false;
  // The replace handler turns invalid UTF-8 in names or paths into replacement characters instead
  // of throwing from dump; an indent of -1 keeps the event on one line.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform
