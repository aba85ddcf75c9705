#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "expr/SymbolValueMemo.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "SmallStack.h"
#include "flow/Symbol.h"
#include "nodes_fixture.h"

namespace {

// The end of a chain: counts how often a walk asks it for its value or whether it
// is relocatable.
class CountingLeaf : public OrbaExpression {
 public:
  CountingLeaf(int64_t value, bool relocatable) : value_(value), relocatable_(relocatable) {}

  bool isValue() const override { return true; }
  bool isRelocatable() const override {
    ++relocatableAsked;
    return relocatable_;
  }
  void print(std::ostream& out, unsigned) const override { out << value_; }
  OrbaExpression* evaluate() override {
    ++evaluated;
    return TEInteger::create(value_);
  }
  uint32_t getUnit() const override { return 1; }
  OrbaExpression* clone() override { return new CountingLeaf(value_, relocatable_); }
  OrbaExpression* substitute(Symbol*, OrbaExpression*) override {
    ++substituted;
    return TEInteger::create(value_);
  }

  int64_t value_;
  bool relocatable_;
  uint32_t evaluated = 0;
  uint32_t substituted = 0;
  mutable uint32_t relocatableAsked = 0;
};

// Runs the work on a thread whose stack is far too small for a frame per link.
void onSmallStack(const std::function<void()>& work) { runOnStack(256 * 1024, work); }

// The links from a symbol to the chain's end, a question whose answers hold for the
// walk only: a walk of a long chain holds one per link until it ends.
struct LinksToEnd {
  SymbolWalkState<int, NoWalkKey> state;
  LinksToEnd() {
    state.keeps = false;
    state.keepsEmptyWalked = true;
  }
  int ask(Symbol* symbol) {
    return askThroughValue(
        symbol, state, NoWalkKey{}, [](Symbol*) { return true; }, [this](Symbol* at) { return fromValue(at); },
        [](int answer) { return answer; });
  }
  int fromValue(Symbol* at) {
    OrbaExpression* value = at->valueExpression;
    if (value->getKind() != EK_binary) return 0;
    Symbol* next = value->getArgument(0)->getSymbol();
    return 1 + (next->valueExpression ? ask(next) : 0);
  }
};

class SymbolChainTest : public ExprNodesTest {
 protected:
  // Symbols s0 .. s<links>: each link's value is the next symbol plus one (or, for a
  // doubling chain, the next symbol added to itself); the last symbol's value is the
  // leaf.
  std::vector<Symbol*> chain(uint32_t links, CountingLeaf* leaf, bool doubling = false) {
    std::vector<Symbol*> symbols;
    for (uint32_t index = 0; index <= links; ++index) symbols.push_back(symbol("s"));
    for (uint32_t index = 0; index < links; ++index) {
      OrbaExpression* next = TESymbol::create(symbols[index + 1]);
      OrbaExpression* right = doubling ? static_cast<OrbaExpression*>(TESymbol::create(symbols[index + 1]))
                                       : TEInteger::create(1);
      symbols[index]->valueExpression = new TEBinary(OP_add, next, right);
    }
    symbols[links]->valueExpression = leaf;
    return symbols;
  }

  // A chain of `links` whose links to the end the question asks from its first symbol,
  // on a small stack, with the answer checked: its symbols.
  std::vector<Symbol*> askLinksToEnd(uint32_t links, LinksToEnd& question) {
    std::vector<Symbol*> symbols = chain(links, new CountingLeaf(0, false));
    int answer = 0;
    onSmallStack([&] { answer = question.ask(symbols[0]); });
    EXPECT_EQ(answer, static_cast<int>(links));
    return symbols;
  }

