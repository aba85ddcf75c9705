// The label a settled section's term is written with: the witness of the label after
// the last one at which the term, taking the section's weak labels' coefficients in
// turn, comes to 0. Each weak label here lies where a label of its own lies, and that
// label is its witness, so the witness names the one weak label that brought the term
// back. The search reads the same labels whether the reading's tree keeps its sums or
// not, and must give the same witness either way, wherever that label lies.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "reloc_fixture.h"
#include "util/WrapArithmetic.h"

namespace {

std::string numbered(const std::string& name, int first, int second = -1) {
  std::string out = name + std::to_string(first);
  return second < 0 ? out : out + "_" + std::to_string(second);
}

// Far past the inline terms: the tree has two levels of branches over its leaves.
constexpr int kLinks = 60;

class WeakWitnessSearch : public RelocTest {
 protected:
  // A weak label at the place of a label of its own, which is its witness.
  Symbol* weakBeside(const std::string& name, Section* in, int64_t offset) {
    Symbol* place = label(("p" + name).c_str(), in, offset);
    Symbol* made = symbol(name.c_str(), sym(place));
    made->flags[0] |= Symbol::kDefined;
    made->flags[1] |= Symbol::kWeak;
    made->flags[2] |= Symbol::kRelocatable;
    made->section = in;
    besides_[made] = place;
    offsets_[made] = offset;
    return made;
  }
  Symbol* weak(const std::string& name, Section* in, int64_t offset) {
    Symbol* made = label(name.c_str(), in, offset);
    made->flags[1] |= Symbol::kWeak;
    offsets_[made] = offset;
    return made;
  }
  Symbol* equate(const std::string& name, OrbaExpression* value) {
    Symbol* made = symbol(name.c_str(), value);
    made->flags[0] |= Symbol::kDefined | Symbol::kEquate;
    return made;
  }
  // A symbol's name, "none" for null, so that a wrong witness reads as the label it is.
  static std::string name(const Symbol* symbol) { return symbol ? symbol->name : "none"; }
  static const WeakLabelGroup* groupOf(const SummedReading& summed, const Symbol* section) {
    for (const WeakLabelGroup& group : summed.groups)
      if (group.section == section) return &group;
    return nullptr;
  }

