#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/SharedNodeMemo.h"
#include "expr/SharedWalks.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "flow/Symbol.h"
#include "nodes_fixture.h"

namespace {

class SharedNodeMemoTest : public ExprNodesTest {
 protected:
  // `updates` times value = copy + copy, as `P .SET P+P` leaves it: two fresh copies of
  // the value before, which share its operands.
  OrbaExpression* doubled(OrbaExpression* start, int updates) {
    OrbaExpression* value = start;
    for (int update = 0; update < updates; ++update) value = new TEBinary(OP_add, value->clone(), value->clone());
    return value;
  }
};

// The leaves a walk reaches along every path, asking the memo at each operator: the
// answer is the count of paths (2^updates), the work the nodes entered.
struct CountingWalk {
  SharedNodeMemo<uint64_t> memo;
  uint64_t entered = 0;
  bool readWalked = false;  // every leaf reads a symbol being walked

  uint64_t leaves(const OrbaExpression* node) {
    ++entered;
    if (!node->hasOperands()) {
      if (readWalked) ++symbolWalkCounts().walkedReads;
      return 1;
    }
    SharedNodeMemo<uint64_t>::Walk walk(memo);
    SharedNodeMemo<uint64_t>::Entry entry(memo, node);
    if (const uint64_t* known = entry.known()) return *known;
    return entry.keep(leaves(node->getArgument(0)) + leaves(node->getArgument(1)));
  }
};

TEST_F(SharedNodeMemoTest, AValueOfCopiesThatShareOperandsIsWalkedOncePerNode) {
  struct Case {
    int updates;
    bool readWalked;
    uint64_t leaves;
    uint64_t mostEntered;  // nodes entered at most
  };
  // Past the free nodes every operator is entered at most twice (once per copy above
  // it), and its operands once. Answers that read a symbol being walked are not kept:
  // small values show the paths walked in full.
  const Case cases[] = {
      {1, false, 2, 3},
      {5, false, 32, 63},
      {20, false, uint64_t{1} << 20, 2 * SharedNodeMemo<uint64_t>::kFreeNodes + 4 * 20},
      {40, false, uint64_t{1} << 40, 2 * SharedNodeMemo<uint64_t>::kFreeNodes + 4 * 40},
      {10, true, 1024, 2047},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.updates);
    OrbaExpression* value = doubled(TEInteger::create(1), test.updates);
    CountingWalk walk;
    walk.readWalked = test.readWalked;
    EXPECT_EQ(walk.leaves(value), test.leaves);
    EXPECT_LE(walk.entered, test.mostEntered);
    // The outermost walk gave its answers back.
    EXPECT_EQ(walk.memo.size(), 0u);
    EXPECT_FALSE(walk.memo.walking());
  }
}

TEST_F(SharedNodeMemoTest, AnswersHoldForOneWalkOnly) {
  OrbaExpression* value = doubled(TEInteger::create(1), 12);
  CountingWalk walk;
  EXPECT_EQ(walk.leaves(value), 4096u);
  uint64_t first = walk.entered;
  // A second walk of the same value enters as many nodes: nothing was kept between.
  walk.entered = 0;
  EXPECT_EQ(walk.leaves(value), 4096u);
  EXPECT_EQ(walk.entered, first);
  // A walk held open keeps its answers until it ends.
  {
    SharedNodeMemo<uint64_t>::Walk held(walk.memo);
    walk.entered = 0;
    walk.leaves(value);
    EXPECT_GT(walk.memo.size(), 0u);
    walk.entered = 0;
    EXPECT_EQ(walk.leaves(value), 4096u);
    EXPECT_EQ(walk.entered, 1u);
  }
  EXPECT_EQ(walk.memo.size(), 0u);
}

// The table a walk keeps its answers in costs an entry per answer and, when cleared at
// the walk's end, its buckets. Walks of the few nodes of a usual line keep no answer:
// a thousand of them take none, where one per operator would be thousands. A sum of a
// hundred times the free nodes keeps one answer per operator.
TEST_F(SharedNodeMemoTest, SmallWalksKeepNoAnswers) {
  constexpr uint32_t kFree = SharedNodeMemo<uint64_t>::kFreeNodes;
  struct Case {
    int updates;
    int walks;
    uint64_t leaves;
    uint64_t mostKept;  // answers taken by all the walks together
  };
  const Case cases[] = {
      // 63 nodes entered, below the free ones: nothing kept.
      {5, 1000, 32, 0},
      // Past them, each walk keeps only what the nodes past the free ones answer: at
      // most two per update.
      {7, 1000, 128, 1000 * 2 * 7},
      {20, 10, uint64_t{1} << 20, 10 * 2 * 20},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.updates);
    OrbaExpression* value = doubled(TEInteger::create(1), test.updates);
    CountingWalk walk;
    const uint64_t keptBefore = symbolWalkCounts().answersKept;
    for (int round = 0; round < test.walks; ++round) ASSERT_EQ(walk.leaves(value), test.leaves);
    EXPECT_LE(symbolWalkCounts().answersKept - keptBefore, test.mostKept);
  }
  // A hundred times the free nodes in one sum, a path per node: past the free nodes,
  // the walk keeps an answer per operator.
  OrbaExpression* sum = TEInteger::create(1);
  for (uint32_t term = 1; term < 100 * kFree; ++term) sum = new TEBinary(OP_add, sum, TEInteger::create(1));
  CountingWalk walk;
  const uint64_t keptBefore = symbolWalkCounts().answersKept;
  EXPECT_EQ(walk.leaves(sum), 100 * kFree);
  EXPECT_EQ(symbolWalkCounts().answersKept - keptBefore, 100 * kFree - 1);
}

