// flatSetValue: a .SET value that comes to one symbol plus a number is kept flat; any
// other comes back as it is. keptSetValue: a sum of terms still deeper than the bound
// goes into an equate of its own, read and printed as the value in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "expr/FlatSetValue.h"
#include "expr/LinearValue.h"
#include "expr/TEFunction.h"
#include "expr/functions.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "expr/TEUnary.h"
#include "flow/Symbol.h"
#include "PrintedDepth.h"
#include "nodes_fixture.h"

namespace {

// A value a .SET stores, and whether it goes into an equate of its own.
struct KeptCase {
  const char* what;
  OrbaExpression* value;
  bool kept;
};

// Each value kept in an equate whose value it is, or stored as it is.
template <size_t N>
void expectKeptAsListed(const KeptCase (&cases)[N]) {
  for (const KeptCase& c : cases) {
    OrbaExpression* stored = keptSetValue(c.value, "P", 0, nullptr, 1);
    if (!c.kept) {
      EXPECT_EQ(stored, c.value) << c.what;
      continue;
    }
    ASSERT_EQ(stored->getKind(), EK_symbol) << c.what;
    EXPECT_TRUE(isKeptSetValue(stored->getSymbol())) << c.what;
    EXPECT_EQ(stored->getSymbol()->valueExpression, c.value) << c.what;
  }
}

class FlatSetValueTest : public ExprNodesTest {
 protected:
  void SetUp() override {
    base = symbol("base");
    other = symbol("other");
    size = symbol("SIZE", TEInteger::create(5));
    size->flags[0] |= Symbol::kEquate;
  }
  static OrbaExpression* sum(int32_t op, OrbaExpression* left, OrbaExpression* right) {
    return new TEBinary(op, left, right);
  }
  static OrbaExpression* number(int64_t value) { return TEInteger::create(value); }
  static OrbaExpression* ref(Symbol* named) { return TESymbol::create(named); }
  static std::string flat(OrbaExpression* value) { return flatSetValue(value)->toString(0); }

