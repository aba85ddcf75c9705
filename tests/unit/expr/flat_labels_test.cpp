// Labels gathered flat for a witness keep what merging the terms gives them: a label
// whose coefficient comes to 0 leaves, the others keep their order, and one that comes
// back comes last, with its coefficient wrapping at 64 bits and the first witness met.
// Held against a plain array summed by that rule and against the reading's own sum,
// over seeded mixes of adds, cancels and returns, one label at a time, a gathered set at
// a time and a reading at a time.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "flow/Symbol.h"

namespace {

using Term = LinearValue::Term;

struct Symbols {
  std::deque<Symbol> made;
  Symbol* at(int index) {
    while (made.size() <= static_cast<size_t>(index)) made.emplace_back("l", 0);
    return &made[static_cast<size_t>(index)];
  }
  int indexOf(const Symbol* symbol) const {
    for (size_t index = 0; index < made.size(); ++index)
      if (&made[index] == symbol) return static_cast<int>(index);
    return -1;
  }
};

int64_t wrapped(int64_t a, int64_t b, bool product) {
  const uint64_t x = static_cast<uint64_t>(a);
  const uint64_t y = static_cast<uint64_t>(b);
  return static_cast<int64_t>(product ? x * y : x + y);
}

// The rule, on a plain array.
struct Model {
  std::vector<Term> terms;
  void add(const Term& term, int64_t factor) {
    const int64_t coefficient = wrapped(term.coefficient, factor, true);
    for (size_t found = 0; found < terms.size(); ++found) {
      if (terms[found].atom != term.atom) continue;
      Term& known = terms[found];
      known.coefficient = wrapped(known.coefficient, coefficient, false);
      if (!known.witness) known.witness = term.witness;
      if (known.coefficient == 0) terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(found));
      return;
    }
    if (coefficient != 0) terms.push_back({term.atom, term.witness, coefficient});
  }
};

std::vector<Term> live(const std::vector<Term>& places) {
  std::vector<Term> terms;
  for (const Term& term : places)
    if (term.atom) terms.push_back(term);
  return terms;
}

std::vector<Term> termsOf(const LinearValue& value) {
  std::vector<Term> terms;
  for (int index = 0; index < value.end(); ++index)
    if (value.terms[index].atom) terms.push_back(value.terms[index]);
  return terms;
}

std::string text(const Symbols& symbols, const std::vector<Term>& terms) {
  std::string out;
  for (const Term& term : terms)
    out += std::to_string(symbols.indexOf(term.atom)) + "*" + std::to_string(term.coefficient) + "@" +
           std::to_string(symbols.indexOf(term.witness)) + " ";
  return out;
}

// The reading LinearValue::add makes of the same terms, one at a time.
void addToReading(LinearValue& value, const Term& term, int64_t factor) {
  LinearValue one = LinearValue::of(term.atom);
  one.terms.put(0, term);
  value.add(one, factor);
}

// The same labels summed three ways: flat, by the rule on a plain array, and as a reading.
struct SummedThreeWays {
  FlatLabels flat;
  Model model;
  LinearValue reading = LinearValue::number(0);
  void add(const Term& term, int64_t factor) {
    flat.add(term, factor);
    model.add(term, factor);
    addToReading(reading, term, factor);
  }
};

