// Integer arithmetic of assembly values wraps at 64 bits, as two's complement does, and
// an address distance wraps once more at 32 bits, the width of the program counter. The
// operands are values a source may write, up to the ends of the 64-bit range, so the
// sums are taken in unsigned arithmetic.
#pragma once

#include <cstdint>

inline int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

inline int64_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The distance of a value from 0, in unsigned arithmetic so that the most negative value
// has one too.
inline uint64_t magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// The low 32 bits of a value, taken as signed.
inline int64_t signExtend32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