  Symbol* base = nullptr;
  Symbol* other = nullptr;
  Symbol* size = nullptr;
};

TEST_F(FlatSetValueTest, CounterStaysSymbolPlusNumber) {
  EXPECT_EQ(flat(sum(OP_add, sum(OP_add, ref(base), number(4)), number(4))), "(base + 8)");
  EXPECT_EQ(flat(sum(OP_subtract, sum(OP_subtract, ref(base), number(4)), number(4))), "(base - 8)");
  EXPECT_EQ(flat(sum(OP_subtract, sum(OP_add, ref(base), number(4)), number(4))), "base");
  EXPECT_EQ(flat(sum(OP_add, new TEUnary(OP_negate, new TEUnary(OP_negate, ref(base))), number(1))), "(base + 1)");
  // A local equate of a number counts as the number.
  EXPECT_EQ(flat(sum(OP_add, sum(OP_subtract, ref(base), number(4)), ref(size))), "(base + 1)");
}

TEST_F(FlatSetValueTest, LeadingNumberStaysInFront) {
  EXPECT_EQ(flat(sum(OP_add, number(4), sum(OP_add, number(4), ref(base)))), "(8 + base)");
}

TEST_F(FlatSetValueTest, NumbersWrapAt64Bits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  OrbaExpression* value = flatSetValue(sum(OP_add, sum(OP_add, ref(base), number(kMax)), number(1)));
  ASSERT_EQ(value->getKind(), EK_binary);
  EXPECT_EQ(value->getOperator(), OP_add);
  EXPECT_EQ(value->getArgument(1)->getInteger(), std::numeric_limits<int64_t>::min());
}

TEST_F(FlatSetValueTest, OtherValuesComeBackAsTheyAre) {
  OrbaExpression* values[] = {
      sum(OP_add, ref(base), number(4)),                                   // flat already
      sum(OP_add, sum(OP_add, ref(base), ref(other)), number(4)),          // two symbols
      sum(OP_add, sum(OP_multiply, ref(base), number(2)), number(4)),      // a product
      sum(OP_add, new TEUnary(OP_negate, ref(base)), sum(OP_add, number(1), number(2))),  // taken negated
      sum(OP_add, ref(size), sum(OP_add, ref(base), number(1))),           // the equate in front
      sum(OP_add, sum(OP_add, ref(base), ref(other)), ref(size)),           // each symbol once
  };
  for (OrbaExpression* value : values) EXPECT_EQ(flatSetValue(value), value) << value->toString(0);
}

// A counter that adds a symbol at each update (`P .SET P+SZ`, SZ no number of its own)
// keeps each symbol once with its count, whatever the symbol stands for: the value keeps
// one depth over any number of updates.
TEST_F(FlatSetValueTest, SymbolNamedMoreThanOnceIsCounted) {
  struct Case {
    const char* what;
    OrbaExpression* value;
    const char* flat;
  };
  OrbaExpression* times3 = sum(OP_multiply, ref(other), number(3));
  const Case cases[] = {
      {"named twice", sum(OP_add, sum(OP_add, ref(base), ref(other)), ref(other)), "(base + (other * 2))"},
      {"a count grows", sum(OP_add, sum(OP_add, ref(base), times3), ref(other)), "(base + (other * 4))"},
      {"a number beside a count", sum(OP_add, sum(OP_add, sum(OP_add, ref(base), times3), number(4)), number(4)),
       "((base + (other * 3)) + 8)"},
      {"taken away", sum(OP_subtract, sum(OP_subtract, ref(base), ref(other)), ref(other)), "(base - (other * 2))"},
      {"cancelled", sum(OP_add, sum(OP_add, ref(base), number(1)), sum(OP_subtract, ref(base), ref(base))),
       "(base + 1)"},
      {"number in front", sum(OP_add, sum(OP_add, number(2), ref(other)), ref(other)), "(2 + (other * 2))"},
      {"a count that wraps to 0", sum(OP_add, sum(OP_multiply, ref(other), number(INT64_MIN)),
                                      sum(OP_add, sum(OP_multiply, ref(other), number(INT64_MIN)), ref(base))),
       "base"},
  };
  for (const Case& c : cases) EXPECT_EQ(flat(c.value), c.flat) << c.what;
}

TEST_F(FlatSetValueTest, CounterUpdatedManyTimesKeepsItsDepth) {
  OrbaExpression* value = ref(base);
  for (int update = 0; update < 1000; ++update) value = flatSetValue(sum(OP_add, value, ref(other)));
  EXPECT_EQ(value->toString(0), "(base + (other * 0x3E8))");
}

// A sum `depth` levels deep: ((((base + t) + t) ...) with t the difference other - base.
OrbaExpression* deepSum(Symbol* first, Symbol* second, int depth) {
  OrbaExpression* value = TESymbol::create(first);
  for (int level = 0; level < depth; ++level)
    value = new TEBinary(OP_add, value, new TEBinary(OP_subtract, TESymbol::create(second), TESymbol::create(first)));
  return value;
}

int depthOf(const OrbaExpression* node) {
  if (!node || !node->hasOperands()) return 0;
  int deepest = 0;
  for (int32_t index = 0; index < node->getArgumentCount(); ++index)
    deepest = std::max(deepest, depthOf(node->getArgument(index)));
  return deepest + 1;
}

TEST_F(FlatSetValueTest, DeepSumOfTermsIsKeptInAnEquateOfItsOwn) {
  OrbaExpression* value = deepSum(base, other, kKeptSetDepth);
  LineInfo* at = line(7);
  OrbaExpression* kept = keptSetValue(value, "P", 0, at, 3);
  ASSERT_NE(kept, value);
  ASSERT_EQ(kept->getKind(), EK_symbol);
  Symbol* equate = kept->getSymbol();
  EXPECT_TRUE(isKeptSetValue(equate));
  EXPECT_TRUE(equate->isEquate() && equate->isDefined() && equate->isInternal());
  EXPECT_STREQ(equate->name, "P");
  EXPECT_EQ(equate->valueExpression, value);
  EXPECT_EQ(equate->memoryClass, 3);
  EXPECT_EQ(equate->definitionLine, at);
  // No source line names the equate: it prints as the value in place.
  EXPECT_EQ(kept->toString(0), value->toString(0));
  EXPECT_FALSE(isKeptSetValue(base));
}

// Past the bound a value goes into an equate of its own whatever its operators, so that
// a counter whose step is no sum (`P .SET P|0`, `P .SET P+@his(X)`) never deepens; after
// that, every update over the equate that is no flat sum is kept too, so that the last
// step is read through an equate as the same .EQU chain's is.
TEST_F(FlatSetValueTest, ValuesPastTheBoundAreKeptWhateverTheirOperators) {
  using Case = KeptCase;
  OrbaExpression* arguments[] = {deepSum(base, other, kKeptSetDepth)};
  OrbaExpression* keptBefore = keptSetValue(deepSum(base, other, kKeptSetDepth), "P", 0, nullptr, 1);
  ASSERT_EQ(keptBefore->getKind(), EK_symbol);
  OrbaExpression* keptArgument[] = {keptBefore};
  const Case cases[] = {
      {"at the bound", deepSum(base, other, kKeptSetDepth - 1), false},
      {"a product of symbols", new TEBinary(OP_multiply, deepSum(base, other, kKeptSetDepth), ref(other)), true},
      {"a quotient", new TEBinary(OP_divide, deepSum(base, other, kKeptSetDepth), number(2)), true},
      {"a function", TEFunction::create(FN_ABS, arguments, 1), true},
      {"an or over the kept value", new TEBinary(OP_bitOr, keptBefore, number(0)), true},
      {"a function of the kept value", TEFunction::create(FN_ABS, keptArgument, 1), true},
      {"the kept value plus a number", new TEBinary(OP_add, keptBefore, number(4)), false},
      {"a shallow or of a label", new TEBinary(OP_bitOr, ref(base), number(0)), false},
  };
  expectKeptAsListed(cases);
}

// A counter that names its value twice copies that value into both places, each copy a
// new root over the same operands: the value is kept in an equate of its own as soon as
// an operator stands under two parents, however shallow, so that the counter is a chain
// of equates from then on. A leaf named twice, or two equal operators made apart, is no
// such sharing.
TEST_F(FlatSetValueTest, ValuesWithAnOperatorUnderTwoParentsAreKept) {
  using Case = KeptCase;
  auto absOf = [](OrbaExpression* argument) {
    OrbaExpression* arguments[] = {argument};
    return TEFunction::create(FN_ABS, arguments, 1);
  };
  OrbaExpression* orOfBase = new TEBinary(OP_bitOr, ref(base), number(0));
  OrbaExpression* leaf = ref(base);
  // The first update of `P .SET abs(P)+abs(P)` over base, then the second, which names
  // two copies of the first.
  OrbaExpression* first = sum(OP_add, absOf(ref(base)), absOf(ref(base)));
  OrbaExpression* second = sum(OP_add, absOf(first->clone()), absOf(first->clone()));
  const Case cases[] = {
      {"one operator under both sides of a sum", sum(OP_add, orOfBase, orOfBase), true},
      {"the operands of two copies of one value", second, true},
      {"a shared operator below a number", sum(OP_add, number(1), sum(OP_subtract, orOfBase, absOf(orOfBase))), true},
      {"the first update, no copy shared", first, false},
      {"one leaf under both sides", sum(OP_add, leaf, leaf), false},
      {"two equal operators made apart",
       sum(OP_add, new TEBinary(OP_bitOr, ref(base), number(0)), new TEBinary(OP_bitOr, ref(base), number(0))), false},
  };
  expectKeptAsListed(cases);
}

// A counter adding a different distance at each update, each update naming the value
// before it as a reference copies it in place: the stored value stays shallow, and its
// reading is the telescoped sum L100000 - L0, as the sum written out would give.
TEST_F(FlatSetValueTest, CounterOfDistinctTermsStaysShallow) {
  constexpr int kUpdates = 100000;
  std::vector<Symbol*> labels;
  for (int index = 0; index <= kUpdates; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "L%d", index);
    labels.push_back(symbol(name));
  }
  OrbaExpression* value = number(0);
  int deepest = 0;
  for (int update = 0; update < kUpdates; ++update) {
    OrbaExpression* step = new TEBinary(OP_subtract, ref(labels[update + 1]), ref(labels[update]));
    value = keptSetValue(flatSetValue(new TEBinary(OP_add, value->clone(), step)), "T", 0, nullptr, 1);
    deepest = std::max(deepest, depthOf(value));
  }
  EXPECT_LE(deepest, kKeptSetDepth + 1);
  LinearValue reading = linearValueOf(value);
  ASSERT_EQ(reading.status, LinearValue::kLinear);
  ASSERT_EQ(reading.count, 2);
  EXPECT_EQ(reading.constant, 0);
  for (int index = 0; index < reading.count; ++index) {
    const LinearValue::Term& term = reading.terms[index];
    if (term.atom == labels.back())
      EXPECT_EQ(term.coefficient, 1);
    else
      EXPECT_TRUE(term.atom == labels.front() && term.coefficient == -1) << term.atom->name;
  }
}


