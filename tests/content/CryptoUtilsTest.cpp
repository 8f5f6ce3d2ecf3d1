#include "content/CryptoUtils.h"

#include <gtest/gtest.h>

TEST(CryptoUtilsTest, ScrambleKnownAnswersAndRoundTrip) {
  EXPECT_EQ(TCrypto::Scramble("abc"), "CB4FD256");
  EXPECT_EQ(TCrypto::Unscramble("CB4FD256"), "abc");
  EXPECT_EQ(TCrypto::Scramble(""), "A5");
  EXPECT_EQ(TCrypto::Unscramble("A5"), "");
  EXPECT_EQ(TCrypto::Unscramble(""), "");
  std::string bytes("山田 太郎\x00\xff", sizeof("山田 太郎\x00\xff") - 1);
  EXPECT_EQ(TCrypto::Unscramble(TCrypto::Scramble(bytes)), bytes);
  EXPECT_EQ(TCrypto::Unscramble("cb4fd256"), "abc");  // pairs read in either case
  EXPECT_THROW(TCrypto::Unscramble("CBZZ"), std::invalid_argument);
}
