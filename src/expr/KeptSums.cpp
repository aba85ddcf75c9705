// The sums the weak rule reads: per section its defined weak labels with the sums after
// each, and the terms beside them with theirs. A short reading's are summed for its use;
// a long reading's are kept with its shared terms while they only grow, so that a chain
// used at every link costs its new terms.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "expr/SymbolVersions.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"
#include "util/WrapArithmetic.h"

namespace {

using Summary = LinearValue::SpillSummary;
constexpr int kInline = LinearValue::Terms::kInline;

// Past this many shared terms, a use reads the sums kept with them rather than summing
// every term anew.
constexpr size_t kSummarizedSpill = 32;
// Kept sums give way where the labels lie in many sections.
constexpr size_t kMostKeptGroups = 16;

// Whether the kept sums still hold: no symbol changed since, or none of those that did
// is one of the terms they cover (a label laid out after them leaves them as they are).
bool summaryHolds(const LinearValue::Spill& spill, Summary& kept) {
  SymbolVersions& versions = symbolVersions();
  if (kept.generation != versions.generation()) return false;
  if (kept.change == versions.changeCount()) return true;
  const Symbol* const* changed = nullptr;
  const Symbol* const* last = nullptr;
  if (kept.sums.readsElsewhere || !versions.changesSince(kept.change, changed, last)) return false;
  indexSpill(spill, kept);
  for (; changed != last; ++changed)
    if (auto found = kept.positions.find(*changed); found != kept.positions.end() && found->second < kept.covered)
      return false;
  return true;
}

void forget(Summary& kept) {
  kept.covered = 0;
  kept.sums.clear();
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
  for (; kept.covered < length; ++kept.covered) {
    ++readingWorkCounts().termsKept;
    if (!kept.sums.add(spill->terms[kept.covered], static_cast<uint32_t>(kept.covered), true)) {
      coversAll = false;
      break;
    }
  }
  kept.busy = false;
  if (!coversAll) {
    // Sums that a walk decided are not kept; sums past their bound stay for the
    // shorter copies.
    if (kept.sums.groups.size() < kMostKeptGroups) forget(kept);
    return nullptr;
  }
  return &kept;
}

// How many of the entries lie among the first `length` terms summed.
template <typename Entry>
size_t entriesWithin(const std::vector<Entry>& entries, size_t length) {
  return static_cast<size_t>(
      std::lower_bound(entries.begin(), entries.end(), length,
                       [](const Entry& entry, size_t bound) { return entry.at < bound; }) -
      entries.begin());
}

}  // namespace

bool WeakSums::add(const LinearValue::Term& term, uint32_t position, bool lasting) {
  WeakPlace at;
  bool ownValueOnly = true;
  bool isLabel = weakLabelPlace(term.atom, at, &ownValueOnly);
  readsElsewhere = readsElsewhere || !ownValueOnly;
  if (!isLabel) {
    bool weak = isDefinedWeakLabel(term.atom);
    if (lasting && weak && term.atom->valueVisit) return false;
    Other other = others.empty() ? Other{0, 0, 0, 0} : others.back();
    other.at = position;
    int64_t address = 0;
    if (termNumber(term.atom, address)) {
      other.number = wrapAdd(other.number, wrapMul(address, term.coefficient));
    } else {
      ++other.left;
      if (weak) ++other.weak;
    }
    others.push_back(other);
    return true;
  }
  auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& known) { return known.section == at.section; });
  if (group == groups.end()) {
    if (lasting && groups.size() == kMostKeptGroups) return false;
    groups.emplace_back(at.section);
    group = groups.end() - 1;
  }
  Group::Label label = group->labels.empty() ? Group::Label{0, 0, 0, 0} : group->labels.back();
  label.at = position;
  label.weak = wrapAdd(label.weak, term.coefficient);
  label.offsets = wrapAdd(label.offsets, wrapMul(at.offset, term.coefficient));
  label.late = wrapAdd(label.late, wrapMul(at.late, term.coefficient));
  if (at.witness != at.section && group->firstOtherWitness == UINT32_MAX)
    group->firstOtherWitness = static_cast<uint32_t>(group->labels.size());
  group->labels.push_back(label);
  return true;
}

uint32_t WeakSums::Group::lastReaching(LinearValue::Coefficient sum, uint32_t before) const {
  // The index grows with the labels as they are asked about, not as they are summed:
  // most sums are never asked.
  for (uint32_t ordinal = static_cast<uint32_t>(sameSumBefore_.size()); ordinal < labels.size(); ++ordinal) {
    auto [reached, first] = reached_.try_emplace(labels[ordinal].weak, Reached{ordinal, ordinal});
    sameSumBefore_.push_back(first ? UINT32_MAX : reached->second.last);
    reached->second.last = ordinal;
  }
  auto found = reached_.find(sum);
  if (found == reached_.end() || found->second.first >= before) return UINT32_MAX;
  uint32_t ordinal = found->second.last;
  while (ordinal >= before) ordinal = sameSumBefore_[ordinal];
  return ordinal;
}

