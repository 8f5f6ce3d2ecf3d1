// The page hosts' pipe records: a record may arrive in pieces over several
// reads, several may come in one, and what is left unended when the writer
// closes is the last one.

#include "platform/PipeRecords.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using platform::PipeRecords;

TEST(PipeRecordsTest, RecordsAcrossReadsAndTheRestAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PipeRecords reader(fds[0], '\0');
  std::vector<std::string> got;
  auto take = [&](std::string_view record) { got.emplace_back(record); };

  ASSERT_TRUE(platform::WriteAll(fds[1], std::string("one\0tw", 6)));
  EXPECT_EQ(reader.Read(take), PipeRecords::Outcome::Read);
  EXPECT_EQ(got, (std::vector<std::string>{"one"}));
  ASSERT_TRUE(platform::WriteAll(fds[1], std::string("o\0\0rest", 7)));
  EXPECT_EQ(reader.Read(take), PipeRecords::Outcome::Read);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", ""}));

  close(fds[1]);
  EXPECT_EQ(reader.Read(take), PipeRecords::Outcome::Ended);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "", "rest"}));
  close(fds[0]);
}

}  // namespace
