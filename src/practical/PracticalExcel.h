#pragma once
// TPracticalExcel: the driver of a spreadsheet item. It boots Excel on the
// answer workbook, switches Excel's automatic recovery saving off for the
// item and restores it at the end, and saves the answer workbook into the
// result folder when the item closes.
//
// Thread: user-interface thread only.

#include "practical/Practical.h"

class TPracticalExcel : public TPractical {
 public:
  TPracticalExcel(platform::Hwnd owner, const std::string& version, int boot_type);

  bool Start(const std::string& question_id) override;
  void Recover(const std::string& question_id, const std::vector<std::string>& extras, std::string& result) override;

  void SetExtension(std::string& ext);
  bool NormalModeBoot(const std::string& file_name);
  bool Catch();
  bool Open(const std::string& question_id);
  bool Close();
  // Result "true" or "false"; `force` makes it "true" whatever happened.
  void Quit(bool force, std::string& result);
  void Reset(const std::string& question_id, const std::vector<std::string>& extras, std::string& result);

  bool GetExcelSettings();
  bool SetExcelSettings();
  bool RecoverExcelSettings();

  bool FAutoRecoverEnabled = false;
  int FAutoRecoverTime = 0;
};
