// The fixed sizes in the reading and walking code (memos per place asked from, sums per
// section, terms looked at one by one) bound what a use keeps or scans, never how often
// it pays for a chain: a source that crosses each by a hundred times costs per link what
// one below it costs. Work of whole runs is counted (symbol values entered, terms of
// readings copied, settled, kept and indexed, nodes summed, section sums looked up),
// never timed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CountedRun.h"
#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"

namespace {

// The reading work a CountedRun counts, and the sections joined and terms written at uses.
uint64_t readingWork(const CountedRun& run) {
  return run.readingWork() + run.reading.groupsSeen + run.reading.termsWritten;
}

std::string numbered(const char* name, int number) {
  std::string text(name);
  text += std::to_string(number);
  return text;
}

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
    CountedRun shorter = assembleCounted(askedFromSections(2000, row.asking));
    CountedRun longer = assembleCounted(askedFromSections(8000, row.asking));
    EXPECT_EQ(shorter.status, 0);
    EXPECT_EQ(longer.status, 0);
    EXPECT_LE(shorter.walk.valuesEntered, row.perLinkBound * 2000) << shorter.walk.valuesEntered;
    EXPECT_LE(longer.walk.valuesEntered, row.perLinkBound * 8000) << longer.walk.valuesEntered;
  }
}

// A chain whose every link adds a weak pair of a section of its own, used every `every`
// links: `Ei .EQU E(i-1)+Vi-Wi`, `.word Ei`.
std::string weakPairsOfOwnSections(int links, int every) {
  std::string text;
  for (int link = 0; link < links; ++link) {
    std::string section = numbered(".t", link);
    text += " .sdecl \"" + section + "\",code\n .sect \"" + section + "\"\n .weak " + numbered("V", link) + "," +
            numbered("W", link) + "\n" + numbered("V", link) + ": nop\n" + numbered("W", link) + ": nop\n";
  }
  text += " .sdecl \".text\",code\n .sect \".text\"\nE0 .EQU 0\n";
  for (int link = 1; link < links; ++link) {
    text += numbered("E", link) + " .EQU " + numbered("E", link - 1) + "+" + numbered("V", link) + "-" +
            numbered("W", link) + "\n";
    if (link % every == 0) text += " .word " + numbered("E", link) + "\n";
  }
  return text;
}

// The kept sums of a node hold each section's sums apart, and a use reads every section
// the value holds: work per link grows with the sections (a bound on it, not yet flat).
// Joining a child's sums into its parent's goes through an index by section past eight
// of them; 800 cross that a hundred times. A use at every link goes on from the sums the
// one before kept, joining the few terms it adds; a use every 16 links is too far ahead
// for that, and joins the sums of the root's children, hundreds of sections each: a scan
// of one side per section of the other costs about 200 sections per section of the
// value there, 3 with a use at every link.
TEST(BoundsWork, JoiningSumsOverManySectionsCostsTheirCountNotItsSquare) {
  struct Row {
    int links;
    int every;
    uint64_t perSection;  // sections' sums seen per section of the value at a use
  };
  for (Row row : {Row{8, 1, 2}, Row{800, 1, 2}, Row{800, 16, 8}}) {
    SCOPED_TRACE(testing::Message() << row.links << " links over as many sections, used every " << row.every);
    CountedRun work = assembleCounted(weakPairsOfOwnSections(row.links, row.every));
    EXPECT_EQ(work.status, 0);
    // Each use's value holds a section per link before it (measured: 1 per section
    // with a use at every link, 5 with one every 16).
    uint64_t sectionsAtUses = 0;
    for (int link = row.every; link < row.links; link += row.every) sectionsAtUses += static_cast<uint64_t>(link);
    EXPECT_LE(work.reading.groupsSeen, row.perSection * sectionsAtUses) << work.reading.groupsSeen;
  }
}

