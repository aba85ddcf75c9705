// A .SET counter costs what the .EQU chain of the same terms costs, whatever its terms,
// used once or at every update: the work of whole runs (reading terms indexed, copied,
// settled and kept, symbol values entered) is counted, never timed. Counters of 500
// and 2,000 links stay within one bound of the chain's work of the same length, and
// index no more terms than a few per link (a sum indexed anew at each hidden equate, as
// it used to be, indexes the whole counter each time).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "InProcessRun.h"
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

struct Work {
  int status = 0;
  ReadingWorkCounts reading;
  uint64_t valuesEntered = 0;

  uint64_t total() const {
    return reading.termsCopied + reading.termsSettled + reading.termsKept + reading.termsIndexed + valuesEntered;
  }
};

// Assembles the source in this process and gives the run's counts, read before the run
// ends.
Work assembleCounting(const std::string& source) {
  Work work;
  const auto readCounts = [&] {
    work.reading = readingWorkCounts();
    work.valuesEntered = symbolWalkCounts().valuesEntered;
  };
  work.status = assembleInProcess(source, {}, false, [] {}, readCounts).status;
  return work;
}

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
  int longest;         // links of the longer run; the shorter has a quarter of them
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

TEST(SetCounterWork, CounterCostsWhatTheEquateChainCostsPerLink) {
  const Shape shapes[] = {
      {"plain labels of another section, a word at each", false, "", false, false, true, 2000},
      {"weak pairs of another section, one word", true, "", false, false, false, 2000},
      {"weak pairs, a word at each", true, "", false, false, true, 2000},
      // The chain of this mix copies its terms at each weak label less a plain one, so the
      // counter does too: a shorter run.
      {"weak pairs and weak less plain of a placed section, a word at each", true, "0x1000", false, true, true, 800},
      {"weak pairs and products of a difference, one word", true, "", true, false, false, 2000},
  };
  for (const Shape& shape : shapes) {
    for (int links : {shape.longest / 4, shape.longest}) {
      const Work counter = assembleCounting(source(shape, links, true));
      const Work equates = assembleCounting(source(shape, links, false));
      ASSERT_EQ(counter.status, 0) << shape.what;
      ASSERT_EQ(equates.status, 0) << shape.what;
      // No index of a sum's own per hidden equate or per use.
      EXPECT_LE(counter.reading.termsIndexed, 16u * links) << shape.what << " at " << links;
      EXPECT_LE(counter.total(), 2 * equates.total() + 64u * links) << shape.what << " at " << links;
    }
  }
}

}  // namespace
