// The rule for defined weak labels, as one table: per section, the net coefficient w of
// its weak labels against that of its other labels, o. When w is 0 or the two have
// opposite signs the weak labels are their places; otherwise each stays a reference to
// itself, which another module may define instead. Neither the order or grouping of the
// terms nor an equate written for a part changes the outcome. Read as a use reads it.
#include <functional>
#include <string>

#include "expr/LinearValue.h"
#include "reloc_fixture.h"

namespace {

class WeakLabelReading : public RelocTest {
 protected:
  // What a use of the reading writes, as production reads it (useOf): the number, one
  // term taken once and the number beside it, or "more" (terms no one record carries)
  // and the number; " weak" where a defined weak label stays a reference of its own.
  static std::string text(const ValueUse& use) {
    std::string out;
    switch (use.kind) {
      case ValueUse::kNone: return "not linear";
      case ValueUse::kNumber: out = std::to_string(use.number); break;
      case ValueUse::kOneTerm:
        out = std::string(use.term.atom->name) + "*" + std::to_string(static_cast<int64_t>(use.term.coefficient)) +
              " " + std::to_string(use.number);
        break;
      case ValueUse::kMore: out = "more " + std::to_string(use.number); break;
    }
    return use.keepsWeakLabel ? out + " weak" : out;
  }
};

TEST_F(WeakLabelReading, OneRuleForEveryShape) {
  // Section A: l1 at 0x10, w1..w4 (weak) at 0x20, 0x24, 0x28 and 0x2c, l2 at 0x30; c in C.
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* w1 = label("w1", sectionA_, 0x20);
  Symbol* w2 = label("w2", sectionA_, 0x24);
  Symbol* w3 = label("w3", sectionA_, 0x28);
  Symbol* w4 = label("w4", sectionA_, 0x2c);
  for (Symbol* weak : {w1, w2, w3, w4}) weak->flags[1] |= Symbol::kWeak;
  Symbol* l2 = label("l2", sectionA_, 0x30);
  Symbol* c = label("c", sectionC_, 8);
  Symbol* u = symbol("u");
  u->flags[1] |= Symbol::kWeak;
  // An equate of a distance from a weak label, and one of the weak label plus a number.
  Symbol* distance = symbol("distance", bin(sym(w1), OP_subtract, sym(l1)));
  distance->flags[0] |= Symbol::kDefined | Symbol::kEquate;
  Symbol* weakEquate = symbol("weakEquate", bin(sym(w1), OP_add, num(2)));
  weakEquate->flags[0] |= Symbol::kDefined | Symbol::kEquate;
  OrbaExpression* const huge = num(INT64_MIN);

  struct Case {
    const char* what;
    std::function<OrbaExpression*()> build;
    const char* use;  // what a use writes
  };
  const Case cases[] = {
      {"the weak label alone stays", [&] { return sym(w1); }, "w1*1 0 weak"},
      {"plus another section's label less itself",
       [&] { return bin(bin(sym(w1), OP_add, sym(c)), OP_subtract, sym(c)); }, "w1*1 0 weak"},
      {"less a label of its section: a distance", [&] { return bin(sym(w1), OP_subtract, sym(l1)); }, "16"},
      {"a label less it", [&] { return bin(sym(l2), OP_subtract, sym(w1)); }, "16"},
      {"two weak labels apart", [&] { return bin(sym(w1), OP_subtract, sym(w2)); }, "-4"},
      {"four weak labels that pair, beside two labels",
       [&] {
         return bin(bin(bin(bin(bin(sym(w1), OP_subtract, sym(w2)), OP_add, sym(w3)), OP_subtract, sym(w4)), OP_add,
                        sym(l1)),
                    OP_subtract, sym(l2));
       },
       "-40"},
      {"twice, less a label: w against o, places",
       [&] { return bin(bin(sym(w1), OP_add, sym(w1)), OP_subtract, sym(l2)); }, "A*1 16"},
      {"two weak labels less a label: places",
       [&] { return bin(bin(sym(w1), OP_add, sym(w2)), OP_subtract, sym(l1)); }, "A*1 52"},
      {"the same in the other order", [&] { return bin(bin(sym(w2), OP_add, sym(w1)), OP_subtract, sym(l1)); },
       "A*1 52"},
      {"the same grouped otherwise", [&] { return bin(sym(w1), OP_subtract, bin(sym(l1), OP_subtract, sym(w2))); },
       "A*1 52"},
      {"a distance of weak labels beside a label is that label's place",
       [&] { return bin(bin(sym(w1), OP_subtract, sym(w2)), OP_add, sym(l1)); }, "A*1 12"},
      {"a label less a distance to the weak label: the weak label stays",
       [&] { return bin(sym(l1), OP_subtract, bin(sym(l2), OP_subtract, sym(w1))); }, "w1*1 -32 weak"},
      {"twice with nothing to measure from stays twice", [&] { return bin(sym(w1), OP_multiply, num(2)); },
       "more 0 weak"},
      {"plus a label of its section: both stay", [&] { return bin(sym(w1), OP_add, sym(l1)); }, "more 16 weak"},
      {"two weak labels taken the same way both stay", [&] { return bin(sym(w1), OP_add, sym(w2)); },
       "more 0 weak"},
      {"twice, less the other weak label: both stay",
       [&] { return bin(bin(sym(w1), OP_multiply, num(2)), OP_subtract, sym(w2)); }, "more 0 weak"},
      {"less two labels: places",
       [&] { return bin(bin(sym(w1), OP_subtract, sym(l1)), OP_subtract, sym(l2)); }, "more -32"},
      {"an equate of a distance: the whole value decides",
       [&] { return bin(sym(l2), OP_subtract, sym(distance)); }, "A*1 32"},
      {"an equate of a distance beside nothing else of its section",
       [&] { return bin(sym(c), OP_add, sym(distance)); }, "C*1 24"},
      {"an equate of the weak label plus a number stays the weak label",
       [&] { return bin(sym(weakEquate), OP_add, num(1)); }, "w1*1 3 weak"},
      // o = 2^63 + 1 and w = -2^63 wrap to two negative numbers, but their wrapped sum, 1,
      // is smaller than either: they pair, as the exact values would.
      {"coefficients of 2^63 pair as their wrapped sum says",
       [&] {
         return bin(bin(bin(sym(l2), OP_multiply, huge), OP_subtract, bin(sym(w1), OP_multiply, huge)), OP_add,
                    sym(l1));
       },
       "A*1 16"},
      {"a weak label whose coefficient wraps to 0 drops out",
       [&] { return bin(bin(bin(sym(w1), OP_multiply, huge), OP_multiply, num(2)), OP_add, sym(l1)); }, "A*1 16"},
      {"two weak labels at 2^62 times 4 add nothing",
       [&] {
         return bin(bin(bin(sym(w1), OP_multiply, num(INT64_C(0x4000000000000000))), OP_multiply, num(4)), OP_add,
                    bin(bin(sym(w2), OP_multiply, num(INT64_C(0x4000000000000000))), OP_multiply, num(4)));
       },
       "0"},
      {"a weak symbol without a definition is a term of its own",
       [&] { return bin(sym(u), OP_subtract, sym(l1)); }, "more -16"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(text(useOf(linearValueOf(test.build()))), test.use) << test.what;
}

}  // namespace
