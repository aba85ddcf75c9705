// The terms of a reading past its inline ones live in a tree that copies share: a copy
// that changes, adds or drops a term copies only the nodes on the way to it, and every
// other copy keeps its terms as they were. The terms keep the order a sum gives them: a
// term that cancels leaves, and the terms after it keep their order (a term that comes
// back comes last). Held against a plain array of terms summed the same way.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "flow/Symbol.h"

namespace {

using Term = LinearValue::Term;

// Symbols the terms name: plain symbols of no section, made as the tests ask for them.
// A change of a term asks whether it is a section's own.
std::deque<Symbol>& symbols() {
  static std::deque<Symbol> made;
  return made;
}
Symbol* atom(int index) {
  while (symbols().size() <= static_cast<size_t>(index)) symbols().emplace_back("t", 0);
  return &symbols()[static_cast<size_t>(index)];
}
// The number atom() made the symbol for.
int indexOf(const Symbol* symbol) {
  for (size_t index = 0; index < symbols().size(); ++index)
    if (&symbols()[index] == symbol) return static_cast<int>(index);
  return -1;
}

// The sum as a plain array: LinearValue::add's rule, term by term.
struct Model {
  std::vector<Term> terms;
  void add(const std::vector<Term>& other, int64_t factor) {
    for (const Term& term : other) {
      int64_t coefficient = static_cast<int64_t>(static_cast<uint64_t>(term.coefficient) * static_cast<uint64_t>(factor));
      size_t found = 0;
      while (found < terms.size() && terms[found].atom != term.atom) ++found;
      if (found < terms.size()) {
        Term& known = terms[found];
        known.coefficient = static_cast<int64_t>(static_cast<uint64_t>(known.coefficient) + static_cast<uint64_t>(coefficient));
        if (!known.witness) known.witness = term.witness;
        if (known.coefficient == 0) terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(found));
      } else if (coefficient != 0) {
        terms.push_back({term.atom, term.witness, coefficient});
      }
    }
  }
};

LinearValue reading(const std::vector<Term>& terms) {
  LinearValue value = LinearValue::number(0);
  for (const Term& term : terms) {
    LinearValue one = LinearValue::of(term.atom);
    one.terms.put(0, {term.atom, term.witness, 1});
    value.add(one, term.coefficient);
  }
  return value;
}

std::string text(const std::vector<Term>& terms) {
  std::string out;
  for (const Term& term : terms)
    out += std::to_string(indexOf(term.atom)) + "*" + std::to_string(term.coefficient) + " ";
  return out;
}

// The reading's terms in order, past its empty places.
std::vector<Term> termsOf(const LinearValue& value) {
  std::vector<Term> terms;
  for (int index = 0; index < value.end(); ++index)
    if (value.terms[index].atom) terms.push_back(value.terms[index]);
  return terms;
}

std::string text(const LinearValue& value) { return text(termsOf(value)); }

std::vector<Term> run(int first, int count, int64_t coefficient = 1) {
  std::vector<Term> terms;
  for (int index = first; index < first + count; ++index) terms.push_back({atom(index), atom(index), coefficient});
  return terms;
}

