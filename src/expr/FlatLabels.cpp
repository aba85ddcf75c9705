/*
 * Adds up labels, each times a factor, into one wrapping coefficient per symbol. The terms lie in
 * a list in the order they were added, and a hash index with linear probing leads from a symbol to
 * its place there. A label whose coefficient comes to 0 leaves an empty place, so that the other
 * places stay valid until closeUp takes the empty ones out.
 */
#include <algorithm>
#include <bit>

#include "expr/ReadingInternals.h"
#include "expr/SymbolVersions.h"
#include "util/WrapArithmetic.h"

// The place of the symbol's label, kGone where it holds none.
uint32_t FlatLabels::placeOf(const Symbol* atom) const {
  if (slots_.empty()) return kGone;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = symbolAnswerSlot(atom, mask);; slot = (slot + 1) & mask) {
    if (slots_[slot].atom == atom) return slots_[slot].place;
    if (!slots_[slot].atom) return kGone;
  }
}

// The slot of the symbol, taken for it when it has none.
FlatLabels::Slot* FlatLabels::slotOf(const Symbol* atom) {
  // Half full at most, so that a probe ends soon.
  if (2 * (used_ + 1) > slots_.size()) index(std::max<size_t>(16, 2 * slots_.size()));
  const size_t mask = slots_.size() - 1;
  size_t slot = symbolAnswerSlot(atom, mask);
  while (slots_[slot].atom && slots_[slot].atom != atom) slot = (slot + 1) & mask;
  if (!slots_[slot].atom) {
    slots_[slot] = {atom, kGone};
    ++used_;
  }
  return &slots_[slot];
}

// Makes the index anew with `size` slots over the labels held; those gone keep none.
void FlatLabels::index(size_t size) {
  // A power of two, so that the mask can wrap a probe: 12 asked for gives 16.
  slots_.assign(std::bit_ceil(size), Slot{nullptr, kGone});
  used_ = 0;
  const size_t mask = slots_.size() - 1;
  for (uint32_t place = 0; place < terms_.size(); ++place) {
    const Symbol* atom = terms_[place].atom;
    if (!atom) continue;
    size_t slot = symbolAnswerSlot(atom, mask);
    while (slots_[slot].atom) slot = (slot + 1) & mask;
    slots_[slot] = {atom, place};
    ++used_;
  }
}

void FlatLabels::add(const Term& label, Coefficient factor) {
  if (stopped_ || !label.atom) return;
  const Coefficient coefficient = wrapMul(label.coefficient, factor);
  if (const uint32_t place = placeOf(label.atom); place != kGone) {
    Term& held = terms_[place];
    held.coefficient = wrapAdd(held.coefficient, coefficient);
    if (!held.witness) held.witness = label.witness;
    if (held.coefficient == 0) {
      // The slot keeps its symbol, since an emptied slot would cut off probes that pass over it.
      // The symbol is cleared from the term only afterwards, as this lookup needs it.
      slotOf(held.atom)->place = kGone;
      held.atom = nullptr;
      --live_;
    }
    return;
  }
  if (coefficient == 0) return;
  if (live_ == static_cast<uint32_t>(kMostTerms)) {
    stopped_ = true;
    return;
  }
  Slot* slot = slotOf(label.atom);
  // A label that comes back after cancelling goes to the end: a, b, -a, a leaves a at place 2.
  slot->place = static_cast<uint32_t>(terms_.size());
  terms_.push_back({label.atom, label.witness, coefficient});
  ++live_;
}

void FlatLabels::add(const FlatLabels& other, Coefficient factor) {
  if (other.stopped_) stopped_ = true;
  for (const Term& label : other.terms_) add(label, factor);
}

void FlatLabels::assign(const LinearValue& labels) {
  *this = FlatLabels();
  for (int place = 0, end = labels.end(); place < end; ++place) add(labels.terms[place], 1);
  stopped_ = labels.status != LinearValue::kLinear;
}

bool FlatLabels::holds(const Symbol* atom) const { return placeOf(atom) != kGone; }

void FlatLabels::closeUp() {
  if (live_ == terms_.size()) return;
  std::erase_if(terms_, [](const Term& label) { return !label.atom; });
  // Erasing moved the terms, so each indexed place is stale; three terms left get 8 slots.
  index(2 * terms_.size() + 2);
}

LinearValue FlatLabels::reading() const {
  LinearValue labels;
  labels.status = stopped_ ? LinearValue::kNotLinear : LinearValue::kLinear;
  for (const Term& label : terms_) {
    // Cancelled labels are skipped, so the reading's places can differ from those here.
    if (!label.atom) continue;
    labels.terms.put(labels.count, label);
    ++labels.count;
  }
  return labels;
}
