#include "expr/LinearValue.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "expr/OrbaExpression.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/assertion.h"
#include "util/WrapArithmetic.h"

namespace {

// The readings are asked at every difference of symbols and at every link of a chain:
// kept until a symbol value changes, so that a chain is read once.
struct RunLinearWalks {
  SymbolWalkState<LinearValue, NoWalkKey> walk;
  SymbolAnswers<LinearValue> known;
};

// Whether the symbol stands for its value; otherwise it is a term of its own. A
// section's symbol stays a term even where its section is placed at an address, so
// that a label there remains a label of its section; a weak symbol may be another
// module's at link time.
bool readsThroughValue(const Symbol* symbol) {
  return symbol->valueExpression && !symbol->isWeak() && !termSection(symbol);
}

LinearValue notLinear() { return {}; }

// A label that the layout pass under way has not placed yet.
bool placedLate(const Symbol* label) {
  return label->section && label->layoutBlock != label->section->layoutBlock;
}

LinearValue fromEvaluation(OrbaExpression* expression) {
  OrbaExpression* value = expression->evaluate();
  if (!value || value->getKind() != EK_integer) return notLinear();
  return LinearValue::number(value->getInteger());
}

// Two operands that are numbers, by this reading, under an operator that is not a sum.
LinearValue foldNumbers(int32_t op, const LinearValue& left, const LinearValue& right) {
  int64_t a = 0;
  int64_t b = 0;
  bool cycle = false;
  if (!linearNumber(left, a, cycle) || !linearNumber(right, b, cycle)) return notLinear();
  OrbaExpression* folded = foldIntegerOperation(op, a, b);
  if (!folded || folded->getKind() != EK_integer) return notLinear();
  return LinearValue::number(folded->getInteger());
}

}  // namespace

Section* termSection(const Symbol* atom) {
  return atom->section && atom->section->sectionSymbol == atom ? atom->section : nullptr;
}

LinearValue LinearValue::number(int64_t value) {
  LinearValue result;
  result.status = kLinear;
  result.constant = value;
  return result;
}

LinearValue LinearValue::of(Symbol* atom) {
  LinearValue result;
  result.status = kLinear;
  result.count = 1;
  result.terms.put(0, {atom, atom, 1});
  return result;
}

KeptLinearValue::KeptLinearValue(const LinearValue& value)
    : constant_(value.constant), one_{}, count_(static_cast<uint32_t>(value.count)), status_(value.status),
      cycle_(value.cycle) {
  if (value.late == 0 && count_ == 0) return;
  if (value.late == 0 && count_ == 1 && value.terms[0].coefficient >= INT32_MIN &&
      value.terms[0].coefficient <= INT32_MAX) {
    one_ = {value.terms[0].atom, value.terms[0].witness};
    coefficient_ = static_cast<int32_t>(value.terms[0].coefficient);
    return;
  }
  // Labels not placed yet are met only while a section is laid out, and long sums are
  // few: those go whole to the heap rather than widening every kept reading.
  many_ = new LinearValue(value);
  onHeap_ = true;
}

KeptLinearValue::KeptLinearValue(const KeptLinearValue& other) : one_{} { copyFrom(other); }

KeptLinearValue& KeptLinearValue::operator=(const KeptLinearValue& other) {
  if (this != &other) {
    drop();
    copyFrom(other);
  }
  return *this;
}

void KeptLinearValue::copyFrom(const KeptLinearValue& other) {
  constant_ = other.constant_;
  coefficient_ = other.coefficient_;
  status_ = other.status_;
  cycle_ = other.cycle_;
  count_ = other.count_;
  onHeap_ = other.onHeap_;
  if (onHeap_)
    many_ = new LinearValue(*other.many_);
  else
    one_ = other.one_;
}

void KeptLinearValue::drop() {
  if (onHeap_) delete many_;
  onHeap_ = false;
  count_ = 0;
  one_ = {};
}

KeptLinearValue::operator LinearValue() const {
  if (onHeap_) return *many_;
  LinearValue value;
  value.status = static_cast<LinearValue::Status>(status_);
  value.cycle = cycle_;
  value.count = static_cast<int>(count_);
  value.constant = constant_;
  if (count_ == 1) value.terms.put(0, {one_.atom, one_.witness, coefficient_});
  return value;
}

// What the uses of a long reading found of its shared terms, kept with them while they
// only grow (LinearValue::Terms::own drops it when one changes). Copies of a reading
// share a prefix of these terms: each reads the part that is its own.
struct LinearValue::SpillSummary {
  // Where each shared term lies, for the first `indexed` of them: adding to a long
  // reading finds a term without a scan. An atom is in the shared terms once, whichever
  // copies share them.
  std::unordered_map<const Symbol*, uint32_t> positions;
  size_t indexed = 0;

  // The weak rule's sums (useFromSummary) over the first `covered` shared terms, while
  // no symbol changes (generation, change): per section, its defined weak labels, with
  // the sums after each, so that a copy holding fewer terms finds its own.
  struct Group {
    explicit Group(Symbol* own) : section(own) {}
    struct Sums {
      Coefficient weak;
      int64_t offsets;  // the labels' offsets, each times its coefficient
      int64_t late;
    };
    Symbol* section;
    std::vector<uint32_t> at;  // the labels' positions among the shared terms
    std::vector<Sums> sums;    // after each label
    // The first label after which the labels' coefficients come to a sum: where the
    // section's own term, starting from its negation, leaves the running sum.
    std::unordered_map<Coefficient, uint32_t> firstReached;
    // The first label whose place came with another symbol than the section's own.
    uint32_t firstOtherWitness = UINT32_MAX;
  };
  uint32_t generation = 0;
  uint32_t change = 0;
  size_t covered = 0;
  bool busy = false;
  // Some label's place was read through other symbols: any change may move it.
  bool readsElsewhere = false;
  std::vector<Group> groups;
  std::vector<uint32_t> others;  // positions of every other shared term
};

LinearValue::Spill::Spill() = default;
LinearValue::Spill::Spill(const Term* begin, const Term* end) : terms(begin, end) {}
LinearValue::Spill::~Spill() = default;

