#pragma once
// TEnvironment: the survey of the PC written into "envcheck.txt" once per
// exam (processor, screen, memory, disk, names, Windows, browser engine and
// plug-ins, Office, add-ins, security products, and the desktop settings the
// lockdown changes), and the Windows facts other parts read (computer name,
// user name, Windows name, the Vista/7/8 flags).
//
// One instance for the program's life (the global `Environment`); each value
// is computed once and kept. Thread: user-interface thread.

#include <optional>
#include <string>

#include "exam/Properties.h"

class TEnvironment {
 public:
  // Reads the security product's sub-keys at once, as the other values are
  // computed on first use.
  TEnvironment();

  // Writes every key into the list; false when an error stopped it (the
  // keys written until then stay).
  bool Survey(TProperties& list);

  std::string ComputerName();
  std::string UserName();
  std::string WindowsName();
  // The program's file name as the Windows rules read it: a Linux name
  // without an extension counts as that name with ".exe" ("tessera" reads
  // "tessera.exe", "tessera-viewer" reads "tessera-viewer.exe").
  std::string ProgramFileName();
  // The program's file name up to the first ".exe"; empty without one.
  std::string InstanceName();
  // The installed browser engine's version ("env.ie"): "Version", or
  // "svcVersion" where that is given and differs; "null" without either.
  std::string BrowserVersion();
  bool IsVista();
  bool IsWin7();  // also set for a reported major version of 10
  bool IsWin8();
  // The processor clock in MHz, measured once over 500 ms of the clock.
  double CpuMhz();
  // The Office release of "Word", "Excel" or "PowerPoint": "2000" ... "2016",
  // "判定できない" for an unknown number, "null" when not registered.
  std::string OfficeRelease(const std::string& app);

 private:
  void QueryWindows();
  void SurveySystem(TProperties& list);
  void SurveySoftware(TProperties& list);
  void SurveyOffice(TProperties& list);
  void SurveyDesktop(TProperties& list);

  std::optional<double> cpu_mhz_;
  std::optional<std::string> windows_name_;
  std::optional<std::string> instance_name_;
  bool is_vista_ = false, is_win7_ = false, is_win8_ = false;
  std::string norton_name_, norton_version_;
};

extern TEnvironment* Environment;
