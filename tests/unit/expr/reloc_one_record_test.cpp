/*
 * Checks which expressions oneRecordForm reduces to one label plus a number and which it turns
 * down. The test builds labels in three sections and an external symbol, gives section B an
 * address, and puts some of the arithmetic behind equates. A table of expressions then goes
 * through oneRecordForm, and each result is compared as printed text. The symbols have to exist
 * before the table, because its rows build expressions from them.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "expr/LinearValue.h"
#include "reloc_fixture.h"

namespace {

using RelocOneRecordForm = RelocTest;

// A null result becomes the text "none", so refused expressions fit the same table as accepted
// ones.
std::string printed(const OrbaExpression* expression) {
  if (!expression) return "none";
  std::ostringstream out;
  expression->print(out, 0);
  return out.str();
}

// The form one relocation record carries: a label of the value plus a number, or the
// number, whichever way the expression reaches it; a label of a placed section counts
// as its address only where that leaves one relocatable term.
TEST_F(RelocOneRecordForm, ValueComesToOneLabelPlusANumber) {
  Symbol* rlab = label("rlab", sectionA_, 4);
  Symbol* rlab2 = label("rlab2", sectionA_, 8);
  Symbol* tlab = label("tlab", sectionC_, 2);
  Symbol* tlab2 = label("tlab2", sectionC_, 8);
  // Section B lies at 0x1000; plab2 at 0x1008. Negative numbers print in hex.
  sectionB_->sectionSymbol->valueExpression = num(0x1000);
  Symbol* plab2 = label("plab2", sectionB_, 8);
  Symbol* ext = external("ext");
  // The flags are ORed in, so bits that symbol() has already set in flags[0] stay.
  auto equate = [&](const char* name, OrbaExpression* value) {
    Symbol* made = symbol(name, value);
    made->flags[0] |= Symbol::kEquate | Symbol::kDefined;
    return made;
  };
  // Both labels lie in section C, so the section drops out: 8 - 2 = 6.
  Symbol* distance = equate("X", bin(sym(tlab2), OP_subtract, sym(tlab)));
  Symbol* negative = equate("D", bin(sym(rlab), OP_subtract, sym(rlab2)));
  // D is 4 - 8 = -4, so Y comes to tlab2 - 4, reached through two equates.
  Symbol* viaTwo = equate("Y", bin(sym(negative), OP_add, sym(tlab2)));
  // plab2 counts as 0x1000 + 8, which makes Z rlab - 0x1008.
  Symbol* mixed = equate("Z", bin(sym(rlab), OP_subtract, sym(plab2)));

  struct Case {
    const char* what;
    OrbaExpression* expression;
    const char* form;
  };
  // Negative sums are expected as 64-bit two's complement: 0x40 - 0x1008 is -0xFC8, printed as
  // 0xFFFFFFFFFFFFF038.
  const Case cases[] = {
      {"a label alone", sym(rlab), "rlab"},
      {"an equate of a difference, then the label", bin(sym(distance), OP_add, sym(rlab)), "(rlab + 6)"},
      {"the label, then the equate", bin(sym(rlab), OP_add, sym(distance)), "(rlab + 6)"},
      {"the difference written in place", bin(bin(sym(tlab2), OP_subtract, sym(tlab)), OP_add, sym(rlab)),
       "(rlab + 6)"},
      {"a + 0 in the middle", bin(bin(sym(distance), OP_add, num(0)), OP_add, sym(rlab)), "(rlab + 6)"},
      {"two links to a label of another section", sym(viaTwo), "(tlab2 + 0xFFFFFFFFFFFFFFFC)"},
      {"an external plus a difference", bin(sym(ext), OP_add, sym(distance)), "(ext + 6)"},
      {"a label less a placed label", bin(sym(rlab), OP_subtract, sym(plab2)), "(rlab + 0xFFFFFFFFFFFFEFF8)"},
      {"a number less a placed label, plus a label",
       bin(bin(num(0x40), OP_subtract, sym(plab2)), OP_add, sym(rlab)), "(rlab + 0xFFFFFFFFFFFFF038)"},
      {"the same through an equate", bin(sym(mixed), OP_add, num(2)), "(rlab + 0xFFFFFFFFFFFFEFFA)"},
      {"a placed label plus a number stays a label of its section", bin(sym(plab2), OP_add, num(4)),
       "(plab2 + 4)"},
      {"a placed label plus a difference", bin(sym(plab2), OP_add, sym(distance)), "(plab2 + 6)"},
      {"two placed labels are a number", bin(sym(plab2), OP_subtract, bin(sym(plab2), OP_subtract, num(8))),
       "8"},
      {"a relocatable label negated", bin(sym(plab2), OP_subtract, sym(rlab)), "none"},
      {"a relocatable label twice", bin(sym(rlab), OP_add, sym(mixed)), "none"},
      {"two relocatable sections", bin(sym(rlab), OP_add, sym(tlab)), "none"},
      {"a number", num(5), "none"},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT_EQ, so the trace is what names the failing row.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printed(oneRecordForm(c.expression)), c.form);
  }
}

}  // namespace