TEST(FlatLabels, AddingLabelsGivesTheOrderCoefficientsAndWitnessesMergingGives) {
  struct Case {
    const char* what;
    int labels;     // drawn from this many symbols
    int steps;      // labels added one at a time
    int coefficients;  // drawn from -coefficients .. coefficients
    bool extremes;  // coefficients at the ends of the 64-bit range too, so that sums wrap
  };
  const Case cases[] = {
      {"few labels that cancel and come back often", 3, 400, 1, false},
      {"a dozen labels, inline and past", 12, 2000, 2, false},
      {"hundreds of labels, most added once", 600, 3000, 3, false},
      {"sums that wrap at 64 bits", 8, 1500, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(seed);
      Symbols symbols;
      std::mt19937 draw(seed);
      SummedThreeWays sums;
      FlatLabels& flat = sums.flat;
      const Model& model = sums.model;
      for (int step = 0; step < c.steps; ++step) {
        Symbol* atom = symbols.at(static_cast<int>(draw() % static_cast<uint32_t>(c.labels)));
        // Now and then a witness of no symbol: the first one met afterwards stays.
        Symbol* witness = draw() % 7 == 0 ? nullptr : symbols.at(static_cast<int>(draw() % 50) + c.labels);
        int64_t coefficient = static_cast<int64_t>(draw() % static_cast<uint32_t>(2 * c.coefficients + 1)) -
                              c.coefficients;
        if (c.extremes && draw() % 3 == 0) coefficient = draw() % 2 ? INT64_MIN : INT64_MAX;
        const int64_t factors[] = {1, -1, 2, 0, 3};
        const int64_t factor = factors[draw() % 5];
        sums.add({atom, witness, coefficient}, factor);
        if (step % 97 == 0 || step + 1 == c.steps) {
          ASSERT_EQ(text(symbols, live(flat.places())), text(symbols, model.terms)) << step;
          ASSERT_EQ(text(symbols, termsOf(sums.reading)), text(symbols, model.terms)) << step;
          ASSERT_EQ(flat.count(), model.terms.size());
          for (int index = 0; index < c.labels; ++index) {
            bool held = false;
            for (const Term& known : model.terms) held = held || known.atom == symbols.at(index);
            ASSERT_EQ(flat.holds(symbols.at(index)), held) << index;
          }
        }
        if (step % 211 == 0) {
          // Closing up the places labels left changes nothing they hold.
          flat.closeUp();
          ASSERT_EQ(flat.places().size(), flat.count());
          ASSERT_EQ(text(symbols, flat.places()), text(symbols, model.terms)) << step;
        }
      }
      const LinearValue made = flat.reading();
      EXPECT_EQ(made.status, LinearValue::kLinear);
      EXPECT_EQ(made.count, static_cast<int>(model.terms.size()));
      EXPECT_EQ(text(symbols, termsOf(made)), text(symbols, model.terms));
    }
  }
}

// Labels added a gathered set at a time, or a reading at a time, as one label after
// another of it: the set's own order, including the places its cancelled labels left.
TEST(FlatLabels, AddingAWholeSetOrReadingAddsItsLabelsInTheirOrder) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    Symbols symbols;
    std::mt19937 draw(seed);
    SummedThreeWays into;
    for (int round = 0; round < 40; ++round) {
      SummedThreeWays part;
      const int size = 1 + static_cast<int>(draw() % 30);
      for (int step = 0; step < size; ++step)
        part.add({symbols.at(static_cast<int>(draw() % 40)), nullptr, static_cast<int64_t>(draw() % 5) - 2}, 1);
      const int64_t factor = round % 3 == 0 ? -1 : round % 3 == 1 ? 1 : 2;
      if (round % 2) {
        into.flat.add(part.flat, factor);
      } else {
        FlatLabels fromReading;
        fromReading.assign(part.reading);
        into.flat.add(fromReading, factor);
      }
      for (const Term& term : part.model.terms) into.model.add(term, factor);
      into.reading.add(part.reading, factor);
      ASSERT_EQ(text(symbols, live(into.flat.places())), text(symbols, into.model.terms)) << round;
      ASSERT_EQ(text(symbols, termsOf(into.reading)), text(symbols, into.model.terms)) << round;
    }
  }
}

// Labels taken from a reading that is no sum of terms (one that could hold no more)
// keep its labels and stay no sum; adding such a set stops the one it is added to, with
// the labels it held, as adding a reading that is no sum does.
TEST(FlatLabels, ASetTakenFromAReadingThatIsNoSumStopsWhatItIsAddedTo) {
  Symbols symbols;
  LinearValue notLinear = LinearValue::of(symbols.at(0));
  notLinear.status = LinearValue::kNotLinear;
  FlatLabels stopped;
  stopped.assign(notLinear);
  EXPECT_EQ(stopped.reading().status, LinearValue::kNotLinear);
  EXPECT_EQ(text(symbols, live(stopped.places())), "0*1@0 ");
  FlatLabels into;
  into.add({symbols.at(1), nullptr, 1}, 1);
  into.add(stopped, 1);
  into.add({symbols.at(2), nullptr, 1}, 1);
  EXPECT_EQ(into.reading().status, LinearValue::kNotLinear);
  EXPECT_EQ(text(symbols, live(into.places())), "1*1@-1 ");
}

}  // namespace
