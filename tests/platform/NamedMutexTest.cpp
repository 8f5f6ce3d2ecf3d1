/*
 * Tests NamedMutex::Create in a temporary folder. A second Create with the same folder and name
 * reports through exists that the name is taken, and it does not own the mutex. A different name,
 * or a name released by its first owner, gives a new owner. An empty name never reports existing.
 */
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using platform::NamedMutex;

namespace {

TEST(NamedMutexTest, ASecondOwnerIsToldItExistsUntilTheFirstGoes) {
  testing_support::TempDir dir;
  bool exists = true;
  auto first = NamedMutex::Create(dir.str() + "/run", "tessera", exists);
  EXPECT_FALSE(exists);
  EXPECT_TRUE(first->owned());

  auto second = NamedMutex::Create(dir.str() + "/run", "tessera", exists);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(second->owned());

  auto other = NamedMutex::Create(dir.str() + "/run", "viewer", exists);
  EXPECT_FALSE(exists);

  // Dropping the first owner releases the name for the next Create.
  first.reset();
  auto third = NamedMutex::Create(dir.str() + "/run", "tessera", exists);
  EXPECT_FALSE(exists);
  EXPECT_TRUE(third->owned());
}

TEST(NamedMutexTest, AnUnnamedMutexNeverExistsAlready) {
  testing_support::TempDir dir;
  bool exists = true;
  auto a = NamedMutex::Create(dir.str(), "", exists);
  auto b = NamedMutex::Create(dir.str(), "", exists);
  EXPECT_FALSE(exists);
}

}  // namespace
