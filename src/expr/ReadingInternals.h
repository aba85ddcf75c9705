// What the files of the reading share among themselves and show no one else: the index
// of a long sum's terms, the sums kept with the shared terms, where a weak label lies,
// and the one weak rule that decides every use. LinearValue.h holds the design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "util/InlineVector.h"

class OrbaExpression;
class Section;
class Symbol;

// A label that the layout pass under way has not placed yet.
bool placedLate(const Symbol* label);

// Where each term of a long sum lies, so that adding to the sum finds a term without
// scanning it: a sum built term by term stays linear in its terms.
class TermIndex {
 public:
  explicit TermIndex(const LinearValue& sum);
  int find(const Symbol* atom) const {
    auto found = positions_.find(atom);
    return found == positions_.end() ? -1 : found->second;
  }
  void place(const Symbol* atom, int position) { positions_[atom] = position; }
  void drop(const Symbol* atom) { positions_.erase(atom); }

 private:
  std::unordered_map<const Symbol*, int> positions_;
};

// Scanning a sum for each term added costs the product of their counts: past this, an
// index of the sum costs less.
constexpr int64_t kScanWork = 64;

// LinearValue::add, with the sum's terms found through `index` when there is one.
bool addTerms(LinearValue& sum, const LinearValue& other, LinearValue::Coefficient factor, TermIndex* index);

// The position of the term of `atom` in the sum, -1 when it has none; through the index
// kept with long shared terms.
int findTerm(const LinearValue& sum, const Symbol* atom);
// What `finds` calls of findTerm on the sum cost, in terms compared or indexed: a short
// sum's terms are scanned, a long one's shared terms are indexed once, as far as they
// are not yet, and then found at a constant cost.
int64_t findWork(const LinearValue& sum, int64_t finds);

// Where a defined weak label lies in this module: its section's term once plus its
// offset, kept lean since the rule reads every weak label of a value at each use.
struct WeakPlace {
  Symbol* section;  // the section's own symbol
  Symbol* witness;  // what the section's term came with
  int64_t offset;
  int64_t late;
};

// False for any symbol that is no defined weak label with such a place. `ownValueOnly`
// is cleared where the place was read through other symbols' values.
bool weakLabelPlace(Symbol* atom, WeakPlace& place, bool* ownValueOnly = nullptr);

// The number a term stands for: the address of a placed section.
bool termNumber(Symbol* atom, int64_t& number);

// One section's defined weak labels in a reading, as the weak rule reads them: their
// sums, in the order of the terms, and the section's own term beside them.
struct WeakLabelGroup {
  Symbol* section;
  LinearValue::Coefficient weak;  // the labels' net coefficient
  int64_t offsets;                // their offsets, each times its coefficient
  int64_t late;
  uint32_t count;                 // how many labels
  int first;                      // the first label's term
  // The section's own term in the reading, -1 for none, and what it came with.
  int own;
  LinearValue::Coefficient ownCoefficient;
  Symbol* ownWitness;

  static WeakLabelGroup of(Symbol* section) { return {section, 0, 0, 0, 0, -1, -1, 0, nullptr}; }
};

// The rule's decision for one section.
struct WeakDecision {
  bool placed;                         // the labels are their places here
  LinearValue::Coefficient ownAfter;   // the section's term once they are
  Symbol* witness;                     // what that term is written with
};

// The weak rule, the one place it is written: whether a section's weak labels are
// places here, and what its own term comes to and is written with.
class SummedReading;
WeakDecision decideWeakLabels(const WeakLabelGroup& group, const SummedReading& summed);

// The weak rule's sums over a run of a reading's terms: per section its defined weak
// labels, with the sums after each, and the terms beside them, with theirs. Copies of a
// reading that hold fewer of the terms find their own sums among them. The one record
// the rule reads, whether summed on the spot (a short reading) or kept with a long
// reading's shared terms as they grow.
struct WeakSums {
  struct Group {
    explicit Group(Symbol* own) : section(own) {}
    struct Label {
      uint32_t at;                    // the label's position among the terms summed
      LinearValue::Coefficient weak;  // the sums after this label
      int64_t offsets;                // the labels' offsets, each times its coefficient
      int64_t late;
    };
    Symbol* section;
    std::vector<Label> labels;
    // The first label whose place came with another symbol than the section's own.
    uint32_t firstOtherWitness = UINT32_MAX;