ReadingWorkCounts& readingWorkCounts() { return runPart<ReadingWorkCounts>(); }

void LinearValue::Terms::own() {
  if (spill_.use_count() > 1) {
    spill_ = std::make_shared<Spill>(spill_->terms.data(), spill_->terms.data() + length_);
    readingWorkCounts().termsCopied += length_;
  }
  else {
    spill_->terms.resize(length_);
  }
  spill_->summary.reset();
}

namespace {
// What a kept reading can count (KeptLinearValue).
constexpr int kMostTerms = (1 << 24) - 1;

// Where each term of a long sum lies, so that adding to the sum finds a term without
// scanning it: a sum built term by term stays linear in its terms.
class TermIndex {
 public:
  explicit TermIndex(const LinearValue& sum) {
    positions_.reserve(static_cast<size_t>(sum.count) * 2);
    for (int index = 0; index < sum.count; ++index) positions_[sum.terms[index].atom] = index;
  }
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

void indexSpill(const LinearValue::Spill& spill, LinearValue::SpillSummary& summary) {
  readingWorkCounts().termsKept += spill.terms.size() - summary.indexed;
  for (; summary.indexed < spill.terms.size(); ++summary.indexed)
    summary.positions.emplace(spill.terms[summary.indexed].atom, static_cast<uint32_t>(summary.indexed));
}

// Past this many shared terms, a term is found through their index.
constexpr size_t kIndexedSpill = 32;

int findTerm(const LinearValue& sum, const Symbol* atom) {
  const LinearValue::Spill* spill = sum.terms.spill();
  size_t length = sum.terms.spillLength();
  if (!spill || length < kIndexedSpill) {
    for (int index = 0; index < sum.count; ++index)
      if (sum.terms[index].atom == atom) return index;
    return -1;
  }
  constexpr int kInline = LinearValue::Terms::kInline;
  for (int index = 0; index < kInline; ++index)
    if (sum.terms[index].atom == atom) return index;
  if (!spill->summary) spill->summary = std::make_unique<LinearValue::SpillSummary>();
  LinearValue::SpillSummary& summary = *spill->summary;
  indexSpill(*spill, summary);
  auto found = summary.positions.find(atom);
  // Terms another copy added past this one's are not this one's.
  if (found == summary.positions.end() || found->second >= length) return -1;
  return static_cast<int>(found->second) + kInline;
}

// LinearValue::add, with the sum's terms found through `index` when there is one.
bool addTerms(LinearValue& sum, const LinearValue& other, LinearValue::Coefficient factor, TermIndex* index) {
  if (sum.status != LinearValue::kLinear || other.status != LinearValue::kLinear) {
    sum.status = LinearValue::kNotLinear;
    return false;
  }
  sum.cycle = sum.cycle || other.cycle;
  sum.constant = wrapAdd(sum.constant, wrapMul(other.constant, factor));
  sum.late = wrapAdd(sum.late, wrapMul(other.late, factor));
  for (int position = 0; position < other.count; ++position) {
    const LinearValue::Term& term = other.terms[position];
    LinearValue::Coefficient coefficient = wrapMul(term.coefficient, factor);
    int found = index ? index->find(term.atom) : findTerm(sum, term.atom);
    if (found >= 0) {
      LinearValue::Term& known = sum.terms[found];
      known.coefficient = wrapAdd(known.coefficient, coefficient);
      if (!known.witness) known.witness = term.witness;
      if (known.coefficient == 0) {
        // The last term takes the place of the one that cancelled.
        int last = sum.count - 1;
        if (index) index->drop(known.atom);
        if (found != last) {
          known = sum.terms[last];
          if (index) index->place(known.atom, found);
        }
        sum.terms.shrinkTo(--sum.count);
      }
    } else if (coefficient != 0) {
      if (sum.count == kMostTerms) {
        sum.status = LinearValue::kNotLinear;
        return false;
      }
      if (index) index->place(term.atom, sum.count);
      sum.terms.put(sum.count++, {term.atom, term.witness, coefficient});
    }
  }
  return true;
}

}  // namespace

bool LinearValue::add(const LinearValue& other, Coefficient factor) {
  if (&other == this) {
    LinearValue copy = other;
    return add(copy, factor);
  }
  if (static_cast<int64_t>(count) * other.count <= kScanWork) return addTerms(*this, other, factor, nullptr);
  TermIndex index(*this);
  return addTerms(*this, other, factor, &index);
}

namespace {

uint64_t magnitude(LinearValue::Coefficient value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Whether a section's weak labels (w) and its other labels (o) are taken opposite ways:
// their sum is smaller than either. For coefficients that did not wrap this is their
// signs differing; read from the wrapped sum, a coefficient of 2^63, which has no sign
// of its own in 64 bits, pairs as its product written out would.
bool takenOppositeWays(LinearValue::Coefficient others, LinearValue::Coefficient weak) {
  if (others == 0 || weak == 0) return false;
  return magnitude(wrapAdd(others, weak)) < std::max(magnitude(others), magnitude(weak));
}

// The weak rule for one section, whichever way its sums were found (settleForUse term by
// term, useFromSummary from the sums kept with long readings): whether its defined weak
// labels, w in all, are their places here, against o, the coefficient of its own term.
bool weakLabelsArePlaces(LinearValue::Coefficient others, LinearValue::Coefficient weak) {
  return weak == 0 || takenOppositeWays(others, weak);
}

// Where a defined weak label lies in this module: its section's term once plus its
// offset, kept lean since the rule reads every weak label of a value at each use.
struct WeakPlace {
  Symbol* section;  // the section's own symbol
  Symbol* witness;  // what the section's term came with
  int64_t offset;
  int64_t late;
};

// False for any symbol that is no defined weak label with such a place.
bool weakLabelPlace(Symbol* atom, WeakPlace& place, bool* ownValueOnly = nullptr) {
  if (!isDefinedWeakLabel(atom) || atom->valueVisit || termSection(atom)) return false;
  // A label's value as layout writes it, its section's symbol plus an offset, is read
  // without a walk.
  OrbaExpression* value = atom->valueExpression;
  OrbaExpression* base = value && value->getKind() == EK_binary && value->getOperator() == OP_add
                             ? value->getArgument(0) : nullptr;
  OrbaExpression* offset = base ? value->getArgument(1) : nullptr;
  int64_t late = placedLate(atom) ? 1 : 0;
  if (base && base->getKind() == EK_symbol && base->getSymbol() && termSection(base->getSymbol()) &&
      offset && offset->getKind() == EK_integer) {
    place = {base->getSymbol(), base->getSymbol(), offset->getInteger(), late};
    return termSection(place.section) == atom->section;
  }
  if (ownValueOnly) *ownValueOnly = false;
  LinearValue read = linearValueOf(value);
  const LinearValue::Term* term = read.single();
  if (!term || read.cycle || termSection(term->atom) != atom->section) return false;
  place = {term->atom, term->witness, read.constant, late ? late : read.late};
  return true;
}

// The number a term stands for: the address of a placed section.
bool termNumber(Symbol* atom, int64_t& number) { return placedStart(termSection(atom), number); }

}  // namespace

bool placedStart(const Section* section, int64_t& start) {
  if (!section || !section->hasAddress) return false;
  Symbol* own = section->sectionSymbol;
  if (!own || !own->valueExpression || own->isWeak()) return false;
  OrbaExpression* value = evaluateSymbolValue(own);
  if (!value || value->getKind() != EK_integer) return false;
  start = value->getInteger();
  return true;
}

LinearValue settleForUse(const LinearValue& reading) {
  if (reading.status != LinearValue::kLinear) return reading;
  bool anyWeak = false;
  for (int index = 0; index < reading.count && !anyWeak; ++index)
    anyWeak = isDefinedWeakLabel(reading.terms[index].atom);
  if (!anyWeak) return reading;
  // Per section of the weak labels: w, the net coefficient of its weak labels, against
  // o, that of its own term. A value names few sections: they are found by a scan of
  // the groups, through a map once there are many, so that a sum of many weak labels,
  // read at every use, costs its terms once.
  struct Group {
    Symbol* section;
    LinearValue::Coefficient weak = 0;
    LinearValue::Coefficient others = 0;
    int sectionTerm = -1;  // the section's own term in the reading, if any
    bool placed = false;
  };
  struct Place {
    int term;
    int group;
    WeakPlace at;
  };
  constexpr size_t kScannedGroups = 4;
  std::vector<Place> places;
  std::vector<Group> groups;
  std::unordered_map<const Symbol*, int> groupOf;
  auto findGroup = [&](const Symbol* section) -> int {
    if (groups.size() <= kScannedGroups) {
      for (size_t index = 0; index < groups.size(); ++index)
        if (groups[index].section == section) return static_cast<int>(index);
      return -1;
    }
    auto found = groupOf.find(section);
    return found == groupOf.end() ? -1 : found->second;
  };
  for (int index = 0; index < reading.count; ++index) {
    WeakPlace at;
    if (!weakLabelPlace(reading.terms[index].atom, at)) continue;
    Symbol* section = at.section;
    int group = findGroup(section);
    if (group < 0) {
      group = static_cast<int>(groups.size());
      groups.push_back({section});
      if (groups.size() == kScannedGroups + 1)
        for (size_t known = 0; known < groups.size(); ++known) groupOf[groups[known].section] = static_cast<int>(known);
      else if (groups.size() > kScannedGroups + 1)
        groupOf[section] = group;
    }
    groups[static_cast<size_t>(group)].weak =
        wrapAdd(groups[static_cast<size_t>(group)].weak, reading.terms[index].coefficient);
    places.push_back({index, group, at});
  }
  for (int index = 0; index < reading.count; ++index)
    if (int group = findGroup(reading.terms[index].atom); group >= 0) {
      groups[static_cast<size_t>(group)].others = reading.terms[index].coefficient;
      groups[static_cast<size_t>(group)].sectionTerm = index;
    }
  bool anyPlaced = false;
  for (Group& group : groups) {
    group.placed = weakLabelsArePlaces(group.others, group.weak);
    anyPlaced = anyPlaced || group.placed;
  }
  if (!anyPlaced) return reading;
  // Each placed label leaves the sum and its section's term takes its coefficient, in
  // the order of the labels: a term that leaves gives its position to the last one, and
  // a section's term that cancels and comes back goes last with the label's witness.
  // Terms are followed by their first position in the reading (sections' terms that
  // were not there after them), so that no term is searched for.
  LinearValue result = reading;
  const int firstNew = reading.count;
  std::vector<int> positionOf(static_cast<size_t>(reading.count) + groups.size(), -1);
  std::vector<int> termAt(static_cast<size_t>(reading.count) + groups.size(), -1);
  for (int index = 0; index < reading.count; ++index) {
    positionOf[static_cast<size_t>(index)] = index;
    termAt[static_cast<size_t>(index)] = index;
  }
  auto removeAt = [&](int position) {
    int last = result.count - 1;
    int leaving = termAt[static_cast<size_t>(position)];
    if (position != last) {
      result.terms[position] = result.terms[last];
      int moved = termAt[static_cast<size_t>(last)];
      positionOf[static_cast<size_t>(moved)] = position;
      termAt[static_cast<size_t>(position)] = moved;
    }
    positionOf[static_cast<size_t>(leaving)] = -1;
    result.terms.shrinkTo(--result.count);
  };
  for (const Place& place : places) {
    const Group& group = groups[static_cast<size_t>(place.group)];
    if (!group.placed) continue;
    LinearValue::Coefficient coefficient = reading.terms[place.term].coefficient;
    removeAt(positionOf[static_cast<size_t>(place.term)]);
    result.constant = wrapAdd(result.constant, wrapMul(place.at.offset, coefficient));
    result.late = wrapAdd(result.late, wrapMul(place.at.late, coefficient));
    int own = group.sectionTerm >= 0 ? group.sectionTerm : firstNew + place.group;
    int position = positionOf[static_cast<size_t>(own)];
    if (position >= 0) {
      LinearValue::Term& known = result.terms[position];
      known.coefficient = wrapAdd(known.coefficient, coefficient);
      if (!known.witness) known.witness = place.at.witness;
      if (known.coefficient == 0) removeAt(position);
    } else if (coefficient != 0) {
      positionOf[static_cast<size_t>(own)] = result.count;
      termAt[static_cast<size_t>(result.count)] = own;
      result.terms.put(result.count++, {place.at.section, place.at.witness, coefficient});
    }
  }
  return result;
}

namespace {
ValueUse useSettled(const LinearValue& reading);
}  // namespace

namespace {

// What a use writes from the terms its settled reading leaves, taken one by one: labels
// of placed sections are their addresses beside anything else, and what stays is one
// term taken once, or terms no one record carries.
class TermsLeft {
 public:
  explicit TermsLeft(int64_t number) : number_(number) {}
  // `many` terms that stand together (an unplaced section's weak labels): more than
  // one is never a record's.
  void add(const LinearValue::Term& term, uint32_t many = 1) {
    int64_t address = 0;
    if (many == 1 && termNumber(term.atom, address))
      number_ = wrapAdd(number_, wrapMul(address, static_cast<int64_t>(term.coefficient)));
    else if (single_ || many != 1 || term.coefficient != 1)
      more_ = true;
    else
      single_ = &term;
  }
  void writeTo(ValueUse& use) const {
    use.number = number_;
    if (more_) {
      use.kind = ValueUse::kMore;
    } else if (single_) {
      use.kind = ValueUse::kOneTerm;
      use.term = *single_;
    } else {
      use.kind = ValueUse::kNumber;
    }
  }

