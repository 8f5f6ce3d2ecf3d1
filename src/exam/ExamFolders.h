#pragma once
// The working-folder layout of an exam session, worked out from the pack
// location ("-d"), the base override ("-p") and the computer name.
//
// A location that is a URL or an absolute path is not local: its folders sit
// under "duvo/data/<computer name>/". A location read next to the program
// (IsProgramRelative: the default "q", ...) is local: folder "zovavarar", no
// computer level.
// All folder paths are given without a trailing "/".

#include <string>

struct TExamFolders {
  std::string FolderName;
  bool Local = true;
  std::string BaseFolder;  // ends with "/"
  std::string ResultFolder, WorkFolder, TempFolder, LogFolder, HistoryFolder;
};

// `app_data` stands for "%APPDATA%" when no base override is given. With an
// empty computer name the four folders of a non-local session stay empty.
TExamFolders ComputeExamFolders(const std::string& pack_location, const std::string& base_override,
                                const std::string& app_data, const std::string& computer_name);