size_t occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// The print of a chain of kept equates is that of the value copied in place while that
// text is within what a line's operand may hold (two levels under the parser's bound: the
// line's expression and the operand); deeper, it is the same sum of the same terms,
// halves summed first, so that a line made from it reads back. Either way each equate is
// entered on a stack of the print's own.
TEST_F(FlatSetValueTest, KeptChainPrintsAsASumTheParserReads) {
  struct Case {
    int updates;
    int deepest;  // levels of parentheses
  };
  // In place, each update a level around the last and the term's own; balanced, the
  // logarithm of the 2 * updates + 1 terms and the parentheses around a term taken
  // negatively.
  const Case cases[] = {
      {3 * kKeptSetDepth, 3 * kKeptSetDepth + 1}, {253, 254}, {254, 10}, {255, 10}, {256, 11}, {100000, 19}};
  for (const Case& c : cases) {
    OrbaExpression* inPlace = ref(base);
    OrbaExpression* value = ref(base);
    for (int update = 0; update < c.updates; ++update) {
      inPlace = new TEBinary(OP_add, inPlace, new TEBinary(OP_subtract, ref(other), number(update)));
      value = keptSetValue(new TEBinary(OP_add, value->clone(), new TEBinary(OP_subtract, ref(other), number(update))),
                           "P", 0, nullptr, 1);
    }
    std::string text = value->toString(0);
    if (c.updates < 254) {
      EXPECT_EQ(text, inPlace->toString(0)) << c.updates;
    }
    EXPECT_EQ(parenthesesDepth(text), c.deepest) << c.updates;
    EXPECT_EQ(occurrences(text, "other"), static_cast<size_t>(c.updates)) << c.updates;
    EXPECT_EQ(linearValueOf(value).constant, linearValueOf(inPlace).constant) << c.updates;
  }
}

