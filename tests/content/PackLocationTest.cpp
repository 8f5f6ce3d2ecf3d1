// One rule for every pack location: URLs, "local://" paths below the temp
// folder, absolute paths, and names read next to the program.

#include "content/PackLocation.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

namespace {

using testing_support::TempDir;

TEST(PackLocationTest, EveryFormResolvesByOneRule) {
  TempDir dir;
  dir.Write("program/q", "pack");
  dir.Write("program/site/index.html", "page");
  dir.Write("program/httpdocs/p.dat", "pack");
  dir.Write("temp/packs/b.dat", "pack");
  const std::string program = dir.str() + "/program", temp = dir.str() + "/temp";
  struct Case {
    std::string location;
    TPackLocation::TKind kind;
    std::string where;
  } cases[] = {
      {"http://host/p.dat", TPackLocation::kUrl, "http://host/p.dat"},
      {"HTTPS://Host/P.dat", TPackLocation::kUrl, "HTTPS://Host/P.dat"},
      {"httpdocs/p.dat", TPackLocation::kFile, program + "/httpdocs/p.dat"},  // a path, not a URL
      {"q", TPackLocation::kFile, program + "/q"},
      {"site", TPackLocation::kFolder, program + "/site"},
      {"none", TPackLocation::kMissing, program + "/none"},
      {"local://packs/b.dat", TPackLocation::kFile, temp + "/packs/b.dat"},
      {"local://packs", TPackLocation::kFolder, temp + "/packs"},
      {program + "/q", TPackLocation::kFile, program + "/q"},
      {program + "/site", TPackLocation::kFolder, program + "/site"},
      {"ftp://host/p.dat", TPackLocation::kMissing, "ftp://host/p.dat"},
      {"", TPackLocation::kMissing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    TPackLocation found = ResolvePackLocation(c.location, program, temp);
    EXPECT_EQ(found.Kind, c.kind);
    EXPECT_EQ(found.Where, c.where);
  }
  // Before the working folders are known there is no home for "local://".
  EXPECT_EQ(ResolvePackLocation("local://packs/b.dat", program, "").Kind, TPackLocation::kMissing);
}

}  // namespace
