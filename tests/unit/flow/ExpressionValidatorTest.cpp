/*
 * Pins how an ExpressionValidator answers whether an operand expression fits an instruction form:
 * 1 for a fit, 0 for no fit and 2 for undecided. Two tests drive checkInteger and compareFailures
 * directly. The fixture tests build expression trees over two relocatable sections and one fixed
 * section, call init with a section and an offset in it, then validate, and read the answer back
 * with the message and the failure rank. Table rows that validate use a validator of their own, so
 * no state passes from row to row; where one validator serves two calls, that carry-over is what
 * the test is about.
 */
#include "flow/ExpressionValidator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FlowFixture.h"
#include "ScopedManagers.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/TEFunction.h"
#include "expr/TEInteger.h"
#include "expr/TESection.h"
#include "expr/TESymbol.h"
#include "expr/TETricoreFunction.h"
#include "expr/functions.h"

namespace {

// Turns a value that passes the even check into one that fails it: 6 becomes 3. An answer of 0 for
// 6 therefore shows that the bits are taken from the transform's result and not from its input.
OrbaExpression* halve(void*, OrbaExpression* value) {
  return TEInteger::create(value->getInteger() / 2);
}

// Gives an error node whatever the input. The row using it passes 7, which the even check alone
// would reject, so its answer of 1 can come only from the error.
OrbaExpression* fail(void*, OrbaExpression*) { return TEError::create(8); }

// A value is accepted when its bits under the mask equal the pattern. With mask 1 and pattern 0
// this means even: 6 & 1 is 0 and passes, 7 & 1 is 1 and fails.
TEST(ExpressionValidator, IntegerCheckComparesMaskedBitsAfterTheTransform) {
  struct Case {
    const char* name;
    // The words run from the low 32 bits upwards. {0, 0x80000000u} ignores the low word and
    // selects bit 63, the one bit set in INT64_MIN, so a check that stopped after the first word
    // would wrongly accept that row.
    std::vector<uint32_t> mask;
    std::vector<uint32_t> pattern;
    ExpressionValidator::Transform transform;
    int64_t value;
    int expected;
  };
  const Case cases[] = {
      {"no condition bits accept anything", {}, {}, nullptr, 7, 1},
      {"an even offset passes", {1}, {0}, nullptr, 6, 1},
      {"an odd offset fails", {1}, {0}, nullptr, 7, 0},
      {"high word takes part", {0, 0x80000000u}, {0, 0}, nullptr, INT64_MIN, 0},
      {"the transform's value is checked", {1}, {0}, halve, 6, 0},
      {"a transform error accepts", {1}, {0}, fail, 7, 1},
  };
  for (const Case& c : cases) {
    // Declared before the validator so that it outlives it, as locals are destroyed in reverse
    // order.
    ScopedManagers managers(ScopedManagers::kAll);
    ExpressionValidator validator;
    validator.mask = c.mask;
    validator.pattern = c.pattern;
    validator.transform = c.transform;
    EXPECT_EQ(validator.checkInteger(c.value), c.expected) << c.name;
    if (c.expected == 0) {
      EXPECT_EQ(validator.failureKind, 4) << c.name;
      EXPECT_STREQ(validator.message, "E287: incompatible expression for instruction") << c.name;
    } else {
      EXPECT_EQ(validator.message, nullptr) << c.name;
    }
  }
}

// Operands as an instruction form checks them, in a relocatable section ".text" where
// the instruction stands at 0x100, beside a section ".data" and a section ".abs" at the
// fixed address 0x8000. The validator's address is always an offset in its section.
class ValidatorTest : public FlowTest {
 protected:
  // Sections belong to the section administration and symbols to the symbol table, so the raw
  // pointers kept here are not deleted by the fixture. What sets a placed label apart from an
  // unplaced one is the valueExpression: both know their section, but only the placed one has an
  // offset in it.
  ValidatorTest() {
    text = section(".text");
    data = section(".data");
    absolute = section(".abs");
    absolute->setAddress(TEInteger::create(0x8000));
    absolute->hasAddress = 1;
    placed = symbol("placed");
    placed->section = text;
    // Offset 0x180 lies 0x80 bytes, 128 decimal, ahead of an instruction at 0x100. The bounds in
    // the tables below are chosen around that distance.
    placed->valueExpression = at(text, 0x180);
    unplaced = symbol("unplaced");
    unplaced->section = text;
    elsewhere = symbol("elsewhere");
    elsewhere->section = data;
    elsewhere->valueExpression = at(data, 0x10);
    unplacedElsewhere = symbol("unplacedElsewhere");
    unplacedElsewhere->section = data;
    absoluteLabel = symbol("absoluteLabel");
    absoluteLabel->section = absolute;
    absoluteLabel->valueExpression = at(absolute, 0x40);
  }