 private:
  int64_t number_;
  const LinearValue::Term* single_ = nullptr;
  bool more_ = false;
};

// Past this many terms, a use reads the weak rule's sums kept with the shared terms
// (useFromSummary) rather than settling the reading anew: a chain used at each link
// then costs its new terms.
constexpr size_t kSummarizedSpill = 32;
// Sums give way to settling where many terms are not weak labels, or where the labels
// lie in many sections: they would save little.
constexpr size_t kMostSummaryOthers = 64;
constexpr size_t kMostSummaryGroups = 16;

// One section's defined weak labels in a reading, as the weak rule sums them: those of
// the inline terms, then those of the shared terms that the reading holds.
struct LabelSums {
  Symbol* section;
  LinearValue::Coefficient weak = 0;
  int64_t offsets = 0;
  int64_t late = 0;
  uint32_t count = 0;
  int first = -1;  // the first label's term
  bool plainWitness = true;
  // The running sums of the inline labels' coefficients.
  LinearValue::Coefficient inlineSums[LinearValue::Terms::kInline] = {};
  uint32_t inlineCount = 0;
  LinearValue::Coefficient inlineWeak = 0;
  const LinearValue::SpillSummary::Group* shared = nullptr;
  uint32_t sharedCount = 0;

  // Whether the section's own term, starting from `own`, comes to 0 after one of the
  // labels: it then leaves the sum, and the labels after bring it back.
  bool leavesOnTheWay(LinearValue::Coefficient own) const {
    LinearValue::Coefficient target = wrapSub(0, own);
    for (uint32_t index = 0; index < inlineCount; ++index)
      if (inlineSums[index] == target) return true;
    if (!shared) return false;
    auto found = shared->firstReached.find(wrapSub(target, inlineWeak));
    return found != shared->firstReached.end() && found->second < sharedCount;
  }
};

LabelSums* sumsOf(std::vector<LabelSums>& groups, const Symbol* section) {
  for (LabelSums& group : groups)
    if (group.section == section) return &group;
  return nullptr;
}

// Adds a shared term to the kept sums; false where they cannot stand for it (a label
// walked now, whose place the walk decides) or have grown past their bounds.
bool keepSum(LinearValue::SpillSummary& kept, const LinearValue::Term& term, uint32_t position) {
  ++readingWorkCounts().termsKept;
  WeakPlace at;
  bool ownValueOnly = true;
  bool isLabel = weakLabelPlace(term.atom, at, &ownValueOnly);
  kept.readsElsewhere = kept.readsElsewhere || !ownValueOnly;
  if (!isLabel) {
    if (isDefinedWeakLabel(term.atom) && term.atom->valueVisit) return false;
    if (kept.others.size() == kMostSummaryOthers) return false;
    kept.others.push_back(position);
    return true;
  }
  auto group = std::find_if(kept.groups.begin(), kept.groups.end(),
                            [&](const LinearValue::SpillSummary::Group& known) { return known.section == at.section; });
  if (group == kept.groups.end()) {
    if (kept.groups.size() == kMostSummaryGroups) return false;
    kept.groups.emplace_back(at.section);
    group = kept.groups.end() - 1;
  }
  LinearValue::SpillSummary::Group::Sums sums = group->sums.empty() ? LinearValue::SpillSummary::Group::Sums{0, 0, 0}
                                                                     : group->sums.back();
  sums.weak = wrapAdd(sums.weak, term.coefficient);
  sums.offsets = wrapAdd(sums.offsets, wrapMul(at.offset, term.coefficient));
  sums.late = wrapAdd(sums.late, wrapMul(at.late, term.coefficient));
  uint32_t ordinal = static_cast<uint32_t>(group->at.size());
  group->at.push_back(position);
  group->sums.push_back(sums);
  group->firstReached.emplace(sums.weak, ordinal);
  if (at.witness != at.section && group->firstOtherWitness == UINT32_MAX) group->firstOtherWitness = ordinal;
  return true;
}

// Whether the kept sums still hold: no symbol changed since, or none of those that did
// is one of the terms they cover (a label laid out after them leaves them as they are).
bool summaryHolds(const LinearValue::Spill& spill, LinearValue::SpillSummary& kept) {
  SymbolVersions& versions = symbolVersions();
  if (kept.generation != versions.generation()) return false;
  if (kept.change == versions.changeCount()) return true;
  const Symbol* const* changed = nullptr;
  const Symbol* const* last = nullptr;
  if (kept.readsElsewhere || !versions.changesSince(kept.change, changed, last)) return false;
  indexSpill(spill, kept);
  for (; changed != last; ++changed)
    if (auto found = kept.positions.find(*changed); found != kept.positions.end() && found->second < kept.covered)
      return false;
  return true;
}

// useOf from the sums kept with a long reading's shared terms, extended by the terms
// added since they were last asked; false where the reading is short, or where the
// sums leave the answer open (the reading is then settled).
// The sums kept with a long reading's shared terms, extended by the terms added since
// they were last asked; null where the reading is short or the sums cannot cover it.
LinearValue::SpillSummary* keptSumsOf(const LinearValue& reading) {
  const LinearValue::Spill* spill = reading.terms.spill();
  size_t length = reading.terms.spillLength();
  if (!spill || length < kSummarizedSpill) return nullptr;
  if (!spill->summary) spill->summary = std::make_unique<LinearValue::SpillSummary>();
  LinearValue::SpillSummary& kept = *spill->summary;
  if (kept.busy) return nullptr;
  if (!summaryHolds(*spill, kept)) {
    kept.generation = symbolVersions().generation();
    kept.covered = 0;
    kept.readsElsewhere = false;
    kept.groups.clear();
    kept.others.clear();
  }
  kept.change = symbolVersions().changeCount();
  kept.busy = true;
  bool coversAll = true;
  for (; kept.covered < length; ++kept.covered)
    if (!keepSum(kept, spill->terms[kept.covered], static_cast<uint32_t>(kept.covered))) {
      coversAll = false;
      break;
    }
  kept.busy = false;
  if (!coversAll) {
    // Sums that a walk decided are not kept; sums past their bounds stay for the
    // shorter copies.
    if (kept.covered < length && kept.others.size() < kMostSummaryOthers && kept.groups.size() < kMostSummaryGroups) {
      kept.covered = 0;
      kept.groups.clear();
      kept.others.clear();
    }
    return nullptr;
  }
  return &kept;
}

bool useFromSummary(const LinearValue& reading, ValueUse& use) {
  LinearValue::SpillSummary* found = keptSumsOf(reading);
  if (!found) return false;
  const LinearValue::SpillSummary& kept = *found;
  size_t length = reading.terms.spillLength();

  constexpr int kInline = LinearValue::Terms::kInline;
  std::vector<LabelSums> groups;
  std::vector<int> others;
  // The inline terms come first in the reading: their labels' running sums are taken
  // before those of the shared terms.
  for (int index = 0; index < kInline && index < reading.count; ++index) {
    const LinearValue::Term& term = reading.terms[index];
    WeakPlace at;
    if (!weakLabelPlace(term.atom, at)) {
      if (isDefinedWeakLabel(term.atom) && term.atom->valueVisit) return false;
      others.push_back(index);
      continue;
    }
    LabelSums* group = sumsOf(groups, at.section);
    if (!group) group = &groups.emplace_back(LabelSums{at.section});
    group->weak = wrapAdd(group->weak, term.coefficient);
    group->offsets = wrapAdd(group->offsets, wrapMul(at.offset, term.coefficient));
    group->late = wrapAdd(group->late, wrapMul(at.late, term.coefficient));
    if (group->count++ == 0) group->first = index;
    group->plainWitness = group->plainWitness && at.witness == at.section;
    group->inlineSums[group->inlineCount++] = group->weak;
    group->inlineWeak = group->weak;
  }
  for (const LinearValue::SpillSummary::Group& shared : kept.groups) {
    uint32_t count = static_cast<uint32_t>(std::lower_bound(shared.at.begin(), shared.at.end(), length) - shared.at.begin());
    if (count == 0) continue;
    LabelSums* group = sumsOf(groups, shared.section);
    if (!group) group = &groups.emplace_back(LabelSums{shared.section});
    const LinearValue::SpillSummary::Group::Sums& sums = shared.sums[count - 1];
    group->weak = wrapAdd(group->weak, sums.weak);
    group->offsets = wrapAdd(group->offsets, sums.offsets);
    group->late = wrapAdd(group->late, sums.late);
    if (group->count == 0) group->first = static_cast<int>(shared.at[0]) + kInline;
    group->count += count;
    group->plainWitness = group->plainWitness && shared.firstOtherWitness >= count;
    group->shared = &shared;
    group->sharedCount = count;
  }
  for (uint32_t position : kept.others) {
    if (position >= length) break;
    others.push_back(static_cast<int>(position) + kInline);
  }

  use.cycle = reading.cycle;
  int64_t number = reading.constant;
  int64_t late = reading.late;
  std::vector<LinearValue::Coefficient> own(groups.size(), 0);
  for (int index : others)
    if (LabelSums* group = sumsOf(groups, reading.terms[index].atom))
      own[static_cast<size_t>(group - groups.data())] = reading.terms[index].coefficient;
  // The terms left: every other term, a placed group's section term with its labels'
  // coefficients added, and an unplaced group's labels as they are.
  struct Left {
    LinearValue::Term term;
    uint32_t many;  // the terms this stands for: an unplaced group's labels
  };
  std::vector<Left> left;
  std::vector<bool> placed(groups.size(), false);
  std::vector<bool> sectionSeen(groups.size(), false);
  for (size_t group = 0; group < groups.size(); ++group) {
    const LabelSums& sums = groups[group];
    placed[group] = weakLabelsArePlaces(own[group], sums.weak);
    if (!placed[group]) {
      left.push_back({reading.terms[sums.first], sums.count});
      continue;
    }
    number = wrapAdd(number, sums.offsets);
    late = wrapAdd(late, sums.late);
  }
  for (int index : others) {
    LinearValue::Term term = reading.terms[index];
    if (LabelSums* sums = sumsOf(groups, term.atom); sums && placed[static_cast<size_t>(sums - groups.data())]) {
      size_t group = static_cast<size_t>(sums - groups.data());
      sectionSeen[group] = true;
      term.coefficient = wrapAdd(term.coefficient, sums->weak);
      if (term.coefficient == 0) continue;
      // A term that the labels took out of the sum comes back with the symbol of the
      // label that brings it back.
      if (sums->leavesOnTheWay(own[group]) || !term.witness) {
        if (!sums->plainWitness) return false;
        term.witness = term.atom;
      }
    }
    left.push_back({term, 1});
  }
  for (size_t group = 0; group < groups.size(); ++group) {
    if (!placed[group] || sectionSeen[group] || groups[group].weak == 0) continue;
    if (!groups[group].plainWitness) return false;
    left.push_back({{groups[group].section, groups[group].section, groups[group].weak}, 1});
  }

  for (const Left& term : left)
    use.keepsWeakLabel = use.keepsWeakLabel || isDefinedWeakLabel(term.term.atom);
  if (reading.cycle) return true;
  use.late = late;
  if (left.size() == 1 && left[0].many == 1 && left[0].term.coefficient == 1) {
    use.kind = ValueUse::kOneTerm;
    use.term = left[0].term;
    use.number = number;
    return true;
  }
  TermsLeft written(number);
  for (const Left& term : left) written.add(term.term, term.many);
  written.writeTo(use);
  return true;
}

}  // namespace

bool termsBesideWeakLabels(const LinearValue& reading, std::vector<int>& indices) {
  const LinearValue::SpillSummary* kept = keptSumsOf(reading);
  if (!kept) return false;
  constexpr int kInline = LinearValue::Terms::kInline;
  indices.clear();
  for (int index = 0; index < kInline && index < reading.count; ++index) indices.push_back(index);
  size_t length = reading.terms.spillLength();
  for (uint32_t position : kept->others) {
    if (position >= length) break;
    indices.push_back(static_cast<int>(position) + kInline);
  }
  return true;
}

ValueUse useOf(const LinearValue& reading) {
  ValueUse use;
  if (reading.status != LinearValue::kLinear) return use;
  if (!useFromSummary(reading, use)) return useSettled(reading);
#ifdef VEKT_CHECK_READINGS
  // Checked builds hold the kept sums against settling the reading anew, work that the
  // counts of what readings cost leave out.
  ReadingWorkCounts counted = readingWorkCounts();
  ValueUse settled = useSettled(reading);
  readingWorkCounts() = counted;
  VEKT_ASSERT(use.kind == settled.kind && use.number == settled.number && use.late == settled.late &&
              use.cycle == settled.cycle && use.keepsWeakLabel == settled.keepsWeakLabel &&
              (use.kind != ValueUse::kOneTerm ||
               (use.term.atom == settled.term.atom && use.term.witness == settled.term.witness &&
                use.term.coefficient == settled.term.coefficient)));
#endif
  return use;
}


namespace {

ValueUse useSettled(const LinearValue& reading) {
  readingWorkCounts().termsSettled += static_cast<uint64_t>(reading.count);
  ValueUse use;
  use.cycle = reading.cycle;
  const LinearValue value = settleForUse(reading);
  if (value.status != LinearValue::kLinear) return use;
  for (int index = 0; index < value.count && !use.keepsWeakLabel; ++index)
    use.keepsWeakLabel = isDefinedWeakLabel(value.terms[index].atom);
  if (reading.cycle) return use;
  use.late = value.late;
  if (const LinearValue::Term* term = value.single()) {
    // A label of a placed section alone stays a label of its section.
    use.kind = ValueUse::kOneTerm;
    use.term = *term;
    use.number = value.constant;
    return use;
  }
  TermsLeft written(value.constant);
  for (int index = 0; index < value.count; ++index) written.add(value.terms[index]);
  written.writeTo(use);
  return use;
}

}  // namespace

namespace {

// The reading of a node that has no operands to read first, or whose operands the
// reading does not enter.
LinearValue leafReading(OrbaExpression* node) {
  if (!node) return notLinear();
  switch (node->getKind()) {
    case EK_integer: return LinearValue::number(node->getInteger());
    case EK_symbol: return linearValueOfSymbol(node->getSymbol());
    case EK_double:
    case EK_fract:
    case EK_string:
    case EK_error:
    case EK_section:
    case EK_lineInfo: return notLinear();
    default: return fromEvaluation(node);
  }
}

// Whether the reading enters the node's operands: a sign, a sum, a difference, and any
// other binary operator over numbers.
bool readsOperands(OrbaExpression* node) {
  if (!node) return false;
  if (node->getKind() == EK_binary) return true;
  if (node->getKind() != EK_unary) return false;
  int32_t op = node->getOperator();
  return op == OP_negate || op == OP_plus;
}

// Multiplies a reading by a number in place; a term whose coefficient wraps to 0 drops
// out, the others keep their order. False when a term dropped, which moves the rest.
bool scale(LinearValue& value, LinearValue::Coefficient factor) {
  value.constant = wrapMul(value.constant, factor);
  value.late = wrapMul(value.late, factor);
  int kept = 0;
  for (int index = 0; index < value.count; ++index) {
    LinearValue::Term term = value.terms[index];
    term.coefficient = wrapMul(term.coefficient, factor);
    if (term.coefficient == 0) continue;
    value.terms[kept++] = term;
  }
  bool whole = kept == value.count;
  value.count = kept;
  value.terms.shrinkTo(kept);
  return whole;
}

// Reads an expression tree in post-order on stacks of the run's own: a tree as deep as
// the program made it (a chain of equates expanded in place) costs heap, not stack. The
// stacks are kept between readings, so that a reading asked at every use of such a
// tree does not grow them again; a reading that starts inside another (a symbol's value
// read for one of its leaves) works above the entries of the outer one. Each partial
// sum keeps an index of its terms once it is long, so that a long sum costs its terms
// once.
struct ReadingFrame {
  OrbaExpression* node;
  bool operandsRead;
};
struct ReadingSlot {
  LinearValue value;
  std::unique_ptr<TermIndex> index;
  int64_t scanned = 0;  // terms compared by the scans of adds into the value
};
struct RunReadingStacks {
  std::vector<ReadingFrame> frames;
  std::vector<ReadingSlot> values;
};

class ReadingWalk {
 public:
  ReadingWalk() : stacks_(runPart<RunReadingStacks>()), frameBase_(stacks_.frames.size()) {}

