/*
 * Reads one option's value from the argument list by prefix match.
 */
#include "app/CommandLine.h"

std::string GetCommandLineOption(const std::vector<std::string>& args, const std::string& name,
                                 const std::string& default_value) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.compare(0, name.size(), name) != 0) continue;
    // With "-c", "-cXYZ" gives "XYZ", and "-c" followed by "-d" gives "".
    if (a.size() > name.size()) return a.substr(name.size());
    if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) return args[i + 1];
    return {};
  }
  return default_value;
}