// The preprocessor only evaluates its values: a sum of terms with an error among its
// leaves comes to an error whatever else it holds, and comes back as the first such leaf.
TEST_F(FlatSetValueTest, PreprocessorSumWithAnErrorIsThatError) {
  OrbaExpression* counter = TEError::kind17();
  OrbaExpression* later = TEError::kind5();
  struct Case {
    const char* what;
    OrbaExpression* value;
    OrbaExpression* kept;
  };
  OrbaExpression* difference = sum(OP_subtract, counter, counter);
  OrbaExpression* plain = sum(OP_add, sum(OP_subtract, ref(base), ref(other)), number(2));
  OrbaExpression* quotient = sum(OP_divide, counter, number(2));
  OrbaExpression* arguments[] = {counter};
  OrbaExpression* function = sum(OP_add, TEFunction::create(FN_ABS, arguments, 1), number(1));
  const Case cases[] = {
      {"*-* updated", sum(OP_add, sum(OP_add, difference, number(1)), number(1)), counter},
      {"*-L1 updated", sum(OP_add, sum(OP_subtract, counter, ref(base)), sum(OP_subtract, ref(base), ref(base))),
       counter},
      {"counted and negated", sum(OP_add, sum(OP_multiply, number(2), new TEUnary(OP_negate, later)), counter), later},
      {"no error", plain, plain},
      {"a quotient", quotient, quotient},
      {"an error inside a function", function, function},
      {"the error alone", counter, counter},
  };
  for (const Case& c : cases) EXPECT_EQ(preprocessorSetValue(c.value), c.kept) << c.what;
}

// The one printer sees how deep in the operand a kept value lies: a counter that prints
// in place on its own prints balanced where the operand adds a level around it.
TEST_F(FlatSetValueTest, KeptValueDeepInAnOperandPrintsBalanced) {
  OrbaExpression* value = ref(base);
  for (int update = 0; update < 253; ++update)
    value = keptSetValue(new TEBinary(OP_add, value->clone(), new TEBinary(OP_subtract, ref(other), number(update))),
                         "P", 0, nullptr, 1);
  struct Case {
    const char* what;
    OrbaExpression* operand;
    int deepest;  // levels of parentheses
  };
  const Case cases[] = {
      {"alone", value->clone(), 254},
      {"plus a number", new TEBinary(OP_add, value->clone(), number(4)), 11},
      {"negated", new TEUnary(OP_negate, value->clone()), 10},
  };
  for (const Case& c : cases) {
    std::ostringstream text;
    printValue(c.operand, text, 0);
    EXPECT_EQ(parenthesesDepth(text.str()), c.deepest) << c.what;
    EXPECT_EQ(occurrences(text.str(), "other"), 253u) << c.what;
  }
}

TEST_F(FlatSetValueTest, DeepKeptValuePrintsEachTermWithItsCount) {
  OrbaExpression* value = ref(base);
  for (int update = 0; update < 300; ++update) {
    OrbaExpression* step = update == 0 ? new TEBinary(OP_multiply, number(3), new TEUnary(OP_negate, ref(other)))
                                       : number(1);
    value = keptSetValue(new TEBinary(OP_add, value->clone(), step), "P", 0, nullptr, 1);
  }
  std::string text = value->toString(0);
  // The updates since the last kept equate print in place around it.
  EXPECT_NE(text.find("(base + (other * 0xFFFFFFFFFFFFFFFD))"), std::string::npos) << text;
  EXPECT_EQ(occurrences(text, "1"), 299u);
  EXPECT_LE(parenthesesDepth(text), kKeptSetDepth + 10);
}

}  // namespace