  static OrbaExpression* evaluate(Symbol* symbol) {
    TESymbol reference(symbol);
    return reference.evaluate();
  }
  static bool relocatable(Symbol* symbol) { return TESymbol(symbol).isRelocatable(); }
};

TEST_F(SymbolChainTest, ChainsOfAnyLengthAreFollowedOnASmallStack) {
  struct Case {
    uint32_t links;
    bool relocatableEnd;
  } cases[] = {{1, false}, {63, true}, {64, false}, {65, true}, {5000, false}, {100000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.links);
    auto* leaf = new CountingLeaf(7, c.relocatableEnd);
    std::vector<Symbol*> symbols = chain(c.links, leaf);
    OrbaExpression* value = nullptr;
    bool isRelocatable = !c.relocatableEnd;
    onSmallStack([&] {
      value = evaluate(symbols[0]);
      isRelocatable = relocatable(symbols[0]);
    });
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->getKind(), EK_integer);
    EXPECT_EQ(value->getInteger(), 7 + static_cast<int64_t>(c.links));
    EXPECT_EQ(isRelocatable, c.relocatableEnd);
    EXPECT_EQ(leaf->evaluated, 1u);
    EXPECT_EQ(leaf->relocatableAsked, 1u);
    for (Symbol* symbol : symbols) EXPECT_FALSE(symbol->valueVisit);
  }
}

TEST_F(SymbolChainTest, UnderAMemoEachSymbolValueIsFollowedABoundedNumberOfTimesAndFewAnswersAreKept) {
  // As the debug records ask: every symbol of the chain in turn, from either end. The
  // memo keeps an answer for good where it saves kKeepCost values, and the last few
  // cheap ones: each value is entered a bounded number of times, and the memo holds
  // room for one link in kKeepCost, not one per link.
  for (bool fromTheEnd : {false, true}) {
    SCOPED_TRACE(fromTheEnd);
    constexpr uint32_t kLinks = 3000;
    auto* leaf = new CountingLeaf(0, false);
    std::vector<Symbol*> symbols = chain(kLinks, leaf);
    SymbolValueMemo memo;
    SymbolValueMemo::Use use(memo);
    uint64_t entered = symbolWalkCounts().valuesEntered;
    for (uint32_t step = 0; step <= kLinks; ++step) {
      uint32_t index = fromTheEnd ? kLinks - step : step;
      OrbaExpression* value = evaluate(symbols[index]);
      ASSERT_EQ(value->getKind(), EK_integer);
      EXPECT_EQ(value->getInteger(), static_cast<int64_t>(kLinks - index));
      EXPECT_FALSE(relocatable(symbols[index]));
    }
    EXPECT_LE(leaf->evaluated, 2u);
    EXPECT_LE(leaf->relocatableAsked, 2u);
    // Two questions, each entering fewer values per link than a kept answer saves.
    EXPECT_LE(symbolWalkCounts().valuesEntered - entered, 2u * symbolwalk::kKeepCost * (kLinks + 1));
    EXPECT_LE(memo.size(), (kLinks + 1) / symbolwalk::kKeepCost + 1 + SymbolAnswers<OrbaExpression*>::kRecent);
  }
}

TEST_F(SymbolChainTest, ValuesThatNameASymbolTwiceAreSettledOnce) {
  // 2^200 ways down to the leaf: walked link by link this would never end.
  auto* leaf = new CountingLeaf(1, false);
  std::vector<Symbol*> symbols = chain(200, leaf, true);
  OrbaExpression* value = nullptr;
  onSmallStack([&] { value = evaluate(symbols[0]); });
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->getKind(), EK_integer);
  EXPECT_EQ(leaf->evaluated, 1u);
}

TEST_F(SymbolChainTest, ALongCycleEndsAsASymbolWithoutValue) {
  auto* leaf = new CountingLeaf(0, false);
  std::vector<Symbol*> symbols = chain(20000, leaf);
  symbols.back()->valueExpression = TESymbol::create(symbols[0]);
  OrbaExpression* value = nullptr;
  bool isRelocatable = true;
  onSmallStack([&] {
    value = evaluate(symbols[0]);
    isRelocatable = relocatable(symbols[0]);
  });
  ASSERT_NE(value, nullptr);
  ASSERT_TRUE(value->isError());
  EXPECT_EQ(value->getErrorKind(), ERR_symbolHasNoValue);
  EXPECT_FALSE(isRelocatable);
  for (Symbol* symbol : symbols) EXPECT_FALSE(symbol->valueVisit);
}

