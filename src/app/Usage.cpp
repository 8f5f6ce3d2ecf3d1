/*
 * Answers --help and --version from the raw argument list before any run state exists, and picks
 * the page host from "--browser=" or from whether a display is present. Both look only past
 * args[0], so the program's own name never counts as an option. The two small helpers below do the
 * matching, and option values come from GetCommandLineOption.
 */
#include "app/Usage.h"

#include <algorithm>

#include "app/CommandLine.h"

#ifndef TESSERA_VERSION
// Fallback when the build defines no version, so --version still prints a line.
#define TESSERA_VERSION "0.0.0"
#endif

namespace {

const char kUsage[] =
    "usage: tessera [-d LOCATION] [-p ROOT] [-c CODE] [-m viewer] [--debug debug]\n"
    "               [--browser=chromium|console|headless] [--headless] [--console]\n"
    "               [--machine PROFILE.json] [--office=stand-in|libreoffice]\n"
    "\n"
    "Shows an exam program to a candidate and locks the desktop while it runs.\n"
    "\n"
    "  -d LOCATION   the exam program: a URL, a pack file or a folder (default q,\n"
    "                next to the program)\n"
    "  -p ROOT       root of the working folders (default $XDG_DATA_HOME or\n"
    "                ~/.local/share)\n"
    "  -c CODE       the start code: 8 characters or 16 hexadecimal digits\n"
    "  -m viewer     viewer mode: no lockdown, no check of running applications\n"
    "  --debug debug debug mode: starts beside open Office windows, locks nothing\n"
    "  --browser=    the page host: chromium (the default when a display is\n"
    "                available), console (a driver on standard input and output\n"
    "                takes the page's place) or headless (in-process, no page)\n"
    "  --headless    with chromium: no window, even when a display is available\n"
    "  --console     with chromium: a driver on standard input and output acts\n"
    "                as the candidate in front of the page\n"
    "  --machine F   a machine profile (JSON) for the simulated Windows side\n"
    "  --office=     the servers behind Word, Excel and PowerPoint: stand-in\n"
    "                (simulated, the default) or libreoffice (the real office\n"
    "                suite, with a window when a display is available)\n"
    "  --help        this text;  --version  the program's version\n"
    "\n"
    "Exit status: 0 after a run the page closed, 1 when a start-up step failed,\n"
    "2 for a command line or machine profile that cannot be used (or no display\n"
    "for the default page host), 3 without the task-switch library, 4 when\n"
    "Chromium cannot be started.\n";

// Exact match of a whole argument after the program name: {"tessera", "--help"} is true, while a
// lone {"--help"} is false because index 0 is skipped.
bool HasArgument(const std::vector<std::string>& args, const std::string& flag) {
  return args.size() > 1 && std::find(args.begin() + 1, args.end(), flag) != args.end();
}

// Prefix match: "--browser=console" and a bare "--browser=" both match the prefix "--browser=",
// but "--browser" without the equals sign does not.
bool HasOption(const std::vector<std::string>& args, const std::string& prefix) {
  return args.size() > 1 &&
         std::any_of(args.begin() + 1, args.end(), [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
}

}  // namespace

bool AnswerInformationOption(const std::vector<std::string>& args, std::ostream& out) {
  // Help is tested first, so "tessera --version --help" prints only the usage.
  if (HasArgument(args, "--help") || HasArgument(args, "-h")) {
    out << kUsage;
    return true;
  }
  if (HasArgument(args, "--version")) {
    out << "tessera " << TESSERA_VERSION << "\n";
    return true;
  }
  return false;
}

std::string ChoosePageHost(const std::vector<std::string>& args, bool has_display, std::string& why) {
  // An explicit host wins even without a display; the display check only decides the default.
  if (HasOption(args, "--browser=")) {
    std::string host = GetCommandLineOption(args, "--browser=", "");
    return host.empty() ? "headless" : host;
  }
  if (has_display) return "chromium";
  // `why` is written only on this path and is left untouched when a host is returned.
  why =
      "no display ($DISPLAY and $WAYLAND_DISPLAY are not set): to run without one use "
      "--browser=chromium --headless --console, --browser=console or --browser=headless";
  return {};
}