  LinearValue read(OrbaExpression* expression) {
    std::vector<ReadingFrame>& frames = stacks_.frames;
    std::vector<ReadingSlot>& values = stacks_.values;
    frames.push_back({expression, false});
    while (frames.size() > frameBase_) {
      ReadingFrame& frame = frames.back();
      OrbaExpression* node = frame.node;
      if (!readsOperands(node)) {
        frames.pop_back();
        // A symbol's reading may read other values on these stacks first.
        LinearValue leaf = leafReading(node);
        values.push_back({std::move(leaf), nullptr, 0});
        continue;
      }
      if (!frame.operandsRead) {
        frame.operandsRead = true;
        // The first operand is read first, as the value is written.
        if (node->getKind() == EK_binary) frames.push_back({node->getArgument(1), false});
        frames.push_back({node->getArgument(0), false});
        continue;
      }
      frames.pop_back();
      if (node->getKind() == EK_unary)
        combineSign(node->getOperator());
      else
        combineBinary(node->getOperator());
    }
    LinearValue result = std::move(values.back().value);
    values.pop_back();
    return result;
  }

 private:
  // Adds into the reading on top of the stack. A scan of its terms per term added is
  // cheapest for one sum added to a long reading (a link of a chain adding a label); an
  // index of its terms pays once the scans add up to a few times its terms (a long sum
  // written in place, adding a leaf at each node).
  static void addInto(ReadingSlot& slot, const LinearValue& other, LinearValue::Coefficient factor) {
    if (!slot.index && slot.value.status == LinearValue::kLinear) {
      slot.scanned += static_cast<int64_t>(slot.value.count) * other.count;
      if (slot.scanned > kScanWork + 4 * static_cast<int64_t>(slot.value.count + other.count))
        slot.index = std::make_unique<TermIndex>(slot.value);
    }
    addTerms(slot.value, other, factor, slot.index.get());
  }