  static OrbaExpression* integer(int64_t value) { return TEInteger::create(value); }
  // A label's value as layout places it: its section's start plus its offset.
  static OrbaExpression* at(Section* in, int64_t offset) {
    return new TEBinary(OP_add, in->baseExpression(), TEInteger::create(offset));
  }
  static OrbaExpression* ref(Symbol* target) { return TESymbol::create(target); }
  // An initializer_list gives access to const elements only, so the arguments are copied into a
  // vector to get a writable array. That array is gone when this function returns.
  static OrbaExpression* call(int32_t code, std::initializer_list<OrbaExpression*> arguments) {
    std::vector<OrbaExpression*> list(arguments);
    return TEFunction::create(code, list.data(), list.size());
  }
  // Both bounds belong to the range: in -8 to 7 the value 7 fits and 8 does not. With warnOnly a
  // value outside the bounds is answered with 2 instead of 0.
  static OrbaExpression* range(OrbaExpression* value, int64_t low, int64_t high, bool warnOnly = false) {
    return call(warnOnly ? FN_WRANGE : FN_RANGE, {value, integer(low), integer(high)});
  }
  // The distance runs from the validator's address to the target. A width of 0 leaves it as it is,
  // while another width folds it into the signed span of that size: with 256, a distance of 200
  // becomes 200 - 256 = -56 and -5 stays -5.
  OrbaExpression* pcrel(OrbaExpression* target, Section* in, int64_t width) {
    return call(FN_PCREL, {target, TESection::create(in), integer(0), integer(width)});
  }
  // Asks whether target and reference share one block of the given page size. With 256, the
  // addresses 0x8010 and 0x80F0 share the block from 0x8000, while 0x8100 starts the next one.
  OrbaExpression* inpage(OrbaExpression* target, Section* in, int64_t page) {
    return call(FN_INPAGE, {target, TESection::create(in), integer(0), integer(page)});
  }
  // An operand of a form that takes only even values: one condition word, bit 0 clear.
  static ExpressionValidator::Operand evenOperand() {
    ExpressionValidator::Operand even;
    even.maskWords = &kEvenMask;
    even.bitWords = &kEvenBits;
    even.conditionWords = 1;
    return even;
  }
  // A static constexpr member is implicitly inline in C++17, so its address can be taken without a
  // separate definition.
  static constexpr uint32_t kEvenMask = 1;
  static constexpr uint32_t kEvenBits = 0;

