#pragma once
// TCrypto: the key store of the client and its text transforms.
//
// One instance exists for the program's life (the global `Crypto`), reached
// through the exam session. The scrambler keeps the "examinee" value of
// property files unreadable at a glance; it is not a cipher.
//
// Thread: user-interface thread.

#include <string>

class TCrypto {
 public:
  // Upper-case hexadecimal of 1 + length bytes: a check byte, then each byte
  // chained with the one before. Scramble("abc") is "CB4FD256", Scramble("") "A5".
  static std::string Scramble(const std::string& text);
  // The inverse; the check byte is not verified. A text that is not
  // hexadecimal raises.
  static std::string Unscramble(const std::string& hex);
};

extern TCrypto* Crypto;
