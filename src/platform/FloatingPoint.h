#pragma once
// The calling thread's floating-point unit: the x87 control word and the SSE
// control register (MXCSR). The client's control-word settings are given as
// x87 control words; the six exception masks (invalid operation, denormal,
// zero divide, overflow, underflow, precision: bits 0 to 5) are mirrored
// into MXCSR (bits 7 to 12), where 64-bit code does its arithmetic.
//
// Thread: any; each thread has its own registers.

#include <cstdint>

namespace platform {

// All six exceptions masked.
constexpr uint8_t kAllFpuExceptions = 0x3F;

struct FpuState {
  uint16_t control_word = 0x037F;
  uint32_t mxcsr = 0x1F80;
};

#if defined(__x86_64__) || defined(__i386__)

inline FpuState SaveFpuState() {
  FpuState s;
  __asm__ __volatile__("fnstcw %0" : "=m"(s.control_word));
  __asm__ __volatile__("stmxcsr %0" : "=m"(s.mxcsr));
  return s;
}

inline void RestoreFpuState(const FpuState& s) {
  __asm__ __volatile__("fclex");
  __asm__ __volatile__("fldcw %0" : : "m"(s.control_word));
  __asm__ __volatile__("ldmxcsr %0" : : "m"(s.mxcsr));
}

#else

// Without these registers the state is kept per thread, so that the
// client's settings and their restoring behave the same.
inline FpuState& EmulatedFpuState() {
  thread_local FpuState state;
  return state;
}
inline FpuState SaveFpuState() { return EmulatedFpuState(); }
inline void RestoreFpuState(const FpuState& s) { EmulatedFpuState() = s; }

#endif

// The reserved bits (6, 13 to 15) read as zero, so a word reads back as it was set.
inline uint16_t GetFpuControlWord() { return SaveFpuState().control_word & 0x1F3F; }

// Sets the x87 control word; MXCSR takes its exception masks.
inline void SetFpuControlWord(uint16_t control_word) {
  FpuState s = SaveFpuState();
  s.control_word = control_word;
  s.mxcsr = (s.mxcsr & ~(uint32_t{kAllFpuExceptions} << 7)) | (static_cast<uint32_t>(control_word & kAllFpuExceptions) << 7);
  RestoreFpuState(s);
}

// The six exception-mask bits of the x87 control word.
inline uint8_t GetFpuExceptionMask() { return GetFpuControlWord() & kAllFpuExceptions; }

// Sets the six exception masks in both units, leaving the other bits.
inline void SetFpuExceptionMask(uint8_t mask) {
  uint16_t cw = GetFpuControlWord();
  SetFpuControlWord(static_cast<uint16_t>((cw & ~uint16_t{kAllFpuExceptions}) | (mask & kAllFpuExceptions)));
}

}  // namespace platform