TEST_F(SymbolChainTest, AChangedValueEmptiesTheMemo) {
  auto* leaf = new CountingLeaf(5, false);
  std::vector<Symbol*> symbols = chain(100, leaf);
  SymbolValueMemo memo;
  SymbolValueMemo::Use use(memo);
  EXPECT_EQ(evaluate(symbols[0])->getInteger(), 105);
  symbols.back()->valueExpression = TEInteger::create(1);
  noteSymbolValueChange();
  EXPECT_EQ(evaluate(symbols[0])->getInteger(), 101);
  EXPECT_EQ(evaluate(symbols[50])->getInteger(), 51);
}

TEST_F(SymbolChainTest, SubstitutionsOfBasesTakenInTurnFollowTheChainABoundedNumberOfTimesPerBase) {
  // As the object writer asks with debug records: each link's value measured from one
  // base, then something else measured from another, link after link.
  constexpr uint32_t kLinks = 3000;
  auto* leaf = new CountingLeaf(2, false);
  std::vector<Symbol*> symbols = chain(kLinks, leaf);
  Symbol* label = symbol("lab");
  Symbol* section = symbol("sec");
  OrbaExpression* zero = TEInteger::create(0);
  OrbaExpression* sectionPlusFour = new TEBinary(OP_add, TESymbol::create(section), TEInteger::create(4));
  SymbolQuestionMemos memos;
  uint64_t entered = symbolWalkCounts().valuesEntered;
  for (uint32_t index = 0; index <= kLinks; ++index) {
    OrbaExpression* rest = nullptr;
    {
      SymbolQuestionMemos::SubstituteUse use(memos, label, zero);
      rest = TESymbol(symbols[index]).substitute(label, zero);
    }
    ASSERT_EQ(rest->getKind(), EK_integer);
    EXPECT_EQ(rest->getInteger(), 2 + static_cast<int64_t>(kLinks - index));
    {
      SymbolQuestionMemos::SubstituteUse use(memos, section, zero);
      rest = sectionPlusFour->substitute(section, zero);
    }
    ASSERT_EQ(rest->getKind(), EK_integer);
    EXPECT_EQ(rest->getInteger(), 4);
  }
  // Not once per link: the memo of each base keeps the chain's answers where they save
  // kKeepCost values, and the last few cheap ones.
  EXPECT_LE(leaf->substituted, 2u);
  EXPECT_LE(symbolWalkCounts().valuesEntered - entered, symbolwalk::kKeepCost * (kLinks + 1));
}

// A question whose answers may not outlive their walk (as converting a value for the
// object does) holds each link's answer for the walk in progress and lists the link to
// forget it at the walk's end. The list keeps its room for the next walk up to a bound:
// a walk of a chain a hundred times longer than that bound leaves no more room held
// than a short one, and neither leaves an answer behind.
TEST_F(SymbolChainTest, AnswersHeldForOneWalkOnlyLeaveBoundedRoomBehind) {
  constexpr size_t kRoom = SymbolWalkState<int, NoWalkKey>::kWalkOnlyRoom;
  for (uint32_t links : {40u, 3000u, static_cast<uint32_t>(100 * kRoom)}) {
    SCOPED_TRACE(links);
    LinksToEnd question;
    std::vector<Symbol*> symbols = askLinksToEnd(links, question);
    EXPECT_LE(question.state.walkOnly.capacity(), kRoom) << question.state.walkOnly.capacity() << " symbols' room";
    ASSERT_EQ(question.state.kept.size(), 1u);
    EXPECT_EQ(question.state.kept.begin()->second->size(), 0u);
    for (Symbol* symbol : symbols) EXPECT_FALSE(symbol->valueVisit);
  }
}

