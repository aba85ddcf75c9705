/*
 * Checks that a linear reading, a sum of section starts with coefficients plus a constant, counts
 * starts at numeric addresses as numbers when they stand beside another section's start. The first
 * test builds such sums directly and classifies them with useOf. The second writes them out as
 * expression trees, hangs them on equates and follows them through symbolPlace,
 * linearValueOfSymbol and writtenForm. Terms are identified by section symbol, so both tests
 * compare symbols and sections by pointer.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "FlowFixture.h"
#include "expr/LinearValue.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"

namespace {

// Readings over the starts of two relocatable sections r and q, of p placed at 0x100, of
// t placed at 0x2000 and of s, placed at an address that is no number, with the label
// rlab2 at r + 4; an equate's value is written out from the reading asked.
class FixedAddressReadingTest : public FlowTest {
 protected:
  // r has to be set before rlab2, which takes its section and its value from it. The address of s
  // is a symbol that is given no value, so s has an address but no number to put in its place.
  FixedAddressReadingTest() {
    r = section(".data.r")->sectionSymbol;
    q = section(".data.q")->sectionSymbol;
    p = placedSection(".data.p", TEInteger::create(0x100));
    t = placedSection(".text.t", TEInteger::create(0x2000));
    s = placedSection(".text.s", TESymbol::create(symbol("elsewhere")));
    rlab2 = symbol("rlab2");
    rlab2->section = r->section;
    rlab2->valueExpression = new TEBinary(OP_add, TESymbol::create(r), TEInteger::create(4));
  }

  Symbol* placedSection(const char* name, OrbaExpression* address) {
    Section* made = section(name);
    made->hasAddress = 1;
    made->setAddress(address);
    return made->sectionSymbol;
  }

  // Builds the sum term by term on top of the constant: {{r, 1}, {p, -1}} with 0 reads as r - p.
  static LinearValue reading(std::initializer_list<std::pair<Symbol*, int64_t>> terms, int64_t constant) {
    LinearValue value = LinearValue::number(constant);
    for (const auto& [atom, coefficient] : terms) value.add(LinearValue::of(atom), coefficient);
    return value;
  }

  Symbol* r = nullptr;
  Symbol* q = nullptr;
  Symbol* p = nullptr;
  Symbol* t = nullptr;
  Symbol* s = nullptr;
  Symbol* rlab2 = nullptr;
};

TEST_F(FixedAddressReadingTest, PlacedTermsAreNumbersBesideOneTermOfAnotherSection) {
  // The flag is set by hand on a sum that would otherwise leave r taken once, so the kNone
  // expected for it comes from the flag and not from the terms.
  LinearValue cycle = reading({{r, 1}, {p, -1}}, 0);
  cycle.cycle = true;
  struct Case {
    const char* name;
    LinearValue value;
    ValueUse::Kind kind;
    const Symbol* term;  // kOneTerm: the term left
    int64_t number;      // kNumber: the value; kOneTerm: the number beside the term
  };
  // In the first row the constant is 6, and p and t turn into -0x100 and +0x2000, leaving r beside
  // 0x1F06. The term left must be taken exactly once: 2 or -1 gives kMore, as does s, which cannot
  // become a number. A placed start on its own is not replaced, so p + 7 stays p beside 7 instead
  // of becoming 0x107.
  const Case cases[] = {
      {"rlab2 - (plab - tlab2)", reading({{r, 1}, {p, -1}, {t, 1}}, 4 + 6 - 4), ValueUse::kOneTerm, r,
       4 + 6 - 4 - 0x100 + 0x2000},
      {"placed terms that leave r taken once", reading({{p, 2}, {r, 1}, {t, -2}}, 0), ValueUse::kOneTerm, r,
       0x200 - 0x4000},
      {"a placed label alone stays its section's", reading({{p, 1}}, 7), ValueUse::kOneTerm, p, 7},
      {"only placed terms: a number", reading({{p, 1}, {t, -1}}, 3), ValueUse::kNumber, nullptr,
       0x100 - 0x2000 + 3},
      {"two relocatable terms", reading({{r, 1}, {q, 1}, {p, -1}}, 0), ValueUse::kMore, nullptr, 0},
      {"r taken twice", reading({{r, 2}, {p, -1}}, 0), ValueUse::kMore, nullptr, 0},
      {"r taken negated", reading({{r, -1}, {p, 1}}, 0), ValueUse::kMore, nullptr, 0},
      {"an address that is no number", reading({{r, 1}, {s, -1}}, 0), ValueUse::kMore, nullptr, 0},
      {"a reading that leads back to itself", cycle, ValueUse::kNone, nullptr, 0},
  };
  for (const Case& c : cases) {
    ValueUse use = useOf(c.value);
    EXPECT_EQ(use.kind, c.kind) << c.name;
    if (c.kind == ValueUse::kOneTerm) {
      EXPECT_EQ(use.term.atom, c.term) << c.name;
    }
    // The number is compared for these two kinds alone; the rows of other kinds hold only a filler
    // 0.
    if (c.kind == ValueUse::kOneTerm || c.kind == ValueUse::kNumber) {
      EXPECT_EQ(use.number, c.number) << c.name;
    }
    EXPECT_EQ(use.cycle, c.value.cycle) << c.name;
  }
}

TEST_F(FixedAddressReadingTest, AnEquateBesidePlacedTermsLiesInTheOneSectionLeftAndIsWrittenAsItsLabel) {
  struct Case {
    const char* name;
    LinearValue value;
    ValuePlace::Kind kind;
    const Symbol* section;  // the start of the section the value lies in
    // In the first row r + 4 is rlab2 itself, so what remains is 0x2000 - 0x100 = 0x1F00.
    int64_t offset;         // from rlab2, when written as rlab2 plus a number
  };
  const Case cases[] = {
      {"rlab2 - (plab - tlab2)", reading({{r, 1}, {p, -1}, {t, 1}}, 4), ValuePlace::kSection, r, 0x2000 - 0x100},
      {"placed only", reading({{p, 1}, {t, -1}}, 0), ValuePlace::kNumber, nullptr, 0},
      {"two relocatable terms", reading({{r, 1}, {q, 1}, {p, -1}}, 0), ValuePlace::kUnknown, nullptr, 0},
  };
  for (const Case& c : cases) {
    // The equate's value written out as the reading: the terms' labels and the number.
    OrbaExpression* value = TEInteger::create(c.value.constant);
    for (int index = 0; index < c.value.count; ++index) {
      const LinearValue::Term& term = c.value.terms[index];
      OrbaExpression* named = TESymbol::create(term.atom == r ? rlab2 : term.atom);
      // rlab2 is r + 4, so 4 is taken off to keep the sum unchanged. This happens once per term
      // and not once per coefficient, which holds because r has the coefficient 1 in these rows.
      // The first row becomes 4 - 4 + rlab2 - p + t.
      if (term.atom == r) value = new TEBinary(OP_subtract, value, TEInteger::create(4));
      // A coefficient is written as repeated additions or subtractions of the label, so -1 gives
      // one subtraction.
      for (LinearValue::Coefficient taken = 0; taken < (term.coefficient < 0 ? -term.coefficient : term.coefficient); ++taken)
        value = new TEBinary(term.coefficient < 0 ? OP_subtract : OP_add, value, named);
    }
    Symbol* equate = symbol(c.name);
    // The equate is given no section here, so the place found for it has to come from its value.
    equate->flags[0] |= Symbol::kEquate;
    equate->valueExpression = value;
    ValuePlace place = symbolPlace(equate);
    EXPECT_EQ(place.kind, c.kind) << c.name;
    if (c.kind != ValuePlace::kSection) continue;
    EXPECT_EQ(place.section, c.section->section) << c.name;
    OrbaExpression* form = writtenForm(linearValueOfSymbol(equate));
    // These assertions guard the calls after them, which rely on the node's kind. A failing one
    // ends the whole test, so later rows are not run.
    ASSERT_NE(form, nullptr) << c.name;
    ASSERT_EQ(form->getKind(), EK_binary) << c.name;
    EXPECT_EQ(form->getOperator(), OP_add) << c.name;
    ASSERT_EQ(form->getArgument(0)->getKind(), EK_symbol) << c.name;
    EXPECT_EQ(form->getArgument(0)->getSymbol(), rlab2) << c.name;
    ASSERT_EQ(form->getArgument(1)->getKind(), EK_integer) << c.name;
    EXPECT_EQ(form->getArgument(1)->getInteger(), c.offset) << c.name;
  }
}

}  // namespace
