/*
 * Fills a TExamFolders by value from the pack location, base override and computer name; the
 * history folder always sits directly under the base folder.
 */
#include "exam/ExamFolders.h"

#include "content/PackLocation.h"

TExamFolders ComputeExamFolders(const std::string& pack_location, const std::string& base_override,
                                const std::string& app_data, const std::string& computer_name) {
  TExamFolders f;
  f.Local = IsProgramRelative(pack_location);
  f.FolderName = f.Local ? "zovavarar" : "duvo";
  f.BaseFolder = (base_override.empty() ? app_data : base_override) + "/" + f.FolderName + "/";
  f.HistoryFolder = f.BaseFolder + "history";
  std::string root = f.BaseFolder;
  if (!f.Local) {
    // An early return here leaves the result, work, temp and log folders empty.
    if (computer_name.empty()) return f;
    root += "data/" + computer_name + "/";
  }
  f.ResultFolder = root + "result";
  f.WorkFolder = root + "work";
  f.TempFolder = root + "temp";
  f.LogFolder = root + "log";
  return f;
}