  void combineSign(int32_t op) {
    // 0 + x or 0 - x: a value that is no sum of terms keeps no mark of a cycle.
    LinearValue& value = stacks_.values.back().value;
    if (value.status != LinearValue::kLinear) {
      value = notLinear();
      stacks_.values.back().index.reset();
      return;
    }
    if (op == OP_negate) scale(value, -1);
  }

  void combineBinary(int32_t op) {
    std::vector<ReadingSlot>& values = stacks_.values;
    ReadingSlot right = std::move(values.back());
    values.pop_back();
    if (op == OP_add || op == OP_subtract) {
      addInto(values.back(), right.value, op == OP_add ? 1 : -1);
      return;
    }
    ReadingSlot& left = values.back();
    if (op == OP_multiply && left.value.isNumber() && right.value.status == LinearValue::kLinear) {
      bool cycle = left.value.cycle;
      if (!scale(right.value, left.value.constant)) right.index.reset();
      right.value.cycle = right.value.cycle || cycle;
      left = std::move(right);
      return;
    }
    if (op == OP_multiply && right.value.isNumber() && left.value.status == LinearValue::kLinear) {
      if (!scale(left.value, right.value.constant)) left.index.reset();
      left.value.cycle = left.value.cycle || right.value.cycle;
      return;
    }
    // Folding may read other values on these stacks: the left operand leaves them first.
    LinearValue leftValue = std::move(left.value);
    values.pop_back();
    LinearValue folded = foldNumbers(op, leftValue, right.value);
    folded.cycle = leftValue.cycle || right.value.cycle;
    values.push_back({std::move(folded), nullptr, 0});
  }

