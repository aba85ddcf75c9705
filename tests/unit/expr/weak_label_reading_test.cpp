// How a reading treats defined weak labels: a weak label less a place of its section is
// a distance, and what is left of the weak labels stays a weak label, which another
// module may define instead.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "reloc_fixture.h"

namespace {

class WeakLabelReading : public RelocTest {
 protected:
  // The reading as "name*coefficient ..." in name order, then the number.
  static std::string text(const LinearValue& value) {
    if (value.status != LinearValue::kLinear) return "not linear";
    std::vector<std::string> terms;
    for (int index = 0; index < value.count; ++index)
      terms.push_back(std::string(value.terms[index].atom->name) + "*" +
                      std::to_string(value.terms[index].coefficient));
    std::sort(terms.begin(), terms.end());
    std::string out;
    for (const std::string& term : terms) out += term + " ";
    return out + std::to_string(value.constant);
  }
};

TEST_F(WeakLabelReading, DistancesFoldAndTheLeftoverStaysWeak) {
  // Section A: l1 at 0x10, w1 (weak) at 0x20, w2 (weak) at 0x24, l2 at 0x30; c in C.
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* w1 = label("w1", sectionA_, 0x20);
  w1->flags[1] |= Symbol::kWeak;
  Symbol* w2 = label("w2", sectionA_, 0x24);
  w2->flags[1] |= Symbol::kWeak;
  Symbol* l2 = label("l2", sectionA_, 0x30);
  Symbol* c = label("c", sectionC_, 8);
  Symbol* u = symbol("u");
  u->flags[1] |= Symbol::kWeak;
  // An equate of a distance from a weak label: the number 0x10 wherever it is used.
  Symbol* distance = symbol("distance", bin(sym(w1), OP_subtract, sym(l1)));
  distance->flags[0] |= Symbol::kDefined | Symbol::kEquate;
  Symbol* weakEquate = symbol("weakEquate", bin(sym(w1), OP_add, num(2)));
  weakEquate->flags[0] |= Symbol::kDefined | Symbol::kEquate;

  struct Case {
    const char* what;
    std::function<OrbaExpression*()> build;
    const char* reading;  // after placeWeakLabels
  };
  const Case cases[] = {
      {"the weak label alone", [&] { return sym(w1); }, "w1*1 0"},
      {"plus another section's label less itself",
       [&] { return bin(bin(sym(w1), OP_add, sym(c)), OP_subtract, sym(c)); }, "w1*1 0"},
      {"less a label of its section", [&] { return bin(sym(w1), OP_subtract, sym(l1)); }, "16"},
      {"a label less it", [&] { return bin(sym(l2), OP_subtract, sym(w1)); }, "16"},
      {"two weak labels apart", [&] { return bin(sym(w1), OP_subtract, sym(w2)); }, "-4"},
      {"twice, less a label: the weak label plus the distance",
       [&] { return bin(bin(sym(w1), OP_add, sym(w1)), OP_subtract, sym(l2)); }, "w1*1 -16"},
      {"two weak labels less a label: the first stays",
       [&] { return bin(bin(sym(w1), OP_add, sym(w2)), OP_subtract, sym(l1)); }, "w1*1 20"},
      {"a distance of weak labels beside a label is that label's place",
       [&] { return bin(bin(sym(w1), OP_subtract, sym(w2)), OP_add, sym(l1)); }, "A*1 12"},
      {"twice with nothing to measure from stays twice",
       [&] { return bin(sym(w1), OP_multiply, num(2)); }, "w1*2 0"},
      {"plus a label of its section: the weak label beside the place",
       [&] { return bin(sym(w1), OP_add, sym(l1)); }, "A*1 w1*1 16"},
      {"two weak labels taken the same way both stay",
       [&] { return bin(sym(w1), OP_add, sym(w2)); }, "w1*1 w2*1 0"},
      {"twice, less the other weak label: one stays",
       [&] { return bin(bin(sym(w1), OP_multiply, num(2)), OP_subtract, sym(w2)); }, "w1*1 -4"},
      {"less two labels: the section's start taken away once",
       [&] { return bin(bin(sym(w1), OP_subtract, sym(l1)), OP_subtract, sym(l2)); }, "A*-1 -32"},
      {"an equate of a distance is its number beside a label",
       [&] { return bin(sym(l2), OP_subtract, sym(distance)); }, "A*1 32"},
      {"an equate of the weak label plus a number stays the weak label",
       [&] { return bin(sym(weakEquate), OP_add, num(1)); }, "w1*1 3"},
      {"a weak symbol without a definition is a term of its own",
       [&] { return bin(sym(u), OP_subtract, sym(l1)); }, "A*-1 u*1 -16"},
  };
  for (const Case& test : cases) {
    LinearValue value = linearValueOf(test.build());
    value.placeWeakLabels();
    EXPECT_EQ(text(value), test.reading) << test.what;
  }
}

}  // namespace