bool SummedReading::readKept(const LinearValue& reading) {
  Summary* kept = keptSumsOf(reading);
  if (!kept) return false;
  read(reading, kept->sums, kInline, reading.terms.spillLength());
  return true;
}

void SummedReading::readAll(const LinearValue& reading) {
  for (int index = 0; index < reading.count; ++index)
    own_.add(reading.terms[index], static_cast<uint32_t>(index), false);
  read(reading, own_, 0, static_cast<size_t>(reading.count));
}

void SummedReading::read(const LinearValue& reading, const WeakSums& sums, int summedFrom, size_t length) {
  reading_ = &reading;
  summedFrom_ = summedFrom;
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
  // The terms read one by one come first in the reading: their labels come before the
  // summed ones.
  for (int index = 0; index < summedFrom && index < reading.count; ++index) {
    const LinearValue::Term& term = reading.terms[index];
    WeakPlace at;
    if (!weakLabelPlace(term.atom, at)) {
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
  for (const WeakSums::Group& summed : sums.groups) {
    size_t count = entriesWithin(summed.labels, length);
    if (count == 0) continue;
    int group = groupOf(summed.section);
    if (group < 0) group = addGroup(summed.section);
    WeakLabelGroup& total = groups[static_cast<size_t>(group)];
    const WeakSums::Group::Label& after = summed.labels[count - 1];
    total.weak = wrapAdd(total.weak, after.weak);
    total.offsets = wrapAdd(total.offsets, after.offsets);
    total.late = wrapAdd(total.late, after.late);
    if (total.count == 0) total.first = static_cast<int>(summed.labels[0].at) + summedFrom;
    total.count += static_cast<uint32_t>(count);
    labels_[static_cast<size_t>(group)].summed = &summed;
    labels_[static_cast<size_t>(group)].summedCount = static_cast<uint32_t>(count);
  }

  // The summed terms beside the labels, less the sections' own terms, which the rule
  // reads one by one.
  size_t within = entriesWithin(sums.others, length);
  WeakSums::Other total = within ? sums.others[within - 1] : WeakSums::Other{0, 0, 0, 0};
  InlineVector<int, 4> ownSummed;
  for (WeakLabelGroup& group : groups) {
    int own = findTerm(reading, group.section);
    if (own < 0) continue;
    group.own = own;
    group.ownCoefficient = reading.terms[own].coefficient;
    group.ownWitness = reading.terms[own].witness;
    if (own < summedFrom) continue;
    ownSummed.push_back(own);
    int64_t address = 0;
    if (termNumber(group.section, address))
      total.number = wrapSub(total.number, wrapMul(address, group.ownCoefficient));
    else
      --total.left;
  }
  for (int own : ownSummed) others.push_back(own);
  if (total.left >= 2) {
    // Two terms that stand for no number stay whatever the rule decides: what they are
    // matters no further.
    othersNumber = total.number;
    othersLeft = total.left;
    weakLeft = total.weak;
    return;
  }
  // Few terms stand for no number: the others are sections' terms of placed sections,
  // as many as there are such sections, looked at one by one.
  for (size_t index = 0; index < within; ++index) {
    int position = static_cast<int>(sums.others[index].at) + summedFrom;
    if (std::find(ownSummed.begin(), ownSummed.end(), position) == ownSummed.end()) others.push_back(position);
  }
}

Symbol* SummedReading::returnWitness(const WeakLabelGroup& group, LinearValue::Coefficient start) const {
  const GroupLabels& labels = labels_[static_cast<size_t>(&group - groups.begin())];
  LinearValue::Coefficient target = wrapSub(0, start);
  // The summed labels come last: the term comes back last among them if it does there,
  // after the label at which their sums reach `target` less the inline labels' sum.
  if (const WeakSums::Group* summed = labels.summed) {
    LinearValue::Coefficient sought = wrapSub(target, labels.inlineWeak);
    uint32_t before = summed->lastReaching(sought, labels.summedCount - 1);
    if (before != UINT32_MAX || sought == 0) {
      uint32_t next = before == UINT32_MAX ? 0 : before + 1;
      bool plain = summed->firstOtherWitness >= labels.summedCount;
      for (uint32_t index = 0; index < labels.inlineCount; ++index)
        plain = plain && labels.inlineLabels[index].witness == group.section;
      // Every label came with the section's own symbol: whichever brings the term back.
      if (plain) return group.section;
      WeakPlace at;
      if (!weakLabelPlace(reading_->terms[static_cast<int>(summed->labels[next].at) + summedFrom_].atom, at))
        return group.section;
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
  size_t within = entriesWithin(kept->sums.others, reading.terms.spillLength());
  for (size_t index = 0; index < within; ++index)
    indices.push_back(static_cast<int>(kept->sums.others[index].at) + kInline);
  return true;
}
