// The sums the weak rule reads: per section its defined weak labels, and the terms
// beside them. A short reading's are summed for its use; a long reading's are kept with
// the nodes of its tree of terms, each node's from those below it, so that a use reads
// the sums of the nodes its link made new and the rest as they were kept.
#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "expr/SymbolVersions.h"
#include "expr/SymbolWalk.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/WrapArithmetic.h"

bool labelOf(const LinearValue::Term& term, const Symbol* section) {
  WeakPlace at;
  return term.atom && weakLabelPlace(term.atom, at) && at.section == section;
}

namespace {

using TermNode = LinearValue::TermNode;
using Coefficient = LinearValue::Coefficient;
constexpr int kInline = LinearValue::Terms::kInline;

// The running sum of a group's labels before the next one: where it lies and what it
// is a multiple of, while no sum wrapped.
void noteRunning(WeakLabelGroup& group, Coefficient running, bool first) {
  if (!group.bounded) return;
  group.low = first ? running : std::min(group.low, running);
  group.high = first ? running : std::max(group.high, running);
}

// The symbols the kept sums were summed from: filled term by term as nodes are summed,
// asked of each symbol laid out, emptied whenever the sums go. Open addressing over
// slots stamped with the filling they belong to, so that emptying is a new stamp, not a
// pass over the slots or a free per entry.
class KeptTerms {
 public:
  void insert(const Symbol* symbol) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t slot = symbolAnswerSlot(symbol, mask);; slot = (slot + 1) & mask) {
      if (slots_[slot].stamp != stamp_) {
        slots_[slot] = {symbol, stamp_};
        ++size_;
        return;
      }
      if (slots_[slot].symbol == symbol) return;
    }
  }
  // Nothing is taken out while a stamp lasts: a probe that meets a slot of an older one
  // has passed every slot its symbol could be in.
  bool contains(const Symbol* symbol) const {
    if (slots_.empty()) return false;
    size_t mask = slots_.size() - 1;
    for (size_t slot = symbolAnswerSlot(symbol, mask); slots_[slot].stamp == stamp_; slot = (slot + 1) & mask)
      if (slots_[slot].symbol == symbol) return true;
    return false;
  }
  void clear() {
    size_ = 0;
    if (++stamp_ != 0) return;
    for (Slot& slot : slots_) slot.stamp = 0;
    stamp_ = 1;
  }

 private:
  struct Slot {
    const Symbol* symbol = nullptr;
    uint32_t stamp = 0;
  };
  void grow() {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    uint32_t stamp = stamp_;
    size_ = 0;
    for (const Slot& slot : old)
      if (slot.stamp == stamp) insert(slot.symbol);
  }
  std::vector<Slot> slots_;
  uint32_t stamp_ = 1;
  size_t size_ = 0;
};

// What the kept sums hold for: the terms they were summed from, and whether a label's
// place was read through other symbols.
struct RunKeptSums {
  // The uses of whole readings, by the same and the rest of the value.
  struct Use {
    uint64_t serial = 0;
    uint32_t length = 0;
    uint32_t epoch = 0;
    int64_t constant = 0;
    int64_t late = 0;
    bool cycle = false;
    LinearValue::Term first[LinearValue::Terms::kInline] = {};
    ValueUse use;
  };
  static constexpr size_t kUses = 256;
  Use uses[kUses];
  uint32_t epoch = 0;
  uint32_t generation = 0;
  uint32_t change = 0;
  bool readsElsewhere = false;
  KeptTerms terms;
  // The priorities drawn for the trees of shorter snapshots (withShorter).
  uint64_t priorities = 0;
};

}  // namespace

uint32_t keptSumsEpoch() {
  RunKeptSums& kept = runPart<RunKeptSums>();
  SymbolVersions& versions = symbolVersions();
  bool holds = kept.epoch != 0 && kept.generation == versions.generation();
  if (holds && kept.change != versions.changeCount()) {
    // A symbol laid out that no kept sum read leaves them as they are.
    const Symbol* const* changed = nullptr;
    const Symbol* const* last = nullptr;
    holds = !kept.readsElsewhere && versions.changesSince(kept.change, changed, last);
    for (; holds && changed != last; ++changed) holds = !kept.terms.contains(*changed);
  }
  if (!holds) {
    ++kept.epoch;
    kept.terms.clear();
    kept.readsElsewhere = false;
  }
  kept.generation = versions.generation();
  kept.change = versions.changeCount();
  return kept.epoch;
}

namespace {

RunKeptSums::Use& keptUseSlot(const LinearValue& reading) {
  const TermNode* tree = reading.terms.tree();
  uint64_t key = tree->serial * 0x9e3779b97f4a7c15u + reading.terms.treeLength();
  for (int index = 0; index < kInline; ++index)
    key = (key ^ reinterpret_cast<uintptr_t>(reading.terms[index].atom)) * 0x100000001b3u +
          static_cast<uint64_t>(reading.terms[index].coefficient);
  return runPart<RunKeptSums>().uses[(key ^ static_cast<uint64_t>(reading.constant)) % RunKeptSums::kUses];
}

bool sameInline(const LinearValue::Term* first, const LinearValue& reading) {
  for (int index = 0; index < kInline; ++index) {
    const LinearValue::Term& term = reading.terms[index];
    if (first[index].atom != term.atom || first[index].witness != term.witness ||
        first[index].coefficient != term.coefficient)
      return false;
  }
  return true;
}

}  // namespace

bool keptUse(const LinearValue& reading, uint32_t epoch, ValueUse& use) {
  RunKeptSums::Use& kept = keptUseSlot(reading);
  if (kept.serial != reading.terms.tree()->serial || kept.length != reading.terms.treeLength() ||
      kept.constant != reading.constant || kept.late != reading.late || kept.cycle != reading.cycle ||
      !sameInline(kept.first, reading) || kept.epoch != epoch)
    return false;
  use = kept.use;
  return true;
}

void keepUse(const LinearValue& reading, uint32_t epoch, const ValueUse& use) {
  RunKeptSums& run = runPart<RunKeptSums>();
  // The inline terms are read for the use as well: a change of one of them lets it go.
  for (int index = 0; index < kInline; ++index) run.terms.insert(reading.terms[index].atom);
  RunKeptSums::Use& kept = keptUseSlot(reading);
  kept.serial = reading.terms.tree()->serial;
  kept.length = reading.terms.treeLength();
  kept.epoch = epoch;
  kept.constant = reading.constant;
  kept.late = reading.late;
  kept.cycle = reading.cycle;
  for (int index = 0; index < kInline; ++index) kept.first[index] = reading.terms[index];
  kept.use = use;
}

WeakLabelGroup& TermSums::groupFor(Symbol* section) {
  if (WeakLabelGroup* group = groupOf(section)) {
    regrouped(group);
    return *group;
  }
  groups.push_back(WeakLabelGroup::of(section));
  slots.placeLast(groups);
  return groups.back();
}

bool TermSums::add(const LinearValue::Term& term, bool lasting, uint32_t position) {
  if (!term.atom) return true;  // an empty place among a tree's terms
  WeakPlace at;
  bool ownValueOnly = true;
  bool isLabel = weakLabelPlace(term.atom, at, &ownValueOnly);
  readsElsewhere = readsElsewhere || !ownValueOnly;
  if (!isLabel) {
    bool weak = isDefinedWeakLabel(term.atom);
    if (lasting && weak && term.atom->valueVisit) return false;
    if (others < kOthersPlaced) othersAt[others] = position;
    ++others;
    int64_t address = 0;
    if (termNumber(term.atom, address)) {
      number = wrapAdd(number, wrapMul(address, term.coefficient));
    } else {
      ++left;
      if (weak) ++weakLeft;
    }
    if (!termSection(term.atom)) {
      ++atoms;
      uint64_t print = labelPrint(term.atom);
      uint64_t times = static_cast<uint64_t>(term.coefficient);
      atomsPrint += print * times;
      atomsSquare += print * print * times;
      atomsNet = wrapAdd(atomsNet, term.coefficient);
      if (weak) weakAtomsPrint += print * times;
      return true;
    }
    // A section's own term: its group decides what it comes to.
    WeakLabelGroup& group = groupFor(term.atom);
    totals.take(contributionOf(group));
    group.own = static_cast<int>(position);
    group.ownCoefficient = term.coefficient;
    group.ownWitness = term.witness;
    totals.add(contributionOf(group));
    return true;
  }
  WeakLabelGroup& group = groupFor(at.section);
  totals.take(contributionOf(group));
  noteRunning(group, group.weak, group.count == 0);
  Coefficient weak = 0;
  if (__builtin_add_overflow(group.weak, term.coefficient, &weak)) group.bounded = false;
  group.weak = wrapAdd(group.weak, term.coefficient);
  group.step = std::gcd(group.step, magnitude(term.coefficient));
  group.spread = saturatingAdd(group.spread, magnitude(term.coefficient));
  group.offsets = wrapAdd(group.offsets, wrapMul(at.offset, term.coefficient));
  group.late = wrapAdd(group.late, wrapMul(at.late, term.coefficient));
  uint64_t print = labelPrint(term.atom);
  group.print += print * static_cast<uint64_t>(term.coefficient);
  group.square += print * print * static_cast<uint64_t>(term.coefficient);
  if (group.count == 0) group.labels[0] = term;
  ++group.count;
  if (group.listed < WeakLabelGroup::kListed)
    group.labels[group.listed++] = term;
  else
    group.listed = WeakLabelGroup::kUnlisted;
  totals.add(contributionOf(group));
  return true;
}

void WeakLabelGroup::fromList() {
  count = listed;
  bounded = true;
  low = 0;
  high = 0;
  step = 0;
  spread = 0;
  Coefficient running = 0;
  for (uint8_t index = 0; index < listed; ++index) {
    low = std::min(low, running);
    high = std::max(high, running);
    step = std::gcd(step, magnitude(labels[index].coefficient));
    spread = saturatingAdd(spread, magnitude(labels[index].coefficient));
    if (__builtin_add_overflow(running, labels[index].coefficient, &running)) bounded = false;
  }
}

namespace {

size_t slotOf(const Symbol* section, size_t mask) {
  uint64_t mixed = reinterpret_cast<uintptr_t>(section) * 0x9e3779b97f4a7c15ull;
  return static_cast<size_t>(mixed >> 32) & mask;
}

}  // namespace

int GroupSlots::find(const SectionGroups& groups, const Symbol* section) const {
  if (slots_.empty()) {
    for (size_t group = 0; group < groups.size(); ++group)
      if (groups[group].section == section) return static_cast<int>(group);
    return -1;
  }
  size_t mask = slots_.size() - 1;
  for (size_t slot = slotOf(section, mask); slots_[slot] != 0; slot = (slot + 1) & mask)
    if (groups[slots_[slot] - 1].section == section) return static_cast<int>(slots_[slot] - 1);
  return -1;
}

void GroupSlots::placeLast(const SectionGroups& groups) {
  uint32_t count = static_cast<uint32_t>(groups.size());
  if (count <= kScanned) return;
  if (2 * count > slots_.size()) {
    // Past a few sections, or past half full: every group is placed anew.
    slots_.assign(std::max<size_t>(32, slots_.size() * 2), 0);
    for (uint32_t group = 0; group + 1 < count; ++group) put(groups[group].section, group + 1);
  }
  put(groups[count - 1].section, count);
}

void GroupSlots::put(const Symbol* section, uint32_t number) {
  size_t mask = slots_.size() - 1;
  size_t slot = slotOf(section, mask);
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = number;
}

