// Chains of the benchmark's families over dimensions the random mixes do not move: links
// that add the value another chain or a counter has come to (snapshot links), links
// spread over thousands of sections, one value asked for from several sections. A link
// must cost what its own text adds: the reading work per link (terms copied, settled,
// kept and indexed, tree nodes copied and summed) and the symbol values the walks enter
// per link, counted, never timed, stay under one bound at 2,000 links and at 16,000.
//
// The sources are those src/expr/bench/equ_chains.py writes for the same case names.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expr/ChainWork.h"

namespace {

using chainwork::assembleCounted;
using chainwork::chainSources;
using chainwork::CountedRun;

struct Bound {
  uint64_t readingWork;    // per link
  uint64_t valuesEntered;  // per link
  uint64_t sectionWork;    // per link: sections' sums joined and decided, terms written
};

// Assembles each case at each length in turn, the shorter first, and hands each run to
// `visit`; stops at the first fatal failure, so that work growing with the square fails
// in seconds.
void eachRun(const std::vector<std::string>& cases, const std::vector<int>& lengths,
             const std::function<void(const std::string&, int, const CountedRun&)>& visit,
             const std::vector<std::string>& options = {}) {
  for (int links : lengths) {
    std::map<std::string, std::string> sources;
    ASSERT_TRUE(chainSources(cases, {links}, sources));
    for (const std::string& name : cases) {
      const std::string which = name + "-" + std::to_string(links);
      visit(which, links, assembleCounted(sources.at(which), options));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Each run's work per link under the bound.
void holdsFlat(const std::vector<std::string>& cases, Bound bound, bool clean = true,
               std::vector<int> lengths = {2000, 16000},
               const std::function<void(const std::string&, int, const CountedRun&)>& alsoHolds = nullptr) {
  eachRun(cases, lengths, [&](const std::string& which, int links, const CountedRun& run) {
    if (clean) {
      ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    }
    testing::Test::RecordProperty("reading_work_" + which, std::to_string(run.readingWork()));
    testing::Test::RecordProperty("values_entered_" + which, std::to_string(run.walk.valuesEntered));
    ASSERT_LE(run.readingWork(), bound.readingWork * links)
        << which << ": " << run.readingWork() / links << " reading work per link";
    ASSERT_LE(run.walk.valuesEntered, bound.valuesEntered * links)
        << which << ": " << run.walk.valuesEntered / links << " values entered per link";
    testing::Test::RecordProperty("section_work_" + which, std::to_string(run.sectionWork()));
    ASSERT_LE(run.sectionWork(), bound.sectionWork * links)
        << which << ": " << run.sectionWork() / links << " section work per link";
    if (alsoHolds) alsoHolds(which, links, run);
  });
}

// A link that adds the value of a chain or a counter that has come to a number: the
// added value is a number, and a link costs what it adds. 5 to 35 units per link.
TEST(ChainShapeWork, SnapshotsOfANumberStayUnderOneBound) {
  holdsFlat({"snap-equ-one-end", "snap-equ-one-each", "snap-set-one-end", "snap-set-one-each"}, {16, 48, 2});
}

// A link that adds the value another chain of weak pairs (or of weak labels less plain
// ones) has come to, through an equate or a counter's snapshot, used at every link or
// at the end. The added value is kept as a part of its own and a use reads the parts'
// sums: 24 to 44 units of section work per link at 2,000 and 16,000 links. Each link
// merged all of the added chain's terms into its own before (snap-equ-weak-end at
// 1,000 / 4,000 links: 1,497 / 5,997 terms copied per link).
TEST(ChainShapeWork, SnapshotsOfWeakPairsStayUnderOneBound) {
  holdsFlat({"snap-equ-weak-end", "snap-equ-weak-each", "snap-set-weak-end", "snap-set-weak-each",
             "snap-equ-plain-end", "snap-equ-plain-each", "snap-set-plain-end", "snap-set-plain-each"},
            {16, 48, 48});
}

// The same where each link's labels lie in a section of their own, or in one of 64: a
// section whose labels come to a number, and that no part reads another way, is folded
// into the number as a part is made, and a chain's run of sections keeps what it folded
// as it grows: 31 units of section work per link used at every link, 150 used at the
// end, at 2,000 and 16,000 links. With nothing folded each link copied and joined every
// section the value held (2,029 units per link at 2,000 links); with the run's folds
// read anew at each link, 1,028.
TEST(ChainShapeWork, SnapshotsOverManySectionsStayUnderOneBound) {
  holdsFlat({"snap-equ-weak-each-all", "snap-equ-plain-each-all", "snap-set-weak-each-all", "snap-set-plain-end-all",
             "snap-equ-weak-end-all", "snap-equ-weak-each-64"},
            {16, 48, 200});
}

// Random mixes that also draw snapshot links, held to the bounds of the mixes without
// them (mixed_chain_work_test.cpp), where the running sums of a section's labels, kept
// with the parts' sums, show that none brings the section's term back: a chain from a
// label whose links each take a weak label of its section away, beside whole snapshots
// of weak pairs. Such a use merged the terms, and the chain went on from them: reading
// work per link at 2,000 / 16,000 links, snapmix-1 1,280 / 9,723; now 7 / 7, and 8 to
// 19 for the others, 46 to 61 values entered and 49 to 174 units of section work.
TEST(ChainShapeWork, RandomMixesWithSnapshotLinksDecidedFromTheirPartsStayUnderOneBound) {
  holdsFlat({"snapmix-1", "snapmix-5", "snapmix-8"}, {32, 80, 200});
}

// The other mixes with snapshot links. Where a link adds labels of a section that the
// value holds already, the running sums are bounded only by the added labels' spread,
// and they widen link by link until they reach the section's term: its witness is then
// found among that section's labels alone, gathered from the parts and kept with each
// sum, so that a use gathers what its link added. 6 to 9 units of reading work, 42 to
// 53 values entered and 71 to 144 units of section work per link at 2,000 and 16,000
// links. Each such use merged the terms before, and the chain went on from them: 477
// units of reading work per link at 2,000 links in snapmix-2.
TEST(ChainShapeWork, RandomMixesWithSnapshotLinksStayUnderOneBound) {
  holdsFlat({"snapmix-2", "snapmix-3", "snapmix-4", "snapmix-7"}, {32, 80, 200});
}

// Snapshots over a new section each link, beside a plain label that brings back the
// section of the link before: the section's term stays, and its witness is the label the
// weak labels of the snapshots, added once per link, may bring back. Folded where its
// labels came to a number, the section is given back whole from the part that folded it
// once the other part brings its term, and the two merge group by group: 7 units of
// reading work, 25 values entered and 85 units of section work per link at 2,000 and
// 16,000 links. Before, each use merged the terms (6,972 units of reading work per link
// at 2,000).
TEST(ChainShapeWork, ChainsThatBringBackTheLinkBeforeStayUnderOneBound) {
  holdsFlat({"back-prev"}, {32, 80, 200});
}

// The same where the section brought back is that of the link half way: the sums that
// folded it are as many as half the chain. The snapshots are a run of one chain's, and
// the section's group over them is that of the last snapshot times the snapshots made
// since the first that folded it: 15 / 18 units of reading work, 22 values entered and
// 57 / 58 units of section work per link at 2,000 / 16,000 links. Giving the group back
// walked every sum since before (3,807 units of section work per link at 2,000).
TEST(ChainShapeWork, ChainsThatBringBackTheLinkHalfWayStayUnderOneBound) {
  holdsFlat({"back-half"}, {32, 80, 200});
}

// Snapshots of one section that bring back the chain's own term in it: each snapshot
// holds every pair before it once more, so that each link changes the coefficient of
// every label the value holds, and the witness is the pair the last link added. The
// snapshots stand as a run of one chain, a member per link, and the witness is searched
// down the last one's tree: 30 / 34 units of reading work (of them 16 / 19 members and
// nodes the search went through), 16 values entered and 58 / 62 units of section work
// per link at 2,000 / 16,000 links. The labels gathered for the witness changed whole at
// each link before: 4,082 units of reading work per link at 2,000 links.
TEST(ChainShapeWork, SnapshotsThatBringTheirOwnSectionBackStayUnderOneBound) {
  holdsFlat({"back-own"}, {40, 32, 80});
}

// The same adding at each link the snapshot three links old beside the latest: an
// earlier snapshot of the run's chain reaches its first labels only, and stands in a
// tree by where it ends, so that the snapshots reaching a label are summed in steps
// logarithmic in their count: 80 / 98 units of reading work (of them 44 / 55 tree
// nodes and members gone through), 18 values entered and 172 / 199 units of section
// work per link at 2,000 / 16,000 links. Such a link ended the run before, and every
// link then changed every label gathered (1.4 / 5.9 / 30 s at 1,000 / 2,000 / 4,000
// links). The earlier snapshots come in the order of their ends, and each is kept in one
// node, for the sum and for the section's run: the room kept per link stays flat (a tree
// by their ends copied 20 nodes per link at 16,000 links).
TEST(ChainShapeWork, SnapshotsOfEarlierLinksBesideTheLatestStayUnderOneBound) {
  const auto fewNodes = [](const std::string& which, int links, const CountedRun& run) {
    EXPECT_LE(run.reading.shorterNodes, 2u * static_cast<uint64_t>(links))
        << which << ": " << run.reading.shorterNodes << " nodes kept for earlier snapshots";
  };
  holdsFlat({"back-lag"}, {120, 32, 240}, true, {2000, 16000}, fewNodes);
}

// Snapshots whose chain adds a weak label less a plain one at each link too, so that the
// chain's own term, first among its terms, grows at every link ("plain"); whose pairs
// are taken either way at alternate links, so that no bound on a node's running sums
// passes over it but the level where its snapshots end ("turn"); and taken twice by a
// product at every other link ("twice"). The first and the last made every link gather
// every label of the section (1.9 / 12.9 s at 1,000 / 2,000 links for the first); the
// second searched every node (0.5 / 1.9 / 5.1 s at 2,000 / 4,000 / 8,000 links with one
// use at the end). Reading work per link at 2,000 / 16,000 links: 813 / 1,515 for
// "plain", 183 / 298 for the others, almost all of it the search's nodes passed over
// and members looked up for them, which grow with the tree's height; 17 to 20 values
// entered, 58 to 78 units of section work.
TEST(ChainShapeWork, SnapshotsThatGrowTheirOwnTermOrTurnTheirPairsStayUnderOneBound) {
  holdsFlat({"back-plain"}, {1600, 24, 90});
  holdsFlat({"back-turn", "back-twice"}, {320, 20, 70});
}

// Links over labels of thousands of sections: a weak pair of each section, a weak label
// less a plain one, plain pairs, placed sections' labels less their addresses (from a
// number, and from two externals, where each use is E139), a size counter over weak
// handlers used at every link and at the end; one section a link. 1 to 11 units of
// reading work, 5 to 16 values entered and 4 to 12 units of section work per link. A use
// reads the totals of what each section leaves, kept with the sums, not each section
// (it joined and decided every section of the value: a thousand per link at 2,000).
TEST(ChainShapeWork, ChainsOverThousandsOfSectionsStayUnderOneBound) {
  holdsFlat({"sect-weak-each-all", "sect-weakplain-each-all", "sect-plain-each-all", "sect-placed-end-all",
             "sect-handler-each-all", "sect-handler-end-all"},
            {24, 24, 16});
  holdsFlat({"sect-placed-end-all-x2"}, {24, 24, 100}, false);
}

// Links that each add several steps over sections of their own: five weak pairs, weak
// labels less plain ones, handlers' sizes a link, and 400 weak pairs, fifty times the
// terms a node's kept sums go on by alone. A use goes on from the sums the last one
// kept as long as the terms past them are fewer than the sections they hold (five pairs
// a link made every use sum every section anew: 26.7 s at 4,000 links). 15 to 20 units
// of reading work, 6 to 20 values entered and 30 units of section work per link of five
// steps at 1,000 and 4,000 links; 1,087 units of reading work and 2,398 of section work
// per link of 400 steps, six a step.
TEST(ChainShapeWork, ChainsAddingManyStepsALinkStayUnderOneBound) {
  holdsFlat({"sect-weak-each-all-p5", "sect-weakplain-each-all-p5", "sect-handler-each-all-p5"}, {24, 24, 36}, true,
            {500, 2000});
  holdsFlat({"sect-weak-each-all-p400"}, {1200, 8, 2600}, true, {20, 80});
}

// The same placed sections' chain from one external, used at the end or at every link:
// a use sums the placed sections' terms rather than listing them (it listed them at
// every use: 520 / 2,021 values entered per link at 1,000 / 4,000 links); now about 24.
// Each section is joined once per level of the tree on the way up: about 85 units of
// section work per link, with the tree's height.
TEST(ChainShapeWork, PlacedSectionsFromOneExternalStayUnderOneBound) {
  holdsFlat({"sect-placed-end-all-x1", "sect-placed-each-all-x1"}, {24, 32, 100});
}

// One value asked for from up to four sections, by a mov in each (its operand's answers
// kept per section), and from five by a word: 25 to 67 values entered per link.
TEST(ChainShapeWork, AValueAskedForFromFourSectionsStaysUnderOneBound) {
  holdsFlat({"ask-mov-1", "ask-mov-4", "ask-word-5", "ask-word-8"}, {8, 100, 2});
}

// The same asked for by a mov from five or eight sections: each section keeps its own
// memo of the walk's answers (a ring of four made the fifth walk the chain from its
// start: 961 / 3,807 values entered per link at 1,000 / 4,000 links).
TEST(ChainShapeWork, AValueAskedForFromFiveOrMoreSectionsStaysUnderOneBound) {
  holdsFlat({"ask-mov-5", "ask-mov-8"}, {8, 100, 2});
}

}  // namespace

// The section of the link half way brought back beside the snapshot three links old as
// well ("halflag"), and by text whose term comes to 0 only when the section's pair is
// taken exactly as many times as the snapshots reaching it, so that its witness is asked
// ("count"). The run goes on past an earlier snapshot, kept by where it ends, and
// counts it where it reaches the section; the labels of such a section are the run's
// chain's, each taken as many times as the snapshots reaching it; the sums of a long
// value over many sections are kept for the epoch, since the tree's root keeps them for
// the latest snapshot's length only, and the labels of a section are found down the
// tree's last nodes without their sums, for the same reason. Reading work per link at
// 2,000 / 16,000 links: 52 / 63 ("halflag"), 86 / 104 ("count"); 23 to 24 values
// entered; 68 to 84 units of section work. With a long value's sums made anew at each
// sum, 2,243 units of section work per link at 2,000 links ("halflag"); with the last
// node's sums asked for, 809 at 16,000 ("count").
TEST(ChainShapeWork, ChainsThatBringBackTheLinkHalfWayBesideEarlierSnapshotsStayUnderOneBound) {
  holdsFlat({"back-halflag", "back-count"}, {160, 32, 120});
}

// The same over sections whose labels come over two links of F, beside the snapshot five
// links of F old, which ends between a section's two pairs ("split"): the use of each
// link asks F's tree at three lengths a few terms apart, the latest snapshot's, the
// earlier one's and, counting the word's references, the link before's. Each node keeps
// its sums for every length still gone on from, so that each reading goes on from its
// own: 114 / 143 units of reading work, 31 values entered and 137 / 138 units of section
// work per link at 2,000 / 16,000 links. With one length per node, the others made their
// sums anew over every section below at each link, the square of the chain: 5,944 units
// of section work per link at 2,000 links. The snapshot five links old is now read from
// the latest one's sums, the terms between taken out: 118 / 120 units of section work.
TEST(ChainShapeWork, AChainAskingOneTreeAtThreeLengthsStaysUnderOneBound) {
  holdsFlat({"back-split"}, {160, 40, 160});
}

namespace {

// E<i> adds the snapshot F<i> of a chain of weak pairs at each link, and at one link in
// five a weak pair of an earlier link beside it: a few labels the gathered ones hold
// already. Such a link's labels are copied from the sum before it, and the next link's
// snapshot changes every label: the copies go when the labels they came from are handed
// on, so that the labels held at once stay a few times the chain's length. Each such
// link kept a whole copy before: 0.2 * 2,000 links of 4,000 labels each.
std::string labelsBesideSnapshots(int links) {
  std::string source = " .sdecl \".tw\",code\n .sect \".tw\"\nTB: nop\n";
  for (int index = 0; index <= links + 1; ++index) {
    const std::string n = std::to_string(index);
    source += " .weak W" + n + ",V" + n + "\nW" + n + ": nop\nV" + n + ": nop\n";
  }
  source += " .sdecl \".d\",data\n .sect \".d\"\nE0 .EQU TB\nF0 .EQU TB\n";
  uint32_t draw = 12345;
  auto next = [&draw] { return draw = draw * 1103515245u + 12345u; };
  for (int link = 1; link <= links; ++link) {
    const std::string n = std::to_string(link);
    source += "F" + n + " .EQU F" + std::to_string(link - 1) + "-W" + n + "+V" + n + "\n";
    std::string stray;
    if ((next() >> 16) % 5 == 0)
      stray = "+V" + std::to_string((next() >> 16) % (link + 1)) + "-W" + std::to_string((next() >> 16) % (link + 1));
    source += "E" + n + " .EQU E" + std::to_string(link - 1) + "+(F" + n + "-TB)" + stray + "\n .word E" + n + "\n";
  }
  return source;
}

TEST(ChainShapeWork, LabelsCopiedBesideASnapshotGoWithTheLabelsTheyCameFrom) {
  for (int links : {500, 2000}) {
    const CountedRun run = assembleCounted(labelsBesideSnapshots(links));
    ASSERT_EQ(run.status, 0) << run.errors;
    testing::Test::RecordProperty("labels_held_most_" + std::to_string(links), std::to_string(run.reading.labelsHeldMost));
    EXPECT_LE(run.reading.labelsHeldMost, 8 * links) << links << " links";
  }
}

}  // namespace

namespace {

// Random mixes of snapshot links whose runs end (runmix-SEED), used at most links: the
// count of a word's symbol references asks the place of each link its value names,
// after the word's own use gathered that link's labels and took those of the link
// before. A place is a section or a number, which the parts' sums tell: no labels are
// gathered for it, and no use merges the terms. Asked for the witness as well, each
// such place found the link's labels taken and merged the terms of its link and of
// every link before not merged yet, and kept them: 518 to 556 sums merged at 500
// links, and runmix-101 peaked at 149 / 549 MB at 1,000 / 2,000 links.
TEST(ChainShapeWork, PlacesOfLinksAskedAfterLaterLinksMergeNoTerms) {
  eachRun({"runmix-101", "runmix-103", "runmix-105"}, {500, 1000},
          [](const std::string& which, int, const CountedRun& run) {
            testing::Test::RecordProperty("sums_merged_" + which, std::to_string(run.reading.sumsMerged));
            EXPECT_EQ(run.reading.sumsMerged, 0u) << which;
          });
}

// The same mixes with the chain's equates written out as symbols, and with each word
// asked again after the next word, whose use took its link's labels. A row names the
// label that brings its link's term back, asked at the equate's line as a word is. The
// rows read the link's kept reading, and a word asked again reads the witness found for
// it: neither merges any terms. Read anew from the equate's text, each row's link merged
// every link before it (runmix-101 peaked at 282 MB at 1,000 links against 20 MB
// without the rows); a word asked again once its labels were handed on merged the chain
// below it.
TEST(ChainShapeWork, RowsAndWordsAskedAgainMergeNoTerms) {
  const std::vector<std::string> cases{"runmix-101", "runmix-103", "runmix-105"};
  std::map<std::string, std::string> sources;
  ASSERT_TRUE(chainSources(cases, {500}, sources));
  for (const std::string& name : cases) {
    const std::string which = name + "-500";
    const CountedRun rows = assembleCounted(sources.at(which), {"--emit-locals=es"});
    testing::Test::RecordProperty("sums_merged_rows_" + which, std::to_string(rows.reading.sumsMerged));
    EXPECT_EQ(rows.reading.sumsMerged, 0u) << which << " with rows";
    std::string again;
    std::istringstream lines(sources.at(which));
    std::string before;
    int asked = 0;
    for (std::string line; std::getline(lines, line);) {
      again += line + "\n";
      if (line.rfind(" .word E", 0) != 0 || line == before) continue;
      if (!before.empty()) {
        again += before + "\n";
        ++asked;
      }
      before = line;
    }
    ASSERT_GE(asked, 100) << which;
    const CountedRun run = assembleCounted(again);
    ASSERT_EQ(run.status, rows.status) << which << run.errors;
    testing::Test::RecordProperty("sums_merged_again_" + which, std::to_string(run.reading.sumsMerged));
    EXPECT_EQ(run.reading.sumsMerged, 0u) << which << " with " << asked << " words asked again";
  }
}

// The same mixes with a word of every tenth link written after the chain, links used at
// their own line and links never used before alike, and between the chain and those
// words a chain of numbers used at each link, whose answers pass through those the walks
// keep among the recent ones (SymbolAnswers::kRecent) a hundred times. Such a word reads
// the link's kept reading, and the label found to bring its term back before the link's
// gathered labels went on to the next: no sum's terms are merged. Read anew once the
// recent answers had moved on, the link's value was a new sum over parts whose labels
// were handed on; never asked at its line, the link had no label found: either merged
// the terms of the link and of every link below it, and kept them (runmix-101 at 2,000
// links with 19 such words peaked at 174 MB against 32 MB without them).
TEST(ChainShapeWork, WordsOfEarlierLinksAfterTheChainMergeNoTerms) {
  const std::vector<std::string> cases{"runmix-101", "runmix-103", "runmix-105"};
  const int links = 1000;
  std::map<std::string, std::string> sources;
  ASSERT_TRUE(chainSources(cases, {links}, sources));
  std::ostringstream numbers;
  numbers << "Z0 .EQU 1\n";
  for (int link = 1; link <= 100 * 256; ++link)
    numbers << 'Z' << link << " .EQU Z" << link - 1 << "+1\n .word Z" << link << '\n';
  for (const std::string& name : cases) {
    const std::string which = name + "-" + std::to_string(links);
    const std::string chain = "\n" + sources.at(which);
    std::string late = sources.at(which) + numbers.str();
    int usedAtLine = 0;
    int written = 0;
    for (int link = 1; link < links; link += 10, ++written) {
      const std::string word = " .word E" + std::to_string(link);
      if (chain.find("\n" + word + "\n") != std::string::npos) ++usedAtLine;
      late += word + "\n";
    }
    ASSERT_GE(usedAtLine, written / 4) << which;
    ASSERT_LE(usedAtLine, 3 * written / 4) << which;
    const CountedRun alone = assembleCounted(sources.at(which));
    ASSERT_EQ(alone.reading.sumsMerged, 0u) << which;
    const CountedRun run = assembleCounted(late);
    ASSERT_EQ(run.status, alone.status) << which << run.errors;
    testing::Test::RecordProperty("sums_merged_late_" + which, std::to_string(run.reading.sumsMerged));
    EXPECT_EQ(run.reading.sumsMerged, 0u) << which << " with " << written << " words after the chain";
  }
}

// Expressions over an earlier link after the chain, in words and in operands, the link's
// answer long gone from the recent ones: each reads the sum the link's value was read as,
// the label bringing a section's term back found through the side that holds none of the
// section's labels, as the link's own word does, and merges no terms. Those no record
// carries are refused as before.
TEST(ChainShapeWork, ExpressionsOverEarlierLinksAfterTheChainMergeNoTerms) {
  struct Form {
    const char* text;  // each '%' is the link's number
    bool refused;
  };
  const std::vector<Form> forms{
      {" .word E%+4", false},          {" .word 4-(4-E%)", false},          {" .word -(-E%)", false},
      {" .word E%+TB-TB", false},      {"X% .EQU E%+8\n .word X%", false},  {" movh.a a1,#@his(E%+4)", false},
      {" movh.a a1,#@his(E%)", false}, {" .word -E%", true},                {" j E%", true},
      {" mov d1,#E%", true},           {" .word (E%+8)/1", true},
  };
  const int links = 1000;
  std::map<std::string, std::string> sources;
  ASSERT_TRUE(chainSources({"runmix-101"}, {links}, sources));
  const std::string chain = sources.at("runmix-101-1000");
  std::ostringstream numbers;
  numbers << "Z0 .EQU 1\n";
  for (int link = 1; link <= 100 * 256; ++link)
    numbers << 'Z' << link << " .EQU Z" << link - 1 << "+1\n .word Z" << link << '\n';
  const CountedRun alone = assembleCounted(chain + numbers.str());
  ASSERT_EQ(alone.status, 0) << alone.errors;
  ASSERT_EQ(alone.reading.sumsMerged, 0u);
  for (const Form& form : forms) {
    std::ostringstream late;
    late << chain << numbers.str();
    int written = 0;
    // Fewer refusals than the errors a run reports before it stops.
    const int step = form.refused ? 40 : 10;
    for (int link = 1; link < links; link += step, ++written) {
      for (const char* at = form.text; *at; ++at) {
        if (*at == '%')
          late << link;
        else
          late << *at;
      }
      late << '\n';
    }
    const CountedRun run = assembleCounted(late.str());
    EXPECT_EQ(run.reading.sumsMerged, 0u) << form.text;
    if (form.refused) {
      EXPECT_NE(run.status, 0) << form.text;
      size_t refusals = 0;
      for (size_t at = run.errors.find("E139"); at != std::string::npos; at = run.errors.find("E139", at + 1))
        ++refusals;
      EXPECT_EQ(refusals, static_cast<size_t>(written)) << form.text << run.errors.substr(0, 400);
    } else {
      EXPECT_EQ(run.status, 0) << form.text << run.errors.substr(0, 400);
    }
  }
}

// The relocation sections of an ELF32 little-endian object, in their order.
std::string relocationsOf(const std::string& object) {
  auto read = [&object](size_t at, size_t bytes) {
    uint32_t value = 0;
    for (size_t index = 0; index < bytes && at + index < object.size(); ++index)
      value |= static_cast<uint32_t>(static_cast<uint8_t>(object[at + index])) << (8 * index);
    return value;
  };
  std::string found;
  const uint32_t table = read(32, 4);
  const uint32_t entry = read(46, 2);
  const uint32_t count = read(48, 2);
  for (uint32_t index = 0; index < count; ++index) {
    const size_t header = table + static_cast<size_t>(index) * entry;
    if (read(header + 4, 4) != 4) continue;  // SHT_RELA
    const uint32_t offset = read(header + 16, 4);
    const uint32_t size = read(header + 20, 4);
    if (offset + static_cast<size_t>(size) <= object.size()) found += object.substr(offset, size);
  }
  return found;
}

// A chain whose links each add a number to an earlier link of a chain of sums, or take it
// twice from a number, a word at each: each link's sum holds no label of its own, so its
// use reads the earlier link's labels, gone down to once, not link by link at every use:
// 3 sums passed a link at 1,000 and 16,000 links (each link down to the one before, then
// straight to the chain). The records are those of the same words written over the chain
// (E999+4*i): the signs taken on the way compose.
TEST(ChainShapeWork, NumbersAddedToAnEarlierLinkGoDownToItOnce) {
  std::map<std::string, std::string> sources;
  ASSERT_TRUE(chainSources({"runmix-101"}, {1000}, sources));
  const std::string chain = sources.at("runmix-101-1000");
  for (bool twice : {false, true}) {
    for (int links : {1000, 16000}) {
      std::ostringstream source;
      std::ostringstream direct;
      source << chain << "X0 .EQU E999\n";
      direct << chain;
      for (int link = 1; link <= links; ++link) {
        source << 'X' << link << " .EQU ";
        if (twice)
          source << "4-(0-X" << link - 1 << ")\n";
        else
          source << 'X' << link - 1 << "+4\n";
        source << " .word X" << link << '\n';
        direct << " .word E999+" << 4 * link << '\n';
      }
      std::ostringstream named;
      named << (twice ? "taken twice " : "added ") << links;
      const std::string which = named.str();
      const CountedRun run = assembleCounted(source.str());
      ASSERT_EQ(run.status, 0) << which << run.errors;
      EXPECT_EQ(run.reading.sumsMerged, 0u) << which;
      std::ostringstream property;
      property << "sums_passed_" << (twice ? "twice_" : "added_") << links;
      testing::Test::RecordProperty(property.str(), std::to_string(run.reading.sumsPassed));
      EXPECT_LE(run.reading.sumsPassed, 4u * static_cast<uint64_t>(links)) << which;
      if (links == 1000) {
        const InProcessOutput chained = assembleInProcess(source.str(), {}, false, [] {}, [] {});
        const InProcessOutput written = assembleInProcess(direct.str(), {}, false, [] {}, [] {});
        ASSERT_EQ(chained.status, 0) << chained.errors;
        ASSERT_EQ(written.status, 0) << written.errors;
        const std::string records = relocationsOf(chained.object);
        EXPECT_FALSE(records.empty()) << which;
        EXPECT_TRUE(records == relocationsOf(written.object)) << which;
      }
    }
  }
}

}  // namespace

namespace {

// Random mixes of snapshot links whose links bring back a section folded long before
// (runmix-SEED, even seeds: `+(A_b-A_at)` brings back the section of a link drawn at
// random, whose weak pair the chain's snapshots took at every link since). Its group over
// the link before is read from the line of sums the chain makes: each snapshot chain's
// factors by where its snapshots end, however the snapshots of the mix's two chains
// interleave and whatever their signs (`lineJumps`, one per such read). Walked sum by sum
// down to the fold, the group cost as many sums as the link lies behind it: 109 to 133
// parts joined per link at 2,000 links, 405 to 464 at 8,000; now 11 to 13 at 2,000 and
// 33 to 37 at 16,000, of which the walks down the sums are under 2 a link.
TEST(ChainShapeWork, SectionsBroughtBackFromLongAgoAreReadFromTheLineOfSums) {
  eachRun({"runmix-102", "runmix-104", "runmix-106"}, {2000, 16000},
          [](const std::string& which, int links, const CountedRun& run) {
            ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
            testing::Test::RecordProperty("parts_joined_" + which, std::to_string(run.reading.partsJoined));
            testing::Test::RecordProperty("line_jumps_" + which, std::to_string(run.reading.lineJumps));
            EXPECT_GT(run.reading.lineJumps, 0u) << which;
            ASSERT_LE(run.reading.partsJoined, 48u * links)
                << which << ": " << run.reading.partsJoined / links << " per link";
          });
}

// One line of sums holds the snapshots of any number of chains, each asked only for the
// sections its snapshots hold: a read of a section brought back asks the chains that hold
// it, and a snapshot finds its chain on its tree's left spine, whether the chains share
// their first terms or not. With links spread over 400 chains, as many reads are told by
// the line as over four, and the work per link stays that of four chains (parts joined:
// 5 to 6 per link; terms listed: 9 to 19). Lines that ended at their fifth chain went
// down line by line (94 parts joined per link at 16,000 links); chains told by their
// first leaf alone, a snapshot of chains that share it started a chain of its own, whose
// terms were listed whole.
TEST(ChainShapeWork, ALineOfSumsHoldsAnyNumberOfChains) {
  eachRun({"chains-4", "chains-400", "chains-4-shared", "chains-400-shared"}, {2000, 16000},
          [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("parts_joined_" + which, std::to_string(run.reading.partsJoined));
    testing::Test::RecordProperty("line_jumps_" + which, std::to_string(run.reading.lineJumps));
    testing::Test::RecordProperty("line_listed_" + which, std::to_string(run.reading.lineListed));
    testing::Test::RecordProperty("sums_passed_" + which, std::to_string(run.reading.sumsPassed));
    testing::Test::RecordProperty("groups_seen_" + which, std::to_string(run.reading.groupsSeen));
    EXPECT_GT(run.reading.lineJumps, 0u) << which;
    ASSERT_LE(run.reading.partsJoined, 48u * links) << which << ": " << run.reading.partsJoined / links << " per link";
    ASSERT_LE(run.reading.lineListed, 48u * links) << which << ": " << run.reading.lineListed / links << " per link";
  });
}

// A word of a chain's link counts the symbols of its value only where no record carries
// its sum, and a debug record of an equate reads it as a word does: counting first walked
// every link before the word, asking each older snapshot's sections from its tree anew
// (757 groups per link at 16,000 links of chains-1), and evaluating an equate's operands
// one by one made a second sum over each link's base, which started a line of sums
// listed from its first term (1,042 groups decided per link at 2,000 under -g).
TEST(ChainShapeWork, WordsAndDebugRecordsOfSnapshotChainsCostTheirLinks) {
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-g"}}) {
    const std::string set = options.empty() ? "" : " " + options[0];
    eachRun({"chains-1", "chains-4"}, {2000, 16000}, [&](const std::string& which, int links, const CountedRun& run) {
      ASSERT_EQ(run.status, 0) << which << set << ":\n" << run.errors;
      testing::Test::RecordProperty("section_work_" + which + set, std::to_string(run.sectionWork()));
      ASSERT_LE(run.sectionWork(), 96u * links) << which << set << ": " << run.sectionWork() / links << " per link";
      ASSERT_LE(run.reading.lineListed, 48u * links) << which << set << ": " << run.reading.lineListed / links << " per link";
    }, options);
  }
}

// A debug record of a chain's link reads its tree as a word does: evaluating it read the
// operands' values apart, an earlier link's tree at its own length, whose sections' sums
// were made anew from the tree's children (306 groups seen per link at 16,000 links of
// runmix-102 under -g, 21 without it).
TEST(ChainShapeWork, DebugRecordsOfTreeChainsReadThemAsWordsDo) {
  eachRun({"runmix-102"}, {2000, 16000}, [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("groups_seen_" + which, std::to_string(run.reading.groupsSeen));
    ASSERT_LE(run.reading.groupsSeen, 48u * links) << which << ": " << run.reading.groupsSeen / links << " per link";
  }, {"-g"});
}

// Under -g each equate's debug record reads its value at its own line: a snapshot chain
// is read link by link before the chain that adds its snapshots, and read again later
// from the answers the symbol memo kept, so that its later snapshots' trees share only
// their first nodes with the earlier ones'. Told apart by node alone, no snapshot went on
// with the run of the one before: each link started a run, and each section a link
// brought back was gathered on every sum down the chain (back-split at 1,000 links under
// -g: 244,501 label sets, 100 s and 4.2 GB at 8,000 links; 2,076 units of reading work
// per link at 2,000, against 148 now).
TEST(ChainShapeWork, SnapshotsReadFirstByTheirDebugRecordsGoOnWithTheRun) {
  eachRun({"back-split"}, {2000, 8000}, [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("reading_work_" + which, std::to_string(run.readingWork()));
    testing::Test::RecordProperty("section_work_" + which, std::to_string(run.sectionWork()));
    ASSERT_LE(run.readingWork(), 256u * links) << which << ": " << run.readingWork() / links << " per link";
    ASSERT_LE(run.reading.labelsGathered, 16u * links)
        << which << ": " << run.reading.labelsGathered / links << " labels gathered per link";
    ASSERT_LE(run.sectionWork(), 256u * links) << which << ": " << run.sectionWork() / links << " per link";
    ASSERT_LE(run.reading.sectionEntriesScanned, 32u * links)
        << which << ": " << run.reading.sectionEntriesScanned / links << " entries scanned per link";
  }, {"-g"});
}

// A chain's snapshots taken away and added in turn: the labels a link's snapshot first
// reaches cancel and come back, last, where the factors summed since return to what they
// were before it. The run goes on through the turns with a member per link, from the
// labels gathered at its first link (three turnrun seeds' E0 holds a weak pair no
// snapshot holds), and a word asks the run's classes of places from the last back,
// passing over those their sums rule out: a subtree of the classes' tree as a whole, or,
// where no class changes the term, looking up the few classes whose times could bring it
// to 0. Each link gathered the labels its value holds before (ways-both at 2,000 links:
// 2,000 labels gathered per link); where the factors drift (turnrun-202, -205), going
// through every class ran to 955 units per link at 16,000 links. 18 to 45 units of
// reading work per link at 2,000 and 16,000 links, 2 to 6 labels gathered in all.
// Each case at 2,000 and 16,000 links goes on with one run: at most `perLink` units of
// reading work per link, and 16 labels gathered in all.
void expectOneRun(const std::vector<std::string>& cases, uint64_t perLink) {
  eachRun(cases, {2000, 16000}, [perLink](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("reading_work_" + which, std::to_string(run.readingWork()));
    testing::Test::RecordProperty("labels_gathered_" + which, std::to_string(run.reading.labelsGathered));
    ASSERT_LE(run.readingWork(), perLink * links) << which << ": " << run.readingWork() / links << " per link";
    ASSERT_LE(run.reading.labelsGathered, 16u) << which << ": labels gathered";
  });
}

TEST(ChainShapeWork, SnapshotsTakenAwayAndAddedInTurnGoOnWithTheirRun) {
  std::vector<std::string> cases = {"ways-both"};
  for (int seed = 201; seed <= 206; ++seed) cases.push_back("turnrun-" + std::to_string(seed));
  expectOneRun(cases, 64);
}

// A chain adding its chain's latest snapshot at one link and, at the next, alone the pair
// that chain's next link adds (ways-stray): the pair's labels are none of the run's and
// go after them, where the chain's next snapshot holds them, so the run's last member
// gives way to a snapshot with the pair added and the run goes on. Each pair ended the
// run, its labels were gathered and the next link started a run from them: 1,307 units
// of reading work per link at 2,000 links, the square of the chain in time. Now 89
// and 156 units of reading work per link at 2,000 and 16,000 links, as the chain adding
// its snapshot at every link (ways-one: 108 and 182), and 6 labels gathered in all.
TEST(ChainShapeWork, APairTheChainAddsNextGoesOnWithTheRun) { expectOneRun({"ways-stray"}, 256); }

// The same where the run's factors turn (ways-turnpair: the snapshot taken away and added
// in turn, one or two of the chain's next pairs alone between, taken as the last
// snapshot is): the last member gives way to one of its class with the pair's labels
// added, and their sums are kept after its own, so that pairs in a row cost what each
// adds. 17 units of reading work per link at 2,000 and 16,000 links, 6 labels gathered
// in all; each pair ended the run before, 2,189 units per link at 2,000 links and
// 669,334 labels gathered.
TEST(ChainShapeWork, APairTheChainAddsNextGoesOnWithARunWhoseFactorsTurn) { expectOneRun({"ways-turnpair"}, 64); }

// The random mixes of such chains beside earlier snapshots, stray pairs and sums that go
// on from a link beside the chain (turnmix): a sum that starts a run from a link's
// gathered labels takes them, and another sum going on from that link reads them back
// from the run's head while the run is held; a run whose factors turn past its first
// member, gathered by a link that is no snapshot, stays with the link before. Each such
// second sum merged the terms of every sum below it (938, 373, 881 and 465 sums merged
// at 1,000 links; turnmix-203 at 8,000 links: 16.4 s and 2.2 GB). A run started at the
// link before and gathered by one sum going on from that link is read by the other there
// while the first holds its labels: turnmix-204 and -206 merged 3,704 and 212 sums at
// 4,000 links reading it gone (the run is not kept with the link: a chain starting such
// a run at every other link, ways-other, held each link's labels, 231 MB at 4,000 links
// against 30).
TEST(ChainShapeWork, SumsGoingOnBesideARunWhoseFactorsTurnMergeNoTerms) {
  eachRun({"turnmix-201", "turnmix-202", "turnmix-203", "turnmix-204", "turnmix-205", "turnmix-206"}, {1000, 4000},
          [](const std::string& which, int, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("sums_merged_" + which, std::to_string(run.reading.sumsMerged));
    EXPECT_EQ(run.reading.sumsMerged, 0u) << which;
  });
}

// Random mixes of snapshot links end their lines of sums and start new ones every few
// links, each of a chain or two: a read asks a line's few chains each, rather than
// listing the sections their snapshots hold, which cost the snapshots' whole length at
// every new line (125 terms listed per link at 16,000 links of snapmix-3).
TEST(ChainShapeWork, LinesOfAFewChainsListNoSnapshot) {
  eachRun({"snapmix-3"}, {2000, 16000}, [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("line_listed_" + which, std::to_string(run.reading.lineListed));
    testing::Test::RecordProperty("section_work_" + which, std::to_string(run.sectionWork()));
    ASSERT_LE(run.reading.lineListed, 16u * links) << which << ": " << run.reading.lineListed / links << " per link";
    ASSERT_LE(run.sectionWork(), 160u * links) << which << ": " << run.sectionWork() / links << " per link";
  });
}

}  // namespace

namespace {

// Chains whose labels of one section cancel and come back: a chain's snapshot added one
// way at one link and the next taken away at the next (ways-both), the pairs of another
// chain the other way round (ways-other), the chain's last pair alone (ways-stray),
// beside the chain added one way only (ways-one). Each word asks which label brings the
// section's term back, from the labels gathered link by link, which the chain holds
// once: a tree whose terms cancelled kept every place they left (at 2,000 links of
// ways-both, 168 KB of nodes and their sums per link), and a run started from gathered
// labels at every other link kept each such link's labels and its own members
// (ways-stray: 2,000 labels per link held at once, then 63 members).
TEST(ChainShapeWork, LabelsThatCancelAndComeBackHoldWhatTheChainHolds) {
  eachRun({"ways-one", "ways-both", "ways-other", "ways-stray"}, {500, 2000},
          [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("labels_held_most_" + which, std::to_string(run.reading.labelsHeldMost));
    testing::Test::RecordProperty("tree_bytes_held_" + which, std::to_string(run.treeBytesHeld));
    testing::Test::RecordProperty("terms_closed_up_" + which, std::to_string(run.reading.termsClosedUp));
    testing::Test::RecordProperty("members_held_most_" + which, std::to_string(run.reading.membersHeldMost));
    ASSERT_LE(run.reading.labelsHeldMost, 8 * links) << which << ": " << run.reading.labelsHeldMost / links << " per link";
    ASSERT_LE(run.reading.membersHeldMost, 8 * links) << which << ": " << run.reading.membersHeldMost / links << " per link";
    ASSERT_LE(run.treeBytesHeld, 4096u * links) << which << ": " << run.treeBytesHeld / links << " bytes per link";
    // A place is closed up once per cancel at most: each link cancels what it gathers.
    ASSERT_LE(run.reading.termsClosedUp, run.reading.labelsGathered) << which;
  });
}

}  // namespace

namespace {

// Chains whose labels of one section cancel and come back, from a local label of that
// section: a chain adding another chain's snapshots taken the other way (ways-other), and
// random mixes of snapshot links from such a label (runmix, odd seeds; straymix; turnmix,
// whose P0 is global, made local: turnmix-SEED-local). No
// record names the local label, nor a weak label's place, so no word asks which label
// brings the section's term back, and no link gathers labels. Each word asked before:
// at 2,000 and 16,000 links ways-other gathered 3.0 and 192 million labels (4,014 and
// 32,014 units of reading work per link), the runmix seeds 3.2 and 204 million (1,630 to
// 12,960 per link), straymix 0.9 and 61 million (1,107 to 9,560 per link): the square of
// the chain. Now none, and 8 to 13 units per link at both lengths.
TEST(ChainShapeWork, LabelsNoRecordNamesAreNeverGathered) {
  eachRun({"ways-other", "runmix-117", "runmix-119", "runmix-121", "runmix-123", "straymix-301", "straymix-302",
           "turnmix-201-local", "turnmix-203-local"},
          {2000, 16000}, [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("labels_gathered_" + which, std::to_string(run.reading.labelsGathered));
    testing::Test::RecordProperty("reading_work_" + which, std::to_string(run.readingWork()));
    ASSERT_EQ(run.reading.labelsGathered, 0u) << which;
    ASSERT_LE(run.readingWork(), 32u * links) << which << ": " << run.readingWork() / links << " per link";
  });
}

}  // namespace

namespace {

// Mixes whose chain F adds a pair of a new section at a quarter of its links, and whose
// chain E adds an earlier snapshot of F (one to five links back) at 6% of its links
// (runmix): F's tree keeps its sums for the latest length, and an earlier snapshot's are
// read from them, the few terms past it taken out of their sections' groups. They were
// made anew from the tree's children, every section below: 45 to 62 units of section work
// per link at 2,000 links, 92 to 101 at 16,000, 134 to 142 at 32,000. Now 39 to 56 at all
// three.
TEST(ChainShapeWork, EarlierSnapshotsOverManySectionsAreReadFromTheLatestSums) {
  eachRun({"runmix-124", "runmix-117-local", "runmix-102"}, {2000, 16000},
          [](const std::string& which, int links, const CountedRun& run) {
    ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
    testing::Test::RecordProperty("lengths_below_" + which, std::to_string(run.reading.lengthsBelow));
    testing::Test::RecordProperty("section_work_" + which, std::to_string(run.sectionWork()));
    ASSERT_GT(run.reading.lengthsBelow, 0u) << which;
    ASSERT_LE(run.sectionWork(), 64u * links) << which << ": " << run.sectionWork() / links << " per link";
  });
}

}  // namespace