// A walk holds its own answers beside the table of kept ones while they are few, and in
// the table past that: finding one compares a bounded number of those beside it
// (`walkHeldScanned`), however many the walk holds: 9.1 and 9.4 per link at 1,600 and
// 10,000 links; with every such answer beside the table, 1,183,490 and 49,386,890.
TEST_F(SymbolChainTest, FindingAnAnswerHeldForTheWalkComparesABoundedNumberOfThem) {
  constexpr uint64_t kBeside = SymbolAnswers<int>::kForWalk;
  for (uint32_t links : {10u, 40u, static_cast<uint32_t>(100 * kBeside), 10000u}) {
    SCOPED_TRACE(links);
    LinksToEnd question;
    askLinksToEnd(links, question);
    uint64_t compared = 0;
    for (const auto& [key, memo] : question.state.kept) compared += memo->walkHeldScanned();
    testing::Test::RecordProperty("compared_" + std::to_string(links), std::to_string(compared));
    EXPECT_LE(compared, kBeside * (links + 1)) << compared << " compared";
  }
}

TEST_F(SymbolChainTest, EveryWalkFollowsAChainOfAnyLengthOnASmallStack) {
  // Each walk through symbol values, on a chain far deeper than a frame per link
  // allows, with the answer that link-by-link recursion would give.
  constexpr uint32_t kLinks = 100000;
  std::vector<Symbol*> symbols = chain(kLinks, new CountingLeaf(7, false));
  Symbol* weak = symbol("w");
  weak->flags[1] |= Symbol::kWeak;
  Symbol* other = symbol("o");
  // Symbols whose section is that of their value, so that the question asks the value.
  for (Symbol* link : symbols) {
    link->flags[0] |= Symbol::kDefined;
    link->flags[1] |= Symbol::kSectionByValue;
  }
  uint32_t references = 0;
  uint32_t referencesToWeak = 0;
  bool weakReference = false;
  OrbaExpression* substituted = nullptr;
  std::string printed;
  onSmallStack([&] {
    TESymbol top(symbols[0]);
    references = top.countSymbolReferences();
    printed = top.toString(kPrintSymbolValues);
    symbols.back()->valueExpression = TEInteger::create(7);
    noteSymbolValueChange();
    substituted = top.substitute(other, TEInteger::create(1));
    symbols.back()->valueExpression = TESymbol::create(weak);
    noteSymbolValueChange();
    referencesToWeak = top.countSymbolReferences();
    weakReference = top.hasWeakReference();
    top.replaceSymbol(weak, other);
  });
  EXPECT_EQ(references, 0u);
  EXPECT_EQ(referencesToWeak, 1u);
  EXPECT_FALSE(weakReference);
  ASSERT_NE(substituted, nullptr);
  ASSERT_EQ(substituted->getKind(), EK_integer);
  EXPECT_EQ(substituted->getInteger(), 7 + static_cast<int64_t>(kLinks));
  EXPECT_EQ(printed.substr(0, 18), "s[(s[(s[(s[(s[(s[(");
  // "s[(" and " + 1)]" per link, "s[7]" at the end.
  EXPECT_EQ(printed.size(), kLinks * 9 + 4);
  EXPECT_EQ(printed.substr(printed.size() - 12), " + 1)] + 1)]");
  EXPECT_EQ(printed.find("s[7]"), (kLinks - 1) * 3 + 3);
  EXPECT_EQ(symbols.back()->valueExpression->getSymbol(), other);
  for (Symbol* symbol : symbols) EXPECT_FALSE(symbol->valueVisit);
}

}  // namespace

namespace {

// Whether a value may be text is asked of each link of a chain after the link it names,
// as the words of a chain ending at a string ask it: each walk stops at the answer of
// the link asked before, kept among the recent ones, and enters a bounded number of
// values per link however long the chain (with the answer held for the walk only, each
// walk went on to the last answer kept for good: 4.5 values per link at 1,000 and
// 100,000 links).
TEST_F(SymbolChainTest, AskingWhetherEachLinkMayBeTextAfterTheOneItNamesEntersAboutOneValuePerLink) {
  for (uint32_t links : {1000u, 100000u}) {
    SCOPED_TRACE(links);
    std::vector<Symbol*> symbols = chain(links, new CountingLeaf(0, false));
    const uint64_t entered = symbolWalkCounts().valuesEntered;
    for (uint32_t step = 0; step <= links; ++step) {
      TESymbol reference(symbols[links - step]);
      ASSERT_TRUE(mayEvaluateToString(&reference));
    }
    const double perLink = static_cast<double>(symbolWalkCounts().valuesEntered - entered) / (links + 1);
    EXPECT_LE(perLink, 1.2);
  }
}

}  // namespace

