#pragma once
// Checks a machine profile read from a file before the stand-ins take their
// state from it: every field they read has the type they expect, every number
// lies in its range, every list entry that describes a thing is an object.
// The stand-ins themselves stay lenient for profiles built in code.
//
// Pure function; any thread.

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace platform {

// what() is one line naming the field by its path in the file, e.g.
// "/screen/monitors/1: must be an object".
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void CheckMachineProfile(const nlohmann::json& doc);

}  // namespace platform