TEST(TermTree, ACopyThatChangesATermCopiesOnlyTheWayToIt) {
  struct Case {
    const char* what;
    int length;                // terms of the reading copied
    std::vector<Term> change;  // added to the copy
    uint64_t mostCopied;       // terms copied from the shared tree
  };
  const Case cases[] = {
      {"a term's coefficient changes, first in the tree", 200, {{atom(4), atom(4), 5}}, 4},
      {"a term's coefficient changes, deep in the tree", 200, {{atom(97), atom(97), -3}}, 4},
      {"a term cancels: the terms after it keep their order", 200, {{atom(60), atom(60), -1}}, 4},
      {"the last term cancels", 200, {{atom(199), atom(199), -1}}, 4},
      {"an inline term cancels: a term of the tree moves inline", 200, {{atom(1), atom(1), -1}}, 4},
      {"inline terms cancel one after another: the tree's first terms move inline", 200,
       {{atom(0), atom(0), -1}, {atom(1), atom(1), -1}, {atom(2), atom(2), -1}, {atom(4), atom(4), -1},
        {atom(5), atom(5), -1}, {atom(3), atom(3), -1}},
       24},
      {"a term cancels and comes back: it comes last", 200, {{atom(60), atom(60), -1}, {atom(60), atom(60), 3}}, 8},
      {"a term added, then cancelled, then another added", 200,
       {{atom(300), atom(300), 1}, {atom(300), atom(300), -1}, {atom(301), atom(301), 2}}, 8},
      {"a term added after a cancel, where the original holds its own", 200,
       {{atom(199), atom(199), -1}, {atom(302), atom(302), 1}}, 8},
      {"terms cancel down to the inline ones", 6, {{atom(5), atom(5), -1}, {atom(4), atom(4), -1}}, 8},
      {"a witness comes where the term had none", 200, {{atom(50), atom(7), 0}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Term> terms = run(0, c.length);
    // A term with no witness, where the reading is that long.
    if (terms.size() > 50) terms[50].witness = nullptr;
    LinearValue original = reading(terms);
    ASSERT_EQ(text(original), text(terms));
    Model model{terms};
    model.add(c.change, 1);
    const ReadingWorkCounts before = readingWorkCounts();
    LinearValue copy = original;
    for (const Term& term : c.change) {
      LinearValue one = LinearValue::of(term.atom);
      one.terms.put(0, term);
      one.count = 1;
      LinearValue step = copy;
      step.add(one, 1);
      copy = step;
    }
    const ReadingWorkCounts after = readingWorkCounts();
    EXPECT_EQ(text(copy), text(model.terms));
    std::vector<Term> held = termsOf(copy);
    ASSERT_EQ(held.size(), model.terms.size());
    for (size_t index = 0; index < held.size(); ++index)
      EXPECT_EQ(held[index].witness, model.terms[index].witness) << index;
    EXPECT_EQ(text(original), text(terms));
    EXPECT_LE(after.termsCopied - before.termsCopied, c.mostCopied);
    // A few nodes a level, the tree's and its index's.
    EXPECT_LE(after.nodesCopied - before.nodesCopied, 24u * c.change.size());
  }
}

// Random sums over a family of copies, each made from an earlier one: every copy reads
// what the plain array reads, before and after the others change.
TEST(TermTree, EveryCopyKeepsItsTermsWhateverTheOthersDo) {
  std::mt19937 random(83);
  std::vector<LinearValue> values = {reading(run(0, 40))};
  std::vector<Model> models = {{run(0, 40)}};
  const ReadingWorkCounts before = readingWorkCounts();
  int operations = 0;
  for (int round = 0; round < 3000; ++round) {
    size_t from = random() % values.size();
    LinearValue value = values[from];
    Model model = models[from];
    int terms = 1 + static_cast<int>(random() % 3);
    for (int index = 0; index < terms; ++index) {
      // Most terms are new or cancel one lately added; some change any.
      int pick = static_cast<int>(random() % 10) < 6 ? 40 + static_cast<int>(random() % 400)
                                                      : static_cast<int>(random() % 440);
      int64_t coefficient = static_cast<int64_t>(random() % 5) - 2;
      if (random() % 3 == 0) {
        for (const Term& known : model.terms)
          if (known.atom == atom(pick)) coefficient = -known.coefficient;
      }
      std::vector<Term> one = {{atom(pick), atom(pick), 1}};
      LinearValue term = LinearValue::of(atom(pick));
      value.add(term, coefficient);
      model.add(one, coefficient);
      ++operations;
    }
    values.push_back(value);
    models.push_back(model);
  }
  const ReadingWorkCounts after = readingWorkCounts();
  for (size_t index = 0; index < values.size(); ++index) {
    ASSERT_EQ(text(values[index]), text(models[index].terms)) << "copy " << index;
    // Each term is found where the reading holds it, through the tree's index.
    for (const Term& term : models[index].terms) {
      int found = -1;
      for (int at = 0; at < values[index].end() && found < 0; ++at)
        if (values[index].terms[at].atom == term.atom) found = at;
      ASSERT_GE(found, 0);
      if (found >= LinearValue::Terms::kInline) {
        ASSERT_EQ(values[index].terms.findSpilled(term.atom), found - LinearValue::Terms::kInline) << "copy " << index;
      }
    }
    ASSERT_EQ(values[index].count, static_cast<int>(models[index].terms.size()));
  }
  // Each term added, changed or dropped copies a leaf or two, whatever the length.
  EXPECT_LE(after.termsCopied - before.termsCopied, 8u * operations);
}

// A chain whose every link cancels a term near its start and adds one at its end: the
// terms after the one cancelled keep their order, and a link copies the few nodes on the
// way to the places it changes, however long the chain: no link but one that closes up
// the places left empty (TermsThatCancelAndComeBack...) moves the terms after.
TEST(TermTree, CancellingNearTheStartCostsTheTreesHeightNotTheTermsAfter) {
  struct Case {
    const char* what;
    int cancelled;  // which of the reading's terms each link cancels
  };
  const Case cases[] = {{"the first term, inline", 0}, {"the last inline term", 3}, {"the tree's first term", 4},
                        {"a term in the tree", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int links : {1000, 16000}) {
      LinearValue value = reading(run(0, 40));
      std::deque<int> model;
      for (int index = 0; index < 40; ++index) model.push_back(index);
      const ReadingWorkCounts before = readingWorkCounts();
      for (int link = 0; link < links; ++link) {
        LinearValue next = value;
        int gone = model[static_cast<size_t>(c.cancelled)];
        next.add(LinearValue::of(atom(gone)), -1);
        next.add(LinearValue::of(atom(40 + link)), 1);
        model.erase(model.begin() + c.cancelled);
        model.push_back(40 + link);
        value = next;
      }
      const ReadingWorkCounts after = readingWorkCounts();
      std::vector<Term> expected;
      for (int index : model) expected.push_back({atom(index), atom(index), 1});
      ASSERT_EQ(text(value), text(expected)) << links;
      ASSERT_EQ(value.count, 40);
      EXPECT_LE(after.termsCopied - before.termsCopied, 12u * static_cast<uint64_t>(links)) << links;
      EXPECT_LE(after.nodesCopied - before.nodesCopied, 40u * static_cast<uint64_t>(links)) << links;
    }
  }
}

// A value whose terms cancel and come back round after round, as a chain that adds one
// snapshot and takes the next away makes it: the places the cancelled terms leave are
// closed up once they outnumber the terms, which keep their order, so the value holds at
// most twice the places it has terms, however many rounds it went through; closing up
// moves each term once per cancel at most.
TEST(TermTree, TermsThatCancelAndComeBackLeaveAtMostTwiceTheirPlaces) {
  struct Case {
    const char* what;
    int terms;   // the value's terms
    int stride;  // each round cancels every stride-th of them from `first`, then adds them back
    int first;
  };
  const Case cases[] = {{"every other term", 200, 2, 0},
                        {"every term past the inline ones", 200, 1, 4},
                        {"one term in ten, from the tree", 600, 10, 7},
                        {"every third of a short value", 13, 3, 1},
                        {"the last term alone", 50, 50, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Term> start = run(2000, c.terms);
    LinearValue value = reading(start);
    Model model;
    model.add(start, 1);
    const uint64_t before = readingWorkCounts().termsClosedUp;
    uint64_t cancels = 0;
    for (int round = 0; round < 300; ++round) {
      std::vector<Term> cancelled;
      for (int at = c.first; at < c.terms; at += c.stride) cancelled.push_back(model.terms[static_cast<size_t>(at)]);
      value.add(reading(cancelled), -1);
      model.add(cancelled, -1);
      ASSERT_LE(value.end(), 2 * value.count + 8) << "round " << round << ", cancelled";
      value.add(reading(cancelled), 1);
      model.add(cancelled, 1);
      ASSERT_LE(value.end(), 2 * value.count + 8) << "round " << round << ", back";
      cancels += cancelled.size();
    }
    ASSERT_EQ(text(value), text(model.terms));
    EXPECT_LE(readingWorkCounts().termsClosedUp - before, cancels);
  }
}

}  // namespace
