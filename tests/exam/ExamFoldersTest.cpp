/*
 * Checks the folder layout computed from an exam location, a base folder, a default root and a PC
 * name. A location "q" gives the local "zovavarar" tree; a path or URL gives the "duvo" tree with
 * a per-PC data folder. An empty base falls back to the default root "/data".
 */
#include "exam/ExamFolders.h"

#include <gtest/gtest.h>

TEST(ExamFoldersTest, LocalAndRemoteLayouts) {
  struct Case {
    std::string location, base, log, history;
  } cases[] = {
      {"q", "", "/data/zovavarar/log", "/data/zovavarar/history"},
      {"q", "/root", "/root/zovavarar/log", "/root/zovavarar/history"},
      {"/srv/exam/pack.dat", "/root", "/root/duvo/data/PC01/log", "/root/duvo/history"},
      {"http://127.0.0.1:8080/p.dat", "", "/data/duvo/data/PC01/log", "/data/duvo/history"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    TExamFolders f = ComputeExamFolders(c.location, c.base, "/data", "PC01");
    EXPECT_EQ(f.LogFolder, c.log);
    EXPECT_EQ(f.HistoryFolder, c.history);
  }
  // With no PC name, the result folder is empty and the base folder keeps its trailing slash.
  TExamFolders unnamed = ComputeExamFolders("/srv/p.dat", "/root", "/data", "");
  EXPECT_EQ(unnamed.ResultFolder, "");
  EXPECT_EQ(unnamed.BaseFolder, "/root/duvo/");
}
