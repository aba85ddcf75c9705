// A .SET counter that names its value twice at each update (`P .SET @his(P)+@his(P)`,
// `P .SET (P+P)/1`) over an external, used by a jump, an absolute jump, a movh of its
// upper half and a word: each use ends with its message, and the walks of the value
// (symbol values and operators entered, counted, never timed) stay within a bound per
// update that does not grow with the counter's length, at 120 updates, 1,200 and 12,000.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "CountedRun.h"
#include "expr/SymbolWalkCounts.h"

namespace {

// Symbol values and operators entered.
uint64_t total(const CountedRun& run) { return run.walk.valuesEntered + run.walk.nodesEntered; }

struct Shape {
  const char* step;  // the update, P standing for the value before
  const char* use;   // the last line, P standing for the counter
  const char* message;
};

// The counter's source: the use is line 5 + updates.
std::string source(const Shape& shape, int updates) {
  std::string text = " .sdecl \".text\",code\n .sect \".text\"\n .extern X\nP .SET X\n";
  const std::string line = std::string("P .SET ") + shape.step + "\n";
  for (int update = 0; update < updates; ++update) text += line;
  return text + shape.use + "\n";
}

// The run ends with status 1 and one message, the shape's, at the use line; the values
// and operators it entered stay within `perUpdate` per update.
void expectOneMessageAtUseWithin(const CountedRun& work, const Shape& shape, int updates, uint64_t perUpdate,
                                 const std::string& where) {
  EXPECT_EQ(work.status, 1) << where;
  const std::string message = std::string("vekt ") + shape.message + ": [\"";
  const std::string useLine = "in_process_" + std::to_string(getpid()) + ".asm\" " + std::to_string(5 + updates) + "]";
  EXPECT_EQ(work.errors.find(message), work.errors.rfind("vekt ")) << where << ": " << work.errors;
  EXPECT_NE(work.errors.find(message), std::string::npos) << where << ": " << work.errors;
  EXPECT_NE(work.errors.find(useLine), std::string::npos) << where << ": " << work.errors;
  EXPECT_LE(total(work), perUpdate * updates)
      << where << ": " << work.walk.valuesEntered << " values, " << work.walk.nodesEntered << " operators";
}

TEST(SharedCounterWork, UsesOfACounterThatNamesItselfTwiceEnterABoundedWorkPerUpdate) {
  const Shape shapes[] = {
      {"@his(P)+@his(P)", " j P", "E139"},
      {"@his(P)+@his(P)", " ja P", "E139"},
      {"@his(P)+@his(P)", " movh d1,#@his(P)", "E139"},
      {"@his(P)+@his(P)", " .word P", "E139"},
      {"(P+P)/1", " j P", "E135"},
      {"(P+P)/1", " ja P", "E139"},
      {"(P+P)/1", " movh d1,#@his(P)", "E139"},
      {"(P+P)/1", " .word P", "E139"},
  };
  // Symbol values and operators entered per update by the whole run (every line's walks,
  // every layout pass), whatever the length: up to about 950, a jump at 12,000 updates.
  constexpr uint64_t kPerUpdate = 1536;
  for (const Shape& shape : shapes) {
    uint64_t shorterWork = 0;
    for (int updates : {120, 1200, 12000}) {
      const CountedRun work = assembleCounted(source(shape, updates));
      const std::string where = std::string(shape.step) + " then" + shape.use + " at " + std::to_string(updates);
      expectOneMessageAtUseWithin(work, shape, updates, kPerUpdate, where);
      // Ten times the updates: no more than ten times the work, and a quarter. Up to a few
      // hundred updates, the answers kept for a while hold the whole counter, so that 120
      // updates cost a quarter less per update than the longer counters, whose work per
      // update stays the same from 1,200 on.
      if (updates == 12000) {
        EXPECT_LE(4 * total(work), 50 * shorterWork) << where << " against " << shorterWork << " at 1,200";
      }
      shorterWork = total(work);
    }
  }
}

// A generic jump to such a counter writes the lines of its expansion when it is parsed;
// they name the counter's value as a line of the same .EQU chain names its equate, not
// as its value in place, whose text doubles at each update up to what a line holds (17
// updates). The runs that reach that size too are counted: from 6 updates to 20, and at
// 120. Symbol values and operators entered per update stay under the bound above, with
// the one message the .EQU chain gives.
TEST(SharedCounterWork, AGenericJumpToACounterThatNamesItselfTwiceEntersABoundedWorkPerUpdate) {
  const Shape shapes[] = {
      {"@his(P)+@his(P)", " jeq d1,d2,P", "E139"},
      {"@his(P)+@his(P)", " jnz d1,P", "E139"},
      {"(P+P)/1", " jeq d1,d2,P", "E294"},
  };
  constexpr uint64_t kPerUpdate = 1536;
  for (const Shape& shape : shapes) {
    for (int updates : {6, 12, 16, 17, 20, 120}) {
      const CountedRun work = assembleCounted(source(shape, updates));
      expectOneMessageAtUseWithin(work, shape, updates, kPerUpdate,
                                  std::string(shape.step) + " then" + shape.use + " at " + std::to_string(updates));
    }
  }
}

}  // namespace
