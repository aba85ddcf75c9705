// The reading's storage and arithmetic: terms kept inline and shared between copies,
// readings kept between walks, and sums that find their terms through an index once long.
#include <memory>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/WrapArithmetic.h"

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

TermIndex::TermIndex(const LinearValue& sum) {
  readingWorkCounts().termsIndexed += static_cast<uint64_t>(sum.count);
  positions_.reserve(static_cast<size_t>(sum.count) * 2);
  for (int index = 0; index < sum.count; ++index) positions_[sum.terms[index].atom] = index;
}

void indexSpill(const LinearValue::Spill& spill, LinearValue::SpillSummary& summary) {
  readingWorkCounts().termsKept += spill.terms.size() - summary.indexed;
  for (; summary.indexed < spill.terms.size(); ++summary.indexed)
    summary.positions.emplace(spill.terms[summary.indexed].atom, static_cast<uint32_t>(summary.indexed));
}

namespace {
// What a kept reading can count (KeptLinearValue).
constexpr int kMostTerms = (1 << 24) - 1;

// Past this many shared terms, a term is found through their index.
constexpr size_t kIndexedSpill = 32;

}  // namespace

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

int64_t findWork(const LinearValue& sum, int64_t finds) {
  const LinearValue::Spill* spill = sum.terms.spill();
  if (!spill || sum.terms.spillLength() < kIndexedSpill) return sum.count * finds;
  size_t indexed = spill->summary ? spill->summary->indexed : 0;
  return static_cast<int64_t>(spill->terms.size() - indexed) + (LinearValue::Terms::kInline + 1) * finds;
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

bool LinearValue::add(const LinearValue& other, Coefficient factor) {
  if (&other == this) {
    LinearValue copy = other;
    return add(copy, factor);
  }
  // A few terms added to a long reading find theirs through the index kept with its
  // shared terms: an index of its own would cost the whole reading to add one term.
  // Each change of a shared term drops that index, so more terms get an index of their own.
  if (static_cast<int64_t>(count) * other.count <= kScanWork ||
      (other.count <= LinearValue::Terms::kInline && findWork(*this, other.count) <= count))
    return addTerms(*this, other, factor, nullptr);
  TermIndex index(*this);
  return addTerms(*this, other, factor, &index);
}