void joinGroup(WeakLabelGroup& group, const WeakLabelGroup& next, uint32_t offset) {
  // The sums of the run after start from this run's.
  Coefficient low = 0;
  Coefficient high = 0;
  Coefficient weak = 0;
  bool bounded = group.bounded && next.bounded && !__builtin_add_overflow(group.weak, next.low, &low) &&
                 !__builtin_add_overflow(group.weak, next.high, &high) &&
                 !__builtin_add_overflow(group.weak, next.weak, &weak);
  if (next.count == 0) {
    // No label after: the running sums are where they were.
    bounded = group.bounded;
    low = group.low;
    high = group.high;
  } else if (group.count == 0) {
    bounded = next.bounded;
    low = next.low;
    high = next.high;
  } else if (bounded) {
    low = std::min(group.low, low);
    high = std::max(group.high, high);
  }
  group.bounded = bounded;
  group.low = low;
  group.high = high;
  group.weak = wrapAdd(group.weak, next.weak);
  group.offsets = wrapAdd(group.offsets, next.offsets);
  group.late = wrapAdd(group.late, next.late);
  group.step = std::gcd(group.step, next.step);
  group.spread = saturatingAdd(group.spread, next.spread);
  group.print += next.print;
  group.square += next.square;
  if (group.listed != WeakLabelGroup::kUnlisted && next.listed != WeakLabelGroup::kUnlisted &&
      group.listed + next.listed <= WeakLabelGroup::kListed) {
    for (uint8_t index = 0; index < next.listed; ++index) group.labels[group.listed++] = next.labels[index];
  } else {
    group.listed = WeakLabelGroup::kUnlisted;
    if (group.count == 0) group.labels[0] = next.labels[0];
  }
  group.count += next.count;
  if (next.own >= 0) {
    group.own = static_cast<int>(offset) + next.own;
    group.ownCoefficient = next.ownCoefficient;
    group.ownWitness = next.ownWitness;
  }
}

void TermSums::append(const TermSums& after, uint32_t offset) {
  for (uint32_t index = 0; index < after.others && others + index < kOthersPlaced; ++index)
    othersAt[others + index] = offset + after.othersAt[index];
  readingWorkCounts().groupsSeen += after.groups.size();
  totals.add(after.totals);
  for (const WeakLabelGroup& next : after.groups) {
    WeakLabelGroup* group = groupOf(next.section);
    if (!group) {
      groups.push_back(next);
      if (next.own >= 0) groups.back().own = static_cast<int>(offset) + next.own;
      slots.placeLast(groups);
      continue;
    }
    regrouped(group);
    totals.take(contributionOf(*group));
    totals.take(contributionOf(next));
    joinGroup(*group, next, offset);
    totals.add(contributionOf(*group));
  }
  others += after.others;
  atoms += after.atoms;
  atomsPrint += after.atomsPrint;
  atomsSquare += after.atomsSquare;
  atomsNet = wrapAdd(atomsNet, after.atomsNet);
  weakAtomsPrint += after.weakAtomsPrint;
  left += after.left;
  weakLeft += after.weakLeft;
  number = wrapAdd(number, after.number);
  readsElsewhere = readsElsewhere || after.readsElsewhere;
}

void carryKeptSums(TermNode* to, const TermNode* from, uint32_t epoch, uint32_t offset, uint32_t held,
                   const LinearValue::Term& before, const LinearValue::Term& after) {
  const TermNode::KeptSums* kept = from->kept.get();
  if (!kept || kept->covered > held) return;
  // Sums over many sections go to the copy rather than being copied: a chain whose links
  // each change a term would keep as many copies as it has links, each as large as the
  // sections below. The node copied sums its own again if a reading of it is used again,
  // which costs what the copy would have. A few sections' sums are copied, so that a
  // reading that comes back to the node finds them.
  if (to != from) {
    if (kept->sums.groups.size() > GroupSlots::kScanned)
      to->kept = std::move(from->kept);
    else
      to->kept = std::make_unique<TermNode::KeptSums>(*kept);
  }
  TermNode::KeptSums& carried = *to->kept;
  carried.epoch = epoch;
  // The first length alone is carried: the others go, to be made anew if asked for.
  carried.others.reset();
  if (offset >= carried.covered) return;
  int64_t address = 0;
  if (termNumber(after.atom, address))
    carried.sums.number =
        wrapAdd(carried.sums.number, wrapMul(address, wrapSub(after.coefficient, before.coefficient)));
  // The section's group holds its own term: the rule decides it anew.
  TermSums& sums = carried.sums;
  if (WeakLabelGroup* group = sums.groupOf(after.atom)) {
    sums.regrouped(group);
    sums.totals.take(contributionOf(*group));
    group->ownCoefficient = after.coefficient;
    group->ownWitness = after.witness;
    sums.totals.add(contributionOf(*group));
  }
}

namespace {

// Adds the node's terms [from, to) to `sums`, in their order; false where sums that are
// to last cannot stand for one of them.
bool addTerms(const TermNode* node, uint32_t height, uint32_t from, uint32_t to, uint32_t at, TermSums& sums) {
  if (node->leaf) {
    RunKeptSums& kept = runPart<RunKeptSums>();
    readingWorkCounts().termsKept += to - from;
    for (uint32_t index = from; index < to; ++index) {
      if (!sums.add(node->terms[index], true, at + index)) return false;
      kept.terms.insert(node->terms[index].atom);
    }
    return true;
  }
  uint32_t part = TermNode::capacity(height - 1);
  for (uint32_t child = from / part; child * part < to; ++child) {
    uint32_t start = child * part;
    if (!addTerms(node->children[child], height - 1, std::max(from, start) - start, std::min(to, start + part) - start,
                  at + start, sums))
      return false;
  }
  return true;
}

// A node's sums kept over fewer terms than a reading sees go on from there where the
// terms past them are fewer than these and the sections the sums hold, as for each link
// of a chain that grows in place: the terms kept over have not changed since (a change
// in place drops the sums). Past that the sums are made from the children's, which
// costs the tree's height and the sections below: going on costs no more than that.
constexpr uint32_t kExtendTerms = 2 * TermNode::kLeafTerms;

using KeptLength = TermNode::KeptLength;

// The node's lengths, the first one's in the node itself.
template <typename Visit>
void forEachLength(TermNode::KeptSums& kept, Visit visit) {
  visit(static_cast<KeptLength&>(kept));
  if (kept.others)
    for (std::unique_ptr<KeptLength>& length : *kept.others) visit(*length);
}

// Where sums over `seen` terms go. A length not found again nor gone on from while the
// node held more lengths than it keeps now, and two, goes first: the node's lengths
// count only the sums held, so a reading that has moved on leaves its length behind
// for a while, and readings that come back each time keep theirs. Then a free one, as
// the one a length gone on from leaves, is taken. Past that each length is still in
// use, and one more is kept; but of the lengths made and never gone on from, two at
// most: the latest of them makes room, so that readings of the node to lengths asked
// once each keep no more, and readings that come back keep their own from the first
// they come back to.
KeptLength& lengthToHold(TermNode::KeptSums& kept) {
  ++kept.steps;
  uint32_t count = 0;
  forEachLength(kept, [&](KeptLength& length) { count += length.covered != KeptLength::kFree; });
  KeptLength* free = nullptr;
  KeptLength* latestNew = nullptr;
  uint32_t made = 0;
  forEachLength(kept, [&](KeptLength& length) {
    if (length.covered != KeptLength::kFree && kept.steps - length.step > count + 2) length.covered = KeptLength::kFree;
    if (length.covered == KeptLength::kFree) {
      if (!free) free = &length;
    } else if (!length.goneOn) {
      ++made;
      if (!latestNew || length.step > latestNew->step) latestNew = &length;
    }
  });
  if (kept.others) {
    std::erase_if(*kept.others, [free](const std::unique_ptr<KeptLength>& length) {
      return length->covered == KeptLength::kFree && length.get() != free;
    });
    if (kept.others->empty()) kept.others.reset();
  }
  if (free) return *free;
  if (made >= 2) return *latestNew;
  if (!kept.others) kept.others = std::make_unique<std::vector<std::unique_ptr<KeptLength>>>();
  return *kept.others->emplace_back(std::make_unique<KeptLength>());
}

const TermSums* holdSums(const TermNode* node, uint32_t epoch, uint32_t seen, TermSums sums, bool goneOn) {
  if (!node->kept) node->kept = std::make_unique<TermNode::KeptSums>();
  TermNode::KeptSums& kept = *node->kept;
  if (kept.epoch != epoch) {
    kept.covered = KeptLength::kFree;
    kept.others.reset();
    kept.epoch = epoch;
  }
  KeptLength& length = lengthToHold(kept);
  length.sums = std::move(sums);
  if (!goneOn) length.sums.groups.shrink_to_fit();
  length.covered = seen;
  length.step = kept.steps;
  length.goneOn = goneOn;
  return &length.sums;
}

}  // namespace

const TermSums* nodeSums(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch) {
  if (node->kept && node->kept->epoch == epoch) {
    TermNode::KeptSums& kept = *node->kept;
    KeptLength* found = nullptr;
    KeptLength* from = nullptr;
    forEachLength(kept, [&](KeptLength& length) {
      if (length.covered == seen) found = &length;
      else if (length.covered < seen && seen - length.covered <= kExtendTerms + length.sums.groups.size() &&
               (!from || length.covered > from->covered))
        from = &length;
    });
    if (found) {
      found->step = kept.steps;
      return &found->sums;
    }
    if (from && !node->summing) {
      // Gone on from out of the node, which keeps no such length meanwhile: a label's
      // place read on the way may read this node again. Moved, not copied, so that a
      // link costs its terms, not the sections the sums hold.
      TermSums sums = std::move(from->sums);
      uint32_t covered = from->covered;
      from->covered = KeptLength::kFree;
      node->summing = true;
      bool added = addTerms(node, height, covered, seen, 0, sums);
      node->summing = false;
      RunKeptSums& run = runPart<RunKeptSums>();
      run.readsElsewhere = run.readsElsewhere || sums.readsElsewhere;
      if (!added) return nullptr;
      return holdSums(node, epoch, seen, std::move(sums), true);
    }
  }
  TermSums sums;
  if (node->leaf) {
    RunKeptSums& kept = runPart<RunKeptSums>();
    readingWorkCounts().termsKept += seen;
    for (uint32_t index = 0; index < seen; ++index) {
      if (!sums.add(node->terms[index], true, index)) return nullptr;
      kept.terms.insert(node->terms[index].atom);
    }
    kept.readsElsewhere = kept.readsElsewhere || sums.readsElsewhere;
  } else {
    // The children before the last one seen, whole, as each keeps them, then what is
    // seen of the last: the children's sums last while the chain grows past them, so
    // the node keeps only its own.
    ++readingWorkCounts().nodesSummed;
    uint32_t part = TermNode::capacity(height - 1);
    uint32_t last = (seen - 1) / part;
    // A label's place read on the way to these sums that reads this node again finds
    // none kept: it sums the terms itself.
    if (node->summing) return nullptr;
    node->summing = true;
    for (uint32_t child = 0; child <= last; ++child) {
      const TermSums* below = nodeSums(node->children[child], height - 1, child < last ? part : seen - last * part, epoch);
      if (!below) {
        node->summing = false;
        return nullptr;
      }
      sums.append(*below, child * part);
    }
    node->summing = false;
  }
  return holdSums(node, epoch, seen, std::move(sums), false);
}

