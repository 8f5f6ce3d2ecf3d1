#pragma once
// TCrypto: the key store of the client and its text transforms.
//
// It holds the two AES-128 keys that open and seal resource packs:
// `ProgramKey` opens the exam program pack (and, on request, later packs),
// `ExamKey` seals and opens result packs and is the default key of packs the
// page loads. Both start as the default key; `setkey` derives `ExamKey` from
// values the exam page supplies, or resets both.
//
// The static helpers are pure: MD5 in lower-case hexadecimal, AES-128 ECB on
// whole blocks in place, the decoder of the "-c" start code and the
// scrambler that keeps the "examinee" value of property files unreadable at a
// glance (it is not a cipher).
//
// One instance exists for the program's life (the global `Crypto`), reached
// through the exam session. Thread: user-interface thread; the static
// helpers are safe on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using TAesKey = std::array<uint8_t, 16>;

class TCrypto {
 public:
  TCrypto() { Reset(); }

  // Both keys take the default key.
  void Reset();
  TAesKey GetProgramKey() const { return ProgramKey; }
  TAesKey GetExamKey() const { return ExamKey; }
  // ExamKey := MD5(exam_code + p0 + salt) XOR the 16 bytes written as the
  // first 32 hexadecimal digits of p1 (either case). Raises
  // std::invalid_argument when p1 holds fewer digits or a pair that is not
  // hexadecimal; the key is then left as it was.
  void DeriveExamKey(std::string_view exam_code, std::string_view p0, std::string_view p1);

  static TAesKey DefaultKey();
  // 32 hexadecimal digits (either case) as 16 bytes; raises std::invalid_argument.
  static TAesKey KeyFromHex(std::string_view hex);
  static std::string KeyToHex(const TAesKey& key);

  // 32 lower-case hexadecimal digits; empty when the digest cannot be made.
  static std::string MD5Hex(std::string_view bytes);

  // AES-128 ECB over `size` bytes in place; `size` must be a multiple of 16
  // (raises std::invalid_argument otherwise, std::runtime_error when the
  // cipher fails). No padding is added or removed.
  static void EncryptBlocks(const TAesKey& key, char* data, size_t size);
  static void DecryptBlocks(const TAesKey& key, char* data, size_t size);

  // The start code given with "-c": 16 hexadecimal digits are 8 bytes each
  // XORed with the code key; 8 bytes are XORed with it as they stand; any
  // other length gives the empty text. A 16-digit code that is not
  // hexadecimal raises std::invalid_argument.
  static std::string DecodeCode(std::string_view code);

  // Upper-case hexadecimal of 1 + length bytes: a check byte, then each byte
  // chained with the one before. Scramble("abc") is "CB4FD256", Scramble("") "A5".
  static std::string Scramble(const std::string& text);
  // The inverse; the check byte is not verified. A text that is not
  // hexadecimal raises.
  static std::string Unscramble(const std::string& hex);

  TAesKey ProgramKey{};
  TAesKey ExamKey{};
};

extern TCrypto* Crypto;