namespace {

// The values a symbol's answer rests on, counted along every path: a question that asks
// about each symbol a value names once per answer from that value, as the questions of
// location, value, relocation and text do.
struct ValuesBelow {
  SymbolWalkState<int, NoWalkKey> state;
  ValuesBelow() { state.asksSoleNameOnce = true; }
  int ask(Symbol* symbol) {
    return askThroughValue(
        symbol, state, NoWalkKey{}, [](Symbol*) { return true; }, [this](Symbol* at) { return fromValue(at); },
        [](int answer) { return answer; });
  }
  int fromValue(Symbol* at) {
    std::vector<Symbol*> named;
    std::vector<OrbaExpression*> work;
    collectNamedSymbols(at->valueExpression, named, work);
    int below = 1;
    for (Symbol* next : named)
      if (next->valueExpression && !next->valueVisit) below += ask(next);
    return below;
  }
};

// Below links whose values each name one symbol alone, no one else in the walk asks
// about a symbol, and its cheap answer is not held for the walk; under a value that
// names two symbols (or one twice), each answer is held still, so that a symbol two
// parents reach is entered once per walk.
TEST_F(SymbolChainTest, AnswersBelowLinksNamingOneSymbolAloneAreHeldOnlyWhereTwoParentsMayAsk) {
  struct Case {
    const char* shape;
    // Per symbol, from the root: the symbols its value names (indices), none for a leaf.
    std::vector<std::vector<int>> names;
    int answer;           // values along every path
    uint64_t entered;     // values entered by the walk
    bool heldForWalk;     // whether any answer was held for the walk
  };
  const Case cases[] = {
      {"a chain of single links", {{1}, {2}, {3}, {4}, {}}, 5, 5, false},
      {"the root names two that name one", {{1, 2}, {3}, {3}, {4}, {}}, 7, 5, true},
      {"a single link above a value naming two", {{1}, {2, 3}, {4}, {4}, {5}, {}}, 8, 6, true},
      {"two single links above a value naming one twice", {{1}, {2}, {3, 3}, {4}, {}}, 7, 5, true},
      {"a value naming two at the end of single links", {{1}, {2}, {3}, {4, 5}, {}, {}}, 6, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    std::vector<Symbol*> symbols;
    for (size_t index = 0; index < c.names.size(); ++index) symbols.push_back(symbol("v"));
    for (size_t index = 0; index < c.names.size(); ++index) {
      const std::vector<int>& named = c.names[index];
      OrbaExpression* value = named.empty() ? static_cast<OrbaExpression*>(new CountingLeaf(0, false))
                                            : TESymbol::create(symbols[named[0]]);
      for (size_t more = 1; more < named.size(); ++more)
        value = new TEBinary(OP_add, value, TESymbol::create(symbols[named[more]]));
      symbols[index]->valueExpression = value;
    }
    ValuesBelow question;
    const uint64_t entered = symbolWalkCounts().valuesEntered;
    EXPECT_EQ(question.ask(symbols[0]), c.answer);
    EXPECT_EQ(symbolWalkCounts().valuesEntered - entered, c.entered);
    uint64_t compared = 0;
    for (const auto& [key, memo] : question.state.kept) compared += memo->walkHeldScanned();
    EXPECT_EQ(compared != 0, c.heldForWalk) << compared << " compared";
    for (Symbol* symbol : symbols) EXPECT_FALSE(symbol->valueVisit);
  }
}

}  // namespace
