#pragma once
// TPracticalPPT: the driver of a presentation item. It boots PowerPoint on
// the answer presentation and saves it into the result folder when the item
// closes. PowerPoint's main window class changes with the release.
//
// Thread: user-interface thread only.

#include "practical/Practical.h"

class TPracticalPPT : public TPractical {
 public:
  TPracticalPPT(platform::Hwnd owner, const std::string& version, int boot_type);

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
};
