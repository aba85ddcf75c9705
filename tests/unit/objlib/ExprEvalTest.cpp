/*
 * Checks the evaluator, which reduces an expression tree in place: an operator that reduces
 * becomes a value node, and one that fails keeps its kind while the reason goes into the context's
 * error. Tables describe operands and results as V; make() turns them into nodes, op() hands them
 * over to an operator, and holds() compares the root after expr_evaluate(). Nodes are reference
 * counted, so a test has to release the roots it builds. TearDown() empties the slots of the
 * test's context and then demands that no node is left alive; a test that opens a second context
 * cleans that one up itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ExprContextFixture.h"
#include "objlib/expr_arith.h"
#include "objlib/expr_eval.h"
#include "objlib/exprlib.h"
#include "objlib/ios_pool.h"

namespace {

// At these ends integer arithmetic wraps: MAX64 + 1 is MIN64, and negating MIN64 gives MIN64
// again.
constexpr int64_t MIN64 = std::numeric_limits<int64_t>::min();
constexpr int64_t MAX64 = std::numeric_limits<int64_t>::max();
constexpr uint64_t UMAX64 = std::numeric_limits<uint64_t>::max();
// NaN differs from itself, so EXPR_EQ of two NaNs expects 0, EXPR_NE expects 1, and holds() has to
// test for it separately.
const double NaN = std::nan("");

// A value as the tests write it: the type decides which field counts.
struct V {
  // The default lets failing rows write {} as their result, which is not looked at.
  uint32_t type = EXPR_TYPE_SIGNED;
  int64_t integer = 0;
  double real = 0.0;
  std::vector<unsigned char> fraction;
  // Points at a literal in the row; V does not own it.
  const char* text = nullptr;
};

V S(int64_t value) { return V{EXPR_TYPE_SIGNED, value, 0.0, {}, nullptr}; }
// Unsigned values share the signed field bit for bit: U(UMAX64) holds -1, and describe() prints it
// as "unsigned -1".
V U(uint64_t value) {
  return V{EXPR_TYPE_UNSIGNED, static_cast<int64_t>(value), 0.0, {}, nullptr};
}
V D(double value) { return V{EXPR_TYPE_DOUBLE, 0, value, {}, nullptr}; }
// Bytes are most significant first with the sign in the top bit: 0x40 is 0.5, 0xC0 is -0.5, 0x80
// is -1.0. The largest 16-bit fraction is 0x7FFF, just below 1, so -1.0 * -1.0 and the negation of
// -1.0 both saturate there. -0.5 * 0.5 is -0.25, which is 0xE000.
V F(std::vector<unsigned char> bytes) { return V{EXPR_TYPE_FRACT, 0, 0.0, std::move(bytes), nullptr}; }
V T(const char* text) { return V{EXPR_TYPE_STRING, 0, 0.0, {}, text}; }

std::string describe(const V& v) {
  switch (v.type) {
    case EXPR_TYPE_DOUBLE:
      return "double " + std::to_string(v.real);
    case EXPR_TYPE_FRACT: {
      std::string out = "fraction";
      for (unsigned char byte : v.fraction) out += " " + std::to_string(byte);
      return out;
    }
    case EXPR_TYPE_STRING:
      return std::string("string ") + v.text;
    default:
      return (v.type == EXPR_TYPE_UNSIGNED ? "unsigned " : "signed ") + std::to_string(v.integer);
  }
}

class ExprEval : public ExprContextTest {
 protected:
  // Returns a node with one reference that belongs to the caller. Doubles and fractions are
  // assembled by hand: a fresh node gets its type, its width in bits and then its raw bytes.
  ExprNode* make(const V& v) {
    ExprNode* node = nullptr;
    switch (v.type) {
      case EXPR_TYPE_SIGNED:
        return integer(v.integer);
      case EXPR_TYPE_UNSIGNED:
        EXPECT_EQ(objexpr_make_unsigned(context_, &node, static_cast<uint64_t>(v.integer)), 0);
        return node;
      case EXPR_TYPE_DOUBLE:
        EXPECT_EQ(expr_new_node(context_, &node), 0);
        node->value_type = EXPR_TYPE_DOUBLE;
        node->width = 64;
        std::memcpy(expr_value_bytes(node), &v.real, sizeof v.real);
        return node;
      case EXPR_TYPE_FRACT:
        EXPECT_EQ(expr_new_node(context_, &node), 0);
        node->value_type = EXPR_TYPE_FRACT;
        node->width = static_cast<uint16_t>(v.fraction.size() * 8);
        // The bytes go straight into the node's payload, so a fraction must not be longer than
        // that; the rows build operands of one or two bytes.
        std::memcpy(expr_value_bytes(node), v.fraction.data(), v.fraction.size());
        return node;
      default:
        return text(v.text);
    }
  }

  // Checks that node became the value expected.
  static ::testing::AssertionResult holds(const ExprNode* node, const V& expected) {
    // The kind comes first because the payload of an operator holds its operands, not value bytes.
    if (node->kind != EXPR_VALUE) {
      return ::testing::AssertionFailure() << "kind " << node->kind << " is not a value";
    }
    if (node->value_type != expected.type) {
      return ::testing::AssertionFailure() << "type " << node->value_type << ", expected "
                                           << describe(expected);
    }
    const unsigned char* bytes = expr_value_bytes(node);
    switch (expected.type) {
      case EXPR_TYPE_DOUBLE: {
        double value;
        std::memcpy(&value, bytes, sizeof value);
        // A plain comparison would reject the NaN that a row expects.
        bool same = std::isnan(expected.real) ? std::isnan(value) : value == expected.real;
        if (!same) return ::testing::AssertionFailure() << "double " << value;
        break;
      }
      case EXPR_TYPE_FRACT:
        // The width is compared before the bytes, which keeps memcmp within the node's value. It
        // also tells 0x40 from 0x40 0x00, two widths of the same number.
        if (node->width != expected.fraction.size() * 8 ||
            std::memcmp(bytes, expected.fraction.data(), expected.fraction.size()) != 0) {
          return ::testing::AssertionFailure()
                 << "fraction of width " << node->width << " first byte " << int{bytes[0]};
        }
        break;
      case EXPR_TYPE_STRING:
        if (std::strcmp(node->payload.string->text, expected.text) != 0) {
          return ::testing::AssertionFailure() << "string " << node->payload.string->text;
        }
        break;
      default: {
        // An integer can be wider than the 64 bits compared here, as in a context of 12-byte
        // integers, so the low part counts only if the call also reports that the value fits.
        // Starting at false makes a flag that was not set fail.
        bool fits = false;
        auto value = static_cast<int64_t>(expr_integer_low64(node, &fits));
        if (value != expected.integer || !fits) {
          return ::testing::AssertionFailure() << "integer " << value;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Puts a node into a slot of ctx; the slot takes the caller's reference.
  static void fillSlot(ExprLibContext* ctx, uint32_t index, ExprNode* node) {
    // The previous entry is overwritten without a release, so the slot has to be empty, and index
    // has to lie inside the table, which is not grown here.
    ctx->slots.entries[index].expr = node;
  }
  // Nulling an entry after its release makes a second call harmless: TearDown() runs this again on
  // context_ whatever the test did before.
  static void emptySlots(ExprLibContext* ctx) {
    for (uint32_t i = 0; i < ctx->slots.capacity; ++i) {
      expr_release(ctx->slots.entries[i].expr);
      ctx->slots.entries[i].expr = nullptr;
    }
  }

  // The node itself is created in context_ even when the slot it names belongs to another context;
  // null stands for the test's own.
  ExprNode* slotRef(uint32_t index, ExprLibContext* ctx = nullptr) {
    ExprNode* node = nullptr;
    EXPECT_EQ(objexpr_make_slot_ref(context_, &node, index, ctx != nullptr ? ctx : context_), 0);
    return node;
  }

  ExprNode* placeholder() { return op(EXPR_PLACEHOLDER, {}); }

  // The slots own expressions, so they are emptied before the count is taken, and the context must
  // still exist for the count, so the base class frees it last.
  void TearDown() override {
    emptySlots(context_);
    EXPECT_EQ(expr_live_node_count(context_), 0u) << "a reference was lost or kept";
    ExprContextTest::TearDown();
  }
};

// Every row of the operator table that has handlers, with the columns that matter.
TEST_F(ExprEval, OperatorTableGivesTheValueOrTheErrorOfEachKindAndType) {
  struct Case {
    // A kind without a row in the operator table may stand here too: 300 is not registered in this
    // context and must fail with EXPR_ERR_NO_HANDLER.
    int32_t kind;
    std::vector<V> operands;
    uint32_t error;  // 0: success with `result`
    V result;
    uint32_t target = 0;  // conversions: the node's value type
  };
  const uint32_t W = EXPR_DEFAULT_INT_WIDTH;
  // In the mixed sum and quotient the first operand sets the type: S(-1) / U(2) is a signed
  // division giving S(0), where an unsigned one would give MAX64. Division truncates toward zero,
  // so -7 / 2 is -3 with remainder -1. Comparisons go by value, so S(-1) is less than U(1), but
  // EXPR_EQ goes by bytes and finds S(-1) equal to U(UMAX64). A shift count that is negative or at
  // least 64 moves every bit out. The fraction range includes -1 but not 1, so S(-1) converts and
  // D(1.0) fails.
  const Case cases[] = {
      {EXPR_TRUE, {}, 0, S(-1)},
      {EXPR_FALSE, {}, 0, S(0)},
      {EXPR_ABS, {S(-5)}, 0, S(5)},
      {EXPR_ABS, {U(UMAX64)}, 0, U(UMAX64)},
      {EXPR_ABS, {D(-2.5)}, 0, D(2.5)},
      {EXPR_ABS, {F({0xC0, 0x00})}, 0, F({0x40, 0x00})},
      {EXPR_ABS, {T("x")}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_ADD, {S(2), S(3)}, 0, S(5)},
      {EXPR_ADD, {S(MAX64), S(1)}, 0, S(MIN64)},
      {EXPR_ADD, {S(-1), U(1)}, 0, S(0)},
      {EXPR_ADD, {U(UMAX64), U(2)}, 0, U(1)},
      {EXPR_ADD, {D(0.5), D(0.25)}, 0, D(0.75)},
      {EXPR_ADD, {F({0x40, 0x00}), F({0x20, 0x00})}, 0, F({0x60, 0x00})},
      {EXPR_ADD, {F({0x40}), F({0x20, 0x01})}, 0, F({0x60, 0x01})},
      {EXPR_ADD, {D(1.0), S(1)}, EXPR_ERR_TYPE_MISMATCH, {}},
      {EXPR_ADD, {S(1), T("a")}, EXPR_ERR_TYPE_MISMATCH, {}},
      {EXPR_ADD, {T("a"), T("b")}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_BIT_AND, {S(0xF0), S(0x3C)}, 0, S(0x30)},
      {EXPR_BIT_AND, {D(1.0), D(1.0)}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_BIT_NOT, {S(0)}, 0, S(-1)},
      {EXPR_BIT_NOT, {U(0)}, 0, U(UMAX64)},
      {EXPR_BIT_NOT, {D(0.0)}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_DIV, {S(-7), S(2)}, 0, S(-3)},
      {EXPR_DIV, {S(7), S(-2)}, 0, S(-3)},
      {EXPR_DIV, {S(MIN64), S(-1)}, 0, S(MIN64)},
      {EXPR_DIV, {U(UMAX64), U(2)}, 0, U(UMAX64 / 2)},
      {EXPR_DIV, {S(-1), U(2)}, 0, S(0)},
      {EXPR_DIV, {S(7), S(0)}, EXPR_ERR_DIVIDE_BY_ZERO, {}},
      {EXPR_DIV, {D(1.0), D(4.0)}, 0, D(0.25)},
      {EXPR_DIV, {F({0x40}), F({0x40})}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_LOGICAL_AND, {S(2), S(3)}, 0, S(1)},
      {EXPR_LOGICAL_AND, {S(2), S(0)}, 0, S(0)},
      {EXPR_LOGICAL_AND, {D(1.0), D(1.0)}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_LOGICAL_OR, {S(0), S(0)}, 0, S(0)},
      {EXPR_LOGICAL_OR, {S(0), U(5)}, 0, S(1)},
      {EXPR_MAX, {S(-1), U(1)}, 0, U(1)},
      {EXPR_MAX, {S(3), U(3)}, 0, U(3)},  // equal: the second
      {EXPR_MAX, {D(-1.0), D(2.0)}, 0, D(2.0)},
      {EXPR_MAX, {F({0x80, 0x00}), F({0x7F})}, 0, F({0x7F})},
      {EXPR_MAX, {T("abc"), T("abd")}, 0, T("abd")},
      {EXPR_MAX, {T("b"), T("abc")}, 0, T("b")},
      {EXPR_REM, {S(-7), S(2)}, 0, S(-1)},
      {EXPR_REM, {S(7), S(-2)}, 0, S(1)},
      {EXPR_REM, {S(MIN64), S(-1)}, 0, S(0)},
      {EXPR_REM, {S(1), S(0)}, EXPR_ERR_DIVIDE_BY_ZERO, {}},
      {EXPR_REM, {D(7.5), D(2.0)}, 0, D(1.5)},
      {EXPR_REM, {D(7.5), D(0.0)}, EXPR_ERR_DIVIDE_BY_ZERO, {}},
      {EXPR_MIN, {T("b"), T("a")}, 0, T("a")},
      {EXPR_MIN, {S(3), U(3)}, 0, S(3)},  // equal: the first
      {EXPR_MIN, {S(-1), U(1)}, 0, S(-1)},
      {EXPR_MUL, {S(-3), S(4)}, 0, S(-12)},
      {EXPR_MUL, {S(MAX64), S(2)}, 0, S(-2)},
      {EXPR_MUL, {D(1.5), D(2.0)}, 0, D(3.0)},
      {EXPR_MUL, {F({0x40, 0x00}), F({0x40, 0x00})}, 0, F({0x20, 0x00})},
      {EXPR_MUL, {F({0xC0, 0x00}), F({0x40, 0x00})}, 0, F({0xE0, 0x00})},
      {EXPR_MUL, {F({0x80, 0x00}), F({0x80, 0x00})}, 0, F({0x7F, 0xFF})},
      {EXPR_MUL, {F({0x80, 0x00}), F({0x40, 0x00})}, 0, F({0xC0, 0x00})},
      {EXPR_MUL, {F({0x7F, 0xFF}), F({0x7F, 0xFF})}, 0, F({0x7F, 0xFE})},
      {EXPR_NEG, {S(5)}, 0, S(-5)},
      {EXPR_NEG, {S(MIN64)}, 0, S(MIN64)},
      {EXPR_NEG, {D(1.0)}, 0, D(-1.0)},
      {EXPR_NEG, {F({0xC0, 0x00})}, 0, F({0x40, 0x00})},
      {EXPR_NEG, {F({0x80, 0x00})}, 0, F({0x7F, 0xFF})},
      {EXPR_NEG, {F({0x00, 0x00})}, 0, F({0x00, 0x00})},
      {EXPR_LOGICAL_NOT, {S(0)}, 0, S(1)},
      {EXPR_LOGICAL_NOT, {U(7)}, 0, S(0)},
      {EXPR_BIT_OR, {S(0xF0), S(0x0F)}, 0, S(0xFF)},
      {EXPR_SHL, {S(1), S(4)}, 0, S(16)},
      {EXPR_SHL, {S(0x81), S(12)}, 0, S(0x81000)},
      {EXPR_SHL, {S(1), S(63)}, 0, S(MIN64)},
      {EXPR_SHL, {S(1), S(64)}, 0, S(0)},
      {EXPR_SHL, {S(1), S(-1)}, 0, S(0)},
      {EXPR_SHL, {U(3), S(1)}, 0, U(6)},
      {EXPR_SHR, {S(-1), S(60)}, 0, S(0xF)},
      {EXPR_SHR, {S(0x1234), S(4)}, 0, S(0x123)},
      {EXPR_SHR, {S(-1), S(64)}, 0, S(0)},
      {EXPR_SAR, {S(-16), S(2)}, 0, S(-4)},
      {EXPR_SAR, {S(-1), S(100)}, 0, S(-1)},
      {EXPR_SAR, {S(16), S(100)}, 0, S(0)},
      {EXPR_SUB, {S(MIN64), S(1)}, 0, S(MAX64)},
      {EXPR_SUB, {U(0), U(1)}, 0, U(UMAX64)},
      {EXPR_SUB, {D(1.0), D(0.25)}, 0, D(0.75)},
      {EXPR_SUB, {F({0x20, 0x00}), F({0x40, 0x00})}, 0, F({0xE0, 0x00})},
      {EXPR_BIT_XOR, {S(0xFF), S(0x0F)}, 0, S(0xF0)},
      {EXPR_EQ, {S(-1), U(UMAX64)}, 0, S(1)},  // integers are equal by their bytes
      {EXPR_EQ, {T("a"), T("a")}, 0, S(1)},
      {EXPR_EQ, {F({0x40}), F({0x40, 0x00})}, 0, S(1)},
      {EXPR_EQ, {D(NaN), D(NaN)}, 0, S(0)},
      {EXPR_NE, {T("a"), T("b")}, 0, S(1)},
      {EXPR_NE, {D(NaN), D(NaN)}, 0, S(1)},
      {EXPR_LE, {S(-1), U(1)}, 0, S(1)},
      {EXPR_LE, {S(2), S(2)}, 0, S(1)},
      {EXPR_GE, {U(1), S(-1)}, 0, S(1)},
      {EXPR_GT, {U(1), S(-1)}, 0, S(1)},
      {EXPR_GT, {S(-2), S(-3)}, 0, S(1)},
      {EXPR_GT, {U(UMAX64), U(1)}, 0, S(1)},
      {EXPR_GT, {T("b"), T("a")}, 0, S(1)},
      {EXPR_GT, {T("\xE0"), T("a")}, 0, S(1)},  // characters compare unsigned
      {EXPR_GT, {D(NaN), D(1.0)}, 0, S(0)},
      {EXPR_LT, {S(-1), U(1)}, 0, S(1)},
      {EXPR_LT, {F({0x80, 0x00}), F({0x7F, 0xFF})}, 0, S(1)},
      {EXPR_LT, {D(1.0), S(1)}, EXPR_ERR_TYPE_MISMATCH, {}},
      {EXPR_COND, {S(1), S(10), S(20)}, 0, S(10)},
      {EXPR_COND, {S(0), S(10), S(20)}, 0, S(20)},
      {EXPR_COND, {D(0.0), D(1.0), D(2.0)}, 0, D(2.0)},
      {EXPR_COND, {F({0x00, 0x01}), S(1), S(2)}, 0, S(1)},
      {EXPR_COND, {T(""), S(1), S(2)}, EXPR_ERR_NO_HANDLER, {}},
      {EXPR_PLACEHOLDER, {}, EXPR_ERR_NOT_REDUCIBLE, {}},
      {EXPR_LIST, {S(1), S(2)}, EXPR_ERR_NOT_REDUCIBLE, {}},
      {EXPR_CONVERT, {S(-1)}, 0, U(UMAX64), EXPR_TYPE_UNSIGNED},
      {EXPR_CONVERT, {S(-3)}, 0, D(-3.0), EXPR_TYPE_DOUBLE},
      {EXPR_CONVERT, {U(UMAX64)}, 0, D(18446744073709551615.0), EXPR_TYPE_DOUBLE},
      {EXPR_CONVERT, {D(-3.7)}, 0, S(-3), EXPR_TYPE_SIGNED},
      {EXPR_CONVERT, {D(-9.2e18)}, 0, S(-9200000000000000000), EXPR_TYPE_SIGNED},
      {EXPR_CONVERT, {D(1.5e19)}, 0, U(15000000000000000000u), EXPR_TYPE_UNSIGNED},
      {EXPR_CONVERT, {D(-1.0)}, EXPR_ERR_OUT_OF_RANGE, {}, EXPR_TYPE_UNSIGNED},
      {EXPR_CONVERT, {D(9.3e18)}, EXPR_ERR_OUT_OF_RANGE, {}, EXPR_TYPE_SIGNED},
      {EXPR_CONVERT, {D(NaN)}, EXPR_ERR_OUT_OF_RANGE, {}, EXPR_TYPE_SIGNED},
      {EXPR_CONVERT, {D(0.5)}, 0, F({0x40, 0, 0, 0, 0, 0, 0, 0}), EXPR_TYPE_FRACT},
      {EXPR_CONVERT, {D(1.0)}, EXPR_ERR_FRACT_RANGE, {}, EXPR_TYPE_FRACT},
      {EXPR_CONVERT, {S(-1)}, 0, F({0x80, 0, 0, 0, 0, 0, 0, 0}), EXPR_TYPE_FRACT},
      {EXPR_CONVERT, {S(2)}, EXPR_ERR_FRACT_RANGE, {}, EXPR_TYPE_FRACT},
      {EXPR_CONVERT, {F({0xC0, 0x00})}, 0, D(-0.5), EXPR_TYPE_DOUBLE},
      {EXPR_CONVERT, {F({0xC0, 0x00})}, 0, F({0xC0, 0x00}), EXPR_TYPE_FRACT},
      {EXPR_CONVERT, {F({0xC0, 0x00})}, EXPR_ERR_OUT_OF_RANGE, {}, EXPR_TYPE_SIGNED},
      {EXPR_CONVERT, {T("1")}, EXPR_ERR_TYPE_UNDEFINED, {}, EXPR_TYPE_SIGNED},
      {EXPR_CONVERT, {S(1)}, EXPR_ERR_TYPE_UNDEFINED, {}, EXPR_TYPE_STRING},
      {EXPR_CONVERT, {S(1)}, EXPR_ERR_NO_HANDLER, {}, 7},
      {300, {S(1)}, EXPR_ERR_NO_HANDLER, {}},
  };
  // The expected wraparounds are those of 64-bit integers; with another integer width the rows
  // would not hold.
  ASSERT_EQ(context_->int_width, W);
  for (const Case& c : cases) {
    std::string name = "kind " + std::to_string(c.kind);
    for (const V& operand : c.operands) name += ", " + describe(operand);
    std::vector<ExprNode*> built;
    for (const V& operand : c.operands) built.push_back(make(operand));
    // op() gives up the references make() returned, so the root alone owns the operands and one
    // release of it frees the row's whole tree.
    ExprNode* root = op(c.kind, built);
    ASSERT_NE(root, nullptr) << name;
    // A conversion carries its target in its own value type, which op() does not know, so it has
    // to be set before the evaluation.
    if (c.kind == EXPR_CONVERT) root->value_type = c.target;
    // The context is shared by the rows; a code left by an earlier row could otherwise pass for
    // this row's failure.
    context_->error = EXPR_ERR_NONE;
    int status = expr_evaluate(root);
    if (c.error == 0) {
      EXPECT_EQ(status, 0) << name << " failed with " << context_->error;
      EXPECT_TRUE(holds(root, c.result)) << name;
    } else {
      EXPECT_EQ(status, 1) << name;
      EXPECT_EQ(context_->error, c.error) << name;
      EXPECT_EQ(root->kind, c.kind) << name << ": a failing node stays as it was";
    }
    expr_release(root);
    // Counting after each row names the row that lost or kept a reference, which the check in
    // TearDown() could not do.
    EXPECT_EQ(expr_live_node_count(context_), 0u) << name;
  }
}

TEST_F(ExprEval, TrueIsAllOnesWithItsWidthCountedInBytes) {
  ExprNode* node = op(EXPR_TRUE, {});
  ASSERT_EQ(expr_evaluate(node), 0);
  // Other nodes count their width in bits, as the 64 that make() gives a double. Here it is 8
  // although all eight bytes are set, so the width of a true value must not be read as its number
  // of bits.
  EXPECT_EQ(node->width, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expr_value_bytes(node)[i], 0xFF);
  expr_release(node);
}

TEST_F(ExprEval, ReducedOperandsLoseTheOperatorsReference) {
  ExprNode* two = integer(2);
  ExprNode* three = integer(3);
  ExprNode* sum = nullptr;
  // Built without op(), so the test keeps its own references next to the operator's: two on each
  // operand. The evaluation gives back just the operator's, and both operands outlive it.
  ASSERT_EQ(objexpr_make_operator(context_, &sum, EXPR_ADD, 2, two, three), 0);
  ASSERT_EQ(two->ref_count, 2);
  ASSERT_EQ(expr_evaluate(sum), 0);
  EXPECT_TRUE(holds(sum, S(5)));
  EXPECT_EQ(two->ref_count, 1);
  EXPECT_EQ(three->ref_count, 1);
  expr_release(two);
  expr_release(three);
  expr_release(sum);
}

TEST_F(ExprEval, NestedAndSharedSubtreesAreReducedInPlace) {
  // The tree is (2 + 3) * (10 - 4) - (2 + 3), with one node for both sums. The first path to it
  // turns it into 5, the second finds a value, and the result is 30 - 5.
  ExprNode* shared = op(EXPR_ADD, {integer(2), integer(3)});
  ExprNode* product = nullptr;
  ASSERT_EQ(objexpr_make_operator(context_, &product, EXPR_MUL, 2, shared,
                                  op(EXPR_SUB, {integer(10), integer(4)})),
            0);
  expr_release(expr_operand(product, 1));  // the subtraction belongs to the product alone
  // op() drops the test's references on both nodes; shared is now held twice, by the product and
  // by the root.
  ExprNode* root = op(EXPR_SUB, {product, shared});
  ASSERT_EQ(expr_evaluate(root), 0);
  EXPECT_TRUE(holds(root, S(30 - 5)));
  expr_release(root);
}

// A leaf that does not reduce stops the evaluation; what was reduced before it
// stays reduced, the rest of the tree stays as it was.
TEST_F(ExprEval, IrreducibleLeafLeavesTheTreeAboveItStanding) {
  struct Case {
    const char* name;
    int32_t leafKind;  // placeholder, or a slot reference to an empty slot
    uint32_t error;
  };
  const Case cases[] = {
      {"placeholder", EXPR_PLACEHOLDER, EXPR_ERR_NOT_REDUCIBLE},
      {"empty slot", EXPR_SLOT_REF, EXPR_ERR_EMPTY_SLOT},
      {"list", EXPR_LIST, EXPR_ERR_NOT_REDUCIBLE},
  };
  for (const Case& c : cases) {
    // Slot 7 is not filled by this test.
    ExprNode* leaf = c.leafKind == EXPR_SLOT_REF ? slotRef(7) : op(c.leafKind, {});
    ExprNode* left = op(EXPR_MUL, {integer(2), integer(3)});
    ExprNode* inner = op(EXPR_ADD, {left, leaf});
    ExprNode* untouched = op(EXPR_NEG, {integer(9)});
    // The tree is (2 * 3 + leaf) - (-9). The product is reduced to 6 before the leaf fails, the
    // sum and the difference stay operators, and the negation is not reached. inner and untouched
    // remain usable here because the root holds them.
    ExprNode* root = op(EXPR_SUB, {inner, untouched});
    EXPECT_EQ(expr_evaluate(root), 1) << c.name;
    EXPECT_EQ(context_->error, c.error) << c.name;
    EXPECT_EQ(root->kind, EXPR_SUB) << c.name;
    EXPECT_EQ(inner->kind, EXPR_ADD) << c.name;
    EXPECT_TRUE(holds(expr_operand(inner, 0), S(6))) << c.name;
    EXPECT_EQ(expr_operand(inner, 1)->kind, c.leafKind) << c.name;
    EXPECT_EQ(untouched->kind, EXPR_NEG) << c.name << ": evaluated after the failure";
    expr_release(root);
  }
}

TEST_F(ExprEval, SlotReferencesCopyTheReducedSlotExpression) {
  ExprLibContext* wide = nullptr;
  // The second context uses 12-byte integers; its -2 must arrive unchanged in a node of context_,
  // whose integers have 8 bytes.
  ASSERT_EQ(expr_context_new(&wide, 12), 0);
  ExprNode* wideValue = nullptr;
  ASSERT_EQ(objexpr_make_integer(wide, &wideValue, -2), 0);
  fillSlot(wide, 3, wideValue);

  fillSlot(context_, 1, op(EXPR_ADD, {integer(2), integer(3)}));
  fillSlot(context_, 2, text("label"));
  fillSlot(context_, 4, placeholder());
  struct Case {
    const char* name;
    uint32_t slot;
    ExprLibContext* slotContext;
    uint32_t error;
    V result;
  };
  // The order of the first two rows matters: the first reduces the sum stored in slot 1, and the
  // second must find the value there and copy it.
  const Case cases[] = {
      {"sum", 1, nullptr, 0, S(5)},
      {"sum again, now a value", 1, nullptr, 0, S(5)},
      {"string", 2, nullptr, 0, T("label")},
      {"other context, wider integers", 3, wide, 0, S(-2)},
      {"empty slot", 5, nullptr, EXPR_ERR_EMPTY_SLOT, {}},
      {"slot 0 is never handed out", 0, nullptr, EXPR_ERR_EMPTY_SLOT, {}},
      {"beyond the table", EXPR_FIRST_SLOT_CAPACITY, nullptr, EXPR_ERR_EMPTY_SLOT, {}},
      {"placeholder in the slot", 4, nullptr, EXPR_ERR_NOT_REDUCIBLE, {}},
  };
  for (const Case& c : cases) {
    ExprNode* ref = slotRef(c.slot, c.slotContext);
    int status = expr_evaluate(ref);
    if (c.error == 0) {
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_TRUE(holds(ref, c.result)) << c.name;
    } else {
      EXPECT_EQ(status, 1) << c.name;
      EXPECT_EQ(context_->error, c.error) << c.name;
      EXPECT_EQ(ref->kind, EXPR_SLOT_REF) << c.name;
    }
    expr_release(ref);
  }
  // The slot keeps its own reference to its expression, now reduced.
  ExprNode* stored = context_->slots.entries[1].expr;
  // The copying references took no share in the node, so the slot's own reference is the only one
  // left.
  EXPECT_EQ(stored->ref_count, 1);
  EXPECT_TRUE(holds(stored, S(5)));
  // TearDown() looks after context_ only, so the expression in this context has to be released
  // before the context goes.
  emptySlots(wide);
  expr_context_free(wide);
}

TEST_F(ExprEval, CyclesThroughSlotsFailInsteadOfOverflowingTheStack) {
  // Slot 1 is slot 2 plus 1, and slot 2 is minus slot 1, so the evaluation comes back to where it
  // began. A reference names its slot by index and does not own the expression there, so emptying
  // the slots frees both trees in spite of the cycle. That is also why slot 2 can be named before
  // it is filled.
  fillSlot(context_, 1, op(EXPR_ADD, {slotRef(2), integer(1)}));
  fillSlot(context_, 2, op(EXPR_NEG, {slotRef(1)}));
  ExprNode* ref = slotRef(1);
  EXPECT_EQ(expr_evaluate(ref), 1);
  EXPECT_EQ(context_->error, EXPR_ERR_NOT_REDUCIBLE);
  expr_release(ref);
}

TEST_F(ExprEval, ConditionalEvaluatesOnlyTheChosenBranch) {
  // Evaluating this branch would fail with a division by zero. The condition is 0, so the third
  // operand is taken, and the unused branch still has to be released with the rest, which
  // TearDown() verifies.
  ExprNode* failing = op(EXPR_DIV, {integer(1), integer(0)});
  ExprNode* root = op(EXPR_COND, {integer(0), failing, integer(7)});
  ASSERT_EQ(expr_evaluate(root), 0);
  EXPECT_TRUE(holds(root, S(7)));
  expr_release(root);
}

// The report is a plain function pointer and cannot carry state of its own, so it leaves its
// results in these globals; the test clears them before each row.
uint32_t reportedCode = 0;
int reportCount = 0;
void countReport(uint32_t code, ExprNode*) {
  reportedCode = code;
  ++reportCount;
}

TEST_F(ExprEval, RangeCheckPassesTheValueOrReportsItsCode) {
  struct Case {
    const char* name;
    ExprRangeReport report;
    // The first operand of the check. Only an integer 0 counts as no violation; a double is one
    // even when it is 0.0.
    V violation;
    uint32_t error;
    int reports;
  };
  const Case cases[] = {
      {"no violation", countReport, S(0), 0, 0},
      {"violation", countReport, S(1), EXPR_ERR_RANGE_CHECK, 1},
      {"violation that is not an integer", countReport, D(0.0), EXPR_ERR_RANGE_CHECK, 1},
      {"violation without a report", nullptr, S(1), EXPR_ERR_RANGE_CHECK, 0},
  };
  for (const Case& c : cases) {
    reportCount = 0;
    reportedCode = 0;
    expr_set_range_report(context_, c.report);
    ExprNode* check = nullptr;
    // The operands are the violation, the value to pass on and the code to report. The value is an
    // unreduced 40 + 2, so a passing check has to evaluate it to become 42.
    ExprNode* parts[3] = {make(c.violation), op(EXPR_ADD, {integer(40), integer(2)}), integer(5)};
    ASSERT_EQ(objexpr_make_operator_n(context_, &check, EXPR_RANGE_CHECK, 3, parts), 0);
    for (ExprNode* part : parts) expr_release(part);
    int status = expr_evaluate(check);
    if (c.error == 0) {
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_TRUE(holds(check, S(42))) << c.name;
    } else {
      EXPECT_EQ(status, 1) << c.name;
      EXPECT_EQ(context_->error, c.error) << c.name;
    }
    EXPECT_EQ(reportCount, c.reports) << c.name;
    if (c.reports != 0) {
      // 5 is the third operand, handed to the report as its code.
      EXPECT_EQ(reportedCode, 5u) << c.name;
    }
    expr_release(check);
  }
  expr_set_range_report(context_, nullptr);
}

// The tag chosen when the node is built selects the behaviour. Returning 0 is not enough: with tag
// 2 the operand is still an operator afterwards, and the deferred node must fail.
int evaluateOperand(uint32_t tag, ExprNode* operand) {
  if (tag == 1) return 1;  // refuses
  if (tag == 2) return 0;  // leaves the operand as it is
  return expr_evaluate(operand);
}

TEST_F(ExprEval, DeferredValuesComeFromTheResolver) {
  struct Case {
    const char* name;
    ExprResolver resolver;
    uint32_t tag;
    uint32_t error;
  };
  const Case cases[] = {
      {"resolved", evaluateOperand, 0, 0},
      {"no resolver", nullptr, 0, EXPR_ERR_NO_RESOLVER},
      {"resolver refuses", evaluateOperand, 1, EXPR_ERR_NOT_REDUCIBLE},
      {"operand stays an operator", evaluateOperand, 2, EXPR_ERR_NOT_REDUCIBLE},
  };
  for (const Case& c : cases) {
    expr_set_resolver(context_, c.resolver);
    context_->error = EXPR_ERR_NONE;
    ExprNode* operand = op(EXPR_MUL, {integer(6), integer(7)});
    ExprNode* deferred = nullptr;
    // The deferred node takes its own reference on the operand, so the release that follows leaves
    // it as the sole owner.
    ASSERT_EQ(objexpr_make_deferred(context_, &deferred, c.tag, operand), 0);
    expr_release(operand);
    int status = expr_evaluate(deferred);
    if (c.error == 0) {
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_TRUE(holds(deferred, S(42))) << c.name;
    } else {
      EXPECT_EQ(status, 1) << c.name;
      EXPECT_EQ(context_->error, c.error) << c.name;
      // A deferred node that failed stays deferred and could be evaluated again.
      EXPECT_EQ(deferred->kind, EXPR_DEFERRED) << c.name;
    }
    expr_release(deferred);
  }
  expr_set_resolver(context_, nullptr);
}

// A user operator that adds its argument to its single operand.
int addArgument(ExprNode* node, uintptr_t argument) {
  ExprNode* operand = expr_operand(node, 0);
  // Done before the node is touched, so a failing operand leaves the node as it was.
  if (expr_evaluate(operand) != 0) return 1;
  int64_t sum = static_cast<int64_t>(expr_integer_low64(operand, nullptr)) +
                static_cast<int64_t>(argument);
  // The operand links and the value bytes share the payload, so the link has to be saved before
  // the payload is cleared.
  ExprLink* link = node->payload.operands.head;
  // Clears the whole payload, not just the eight bytes of the sum, so that nothing of the old
  // links stays in the value.
  std::memset(expr_value_bytes(node), 0, sizeof(ExprPayload));
  std::memcpy(expr_value_bytes(node), &sum, sizeof sum);
  node->kind = EXPR_VALUE;
  node->value_type = EXPR_TYPE_SIGNED;
  // The node no longer points at its link or its operand, so both are given back here: the link to
  // the pool, then the reference it stood for. Freeing the head alone is enough because the
  // operator has a single operand.
  pool_free_block(link, node->context->link_pool);
  expr_release(operand);
  return 0;
}

// Reports success without producing a value, the case in which a caller must still look at the
// node's kind.
int leaveAlone(ExprNode*, uintptr_t) { return 0; }

TEST_F(ExprEval, UserOperatorsDispatchToTheFirstRegistration) {
  ASSERT_EQ(expr_register_operator(context_, 300, addArgument, 10), 0);
  ASSERT_EQ(expr_register_operator(context_, 300, addArgument, 99), 0);
  ASSERT_EQ(expr_register_operator(context_, 301, leaveAlone, 0), 0);
  // A kind may be refused: 33 is turned down, unlike the kinds from 300 upwards.
  EXPECT_EQ(expr_register_operator(context_, 33, leaveAlone, 0), 1);
  EXPECT_EQ(context_->error, EXPR_ERR_BAD_OPERANDS);
  // More registrations than the first table holds.
  for (int32_t kind = 400; kind < 650; ++kind) {
    ASSERT_EQ(expr_register_operator(context_, kind, leaveAlone, 0), 0);
  }

  // 1 + 2 is reduced to 3 and the first registration adds 10, giving 13; the second would have
  // given 102. It also shows that the entries made first survive the growth of the table.
  ExprNode* sum = op(300, {op(EXPR_ADD, {integer(1), integer(2)})});
  ASSERT_EQ(expr_evaluate(sum), 0);
  EXPECT_TRUE(holds(sum, S(13)));
  expr_release(sum);

  ExprNode* left = op(301, {integer(1)});
  int64_t value = 0;
  // The evaluation succeeds although the node is still an operator. Asking the same node for an
  // integer fails, because that needs a value.
  EXPECT_EQ(expr_evaluate(left), 0);
  EXPECT_EQ(expr_evaluate_integer(left, &value), 1);
  EXPECT_EQ(context_->error, EXPR_ERR_NOT_REDUCIBLE);
  expr_release(left);

  ExprNode* unknown = op(302, {integer(1)});
  EXPECT_EQ(expr_evaluate(unknown), 1);
  EXPECT_EQ(context_->error, EXPR_ERR_NO_HANDLER);
  expr_release(unknown);
}

// A user operator that counts its calls in the number its argument points at, goes
// through its operands and leaves itself.
int countAndLeave(ExprNode* node, uintptr_t argument) {
  // The argument carries the address of the counter, which has to stay alive as long as the
  // operator can be evaluated.
  ++*reinterpret_cast<uint64_t*>(argument);
  // The evaluator leaves the operands to a user operator; without this loop the levels below would
  // not be visited.
  for (uint32_t i = 0; i < expr_operand_count(node); ++i) {
    if (expr_evaluate(expr_operand(node, i)) != 0) return 1;
  }
  return 0;
}

// Operators left as they are, each level's two operands one node: an evaluation goes
// through each node once, whatever the paths to it (2^24 calls at the bottom when it
// followed every path); the next evaluation goes through them again.
TEST_F(ExprEval, ANodeSharedByItsParentsIsEvaluatedOncePerEvaluation) {
  struct Case {
    const char* name;
    int32_t levelKind;        // the kind of each level above the bottom
    // Only kind 300 counts its calls. Under sums it is the bottom node alone, so 1; with 300 at
    // all levels it is the 24 levels and the bottom, so 25.
    uint64_t callsPerEvaluation;
  };
  constexpr int kLevels = 24;
  const Case cases[] = {
      {"sums over a user operator", EXPR_ADD, 1},
      {"user operators over user operators", 300, kLevels + 1},
  };
  for (const Case& c : cases) {
    uint64_t calls = 0;
    ExprLibContext* context = nullptr;
    // A context for each row: the registration holds the address of this row's counter, and a
    // second registration of 300 in the same context would not take effect.
    ASSERT_EQ(expr_context_new(&context, 8), 0);
    ASSERT_EQ(expr_register_operator(context, 300, countAndLeave, reinterpret_cast<uintptr_t>(&calls)), 0);
    ExprNode* one = nullptr;
    ASSERT_EQ(objexpr_make_integer(context, &one, 1), 0);
    ExprNode* level = nullptr;
    ASSERT_EQ(objexpr_make_operator_n(context, &level, 300, 1, &one), 0);
    expr_release(one);
    for (int at = 0; at < kLevels; ++at) {
      ExprNode* both[2] = {level, level};
      ExprNode* above = nullptr;
      ASSERT_EQ(objexpr_make_operator_n(context, &above, c.levelKind, 2, both), 0) << c.name;
      // The new level holds two references on the one below, one per operand, so the test's own
      // can go.
      expr_release(level);
      level = above;
    }
    for (int evaluation = 1; evaluation <= 2; ++evaluation) {
      EXPECT_EQ(expr_evaluate(level), 0) << c.name;
      // The bottom does not become a value, so nothing above it can be reduced, yet the evaluation
      // counts as successful.
      EXPECT_EQ(level->kind, c.levelKind) << c.name;
      // The counter runs on: 25 after the first evaluation and 50 after the second. What marks a
      // node as visited must therefore hold for one evaluation only.
      EXPECT_EQ(calls, c.callsPerEvaluation * evaluation) << c.name << ", evaluation " << evaluation;
    }
    expr_release(level);
    EXPECT_EQ(expr_live_node_count(context), 0u) << c.name;
    expr_context_free(context);
  }
}

TEST_F(ExprEval, EvaluateIntegerGivesTheValueOfIntegerTreesOnly) {
  struct Case {
    const char* name;
    std::vector<V> operands;  // summed
    int status;
    uint32_t error;
    int64_t value;
  };
  // An unsigned result comes back by its bits, so UMAX64 reads as -1. The sum of two doubles does
  // reduce, to 3.0, and is refused afterwards for its type; the mixed sum already fails in the
  // evaluation.
  const Case cases[] = {
      {"signed", {S(-5), S(2)}, 0, EXPR_ERR_NONE, -3},
      {"unsigned", {U(UMAX64), U(0)}, 0, EXPR_ERR_NONE, -1},
      {"double", {D(1.0), D(2.0)}, 1, EXPR_ERR_TYPE_UNDEFINED, 0},
      {"mismatch", {D(1.0), S(2)}, 1, EXPR_ERR_TYPE_MISMATCH, 0},
  };
  for (const Case& c : cases) {
    // The successful rows expect no error code, so one left by an earlier row must not remain.
    context_->error = EXPR_ERR_NONE;
    ExprNode* sum = op(EXPR_ADD, {make(c.operands[0]), make(c.operands[1])});
    int64_t value = 0;
    EXPECT_EQ(expr_evaluate_integer(sum, &value), c.status) << c.name;
    EXPECT_EQ(context_->error, c.error) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(value, c.value) << c.name;
    }
    expr_release(sum);
  }
}

TEST_F(ExprEval, BinaryOperandTypesAreCheckedBeforeTheHandlerRuns) {
  // The divisor would fail with division by zero if the handler ran first.
  ExprNode* root = op(EXPR_DIV, {make(D(1.0)), op(EXPR_SUB, {integer(1), integer(1)})});
  EXPECT_EQ(expr_evaluate(root), 1);
  EXPECT_EQ(context_->error, EXPR_ERR_TYPE_MISMATCH);
  // The subtraction is still unreduced: the mismatch was found from the types the operands carry
  // before their evaluation.
  EXPECT_EQ(expr_operand(root, 1)->kind, EXPR_SUB);
  expr_release(root);
}

TEST_F(ExprEval, UntypedOperatorsCheckTheirOperandsOnceReduced) {
  // Operators over slot references are untyped until the slots are read.
  fillSlot(context_, 1, make(D(1.0)));
  fillSlot(context_, 2, make(F({0x40})));
  fillSlot(context_, 3, text("s"));
  fillSlot(context_, 4, integer(4));
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t left;
    uint32_t right;
    uint32_t error;
  };
  // The same operations report other codes here than in the operator table test. There the operand
  // types are known when the node is built, and doubles under EXPR_BIT_AND give
  // EXPR_ERR_NO_HANDLER; here they appear only after the slots are read, and the code is
  // EXPR_ERR_TYPE_UNDEFINED. Division of fractions likewise gives EXPR_ERR_FRACT_DIVISION.
  const Case cases[] = {
      {"and of doubles", EXPR_BIT_AND, 1, 1, EXPR_ERR_TYPE_UNDEFINED},
      {"shift of a double", EXPR_SHL, 1, 1, EXPR_ERR_TYPE_UNDEFINED},
      {"division of fractions", EXPR_DIV, 2, 2, EXPR_ERR_FRACT_DIVISION},
      {"remainder of fractions", EXPR_REM, 2, 2, EXPR_ERR_FRACT_DIVISION},
      {"sum of strings", EXPR_ADD, 3, 3, EXPR_ERR_TYPE_UNDEFINED},
      {"double plus integer", EXPR_ADD, 1, 4, EXPR_ERR_TYPE_MISMATCH},
      {"logical and of doubles", EXPR_LOGICAL_AND, 1, 1, EXPR_ERR_TYPE_UNDEFINED},
      {"not of a double", EXPR_BIT_NOT, 1, 0, EXPR_ERR_TYPE_UNDEFINED},
      {"double plus double", EXPR_ADD, 1, 1, EXPR_ERR_NONE},
  };
  for (const Case& c : cases) {
    context_->error = EXPR_ERR_NONE;
    std::vector<ExprNode*> parts{slotRef(c.left)};
    // A right slot of 0 marks a unary operator; slot 0 is free for this because it is never handed
    // out.
    if (c.right != 0) parts.push_back(slotRef(c.right));
    ExprNode* root = op(c.kind, parts);
    // Guards the premise of the test: an operator whose type is already known would take the other
    // path and its codes.
    ASSERT_EQ(root->value_type, EXPR_TYPE_UNTYPED) << c.name;
    EXPECT_EQ(expr_evaluate(root), c.error == EXPR_ERR_NONE ? 0 : 1) << c.name;
    EXPECT_EQ(context_->error, c.error) << c.name;
    expr_release(root);
  }
}

}  // namespace

namespace {

TEST_F(ExprEval, ChainsBeyondTheDepthLimitFailWithoutExhaustingTheStack) {
  struct Case {
    uint32_t depth;
    uint32_t error;
  };
  // Half the limit must still reduce. Five times the limit must come back with an error instead of
  // recursing to the end of the chain.
  const Case cases[] = {
      {EXPR_EVAL_DEPTH_LIMIT / 2, EXPR_ERR_NONE},
      {EXPR_EVAL_DEPTH_LIMIT * 5, EXPR_ERR_NOT_REDUCIBLE},
  };
  for (const Case& c : cases) {
    context_->error = EXPR_ERR_NONE;
    ExprNode* chain = integer(1);
    for (uint32_t i = 0; i < c.depth; ++i) {
      ASSERT_EQ(objexpr_make_operator(context_, &chain, EXPR_NEG, 1, chain), 0);
    }
    int64_t value = 0;
    EXPECT_EQ(expr_evaluate_integer(chain, &value), c.error == EXPR_ERR_NONE ? 0 : 1) << c.depth;
    EXPECT_EQ(context_->error, c.error) << c.depth;
    if (c.error == EXPR_ERR_NONE) {
      // An even number of negations gives 1 and an odd number -1, so the check holds whatever the
      // limit is.
      EXPECT_EQ(value, c.depth % 2 == 0 ? 1 : -1);
    }
    expr_release(chain);
  }
}

}  // namespace