bool mayReturn(const WeakLabelGroup& group, Coefficient before) {
  if (!group.bounded) return true;
  Coefficient sought = wrapSub(0, before);
  return sought >= group.low && sought <= group.high && (group.step == 0 || magnitude(sought) % group.step == 0);
}

namespace {

// The inline places of a reading, as a run of its own before its tree: all of them
// beside a tree, whose cancelled inline terms leave empty places at their end.
int inlineCount(const LinearValue& reading) { return reading.terms.tree() ? kInline : reading.count; }

// The terms a reading sees of a node's child: `seen` of the node's.
uint32_t seenOf(uint32_t child, uint32_t height, uint32_t seen) {
  uint32_t part = TermNode::capacity(height - 1);
  return child * part >= seen ? 0 : std::min(part, seen - child * part);
}

// The witness search, from the last term back. The section's own term past the whole
// reading is known, and each label of the section taken away in turn gives the term
// before that label: the first label met before which it is 0 is the last at which the
// term comes back. The search mostly ends in the last node. Kept sums, where the
// reading has them, pass over a node whose labels cannot bring the term to 0; with or
// without them the labels are met in the same order and give the same witness.
class ReturnSearch {
 public:
  // `after`: the term past the last term searched. `epoch`: that of the kept sums,
  // null where the reading has none.
  ReturnSearch(const Symbol* section, Coefficient after, const uint32_t* epoch)
      : section_(section), after_(after), epoch_(epoch) {}

  // The first `count` terms of a run, from the last back.
  Symbol* run(const LinearValue::Term* terms, uint32_t count) {
    for (uint32_t index = count; index-- > 0;) {
      WeakPlace at;
      if (!weakLabelPlace(terms[index].atom, at) || at.section != section_) continue;
      after_ = wrapSub(after_, terms[index].coefficient);
      if (after_ == 0) return at.witness;
    }
    return nullptr;
  }

  // The first `seen` terms of a node at `height`, from the last back.
  Symbol* node(const TermNode* node, uint32_t height, uint32_t seen) {
    // Sums that cannot be kept (a label walked now) pass over nothing.
    if (const TermSums* sums = epoch_ ? nodeSums(node, height, seen, *epoch_) : nullptr) {
      const WeakLabelGroup* group = sums->groupOf(section_);
      if (!group || group->count == 0) return nullptr;
      Coefficient before = wrapSub(after_, group->weak);
      if (!mayReturn(*group, before)) {
        after_ = before;
        return nullptr;
      }
    }
    if (node->leaf) return run(node->terms, seen);
    uint32_t children = 0;
    while (seenOf(children, height, seen)) ++children;
    while (children-- > 0)
      if (Symbol* witness = this->node(node->children[children], height - 1, seenOf(children, height, seen)))
        return witness;
    return nullptr;
  }

 private:
  const Symbol* section_;
  Coefficient after_;
  const uint32_t* epoch_;
};

// Visits the labels of the section among the first `seen` terms of a node, its first
// term at `start`, in their order, going down only the children whose kept sums hold
// some; stops where `visit` (the term, its position past the inline terms) returns true,
// and says whether it did. The last child seen, when not whole, is gone down without
// its sums: they are kept for one length, the latest reading's, and an earlier snapshot
// of a chain asking for its own would make them anew over every section below. Where
// the sums say every term of a node is a label of the section (`allLabels`), or list a
// leaf's labels (`group`, the node's own), its terms are not asked one by one. Children
// wholly before the position `from` are passed over.
template <typename Visit>
bool visitLabelsIn(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch, const Symbol* section,
                   uint32_t start, Visit& visit, bool allLabels = false, const WeakLabelGroup* group = nullptr,
                   uint32_t from = 0) {
  if (node->leaf) {
    const bool listed = !allLabels && group && group->listed != WeakLabelGroup::kUnlisted;
    uint8_t next = 0;
    for (uint32_t index = 0; index < seen; ++index) {
      const LinearValue::Term& term = node->terms[index];
      bool label = allLabels;
      if (listed) {
        label = next < group->listed && term.atom == group->labels[next].atom;
        next += label;
      } else if (!allLabels) {
        label = labelOf(term, section);
      }
      if (label && start + index >= from && visit(term, start + index)) return true;
    }
    return false;
  }
  for (uint32_t child = 0; seenOf(child, height, seen); ++child) {
    uint32_t part = seenOf(child, height, seen);
    if (start + (child + 1) * TermNode::capacity(height - 1) <= from) continue;
    const TermSums* below =
        part == TermNode::capacity(height - 1) ? nodeSums(node->children[child], height - 1, part, epoch) : nullptr;
    const WeakLabelGroup* group = below ? below->groupOf(section) : nullptr;
    if (below && (!group || group->count == 0)) continue;
    if (visitLabelsIn(node->children[child], height - 1, part, epoch, section,
                      start + child * TermNode::capacity(height - 1), visit,
                      allLabels || (group && group->count == part), group, from))
      return true;
  }
  return false;
}

// Each label of the section among a reading's terms from the place `first` on (the
// inline ones first), in their order, with its place; stops where `visit` returns true.
template <typename Visit>
bool visitLabelsFrom(const LinearValue& reading, const Symbol* section, uint32_t epoch, uint32_t first,
                     Visit&& visit) {
  for (int index = static_cast<int>(first), count = inlineCount(reading); index < count; ++index)
    if (labelOf(reading.terms[index], section) && visit(reading.terms[index], static_cast<uint32_t>(index)))
      return true;
  auto each = [&visit](const LinearValue::Term& label, uint32_t position) { return visit(label, kInline + position); };
  const TermNode* tree = reading.terms.tree();
  return tree && visitLabelsIn(tree, reading.terms.treeHeight(), reading.terms.treeLength(), epoch, section, 0, each,
                               false, nullptr, first > static_cast<uint32_t>(kInline) ? first - kInline : 0);
}

// The position (past the inline terms) of the first label of the section among the
// first `seen` terms of a node, its first term at `start`.
int firstLabelIn(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch, const Symbol* section,
                 uint32_t start) {
  int found = -1;
  auto first = [&found](const LinearValue::Term&, uint32_t position) {
    found = static_cast<int>(position);
    return true;
  };
  visitLabelsIn(node, height, seen, epoch, section, start, first);
  return found;
}

// The indices of the terms beside the labels among the first `seen` terms of a node,
// its first term at `start`.
template <typename Positions>
void othersIn(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch, uint32_t start,
              Positions& found) {
  ++readingWorkCounts().nodesSearched;
  if (node->leaf) {
    for (uint32_t index = 0; index < seen; ++index) {
      WeakPlace at;
      if (node->terms[index].atom && !weakLabelPlace(node->terms[index].atom, at))
        found.push_back(static_cast<int>(start + index) + kInline);
    }
    return;
  }
  // Few, where the node's sums tell them; else down the children that hold some, until
  // the node's are all found.
  const TermSums* sums = nodeSums(node, height, seen, epoch);
  if (sums && sums->others <= TermSums::kOthersPlaced) {
    for (uint32_t index = 0; index < sums->others; ++index)
      found.push_back(static_cast<int>(start + sums->othersAt[index]) + kInline);
    return;
  }
  size_t wanted = sums ? found.size() + sums->others : SIZE_MAX;
  for (uint32_t child = 0; seenOf(child, height, seen) && found.size() < wanted; ++child) {
    uint32_t part = seenOf(child, height, seen);
    const TermSums* below = nodeSums(node->children[child], height - 1, part, epoch);
    if (below && below->others == 0) continue;
    othersIn(node->children[child], height - 1, part, epoch, start + child * TermNode::capacity(height - 1), found);
  }
}

// Whether a term is no label with a place and no section's own term.
bool isAtom(Symbol* atom) {
  WeakPlace at;
  return !termSection(atom) && !weakLabelPlace(atom, at);
}

// The indices of the terms `wanted` picks among the first `seen` terms of a node, its first
// term at `start`, down the children whose sums count some (`counted`); false where a
// node's sums cannot be kept.
template <typename Positions>
bool termsIn(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch, uint32_t start, Positions& found,
             uint32_t TermSums::*counted, bool (*wanted)(Symbol*)) {
  ++readingWorkCounts().nodesSearched;
  if (node->leaf) {
    for (uint32_t index = 0; index < seen; ++index)
      if (node->terms[index].atom && wanted(node->terms[index].atom)) found.push_back(static_cast<int>(start + index) + kInline);
    return true;
  }
  for (uint32_t child = 0; seenOf(child, height, seen); ++child) {
    uint32_t part = seenOf(child, height, seen);
    const TermSums* below = nodeSums(node->children[child], height - 1, part, epoch);
    if (!below) return false;
    if (below->*counted == 0) continue;
    if (!termsIn(node->children[child], height - 1, part, epoch, start + child * TermNode::capacity(height - 1), found,
                 counted, wanted))
      return false;
  }
  return true;
}

}  // namespace

bool SummedReading::readKept(const LinearValue& reading) {
  const TermNode* tree = reading.terms.tree();
  if (!tree) return false;
  uint32_t epoch = keptSumsEpoch();
  const TermSums* kept = nodeSums(tree, reading.terms.treeHeight(), reading.terms.treeLength(), epoch);
  if (!kept) return false;
  TermSums sums;
  for (int index = 0; index < inlineCount(reading); ++index) sums.add(reading.terms[index], false);
  sums.append(*kept);
  kept_ = true;
  epoch_ = epoch;
  reading_ = &reading;
  takeGroups(sums);
  return true;
}

namespace {

// The positions of the terms beside the labels that are no section's own: among the
// first `first` terms of the reading one by one, then down its tree where its sums
// (`kept`) count some; false where a node's sums cannot be kept.
bool atomsOf(const LinearValue& reading, int first, const TermSums* kept, uint32_t epoch, std::vector<int>& found) {
  for (int index = 0; index < first; ++index)
    if (reading.terms[index].atom && isAtom(reading.terms[index].atom)) found.push_back(index);
  return !kept || kept->atoms == 0 ||
         termsIn(reading.terms.tree(), reading.terms.treeHeight(), reading.terms.treeLength(), epoch, 0, found,
                 &TermSums::atoms, isAtom);
}

}  // namespace

namespace {
// The group of one section over the first `seen` terms of a node, its first at `start`:
// whole children's kept sums, the last one seen gone down into.
bool groupInNode(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch, const Symbol* section,
                 uint32_t start, WeakLabelGroup& out) {
  if (node->leaf) {
    TermSums sums;
    for (uint32_t index = 0; index < seen; ++index)
      if (!sums.add(node->terms[index], true, start + index)) return false;
    if (const WeakLabelGroup* group = sums.groupOf(section)) joinGroup(out, *group, 0);
    return true;
  }
  uint32_t part = TermNode::capacity(height - 1);
  for (uint32_t child = 0; seenOf(child, height, seen); ++child) {
    uint32_t childSeen = seenOf(child, height, seen);
    if (childSeen == part) {
      const TermSums* below = nodeSums(node->children[child], height - 1, part, epoch);
      if (!below) return false;
      if (const WeakLabelGroup* group = below->groupOf(section)) joinGroup(out, *group, start + child * part);
    } else if (!groupInNode(node->children[child], height - 1, childSeen, epoch, section, start + child * part, out)) {
      return false;
    }
  }
  return true;
}
}  // namespace

