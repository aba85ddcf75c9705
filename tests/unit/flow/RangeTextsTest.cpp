#include "flow/RangeTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ScopedManagers.h"

namespace {

TEST(RangeTexts, TextsAreThoseOfTheBoundsDecimalBelowZeroHexadecimalOtherwise) {
  struct Case {
    int64_t low;
    int64_t high;
    const char* expected;
  };
  const Case cases[] = {
      {-8, 7, "E218: expression out of range (-8 and 7 decimal)"},
      {0, 255, "E219: expression out of range (0 and FF hexadecimal)"},
      {-32768, 32767, "E218: expression out of range (-32768 and 32767 decimal)"},
  };
  ScopedManagers managers(ScopedManagers::kAll);
  for (const Case& c : cases) {
    // Asked twice in a row, and again after the others: the same text each time.
    EXPECT_STREQ(rangeTexts().text(c.low, c.high), c.expected) << c.low << ".." << c.high;
    EXPECT_STREQ(rangeTexts().text(c.low, c.high), c.expected) << c.low << ".." << c.high;
  }
  for (const Case& c : cases) EXPECT_STREQ(rangeTexts().text(c.low, c.high), c.expected) << c.low;
}

// A layout pass checks line after line against the same bounds: the text is formatted
// once while they stay, and once per change of bounds however the changes go, never
// more than once per check.
TEST(RangeTexts, SameBoundsInARowAreFormattedOnce) {
  struct Case {
    const char* name;
    int checks;
    int distinct;  // bounds taken in turn, one per check
    uint64_t formatted;
  };
  const Case cases[] = {
      {"one bound, 100 checks", 100, 1, 1},
      {"one bound, 10,000 checks", 10000, 1, 1},
      {"two bounds in turn, 100 checks", 100, 2, 100},
      {"two bounds in turn, 10,000 checks", 10000, 2, 10000},
  };
  for (const Case& c : cases) {
    ScopedManagers managers(ScopedManagers::kAll);
    RangeTexts texts;
    for (int check = 0; check < c.checks; ++check) {
      const int64_t low = -8 - (check % c.distinct);
      texts.text(low, 7);
    }
    EXPECT_EQ(texts.formatted(), c.formatted) << c.name;
  }
}

}  // namespace
