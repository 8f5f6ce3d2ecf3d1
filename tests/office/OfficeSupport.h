#pragma once
// Test support for the real office suite: reading and writing Office files
// outside the suite, with the spreadsheet library of the system's Python
// (as a judge script does), so that a test sees what another program sees
// in a saved file; and the suite processes this test program started.

#include <string>
#include <utility>
#include <vector>

namespace office_support {

// A workbook with `cells` ({"A1", "text"}, {"B2", "41"}: numbers stay
// numbers) on its first sheet.
void WriteWorkbook(const std::string& path, const std::vector<std::pair<std::string, std::string>>& cells);
// The text of every non-empty cell of the first sheet, "A1=hello" each,
// row by row.
std::vector<std::string> ReadWorkbook(const std::string& path);
// The text of the main document part of a .docx or the slides of a .pptx
// (the XML of the package's parts, for finding words in).
std::string PackageText(const std::string& path);

// The suite processes this test program started and that still run (their
// pipe names carry our process id).
int SuiteProcesses();
// Their process ids.
std::vector<int> SuitePids();
// The ids of the running processes whose command line holds `text`.
std::vector<int> PidsMentioning(const std::string& text);
// The pipe sockets of those suites left in /tmp.
int SuitePipes();

// An X display of the test's own: Xvfb on a free display number, ended
// with this object. name() is empty when Xvfb is missing or did not start.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

}  // namespace office_support
