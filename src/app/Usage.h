#pragma once
// The command line's conventions around the run itself: the options that
// answer and end at once (--help, --version), and the choice of the page
// host when "--browser=" is not given. Called before anything of the run
// exists, so answering creates no folder, lock or log.

#include <ostream>
#include <string>
#include <vector>

// When `args` hold "--help" (or "-h") or "--version", writes the usage or
// the version to `out` and returns true: the program then ends with 0.
bool AnswerInformationOption(const std::vector<std::string>& args, std::ostream& out);

// The page host named by "--browser=" (an empty value stands for
// "headless"); without the option "chromium" when a display is available.
// Empty when there is no display and no host was named: `why` then holds a
// one-line reason that names the options that run without one.
std::string ChoosePageHost(const std::vector<std::string>& args, bool has_display, std::string& why);
