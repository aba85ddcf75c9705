// The fixed sizes in the reading and walking code (memos per place asked from, sums per
// section, terms looked at one by one) bound what a use keeps or scans, never how often
// it pays for a chain: a source that crosses each by a hundred times costs per link what
// one below it costs. Work of whole runs is counted (symbol values entered, terms of
// readings copied, settled, kept and indexed, nodes summed, section sums looked up),
// never timed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "InProcessRun.h"
#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"

namespace {

struct Work {
  int status = 0;
  ReadingWorkCounts reading;
  uint64_t valuesEntered = 0;

  uint64_t readingWork() const {
    return reading.termsCopied + reading.termsSettled + reading.termsKept + reading.termsIndexed +
           reading.nodesCopied + reading.nodesSummed;
  }
};

Work assembleCounting(const std::string& source) {
  Work work;
  const auto readCounts = [&] {
    work.reading = readingWorkCounts();
    work.valuesEntered = symbolWalkCounts().valuesEntered;
  };
  work.status = assembleInProcess(source, {}, false, [] {}, readCounts).status;
  return work;
}

std::string numbered(const char* name, int number) { return name + std::to_string(number); }

// A chain of equates over a string, each link used by an instruction in one of
// `asking` sections in turn: the walk's answers are kept per section asked from.
std::string askedFromSections(int links, int asking) {
  std::string text = "S0 .EQU \"ab\"\n";
  for (int section = 0; section < asking; ++section) text += " .sdecl \"" + numbered(".t", section) + "\",code\n";
  for (int link = 1; link < links; ++link) {
    text += numbered("S", link) + " .EQU " + numbered("S", link - 1) + "\n";
    text += " .sect \"" + numbered(".t", link % asking) + "\"\n mov d2,#" + numbered("S", link) + "\n";
  }
  return text;
}

// The walk's answers depend on the section asked from, so each section keeps its own:
// a section asks again from where it last did. Four sections fitted a fixed ring of
// memos and a fifth made every ask walk the chain from its start; now the work per link
// stays flat in the chain's length for any number of sections asking, at about one
// link's walk per section between two asks of one section.
TEST(BoundsWork, AChainAskedFromAnyNumberOfSectionsCostsTheSameAtEveryLength) {
  struct Row {
    int asking;
    uint64_t perLinkBound;  // values entered per link
  };
  for (Row row : {Row{1, 64}, Row{4, 80}, Row{5, 90}, Row{400, 4800}}) {
    SCOPED_TRACE(testing::Message() << "asked from " << row.asking << " sections");
    Work shorter = assembleCounting(askedFromSections(2000, row.asking));
    Work longer = assembleCounting(askedFromSections(8000, row.asking));
    EXPECT_EQ(shorter.status, 0);
    EXPECT_EQ(longer.status, 0);
    EXPECT_LE(shorter.valuesEntered, row.perLinkBound * 2000) << shorter.valuesEntered;
    EXPECT_LE(longer.valuesEntered, row.perLinkBound * 8000) << longer.valuesEntered;
  }
}

}  // namespace