// A walk's table keeps its buckets for the next walk; one that holds far fewer answers
// than buckets, as after one long walk, is given up rather than cleared, so that each of
// the many shorter walks that follow clears buckets for its own answers, not for the long
// walk's. A long walk (2,000 or 8,000 updates, thousands of answers) then walks of 7
// updates (a dozen answers each): the clears go through at most 64 buckets per walk and
// eight per answer kept, 13 per walk with or without the long walk before.
TEST_F(SharedNodeMemoTest, ShortWalksAfterALongOneClearOnlyTheirOwnBuckets) {
  struct Case {
    int longUpdates;  // 0: none
    int shortWalks;
  };
  const Case cases[] = {{0, 1000}, {2000, 1000}, {8000, 100}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.longUpdates);
    CountingWalk walk;
    if (test.longUpdates) {
      ASSERT_EQ(walk.leaves(doubled(TEInteger::create(1), test.longUpdates)), 0u);
    }
    OrbaExpression* value = doubled(TEInteger::create(1), 7);
    const uint64_t clearedBefore = symbolWalkCounts().bucketsCleared;
    const uint64_t keptBefore = symbolWalkCounts().answersKept;
    for (int round = 0; round < test.shortWalks; ++round) ASSERT_EQ(walk.leaves(value), 128u);
    const uint64_t kept = symbolWalkCounts().answersKept - keptBefore;
    const uint64_t cleared = symbolWalkCounts().bucketsCleared - clearedBefore;
    EXPECT_LE(cleared, 64 * static_cast<uint64_t>(test.shortWalks) + 8 * kept)
        << cleared / test.shortWalks << " buckets per walk";
  }
}

// Whether a value names two symbols, and whether it names one being walked, are asked
// at every sum and at every value a walk enters. The first nodes are gone through along
// every path (256 of them, and 16); past them, each shared node is entered once. A
// symbol beside 1 doubled 20 times is a value of 41 operators and two million paths:
// each question enters at most a few hundred nodes, as for a value of a few nodes.
TEST_F(SharedNodeMemoTest, AskingWhatAValueNamesEntersEachSharedNodeOnce) {
  Symbol* label = symbol("X");
  Symbol* walked = symbol("W");
  walked->valueVisit = true;
  struct Case {
    const char* name;
    Symbol* named;  // beside the doubled number
    bool twice;     // less itself, named twice
    int updates;
    bool namesTwo;
    bool namesWalked;
  };
  const Case cases[] = {
      {"a label beside a few nodes", label, false, 3, false, false},
      {"a label beside two million paths", label, false, 20, false, false},
      {"a label less itself beside two million paths", label, true, 20, true, false},
      {"a walked symbol beside two million paths", walked, false, 20, false, true},
  };
  // Nodes entered by each question at 20 updates: 383 at most by namesTwoSymbols (the
  // first 256, then each operator once), 167 at most by namesWalkedSymbol (the first
  // 16, then each once); along every path, two million.
  constexpr uint64_t kMostEntered = 512;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The doubled number first: the walks go through it before they meet the symbol.
    OrbaExpression* named = TESymbol::create(test.named);
    if (test.twice) named = new TEBinary(OP_subtract, named, TESymbol::create(test.named));
    OrbaExpression* value = new TEBinary(OP_add, doubled(TEInteger::create(1), test.updates), named);
    Symbol* holder = symbol("P", value);
    uint64_t before = symbolWalkCounts().nodesEntered;
    EXPECT_EQ(namesTwoSymbols(value), test.namesTwo);
    EXPECT_LE(symbolWalkCounts().nodesEntered - before, kMostEntered) << "names two symbols";
    before = symbolWalkCounts().nodesEntered + symbolWalkCounts().nodesLookedAt;
    EXPECT_EQ(symbolwalk::namesWalkedSymbol(holder), test.namesWalked);
    EXPECT_LE(symbolWalkCounts().nodesEntered + symbolWalkCounts().nodesLookedAt - before, kMostEntered)
        << "names a walked symbol";
  }
  walked->valueVisit = false;
}

TEST_F(SharedNodeMemoTest, EachWalkOfTheExpressionNodesEndsOnAValueOfFortyUpdates) {
  // X + 1 doubled 40 times: each question the nodes answer through the memo.
  Symbol* label = symbol("X");
  OrbaExpression* value = doubled(new TEBinary(OP_add, TESymbol::create(label), TEInteger::create(1)), 40);
  struct Case {
    std::string question;
    uint64_t expected;
    uint64_t asked;
  };
  const Case cases[] = {
      {"references", UINT32_MAX, operandReferenceCount(value)},
      {"unit", label->unit, operandUnit(value)},
      {"weak", 0, operandHasWeakReference(value) ? 1u : 0u},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.question);
    EXPECT_EQ(test.asked, test.expected);
  }
}

}  // namespace
