// The texts of range failures, by their bounds. A layout pass checks each operand
// against every form of its instruction, and a form that does not fit fails at the
// same bounds line after line: its text is formatted once while the bounds stay the
// same, not at every check.
#pragma once

#include <cstdint>
#include <string>

class RangeTexts {
 public:
  // The failure's text for the bounds: decimal where the low bound is below 0,
  // hexadecimal otherwise. Interned in the run's string buffer.
  const char* text(int64_t low, int64_t high);

  // Texts formatted so far, for the tests of the memo.
  uint64_t formatted() const { return formatted_; }

 private:
  // The last bounds asked and their text, interned again at each use, so that it is
  // always the current string buffer's: nothing ends the memo but other bounds.
  std::string lastText_;
  int64_t lastLow_ = 0;
  int64_t lastHigh_ = 0;
  bool held_ = false;
  uint64_t formatted_ = 0;
};

// The run's range texts.
RangeTexts& rangeTexts();
