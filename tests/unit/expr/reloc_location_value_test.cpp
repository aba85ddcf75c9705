// Location values: what the layout passes learn of an expression before the link.
#include <functional>

#include "expr/TEDouble.h"
#include "expr/TEError.h"
#include "expr/TEFract.h"
#include "expr/TEFunction.h"
#include "expr/TELineInfo.h"
#include "expr/TERelocation.h"
#include "expr/TESection.h"
#include "expr/TEString.h"
#include "expr/TEUnary.h"
#include "expr/functions.h"
#include "reloc_fixture.h"

namespace {

// Asks expressions for their value at a place in the layout and checks what getValue() fills in:
// the kind, the section and offset or the number, whether it is known yet, the unit and the error
// text. The place is an ExprLocation of a section, the position of the pass and the start it is
// laid out at. Symbols from the fixture are the leaves, and operators, functions and chains of
// equates are built over them. Each ExprValue is set up with init() and the error flag cleared
// before it is passed in.
class RelocLocationValue : public RelocTest {};

// One table over the kinds of node, each asked for its value alone. Cases that differ only in
// grouping or operand order stand next to each other, as they have to agree unless their text says
// otherwise.
TEST_F(RelocLocationValue, KindSectionOffsetKnownAndErrorTextFollowTheOperands) {
  // A is being laid out at 0x100, the pass stands at 0x108; B is located at 0x1000.
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* l2 = label("l2", sectionA_, 0x30);
  Symbol* moved = label("moved", sectionA_, 0x40);
  // A label of another block is shifted by how far the pass has come from the start: 0x40 + (0x108
  // - 0x100) = 0x48. Labels of the current block, such as l1, keep their offset.
  moved->layoutBlock = 1;  // section A's current block is 0
  // Its section is the one being laid out in the second location, so the start is added: 0x1000 +
  // 0x34 = 0x1034. The pass's position 0x1010 plays no part.
  Symbol* inB = label("inB", sectionB_, 0x34);
  Symbol* inC = label("inC", sectionC_, 0x8);
  Symbol* constantInC = symbol("constantInC", num(0x40));
  // Setting the section must not make the value relative: the kind comes from the expression,
  // which is a plain number.
  constantInC->section = sectionC_;
  Symbol* weak = label("weak", sectionA_, 0x20);
  // Alone this label is not known, but a difference with a label of the same section is: 0x20 -
  // 0x10 = 0x10.
  weak->flags[1] |= Symbol::kWeak;
  Symbol* undefinedWeak = symbol("undefinedWeak");
  // No value and no section are given, so a reference to it is relative with a null section, and
  // subtracting a label cannot make it a number.
  undefinedWeak->flags[1] |= Symbol::kWeak;
  Symbol* equ = symbol("equ", num(7));
  equ->flags[0] |= Symbol::kDefined | Symbol::kEquate;
  Symbol* ext = external("ext");

  // Start 0x100 and position 0x108: the 8 between them is what the label of the other block moves
  // by.
  const ExprLocation inA{sectionA_, 0x108, 0x100};
  const ExprLocation inLocatedB{sectionB_, 0x1010, 0x1000};
  constexpr uint32_t N = ExprValue::kNone;
  constexpr uint32_t R = ExprValue::kRelative;
  constexpr uint32_t A = ExprValue::kAbsolute;
  // For a relative value the number is the offset, for an absolute one the value. For kNone
  // neither it nor the section is compared.
  struct Case {
    const char* what;
    std::function<OrbaExpression*()> build;
    const ExprLocation* location;
    uint32_t kind;
    Section* section;  // relative values
    int64_t number;    // value or offset
    bool known;
    const char* errorText;  // null: no error
  };
  // A value that is not known still has a kind. Masking a label of an unlocated section is
  // absolute but not known, as the address bits are not fixed yet; in located B, 0x1034 & 0xFF is
  // 0x34 and 0x1034 | 1 is 0x1035. A sum is relative to a section only if one label is left over;
  // when the labels cancel it is absolute, as with 0x30 - 0x10 = 0x20.
  const Case cases[] = {
      {"integer", [&] { return num(5); }, &inA, A, nullptr, 5, true, nullptr},
      {"double truncates", [&] { return TEDouble::create(-2.7); }, &inA, A, nullptr, -2, true,
       nullptr},
      {"fraction is not known", [&] { return new TEFract(0.5, 16); }, &inA, A, nullptr, 0, false,
       nullptr},
      {"short string packs", [&] { return TEString::create("AB", 2); }, &inA, A, nullptr, 0x4142,
       true, nullptr},
      {"long string is not known",
       [&] { return TEString::create("0123456789012345678901234567890123", 33); }, &inA, A, nullptr,
       0, false, nullptr},
      {"section leaf", [&] { return TESection::create(sectionA_); }, &inA, N, nullptr, 0, false,
       "E134: error in expression: section pointer"},
      {"line leaf", [&] { return TELineInfo::create(line(3)); }, &inA, N, nullptr, 0, false,
       "E134: error in expression: lineinfo pointer"},
      {"error node", [&] { return TEError::kind8(); }, &inA, N, nullptr, 0, false,
       "E134: error in expression: divide by zero"},
      // Symbols.
      {"label in the current section", [&] { return sym(l1); }, &inA, R, sectionA_, 0x10, true,
       nullptr},
      {"label of an earlier block moves with the pass", [&] { return sym(moved); }, &inA, R,
       sectionA_, 0x48, true, nullptr},
      {"label in a located current section adds the base", [&] { return sym(inB); }, &inLocatedB, R,
       sectionB_, 0x1034, true, nullptr},
      {"label elsewhere without a constant value", [&] { return sym(inC); }, &inA, R, sectionC_, 0,
       false, nullptr},
      {"a symbol of a number is that number, whatever section its line was in",
       [&] { return sym(constantInC); }, &inA, A, nullptr, 0x40, true, nullptr},
      {"a weak label alone stays a reference: its section's, not final", [&] { return sym(weak); }, &inA, R,
       sectionA_, 0, false, nullptr},
      {"weak symbol without a definition", [&] { return sym(undefinedWeak); }, &inA, R, nullptr, 0,
       false, nullptr},
      {"symbol without value", [&] { return sym(ext); }, &inA, R, nullptr, 0, false, nullptr},
      {"equate takes its value's", [&] { return sym(equ); }, &inA, A, nullptr, 7, true, nullptr},
      // Addition and subtraction.
      {"absolute + absolute", [&] { return bin(sym(equ), OP_add, num(3)); }, &inA, A, nullptr, 10,
       true, nullptr},
      {"label + absolute", [&] { return bin(sym(l1), OP_add, num(4)); }, &inA, R, sectionA_, 0x14,
       true, nullptr},
      {"absolute + label", [&] { return bin(num(4), OP_add, sym(l1)); }, &inA, R, sectionA_, 0x14,
       true, nullptr},
      {"label + label has no section", [&] { return bin(sym(l1), OP_add, sym(l2)); }, &inA, R,
       nullptr, 0, false, nullptr},
      {"label - absolute", [&] { return bin(sym(l1), OP_subtract, num(4)); }, &inA, R, sectionA_,
       0xC, true, nullptr},
      {"difference of labels in one section", [&] { return bin(sym(l2), OP_subtract, sym(l1)); },
       &inA, A, nullptr, 0x20, true, nullptr},
      // A sum that no one record carries is relocated and not known, in no one section,
      // however its terms are grouped.
      {"difference of labels in two sections", [&] { return bin(sym(l2), OP_subtract, sym(inC)); },
       &inA, R, nullptr, 0, false, nullptr},
      {"labels of two sections less a third, grouped on the left",
       [&] { return bin(bin(sym(l1), OP_add, sym(inB)), OP_subtract, sym(inC)); }, &inA, R, nullptr, 0, false,
       nullptr},
      {"labels of two sections less a third, grouped on the right",
       [&] { return bin(sym(l1), OP_add, bin(sym(inB), OP_subtract, sym(inC))); }, &inA, R, nullptr, 0, false,
       nullptr},
      {"weak label less a label of its section", [&] { return bin(sym(weak), OP_subtract, sym(l1)); },
       &inA, A, nullptr, 0x10, true, nullptr},
      {"label less a weak label of its section", [&] { return bin(sym(l1), OP_subtract, sym(weak)); },
       &inA, A, nullptr, -0x10, true, nullptr},
      {"weak label plus a number less a label",
       [&] { return bin(bin(sym(weak), OP_add, num(4)), OP_subtract, sym(l1)); }, &inA, A, nullptr, 0x14,
       true, nullptr},
      {"weak label less another section's label",
       [&] { return bin(sym(weak), OP_subtract, sym(inC)); }, &inA, R, nullptr, 0, false, nullptr},
      {"weak symbol without a definition less a label",
       [&] { return bin(sym(undefinedWeak), OP_subtract, sym(l1)); }, &inA, R, nullptr, 0, false, nullptr},
      {"high half of a weak label less a label",
       [&] {
         // create() takes the address of an array of arguments, so the single argument needs a
         // variable to stand in.
         OrbaExpression* argument = sym(weak);
         return bin(TETricoreFunction::create(FN_HIS, &argument, 1), OP_subtract, sym(l1));
       },
       &inA, A, nullptr, 0, false, nullptr},
      // Masks.
      {"absolute & absolute", [&] { return bin(num(0xF0), OP_bitAnd, num(0x3C)); }, &inA, A,
       nullptr, 0x30, true, nullptr},
      {"absolute & label is absolute, not known",
       [&] { return bin(num(0xFF), OP_bitAnd, sym(l1)); }, &inA, A, nullptr, 0, false, nullptr},
      {"absolute & no value is not known",
       [&] { return bin(num(0xFF), OP_bitAnd, new TEUnary(OP_negate, sym(l1))); }, &inA, A, nullptr,
       0, false, nullptr},
      {"no value & absolute is not known",
       [&] { return bin(new TEUnary(OP_negate, sym(l1)), OP_bitAnd, num(0xFF)); }, &inA, A, nullptr,
       0, false, nullptr},
      {"label & absolute in an unlocated section",
       [&] { return bin(sym(l1), OP_bitAnd, num(0xFF)); }, &inA, A, nullptr, 0, false, nullptr},
      {"label & absolute in a located section", [&] { return bin(sym(inB), OP_bitAnd, num(0xFF)); },
       &inLocatedB, A, nullptr, 0x34, true, nullptr},
      {"absolute | absolute", [&] { return bin(num(3), OP_bitOr, num(4)); }, &inA, A, nullptr, 7,
       true, nullptr},
      {"label | absolute", [&] { return bin(sym(l1), OP_bitOr, num(1)); }, &inA, A, nullptr, 0,
       false, nullptr},
      {"other operators evaluate", [&] { return bin(sym(equ), OP_multiply, num(6)); }, &inA, A,
       nullptr, 42, true, nullptr},
      {"a label times a number is a sum no one record carries",
       [&] { return bin(sym(l1), OP_multiply, num(2)); }, &inA, R, nullptr, 0, false, nullptr},
      {"a number times a label is the same sum", [&] { return bin(num(2), OP_multiply, sym(l1)); }, &inA, R,
       nullptr, 0, false, nullptr},
      {"other operators over a label have no value",
       [&] { return bin(sym(l1), OP_divide, num(2)); }, &inA, N, nullptr, 0, false, nullptr},
      {"absolute | label in a located section", [&] { return bin(num(1), OP_bitOr, sym(inB)); },
       &inLocatedB, A, nullptr, 0x1035, true, nullptr},
      {"failed left operand gives its text",
       [&] { return bin(TESection::create(sectionA_), OP_add, num(1)); }, &inA, N, nullptr, 0,
       false, "E134: error in expression: section pointer"},
      {"failed right operand gives its text",
       [&] { return bin(num(1), OP_add, TELineInfo::create(line(4))); }, &inA, N, nullptr, 0, false,
       "E134: error in expression: lineinfo pointer"},
      // Unary operators.
      {"negated absolute", [&] { return new TEUnary(OP_negate, sym(equ)); }, &inA, A, nullptr, -7,
       true, nullptr},
      {"complement", [&] { return new TEUnary(OP_complement, num(0)); }, &inA, A, nullptr, -1, true,
       nullptr},
      {"logical not", [&] { return new TEUnary(OP_logicalNot, num(0)); }, &inA, A, nullptr, 1, true,
       nullptr},
      {"logical not of a label in a located section is of its address",
       [&] { return new TEUnary(OP_logicalNot, sym(inB)); }, &inLocatedB, A, nullptr, 0, true, nullptr},
      {"logical not of a label in an unlocated section has no value",
       [&] { return new TEUnary(OP_logicalNot, sym(l1)); }, &inA, N, nullptr, 0, false, nullptr},
      {"negated label is no place", [&] { return new TEUnary(OP_negate, sym(l1)); }, &inA, R,
       nullptr, 0, false, nullptr},
      {"unary plus keeps a label", [&] { return new TEUnary(OP_plus, sym(l1)); }, &inA, R,
       sectionA_, 0x10, true, nullptr},
      {"unary over a failure keeps its text",
       [&] { return new TEUnary(OP_negate, TESection::create(sectionA_)); }, &inA, N, nullptr, 0,
       false, "E134: error in expression: section pointer"},
      // Relocation functions and target halves.
      {"relocation function is its inner value's", [&] { return new TERelocation(sym(l1), 7); },
       &inA, R, sectionA_, 0x10, true, nullptr},
      {"high half of an absolute is the plain half",
       [&] {
         OrbaExpression* argument = num(0x12348000);
         // Bits 16 and up alone: 0x12348000 gives 0x1234, with nothing carried up from bit 15.
         return TETricoreFunction::create(FN_HIS, &argument, 1);
       },
       &inA, A, nullptr, 0x1234, true, nullptr},
  };
  // Both locations are used by the table, so the location goes with the case. The same label can
  // be known in one and not in the other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExprValue value;
    value.init();
    // Starts false, so a true below can only have been set by getValue().
    bool error = false;
    // The expression is built here, inside the trace, so a failure while it is made is also
    // reported under the case's name.
    c.build()->getValue(value, *c.location, error);
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.known, c.known);
    // Only the fields that belong to the kind are compared. A kNone value has neither a section
    // and offset nor a number to check.
    if (c.kind == R) {
      EXPECT_EQ(value.section, c.section);
      EXPECT_EQ(value.offset, c.number);
    } else if (c.kind == A) {
      EXPECT_EQ(value.value, c.number);
    }
    // The flag and the text go together: a value that is merely not known has neither.
    EXPECT_EQ(error, c.errorText != nullptr);
    // Compares the characters, not the pointers, and takes null as equal to null only.
    EXPECT_STREQ(value.errorText, c.errorText);
  }
}

