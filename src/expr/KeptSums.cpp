// The sums the weak rule reads, kept with a long reading's shared terms while they only
// grow, so that a chain used at every link costs its new terms: per section its defined
// weak labels with the sums after each, and the terms beside them with theirs.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingParts.h"
#include "expr/SymbolVersions.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"
#include "util/WrapArithmetic.h"

namespace {

using Summary = LinearValue::SpillSummary;
constexpr int kInline = LinearValue::Terms::kInline;

// Past this many shared terms, a use reads the sums kept with them rather than going
// through every term.
constexpr size_t kSummarizedSpill = 32;
// Sums give way to a walk over the terms where the labels lie in many sections.
constexpr size_t kMostSummaryGroups = 16;

// Adds a shared term to the kept sums; false where they cannot stand for it (a label
// walked now, whose place the walk decides) or have grown past their bound.
bool keepSum(Summary& kept, const LinearValue::Term& term, uint32_t position) {
  ++readingWorkCounts().termsKept;
  WeakPlace at;
  bool ownValueOnly = true;
  bool isLabel = weakLabelPlace(term.atom, at, &ownValueOnly);
  kept.readsElsewhere = kept.readsElsewhere || !ownValueOnly;
  if (!isLabel) {
    bool weak = isDefinedWeakLabel(term.atom);
    if (weak && term.atom->valueVisit) return false;
    Summary::Other other = kept.others.empty() ? Summary::Other{0, 0, 0, 0} : kept.others.back();
    other.at = position;
    int64_t address = 0;
    if (termNumber(term.atom, address)) {
      other.number = wrapAdd(other.number, wrapMul(address, term.coefficient));
    } else {
      ++other.left;
      if (weak) ++other.weak;
    }
    kept.others.push_back(other);
    return true;
  }
  auto group = std::find_if(kept.groups.begin(), kept.groups.end(),
                            [&](const Summary::Group& known) { return known.section == at.section; });
  if (group == kept.groups.end()) {
    if (kept.groups.size() == kMostSummaryGroups) return false;
    kept.groups.emplace_back(at.section);
    group = kept.groups.end() - 1;
  }
  Summary::Group::Label label =
      group->labels.empty() ? Summary::Group::Label{0, UINT32_MAX, 0, 0, 0} : group->labels.back();
  label.at = position;
  label.weak = wrapAdd(label.weak, term.coefficient);
  label.offsets = wrapAdd(label.offsets, wrapMul(at.offset, term.coefficient));
  label.late = wrapAdd(label.late, wrapMul(at.late, term.coefficient));
  uint32_t ordinal = static_cast<uint32_t>(group->labels.size());
  auto [reached, first] = group->reached.try_emplace(label.weak, Summary::Group::Reached{ordinal, ordinal});
  label.sameSumBefore = first ? UINT32_MAX : reached->second.last;
  reached->second.last = ordinal;
  group->labels.push_back(label);
  if (at.witness != at.section && group->firstOtherWitness == UINT32_MAX) group->firstOtherWitness = ordinal;
  return true;
}

// Whether the kept sums still hold: no symbol changed since, or none of those that did
// is one of the terms they cover (a label laid out after them leaves them as they are).
bool summaryHolds(const LinearValue::Spill& spill, Summary& kept) {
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

void forget(Summary& kept) {
  kept.covered = 0;
  kept.readsElsewhere = false;
  kept.groups.clear();
  kept.others.clear();
}

// The sums kept with a long reading's shared terms, extended by the terms added since
// they were last asked; null where the reading is short or the sums cannot cover it.
Summary* keptSumsOf(const LinearValue& reading) {
  const LinearValue::Spill* spill = reading.terms.spill();
  size_t length = reading.terms.spillLength();
  if (!spill || length < kSummarizedSpill) return nullptr;
  if (!spill->summary) spill->summary = std::make_unique<Summary>();
  Summary& kept = *spill->summary;
  if (kept.busy) return nullptr;
  if (!summaryHolds(*spill, kept)) {
    forget(kept);
    kept.generation = symbolVersions().generation();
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
    // Sums that a walk decided are not kept; sums past their bound stay for the
    // shorter copies.
    if (kept.groups.size() < kMostSummaryGroups) forget(kept);
    return nullptr;
  }
  return &kept;
}

// How many of the kept entries lie among the first `length` shared terms.
template <typename Entry>
size_t entriesWithin(const std::vector<Entry>& entries, size_t length) {
  return static_cast<size_t>(
      std::lower_bound(entries.begin(), entries.end(), length,
                       [](const Entry& entry, size_t bound) { return entry.at < bound; }) -
      entries.begin());
}

}  // namespace

bool KeptReading::read(const LinearValue& reading) {
  Summary* found = keptSumsOf(reading);
  if (!found) return false;
  const Summary& kept = *found;
  spill_ = reading.terms.spill();
  size_t length = reading.terms.spillLength();
  auto groupOf = [&](const Symbol* section) -> int {
    for (size_t index = 0; index < groups.size(); ++index)
      if (groups[index].section == section) return static_cast<int>(index);
    return -1;
  };
  auto addGroup = [&](Symbol* section) {
    groups.push_back(WeakLabelGroup::of(section));
    labels_.push_back(GroupLabels{});
    return static_cast<int>(groups.size() - 1);
  };
  // The inline terms come first in the reading: their labels come before the shared ones.
  for (int index = 0; index < kInline && index < reading.count; ++index) {
    const LinearValue::Term& term = reading.terms[index];
    WeakPlace at;
    if (!weakLabelPlace(term.atom, at)) {
      if (isDefinedWeakLabel(term.atom) && term.atom->valueVisit) return false;
      others.push_back(index);
      continue;
    }
    int group = groupOf(at.section);
    if (group < 0) group = addGroup(at.section);
    WeakLabelGroup& sums = groups[static_cast<size_t>(group)];
    sums.weak = wrapAdd(sums.weak, term.coefficient);
    sums.offsets = wrapAdd(sums.offsets, wrapMul(at.offset, term.coefficient));
    sums.late = wrapAdd(sums.late, wrapMul(at.late, term.coefficient));
    if (sums.count++ == 0) sums.first = index;
    GroupLabels& labels = labels_[static_cast<size_t>(group)];
    labels.inlineLabels[labels.inlineCount++] = {term.coefficient, at.witness};
    labels.inlineWeak = sums.weak;
  }
  for (const Summary::Group& shared : kept.groups) {
    size_t count = entriesWithin(shared.labels, length);
    if (count == 0) continue;
    int group = groupOf(shared.section);
    if (group < 0) group = addGroup(shared.section);
    WeakLabelGroup& sums = groups[static_cast<size_t>(group)];
    const Summary::Group::Label& after = shared.labels[count - 1];
    sums.weak = wrapAdd(sums.weak, after.weak);
    sums.offsets = wrapAdd(sums.offsets, after.offsets);
    sums.late = wrapAdd(sums.late, after.late);
    if (sums.count == 0) sums.first = static_cast<int>(shared.labels[0].at) + kInline;
    sums.count += static_cast<uint32_t>(count);
    labels_[static_cast<size_t>(group)].shared = &shared;
    labels_[static_cast<size_t>(group)].sharedCount = static_cast<uint32_t>(count);
  }

  // The shared terms beside the labels, summed, less the sections' own terms, which
  // the rule reads one by one.
  size_t within = entriesWithin(kept.others, length);
  Summary::Other summed = within ? kept.others[within - 1] : Summary::Other{0, 0, 0, 0};
  InlineVector<int, 4> ownShared;
  for (WeakLabelGroup& group : groups) {
    int own = findTerm(reading, group.section);
    if (own < 0) continue;
    group.own = own;
    group.ownCoefficient = reading.terms[own].coefficient;
    group.ownWitness = reading.terms[own].witness;
    if (own < kInline) continue;
    ownShared.push_back(own);
    int64_t address = 0;
    if (termNumber(group.section, address))
      summed.number = wrapSub(summed.number, wrapMul(address, group.ownCoefficient));
    else
      --summed.left;
  }
  for (int own : ownShared) others.push_back(own);
  if (summed.left >= 2) {
    // Two terms that stand for no number stay whatever the rule decides: what they are
    // matters no further.
    othersNumber = summed.number;
    othersLeft = summed.left;
    weakLeft = summed.weak;
    return true;
  }
  // Few terms stand for no number: the others are sections' terms of placed sections,
  // as many as there are such sections, looked at one by one.
  for (size_t index = 0; index < within; ++index) {
    int position = static_cast<int>(kept.others[index].at) + kInline;
    if (std::find(ownShared.begin(), ownShared.end(), position) == ownShared.end()) others.push_back(position);
  }
  return true;
}

Symbol* KeptReading::returnWitness(const WeakLabelGroup& group, LinearValue::Coefficient start) const {
  const GroupLabels& labels = labels_[static_cast<size_t>(&group - groups.data())];
  LinearValue::Coefficient target = wrapSub(0, start);
  // The last label before which the labels' coefficients came to `target`, shared
  // labels first since they come last.
  if (const Summary::Group* shared = labels.shared) {
    LinearValue::Coefficient sought = wrapSub(target, labels.inlineWeak);
    uint32_t before = UINT32_MAX;  // the shared label after which the sum is reached
    bool atStart = sought == 0;
    auto reached = shared->reached.find(sought);
    bool found = reached != shared->reached.end() && reached->second.first + 1 < labels.sharedCount;
    if (found || atStart) {
      bool plain = shared->firstOtherWitness >= labels.sharedCount;
      for (uint32_t index = 0; index < labels.inlineCount; ++index)
        plain = plain && labels.inlineLabels[index].witness == group.section;
      // Every label came with the section's own symbol: whichever brings the term back.
      if (plain) return group.section;
      if (found) {
        before = reached->second.last;
        while (before + 1 >= labels.sharedCount) before = shared->labels[before].sameSumBefore;
      }
      uint32_t next = before == UINT32_MAX ? 0 : before + 1;
      WeakPlace at;
      if (!weakLabelPlace(spill_->terms[shared->labels[next].at].atom, at)) return group.section;
      return at.witness;
    }
  }
  Symbol* witness = nullptr;
  LinearValue::Coefficient running = start;
  for (uint32_t index = 0; index < labels.inlineCount; ++index) {
    if (running == 0) witness = labels.inlineLabels[index].witness;
    running = wrapAdd(running, labels.inlineLabels[index].coefficient);
  }
  return witness;
}

bool termsBesideWeakLabels(const LinearValue& reading, std::vector<int>& indices) {
  const Summary* kept = keptSumsOf(reading);
  if (!kept) return false;
  indices.clear();
  for (int index = 0; index < kInline && index < reading.count; ++index) indices.push_back(index);
  size_t within = entriesWithin(kept->others, reading.terms.spillLength());
  for (size_t index = 0; index < within; ++index) indices.push_back(static_cast<int>(kept->others[index].at) + kInline);
  return true;
}