  Section* text;
  Section* data;
  Section* absolute;
  Symbol* placed;
  Symbol* unplaced;
  Symbol* elsewhere;
  Symbol* unplacedElsewhere;
  Symbol* absoluteLabel;
};

TEST_F(ValidatorTest, AnswersFitNoFitOrUndecidedPerOperand) {
  enum Where { kText, kAbsolute };
  struct Case {
    const char* behaviour;
    OrbaExpression* expression;
    Where where;
    // An offset within the section and not an absolute address. In ".abs" an offset of 0 stands
    // for 0x8000, which makes 0x80C8 a distance of 200 and 0x7FFB a distance of -5; an offset of
    // 0x10 stands for 0x8010.
    uint32_t address;
    int expected;
    const char* message;  // null: none kept
  };
  // The label at 0x180 is 128 ahead of 0x100, inside -256 to 254 but outside -16 to 14; from 0x200
  // it is 128 behind and fits -256 to 0. The answer 2 is kept for what cannot be known yet, but an
  // unknown value may still be bounded: anything masked with 0xFF lies in 0 to 255, so that row
  // fits although its label has no place. A message is expected only where a plain FN_RANGE bound
  // is broken; the page and number-distance rejections leave it null.
  const Case cases[] = {
      {"no expression fits", nullptr, kText, 0x100, 1, nullptr},
      {"a constant inside its range fits", range(integer(7), -8, 7), kText, 0x100, 1, nullptr},
      {"above negative bounds is E218", range(integer(8), -8, 7), kText, 0x100, 0,
       "E218: expression out of range (-8 and 7 decimal)"},
      {"above bounds from 0 is E219", range(integer(16), 0, 15), kText, 0x100, 0,
       "E219: expression out of range (0 and F hexadecimal)"},
      {"a warning range leaves the decision to the encoder", range(integer(16), 0, 15, true), kText, 0x100, 2,
       nullptr},
      {"a label not yet placed is undecided", range(ref(unplaced), 0, 15), kText, 0x100, 2, nullptr},
      {"a mask bounds an unplaced label", range(new TEBinary(OP_bitAnd, ref(unplaced), integer(0xFF)), 0, 255),
       kText, 0x100, 1, nullptr},
      {"a distance inside its range fits", range(pcrel(ref(placed), text, 0), -256, 254), kText, 0x100, 1, nullptr},
      {"a distance outside its range is rejected", range(pcrel(ref(placed), text, 0), -16, 14), kText, 0x100, 0,
       "E218: expression out of range (-16 and 14 decimal)"},
      {"a distance from a later address", range(pcrel(ref(placed), text, 0), -256, 0), kText, 0x200, 1, nullptr},
      {"a distance of 200 folds to -56 in a width of 256", range(pcrel(integer(0x80C8), absolute, 256), -64, -50),
       kAbsolute, 0, 1, nullptr},
      {"a distance of -5 stays -5 in a width of 256", range(pcrel(integer(0x7FFB), absolute, 256), -5, -5),
       kAbsolute, 0, 1, nullptr},
      {"a distance to another section is the linker's", range(pcrel(ref(elsewhere), text, 0), -16, 14), kText,
       0x100, 2, nullptr},
      {"a distance to a number from a relocatable section fails silently",
       range(pcrel(integer(0x180), text, 0), -256, 254), kText, 0x100, 0, nullptr},
      {"a known label of another section is off the page", range(inpage(ref(absoluteLabel), text, 256), 0, 0xFF),
       kText, 0x100, 0, nullptr},
      {"an unplaced label of another section may be on the page",
       range(inpage(ref(unplacedElsewhere), text, 256), 0, 0xFF), kText, 0x100, 2, nullptr},
      {"a fixed-address target on the reference's page", inpage(integer(0x80F0), absolute, 256), kAbsolute, 0x10,
       1, nullptr},
      {"a fixed-address target on the next page", inpage(integer(0x8100), absolute, 256), kAbsolute, 0x10, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    ExpressionValidator validator;
    validator.init(c.where == kText ? text : absolute, c.address, 0);
    int answer = validator.validate(c.expression, ExpressionValidator::Operand{});
    EXPECT_EQ(answer, c.expected) << c.behaviour;
    // The answer is returned and also stored in the validator, and the two must agree.
    EXPECT_EQ(validator.result, c.expected) << c.behaviour;
    if (c.message) {
      EXPECT_STREQ(validator.message, c.message) << c.behaviour;
    } else {
      EXPECT_EQ(validator.message, nullptr) << c.behaviour;
    }
  }
}

TEST_F(ValidatorTest, ErrorValueKeepsE134WithItsText) {
  ExpressionValidator validator;
  validator.init(text, 0, 0);
  EXPECT_EQ(validator.validate(TEError::create(ERR_divideByZero), ExpressionValidator::Operand{}), 0);
  // Stops the test on a null message, since strncmp must not be given a null pointer.
  ASSERT_NE(validator.message, nullptr);
  // The count of 27 covers the whole prefix with its trailing blank, so it must change along with
  // the literal. The text after the prefix is left open.
  EXPECT_EQ(std::strncmp(validator.message, "E134: error in expression: ", 27), 0) << validator.message;
  EXPECT_EQ(validator.failureKind, ExpressionValidator::kValueError);
}

// Reference and target, at 0x100 and 0x180, share a 256-byte block of section offsets, yet the
// section has no fixed address. The answer therefore follows the section's own page size: 128 and
// 256, no larger than the page asked for, give 1, while 512 and the unset 0 give 0.
TEST_F(ValidatorTest, InPageInOwnRelocatableSectionDependsOnItsPageSize) {
  struct Case {
    int32_t sectionPageSize;
    int expected;
  };
  const Case cases[] = {{0, 0}, {256, 1}, {128, 1}, {512, 0}};
  for (const Case& c : cases) {
    text->pageSize = c.sectionPageSize;
    ExpressionValidator validator;
    validator.init(text, 0x100, 0);
    EXPECT_EQ(validator.validate(inpage(ref(placed), text, 256), ExpressionValidator::Operand{}), c.expected)
        << "section page size " << c.sectionPageSize;
  }
}

TEST_F(ValidatorTest, ConditionBitsOfAKnownDistanceAreChecked) {
  const ExpressionValidator::Operand even = evenOperand();
  struct Case {
    uint32_t address;
    int expected;
  };
  // The label is at 0x180: from 0x100 the distance is even, from 0x101 odd.
  const Case cases[] = {{0x100, 1}, {0x101, 0}};
  for (const Case& c : cases) {
    ExpressionValidator validator;
    validator.init(text, c.address, 0);
    // The distances 128 and 127 both lie inside the bounds, so bit 0 alone decides between the
    // rows.
    EXPECT_EQ(validator.validate(range(pcrel(ref(placed), text, 0), -256, 254), even), c.expected) << c.address;
    if (c.expected == 0) {
      EXPECT_STREQ(validator.message, "E287: incompatible expression for instruction");
    }
  }
}

// For a distance the even check comes before the bounds; for a plain number the bounds come first.
// From 0x101 the distance is 127, odd and above 30, and is reported as odd. The number 0x2011 is
// odd and above 62 too, but is reported as out of range.
TEST_F(ValidatorTest, AFailedTargetIsRankedOddBeforeItsReach) {
  using Rank = ExpressionValidator::FailureRank;
  const ExpressionValidator::Operand even = evenOperand();
  struct Case {
    const char* behaviour;
    OrbaExpression* expression;
    uint32_t address;
    const char* message;
    uint8_t kind;
    // The span of the bounds, high minus low, kept only when an even distance misses them: -16 to
    // 14 gives 30 and 0 to 62 gives 62. It does not say how far the target missed.
    uint64_t reach;
  };
  // The label is at 0x180.
  const Case cases[] = {
      {"an odd distance in reach is E287", range(pcrel(ref(placed), text, 0), -256, 254), 0x101,
       "E287: incompatible expression for instruction", Rank::kOddTarget, 0},
      {"an odd distance beyond the reach is E287 still", range(pcrel(ref(placed), text, 0), 0, 30), 0x101,
       "E287: incompatible expression for instruction", Rank::kOddTarget, 0},
      {"an odd distance behind a forward-only field is E287", range(pcrel(ref(placed), text, 0), 0, 30), 0x1FF,
       "E287: incompatible expression for instruction", Rank::kOddTarget, 0},
      {"an even distance beyond the reach keeps the reach", range(pcrel(ref(placed), text, 0), -16, 14), 0x100,
       "E218: expression out of range (-16 and 14 decimal)", Rank::kOutOfReach, 30},
      {"a forward-only reach is told in hexadecimal", range(pcrel(ref(placed), text, 0), 0, 62), 0x100,
       "E219: expression out of range (0 and 3E hexadecimal)", Rank::kOutOfReach, 62},
      {"a number outside its bounds is a plain range failure", range(integer(0x2011), 0, 62), 0x100,
       "E219: expression out of range (0 and 3E hexadecimal)", Rank::kPlainRange, 0},
      {"an odd number inside its bounds ranks with no target", range(integer(17), 0, 62), 0x100,
       "E287: incompatible expression for instruction", Rank::kUnranked, 0},
  };
  for (const Case& c : cases) {
    ExpressionValidator validator;
    validator.init(text, c.address, 0);
    EXPECT_EQ(validator.validate(c.expression, even), 0) << c.behaviour;
    EXPECT_STREQ(validator.message, c.message) << c.behaviour;
    EXPECT_EQ(validator.failureRank.kind, c.kind) << c.behaviour;
    EXPECT_EQ(validator.failureRank.reach, c.reach) << c.behaviour;
  }
  // A form that fits leaves no rank from the form checked before it.
  ExpressionValidator validator;
  validator.init(text, 0x101, 0);
  // One validator serves both calls with no init in between. The first leaves kOddTarget behind
  // for the distance 127, so the kUnranked read at the end shows that validate itself clears the
  // old rank.
  EXPECT_EQ(validator.validate(range(pcrel(ref(placed), text, 0), 0, 30), even), 0);
  EXPECT_EQ(validator.validate(range(integer(4), 0, 62), even), 1);
  EXPECT_EQ(validator.failureRank.kind, Rank::kUnranked);
}

TEST_F(ValidatorTest, AJumpTargetIsItsOneReadingWhateverNodeIsOnTop) {
  ExpressionValidator::Operand evenTarget = evenOperand();
  evenTarget.absoluteTarget = true;
  // A copy that differs in absoluteTarget alone, so the two @HIS(-6) rows, answered 1 and 0,
  // differ by that flag and nothing else.
  ExpressionValidator::Operand evenValue = evenTarget;
  evenValue.absoluteTarget = false;
  auto half = [](int32_t code, int64_t value) -> OrbaExpression* {
    OrbaExpression* argument = TEInteger::create(value);
    return TETricoreFunction::create(code, &argument, 1);
  };
  // With factor 1 the product still reads as one label: "placed" gives 0x180 - 0x100 = 0x80,
  // exactly the upper bound. With factor 2 no single label is left, and the answer is undecided
  // instead of a rejection.
  auto times = [](OrbaExpression* left, OrbaExpression* right) { return new TEBinary(OP_multiply, left, right); };
  enum Where { kText, kAbsolute };
  struct Case {
    const char* behaviour;
    OrbaExpression* expression;
    const ExpressionValidator::Operand* operand;
    Where where;
    int expected;
  };
  // ".abs" starts at 0x8000; "placed" lies at 0x180 of ".text", the jump at 0x100.
  const Case cases[] = {
      // @HIS(0x7FFF8000) is 0x8000, the jump's own address; its plain high half 0x7FFF
      // is not.
      {"a high half is the number it evaluates to", range(pcrel(half(FN_HIS, 0x7FFF8000), absolute, 0), 0, 0),
       &evenTarget, kAbsolute, 1},
      // @LOS(0xFFFE) is -2, 0x8002 bytes behind 0x8000; its plain low half lies ahead.
      {"a signed low half is sign-extended", range(pcrel(half(FN_LOS, 0xFFFE), absolute, 0), -0x8002, -0x8002),
       &evenTarget, kAbsolute, 1},
      {"a label taken once by a product is the label", range(pcrel(times(integer(1), ref(placed)), text, 0), 0, 0x80),
       &evenTarget, kText, 1},
      {"a label taken twice is a value for no one record", range(pcrel(times(integer(2), ref(elsewhere)), text, 0),
       -256, 254), &evenTarget, kText, 2},
      // @HIS(-6) is 0: even, as an absolute target must be; its plain high half is odd.
      {"an absolute target is the number it evaluates to", half(FN_HIS, -6), &evenTarget, kAbsolute, 1},
      {"a value that is no target keeps the plain half", half(FN_HIS, -6), &evenValue, kAbsolute, 0},
  };
  for (const Case& c : cases) {
    ExpressionValidator validator;
    // The section chosen also settles the offset: the jump stands at 0x100 in ".text" but at the
    // very start of ".abs", which is 0x8000.
    validator.init(c.where == kText ? text : absolute, c.where == kText ? 0x100 : 0, 0);
    EXPECT_EQ(validator.validate(c.expression, *c.operand), c.expected) << c.behaviour;
  }
}

// The result is 1 when the fresh failure should replace the kept one, -1 when the kept one stays,
// and 0 when neither outranks the other. Zero does not mean equal failures: a plain range ties
// with a reach of 30, and an unranked failure ties with an odd target in either order.
TEST(ExpressionValidator, CompareFailuresPutsAnOddTargetFirstThenTheFarthestReach) {
  using Rank = ExpressionValidator::FailureRank;
  const Rank none{};
  const Rank plain{Rank::kPlainRange, 0};
  const Rank odd{Rank::kOddTarget, 0};
  // Reaches are spans of bounds, as validate records them: -16 to 14 gives 30, and -256 to 254
  // would give the 510 below.
  const Rank near{Rank::kOutOfReach, 30};
  const Rank far{Rank::kOutOfReach, 510};
  struct Case {
    const char* behaviour;
    Rank kept;
    Rank fresh;
    int expected;
  };
  const Case cases[] = {
      {"an odd target outranks a reach", far, odd, 1},
      {"a reach does not replace an odd target", odd, far, -1},
      {"an odd target outranks a plain range", plain, odd, 1},
      {"a plain range does not replace an odd target", odd, plain, -1},
      {"two odd targets rank alike", odd, odd, 0},
      {"the farther reach outranks the nearer", near, far, 1},
      {"the nearer reach does not replace the farther", far, near, -1},
      {"equal reaches rank alike", near, near, 0},
      {"a plain range and a reach rank alike", plain, near, 0},
      {"an unranked failure ranks with none", none, odd, 0},
      {"nothing ranks against an unranked failure", odd, none, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpressionValidator::compareFailures(c.kept, c.fresh), c.expected) << c.behaviour;
}

}  // namespace
