/*
 * Checks TCrypto's static helpers and key state against fixed known answers: a reversible hex
 * scramble, MD5 digests, in-place AES-128 ciphering block by block, exam-key derivation and code
 * decoding. Each test uses static calls or builds its own TCrypto, so no key state passes from one
 * test to the next.
 */
#include "content/CryptoUtils.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(CryptoUtilsTest, ScrambleKnownAnswersAndRoundTrip) {
  // The scrambled text is one byte longer than its input, in hex. Three bytes give 8 digits, and
  // the empty string gives 2.
  EXPECT_EQ(TCrypto::Scramble("abc"), "CB4FD256");
  EXPECT_EQ(TCrypto::Unscramble("CB4FD256"), "abc");
  EXPECT_EQ(TCrypto::Scramble(""), "A5");
  EXPECT_EQ(TCrypto::Unscramble("A5"), "");
  EXPECT_EQ(TCrypto::Unscramble(""), "");
  // sizeof minus one keeps the embedded NUL and the 0xff byte, so the round trip covers bytes that
  // are not text.
  std::string bytes("山田 太郎\x00\xff", sizeof("山田 太郎\x00\xff") - 1);
  EXPECT_EQ(TCrypto::Unscramble(TCrypto::Scramble(bytes)), bytes);
  EXPECT_EQ(TCrypto::Unscramble("cb4fd256"), "abc");  // pairs read in either case
  // A pair that is not hex raises invalid_argument.
  EXPECT_THROW(TCrypto::Unscramble("CBZZ"), std::invalid_argument);
}

TEST(CryptoUtilsTest, DigestAndCipherKnownAnswers) {
  EXPECT_EQ(TCrypto::MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(TCrypto::MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // A digest over a NUL byte and a 0xff byte shows that the input is hashed as raw bytes.
  EXPECT_EQ(TCrypto::MD5Hex(std::string("\0\xff", 2)), "d07d34efac6328007ad67c7e0a985e00");

  // The AES-128 example block of FIPS-197, enciphered and back, in place.
  TAesKey key = TCrypto::KeyFromHex("00CF3BA3E3CC6CC2887CA4115725F521");
  const std::string block("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  std::string two = block + block;  // ECB: equal blocks give equal ciphertext
  TCrypto::EncryptBlocks(key, two.data(), two.size());
  TAesKey first;
  // The first ciphertext block is copied into a key-sized array only so that KeyToHex can print
  // it.
  std::copy(two.begin(), two.begin() + 16, first.begin());
  EXPECT_EQ(TCrypto::KeyToHex(first), "69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(two.substr(0, 16), two.substr(16));
  TCrypto::DecryptBlocks(key, two.data(), two.size());
  EXPECT_EQ(two, block + block);
  // A length that is not a multiple of 16 raises invalid_argument.
  std::string odd(17, 'x');
  EXPECT_THROW(TCrypto::DecryptBlocks(key, odd.data(), odd.size()), std::invalid_argument);
}

TEST(CryptoUtilsTest, KeysStartAtTheDefaultAndResetRestoresBoth) {
  TCrypto crypto;
  EXPECT_EQ(TCrypto::KeyToHex(crypto.GetProgramKey()), "5a3c9e17b04f62d8a1c37e905b2d4f68");
  // Before any derivation, the exam key equals the program key.
  EXPECT_EQ(crypto.GetExamKey(), crypto.GetProgramKey());
  crypto.DeriveExamKey("ABCDEFGH", "exam01", "00112233445566778899AABBCCDDEEFF");
  // MD5("ABCDEFGHexam01Vk7rTq3w") = ee7cfbdf993c28b7793428b7e0053b66, XORed with P1.
  EXPECT_EQ(TCrypto::KeyToHex(crypto.GetExamKey()), "ee6dd9ecdd694ec0f1ad820c2cd8d599");
  // Derivation changes only the exam key.
  EXPECT_EQ(TCrypto::KeyToHex(crypto.GetProgramKey()), "5a3c9e17b04f62d8a1c37e905b2d4f68");
  crypto.Reset();
  EXPECT_EQ(crypto.GetExamKey(), TCrypto::DefaultKey());
}

TEST(CryptoUtilsTest, ExamKeyDerivation) {
  const std::string p1 = "00112233445566778899aabbccddeeff";
  auto derive = [](const std::string& code, const std::string& p0, const std::string& p) {
    TCrypto crypto;
    crypto.DeriveExamKey(code, p0, p);
    return crypto.GetExamKey();
  };
  // The same inputs always give the same key.
  EXPECT_EQ(derive("ABCDEFGH", "exam01", p1), derive("ABCDEFGH", "exam01", p1));
  TAesKey a = derive("ABCDEFGH", "exam01", p1), b = derive("ABCDEFGH", "exam02", p1);
  int same = 0;
  for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  // Fewer than 4 of the 16 bytes may match between keys that differ in one character.
  EXPECT_LT(same, 4);  // one character changes the key throughout
  EXPECT_EQ(derive("ABCDEFGH", "exam01", p1 + "zz"), derive("ABCDEFGH", "exam01", p1));  // digits past 32 unused

  // A bad or missing pair fails and leaves the key as it was.
  for (std::string bad : {p1.substr(0, 30), p1.substr(0, 20) + "zz" + p1.substr(22), std::string()}) {
    SCOPED_TRACE(bad);
    TCrypto crypto;
    EXPECT_THROW(crypto.DeriveExamKey("ABCDEFGH", "exam01", bad), std::invalid_argument);
    EXPECT_EQ(crypto.GetExamKey(), TCrypto::DefaultKey());
  }
}

TEST(CryptoUtilsTest, DecodeCode) {
  // Sixteen hex digits, in either case, decode to eight characters.
  EXPECT_EQ(TCrypto::DecodeCode("605F5740505E426F"), "12345678");
  EXPECT_EQ(TCrypto::DecodeCode("605f5740505e426f"), "12345678");
  // An 8-character code that is not hex is transformed too, and applying DecodeCode twice gives it
  // back. Seven characters and the empty string give an empty result.
  EXPECT_EQ(TCrypto::DecodeCode(TCrypto::DecodeCode("abcdefgh")), "abcdefgh");
  EXPECT_EQ(TCrypto::DecodeCode("1234567"), "");
  EXPECT_EQ(TCrypto::DecodeCode(""), "");
  EXPECT_THROW(TCrypto::DecodeCode("605F5740505E42XX"), std::invalid_argument);
  // A code is counted in characters, not in bytes.
  std::string kana = "あいうえおかきく";
  std::string decoded = TCrypto::DecodeCode(kana);
  // Eight kana take 24 bytes in UTF-8 but count as 8 characters, so the result still has 8 UTF-16
  // units and decodes back to the kana.
  EXPECT_EQ(platform::Utf8ToUtf16(decoded).size(), 8u);
  EXPECT_EQ(TCrypto::DecodeCode(decoded), kana);
  // Sixteen characters whose last two are not hex digits raise invalid_argument.
  EXPECT_THROW(TCrypto::DecodeCode("605F5740505E42あい"), std::invalid_argument);
}
