#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expr/SymbolValueMemo.h"
#include "expr/SymbolVersions.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "flow/Symbol.h"
#include "nodes_fixture.h"

namespace {

class SymbolVersionsTest : public ExprNodesTest {
 protected:
  // A symbol whose value is `named + addend`, or the number when no symbol is named;
  // defined as the parser defines one.
  Symbol* define(const char* name, Symbol* named, int64_t addend) {
    OrbaExpression* value = named ? static_cast<OrbaExpression*>(new TEBinary(OP_add, TESymbol::create(named),
                                                                             TEInteger::create(addend)))
                                  : TEInteger::create(addend);
    Symbol* made = symbol(name, value);
    made->flags[0] |= Symbol::kDefined | Symbol::kEquate;
    noteSymbolValueChange(made);
    return made;
  }

  static int64_t valueOf(Symbol* symbol) {
    OrbaExpression* value = TESymbol(symbol).evaluate();
    EXPECT_NE(value, nullptr);
    EXPECT_EQ(value->getKind(), EK_integer) << symbol->name;
    return value && value->getKind() == EK_integer ? value->getInteger() : INT64_MIN;
  }

  static uint64_t entered() { return symbolWalkCounts().valuesEntered; }
};

TEST_F(SymbolVersionsTest, AKeptAnswerHoldsUntilASymbolItReadChanges) {
  // a = b+1, b = c+1, c = 5, u = 9 (read by no other), f undefined and named by g.
  enum Change { kChangeC, kChangeB, kChangeU, kDefineNew, kDefineF, kFlagOfC, kEverything };
  struct Case {
    const char* behaviour;
    Change change;
    std::string holding;  // the symbols whose answers still hold, in the order a b c u g
  } cases[] = {
      {"the end of a chain ends every answer through it", kChangeC, "u g"},
      {"a link ends its own answer and those before it", kChangeB, "c u g"},
      {"a symbol no answer read ends its own only", kChangeU, "a b c g"},
      {"a new symbol ends nothing", kDefineNew, "a b c u g"},
      {"defining a symbol named before ends the answers that named it", kDefineF, "a b c u"},
      {"a binding of a symbol read ends the answers that read it", kFlagOfC, "u g"},
      {"a change no one symbol carries ends every answer", kEverything, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Symbol* symC = define("c", nullptr, 5);
    Symbol* symB = define("b", symC, 1);
    Symbol* symA = define("a", symB, 1);
    Symbol* symU = define("u", nullptr, 9);
    Symbol* symF = symbol("f");
    Symbol* symG = define("g", symF, 1);
    Symbol* order[] = {symA, symB, symC, symU, symG};
    const char* names[] = {"a", "b", "c", "u", "g"};
    SymbolAnswers<int> answers;
    for (Symbol* kept : order) answers.store(kept, 1);
    switch (c.change) {
      case kChangeC:
        symC->valueExpression = TEInteger::create(6);
        noteSymbolValueChange(symC);
        break;
      case kChangeB: noteSymbolValueChange(symB); break;
      case kChangeU: noteSymbolValueChange(symU); break;
      case kDefineNew: define("n", symA, 1); break;
      case kDefineF:
        symF->valueExpression = TEInteger::create(2);
        noteSymbolValueChange(symF);
        break;
      case kFlagOfC:
        symC->flags[1] |= Symbol::kWeak;
        noteSymbolValueChange(symC);
        break;
      case kEverything: noteSymbolValueChange(); break;
    }
    std::string holding;
    for (size_t index = 0; index < 5; ++index)
      if (answers.find(order[index])) holding += std::string(holding.empty() ? "" : " ") + names[index];
    EXPECT_EQ(holding, c.holding);
  }
}

// A new layout pass of a section moves every label's place at once: answers that may
// have read a place go, those of a question that reads none (whether a value may be
// text, whether it is relocatable) hold, as they do past a new answer kept beside them.
TEST_F(SymbolVersionsTest, ANewLayoutPassEndsOnlyTheAnswersThatMayReadAPlace) {
  struct Case {
    const char* behaviour;
    bool placeFree;
    bool everything;  // a change no one symbol carries, not a new pass
    bool held;
  } cases[] = {
      {"a new pass ends the answers that may read a place", false, false, false},
      {"the answers that read no place hold across a new pass", true, false, true},
      {"a change no one symbol carries ends those too", true, true, false},
      {"and the others", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Symbol* symC = define("c", nullptr, 5);
    Symbol* symB = define("b", symC, 1);
    SymbolAnswers<int> answers(nullptr, c.placeFree);
    answers.store(symB, 1);
    answers.store(symC, 2);
    if (c.everything)
      noteSymbolValueChange();
    else
      noteLabelPlacesChange();
    answers.store(define("n", nullptr, 3), 3);
    EXPECT_EQ(answers.find(symB) != nullptr, c.held);
    EXPECT_EQ(answers.find(symC) != nullptr, c.held);
    EXPECT_EQ(answers.holds(), true);
  }
}

TEST_F(SymbolVersionsTest, AnAnswerLeadingBackToASymbolBeingWalkedHoldsUntilASymbolChanges) {
  // a = c1 + r with r relocatable, c_i = c_(i+1) + 1, c_n = a + 1. Asked from a, the
  // links meet a being walked. What that walk kept holds until any symbol changes, so
  // that asking every link in turn costs a bounded number of values each, not a walk
  // of the cycle each; after a change, asked on their own, each leads through a to r
  // and is relocatable.
  for (size_t count : {12u, 200u, 5000u}) {
    SCOPED_TRACE(testing::Message() << count << " links");
    Symbol* relocatable = symbol("r");
    relocatable->flags[2] |= Symbol::kRelocatable;
    Symbol* symA = symbol("a");
    std::vector<Symbol*> links;
    for (size_t index = 0; index < count; ++index) links.push_back(symbol("c"));
    symA->valueExpression = new TEBinary(OP_add, TESymbol::create(links[0]), TESymbol::create(relocatable));
    for (size_t index = 0; index + 1 < links.size(); ++index)
      links[index]->valueExpression = new TEBinary(OP_add, TESymbol::create(links[index + 1]), TEInteger::create(1));
    links.back()->valueExpression = new TEBinary(OP_add, TESymbol::create(symA), TEInteger::create(1));
    for (Symbol* each : links) noteSymbolValueChange(each);
    noteSymbolValueChange(symA);
    EXPECT_TRUE(TESymbol(symA).isRelocatable());
    uint64_t before = entered();
    for (Symbol* each : links) TESymbol(each).isRelocatable();
    EXPECT_LE(entered() - before, 8 * count);
    noteSymbolValueChange(symbol("unrelated"));
    for (size_t index = 0; index < links.size(); index += links.size() / 6) {
      EXPECT_TRUE(TESymbol(links[index]).isRelocatable()) << "link " << index;
      noteSymbolValueChange(relocatable);
    }
    for (Symbol* each : links) EXPECT_FALSE(each->valueVisit);
    EXPECT_FALSE(symA->valueVisit);
  }
}

// A chain grown one link at a time and asked about after each new link, as `.word Ek`
// after `Ek .EQU E(k-1)+4` asks: each link's value is entered a bounded number of times,
// however long the chain, also with a .SET-like symbol redefined at every link.
TEST_F(SymbolVersionsTest, AChainAskedAboutAtEachNewLinkEntersEachValueABoundedNumberOfTimes) {
  struct Case {
    uint32_t links;
    bool counterBumped;
  } cases[] = {{1000, false}, {4000, false}, {16000, false}, {1000, true}, {16000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.links << " links" << (c.counterBumped ? ", counter bumped" : ""));
    Symbol* counter = define("cnt", nullptr, 0);
    Symbol* previous = define("E", nullptr, 0);
    uint64_t before = entered();
    for (uint32_t link = 1; link <= c.links; ++link) {
      if (c.counterBumped) {
        counter->valueExpression = TEInteger::create(link);
        noteSymbolValueChange(counter);
      }
      Symbol* next = define("E", previous, 4);
      ASSERT_EQ(valueOf(next), 4 * static_cast<int64_t>(link));
      ASSERT_FALSE(TESymbol(next).isRelocatable());
      // An equate that is a number names no symbol.
      ASSERT_EQ(TESymbol(next).countSymbolReferences(), 0u);
      previous = next;
    }
    uint64_t perLink = (entered() - before) / c.links;
    // Three questions, each entering fewer values than a kept answer costs: the same
    // for every length (walked again from the start, the 16,000-link chain would cost
    // thousands per link).
    EXPECT_LE(perLink, 3 * symbolwalk::kKeepCost);
  }
}

}  // namespace