// A chain from `externals` externals adding a label of a section placed at an address at
// each link, `.word` at every link: `E0 .EQU X`, `Ei .EQU E(i-1)+Pi`. From two, the word
// takes one away again (`.word Ei-Y`), so that one record carries it.
std::string placedSectionsFrom(int links, int externals) {
  std::string text = " .extern X,Y\n";
  for (int link = 1; link < links; ++link) {
    std::string section = numbered(".p", link);
    text += " .sdecl \"" + section + "\",data AT " + std::to_string(0x1000 + 16 * link) + "\n .sect \"" + section +
            "\"\n" + numbered("P", link) + ": .word 0\n";
  }
  text += " .sdecl \".text\",code\n .sect \".text\"\n";
  text += externals == 0 ? "E0 .EQU 0\n" : externals == 1 ? "E0 .EQU X\n" : "E0 .EQU X+Y\n";
  for (int link = 1; link < links; ++link)
    text += numbered("E", link) + " .EQU " + numbered("E", link - 1) + "+" + numbered("P", link) + "\n .word " +
            numbered("E", link) + (externals == 2 ? "-Y\n" : "\n");
  return text;
}

// Labels of placed sections stand for their addresses. With two terms that stand for
// none (two externals) a use stops at once; with fewer it looked at each placed
// section's term one by one, every one of them at every use. Now it sums them and looks
// only at those that stand for no number: the same bound with 0, 1 and 2 externals, at
// 40 and at 4,000 links.
TEST(BoundsWork, PlacedSectionsBesideFewExternalsAreSummedNotListed) {
  for (int externals : {0, 1, 2}) {
    for (int links : {40, 4000}) {
      SCOPED_TRACE(testing::Message() << links << " links from " << externals << " externals");
      CountedRun work = assembleCounted(placedSectionsFrom(links, externals));
      EXPECT_EQ(work.status, 0);
      EXPECT_LE(work.reading.termsWritten, 8u * static_cast<uint64_t>(links)) << work.reading.termsWritten;
    }
  }
}

// `chains` chains of eight links, each adding a weak pair of .text, then every chain's
// last link used by a word, four rounds in turn.
std::string longReadingsUsedInTurn(int chains) {
  std::string text = " .sdecl \".text\",code\n .sect \".text\"\n";
  for (int chain = 0; chain < chains; ++chain) {
    std::string name = numbered("C", chain) + "_";
    text += name + "0 .EQU 0\n";
    for (int link = 1; link <= 8; ++link) {
      std::string pair = numbered("P", chain) + "_" + std::to_string(link);
      text += " .weak V" + pair + ",W" + pair + "\nV" + pair + ": nop\nW" + pair + ": nop\n";
      text += name + std::to_string(link) + " .EQU " + name + std::to_string(link - 1) + "+V" + pair + "-W" + pair +
              "\n";
    }
  }
  for (int round = 0; round < 4; ++round)
    for (int chain = 0; chain < chains; ++chain) text += " .word " + numbered("C", chain) + "_8\n";
  return text;
}

// The uses of long readings are kept by their tree's root in a table of 256 slots: more
// readings used in turn miss it, and each use is written anew from the sums its nodes
// keep, the same work whatever the number of readings. 8 readings fit: each is written
// at its first use only, and found in the table at the three after. 800 cross it a
// hundred times: a use is written at most once.
TEST(BoundsWork, LongReadingsUsedInTurnCostTheSameWhetherTheirUsesAreKeptOrNot) {
  struct Row {
    int chains;
    uint64_t mostWritten;  // uses written anew, not found among the kept ones
  };
  for (Row row : {Row{8, 8}, Row{800, 3200}}) {
    SCOPED_TRACE(testing::Message() << row.chains << " readings used in turn");
    CountedRun work = assembleCounted(longReadingsUsedInTurn(row.chains));
    EXPECT_EQ(work.status, 0);
    uint64_t uses = 4u * static_cast<uint64_t>(row.chains);
    EXPECT_LE(work.reading.usesWritten, row.mostWritten);
    EXPECT_LE(readingWork(work), 16u * uses) << readingWork(work) / uses << " per use";
    EXPECT_LE(work.walk.valuesEntered, 16u * uses) << work.walk.valuesEntered / uses << " per use";
  }
}

}  // namespace