  RunReadingStacks& stacks_;
  size_t frameBase_;
};

}  // namespace

LinearValue linearValueOf(OrbaExpression* expression) {
  // Leaves, the most of what is read, need no walk.
  if (!readsOperands(expression)) return leafReading(expression);
  return ReadingWalk().read(expression);
}

LinearValue linearValueOfSymbol(Symbol* symbol) {
  if (!symbol) return notLinear();
  if (!readsThroughValue(symbol)) return LinearValue::of(symbol);
  if (symbol->valueVisit) {
    // The value leads back to this symbol: a term of its own, marked, so that a
    // difference that cancels it still gives no number.
    LinearValue result = LinearValue::of(symbol);
    result.cycle = true;
    return result;
  }
  RunLinearWalks& walks = runPart<RunLinearWalks>();
  SymbolAnswersUse<LinearValue, NoWalkKey> use(walks.walk, walks.known, NoWalkKey{});
  return askThroughValue(
      symbol, walks.walk, NoWalkKey{}, readsThroughValue,
      [](Symbol* named) {
        LinearValue value = linearValueOf(named->valueExpression);
        // A label is what a value of its section is best written with.
        if (value.count == 1 && !isPlacedByValue(named) && !named->isSectionByValue()) {
          value.terms[0].witness = named;
          if (placedLate(named)) value.late = wrapAdd(value.late, 1);
        }
        return value;
      },
      [](const LinearValue& value) { return value; });
}

bool labelPlaceIn(Symbol* symbol, const Symbol* sectionSymbol, int64_t& offset) {
  // A label that is no weak one reads as its value, its section's own symbol plus its
  // offset, taken once.
  if (!symbol || !sectionSymbol || symbol->isWeak() || isPlacedByValue(symbol) || symbol->isSectionByValue() ||
      symbol->valueVisit || !sectionOffsetOfValue(symbol->valueExpression, sectionSymbol, offset))
    return false;
#ifdef VEKT_CHECK_READINGS
  int64_t read = 0;
  VEKT_ASSERT(placeInSection(useOf(linearValueOfSymbol(symbol)), sectionSymbol, read) && read == offset);
#endif
  return true;
}

bool placeInSection(const ValueUse& use, const Symbol* sectionSymbol, int64_t& offset) {
  if (!sectionSymbol || use.kind != ValueUse::kOneTerm || use.term.atom != sectionSymbol) return false;
  offset = use.number;
  return true;
}

bool placeInSection(Symbol* symbol, const Symbol* sectionSymbol, int64_t& offset) {
  return symbol && (labelPlaceIn(symbol, sectionSymbol, offset) ||
                    placeInSection(useOf(linearValueOfSymbol(symbol)), sectionSymbol, offset));
}

bool evaluatedNumber(const ValueUse& use, int64_t& number) {
  if (use.kind == ValueUse::kNumber) {
    number = use.number;
    return true;
  }
  int64_t address = 0;
  if (use.kind != ValueUse::kOneTerm || !termNumber(use.term.atom, address)) return false;
  number = wrapAdd(use.number, address);
  return true;
}

bool linearNumber(const LinearValue& reading, int64_t& number, bool& cycle) {
  if (reading.cycle) cycle = true;
  return evaluatedNumber(useOf(reading), number);
}

namespace {
struct RunWeakSymbols {
  bool any = false;
};
}  // namespace

void noteWeakSymbol() { runPart<RunWeakSymbols>().any = true; }

namespace {
// What is known of weak equates' own values: whether each leads back to itself through
// weak equates, which a reference names rather than reads through. Kept until a symbol
// changes, so that a long cycle used at every link is walked once.
struct RunWeakCycles {
  enum State : uint8_t { kWalking = 1, kCycles, kEnds };
  std::unordered_map<const Symbol*, State> known;
  uint32_t change = 0;
};

// Weak still where an absolute file has settled its definition (its binding stays weak).
bool isWeakEquate(const Symbol* symbol) {
  return symbol->hasWeakBinding() && isPlacedByValue(symbol) && symbol->valueExpression;
}
}  // namespace

bool weakEquateCycles(Symbol* symbol) {
  if (!runPart<RunWeakSymbols>().any || !isWeakEquate(symbol)) return false;
  RunWeakCycles& cycles = runPart<RunWeakCycles>();
  if (cycles.change != symbolVersions().changeCount()) {
    cycles.known.clear();
    cycles.change = symbolVersions().changeCount();
  }
  if (auto found = cycles.known.find(symbol); found != cycles.known.end()) return found->second == RunWeakCycles::kCycles;
  // Depth first over the weak equates each value names, on a stack of the walk's own.
  struct Frame {
    Symbol* symbol;
    std::vector<Symbol*> next;
  };
  std::vector<Frame> stack;
  auto enter = [&](Symbol* named) {
    cycles.known[named] = RunWeakCycles::kWalking;
    const LinearValue reading = linearValueOf(named->valueExpression);
    Frame frame{named, {}};
    for (int index = 0; index < reading.count; ++index)
      if (isWeakEquate(reading.terms[index].atom)) frame.next.push_back(reading.terms[index].atom);
    if (reading.cycle) frame.next.push_back(named);
    stack.push_back(std::move(frame));
  };
  enter(symbol);
  bool cycle = false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next.empty() || cycle) {
      cycles.known[top.symbol] = cycle ? RunWeakCycles::kCycles : RunWeakCycles::kEnds;
      stack.pop_back();
      continue;
    }
    Symbol* named = top.next.back();
    top.next.pop_back();
    auto found = cycles.known.find(named);
    if (found == cycles.known.end())
      enter(named);
    else if (found->second != RunWeakCycles::kEnds)
      cycle = true;
  }
  return cycles.known[symbol] == RunWeakCycles::kCycles;
}

