// Whether a symbol is a place of a section, and its offset there, as jumps measure a
// target with no node made: a plain label answers from its own value, every other
// symbol from its one reading. Both ways must say what the reading says.
#include <cstdint>
#include <functional>

#include "expr/LinearValue.h"
#include "reloc_fixture.h"

namespace {

class PlaceInSection : public RelocTest {};

TEST_F(PlaceInSection, AnswersWhatTheReadingSays) {
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* l2 = label("l2", sectionA_, 0x18);
  Symbol* weak = weakLabel("wl", sectionA_, 0x20);
  Symbol* other = label("c1", sectionC_, 0x30);
  Symbol* placed = label("b1", sectionB_, 0x40);
  Symbol* ext = external("ext");
  struct Case {
    const char* what;
    std::function<Symbol*()> build;
    const Section* in;
    bool place;
    int64_t offset;
  };
  const Case cases[] = {
      {"a label of the section", [&] { return l1; }, sectionA_, true, 0x10},
      {"a label of another section", [&] { return other; }, sectionA_, false, 0},
      {"a weak label stays a reference of its own", [&] { return weak; }, sectionA_, false, 0},
      {"an external", [&] { return ext; }, sectionA_, false, 0},
      {"the section's own symbol, its start", [&] { return sectionA_->sectionSymbol; }, sectionA_, true, 0},
      {"a label of a placed section, in it", [&] { return placed; }, sectionB_, true, 0x40},
      {"an equate of a label plus a number", [&] { return equate("e1", bin(sym(l1), OP_add, num(2))); },
       sectionA_, true, 0x12},
      {"an equate of a chain", [&] { return equate("e2", sym(equate("e3", bin(sym(l2), OP_subtract, num(4))))); },
       sectionA_, true, 0x14},
      {"labels that cancel leave a label of the other section",
       [&] { return equate("e4", bin(bin(sym(other), OP_add, sym(l2)), OP_subtract, sym(l1))); }, sectionC_, true,
       0x38},
      {"a difference is a number, no place", [&] { return equate("e5", bin(sym(l2), OP_subtract, sym(l1))); },
       sectionA_, false, 0},
      {"a label taken twice", [&] { return equate("e6", bin(sym(l1), OP_add, sym(l1))); }, sectionA_, false, 0},
      {"an equate of the weak label", [&] { return equate("e7", bin(sym(weak), OP_add, num(4))); }, sectionA_,
       false, 0},
      {"the weak label measured against another", [&] { return equate("e8", bin(bin(sym(weak), OP_subtract, sym(weak)), OP_add, sym(l2))); },
       sectionA_, true, 0x18},
      {"an external that cancels", [&] { return equate("e9", bin(bin(sym(ext), OP_subtract, sym(ext)), OP_add, sym(l1))); },
       sectionA_, true, 0x10},
      {"a symbol with no value", [&] { return symbol("undefined"); }, sectionA_, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Symbol* target = c.build();
    int64_t offset = -1;
    bool place = placeInSection(target, c.in->sectionSymbol, offset);
    EXPECT_EQ(place, c.place);
    if (c.place) {
      EXPECT_EQ(offset, c.offset);
    }
    // The short way for labels, where it answers, says the same.
    int64_t labelOffset = -1;
    if (labelPlaceIn(target, c.in->sectionSymbol, labelOffset)) {
      EXPECT_TRUE(c.place);
      EXPECT_EQ(labelOffset, c.offset);
    }
    // The reading, asked directly, agrees.
    ValueUse use = useOf(linearValueOfSymbol(target));
    bool read = use.kind == ValueUse::kOneTerm && use.term.atom == c.in->sectionSymbol;
    EXPECT_EQ(read, c.place);
    if (read) {
      EXPECT_EQ(use.number, c.offset);
    }
  }
}

}  // namespace
