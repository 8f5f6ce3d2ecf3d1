/*
 * Keeps the program and exam AES-128 keys and supplies static hex, MD5, AES-ECB, start-code and
 * scramble transforms built on OpenSSL's EVP calls and the platform text helpers. Hex input is
 * read through HexPair, which raises on a missing or bad pair, so a malformed key, code or
 * scrambled text raises rather than giving a partial result. DeriveExamKey builds a complete key
 * locally before storing it.
 */
#include "content/CryptoUtils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "platform/Text.h"

TCrypto* Crypto = nullptr;

namespace {

constexpr uint8_t kSeed = 0xA5;
constexpr char kDefaultKeyHex[] = "5a3c9e17b04f62d8a1c37e905b2d4f68";
constexpr char kSalt[] = "Vk7rTq3w";
constexpr char kCodeKey[] = "QmdtehuW";

void AppendHex(std::string& out, uint8_t b, const char* digits) {
  out += digits[b >> 4];
  out += digits[b & 15];
}

// The value of hex pair `pair` of `hex`; a missing or bad pair raises.
uint8_t HexPair(std::string_view hex, size_t pair) {
  // A pair past the end gives an empty text and a lone final digit a one-character text, both
  // rejected below: pair 2 of "abc1" is empty, pair 1 of "abc" is "c".
  std::string_view text = pair * 2 < hex.size() ? hex.substr(pair * 2, 2) : std::string_view();
  int hi = text.size() == 2 ? platform::HexDigitValue(text[0]) : -1;
  int lo = text.size() == 2 ? platform::HexDigitValue(text[1]) : -1;
  if (hi < 0 || lo < 0) throw std::invalid_argument("'" + std::string(text) + "' is not a valid hexadecimal value");
  return static_cast<uint8_t>(hi * 16 + lo);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void CipherBlocks(const TAesKey& key, char* data, size_t size, bool encrypt) {
  // ECB without padding works only on whole 16-byte blocks, so other sizes are refused before any
  // byte changes.
  if (size % 16 != 0) throw std::invalid_argument("Invalid buffer size for decryption");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
    throw std::runtime_error("AES-128 is not available");
  // Padding is off so each update writes exactly as many bytes as it reads, which the in-place
  // loop below relies on.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // The cipher takes int lengths; work through big buffers in whole-block steps.
  constexpr size_t kStep = size_t{1} << 30;
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  for (size_t done = 0; done < size;) {
    int len = static_cast<int>(std::min(kStep, size - done));
    int out = 0;
    // Input and output share one buffer; a step of 2^30 bytes is a multiple of 16, so no block is
    // split between steps.
    if (EVP_CipherUpdate(ctx.get(), bytes + done, &out, bytes + done, len) != 1 || out != len)
      throw std::runtime_error("AES-128 failed");
    done += static_cast<size_t>(len);
  }
}

}  // namespace

void TCrypto::Reset() {
  ProgramKey = DefaultKey();
  ExamKey = DefaultKey();
}

void TCrypto::DeriveExamKey(std::string_view exam_code, std::string_view p0, std::string_view p1) {
  std::string text;
  text.append(exam_code).append(p0).append(kSalt);
  std::string digest = MD5Hex(text);
  // MD5Hex returns empty when the digest fails; that is caught here, otherwise HexPair would
  // report it as a bad hexadecimal value.
  if (digest.size() != 32) throw std::runtime_error("MD5 is not available");
  TAesKey key;
  // Only the first 32 digits of p1 are read; extra characters are ignored, fewer raise before
  // ExamKey is touched.
  for (size_t i = 0; i < key.size(); ++i) key[i] = HexPair(digest, i) ^ HexPair(p1, i);
  // Only a whole derivation replaces the key: a half-replaced key would seal
  // results that nobody could open again.
  ExamKey = key;
}

TAesKey TCrypto::DefaultKey() { return KeyFromHex(kDefaultKeyHex); }

TAesKey TCrypto::KeyFromHex(std::string_view hex) {
  if (hex.size() != 32) throw std::invalid_argument("a key is 32 hexadecimal digits");
  TAesKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = HexPair(hex, i);
  return key;
}

std::string TCrypto::KeyToHex(const TAesKey& key) {
  std::string out;
  for (uint8_t b : key) AppendHex(out, b, "0123456789abcdef");
  return out;
}

std::string TCrypto::MD5Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A failed digest or an unexpected length gives the empty string rather than raising.
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) != 1 || len != 16) return {};
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < len; ++i) AppendHex(out, md[i], "0123456789abcdef");
  return out;
}

void TCrypto::EncryptBlocks(const TAesKey& key, char* data, size_t size) { CipherBlocks(key, data, size, true); }

void TCrypto::DecryptBlocks(const TAesKey& key, char* data, size_t size) { CipherBlocks(key, data, size, false); }

std::string TCrypto::DecodeCode(std::string_view code) {
  // The code is counted and combined in 16-bit characters, not in bytes.
  std::u16string text = platform::Utf8ToUtf16(code);
  std::u16string out;
  // The size is counted in UTF-16 units: 16 units are taken as hexadecimal digits, 8 as raw
  // characters.
  if (text.size() == 16) {
    std::string hex = platform::Utf16ToUtf8(text);
    // Converting back to UTF-8 and checking for 16 bytes rejects any non-ASCII unit before the hex
    // pairs are read.
    if (hex.size() != 16) throw std::invalid_argument("'" + hex + "' is not a valid hexadecimal value");
    for (size_t i = 0; i < 8; ++i) out += static_cast<char16_t>(HexPair(hex, i) ^ static_cast<uint8_t>(kCodeKey[i]));
  } else if (text.size() == 8) {
    // Each 16-bit unit is XORed with the key character, so a non-ASCII input stays non-ASCII in
    // the output.
    for (size_t i = 0; i < 8; ++i) out += static_cast<char16_t>(text[i] ^ static_cast<char16_t>(kCodeKey[i]));
  }
  return platform::Utf16ToUtf8(out);
}

std::string TCrypto::Scramble(const std::string& text) {
  std::string out;
  out.reserve(2 + 2 * text.size());
  uint8_t b = kSeed;
  // The check byte is the seed plus every byte, modulo 256: for "abc" it is 165 + 97 + 98 + 99 =
  // 459, stored as 0xCB.
  for (unsigned char x : text) b = static_cast<uint8_t>(b + x);
  AppendHex(out, b, "0123456789ABCDEF");
  for (unsigned char x : text) {
    // Each output byte depends on the one before: for 'a' after 0xCB, (0xCB ^ 0x61) + 0xA5 = 0x4F.
    b = static_cast<uint8_t>((b ^ x) + kSeed);
    AppendHex(out, b, "0123456789ABCDEF");
  }
  return out;
}

std::string TCrypto::Unscramble(const std::string& hex) {
  std::string out;
  // An odd trailing digit is ignored; fewer than two digits give the empty text.
  size_t pairs = hex.size() / 2;
  if (pairs == 0) return out;
  uint8_t p = static_cast<uint8_t>(HexPair(hex, 0) - kSeed);
  for (size_t k = 1; k < pairs; ++k) {
    uint8_t q = static_cast<uint8_t>(HexPair(hex, k) - kSeed);
    // Reverses the chain: p + seed is the previous hex byte and q the next one minus seed, so 0xCB
    // ^ 0xAA recovers 'a'.
    out += static_cast<char>(static_cast<uint8_t>(p + kSeed) ^ q);
    p = q;
  }
  return out;
}
