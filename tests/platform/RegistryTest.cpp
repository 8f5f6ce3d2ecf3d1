/*
 * Builds a Registry from JSON mapping key paths to value objects and reads it back. Roots and
 * names match regardless of case, a leading backslash is optional, entries with an unknown root or
 * a non-object value are ignored, and numbers read both as a dword and as text.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

using platform::Registry;
using platform::RegRoot;

TEST(RegistryTest, ReadsTheProfileSection) {
  Registry reg(nlohmann::json::parse(R"({
    "HKLM\\SOFTWARE\\Norton\\B": { "PRODUCTNAME": "NIS", "Count": 3 },
    "HKLM\\SOFTWARE\\Norton\\A\\Deep": { "x": "1" },
    "HKCR\\Word.Application\\CurVer": { "": "Word.Application.16" },
    "HKXX\\Ignored": { "a": "b" },
    "HKLM\\NotAnObject": 5
  })"));
  EXPECT_EQ(reg.ReadString(RegRoot::LocalMachine, "\\software\\norton\\b", "productname", "null"), "NIS");
  auto count = reg.ReadValue(RegRoot::LocalMachine, "SOFTWARE\\Norton\\B", "Count");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(count->dword, 3u);
  EXPECT_EQ(count->text, "3");
  EXPECT_EQ(reg.ReadString(RegRoot::ClassesRoot, "\\Word.Application\\CurVer", "", "null"), "Word.Application.16");
  // The same path under another root is absent, so the given default comes back.
  EXPECT_EQ(reg.ReadString(RegRoot::CurrentUser, "\\Word.Application\\CurVer", "", "null"), "null");
  // Sub-keys in name order, including one only implied by a deeper key.
  EXPECT_EQ(reg.SubKeys(RegRoot::LocalMachine, "\\SOFTWARE\\Norton"), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(reg.KeyExists(RegRoot::LocalMachine, "SOFTWARE\\Norton\\A"));
  EXPECT_FALSE(reg.KeyExists(RegRoot::LocalMachine, "NotAnObject"));
  EXPECT_TRUE(reg.SubKeys(RegRoot::LocalMachine, "\\SOFTWARE\\None").empty());
  // Value names come back in name order.
  EXPECT_EQ(reg.ValueNames(RegRoot::LocalMachine, "SOFTWARE\\Norton\\B"), (std::vector<std::string>{"Count", "PRODUCTNAME"}));
}
