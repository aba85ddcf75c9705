// flatSetValue: a .SET value that comes to one symbol plus a number is kept flat; any
// other comes back as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "expr/FlatSetValue.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "expr/TEUnary.h"
#include "flow/Symbol.h"
#include "nodes_fixture.h"

namespace {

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

}  // namespace
