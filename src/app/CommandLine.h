#pragma once
// Reading the command line. Every option is read with one rule: the first
// argument after the program name that begins with the switch is taken; its
// rest is the value, or else the next argument unless that begins with "-",
// or else the empty text. With no such argument the default stands.

#include <string>
#include <vector>

std::string GetCommandLineOption(const std::vector<std::string>& args, const std::string& name,
                                 const std::string& default_value);