// The unit is separate from the number and the kind, so only it is compared here.
TEST_F(RelocLocationValue, UnitIsTheNodesUnit) {
  Symbol* wide = symbol("wide", num(4));
  // A unit other than an integer's 1, so that the sum shows which operand it came from: the left
  // one has 2, the right one 1.
  wide->unit = 2;
  const ExprLocation location{sectionA_, 0, 0};
  struct Case {
    const char* what;
    OrbaExpression* expression;
    uint32_t unit;
  };
  const Case cases[] = {
      {"integer", num(1), 1},
      {"section", TESection::create(sectionA_), 0},
      {"symbol", sym(wide), 2},
      {"sum takes the left unit", bin(sym(wide), OP_add, num(1)), 2},
      {"negation", new TEUnary(OP_negate, sym(wide)), 2},
  };
  for (const Case& c : cases) {
    ExprValue value;
    value.init();
    bool error = false;
    c.expression->getValue(value, location, error);
    EXPECT_EQ(value.unit, c.unit) << c.what;
  }
}

// A chain of equates, each naming the one before alone, has the location value of the
// value it ends at, whether that value is a sum of terms or not, however long the chain
// (past the depth where a walk settles on a stack of its own) and asked again.
TEST_F(RelocLocationValue, AChainOfEquatesHasTheValueOfItsEnd) {
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* l2 = label("l2", sectionA_, 0x30);
  const ExprLocation inA{sectionA_, 0x108, 0x100};
  struct Case {
    const char* what;
    std::function<OrbaExpression*()> end;
  };
  const Case cases[] = {
      {"a short string", [&] { return TEString::create("AB", 2); }},
      {"a long string", [&] { return TEString::create("0123456789012345678901234567890123", 33); }},
      {"a label", [&] { return sym(l1); }},
      {"a label and a number", [&] { return bin(sym(l1), OP_add, num(4)); }},
      {"a product of labels", [&] { return bin(sym(l1), OP_multiply, sym(l2)); }},
      {"a label halved", [&] { return bin(sym(l1), OP_divide, num(2)); }},
      {"a section leaf", [&] { return TESection::create(sectionA_); }},
      {"a string and a label", [&] { return bin(TEString::create("AB", 2), OP_add, sym(l1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExprValue expected;
    expected.init();
    bool expectedError = false;
    // Asked without any symbol in between, so it does not depend on how chains are walked.
    c.end()->getValue(expected, inA, expectedError);
    // A single link, a few, and enough to go past the depth where the walk changes its way. All
    // three have to give the same answer.
    for (int links : {1, 3, 100}) {
      SCOPED_TRACE(links);
      // Every chain gets a newly built end, so a long chain cannot profit from what reading a
      // shorter one may have left behind.
      Symbol* last = symbol("e0", c.end());
      last->flags[0] |= Symbol::kDefined | Symbol::kEquate;
      for (int link = 1; link <= links; ++link) {
        // All links are called e. They are told apart by pointer, since sym() is given the symbol
        // itself and not its name.
        Symbol* next = symbol("e", sym(last));
        next->flags[0] |= Symbol::kDefined | Symbol::kEquate;
        last = next;
      }
      // The second round asks the same symbol again: an answer that was kept must equal the one
      // first worked out, the error included.
      for (int asked = 0; asked < 2; ++asked) {
        ExprValue value;
        value.init();
        bool error = false;
        sym(last)->getValue(value, inA, error);
        EXPECT_EQ(value.kind, expected.kind);
        EXPECT_EQ(value.known, expected.known);
        // Every field is compared whatever the kind, unlike in the table above, because both
        // values started from the same init() and should end up the same.
        EXPECT_EQ(value.section, expected.section);
        EXPECT_EQ(value.offset, expected.offset);
        EXPECT_EQ(value.value, expected.value);
        EXPECT_EQ(error, expectedError);
        // The text of the failing end, the section leaf, has to come through all the links
        // unchanged.
        EXPECT_STREQ(value.errorText, expected.errorText);
      }
    }
  }
}

// A value that leads back to its own symbol has no end to reach. The walk has to notice this and
// return, otherwise the test would never finish.
TEST_F(RelocLocationValue, ValueThatRefersToItsOwnSymbolEnds) {
  Symbol* loop = symbol("loop");
  loop->flags[0] |= Symbol::kDefined | Symbol::kEquate;
  // Set after the symbol is made, since the expression needs the symbol to refer to.
  loop->valueExpression = bin(sym(loop), OP_add, num(1));
  ExprValue value;
  value.init();
  bool error = false;
  sym(loop)->getValue(value, ExprLocation{sectionA_, 0, 0}, error);
  // Only this is required of a circular value; its kind and the error flag are left open.
  EXPECT_FALSE(value.known);
}

}  // namespace