    // The last label before `before` after which the labels' coefficients came to
    // `sum`, UINT32_MAX for none; through an index of the sums, extended when asked.
    uint32_t lastReaching(LinearValue::Coefficient sum, uint32_t before) const;

   private:
    struct Reached {
      uint32_t first;
      uint32_t last;
    };
    mutable std::unordered_map<LinearValue::Coefficient, Reached> reached_;
    // Per label, the one before it after which the sum was the same.
    mutable std::vector<uint32_t> sameSumBefore_;
  };
  // A term beside the labels, with the sums of those up to it.
  struct Other {
    uint32_t at;
    uint32_t left;   // terms up to this one that stand for no number
    uint32_t weak;   // of them, defined weak labels
    int64_t number;  // what those that stand for a number come to
  };

  // Adds the next term; false where sums that are to last cannot stand for it (a label
  // walked now, whose place the walk decides) or the labels lie in too many sections.
  bool add(const LinearValue::Term& term, uint32_t position, bool lasting);
  void clear() {
    groups.clear();
    others.clear();
    readsElsewhere = false;
  }

  std::vector<Group> groups;
  std::vector<Other> others;
  // Some label's place was read through other symbols: any change may move it.
  bool readsElsewhere = false;
};

// What the uses of a long reading found of its shared terms, kept with them while they
// only grow (LinearValue::Terms::own drops it when one changes).
struct LinearValue::SpillSummary {
  // Where each shared term lies, for the first `indexed` of them: adding to a long
  // reading finds a term without a scan. An atom is in the shared terms once, whichever
  // copies share them.
  std::unordered_map<const Symbol*, uint32_t> positions;
  size_t indexed = 0;

  // The weak rule's sums over the first `covered` shared terms, while no symbol changes
  // (generation, change).
  WeakSums sums;
  uint32_t generation = 0;
  uint32_t change = 0;
  size_t covered = 0;
  bool busy = false;
};

// Adds the shared terms not yet in the index to it.
void indexSpill(const LinearValue::Spill& spill, LinearValue::SpillSummary& summary);

// A reading's groups and the terms beside them, as the rule reads them: its first
// `summedFrom` terms one by one, the rest from their sums.
class SummedReading {
 public:
  // From the sums kept with the reading's shared terms; false where the reading is short
  // or they do not cover it.
  bool readKept(const LinearValue& reading);
  // From sums over every term, made here.
  void readAll(const LinearValue& reading);
  // The witness of the label after the last one at which the section's own term,
  // starting from `start` and taking each label's coefficient in turn, comes to 0; the
  // first label's where `start` is 0 and it never does again; null where it never
  // comes to 0.
  Symbol* returnWitness(const WeakLabelGroup& group, LinearValue::Coefficient start) const;

  InlineVector<WeakLabelGroup, 4> groups;
  // The terms beside the labels that are looked at one by one: those read one by one,
  // the sections' own terms, and every one where few stand for no number.
  InlineVector<int, 8> others;
  // The rest of the terms beside the labels, summed: the numbers of those that stand
  // for one, and how many stand for none (`weakLeft` of them defined weak labels).
  int64_t othersNumber = 0;
  uint32_t othersLeft = 0;
  uint32_t weakLeft = 0;

  SummedReading() = default;

 private:
  void read(const LinearValue& reading, const WeakSums& sums, int summedFrom, size_t length);

  struct InlineLabel {
    LinearValue::Coefficient coefficient;
    Symbol* witness;
  };
  struct GroupLabels {
    InlineLabel inlineLabels[LinearValue::Terms::kInline];
    uint32_t inlineCount;
    LinearValue::Coefficient inlineWeak;
    const WeakSums::Group* summed;
    uint32_t summedCount;
  };
  InlineVector<GroupLabels, 4> labels_;
  const LinearValue* reading_ = nullptr;
  int summedFrom_ = 0;
  WeakSums own_;  // the sums made here by readAll
};
