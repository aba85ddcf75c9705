/*
 * Checks what constant expressions reduce to, by folding two operands directly and by evaluating
 * trees built over them. Most tests walk a table of cases: each row gives operands and an expected
 * result, and SCOPED_TRACE puts the row's description into any failure message. Operands for the
 * large binary table are plain descriptions turned into nodes inside the test, while the other
 * binary tables hold nodes built in the test body. The later tests cover symbols: differences that
 * cancel without the symbols having values, constants moved across a difference, substitution, and
 * the search for a condition that fails. The fixture is constructed anew for every test, so the
 * managers the nodes reach last for one test only.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "expr/TEBinary.h"
#include "expr/TEDouble.h"
#include "expr/TEError.h"
#include "expr/TEFract.h"
#include "expr/TEInteger.h"
#include "expr/TESection.h"
#include "expr/TEString.h"
#include "expr/TESymbol.h"
#include "expr/TEUnary.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "nodes_fixture.h"

namespace {

// The two ends of the signed 64-bit range, where wrapping shows: kMax + 1 must give kMin, and kMin
// - 1 must give kMax.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
const double kNaN = std::nan("");

// An operand leaf described by value, built fresh for each case.
struct Leaf {
  // Selects which of the value members below counts; make() ignores the others.
  uint32_t kind;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;

  // Builds a new operand on each call, so the direct fold and the tree evaluation of one case
  // don't share what make() returned. Text is passed with its length, which keeps an embedded NUL
  // inside the string. A kind without a case here yields nullptr, not an error node.
  OrbaExpression* make() const {
    switch (kind) {
      case EK_integer: return TEInteger::create(integer);
      case EK_double: return new TEDouble(real);
      case EK_string: return TEString::create(text.data(), static_cast<uint32_t>(text.size()));
      case EK_fract: return new TEFract(real, 16);
      default: return nullptr;
    }
  }
};

Leaf I(int64_t value) { return {EK_integer, value, 0.0, {}}; }
Leaf D(double value) { return {EK_double, 0, value, {}}; }
Leaf S(std::string text) { return {EK_string, 0, 0.0, std::move(text)}; }
Leaf F(double value) { return {EK_fract, 0, value, {}}; }

// What a fold must give: a leaf of that kind and value, or an error of that kind.
struct Expected {
  // EK_error makes errorKind the member that is compared; for the other kinds it stays 0 and is
  // not looked at.
  uint32_t kind;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;
  uint32_t errorKind = 0;
};

Expected isInt(int64_t value) { return {EK_integer, value, 0.0, {}, 0}; }
Expected isDouble(double value) { return {EK_double, 0, value, {}, 0}; }
Expected isString(std::string text) { return {EK_string, 0, 0.0, std::move(text), 0}; }
Expected isError(uint32_t kind) { return {EK_error, 0, 0.0, {}, kind}; }

// The ASSERT lines return from this helper alone, so the caller's loop goes on with its next case.
// They come first because the getters below are chosen by the expected kind and must not run on a
// null result or on a node of another kind. A kind without a case in the switch, such as EK_fract,
// would have only its kind checked.
void expectResult(const OrbaExpression* result, const Expected& expected) {
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->getKind(), expected.kind) << exprToString(result);
  switch (expected.kind) {
    case EK_integer: EXPECT_EQ(result->getInteger(), expected.integer); break;
    case EK_double:
      // NaN compares unequal to itself, so EXPECT_EQ could never pass for it. Other doubles must
      // match exactly, without a tolerance.
      if (std::isnan(expected.real)) EXPECT_TRUE(std::isnan(result->getDouble()));
      else EXPECT_EQ(result->getDouble(), expected.real);
      break;
    case EK_string:
      // Built from pointer and length, so characters after a NUL would show up as a difference
      // instead of being cut off.
      EXPECT_EQ(std::string(result->getString(), result->getStringLength()), expected.text);
      break;
    case EK_error: EXPECT_EQ(result->getErrorKind(), expected.errorKind); break;
  }
}

// These lengths lie on either side of the limit for reading a string as an integer: 32 characters
// fold, 33 give an error. Both strings must be defined above kFoldCases, because globals of one
// file are initialised in the order of their definition and the table copies them.
const std::string k32(32, 'x');
const std::string k33(33, 'x');

// Holds descriptions instead of nodes, since the table is filled before any fixture has set up the
// managers.
struct FoldCase {
  const char* what;
  int32_t op;
  Leaf left;
  Leaf right;
  Expected expected;
};

// Some results need working out. kMax * 2 is 2^64 - 2, which wraps to -2. "AB" read as an integer
// is 65 * 256 + 66 = 16706. The shift counts of 32 and more, and the negative one, agree with 32
// plus the count's low five bits: 64 and 96 shift by 32, -1 shifts by 32 + 31 = 63. Comparisons
// give an integer for integers but a double 0.0 or 1.0 once a double takes part. Dividing kMin by
// -1 has its own rows because the true quotient, 2^63, does not fit.
const FoldCase kFoldCases[] = {
    // Integers: signed 64-bit, wrapping.
    {"sum", OP_add, I(3), I(4), isInt(7)},
    {"sum wraps", OP_add, I(kMax), I(1), isInt(kMin)},
    {"difference wraps", OP_subtract, I(kMin), I(1), isInt(kMax)},
    {"product wraps", OP_multiply, I(kMax), I(2), isInt(-2)},
    {"quotient truncates toward zero", OP_divide, I(-7), I(2), isInt(-3)},
    {"remainder takes the dividend's sign", OP_remainder, I(-7), I(2), isInt(-1)},
    {"most negative by -1", OP_divide, I(kMin), I(-1), isInt(kMin)},
    {"most negative modulo -1", OP_remainder, I(kMin), I(-1), isInt(0)},
    {"divide by zero", OP_divide, I(7), I(0), isError(ERR_divideByZero)},
    {"remainder by zero", OP_remainder, I(7), I(0), isError(ERR_divideByZero)},
    {"logical and", OP_logicalAnd, I(5), I(0), isInt(0)},
    {"logical or", OP_logicalOr, I(0), I(-3), isInt(1)},
    {"bitwise and", OP_bitAnd, I(6), I(3), isInt(2)},
    {"bitwise or", OP_bitOr, I(6), I(3), isInt(7)},
    {"bitwise xor", OP_bitXor, I(6), I(3), isInt(5)},
    {"comparison is signed", OP_less, I(-1), I(1), isInt(1)},
    {"greater or equal", OP_greaterEqual, I(2), I(2), isInt(1)},
    {"greater", OP_greater, I(2), I(2), isInt(0)},
    {"less or equal", OP_lessEqual, I(3), I(2), isInt(0)},
    {"equal", OP_equal, I(-5), I(-5), isInt(1)},
    {"not equal", OP_notEqual, I(-5), I(-5), isInt(0)},
    {"shift into the sign bit", OP_shiftLeft, I(1), I(63), isInt(kMin)},
    {"right shift keeps the sign", OP_shiftRight, I(-8), I(1), isInt(-4)},
    {"count 32 is exact", OP_shiftLeft, I(1), I(32), isInt(int64_t{1} << 32)},
    {"count 64 shifts by 32", OP_shiftLeft, I(1), I(64), isInt(4294967296)},
    {"count 96 shifts by 32", OP_shiftLeft, I(1), I(96), isInt(4294967296)},
    {"right count 64 shifts by 32", OP_shiftRight, I(-8), I(64), isInt(-1)},
    {"negative count shifts by 63", OP_shiftLeft, I(1), I(-1), isInt(kMin)},
    {"concatenation of integers", OP_concat, I(1), I(2), isError(ERR_cannotEvaluate)},
    {"unknown operator", 99, I(1), I(2), isError(ERR_cannotEvaluate)},
    // Doubles, and integers meeting doubles.
    {"double sum", OP_add, D(1.5), I(1), isDouble(2.5)},
    {"integer meets double", OP_less, I(3), D(2.5), isDouble(0.0)},
    {"double quotient", OP_divide, D(7.0), D(2.0), isDouble(3.5)},
    {"double divide by zero", OP_divide, D(7.0), D(0.0), isError(ERR_divideByZero)},
    {"double divide by negative zero", OP_divide, D(7.0), D(-0.0), isError(ERR_divideByZero)},
    {"NaN divisor is no zero", OP_divide, D(7.0), D(kNaN), isDouble(kNaN)},
    {"double remainder", OP_remainder, D(7.0), D(2.0), isError(ERR_cannotEvaluate)},
    {"double logical and", OP_logicalAnd, D(1.0), D(1.0), isError(ERR_cannotEvaluate)},
    {"double shift", OP_shiftLeft, D(1.0), I(1), isError(ERR_cannotEvaluate)},
    {"NaN is not equal to itself", OP_equal, D(kNaN), D(kNaN), isDouble(0.0)},
    {"NaN compares unequal", OP_notEqual, D(kNaN), D(kNaN), isDouble(1.0)},
    {"NaN is not less", OP_less, D(kNaN), D(1.0), isDouble(0.0)},
    // Strings.
    {"string of two characters as integer", OP_add, S("AB"), I(0), isInt(16706)},
    {"string of 32 characters folds", OP_equal, S(k32), S(k32), isInt(1)},
    {"string of 33 characters does not", OP_add, S(k33), I(0), isError(ERR_cannotEvaluate)},
    {"concatenation", OP_concat, S("ab"), S("cd"), isString("abcd")},
    {"concatenation stops at NUL", OP_concat, S(std::string("a\0b", 3)), S("c"), isString("ac")},
    {"concatenation with an integer", OP_concat, S("ab"), I(1), isError(ERR_cannotEvaluate)},
};

class NodesFoldingTest : public ExprNodesTest {};

TEST_F(NodesFoldingTest, ConstantOperandsFoldByKindAndOperator) {
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(c.what);
    // A direct fold of two constants has to return a node even when the operation fails: the error
    // rows expect an error node, and expectResult rejects nullptr.
    expectResult(foldBinaryOperation(c.op, c.left.make(), c.right.make()), c.expected);
    // A tree over the same leaves evaluates to the same result.
    TEBinary tree(c.op, c.left.make(), c.right.make());
    expectResult(tree.evaluate(), c.expected);
  }
}

// Separates "not folded" from "failed". foldBinaryOperation answers nullptr for these operands,
// while evaluating a tree over them still ends in a value or an error node. The symbol holds 5, so
// its tree gives 5 + 1 = 6, and the error operand comes out with its own kind, ERR_range, instead
// of ERR_cannotEvaluate.
TEST_F(NodesFoldingTest, OperandsThatAreNoConstantsDoNotFold) {
  Symbol* s = symbol("s", TEInteger::create(5));
  struct Case {
    const char* what;
    OrbaExpression* left;
    OrbaExpression* right;
    Expected evaluated;
  } cases[] = {
      {"fractions", new TEFract(0.5, 16), new TEFract(0.25, 16), isError(ERR_cannotEvaluate)},
      {"symbol with a value", new TESymbol(s), TEInteger::create(1), isInt(6)},
      {"error operand", TEError::kind7(), TEInteger::create(1), isError(ERR_range)},
      {"string meets double", TEString::create("A", 1), new TEDouble(1.0),
       isError(ERR_cannotEvaluate)},
      {"section", new TESection(nullptr), TEInteger::create(1), isError(ERR_cannotEvaluate)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same operand nodes go into the tree below, so the refused fold must leave them
    // unchanged.
    EXPECT_EQ(foldBinaryOperation(OP_add, c.left, c.right), nullptr);
    TEBinary tree(OP_add, c.left, c.right);
    expectResult(tree.evaluate(), c.evaluated);
  }
}

// Logical not gives an integer for each operand kind in the table, also for doubles: 2.5 becomes
// 0. It accepts the 33-character string that addition refuses, as the outcome agrees with a plain
// test for emptiness. Negating "A" goes through its integer reading, 65, and gives -65. Negating
// kMin gives kMin again because 2^63 does not fit.
TEST_F(NodesFoldingTest, UnaryOperatorsFoldByOperandKind) {
  struct Case {
    const char* what;
    int32_t op;
    Leaf operand;
    Expected expected;
  } cases[] = {
      {"not of a double", OP_logicalNot, D(2.5), isInt(0)},
      {"not of zero double", OP_logicalNot, D(0.0), isInt(1)},
      {"not of empty string", OP_logicalNot, S(""), isInt(1)},
      {"not of a long string never fails", OP_logicalNot, S(k33), isInt(0)},
      {"complement of zero", OP_complement, I(0), isInt(-1)},
      {"complement of a double", OP_complement, D(2.5), isError(ERR_cannotEvaluate)},
      {"negate wraps", OP_negate, I(kMin), isInt(kMin)},
      {"negate a string", OP_negate, S("A"), isInt(-65)},
      {"negate a double", OP_negate, D(2.5), isDouble(-2.5)},
      {"plus keeps a double", OP_plus, D(2.5), isDouble(2.5)},
      {"negate a fraction", OP_negate, F(0.5), isError(ERR_cannotEvaluate)},
      {"unknown operator", 99, I(1), isError(ERR_cannotEvaluate)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEUnary tree(c.op, c.operand.make());
    expectResult(tree.evaluate(), c.expected);
  }
  TEUnary overError(OP_negate, TEError::kind9());
  // Compares pointers: the operand's error node itself must come out, not a new error of the same
  // kind.
  EXPECT_EQ(overError.evaluate(), TEError::kind9());
}

// Covers the overload that takes an expression, an operator and an integer. With a constant on the
// left it returns the folded leaf, 6 * 7 = 42 or 0.5 + 1 = 1.5. A symbol without a value can't be
// folded, so a binary node is returned with the integer as argument 1.
TEST_F(NodesFoldingTest, CreateWithConstantFoldsOrBuildsANode) {
  expectResult(TEBinary::create(TEInteger::create(6), OP_multiply, 7), isInt(42));
  expectResult(TEBinary::create(new TEDouble(0.5), OP_add, 1), isDouble(1.5));
  Symbol* s = symbol("s");
  OrbaExpression* built = TEBinary::create(new TESymbol(s), OP_greaterEqual, 32768);
  ASSERT_EQ(built->getKind(), EK_binary);
  EXPECT_EQ(built->getOperator(), OP_greaterEqual);
  // A pointer comparison, which passes only if equal integers come back from TEInteger::create as
  // one shared node.
  EXPECT_EQ(built->getArgument(1), TEInteger::create(32768));
}

// Symbol differences cancel before evaluation; the symbols need no values for that.
TEST_F(NodesFoldingTest, SymbolDifferencesCancel) {
  Section text(".text");
  Section data(".data");
  // Each section's own symbol, without a value as in a section not placed at an address.
  Symbol* textBase = symbol("_R1");
  Symbol* dataBase = symbol("_R2");
  // Sections and their symbols point at each other. sectionSymbol has to be set before the label
  // lambda below is called, because each label's value is built from it.
  text.sectionSymbol = textBase;
  data.sectionSymbol = dataBase;
  textBase->section = &text;
  dataBase->section = &data;
  Symbol* s = symbol("s");
  // Makes a new node for each use, so two references to one symbol are different objects and can
  // cancel only by the symbol they name.
  auto ref = [](Symbol* symbol) { return new TESymbol(symbol); };
  auto plus = [](OrbaExpression* a, int64_t c) {
    return new TEBinary(OP_add, a, TEInteger::create(c));
  };
  // A label's value is its section's symbol plus an offset. That symbol has no value here, so a
  // label alone has no number, and a difference has one only if the section symbols cancel: l1 -
  // l2 is (_R1 + 12) - (_R1 + 4) = 8.
  auto label = [&](const char* name, Section* section, int64_t offset) {
    Symbol* made = symbol(name, new TEBinary(OP_add, new TESymbol(section->sectionSymbol), TEInteger::create(offset)));
    made->section = section;
    return made;
  };
  Symbol* l1 = label("l1", &text, 12);
  Symbol* l2 = label("l2", &text, 4);
  Symbol* other = label("other", &data, 4);
  // A chain of equates: e1 is l2 + 1, e2 is e1 + 1 and e3 is e2 - 2. Following it back to the
  // label makes e2 - l2 equal 2 and e3 - l2 equal 0.
  Symbol* e1 = symbol("e1", plus(ref(l2), 1));
  Symbol* e2 = symbol("e2", plus(ref(e1), 1));
  Symbol* e3 = symbol("e3", new TEBinary(OP_subtract, ref(e2), TEInteger::create(2)));
  for (Symbol* equate : {e1, e2, e3}) equate->flags[0] |= Symbol::kEquate;
  // With this flag set, even the difference of the symbol with itself must not become 0.
  Symbol* relocatable = symbol("r");
  relocatable->flags[2] |= Symbol::kRelocatable;
  // Weak but defined, with a place in .text, so these labels still cancel against others of that
  // section. The symbol uw below is weak with no definition, value or section, and does not.
  auto weakLabel = [&](const char* name, int64_t offset) {
    Symbol* made = label(name, &text, offset);
    made->flags[0] |= Symbol::kDefined;
    made->flags[1] |= Symbol::kWeak;
    return made;
  };
  Symbol* w1 = weakLabel("w1", 8);
  Symbol* w2 = weakLabel("w2", 2);
  Symbol* weakEquate = symbol("ew", plus(ref(w1), 2));
  weakEquate->flags[0] |= Symbol::kEquate;
  Symbol* undefinedWeak = symbol("uw");
  undefinedWeak->flags[1] |= Symbol::kWeak;

  // Each row is evaluated as left - right. Sums on both sides have to cancel as a whole: (l1 + w1)
  // - (w2 + l2) is (12 + 8) - (2 + 4) = 14, as _R1 occurs twice on each side. Where a section
  // symbol is left over, as _R1 and _R2 are in l1 - other, the result is ERR_symbolHasNoValue.
  struct Case {
    const char* what;
    OrbaExpression* left;
    OrbaExpression* right;
    Expected expected;
  } cases[] = {
      {"same symbol", ref(s), ref(s), isInt(0)},
      {"same symbol with offsets", plus(ref(s), 4), plus(ref(s), 1), isInt(3)},
      {"offset before the symbol", new TEBinary(OP_add, TEInteger::create(4), ref(s)), ref(s),
       isInt(4)},
      {"symbol minus offset", new TEBinary(OP_subtract, ref(s), TEInteger::create(2)), ref(s),
       isInt(-2)},
      {"two labels of one section", ref(l1), ref(l2), isInt(8)},
      {"labels with offsets", plus(ref(l1), 1), ref(l2), isInt(9)},
      {"labels of two sections", ref(l1), ref(other), isError(ERR_symbolHasNoValue)},
      {"an equate two links from its label", ref(e2), ref(l2), isInt(2)},
      {"a label against an equate two links from it", ref(l2), ref(e2), isInt(-2)},
      {"an equate taking back what its link added", ref(e3), ref(l2), isInt(0)},
      {"symbols that cancel in sums on both sides", new TEBinary(OP_add, ref(l1), ref(other)),
       new TEBinary(OP_add, ref(other), ref(l2)), isInt(8)},
      {"a sum that leaves another section's label", new TEBinary(OP_add, ref(l1), ref(other)), ref(l2),
       isError(ERR_symbolHasNoValue)},
      {"relocatable symbol does not cancel", ref(relocatable), ref(relocatable),
       isError(ERR_symbolHasNoValue)},
      {"a weak label less a label of its section", ref(w1), ref(l2), isInt(4)},
      {"a label less a weak label of its section", ref(l1), ref(w1), isInt(4)},
      {"two weak labels of one section", ref(w1), ref(w2), isInt(6)},
      {"an equate of a weak label less a label", ref(weakEquate), ref(l2), isInt(6)},
      {"weak labels that cancel beside labels", new TEBinary(OP_add, ref(l1), ref(w1)),
       new TEBinary(OP_add, ref(w2), ref(l2)), isInt(14)},
      {"a weak label less another section's label", ref(w1), ref(other), isError(ERR_symbolHasNoValue)},
      {"a weak label that another section's labels leave", new TEBinary(OP_add, ref(w1), ref(other)),
       ref(other), isError(ERR_symbolHasNoValue)},
      {"a weak symbol without a definition", ref(l1), ref(undefinedWeak), isError(ERR_symbolHasNoValue)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEBinary tree(OP_subtract, c.left, c.right);
    expectResult(tree.evaluate(), c.expected);
  }
}

// The symbol has a value here, 100, so moving constants must not change the plain arithmetic. A
// constant that leaves the subtracted side changes its sign: 20 - (100 + 5) is (20 - 5) - 100 =
// -85, while a kept sign would give -75.
TEST_F(NodesFoldingTest, ConstantsMoveAcrossASymbolDifference) {
  Symbol* s = symbol("s", TEInteger::create(100));
  // The operator is a parameter, so despite its name this also builds s - c.
  auto plus = [&](int32_t op, int64_t c) {
    return new TEBinary(op, new TESymbol(s), TEInteger::create(c));
  };
  struct Case {
    const char* what;
    OrbaExpression* left;
    OrbaExpression* right;
    int64_t expected;
  } cases[] = {
      {"k - (s + c)", TEInteger::create(20), plus(OP_add, 5), -85},
      {"k - (s - c)", TEInteger::create(20), plus(OP_subtract, 5), -75},
      {"(s + c) - k", plus(OP_add, 10), TEInteger::create(4), 106},
      {"(s - c) - k", plus(OP_subtract, 10), TEInteger::create(4), 86},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEBinary tree(OP_subtract, c.left, c.right);
    expectResult(tree.evaluate(), isInt(c.expected));
  }
}

TEST_F(NodesFoldingTest, SubstituteReplacesTheSymbolAndFolds) {
  Symbol* s = symbol("s");
  Symbol* t = symbol("t", TEInteger::create(3));
  TEBinary tree(OP_multiply, new TESymbol(s), new TESymbol(t));
  // s becomes 5 and t supplies its own value 3, so the product folds to 15.
  expectResult(tree.substitute(s, TEInteger::create(5)), isInt(15));
  Symbol* u = symbol("u");
  // Works on the same tree as the call above and still finds s in it, so substitute must return a
  // new expression and leave the tree alone. Neither s nor u has a value, so the product stays
  // unfolded.
  OrbaExpression* partial = tree.substitute(t, new TESymbol(u));
  EXPECT_EQ(exprToString(partial), "(s * u)");
}

// Each case puts its condition behind one that holds, so the answer "it" shows that the search got
// past the first entry. With errorStops set, a condition that evaluates to an error counts as
// failed; without it the error is passed over, as is a symbol that has no value.
TEST_F(NodesFoldingTest, FirstUnsatisfiedCaseStopsAtTheFirstFalseCondition) {
  Symbol* s = symbol("s");
  struct Case {
    const char* what;
    OrbaExpression* condition;
    bool errorStops;
    bool holds;
  } cases[] = {
      {"non-zero integer", TEInteger::create(2), true, true},
      {"zero integer", TEInteger::create(0), true, false},
      {"non-zero double", new TEDouble(0.5), true, true},
      {"zero double", new TEDouble(0.0), true, false},
      {"zero fraction", new TEFract(0.0, 16), true, false},
      {"empty string", TEString::create("", 0), true, false},
      {"string", TEString::create("a", 1), true, true},
      {"error that stops", TEError::kind8(), true, false},
      {"error passed over", TEError::kind8(), false, true},
      {"symbol without value", new TESymbol(s), false, true},
      {"folded comparison", new TEBinary(OP_equal, TEInteger::create(1), TEInteger::create(2)),
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* result = nullptr;
    bool allHold = findFirstUnsatisfiedCase({{TEInteger::create(1), "first"}, {c.condition, "it"}},
                                            result, c.errorStops);
    EXPECT_EQ(allHold, c.holds);
    // When all conditions hold, result keeps the null it started with; EXPECT_STREQ treats two
    // null pointers as equal.
    EXPECT_STREQ(result, c.holds ? nullptr : "it");
  }
  // An empty list holds and must not write to the result. Starting from a non-null text makes even
  // a write of nullptr visible.
  const char* untouched = "kept";
  EXPECT_TRUE(findFirstUnsatisfiedCase({}, untouched, true));
  EXPECT_STREQ(untouched, "kept");
}

}  // namespace