namespace {
// The group of one section over a value's first `places` terms: its inline ones, then
// its tree's.
bool groupOfFirst(const LinearValue& value, uint32_t places, uint32_t epoch, const Symbol* section,
                  WeakLabelGroup& out) {
  TermSums head;
  const int first = std::min<int>(value.terms.tree() ? inlineCount(value) : value.count, static_cast<int>(places));
  for (int index = 0; index < first; ++index)
    if (!head.add(value.terms[index], true, static_cast<uint32_t>(index))) return false;
  out = WeakLabelGroup::of(const_cast<Symbol*>(section));
  if (const WeakLabelGroup* inHead = head.groupOf(section)) out = *inHead;
  const TermNode* tree = value.terms.tree();
  if (!tree || places <= static_cast<uint32_t>(kInline)) return true;
  return groupInNode(tree, value.terms.treeHeight(), places - kInline, epoch, section, kInline, out);
}
}  // namespace

bool flatGroupOf(const LinearValue& value, uint32_t epoch, const Symbol* section, WeakLabelGroup& out) {
  return groupOfFirst(value, static_cast<uint32_t>(value.end()), epoch, section, out);
}

bool flatGroupOfFirst(const LinearValue& value, uint32_t places, uint32_t epoch, const Symbol* section,
                      WeakLabelGroup& out) {
  if (!value.terms.tree() || places <= static_cast<uint32_t>(kInline) || places > static_cast<uint32_t>(value.end()))
    return false;
  return groupOfFirst(value, places, epoch, section, out);
}

