// A .SET counter costs no more per link than a fixed bound, whatever its terms, used
// once or at every update, and so does the .EQU chain of the same terms: the work of
// whole runs (reading terms indexed, copied, settled and kept, tree nodes copied and
// summed, symbol values entered) is counted, never timed. Counters and chains of 2,000
// and 16,000 links (the lengths the mixed chains run) stay under one bound per link at
// both lengths, so that work growing with the length fails however the two compare;
// neither indexes more than a few terms per link (a sum indexed anew at each hidden
// equate, as it used to be, indexes the whole counter each time).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "CountedRun.h"
#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"

namespace {

// The pieces one after the other, appended rather than summed: GCC 12 takes a literal
// plus a string inside the standard library for an overlapping copy when optimising.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

// Reading work and symbol values entered.
uint64_t total(const CountedRun& run) { return run.readingWork() + run.walk.valuesEntered; }

// The links of a counter (`T .SET T<link>`) or of an equate chain (`Ei .EQU E(i-1)<link>`)
// from `first`, with a word after each link or one at the end.
std::string chain(std::string_view first, const std::vector<std::string>& links, bool counter, bool useEach) {
  std::string text = joined({counter ? "T .SET " : "E0 .EQU ", first, "\n"});
  std::string name = "T";
  for (size_t i = 1; i <= links.size(); ++i) {
    if (counter) {
      text += joined({"T .SET T", links[i - 1], "\n"});
    } else {
      name = joined({"E", std::to_string(i)});
      text += joined({name, " .EQU E", std::to_string(i - 1), links[i - 1], "\n"});
    }
    if (useEach) text += joined({" .word ", name, "\n"});
  }
  if (!useEach) text += joined({" .word ", name, "\n"});
  return text;
}

struct Shape {
  const char* what;
  bool weak;           // the pairs' labels are weak
  const char* placed;  // the pairs' section's address, or empty
  bool products;       // every other link is +(L2-L1)*2
  bool mixed;          // every other link is a weak label less a plain one
  bool useEach;
};

std::string source(const Shape& shape, int links, bool counter) {
  std::string text = joined({" .sdecl \".tw\",code", *shape.placed ? " at " : "", shape.placed, "\n .sect \".tw\"\n"});
  std::vector<std::string> link;
  for (int i = 1; i <= links; ++i) {
    const std::string number = std::to_string(i);
    const std::string v = joined({"V", number});
    const std::string w = joined({"W", number});
    const std::string a = joined({"A", number});
    if (shape.weak) text += joined({" .weak ", v, ",", w, "\n"});
    text += joined({w, ": nop\n", v, ": nop\n", a, ": nop\n"});
    if (shape.products && i % 2 == 0)
      link.push_back("+(L2-L1)*2");
    else if (shape.mixed && i % 2 == 0)
      link.push_back(joined({"+", w, "-", a}));
    else
      link.push_back(joined({"+", v, "-", w}));
  }
  text += " .sdecl \".text\",code\n .sect \".text\"\nTL: nop\nL1: nop\nL2: nop\n";
  text += " .sdecl \".data\",data\n .sect \".data\"\n";
  return text + chain("TL", link, counter, shape.useEach);
}

// Per link, the same at 2,000 links and at 16,000: the counters and chains here do 8 to
// 31 units per link at both lengths; one that copies, settles or walks its terms anew
// at each link does thousands at 16,000.
constexpr uint64_t kWorkPerLink = 48;
constexpr uint64_t kIndexedPerLink = 16;

// Runs every shape at the shorter length first, so that work that grows with the length
// fails there in seconds.
TEST(SetCounterWork, CounterAndEquateChainStayUnderOneBoundPerLink) {
  const Shape shapes[] = {
      {"plain labels of another section, a word at each", false, "", false, false, true},
      {"weak pairs of another section, one word", true, "", false, false, false},
      {"weak pairs, a word at each", true, "", false, false, true},
      {"weak pairs and weak less plain of a placed section, a word at each", true, "0x1000", false, true, true},
      {"weak pairs and products of a difference, one word", true, "", true, false, false},
  };
  for (int links : {2000, 16000}) {
    for (const Shape& shape : shapes) {
      const CountedRun counter = assembleCounted(source(shape, links, true));
      const CountedRun equates = assembleCounted(source(shape, links, false));
      const std::string which = joined({shape.what, " at ", std::to_string(links), " links"});
      ASSERT_EQ(counter.status, 0) << which;
      ASSERT_EQ(equates.status, 0) << which;
      RecordProperty(joined({"counter ", shape.what, " ", std::to_string(links)}), std::to_string(total(counter)));
      RecordProperty(joined({"chain ", shape.what, " ", std::to_string(links)}), std::to_string(total(equates)));
      // No index of a sum's own per hidden equate or per use.
      EXPECT_LE(counter.reading.termsIndexed, kIndexedPerLink * links) << which;
      EXPECT_LE(total(counter), kWorkPerLink * links) << which << ": " << total(counter) / links << " per link";
      EXPECT_LE(total(equates), kWorkPerLink * links) << which << ": " << total(equates) / links << " per link";
      // And the counter costs what its chain costs.
      EXPECT_LE(total(counter), 2 * total(equates) + 64u * links) << which;
    }
  }
}

}  // namespace
