#pragma once
// TPracticalWord: the driver of a word-processing item. It boots Word on the
// answer document, switches a set of Word options off for the item and
// restores them at the end, links the item's database (when the pack folder
// carries one) as the document's mail-merge data source, and when the item
// closes saves the answer document and the database ("tmp.mdb") into the
// result folder.
//
// Thread: user-interface thread only.

#include "practical/Practical.h"

class TPracticalWord : public TPractical {
 public:
  TPracticalWord(platform::Hwnd owner, const std::string& version, int boot_type);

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

  bool GetWordSettings();
  bool SetWordSettings();
  bool RecoverWordSettings();
  // Copies the work database to the result folder as "tmp.mdb" (written
  // from the pack when the work copy is gone); true without a database.
  bool CopyMdbFileToResult();

  bool FCreateBackup = false;
  bool FSaveNormalPrompt = false;
  bool FBackgroundSave = false;
  bool FLocalNetworkFile = false;
  int FSaveInterval = 0;
  bool FAutoCreateNewDrawings = false;

 private:
  // Links the work database as the active document's mail-merge source.
  void LinkDatabase(const std::string& where);
  // CopyMdbFileToResult for Quit, logged; "false" on failure.
  void CopyMdbForQuit(std::string& result);
  // Closes every document; Word in print preview refuses, which is ignored.
  void CloseDocuments(const platform::Variant& obj);
  // The result-folder check of Quit (answer and database).
  void CheckResultFolder();
};

