#include "content/CryptoUtils.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

TCrypto* Crypto = nullptr;

namespace {

constexpr uint8_t kSeed = 0xA5;

void AppendHex(std::string& out, uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

uint8_t HexPair(const std::string& hex, size_t pair) {
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("'" + hex.substr(pair * 2, 2) + "' is not a valid hexadecimal value");
  };
  return static_cast<uint8_t>(digit(hex[pair * 2]) * 16 + digit(hex[pair * 2 + 1]));
}

}  // namespace

std::string TCrypto::Scramble(const std::string& text) {
  std::string out;
  out.reserve(2 + 2 * text.size());
  uint8_t b = kSeed;
  for (unsigned char x : text) b = static_cast<uint8_t>(b + x);
  AppendHex(out, b);
  for (unsigned char x : text) {
    b = static_cast<uint8_t>((b ^ x) + kSeed);
    AppendHex(out, b);
  }
  return out;
}

std::string TCrypto::Unscramble(const std::string& hex) {
  std::string out;
  size_t pairs = hex.size() / 2;
  if (pairs == 0) return out;
  uint8_t p = static_cast<uint8_t>(HexPair(hex, 0) - kSeed);
  for (size_t k = 1; k < pairs; ++k) {
    uint8_t q = static_cast<uint8_t>(HexPair(hex, k) - kSeed);
    out += static_cast<char>(static_cast<uint8_t>(p + kSeed) ^ q);
    p = q;
  }
  return out;
}