namespace {

// The term at `position` of a node at `height` that holds it.
const LinearValue::Term& termOfNode(const TermNode* node, uint32_t height, uint32_t position) {
  for (; !node->leaf; --height) {
    uint32_t part = TermNode::capacity(height - 1);
    node = node->children[position / part];
    position %= part;
  }
  return node->terms[position];
}

// Whether a group over a run of terms holds any of its section: its own term or a label.
bool present(const WeakLabelGroup& group) { return group.count > 0 || group.own >= 0; }

// The sums a node keeps over a few terms more than `seen`, where it keeps none over
// `seen` nor any it could go on from (an earlier snapshot of a chain whose sums went on
// to the latest): their folds all read, for no later sum than `serial`, so that the
// sections they folded were first folded at `serial` or before. The terms past `seen`
// are few against the sections the sums hold, so that reading the sections of those
// terms anew down the tree costs less than making the sums over `seen` from the
// children, which costs every section below.
const TermSums* laterLength(const TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch, uint64_t serial,
                            uint32_t& covered) {
  if (!node->kept || node->kept->epoch != epoch) return nullptr;
  const TermSums* later = nullptr;
  bool near = false;
  forEachLength(*node->kept, [&](KeptLength& length) {
    if (length.covered == KeptLength::kFree) return;
    const size_t groups = length.sums.groups.size();
    if (length.covered <= seen) {
      near = near || seen - length.covered <= kExtendTerms + groups;
      return;
    }
    const TermSums::Folded* folded = length.sums.folded.folded.get();
    if (!folded || !folded->pending.empty() || folded->seen != groups || folded->latest > serial) return;
    if (length.covered - seen > kExtendTerms + groups / (TermNode::kBranches * (height + 1))) return;
    if (!later || length.covered < covered) {
      later = &length.sums;
      covered = length.covered;
    }
  });
  return near ? nullptr : later;
}

// The groups over the value's tree's terms of the sections of its tree's terms from
// where it ends to `covered`: the longer sums' groups with those terms taken out, from
// the last back. A group's bounds on its running sums, and the divisor of its steps,
// stay the longer one's, which hold the shorter one's running sums: a search they let
// pass over nothing finds what it would. False where such a term is no section's own
// term nor a weak label with its place, or a group would list its labels anew.
bool groupsBelow(const LinearValue& value, const TermSums& later, uint32_t covered, std::vector<WeakLabelGroup>& below,
                 std::unordered_map<const Symbol*, uint32_t>& belowAt) {
  const TermNode* tree = value.terms.tree();
  const uint32_t height = value.terms.treeHeight();
  const uint32_t seen = value.terms.treeLength();
  auto groupFor = [&below, &belowAt, &later](const Symbol* section) -> WeakLabelGroup* {
    auto [at, added] = belowAt.try_emplace(section, static_cast<uint32_t>(below.size()));
    if (!added) return &below[at->second];
    const WeakLabelGroup* whole = later.groupOf(section);
    if (!whole) {
      belowAt.erase(at);
      return nullptr;
    }
    below.push_back(*whole);
    return &below.back();
  };
  readingWorkCounts().groupsSeen += covered - seen;
  for (uint32_t position = covered; position-- > seen;) {
    const LinearValue::Term& term = termOfNode(tree, height, position);
    if (!term.atom) continue;
    if (termSection(term.atom)) {
      WeakLabelGroup* group = groupFor(term.atom);
      if (!group || group->own != static_cast<int>(position)) return false;
      group->own = -1;
      group->ownCoefficient = 0;
      group->ownWitness = nullptr;
      continue;
    }
    WeakPlace place;
    if (!weakLabelPlace(term.atom, place)) return false;
    WeakLabelGroup* group = groupFor(place.section);
    if (!group || group->count == 0) return false;
    const LinearValue::Coefficient coefficient = term.coefficient;
    const uint64_t print = labelPrint(term.atom);
    group->weak = wrapSub(group->weak, coefficient);
    group->offsets = wrapSub(group->offsets, wrapMul(place.offset, coefficient));
    group->late = wrapSub(group->late, wrapMul(place.late, coefficient));
    group->print -= print * static_cast<uint64_t>(coefficient);
    group->square -= print * print * static_cast<uint64_t>(coefficient);
    if (group->spread != UINT64_MAX) group->spread -= magnitude(coefficient);
    if (group->listed != WeakLabelGroup::kUnlisted) {
      if (group->listed == 0 || group->labels[group->listed - 1].atom != term.atom) return false;
      group->labels[--group->listed] = {};
    }
    if (--group->count == 0) {
      // No label left: the group holds its own term at most, as one made over it would.
      group->listed = 0;
      group->labels[0] = {};
      group->bounded = true;
      group->low = group->high = 0;
      group->step = 0;
      group->spread = 0;
    } else if (group->listed == WeakLabelGroup::kUnlisted && group->count <= WeakLabelGroup::kListed) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

bool flatPartSumsOf(const LinearValue& value, uint32_t epoch, PartSums& out, uint64_t serial, size_t* sections,
                    bool fromLonger);

#ifdef VEKT_CHECK_READINGS
bool sameGroup(const WeakLabelGroup& one, const WeakLabelGroup& other) {
  if (one.section != other.section || one.weak != other.weak || one.offsets != other.offsets ||
      one.late != other.late || one.count != other.count || one.own != other.own ||
      one.ownCoefficient != other.ownCoefficient || one.ownWitness != other.ownWitness ||
      one.listed != other.listed || one.print != other.print || one.square != other.square)
    return false;
  // `one`'s bounds on the running sums hold `other`'s, and its steps' divisor divides
  // theirs: they may come from a longer run of the same labels.
  if (one.bounded && (!other.bounded || one.low > other.low || one.high < other.high)) return false;
  if (one.step == 0 ? other.step != 0 : other.step % one.step != 0) return false;
  if (one.spread < other.spread) return false;
  const uint8_t listed = one.listed == WeakLabelGroup::kUnlisted ? 1 : one.listed;
  for (uint8_t index = 0; index < listed && index < WeakLabelGroup::kListed; ++index)
    if (one.labels[index].atom != other.labels[index].atom ||
        one.labels[index].coefficient != other.labels[index].coefficient)
      return false;
  return true;
}

bool samePartSums(const PartSums& one, const PartSums& other) {
  if (one.cycle != other.cycle || one.atomsKnown != other.atomsKnown || one.constant != other.constant ||
      one.late != other.late || one.keys.size() != other.keys.size() || one.atoms.size() != other.atoms.size() ||
      one.atomsAtMost != other.atomsAtMost || one.weakAtomsAtMost != other.weakAtomsAtMost ||
      one.atomsPrint != other.atomsPrint || one.atomsSquare != other.atomsSquare || one.atomsNet != other.atomsNet ||
      one.weakAtomsPrint != other.weakAtomsPrint || one.foldedNumber != other.foldedNumber ||
      one.foldedLate != other.foldedLate || one.foldedPrint != other.foldedPrint)
    return false;
  for (size_t index = 0; index < one.keys.size(); ++index)
    if (!sameGroup(one.keys[index], other.keys[index])) return false;
  for (size_t index = 0; index < one.atoms.size(); ++index)
    if (one.atoms[index].atom != other.atoms[index].atom ||
        one.atoms[index].coefficient != other.atoms[index].coefficient)
      return false;
  return true;
}
#endif

}  // namespace

bool flatPartSums(const LinearValue& value, uint32_t epoch, PartSums& out, uint64_t serial, size_t* sections) {
#ifdef VEKT_CHECK_READINGS
  const uint64_t below = readingWorkCounts().lengthsBelow;
  const bool made = flatPartSumsOf(value, epoch, out, serial, sections, true);
  if (made && readingWorkCounts().lengthsBelow != below) {
    // Held against the sums made over the value's own length, work the counts leave out.
    const ReadingWorkCounts counted = readingWorkCounts();
    PartSums own;
    size_t ownSections = 0;
    const bool ownMade = flatPartSumsOf(value, epoch, own, serial, &ownSections, false);
    readingWorkCounts() = counted;
    VEKT_ASSERT(!ownMade || (samePartSums(out, own) && (!sections || *sections == ownSections)));
  }
  return made;
#else
  return flatPartSumsOf(value, epoch, out, serial, sections, true);
#endif
}

namespace {

bool flatPartSumsOf(const LinearValue& value, uint32_t epoch, PartSums& out, uint64_t serial, size_t* sections,
                    bool fromLonger) {
  out = PartSums{};
  out.cycle = value.cycle;
  out.constant = value.constant;
  out.late = value.late;
  TermSums head;
  const TermSums* kept = nullptr;
  // Where `kept` covers more terms than the value sees: the groups over the value's terms
  // of the sections of the terms past them (absent where it has none of them).
  std::vector<WeakLabelGroup> below;
  std::unordered_map<const Symbol*, uint32_t> belowAt;  // where each section's group lies in `below`
  bool longer = false;
  int first = value.count;
  if (const TermNode* tree = value.terms.tree()) {
    const uint32_t height = value.terms.treeHeight();
    const uint32_t seen = value.terms.treeLength();
    uint32_t covered = 0;
    const TermSums* later = fromLonger ? laterLength(tree, height, seen, epoch, serial, covered) : nullptr;
    longer = later && groupsBelow(value, *later, covered, below, belowAt);
    if (longer) {
      ++readingWorkCounts().lengthsBelow;
    } else {
      below.clear();
      belowAt.clear();
    }
    kept = longer ? later : nodeSums(tree, height, seen, epoch);
    if (!kept) return false;
    first = inlineCount(value);
    if (sections) {
      *sections = kept->groups.size();
      for (const WeakLabelGroup& group : below)
        if (!present(group) && kept->groupOf(group.section)) --*sections;
    }
  }
  // A section's group over the value's tree's terms.
  auto groupAfter = [&kept, &below, &belowAt](const Symbol* section) -> const WeakLabelGroup* {
    auto at = belowAt.find(section);
    if (at == belowAt.end()) return kept->groupOf(section);
    return present(below[at->second]) ? &below[at->second] : nullptr;
  };
  // Kept with the sum for the epoch, as the nodes' sums are: the symbols read go with them.
  RunKeptSums& run = runPart<RunKeptSums>();
  for (int index = 0; index < first; ++index) {
    if (!head.add(value.terms[index], true, static_cast<uint32_t>(index))) return false;
    run.terms.insert(value.terms[index].atom);
  }
  run.readsElsewhere = run.readsElsewhere || head.readsElsewhere;
  readingWorkCounts().partsJoined += head.groups.size();
  for (const WeakLabelGroup& group : head.groups) out.put(group);
  if (kept) {
    // The tree's groups as folded for it, a section the inline terms hold joined to
    // theirs whether it folded or not.
    const TermSums::Folded& folded = foldedOf(*kept, serial);
    readingWorkCounts().partsJoined += folded.kept.size() + below.size();
    out.foldedNumber = folded.number;
    out.foldedLate = folded.late;
    out.foldedPrint = folded.print;
    // The groups that do not fold, in the order of the tree's: the value's own where
    // the terms past it changed them.
    std::vector<std::pair<uint32_t, const WeakLabelGroup*>> open;
    for (const WeakLabelGroup& group : below) {
      const WeakLabelGroup* whole = kept->groupOf(group.section);
      const uint32_t index = whole ? static_cast<uint32_t>(whole - kept->groups.data()) : 0;
      if (whole && folded.place[index] == TermSums::Folded::kFolded) takeFolded(out, *whole);
      if (!present(group) || foldGroup(out, group, serial)) continue;
      VEKT_ASSERT(whole);
      open.push_back({index, &group});
    }
    for (const WeakLabelGroup& first : head.groups) {
      const WeakLabelGroup* after = groupAfter(first.section);
      if (!after) continue;
      if (folds(*after)) takeFolded(out, *after);
      joinGroup(*out.find(first.section), *after, kInline);
    }
    for (uint32_t index : folded.kept) {
      const WeakLabelGroup& after = kept->groups[index];
      if (!longer) {
        if (!head.groupOf(after.section)) out.put(after);
        continue;
      }
      if (!belowAt.contains(after.section)) open.push_back({index, &after});
    }
    std::sort(open.begin(), open.end());
    for (const auto& [index, after] : open)
      if (!head.groupOf(after->section)) out.put(*after);
  }
  foldKeys(out, serial);
  uint32_t atoms = head.atoms + (kept ? kept->atoms : 0);
  out.atomsAtMost = atoms;
  out.weakAtomsAtMost = head.weakLeft + (kept ? kept->weakLeft : 0);
  out.atomsPrint = head.atomsPrint + (kept ? kept->atomsPrint : 0);
  out.atomsSquare = head.atomsSquare + (kept ? kept->atomsSquare : 0);
  out.atomsNet = wrapAdd(head.atomsNet, kept ? kept->atomsNet : 0);
  out.weakAtomsPrint = head.weakAtomsPrint + (kept ? kept->weakAtomsPrint : 0);
  // Past a few, they are not listed: their prints stand for them.
  if (atoms > PartSums::kListedAtoms) {
    out.atomsKnown = false;
    return true;
  }
  std::vector<int> found;
  if (!atomsOf(value, first, kept, epoch, found)) return false;
  for (int index : found) out.atoms.push_back(value.terms[index]);
  return true;
}

}  // namespace

bool SummedReading::useFromTotals(const LinearValue& reading, ValueUse& use) {
  const TermNode* tree = reading.terms.tree();
  if (!tree) return false;
  uint32_t epoch = keptSumsEpoch();
  const TermSums* kept = nodeSums(tree, reading.terms.treeHeight(), reading.terms.treeLength(), epoch);
  if (!kept) return false;
  reading_ = &reading;
  kept_ = true;
  epoch_ = epoch;
  // The inline terms come first: their groups are joined with the tree's same sections,
  // and the totals take each such section's part anew.
  TermSums head;
  for (int index = 0; index < inlineCount(reading); ++index)
    head.add(reading.terms[index], false, static_cast<uint32_t>(index));
  UseTotals totals = kept->totals;
  totals.add(head.totals);
  for (const WeakLabelGroup& first : head.groups) {
    WeakLabelGroup whole = first;
    if (const WeakLabelGroup* after = kept->groupOf(first.section)) {
      totals.take(contributionOf(*after));
      totals.take(contributionOf(first));
      joinGroup(whole, *after, kInline);
      totals.add(contributionOf(whole));
    }
    groups.push_back(whole);
  }
  uint32_t atoms = head.atoms + kept->atoms;
  use = ValueUse{};
  use.cycle = reading.cycle;
  use.keepsWeakLabel = totals.kept != 0 || head.weakLeft + kept->weakLeft != 0;
  if (reading.cycle) return true;
  use.late = wrapAdd(reading.late, totals.late);
  int64_t number = wrapAdd(reading.constant, totals.number);
  uint32_t terms = totals.terms + atoms;
  uint32_t free = totals.free + atoms;
  // The one term that decides the kind: the only one written, or the only free one.
  LinearValue::Term term{};
  bool only = terms == 1;
  if (only || (free == 1 && totals.notOnce == 0)) {
    if (totals.free == 1 || (only && totals.terms == 1)) {
      const Symbol* section = reinterpret_cast<const Symbol*>(only ? totals.withTerms : totals.withFree);
      const WeakLabelGroup* group = nullptr;
      for (const WeakLabelGroup& joined : groups)
        if (joined.section == section) group = &joined;
      if (!group) {
        // A section of the tree alone: its own term's place is past the inline terms.
        const WeakLabelGroup* after = kept->groupOf(section);
        if (!after) return false;
        groups.push_back(*after);
        if (after->own >= 0) groups.back().own = after->own + kInline;
        group = &groups.back();
      }
      WeakDecision decision = decideWeakLabels(*group, *this);
      if (decision.placed) {
        term = {group->section, decision.witness, decision.ownAfter};
      } else if (group->own >= 0 && group->ownCoefficient != 0) {
        term = reading.terms[group->own];
      } else {
        int label = firstLabel(*group);
        if (label < 0) return false;
        term = reading.terms[label];
      }
    } else {
      // The one such term there is.
      std::vector<int> found;
      if (!atomsOf(reading, inlineCount(reading), kept, epoch, found) || found.empty()) return false;
      term = reading.terms[found.front()];
    }
  }
  use.number = number;
  int64_t address = 0;
  if (only) {
    bool isNumber = termNumber(term.atom, address);
    if (term.coefficient == 1) {
      // One term taken once, even a label of a placed section, stays that term.
      use.kind = ValueUse::kOneTerm;
      use.term = term;
      if (isNumber) use.number = wrapSub(number, address);
    } else {
      use.kind = isNumber ? ValueUse::kNumber : ValueUse::kMore;
    }
  } else if (free == 0) {
    use.kind = ValueUse::kNumber;
  } else if (free == 1 && totals.notOnce == 0 && term.coefficient == 1) {
    use.kind = ValueUse::kOneTerm;
    use.term = term;
  } else {
    use.kind = ValueUse::kMore;
  }
  return true;
}

void SummedReading::readAll(const LinearValue& reading) {
  TermSums sums;
  for (int index = 0, end = reading.end(); index < end; ++index) sums.add(reading.terms[index], false);
  kept_ = false;
  reading_ = &reading;
  // The sections' own terms are read one by one beside the labels; the rest are
  // summed, or looked at one by one where few of them stand for no number.
  struct {
    uint32_t left;
    uint32_t weakLeft;
    int64_t number;
  } total{sums.left, sums.weakLeft, sums.number};
  InlineVector<int, 4> owns = takeGroups(sums);
  for (const WeakLabelGroup& group : groups) {
    if (group.own < 0) continue;
    int64_t address = 0;
    if (termNumber(group.section, address))
      total.number = wrapSub(total.number, wrapMul(address, group.ownCoefficient));
    else
      --total.left;
  }
  for (int own : owns) others.push_back(own);
  // Looked up for each term beside the labels below: as many as the sections with weak
  // labels, so by halves.
  std::sort(owns.begin(), owns.end());
  if (total.left >= 2) {
    // Two terms that stand for no number stay whatever the rule decides: what they are
    // matters no further.
    othersNumber = total.number;
    othersLeft = total.left;
    weakLeft = total.weakLeft;
    return;
  }
  InlineVector<int, 16> beside;
  besideLabels(beside);
  for (int position : beside)
    if (!std::binary_search(owns.begin(), owns.end(), position)) others.push_back(position);
}

InlineVector<int, 4> SummedReading::takeGroups(const TermSums& sums) {
  const LinearValue& reading = *reading_;
  InlineVector<int, 4> owns;
  for (const WeakLabelGroup& summed : sums.groups) {
    groups.push_back(summed);
    WeakLabelGroup& group = groups.back();
    int own = findTerm(reading, group.section);
    group.own = -1;
    if (own < 0) continue;
    group.own = own;
    group.ownCoefficient = reading.terms[own].coefficient;
    group.ownWitness = reading.terms[own].witness;
    owns.push_back(own);
  }
  return owns;
}

void SummedReading::besideLabels(InlineVector<int, 16>& found) const {
  const LinearValue& reading = *reading_;
  for (int index = 0, end = reading.end(); index < end; ++index) {
    WeakPlace at;
    if (reading.terms[index].atom && !weakLabelPlace(reading.terms[index].atom, at)) found.push_back(index);
  }
}

Symbol* SummedReading::returnWitness(const WeakLabelGroup& group, Coefficient start) const {
  // The group sums every label of the section, the inline terms' and the tree's: the
  // term past them all is where it starts plus their coefficients.
  return lastReturnOf(*reading_, group.section, wrapAdd(start, group.weak), kept_ ? &epoch_ : nullptr);
}

Symbol* lastReturnOf(const LinearValue& reading, const Symbol* section, Coefficient after, const uint32_t* epoch) {
  // The tree's terms come after the inline ones, so they are searched first.
  ReturnSearch search(section, after, epoch);
  if (const TermNode* tree = reading.terms.tree())
    if (Symbol* witness = search.node(tree, reading.terms.treeHeight(), reading.terms.treeLength())) return witness;
  LinearValue::Term first[kInline];
  int count = inlineCount(reading);
  for (int index = 0; index < count; ++index) first[index] = reading.terms[index];
  return search.run(first, static_cast<uint32_t>(count));
}

namespace {

// A tree's sums with a node's own beside its subtrees'.
std::shared_ptr<ShorterSnapshot> shorterNode(const ShorterSnapshot& from) {
  ++readingWorkCounts().shorterNodes;
  return std::make_shared<ShorterSnapshot>(from);
}

void resum(ShorterSnapshot& node) {
  node.factors = wrapAdd(node.factor, wrapAdd(node.left ? node.left->factors : 0, node.right ? node.right->factors : 0));
  node.weakSum =
      wrapAdd(node.weakTimes, wrapAdd(node.left ? node.left->weakSum : 0, node.right ? node.right->weakSum : 0));
}

// The tree split into the snapshots ending at `end` or before and the rest, copying the
// nodes on the way: one added goes after those of its end.
using ShorterTree = std::shared_ptr<const ShorterSnapshot>;

void splitShorter(const ShorterTree& tree, uint32_t end, ShorterTree& before, ShorterTree& after) {
  if (!tree) {
    before = after = nullptr;
    return;
  }
  ++readingWorkCounts().runSteps;
  std::shared_ptr<ShorterSnapshot> copy = shorterNode(*tree);
  if (tree->end <= end) {
    splitShorter(tree->right, end, copy->right, after);
    resum(*copy);
    before = std::move(copy);
  } else {
    splitShorter(tree->left, end, before, copy->left);
    resum(*copy);
    after = std::move(copy);
  }
}

ShorterTree insertShorter(const ShorterTree& tree, const ShorterSnapshot& added) {
  if (!tree || added.priority > tree->priority) {
    std::shared_ptr<ShorterSnapshot> node = shorterNode(added);
    splitShorter(tree, added.end, node->left, node->right);
    resum(*node);
    return node;
  }
  ++readingWorkCounts().runSteps;
  std::shared_ptr<ShorterSnapshot> copy = shorterNode(*tree);
  if (added.end < tree->end)
    copy->left = insertShorter(tree->left, added);
  else
    copy->right = insertShorter(tree->right, added);
  resum(*copy);
  return copy;
}

}  // namespace

ShorterInOrder::ShorterInOrder(uint32_t end, Coefficient factor, Coefficient weakTimes,
                               std::shared_ptr<const ShorterInOrder> before)
    : end(end),
      depth(before ? before->depth + 1 : 1),
      factors(wrapAdd(before ? before->factors : 0, factor)),
      weakSum(wrapAdd(before ? before->weakSum : 0, weakTimes)),
      before(std::move(before)),
      jump(skewJumpFrom(this->before.get())) {}

ShorterInOrder::~ShorterInOrder() { releaseLine(std::move(before)); }

Coefficient ShorterSnapshots::factors() const {
  return wrapAdd(inOrder ? inOrder->factors : 0, tree ? tree->factors : 0);
}

ShorterSnapshots withShorter(const ShorterSnapshots& shorter, uint32_t end, Coefficient factor, Coefficient weak) {
  ShorterSnapshots more = shorter;
  if (!shorter.inOrder || end >= shorter.inOrder->end) {
    ++readingWorkCounts().shorterNodes;
    more.inOrder = std::make_shared<const ShorterInOrder>(end, factor, wrapMul(weak, factor), shorter.inOrder);
    return more;
  }
  // Priorities drawn from a count: the tree is as high as the logarithm of its size
  // whatever order the ends come in.
  uint64_t mixed = ++runPart<RunKeptSums>().priorities * 0x9e3779b97f4a7c15ull;
  mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9ull;
  ShorterSnapshot added{end, static_cast<uint32_t>(mixed >> 32), factor, wrapMul(weak, factor), 0, 0, nullptr, nullptr};
  more.tree = insertShorter(shorter.tree, added);
  return more;
}

ShorterSums shorterPast(const ShorterSnapshots& shorter, uint32_t at) {
  ShorterSums sums;
  if (const ShorterInOrder* last = shorter.inOrder.get()) {
    const ShorterInOrder* by = lastEndingBy(last, at);
    sums.factors = wrapSub(last->factors, by ? by->factors : 0);
    sums.weakSum = wrapSub(last->weakSum, by ? by->weakSum : 0);
  }
  const ShorterSnapshot* tree = shorter.tree.get();
  while (tree) {
    ++readingWorkCounts().runSteps;
    if (tree->end > at) {
      sums.factors = wrapAdd(sums.factors, tree->factor);
      sums.weakSum = wrapAdd(sums.weakSum, tree->weakTimes);
      if (const ShorterSnapshot* right = tree->right.get()) {
        sums.factors = wrapAdd(sums.factors, right->factors);
        sums.weakSum = wrapAdd(sums.weakSum, right->weakSum);
      }
      tree = tree->left.get();
    } else {
      tree = tree->right.get();
    }
  }
  return sums;
}

namespace {

void treeWithin(const ShorterSnapshot* node, uint32_t above, uint32_t upTo,
                std::vector<std::pair<uint32_t, Coefficient>>& out) {
  if (!node) return;
  if (node->end > above) treeWithin(node->left.get(), above, upTo, out);
  if (node->end > above && node->end <= upTo) out.emplace_back(node->end, node->factor);
  if (node->end <= upTo) treeWithin(node->right.get(), above, upTo, out);
}

}  // namespace

void forEachShorterWithin(const ShorterSnapshots& shorter, uint32_t above, uint32_t upTo,
                          const std::function<void(uint32_t, Coefficient)>& visit) {
  if (upTo <= above) return;
  std::vector<std::pair<uint32_t, Coefficient>> listed;
  for (const ShorterInOrder* node = lastEndingBy(shorter.inOrder.get(), upTo); node && node->end > above;
       node = node->before.get()) {
    ++readingWorkCounts().runSteps;
    listed.emplace_back(node->end, wrapSub(node->factors, node->before ? node->before->factors : 0));
  }
  std::reverse(listed.begin(), listed.end());
  std::vector<std::pair<uint32_t, Coefficient>> placed;
  treeWithin(shorter.tree.get(), above, upTo, placed);
  // Of one end, those on the list came first: a snapshot goes in the tree only where
  // one on the list ends past it.
  size_t fromList = 0;
  size_t fromTree = 0;
  while (fromList < listed.size() || fromTree < placed.size()) {
    const bool list =
        fromTree == placed.size() || (fromList < listed.size() && listed[fromList].first <= placed[fromTree].first);
    const std::pair<uint32_t, Coefficient>& next = list ? listed[fromList++] : placed[fromTree++];
    visit(next.first, next.second);
  }
}

namespace {

Coefficient throughOf(const SnapshotMember* member) { return member ? member->through : 0; }
Coefficient weakThroughOf(const SnapshotMember* member) { return member ? member->weakThrough : 0; }

// The factors of the parts that reach a place: the members' after `endsBy`, the last one
// ending at or before it, and those of the shorter snapshots ending past it.
Coefficient timesPast(const SnapshotMember& last, const SnapshotMember* endsBy, Coefficient shorterFactors) {
  return wrapAdd(wrapSub(last.through, throughOf(endsBy)), shorterFactors);
}

// The witness search of lastReturnOf over a run's labels: down the tree of its last
// member's part, each label taken as many times as the parts that reach it. A node is
// passed over by its kept sums as the search passes one: what its labels add is that of
// the parts reaching all of it, plus what each part ending within it adds, from the
// parts' own net coefficients; their running sums lie within the node's, times the
// parts reaching its first term, since the factors share a sign.
class RunSearch {
 public:
  RunSearch(const SnapshotMember& last, const ShorterSnapshots& shorter, const Symbol* section, Coefficient after,
            uint32_t epoch)
      : last_(last), shorter_(shorter), section_(section), after_(after), epoch_(epoch) {}

  Symbol* label(const LinearValue::Term& term, uint32_t at) {
    WeakPlace place;
    if (!term.atom || !weakLabelPlace(term.atom, place) || place.section != section_) return nullptr;
    Coefficient times = timesPast(last_, endingBy(at), shorterPast(shorter_, at).factors);
    after_ = wrapSub(after_, wrapMul(term.coefficient, times));
    past_ = wrapAdd(past_, term.coefficient);
    return after_ == 0 ? place.witness : nullptr;
  }

  // The first `seen` terms of a node at `height`, the first at `start`, from the last back.
  // The way down to the last term (`last`) is gone down whole: the witness mostly lies
  // there, and the parts reaching a node's first term are found in steps that grow with
  // how far back it lies.
  Symbol* node(const TermNode* node, uint32_t height, uint32_t seen, uint32_t start, bool last) {
    ++readingWorkCounts().runSteps;
    if (const TermSums* sums = nodeSums(node, height, seen, epoch_)) {
      const WeakLabelGroup* group = sums->groupOf(section_);
      if (!group || group->count == 0) return nullptr;
      if (!last && passOver(*group, start, seen)) return nullptr;
    }
    if (node->leaf) {
      for (uint32_t index = seen; index-- > 0;)
        if (Symbol* witness = label(node->terms[index], start + index)) return witness;
      return nullptr;
    }
    uint32_t children = 0;
    while (seenOf(children, height, seen)) ++children;
    for (uint32_t child = children; child-- > 0;)
      if (Symbol* witness = this->node(node->children[child], height - 1, seenOf(child, height, seen),
                                       start + child * TermNode::capacity(height - 1), last && child + 1 == children))
        return witness;
    return nullptr;
  }

 private:
  // lastEndingBy, from the member the last place asked for found where this one lies no
  // further on: the search goes back through the places, so most steps are short.
  const SnapshotMember* endingBy(uint32_t at) {
    const SnapshotMember* found = lastEndingBy(at <= askedAt_ ? found_ : &last_, at);
    askedAt_ = at;
    found_ = found;
    return found;
  }

  // Passes over the `seen` terms from `start` whose labels are `group` where their running
  // sums cannot bring the term to 0.
  bool passOver(const WeakLabelGroup& group, uint32_t start, uint32_t seen) {
    const SnapshotMember* endsWithin = endingBy(start + seen - 1);
    const SnapshotMember* endsBefore = endingBy(start);
    const ShorterSums shorterBefore = shorterPast(shorter_, start);
    const ShorterSums shorterWithin = shorterPast(shorter_, start + seen - 1);
    Coefficient first = timesPast(last_, endsBefore, shorterBefore.factors);
    Coefficient whole = timesPast(last_, endsWithin, shorterWithin.factors);
    // The chain's labels' net coefficient before the node, and the parts ending within it.
    Coefficient ahead = wrapSub(wrapSub(last_.weak, past_), group.weak);
    Coefficient partsWithin = wrapSub(first, whole);
    Coefficient weakWithin = wrapAdd(wrapSub(weakThroughOf(endsWithin), weakThroughOf(endsBefore)),
                                     wrapSub(shorterBefore.weakSum, shorterWithin.weakSum));
    Coefficient added = wrapAdd(wrapMul(whole, group.weak), wrapSub(weakWithin, wrapMul(ahead, partsWithin)));
    Coefficient before = wrapSub(after_, added);
    if (mayReturnTimes(group, before, first, first == whole) &&
        (first == whole || shorterBefore.factors != shorterWithin.factors || !endsWithin ||
         endsWithin->levelFrom > (endsBefore ? endsBefore->depth : 0) + 1 ||
         mayReturnAtLevel(group, before, wrapSub(endsWithin->weak, ahead), first, whole)))
      return false;
    after_ = before;
    past_ = wrapAdd(past_, group.weak);
    return true;
  }

  // mayReturn of the labels, each taken as many times as the parts that reach it, at
  // most `times`, all of them where `exact`: their running sums are the group's times
  // that where exact, and lie within them else, where no product wraps.
  static bool mayReturnTimes(const WeakLabelGroup& group, Coefficient before, Coefficient times, bool exact) {
    Coefficient low = 0;
    Coefficient high = 0;
    if (!group.bounded || times == 0 || __builtin_mul_overflow(group.low, times, &low) ||
        __builtin_mul_overflow(group.high, times, &high))
      return true;
    using Wide = __int128;
    const Wide sought = wrapSub(0, before);
    if (!exact) return sought >= std::min(low, high) && sought <= std::max(low, high);
    if (sought % times != 0) return false;
    const Wide running = sought / times;
    return running >= group.low && running <= group.high &&
           (group.step == 0 || static_cast<uint64_t>(running < 0 ? -running : running) % group.step == 0);
  }

  // Where every part ending within the node ends at one level, `level` past the node's
  // first term: each running sum is that level times the parts reaching the first term,
  // plus its own distance from the level times the parts reaching it, which lie within
  // [`whole`, `first`] and share a sign. Sums and products stay within 2^64 of the
  // wrapped ones (a run's labels' magnitudes sum to less than 2^31), so a sum that wraps
  // to 0 misses it by at most one turn.
  static bool mayReturnAtLevel(const WeakLabelGroup& group, Coefficient before, Coefficient level,
                               Coefficient first, Coefficient whole) {
    using Wide = __int128;
    if (!group.bounded) return true;
    const Wide low = std::min<Wide>(group.low, 0) - level;
    const Wide high = std::max<Wide>(group.high, 0) - level;
    const Wide sign = first < 0 ? -1 : 1;
    const Wide fewest = sign * whole;
    const Wide most = sign * first;
    if (fewest <= 0) return true;
    // The distance times the sign: d * (sign * times) must come to the sought sum.
    const Wide lowest = sign > 0 ? low : -high;
    const Wide highest = sign > 0 ? high : -low;
    const Wide turn = static_cast<Wide>(1) << 64;
    for (Wide turns = -1; turns <= 1; ++turns) {
      const Wide sought = turns * turn - (static_cast<Wide>(before) + static_cast<Wide>(level) * first);
      if (sought == 0) {
        if (lowest <= 0 && highest >= 0) return true;
        continue;
      }
      const Wide size = sought < 0 ? -sought : sought;
      // |d| in [ceil(size / most), floor(size / fewest)], d of the sought sum's sign.
      Wide least = (size + most - 1) / most;
      Wide greatest = size / fewest;
      if (sought > 0) {
        least = std::max<Wide>(least, lowest);
        greatest = std::min<Wide>(greatest, highest);
      } else {
        least = std::max<Wide>(least, -highest);
        greatest = std::min<Wide>(greatest, -lowest);
      }
      if (least <= greatest) return true;
    }
    return false;
  }

  const SnapshotMember& last_;
  const ShorterSnapshots& shorter_;
  const Symbol* section_;
  Coefficient after_;
  // The chain's labels' net coefficient past the search's place, each taken once.
  Coefficient past_ = 0;
  uint32_t epoch_;
  // The place last asked for, and the member found for it: at first, past every place
  // and the last member.
  uint32_t askedAt_ = UINT32_MAX;
  const SnapshotMember* found_ = &last_;
};

// The labels at `places` of the run's last part, in their order or from the last back;
// stops where `visit` returns true.
template <typename Visit>
bool visitPlaces(const SnapshotMember& last, const std::vector<uint32_t>& places, bool backward, Visit&& visit) {
  const size_t count = places.size();
  for (size_t step = 0; step < count; ++step) {
    ++readingWorkCounts().runSteps;
    if (visit(last.reading.terms[static_cast<int>(places[backward ? count - 1 - step : step])])) return true;
  }
  return false;
}

// The labels of a member's own places, those of the member it stands for first where it
// stands for one extended (TurnSums::earlier), in their order or from the last back.
template <typename Visit>
bool visitPlaces(const SnapshotMember& last, const TurnSums& sums, bool backward, Visit&& visit) {
  if (!sums.earlier) return visitPlaces(last, sums.places, backward, visit);
  std::vector<const TurnSums*> segments;  // the latest first
  for (const TurnSums* at = &sums; at; at = at->earlier.get()) segments.push_back(at);
  for (size_t step = 0; step < segments.size(); ++step) {
    const TurnSums& segment = *segments[backward ? step : segments.size() - 1 - step];
    if (visitPlaces(last, segment.places, backward, visit)) return true;
  }
  return false;
}

// The head's places of the class whose first member is `first` (no member of its class
// before it), null for none: they come before the members' places.
const TurnHead::Class* headClassOf(const TurnHead* head, const SnapshotMember& first) {
  if (!head || first.sameBefore) return nullptr;
  auto found = head->byValue.find(throughBefore(first));
  return found == head->byValue.end() ? nullptr : &found->second;
}
const TurnHead::Class* headClassOf(const SnapshotMember& last, const SnapshotMember& first) {
  return headClassOf(last.turned->head.get(), first);
}

}  // namespace

BackSums BackSums::over(const LinearValue& reading, const std::vector<uint32_t>& places) {
  BackSums sums;
  for (size_t index = places.size(); index-- > 0;) {
    sums.total = wrapAdd(sums.total, reading.terms[static_cast<int>(places[index])].coefficient);
    sums.low = sums.any ? std::min(sums.low, sums.total) : sums.total;
    sums.high = sums.any ? std::max(sums.high, sums.total) : sums.total;
    sums.any = true;
  }
  return sums;
}

BackSums BackSums::then(const BackSums& before) const {
  BackSums sums = *this;
  sums.total = wrapAdd(total, before.total);
  if (before.any) {
    const Coefficient lower = wrapAdd(total, before.low);
    const Coefficient higher = wrapAdd(total, before.high);
    sums.low = any ? std::min(low, lower) : lower;
    sums.high = any ? std::max(high, higher) : higher;
    sums.any = true;
  }
  return sums;
}

void sumTurnedMember(const SnapshotMember& member, const LinearValue& reading, const TurnHead* head,
                     const Symbol* section, uint32_t epoch, const SnapshotMember* extended) {
  auto sums = std::make_unique<TurnSums>();
  const uint32_t start = extended ? extended->end : member.before ? member.before->end : head ? head->end : 0;
  visitLabelsFrom(reading, section, epoch, start, [&sums, &member](const LinearValue::Term&, uint32_t place) {
    if (place >= member.end) return true;
    ++readingWorkCounts().runSteps;
    sums->places.push_back(place);
    return false;
  });
  sums->own = BackSums::over(reading, sums->places);
  if (extended) {
    sums->earlier = extended->turnSums;
    sums->own = sums->own.then(extended->turnSums->own);
  }
  BackSums below;
  if (const TurnSums* same = member.sameBefore ? member.sameBefore->turnSums.get() : nullptr)
    below = same->whole;
  else if (const TurnHead::Class* joined = headClassOf(head, member))
    below = joined->sums;
  sums->whole = sums->own.then(below);
  member.turnSums = std::move(sums);
}

namespace {

// Whether labels whose sums from the last back lie within `sums`, each taken
// `times` times, can bring the term `after` past them to 0. Within a run the sums and
// `times` are below 2^31 and 2^32: their products neither wrap nor reach 2^63, so the
// term is 0 exactly where it equals one of them.
bool mayReturnWithin(const BackSums& sums, Coefficient after, Coefficient times) {
  if (!sums.any) return false;
  using Wide = __int128;
  const Wide sought = after;
  if (sought % times != 0) return false;
  const Wide running = sought / times;
  return running >= sums.low && running <= sums.high;
}

// The head's labels still where they were held, in their order or from the last back,
// each with the times it is taken; none once each of their classes has come to 0.
template <typename Visit>
bool visitHeldLabels(const SnapshotMember& last, bool backward, Visit&& visit) {
  const TurnHead* head = last.turned->head.get();
  if (!head || (last.turned->headLeft == 0 && head->foreign.empty())) return false;
  // Whether each class's labels are still held, found once per class.
  std::vector<int8_t> stays(head->values.size(), -1);
  const size_t count = head->held.size();
  for (size_t step = 0; step < count; ++step) {
    ++readingWorkCounts().runSteps;
    const TurnHead::Label& label = head->held[backward ? count - 1 - step : step];
    if (label.place == TurnHead::kForeign) {
      if (visit(head->foreignTerms[label.index], 1)) return true;
      continue;
    }
    const Coefficient value = head->values[label.index];
    int8_t& held = stays[label.index];
    if (held < 0) held = value != last.through && !lastOfTurnedClass(last, value);
    if (!held) continue;
    if (visit(last.reading.terms[static_cast<int>(label.place)], last.through - value)) return true;
  }
  return false;
}

// Whether a class of a subtree of the run's classes may bring the term `after` past them
// to 0, `through` the factors summed: each class's labels are taken `through` less its
// value times, their sums from the last back lie within the subtree's, and the term
// before each class lies within `after` and the classes' totals times the times taken.
// Products and sums are bounded below 2^63 or the subtree may; the term wraps, so it is
// compared a turn either way too.
bool mayReturnAmong(const TurnClass& classes, Coefficient after, Coefficient through) {
  if (!classes.any) return false;
  using Wide = __int128;
  const Wide fewest = static_cast<Wide>(through) - classes.valueHigh;
  const Wide most = static_cast<Wide>(through) - classes.valueLow;
  const Wide corners[] = {fewest * classes.sumLow, fewest * classes.sumHigh, most * classes.sumLow,
                          most * classes.sumHigh};
  const Wide low = *std::min_element(std::begin(corners), std::end(corners));
  const Wide high = *std::max_element(std::begin(corners), std::end(corners));
  const Wide times = std::max(fewest < 0 ? -fewest : fewest, most < 0 ? -most : most);
  const Wide reach = times * static_cast<Wide>(classes.spread);
  if (classes.spread >= (uint64_t{1} << 32) || reach >= (static_cast<Wide>(1) << 62)) return true;
  const Wide turn = static_cast<Wide>(1) << 64;
  for (Wide turns = -1; turns <= 1; ++turns)
    if (after - reach + turns * turn <= high && after + reach + turns * turn >= low) return true;
  return false;
}

class TurnedSearch {
 public:
  TurnedSearch(const SnapshotMember& last, Coefficient after) : last_(last), after_(after) {}

  // The classes from the last back. Where no class's labels change the term (each
  // class's coefficients summing to 0), it stays what it is, and a class brings it to 0
  // only where the times it is taken divide it into one of the class's sums from the last
  // back: where the sums' range is narrower than the classes are many, the classes of
  // those times are found by their values, and searched from the last back.
  bool classes() {
    const TurnClass* root = last_.turned->classes.get();
    if (!root || !root->any) return false;
    using Wide = __int128;
    const Wide range = static_cast<Wide>(root->sumHigh) - root->sumLow + 1;
    if (root->spread != 0 || after_ == 0 || range > root->count) return classes(root);
    std::vector<std::pair<const SnapshotMember*, Coefficient>> found;
    for (Wide sum = root->sumLow; sum <= root->sumHigh; ++sum) {
      ++readingWorkCounts().runSteps;
      if (sum == 0 || static_cast<Wide>(after_) % sum != 0) continue;
      const Wide times = static_cast<Wide>(after_) / sum;
      const Wide value = static_cast<Wide>(last_.through) - times;
      if (value < INT64_MIN || value > INT64_MAX) continue;
      if (const SnapshotMember* classLast = lastOfTurnedClass(last_, static_cast<Coefficient>(value)))
        found.push_back({classLast, static_cast<Coefficient>(times)});
    }
    std::sort(found.begin(), found.end(), [](const auto& one, const auto& other) {
      return one.first->depth > other.first->depth;
    });
    for (const auto& [classLast, times] : found)
      if (oneClass(*classLast, times)) return true;
    return false;
  }

  // The classes of a subtree from the last back, those that cannot bring the term to 0
  // passed over whole.
  bool classes(const TurnClass* node) {
    if (!node) return false;
    ++readingWorkCounts().runSteps;
    if (!mayReturnAmong(*node, after_, last_.through)) {
      after_ = wrapAdd(wrapSub(after_, wrapMul(last_.through, node->total)), node->valueTotal);
      return false;
    }
    if (classes(node->right.get())) return true;
    const Coefficient value = throughBefore(*node->last);
    if (value != last_.through && oneClass(*node->last, last_.through - value)) return true;
    return classes(node->left.get());
  }

  // The rest, once the classes are gone through: the head's labels still held.
  void held() {
    visitHeldLabels(last_, true, [this](const LinearValue::Term& term, Coefficient times) { return label(term, times); });
  }

  Symbol* witness() const { return witness_; }

 private:
  bool label(const LinearValue::Term& term, Coefficient times) {
    after_ = wrapSub(after_, wrapMul(term.coefficient, times));
    if (after_ != 0) return false;
    WeakPlace at;
    weakLabelPlace(term.atom, at);
    witness_ = at.witness;
    return true;
  }

  bool oneClass(const SnapshotMember& classLast, Coefficient times) {
    auto taken = [this, times](const LinearValue::Term& term) { return label(term, times); };
    // Labels at `places` passed over where their sums rule the term's 0 out.
    auto search = [this, times, &taken](const BackSums& sums, const auto& places) {
      if (mayReturnWithin(sums, after_, times)) return visitPlaces(last_, places, true, taken);
      after_ = wrapSub(after_, wrapMul(sums.total, times));
      return false;
    };
    for (const SnapshotMember* group = &classLast; group; group = group->sameBefore) {
      ++readingWorkCounts().runSteps;
      // The class from this member down passed over where it cannot bring the term to 0.
      const TurnSums& sums = *group->turnSums;
      if (!mayReturnWithin(sums.whole, after_, times)) {
        after_ = wrapSub(after_, wrapMul(sums.whole.total, times));
        return false;
      }
      if (search(sums.own, sums)) return true;
      if (group->sameBefore) continue;
      if (const TurnHead::Class* joined = headClassOf(last_, *group)) return search(joined->sums, joined->places);
    }
    return false;
  }

  const SnapshotMember& last_;
  Coefficient after_;
  Symbol* witness_ = nullptr;
};

Symbol* lastReturnInTurnedRun(const SnapshotMember& last, Coefficient after) {
  TurnedSearch search(last, after);
  if (!search.classes()) search.held();
  return search.witness();
}

}  // namespace

Symbol* lastReturnInRun(const SnapshotMember& last, const ShorterSnapshots& shorter, const Symbol* section,
                        Coefficient after, uint32_t epoch) {
  if (last.turned) return lastReturnInTurnedRun(last, after);
  RunSearch search(last, shorter, section, after, epoch);
  const LinearValue& chain = last.reading;
  if (const TermNode* tree = chain.terms.tree())
    if (Symbol* witness = search.node(tree, chain.terms.treeHeight(), chain.terms.treeLength(), kInline, true))
      return witness;
  for (int index = inlineCount(chain); index-- > 0;)
    if (Symbol* witness = search.label(chain.terms[index], static_cast<uint32_t>(index))) return witness;
  return nullptr;
}

namespace {

// Adds the label `factor` times.
void addLabel(LinearValue& into, const LinearValue::Term& label, Coefficient factor) {
  ++readingWorkCounts().labelsGathered;
  LinearValue one;
  one.status = LinearValue::kLinear;
  one.count = 1;
  one.terms.put(0, label);
  addTerms(into, one, factor, nullptr);
}

}  // namespace

void addLabelsOf(LinearValue& into, const LinearValue& from, Coefficient factor, const Symbol* section,
                 uint32_t epoch) {
  addLabelsOf(into, from, [factor](uint32_t) { return factor; }, section, epoch);
}

void addLabelsOf(LinearValue& into, const LinearValue& from, const std::function<Coefficient(uint32_t)>& times,
                 const Symbol* section, uint32_t epoch) {
  forEachLabelOf(from, section, epoch, [&into, &times](const LinearValue::Term& label, uint32_t place) {
    addLabel(into, label, times(place));
  });
}

namespace {

// visitLabelsOf, for callers that gather every label: no call through a function object
// per label.
template <typename Visit>
bool visitLabels(const LinearValue& from, const Symbol* section, uint32_t epoch, Visit& visit) {
  for (int index = 0, count = inlineCount(from); index < count; ++index)
    if (labelOf(from.terms[index], section) && visit(from.terms[index], static_cast<uint32_t>(index))) return true;
  auto each = [&visit](const LinearValue::Term& label, uint32_t position) { return visit(label, kInline + position); };
  const TermNode* tree = from.terms.tree();
  return tree && visitLabelsIn(tree, from.terms.treeHeight(), from.terms.treeLength(), epoch, section, 0, each);
}

}  // namespace

void addLabelsOf(FlatLabels& into, const LinearValue& from, Coefficient factor, const Symbol* section,
                 uint32_t epoch) {
  uint64_t gathered = 0;
  auto add = [&into, factor, &gathered](const LinearValue::Term& label, uint32_t) {
    ++gathered;
    into.add(label, factor);
    return false;
  };
  visitLabels(from, section, epoch, add);
  readingWorkCounts().labelsGathered += gathered;
}

bool visitLabelsOf(const LinearValue& from, const Symbol* section, uint32_t epoch,
                   const std::function<bool(const LinearValue::Term&, uint32_t)>& visit) {
  return visitLabels(from, section, epoch, visit);
}

void forEachLabelOf(const LinearValue& from, const Symbol* section, uint32_t epoch,
                    const std::function<void(const LinearValue::Term&, uint32_t)>& visit) {
  visitLabelsOf(from, section, epoch, [&visit](const LinearValue::Term& label, uint32_t place) {
    visit(label, place);
    return false;
  });
}

void addRunLabels(FlatLabels& into, const SnapshotMember& last, const ShorterSnapshots& shorter,
                  const Symbol* section, uint32_t epoch) {
  if (last.turned) {
    // The head's labels still held first, then the classes in their order, each its
    // head's places and then its members'.
    uint64_t gathered = 0;
    auto add = [&into, &gathered](const LinearValue::Term& label, Coefficient times) {
      ++gathered;
      into.add(label, times);
      return false;
    };
    visitHeldLabels(last, false, add);
    std::vector<std::pair<const SnapshotMember*, Coefficient>> classes;
    visitTurnedClasses(last, [&classes](const SnapshotMember& classLast, Coefficient times) {
      classes.push_back({&classLast, times});
      return false;
    });
    std::vector<const SnapshotMember*> members;
    for (auto one = classes.rbegin(); one != classes.rend(); ++one) {
      const Coefficient times = one->second;
      auto taken = [&add, times](const LinearValue::Term& label) { return add(label, times); };
      members.clear();
      for (const SnapshotMember* group = one->first; group; group = group->sameBefore) {
        ++readingWorkCounts().runSteps;
        members.push_back(group);
      }
      if (const TurnHead::Class* joined = headClassOf(last, *members.back()))
        visitPlaces(last, joined->places, false, taken);
      for (auto group = members.rbegin(); group != members.rend(); ++group)
        visitPlaces(last, *(*group)->turnSums, false, taken);
    }
    readingWorkCounts().labelsGathered += gathered;
    return;
  }
  // The labels first, then the times each is taken from the last place back: each
  // place's member is found from the one the place after it found, so that finding them
  // all costs the run's members and the labels, not a search from the last member each.
  std::vector<std::pair<LinearValue::Term, uint32_t>> labels;
  auto gather = [&labels](const LinearValue::Term& label, uint32_t place) {
    labels.push_back({label, place});
    return false;
  };
  visitLabels(last.reading, section, epoch, gather);
  readingWorkCounts().labelsGathered += labels.size();
  std::vector<Coefficient> times(labels.size());
  const SnapshotMember* found = &last;
  for (size_t index = labels.size(); index-- > 0;) {
    const uint32_t place = labels[index].second;
    found = lastEndingBy(found, place);
    times[index] = timesPast(last, found, shorterPast(shorter, place).factors);
  }
  for (size_t index = 0; index < labels.size(); ++index) into.add(labels[index].first, times[index]);
}

void addHeadLabels(FlatLabels& into, const SnapshotMember& first) {
  const TurnHead& head = *first.turned->head;
  for (const TurnHead::Label& label : head.held) {
    if (label.place == TurnHead::kForeign)
      into.add(head.foreignTerms[label.index], 1);
    else
      into.add(first.reading.terms[static_cast<int>(label.place)], -head.values[label.index]);
  }
  readingWorkCounts().labelsGathered += head.held.size();
}

Symbol* lastReturnOf(const FlatLabels& labels, const Symbol* section, Coefficient after) {
  // Places labels left hold no symbol: the search passes over them as over any term of
  // another section.
  ReturnSearch search(section, after, nullptr);
  return search.run(labels.places().data(), static_cast<uint32_t>(labels.places().size()));
}

namespace {

bool termOf(const LinearValue::Term& term, const Symbol* section) {
  return term.atom == section || labelOf(term, section);
}

// Whether the first `seen` terms of a node at `height`, its first at `start`, hold no
// term of the section among the places [from, to). A node not whole is gone down without
// its sums, as visitLabelsIn goes: they are kept for the latest reading's length.
bool noneWithinIn(const TermNode* node, uint32_t height, uint32_t seen, uint32_t start, uint32_t from, uint32_t to,
                  const Symbol* section, uint32_t epoch) {
  if (start + seen <= from || start >= to) return true;
  ++readingWorkCounts().runSteps;
  if (start >= from && start + seen <= to && seen == TermNode::capacity(height)) {
    if (const TermSums* sums = nodeSums(node, height, seen, epoch)) {
      const WeakLabelGroup* group = sums->groupOf(section);
      return !group || (group->count == 0 && group->own < 0 && group->ownCoefficient == 0);
    }
  }
  if (node->leaf) {
    for (uint32_t index = from > start ? from - start : 0; index < seen && start + index < to; ++index)
      if (termOf(node->terms[index], section)) return false;
    return true;
  }
  const uint32_t part = TermNode::capacity(height - 1);
  for (uint32_t child = 0; seenOf(child, height, seen); ++child)
    if (!noneWithinIn(node->children[child], height - 1, seenOf(child, height, seen), start + child * part, from, to,
                      section, epoch))
      return false;
  return true;
}

bool holdsNoneWithin(const LinearValue& reading, const Symbol* section, uint32_t from, uint32_t to, uint32_t epoch) {
  for (int index = static_cast<int>(from), count = inlineCount(reading); index < count && static_cast<uint32_t>(index) < to;
       ++index)
    if (termOf(reading.terms[index], section)) return false;
  const TermNode* tree = reading.terms.tree();
  return !tree ||
         noneWithinIn(tree, reading.terms.treeHeight(), reading.terms.treeLength(), kInline, from, to, section, epoch);
}

}  // namespace

bool holdsNoneFrom(const LinearValue& reading, const Symbol* section, uint32_t from, uint32_t epoch) {
  return holdsNoneWithin(reading, section, from, UINT32_MAX, epoch);
}

bool holdsNoneBefore(const LinearValue& reading, const Symbol* section, uint32_t before, uint32_t epoch) {
  return holdsNoneWithin(reading, section, 0, before, epoch);
}

int SummedReading::firstLabel(const WeakLabelGroup& group) const {
  const LinearValue& reading = *reading_;
  int first = kept_ ? inlineCount(reading) : reading.end();
  for (int index = 0; index < first; ++index)
    if (labelOf(reading.terms[index], group.section)) return index;
  if (!kept_) return -1;
  int found = firstLabelIn(reading.terms.tree(), reading.terms.treeHeight(), reading.terms.treeLength(), epoch_,
                           group.section, 0);
  return found < 0 ? -1 : found + kInline;
}

bool termsBesideWeakLabels(const LinearValue& reading, std::vector<int>& indices) {
  const TermNode* tree = reading.terms.tree();
  if (!tree) return false;
  uint32_t epoch = keptSumsEpoch();
  uint32_t height = reading.terms.treeHeight();
  uint32_t length = reading.terms.treeLength();
  if (!nodeSums(tree, height, length, epoch)) return false;
  indices.clear();
  for (int index = 0; index < kInline; ++index)
    if (reading.terms[index].atom) indices.push_back(index);
  othersIn(tree, height, length, epoch, 0, indices);
  return true;
}
