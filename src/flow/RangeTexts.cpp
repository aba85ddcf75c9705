/*
 * Keeps the text of the last bounds asked and formats anew only when either bound differs.
 */
#include "flow/RangeTexts.h"

#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "util/RunState.h"
#include "util/StringBuffer.h"

const char* RangeTexts::text(int64_t low, int64_t high) {
  // Without held_, a first call with bounds 0 and 0 would match the initial values and return
  // empty text.
  if (held_ && low == lastLow_ && high == lastHigh_) return stringBuffer()->intern(lastText_.c_str());
  ++formatted_;
  const char* made = low < 0 ? errorHandler()->formatMessage(E_range_error_dec, low, high)
                             : errorHandler()->formatMessage(E_range_error_hex, low, high);
  // Copies the characters, so a later hit does not rely on this pointer.
  lastText_ = made;
  lastLow_ = low;
  lastHigh_ = high;
  held_ = true;
  return made;
}

RangeTexts& rangeTexts() { return runPart<RangeTexts>(); }