bool namesTwoSymbols(OrbaExpression* expression) {
  // Asked at every sum and difference evaluated: the few operands of a usual tree stay
  // in a small array of the frame's own; a long sum spills to the heap.
  constexpr size_t kInFrame = 16;
  OrbaExpression* inFrame[kInFrame];
  std::vector<OrbaExpression*> spilled;
  size_t top = 0;
  auto push = [&](OrbaExpression* node) {
    if (top < kInFrame)
      inFrame[top++] = node;
    else
      spilled.push_back(node);
  };
  auto pop = [&]() -> OrbaExpression* {
    if (!spilled.empty()) {
      OrbaExpression* node = spilled.back();
      spilled.pop_back();
      return node;
    }
    return top ? inFrame[--top] : nullptr;
  };
  if (expression) push(expression);
  int named = 0;
  while (OrbaExpression* node = pop()) {
    if (node->getKind() == EK_symbol) {
      if (++named == 2) return true;
      continue;
    }
    if (!node->hasOperands()) continue;
    for (int32_t index = node->getArgumentCount() - 1; index >= 0; --index)
      if (OrbaExpression* argument = node->getArgument(index)) push(argument);
  }
  return false;
}

Symbol* writtenWithLabel(const ValueUse& use, int64_t& offset) {
  Symbol* label = use.term.witness;
  if (!label) return nullptr;
  LinearValue own = linearValueOfSymbol(label);
  const LinearValue::Term* ownTerm = own.single();
  if (!ownTerm || ownTerm->atom != use.term.atom || own.cycle) return nullptr;
  offset = wrapSub(use.number, own.constant);
  return label;
}

OrbaExpression* writtenForm(const LinearValue& reading) {
  ValueUse use = useOf(reading);
  if (use.kind == ValueUse::kNumber) return TEInteger::create(use.number);
  if (use.kind != ValueUse::kOneTerm) return nullptr;
  // Written as the label the term came with, so that it goes out as that label written
  // in place with the number would.
  int64_t offset = 0;
  Symbol* label = writtenWithLabel(use, offset);
  if (!label) return nullptr;
  OrbaExpression* reference = TESymbol::create(label);
  if (offset == 0) return reference;
  return new TEBinary(OP_add, reference, TEInteger::create(offset));
}

OrbaExpression* oneRecordForm(OrbaExpression* expression) {
  if (!expression || expression->getKind() == EK_integer) return nullptr;
  return writtenForm(linearValueOf(expression));
}