  std::map<const Symbol*, Symbol*> besides_;
  std::map<const Symbol*, int64_t> offsets_;
};

// The labels a link adds, each times its coefficient, in their order.
using Added = std::vector<std::pair<Symbol*, int64_t>>;

TEST_F(WeakWitnessSearch, EveryChainShapeGivesItsLabelKeptOrNot) {
  // Section A: G at 2, weak u<k> at 0x10 + 8k and v<k> 4 further, each beside a label
  // pu<k>, pv<k>; section C: weak x<k>, y<k> 4 apart, whose distances are numbers.
  Symbol* g = label("G", sectionA_, 2);
  std::vector<Symbol*> u;
  std::vector<Symbol*> v;
  std::vector<Symbol*> x;
  std::vector<Symbol*> y;
  for (int k = 0; k <= kLinks; ++k) {
    u.push_back(weakBeside(numbered("u", k), sectionA_, 0x10 + 8 * k));
    v.push_back(weakBeside(numbered("v", k), sectionA_, 0x14 + 8 * k));
    x.push_back(weak(numbered("x", k), sectionC_, 8 * k));
    y.push_back(weak(numbered("y", k), sectionC_, 4 + 8 * k));
  }
  using Part = std::function<Added(int)>;
  auto labels = [&](int64_t a, int64_t b) -> Part {
    return [&, a, b](int k) {
      Added added;
      if (a) added.push_back({u[k], a});
      if (b) added.push_back({v[k], b});
      return added;
    };
  };
  Part otherPair = [&](int k) { return Added{{y[k], 1}, {x[k], -1}}; };
  // `first` at the first link, `last` at the last, `middle` between.
  auto ends = [](Part first, Part middle, Part last) -> Part {
    return [=](int k) { return k == 1 ? first(k) : k == kLinks ? last(k) : middle(k); };
  };
  // C's pairs, then -u<m-1> (A's term 1 before it) and +2*v<m> (0 before it: back
  // there), then -u+v (2 and 1 before them), ending at -u<N>.
  auto backAt = [&](int m) -> Part {
    return [&, m](int k) {
      if (k < m - 1) return otherPair(k);
      if (k == m - 1 || k == kLinks) return labels(-1, 0)(k);
      if (k == m) return labels(0, 2)(k);
      return labels(-1, 1)(k);
    };
  };
  constexpr int64_t kQuarter = INT64_C(0x4000000000000000);
  struct Case {
    const char* what;
    Part part;
    Symbol* back;  // the weak label that brings A's term back; null: none does
  };
  const Case cases[] = {
      {"leaves at the first link, C's pairs between, comes back only at the last",
       ends(labels(-1, 0), otherPair, labels(0, 1)), v[kLinks]},
      {"-1 or 1 before every label, 0 only before the last one", ends(labels(-2, 0), labels(-2, 2), labels(1, 1)),
       v[kLinks]},
      {"comes back at the last link's first label, which takes it away from 0 again",
       ends(labels(-1, 0), otherPair, labels(2, -1)), u[kLinks]},
      {"comes back at the 12th link and never after", backAt(12), v[12]},
      {"comes back five links before the last and never after", backAt(kLinks - 5), v[kLinks - 5]},
      {"comes back at the tree's first term", backAt(3), v[3]},
      {"comes back among the inline terms; the tree's labels keep it at 1 and 3",
       ends(labels(-1, 1), labels(-2, 2), labels(-2, 2)), v[1]},
      {"comes back at every pair: the last pair's", labels(-1, 1), v[kLinks]},
      {"never leaves: the label it came with", labels(1, -1), nullptr},
      // 2^62 four times over two links adds nothing, and sums past every bound the
      // nodes keep: each node that holds such labels is searched.
      {"coefficients that wrap, 0 only before the last label",
       ends(labels(-2, 0), labels(kQuarter, kQuarter), labels(1, 1)), v[kLinks]},
  };
  static_assert(kLinks % 2 == 0, "the wrapping links pair up");
  int round = 0;
  for (const Case& c : cases) {
    // Used only at the end, the sums are made for that use; used at every link, each
    // use goes on from those the one before kept.
    for (bool everyLink : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (everyLink ? ", used at every link" : ""));
      Symbol* link = equate(numbered("e", round, 0), sym(g));
      int64_t number = 2;
      for (int k = 1; k <= kLinks; ++k) {
        OrbaExpression* value = sym(link);
        for (const auto& [label, coefficient] : c.part(k)) {
          OrbaExpression* term = coefficient == 1 ? sym(label) : bin(sym(label), OP_multiply, num(coefficient));
          value = bin(value, OP_add, term);
          number = wrapAdd(number, wrapMul(offsets_[label], coefficient));
        }
        link = equate(numbered("e", round, k), value);
        if (everyLink) useOf(linearValueOfSymbol(link));
      }
      ++round;
      LinearValue reading = linearValueOfSymbol(link);
      ASSERT_EQ(reading.status, LinearValue::kLinear);
      ASSERT_NE(reading.terms.tree(), nullptr);
      const Symbol* witness = c.back ? besides_[c.back] : nullptr;

      SummedReading kept;
      ASSERT_TRUE(kept.readKept(reading));
      const WeakLabelGroup* keptGroup = groupOf(kept, sectionA_->sectionSymbol);
      ASSERT_NE(keptGroup, nullptr);
      EXPECT_EQ(keptGroup->ownCoefficient, 1);
      EXPECT_EQ(name(kept.returnWitness(*keptGroup, keptGroup->ownCoefficient)), name(witness)) << "kept sums";

      SummedReading all;
      all.readAll(reading);
      const WeakLabelGroup* allGroup = groupOf(all, sectionA_->sectionSymbol);
      ASSERT_NE(allGroup, nullptr);
      EXPECT_EQ(name(all.returnWitness(*allGroup, allGroup->ownCoefficient)), name(witness)) << "every term";

      ValueUse use = useOf(reading);
      ASSERT_EQ(use.kind, ValueUse::kOneTerm);
      EXPECT_EQ(name(use.term.atom), "A");
      EXPECT_EQ(use.term.coefficient, 1);
      EXPECT_EQ(name(use.term.witness), name(witness ? witness : g));
      EXPECT_EQ(use.number, number);
      EXPECT_FALSE(use.keepsWeakLabel);
    }
  }
}

}  // namespace
