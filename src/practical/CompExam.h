#pragma once
// The comprehensive practical exam: the candidate works freely with any
// office application on material files, on the desktop. Opening fills a
// task folder on the desktop with the item's materials from the pack and
// makes an empty result folder beside it, with the task bar shown. The page
// asks which files the candidate has saved there; finishing checks that no
// word processor or Office application runs and no file of the two folders
// is held open, moves the saved files into the exam's result folder under
// the item id and removes the desktop folders.
//
// In the mock-exam mode (session property "mogi" = "true", read afresh at
// each use) the desktop result folder may exist at opening and survives the
// end; the saved files are copied instead of moved.
//
// The state below is the module's: one comprehensive exam at a time, set
// by CompExamOpen. The desktop is the shell's desktop folder
// ($XDG_DESKTOP_DIR, or the machine profile's override).
//
// Thread: user-interface thread only.

#include <string>

extern std::string CompExamId;
extern std::string DesktopFolder;
extern std::string DesktopTaskFolder;    // DesktopFolder + "/総合実技課題"
extern std::string DesktopResultFolder;  // DesktopFolder + "/総合実技結果"

// Prepares the two desktop folders; with `Force` existing ones are removed
// first. False when the desktop is missing, a folder is in the way without
// `Force`, or the item has no materials.
bool CompExamOpen(const std::string& Id, bool Force);
// Collects the saved files into the exam's result folder; always "true".
void CompExamClose(std::string& Result);
// The names in the desktop result folder as a JSON array: the first five
// names in sorted order, "." for every further one.
void ScanFiles(std::string& Result);
// Finishes the exam ("true") unless an application still runs or a file is
// held open ("false"; nothing is moved then). `Flg` skips the checks.
void SaveFile(bool Flg, std::string& Result);
// "true" when no blocking application runs (or the list cannot be taken).
void ScanProcess(std::string& Result);
// The rename probe: true when no file below `Dir` is held open.
bool CheckFiles(const std::string& Dir);
