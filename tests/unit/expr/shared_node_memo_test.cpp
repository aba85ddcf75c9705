#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
