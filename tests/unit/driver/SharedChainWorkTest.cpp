// A value that names the one before it twice at each link (`Ei .EQU @his(E(i-1))+@his(E(i-1))`,
// or a .SET counter `P .SET @his(P)+@his(P)`), from an external or from a label, used by
// a jump, an absolute jump, a movh of its upper half and a word: the .EQU chain and the
// counter end with the same status and messages, the walks behind each use (symbol
// values and operators entered, counted, never timed) stay within one bound per link at
// 120 links and at 12,000, and the counter costs what its chain costs at both lengths.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CountedRun.h"
#include "expr/SymbolWalkCounts.h"

namespace {

// Symbol values and operators entered.
uint64_t total(const CountedRun& run) { return run.walk.valuesEntered + run.walk.nodesEntered; }

struct Shape {
  const char* start;  // the value the chain starts from
  const char* use;    // the last line, V standing for the chain's last value
};

// The chain's source: its start on line 4, the use on line 5 + links.
std::string source(const Shape& shape, int links, bool counter) {
  std::string text = " .sdecl \".text\",code\n .sect \".text\"\n .extern X\nL: nop\n";
  std::string name = counter ? "P" : "E0";
  text += name + (counter ? " .SET " : " .EQU ") + shape.start + "\n";
  for (int link = 1; link <= links; ++link) {
    const std::string before = name;
    if (!counter) {
      name = "E";
      name += std::to_string(link);
    }
    text.append(name).append(counter ? " .SET " : " .EQU ").append("@his(").append(before).append(")+@his(");
    text.append(before).append(")\n");
  }
  std::string use = shape.use;
  return text + use.replace(use.find('V'), 1, name) + "\n";
}

TEST(SharedChainWork, EquateChainAndCounterThatNameTheirValueTwiceEnterABoundedWorkPerLink) {
  const Shape shapes[] = {
      {"X", " j V"}, {"X", " ja V"}, {"X", " movh d1,#@his(V)"}, {"X", " .word V"},
      {"L", " j V"}, {"L", " ja V"}, {"L", " movh d1,#@his(V)"}, {"L", " .word V"},
  };
  // Symbol values and operators entered per link by the whole run (every line's walks,
  // every layout pass): the jumps take up to about 950 at 12,000 links, 650 at 120, the
  // rest fewer. A value that two parents name, walked again by each walk that a part of
  // the question starts (the evaluation of each sum reads it, asks whether it is
  // relocatable and evaluates its operands), costs a jump over 2,600 per link at either
  // length.
  constexpr uint64_t kPerLink = 1536;
  // The counter over its chain: 1.02 to 1.16 at either length. A counter whose first
  // updates stay copied in place, one tree of shared operators that every walk of a use
  // enters anew where the chain's answers are kept per symbol, costs a jump of 120
  // updates 1.9 times its chain.
  constexpr uint64_t kCounterFifths = 6;
  for (const Shape& shape : shapes) {
    for (int links : {120, 12000}) {
      const CountedRun chain = assembleCounted(source(shape, links, false));
      const CountedRun counter = assembleCounted(source(shape, links, true));
      const std::string where = std::string("from ") + shape.start + " then" + shape.use + " at " + std::to_string(links);
      EXPECT_EQ(chain.status, counter.status) << where;
      EXPECT_EQ(chain.errors, counter.errors) << where;
      EXPECT_LE(total(chain), kPerLink * links)
          << where << ": chain " << chain.walk.valuesEntered << " values, " << chain.walk.nodesEntered << " operators";
      EXPECT_LE(total(counter), kPerLink * links)
          << where << ": counter " << counter.walk.valuesEntered << " values, " << counter.walk.nodesEntered << " operators";
      EXPECT_LE(5 * total(counter), kCounterFifths * total(chain))
          << where << ": counter " << total(counter) << " against chain " << total(chain);
    }
  }
}

// A counter whose step is no plain sum (`P .SET P+@his(0x20000)`), over a label, used by a
// jump at every update: once the counter's value goes into an equate of its own, each
// jump's target is that equate, which no name looks up, so that a jump shape kept for it
// would never be found. The counter keeps no more jump shapes than its .EQU chain, whose
// jumps of one text but for the target share one.
TEST(SharedChainWork, CounterUsedByAJumpAtEveryUpdateKeepsNoJumpShapePerUse) {
  struct Case {
    const char* step;  // P standing for the value before
    const char* jump;  // the jump's mnemonic
  };
  const Case cases[] = {
      {"P+@his(0x20000)", "j"}, {"P+@his(0x20000)", "ja"}, {"P+2*@los(1)", "j"}, {"P+2*@los(1)", "ja"}};
  for (const Case& c : cases) {
    for (int updates : {120, 1200}) {
      std::string counter = " .sdecl \".text\",code\n .sect \".text\"\nL: nop\nP .SET L\n";
      std::string chain = " .sdecl \".text\",code\n .sect \".text\"\nL: nop\nE0 .EQU L\n";
      for (int update = 1; update <= updates; ++update) {
        std::string step = c.step;
        counter.append("P .SET ").append(step).append("\n ").append(c.jump).append(" P\n");
        std::string before = "E";
        before += std::to_string(update - 1);
        std::string name = "E";
        name += std::to_string(update);
        chain.append(name).append(" .EQU ").append(step.replace(0, 1, before)).append("\n ");
        chain.append(c.jump).append(" ").append(name).append("\n");
      }
      const CountedRun counted = assembleCounted(counter);
      const CountedRun equates = assembleCounted(chain);
      const std::string where = std::string(c.step) + " then " + c.jump + " at " + std::to_string(updates);
      EXPECT_EQ(counted.status, 0) << where << ": " << counted.errors;
      EXPECT_EQ(equates.status, 0) << where << ": " << equates.errors;
      // One shape per jump once the counter is kept: 104 of 120, 1,184 of 1,200.
      EXPECT_LE(counted.jumpShapes, equates.jumpShapes) << where;
    }
  }
}

}  // namespace
