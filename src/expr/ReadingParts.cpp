// Sums of parts: a long value added to another is kept whole beside it, and a use reads
// the sums the parts keep (per section, what the weak rule reads, and the few terms
// beside the labels) instead of merging every term of the part into the value. A
// witness that only the labels' order tells is found among its section's labels,
// gathered from the parts; where the sums leave a use open otherwise (a label that only
// the order of the terms tells, terms that may cancel) the terms are merged once and the
// use read from them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/WrapArithmetic.h"

using Coefficient = LinearValue::Coefficient;
using Sum = LinearValue::Sum;

uint64_t labelPrint(const Symbol* label) {
  // Any fixed mix of the label's address: prints only prove labels apart, so a run
  // whose prints happen to agree merges the terms and decides from them.
  uint64_t mixed = reinterpret_cast<uintptr_t>(label) + 0x9e3779b97f4a7c15ull;
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebull;
  return (mixed ^ (mixed >> 31)) | 1;
}

WeakLabelGroup* PartSums::find(const Symbol* key) {
  if (!index.empty()) {
    int64_t found = index.find(key);
    return found < 0 ? nullptr : &keys[static_cast<size_t>(found)];
  }
  for (WeakLabelGroup& group : keys)
    if (group.section == key) return &group;
  return nullptr;
}

void PartSums::put(const WeakLabelGroup& group) {
  keys.push_back(group);
  if (keys.size() > GroupSlots::kScanned) {
    if (index.empty())
      for (uint32_t key = 0; key + 1 < keys.size(); ++key) index.set(keys[key].section, key);
    index.set(group.section, static_cast<uint32_t>(keys.size() - 1));
  }
}

namespace {

// Which sections the parts' sums fold. A section whose labels and own term come to a
// number (their net 0, or the labels taken against the term) writes no term, and a use
// reads only its offsets: its group is folded into the number as a part's sums are made.
// Where another part brings a label or a term of it, the section's whole group is given
// back from the parts that folded it (groupIn), so that its labels' order and prints
// count again. A section folded first in the sum numbered `foldedAt` is in no sum made
// before that but as a key.
//
// Where the sum that first folded a section is in a run of snapshots, and neither its
// base nor a value of a few terms after it in the run holds any of the section, the
// section's group over a later sum of the run is that of the run's last snapshot, times
// the snapshots made since: each holds the section whole, as the chain's snapshots from
// the first that folded it do (`fromRun`).
struct RunFolds {
  static constexpr uint64_t kNever = UINT64_MAX;
  struct Section {
    uint64_t foldedAt = kNever;  // the first sum whose sums folded it
    // Of that sum: its run, the snapshots' factors summed before its own part, and where
    // its run's last snapshot ends (every later one ends there or past it); `fromRun`
    // false where its base held some of the section, or no run was there.
    uint64_t run = 0;
    Coefficient through = 0;
    uint32_t end = 0;
    bool fromRun = false;
    // Where the snapshot before the folding one ended (none of the section lies before
    // it), and the earlier snapshots the run had taken by then.
    uint32_t start = 0;
    ShorterSnapshots shorter;
    // The sums in runs whose value of a few terms holds a term of the section, in the
    // order they were made.
    std::vector<uint64_t> touched;
  };
  std::unordered_map<const Symbol*, Section> sections;
  uint64_t nextSerial = 1;
  // The sections a sum's sums first folded while they were being made, and those the
  // base side folded.
  std::vector<const Symbol*> newlyFolded;
};

// Its term and labels cancel: the rule places the labels and writes no term.
bool settled(const WeakLabelGroup& group) { return wrapAdd(group.ownCoefficient, group.weak) == 0; }

// Nothing of the section: neither its term nor a label.
bool empty(const WeakLabelGroup& group) { return settled(group) && group.count == 0 && group.ownCoefficient == 0; }

void addFolded(int64_t& number, int64_t& late, uint64_t& print, const WeakLabelGroup& group, Coefficient times) {
  number = wrapAdd(number, wrapMul(group.offsets, times));
  late = wrapAdd(late, wrapMul(group.late, times));
  print += (group.print + labelPrint(group.section) * static_cast<uint64_t>(group.ownCoefficient)) *
           static_cast<uint64_t>(times);
}

// Folds the group where it comes to a number, for the sum numbered `serial`.
bool foldInto(int64_t& number, int64_t& late, uint64_t& print, const WeakLabelGroup& group, uint64_t serial) {
  if (empty(group)) return true;
  if (!settled(group)) return false;
  addFolded(number, late, print, group, 1);
  RunFolds& folds = runPart<RunFolds>();
  RunFolds::Section& section = folds.sections[group.section];
  if (serial < section.foldedAt) {
    section.foldedAt = serial;
    section.fromRun = false;
    folds.newlyFolded.push_back(group.section);
  }
  return true;
}

uint64_t termsAtMost(const LinearValue& value) {
  return value.sum ? value.sum->termsAtMost : static_cast<uint64_t>(value.count);
}

// Factors of a run's snapshots summed stay below this: each label's count of snapshots
// times its coefficient neither wraps nor comes to 0.
constexpr uint64_t kRunMost = uint64_t{1} << 31;

}  // namespace

const LinearValue* runChainOf(const Sum& sum) {
  if (!sum.runMember && !sum.runSum) return nullptr;
  const Sum& member = sum.runMember ? sum : *sum.runSum;
  return member.merged ? nullptr : &member.part;
}

LinearValue::Sum::Sum(LinearValue base, LinearValue part, Coefficient factor)
    : base(std::move(base)), part(std::move(part)), factor(factor) {
  uint64_t most = ::termsAtMost(this->base) + ::termsAtMost(this->part);
  termsAtMost = most < ::termsAtMost(this->base) ? UINT64_MAX : most;
  serial = runPart<RunFolds>().nextSerial++;
  if (this->part.sum || magnitude(factor) >= kRunMost) return;
  // The run this sum goes on with: that of the base, where it holds its last snapshot
  // still and no other sum went on from it.
  const std::shared_ptr<const Sum>& from = this->base.sum;
  const bool goesOn = from && !from->merged && from->runFrom != 0 && !from->runExtended;
  const LinearValue* chain = goesOn ? runChainOf(*from) : nullptr;
  // The factors of the run's earlier snapshots, and with the part's: all of one sign
  // with the later ones', and below kRunMost summed.
  const Coefficient shorterFactors = chain ? from->runShorter.factors() : 0;
  const bool fits = chain && (from->runThrough < 0) == (factor < 0) &&
                    (shorterFactors == 0 || (shorterFactors < 0) == (factor < 0)) &&
                    magnitude(from->runThrough) + magnitude(shorterFactors) + magnitude(factor) < kRunMost;
  if (this->part.terms.tree()) {
    if (fits && holdsFirstTermsOf(this->part, *chain)) {
      runMember = true;
      from->runExtended = true;
      runFrom = from->runFrom;
      runThrough = from->runThrough + factor;
      runShorter = from->runShorter;
    } else if (int end = fits ? firstTermsEnd(*chain, this->part) : -1; end >= 0) {
      // An earlier snapshot of the chain: the run goes on, the snapshot kept by where it
      // ends.
      from->runExtended = true;
      runFrom = from->runFrom;
      runThrough = from->runThrough;
      runSum = from->runMember ? from : from->runSum;
      runShorter = withShorter(from->runShorter, static_cast<uint32_t>(end), factor, 0);
    } else {
      runMember = true;
      runFrom = serial;
      runThrough = factor;
    }
  } else if (chain) {
    from->runExtended = true;
    runFrom = from->runFrom;
    runThrough = from->runThrough;
    runSum = from->runMember ? from : from->runSum;
    runShorter = from->runShorter;
  }
}

LinearValue::Sum::~Sum() {
  if (sectionLabels)
    for (const SectionLabels& kept : sectionLabels->entries()) readingWorkCounts().labelsHeld -= kept.held;
  // A chain of sums as long as the program: released one by one, not by recursion.
  std::vector<std::shared_ptr<const Sum>> pending;
  if (base.sum) pending.push_back(std::move(base.sum));
  if (part.sum) pending.push_back(std::move(part.sum));
  if (runSum) pending.push_back(std::move(runSum));
  while (!pending.empty()) {
    std::shared_ptr<const Sum> next = std::move(pending.back());
    pending.pop_back();
    if (next.use_count() != 1) continue;
    Sum& last = const_cast<Sum&>(*next);
    if (last.base.sum) pending.push_back(std::move(last.base.sum));
    if (last.part.sum) pending.push_back(std::move(last.part.sum));
    if (last.runSum) pending.push_back(std::move(last.runSum));
  }
}

LinearValue LinearValue::ofSum(LinearValue base, const LinearValue& part, Coefficient factor) {
  // A part that is one value taken a number of times, and a number (a long value
  // negated or multiplied), is that value taken as many times more: a chain that adds a
  // snapshot taken away or twice goes on with its run. The number goes to the base's:
  // a base that is a sum of parts reads its number from its parts, so there it must be 0.
  if (part.sum && !part.sum->merged && !part.sum->base.sum && part.sum->base.status == kLinear &&
      part.sum->base.count == 0 && !part.sum->base.cycle && part.sum->base.late == 0 && !part.sum->part.sum &&
      (!base.sum || part.sum->base.constant == 0)) {
    const Sum& inner = *part.sum;
    const Coefficient times = wrapMul(inner.factor, factor);
    if (times != 0) {
      base.constant = wrapAdd(base.constant, wrapMul(inner.base.constant, factor));
      return ofSum(std::move(base), inner.part, times);
    }
  }
  // What is linear in the parts is the value's own: its number, its labels not placed
  // yet, and whether a symbol whose value leads back to itself took part.
  LinearValue value;
  value.status = kLinear;
  value.cycle = base.cycle || part.cycle;
  value.constant = wrapAdd(base.constant, wrapMul(part.constant, factor));
  value.late = wrapAdd(base.late, wrapMul(part.late, factor));
  auto made = std::make_shared<Sum>(std::move(base), part, factor);
  joinLine(made);
  value.sum = std::move(made);
  return value;
}

namespace {

// The sums to visit before `sum`'s own can be made: its parts that are sums not made yet.
template <typename Ready, typename Make>
void visitParts(const Sum& top, Ready ready, Make make) {
  std::vector<const Sum*> pending{&top};
  while (!pending.empty()) {
    const Sum* sum = pending.back();
    if (ready(*sum)) {
      pending.pop_back();
      continue;
    }
    bool waits = false;
    for (const LinearValue* side : {&sum->base, &sum->part})
      if (side->sum && !ready(*side->sum)) {
        pending.push_back(side->sum.get());
        waits = true;
      }
    if (waits) continue;
    make(*sum);
    pending.pop_back();
  }
}

void mergeTerms(const Sum& sum) {
  ++readingWorkCounts().sumsMerged;
  breakLine(sum);
  auto merged = std::make_unique<LinearValue>(sum.base.flat());
  merged->add(sum.part.flat(), sum.factor);
  sum.merged = std::move(merged);
  // A use merged the terms: the parts' sums did not decide it, and the merged terms hold
  // all the parts held. Keeping both would hold a chain's value twice.
  sum.base = LinearValue();
  sum.part = LinearValue();
  sum.sums.reset();
}

// The running sums before each label, times the factor: exact while no product wraps.
void scaleRunning(WeakLabelGroup& group, Coefficient weak, Coefficient factor) {
  if (!group.bounded) return;
  Coefficient low = 0;
  Coefficient high = 0;
  Coefficient scaledWeak = 0;
  if (__builtin_mul_overflow(group.low, factor, &low) || __builtin_mul_overflow(group.high, factor, &high) ||
      __builtin_mul_overflow(weak, factor, &scaledWeak)) {
    group.bounded = false;
    return;
  }
  group.low = std::min(low, high);
  group.high = std::max(low, high);
  uint64_t step = 0;
  group.step = __builtin_mul_overflow(group.step, magnitude(factor), &step) ? 0 : step;
  uint64_t spread = 0;
  group.spread = __builtin_mul_overflow(group.spread, magnitude(factor), &spread) ? UINT64_MAX : spread;
}

// The running sums of the labels of both sides, `part` already times its factor. The
// merged terms hold the base's labels in its order, then the part's that the base does
// not hold: before a base label, the base's running sum there plus some of the part's
// labels (those the base holds too, met before it); before a part label, the base's
// whole sum plus some of the part's. Any sum of some of the part's labels lies within
// their spread about half their net coefficient.
void joinRunning(WeakLabelGroup& group, const WeakLabelGroup& part) {
  if (!group.bounded || !part.bounded || part.spread == UINT64_MAX || group.step == 0 || part.step == 0) {
    group.bounded = false;
    return;
  }
  using Wide = __int128;
  Wide most = (static_cast<Wide>(part.spread) + part.weak) / 2;
  Wide least = (static_cast<Wide>(part.weak) - static_cast<Wide>(part.spread)) / 2;
  Wide low = std::min(group.low, group.weak) + least;
  Wide high = std::max(group.high, group.weak) + most;
  if (low < INT64_MIN || high > INT64_MAX) {
    group.bounded = false;
    return;
  }
  group.low = static_cast<Coefficient>(low);
  group.high = static_cast<Coefficient>(high);
  group.step = std::gcd(group.step, part.step);
}

// Adds the part's sums times the factor, as adding its terms one by one would: a term
// found keeps what it came with, one that cancels goes, a new one comes with its own.
// One part's group taken `factor` times. An even factor may take a label's coefficient
// to 0: how many stay is not known.
WeakLabelGroup scaledGroup(const WeakLabelGroup& next, Coefficient factor) {
  const bool keepsCount = (factor & 1) != 0;
  WeakLabelGroup scaled = next;
  scaled.ownCoefficient = wrapMul(next.ownCoefficient, factor);
  if (scaled.ownCoefficient == 0) scaled.ownWitness = nullptr;
  scaled.weak = wrapMul(next.weak, factor);
  scaled.offsets = wrapMul(next.offsets, factor);
  scaled.late = wrapMul(next.late, factor);
  scaled.print = next.print * static_cast<uint64_t>(factor);
  scaled.square = next.square * static_cast<uint64_t>(factor);
  if (!keepsCount && scaled.count > 0) scaled.count = PartSums::kUnknownCount;
  scaleRunning(scaled, next.weak, factor);
  if (scaled.listed == WeakLabelGroup::kUnlisted) {
    scaled.labels[0].coefficient = wrapMul(next.labels[0].coefficient, factor);
  } else {
    uint8_t kept = 0;
    for (uint8_t index = 0; index < scaled.listed; ++index) {
      LinearValue::Term label = scaled.labels[index];
      label.coefficient = wrapMul(label.coefficient, factor);
      if (label.coefficient != 0) scaled.labels[kept++] = label;
    }
    scaled.listed = kept;
    scaled.fromList();
  }
  return scaled;
}

// Joins a scaled group of a section to the group the sum holds of it.
void mergeGroup(WeakLabelGroup* group, const WeakLabelGroup& scaled) {
  // The labels of one side alone keep their order and their running sums.
  if (scaled.count != 0 && group->count == 0) {
    group->bounded = scaled.bounded;
    group->low = scaled.low;
    group->high = scaled.high;
    group->step = scaled.step;
  } else if (scaled.count != 0) {
    joinRunning(*group, scaled);
  }
  group->spread = saturatingAdd(group->spread, scaled.spread);
  Coefficient own = wrapAdd(group->ownCoefficient, scaled.ownCoefficient);
  if (group->ownCoefficient == 0) group->ownWitness = scaled.ownWitness;
  else if (!group->ownWitness) group->ownWitness = scaled.ownWitness;
  group->ownCoefficient = own;
  if (own == 0) group->ownWitness = nullptr;
  group->weak = wrapAdd(group->weak, scaled.weak);
  group->offsets = wrapAdd(group->offsets, scaled.offsets);
  group->late = wrapAdd(group->late, scaled.late);
  group->print += scaled.print;
  group->square += scaled.square;
  const bool firstFromScaled = group->count == 0;
  if (group->count == 0)
    group->count = scaled.count;
  else if (scaled.count != 0)
    group->count = PartSums::kUnknownCount;
  // Labels listed on both sides merge as the terms do: a label found takes the other's
  // coefficient, one that comes to 0 goes, a new one comes last.
  if (group->listed != WeakLabelGroup::kUnlisted && scaled.listed != WeakLabelGroup::kUnlisted) {
    LinearValue::Term merged[2 * WeakLabelGroup::kListed];
    uint8_t size = group->listed;
    for (uint8_t index = 0; index < size; ++index) merged[index] = group->labels[index];
    for (uint8_t index = 0; index < scaled.listed; ++index) {
      const LinearValue::Term& label = scaled.labels[index];
      uint8_t at = 0;
      while (at < size && merged[at].atom != label.atom) ++at;
      if (at == size) {
        merged[size++] = label;
        continue;
      }
      merged[at].coefficient = wrapAdd(merged[at].coefficient, label.coefficient);
      if (!merged[at].witness) merged[at].witness = label.witness;
      if (merged[at].coefficient != 0) continue;
      for (uint8_t later = at; later + 1 < size; ++later) merged[later] = merged[later + 1];
      --size;
    }
    if (size <= WeakLabelGroup::kListed) {
      for (uint8_t index = 0; index < size; ++index) group->labels[index] = merged[index];
      group->listed = size;
      group->fromList();
    } else {
      group->listed = WeakLabelGroup::kUnlisted;
    }
  } else {
    group->listed = WeakLabelGroup::kUnlisted;
    if (firstFromScaled) group->labels[0] = scaled.labels[0];
  }
}

void addPart(PartSums& into, const PartSums& part, Coefficient factor) {
  into.cycle = into.cycle || part.cycle;
  into.constant = wrapAdd(into.constant, wrapMul(part.constant, factor));
  into.late = wrapAdd(into.late, wrapMul(part.late, factor));
  into.foldedNumber = wrapAdd(into.foldedNumber, wrapMul(part.foldedNumber, factor));
  into.foldedLate = wrapAdd(into.foldedLate, wrapMul(part.foldedLate, factor));
  into.foldedPrint += part.foldedPrint * static_cast<uint64_t>(factor);
  readingWorkCounts().partsJoined += part.keys.size() + part.atoms.size();
  for (const WeakLabelGroup& next : part.keys) {
    WeakLabelGroup scaled = scaledGroup(next, factor);
    WeakLabelGroup* group = into.find(next.section);
    if (group)
      mergeGroup(group, scaled);
    else
      into.put(scaled);
  }
  const uint64_t times = static_cast<uint64_t>(factor);
  into.atomsAtMost += part.atomsAtMost;
  into.weakAtomsAtMost += part.weakAtomsAtMost;
  into.atomsPrint += part.atomsPrint * times;
  into.atomsSquare += part.atomsSquare * times;
  into.atomsNet = wrapAdd(into.atomsNet, wrapMul(part.atomsNet, factor));
  into.weakAtomsPrint += part.weakAtomsPrint * times;
  if (!part.atomsKnown) into.atomsKnown = false;
  if (!into.atomsKnown) {
    into.atoms.clear();
    return;
  }
  for (const LinearValue::Term& next : part.atoms) {
    Coefficient coefficient = wrapMul(next.coefficient, factor);
    bool found = false;
    for (size_t index = 0; index < into.atoms.size() && !found; ++index) {
      LinearValue::Term& known = into.atoms[index];
      if (known.atom != next.atom) continue;
      found = true;
      known.coefficient = wrapAdd(known.coefficient, coefficient);
      if (!known.witness) known.witness = next.witness;
      if (known.coefficient == 0) into.atoms.erase(into.atoms.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!found && coefficient != 0) into.atoms.push_back({next.atom, next.witness, coefficient});
  }
  if (into.atoms.size() > PartSums::kListedAtoms) {
    into.atomsKnown = false;
    into.atoms.clear();
  }
}

bool sumsReady(const Sum& sum, uint32_t epoch) {
  if (sum.merged) return true;
  if (sum.sumsEpoch != epoch) return false;
  return sum.sumsFailed || sum.sums;
}

// The sums of long values of no sum, kept for the epoch by their terms. A chain that adds
// an earlier snapshot beside the latest reads the earlier one's sums again, and its
// tree's root keeps sums for one length only, the latest's: made anew for the earlier
// one, they would be made over every section the snapshot holds. A long value's terms
// are its first few, its tree's root (its serial moves on with a change in place) and
// how many of the tree's terms it sees.
struct FlatSumsKey {
  const LinearValue::TermNode* root;
  uint64_t rootSerial;
  uint32_t height;
  uint32_t length;
  LinearValue::Term head[LinearValue::Terms::kInline];
  int64_t constant;
  int64_t late;
  bool cycle;
  bool operator==(const FlatSumsKey& other) const {
    if (root != other.root || rootSerial != other.rootSerial || height != other.height || length != other.length ||
        constant != other.constant || late != other.late || cycle != other.cycle)
      return false;
    for (int index = 0; index < LinearValue::Terms::kInline; ++index)
      if (head[index].atom != other.head[index].atom || head[index].witness != other.head[index].witness ||
          head[index].coefficient != other.head[index].coefficient)
        return false;
    return true;
  }
};
struct FlatSumsHash {
  size_t operator()(const FlatSumsKey& key) const {
    uint64_t hash = reinterpret_cast<uintptr_t>(key.root) * 0x9e3779b97f4a7c15u ^ key.length;
    for (const LinearValue::Term& term : key.head)
      hash = (hash ^ reinterpret_cast<uintptr_t>(term.atom) ^ static_cast<uint64_t>(term.coefficient)) *
             0x100000001b3u;
    return static_cast<size_t>(hash ^ static_cast<uint64_t>(key.constant));
  }
};
struct FlatSums {
  uint32_t epoch = 0;
  struct Kept {
    uint64_t madeAt;  // the sum they were made for: folds noted then hold for later sums
    std::unique_ptr<PartSums> sums;
  };
  std::unordered_map<FlatSumsKey, Kept, FlatSumsHash> kept;
};

// Kept where the tree's sums hold more sections than a scan finds one among: fewer are
// made anew as cheaply as they are found.
const PartSums* keptFlatSums(const LinearValue& value, uint32_t epoch, PartSums& own, uint64_t serial) {
  FlatSums& flat = runPart<FlatSums>();
  if (flat.epoch != epoch) {
    flat.kept.clear();
    flat.epoch = epoch;
  }
  FlatSumsKey key{value.terms.tree(), value.terms.tree()->serial, value.terms.treeHeight(),
                  value.terms.treeLength(), {}, value.constant, value.late, value.cycle};
  for (int index = 0; index < LinearValue::Terms::kInline; ++index) key.head[index] = value.terms[index];
  auto found = flat.kept.find(key);
  if (found != flat.kept.end() && serial >= found->second.madeAt) return found->second.sums.get();
  size_t sections = 0;
  // A failure holds while a weak label is walked: not kept.
  if (!flatPartSums(value, epoch, own, serial, &sections)) return nullptr;
  if (sections <= GroupSlots::kScanned) return &own;
  FlatSums::Kept& slot = flat.kept[key];
  slot.madeAt = serial;
  slot.sums = std::make_unique<PartSums>(std::move(own));
  return slot.sums.get();
}

const PartSums* sidePartSums(const LinearValue& side, uint32_t epoch, PartSums& own, uint64_t serial) {
  if (side.sum && !side.sum->merged) return side.sum->sumsFailed ? nullptr : side.sum->sums.get();
  const LinearValue& flat = side.flat();
  if (flat.terms.tree()) return keptFlatSums(flat, epoch, own, serial);
  if (!flatPartSums(flat, epoch, own, serial)) return nullptr;
  return &own;
}

// The group of a section over a side's merged terms, from the sums its parts keep: a
// sum that holds it as a key holds it whole; one made before it was first folded holds
// none of it otherwise, nor does a merged side of such a sum (its sums were made for
// that sum). On a stack of its own: a chain of sums as long as the program.
// The chain of the run of a later sum of the run that first folded the section, where
// all the section holds over the sum came with the run's snapshots since the fold: null
// where a value of a few terms since touched it, or the chain holds some of it past the
// folding snapshot's end.
const LinearValue* chainSinceFold(const Sum& sum, const RunFolds::Section& folded, uint32_t epoch,
                                  const Symbol* section) {
  if (!folded.fromRun || sum.runFrom != folded.run || sum.serial < folded.foldedAt) return nullptr;
  auto touched = std::lower_bound(folded.touched.begin(), folded.touched.end(), folded.foldedAt);
  if (touched != folded.touched.end() && *touched <= sum.serial) return nullptr;
  const LinearValue* chain = runChainOf(sum);
  return chain && holdsNoneFrom(*chain, section, folded.end, epoch) ? chain : nullptr;
}

// The factors of the run's earlier snapshots taken since the fold that reach the place.
Coefficient shorterSinceFold(const Sum& sum, const RunFolds::Section& folded, uint32_t place) {
  return wrapSub(shorterPast(sum.runShorter, place).factors, shorterPast(folded.shorter, place).factors);
}

// A section's group over a sum of a run that first folded it, from the run's last
// snapshot: each later snapshot since holds the section whole, as does each earlier one
// ending at the folding snapshot's end or past it; one ending within the section's labels
// holds its labels up to there. Nothing else in the run holds any of it (RunFolds);
// false where that is not so.
bool groupFromRun(const Sum& sum, const RunFolds::Section& folded, uint32_t epoch, const Symbol* section,
                  WeakLabelGroup& out) {
  const LinearValue* chain = chainSinceFold(sum, folded, epoch, section);
  WeakLabelGroup group;
  if (!chain || !flatGroupOf(*chain, epoch, section, group)) return false;
  ++readingWorkCounts().partsJoined;
  // The earlier snapshots taken since: each holds the section whole where it ends at
  // the folding snapshot's end or past it, and none of it where it ends before the
  // snapshot before that one did; one ending between may hold a part of it. The factors
  // share a sign, so sums that agree leave none between.
  const uint32_t last = folded.end > 0 ? folded.end - 1 : 0;
  const Coefficient whole = shorterSinceFold(sum, folded, last);
  const Coefficient reaching = shorterSinceFold(sum, folded, folded.start);
  const Coefficient since = wrapSub(sum.runShorter.factors(), folded.shorter.factors());
  // Those ending before: none of the section lies there.
  if (since != reaching && folded.start > 0 && !holdsNoneBefore(*chain, section, folded.start, epoch)) return false;
  Coefficient times = wrapAdd(wrapSub(sum.runThrough, folded.through), whole);
  out = times == 0 ? WeakLabelGroup::of(const_cast<Symbol*>(section)) : scaledGroup(group, times);
  if (whole == reaching) return true;
  // Those ending between, since the fold (none before it: its base held none of the
  // section): each holds the section's labels up to where it ends, merged as the walk
  // down the sums would merge its part.
  const uint32_t from = folded.start;
  if (shorterPast(folded.shorter, from).factors != shorterPast(folded.shorter, last).factors)
    return false;
  bool read = true;
  forEachShorterWithin(sum.runShorter, from, last, [&](uint32_t end, Coefficient factor) {
    WeakLabelGroup prefix;
    if (!read || !flatGroupOfFirst(*chain, end, epoch, section, prefix)) {
      read = false;
      return;
    }
    ++readingWorkCounts().partsJoined;
    mergeGroup(&out, scaledGroup(prefix, factor));
  });
  return read;
}

// The section's labels over a later sum of the run that first folded it, in their order:
// its chain's, each taken as many times as the snapshots since the fold that reach its
// place (every later one, and the earlier ones ending past it); false where that is not
// all the sum holds of the section.
bool labelsFromRun(const Sum& sum, const Symbol* section, uint32_t epoch, LinearValue& out) {
  // The folds are noted as sums are made: this epoch's only tell.
  if (sum.sumsEpoch != epoch || !sum.sums) return false;
  const RunFolds& folds = runPart<RunFolds>();
  auto record = folds.sections.find(section);
  if (record == folds.sections.end()) return false;
  const RunFolds::Section& folded = record->second;
  const LinearValue* chain = chainSinceFold(sum, folded, epoch, section);
  if (!chain) return false;
  const Coefficient later = wrapSub(sum.runThrough, folded.through);
  addLabelsOf(
      out, *chain, [later, &sum, &folded](uint32_t place) { return wrapAdd(later, shorterSinceFold(sum, folded, place)); },
      section, epoch);
  return true;
}

// The group over a line's anchor joined to what the line's chain added since, as the
// sums between would join it: where the anchor's labels of the section are none or the
// chain's taken one number of times, every label comes to 0 with the others or not at
// all, so the labels stand in the chain's order whatever the factors, and listed groups
// join exactly. False where that is not known: the sums are gone through one by one.
bool joinLineGroup(WeakLabelGroup& over, const LineGroup& line, const Symbol* section) {
  if (line.holders == 0) return true;
  const WeakLabelGroup& chain = line.chain;
  Coefficient times = 0;
  if (over.listed == WeakLabelGroup::kUnlisted || (over.ownCoefficient != 0 && chain.ownCoefficient != 0) ||
      (over.count != 0 && !listedTimes(over, chain, times)))
    return false;
  ++readingWorkCounts().partsJoined;
  mergeGroup(&over, line.times == 0 ? WeakLabelGroup::of(const_cast<Symbol*>(section)) : scaledGroup(chain, line.times));
  return true;
}

bool groupIn(const LinearValue& side, uint64_t serial, uint32_t epoch, const Symbol* section, WeakLabelGroup& out,
             bool byLines = true) {
  const RunFolds& folds = runPart<RunFolds>();
  auto record = folds.sections.find(section);
  const RunFolds::Section* folded = record == folds.sections.end() ? nullptr : &record->second;
  const uint64_t foldedAt = folded ? folded->foldedAt : RunFolds::kNever;
  // 0: the group is `got`; 1: the sum `expand` is gone down; 2: its line tells what it
  // added over a value before it (`line`); -1: the sums cannot tell.
  LineGroup line;
  // A line that could not tell is not asked again on the way down it.
  const GroupLine* untold = nullptr;
  auto direct = [&](const LinearValue& value, uint64_t madeFor, WeakLabelGroup& got, const Sum*& expand) {
    if (madeFor < foldedAt) {
      got = WeakLabelGroup::of(const_cast<Symbol*>(section));
      return 0;
    }
    if (!value.sum || value.sum->merged) return flatGroupOf(value.flat(), epoch, section, got) ? 0 : -1;
    ++readingWorkCounts().partsJoined;
    const Sum& sum = *value.sum;
    if (sum.sumsEpoch != epoch || sum.sumsFailed || !sum.sums) return -1;
    if (const WeakLabelGroup* key = sum.sums->find(section)) {
      got = *key;
      return 0;
    }
    if (sum.serial < foldedAt) {
      got = WeakLabelGroup::of(const_cast<Symbol*>(section));
      return 0;
    }
    if (groupFromRun(sum, *folded, epoch, section, got)) return 0;
    if (byLines && sum.line.get() != untold) {
      const int told = lineGroup(sum, section, epoch, line);
      if (told > 0) return 2;
      if (told < 0) untold = sum.line.get();
    }
    expand = &sum;
    return 1;
  };
  // A walk down a chain pushes a frame per sum before any base is found: the groups of
  // the bases found wait apart, in the order of their frames, as do the lines read.
  enum Next : uint8_t { kBase, kPart, kLine };
  struct Frame {
    const Sum* sum;
    Next next;
  };
  std::vector<Frame> frames;
  std::vector<WeakLabelGroup> bases;
  std::vector<LineGroup> lines;
  // The value a line is read over: its anchor, or its first sum's base.
  LinearValue anchor;
  anchor.status = LinearValue::kLinear;
  auto lineBase = [&anchor](const LineGroup& read) -> const LinearValue& {
    if (!read.anchor) return read.root->base;
    anchor.sum = read.anchor;
    return anchor;
  };
  const Sum* expand = nullptr;
  WeakLabelGroup got;
  int found = direct(side, serial, got, expand);
  while (true) {
    if (found < 0) return false;
    if (found == 1) {
      frames.push_back({expand, kBase});
    } else if (found == 2) {
      frames.push_back({nullptr, kLine});
      lines.push_back(std::move(line));
    } else {
      // Hands the group found to the frames waiting for it.
      while (true) {
        if (frames.empty()) {
          out = got;
          return true;
        }
        Frame& top = frames.back();
        if (top.next == kBase) {
          bases.push_back(got);
          top.next = kPart;
          break;
        }
        if (top.next == kLine) {
          if (!joinLineGroup(got, lines.back(), section))
            return byLines && groupIn(side, serial, epoch, section, out, false);
          lines.pop_back();
          frames.pop_back();
          continue;
        }
        ++readingWorkCounts().partsJoined;
        WeakLabelGroup& base = bases.back();
        mergeGroup(&base, scaledGroup(got, top.sum->factor));
        got = base;
        bases.pop_back();
        frames.pop_back();
      }
    }
    const Frame& top = frames.back();
    if (top.next == kLine)
      found = direct(lineBase(lines.back()), RunFolds::kNever, got, expand);
    else
      found = direct(top.next == kPart ? top.sum->part : top.sum->base, top.sum->serial, got, expand);
  }
}

// Notes the sections of a run's value of a few terms, which groupFromRun passes over
// nothing of.
void noteTouched(const Sum& sum) {
  if (sum.runFrom == 0 || sum.runMember || sum.part.sum || sum.part.terms.tree()) return;
  RunFolds& folds = runPart<RunFolds>();
  for (int index = 0; index < sum.part.count; ++index) {
    Symbol* atom = sum.part.terms[index].atom;
    WeakPlace place;
    const Symbol* section = !atom ? nullptr : termSection(atom) ? atom : weakLabelPlace(atom, place) ? place.section : nullptr;
    if (!section) continue;
    std::vector<uint64_t>& touched = folds.sections[section].touched;
    auto at = std::lower_bound(touched.begin(), touched.end(), sum.serial);
    if (at == touched.end() || *at != sum.serial) touched.insert(at, sum.serial);
  }
}

// Notes, of the sections the sum's sums first folded, where its run stands.
void noteFolds(const Sum& sum, size_t baseFolded, const PartSums& base, const std::vector<const Symbol*>& baseKeys) {
  RunFolds& folds = runPart<RunFolds>();
  const LinearValue* chain = runChainOf(sum);
  for (size_t index = 0; index < folds.newlyFolded.size(); ++index) {
    RunFolds::Section& folded = folds.sections[folds.newlyFolded[index]];
    if (folded.foldedAt != sum.serial) continue;
    const Symbol* section = folds.newlyFolded[index];
    bool baseHeld = index < baseFolded || base.find(section) ||
                    std::find(baseKeys.begin(), baseKeys.end(), section) != baseKeys.end();
    // A fold at an earlier snapshot is no fold from the run: the chain's first terms
    // held the section before it.
    const bool earlier = !sum.runMember && sum.part.terms.tree();
    folded.fromRun = chain && sum.runFrom != 0 && !baseHeld && !earlier;
    folded.run = sum.runFrom;
    folded.through = wrapSub(sum.runThrough, sum.runMember ? sum.factor : 0);
    folded.end = chain ? static_cast<uint32_t>(chain->end()) : 0;
    const LinearValue* before = sum.runMember && sum.base.sum && sum.base.sum->runFrom == sum.runFrom
                                    ? runChainOf(*sum.base.sum)
                                    : nullptr;
    folded.start = before ? static_cast<uint32_t>(before->end()) : 0;
    folded.shorter = sum.runShorter;
  }
}

void makePartSums(const Sum& sum, uint32_t epoch) {
  PartSums ownBase;
  PartSums ownPart;
  noteTouched(sum);
  noteLineTouches(sum);
  RunFolds& folds = runPart<RunFolds>();
  folds.newlyFolded.clear();
  const PartSums* base = sidePartSums(sum.base, epoch, ownBase, sum.serial);
  const size_t baseFolded = folds.newlyFolded.size();
  const PartSums* part = base ? sidePartSums(sum.part, epoch, ownPart, sum.serial) : nullptr;
  // A failure holds for the epoch it was met in only.
  sum.sumsEpoch = epoch;
  if (!base || !part) {
    sum.sums.reset();
    sum.sumsFailed = true;
    return;
  }
  // The sections a base of no sum held as keys, which its sums, moved, no longer tell.
  std::vector<const Symbol*> baseKeys;
  if (base == &ownBase && sum.runFrom != 0)
    for (const WeakLabelGroup& key : ownBase.keys) baseKeys.push_back(key.section);
  auto made = base != &ownBase ? std::make_unique<PartSums>(*base) : std::make_unique<PartSums>(std::move(ownBase));
  if (base == &ownBase) base = nullptr;
  // A section one side holds as a key and the other folded: the other gives its whole
  // group back, so that the two merge as their terms do. The part's sums are copied only
  // where it gives one back.
  auto wantedOf = [](const PartSums& sums, const PartSums& other) {
    std::vector<const Symbol*> wanted;
    for (const WeakLabelGroup& key : other.keys)
      if (!sums.find(key.section)) wanted.push_back(key.section);
    return wanted;
  };
  auto giveBack = [&sum, epoch](const LinearValue& side, PartSums& sums, const std::vector<const Symbol*>& wanted) {
    for (const Symbol* section : wanted) {
      WeakLabelGroup given;
      if (!groupIn(side, sum.serial, epoch, section, given)) return false;
      if (empty(given)) continue;
      takeFolded(sums, given);
      sums.put(given);
    }
    return true;
  };
  bool given = giveBack(sum.base, *made, wantedOf(*made, *part));
  PartSums partCopy;
  if (given) {
    std::vector<const Symbol*> wanted = wantedOf(*part, *made);
    if (!wanted.empty()) {
      partCopy = *part;
      part = &partCopy;
      given = giveBack(sum.part, partCopy, wanted);
    }
  }
  if (!given) {
    sum.sums.reset();
    sum.sumsFailed = true;
    return;
  }
  addPart(*made, *part, sum.factor);
  foldKeys(*made, sum.serial);
  noteFolds(sum, baseFolded, base ? *base : PartSums{}, baseKeys);
  // Kept as long as the sum: no more room than the sections it holds.
  made->keys.shrink_to_fit();
  made->atoms.shrink_to_fit();
  sum.sums = std::move(made);
  sum.sumsFailed = false;
}

}  // namespace

bool folds(const WeakLabelGroup& group) { return settled(group); }

void takeFolded(PartSums& sums, const WeakLabelGroup& group) {
  addFolded(sums.foldedNumber, sums.foldedLate, sums.foldedPrint, group, -1);
}

bool foldGroup(PartSums& sums, const WeakLabelGroup& group, uint64_t serial) {
  return foldInto(sums.foldedNumber, sums.foldedLate, sums.foldedPrint, group, serial);
}

void TermSums::regrouped(const WeakLabelGroup* group) const {
  if (!this->folded.folded) return;
  Folded& folded = *this->folded.folded;
  uint32_t index = static_cast<uint32_t>(group - groups.begin());
  if (index >= folded.seen) return;
  uint32_t& place = folded.place[index];
  if (place == Folded::kPending) return;
  if (place == Folded::kFolded) {
    addFolded(folded.number, folded.late, folded.print, *group, -1);
  } else {
    uint32_t last = folded.kept.back();
    folded.kept[place - 1] = last;
    folded.place[last] = place;
    folded.kept.pop_back();
  }
  place = Folded::kPending;
  folded.pending.push_back(index);
}

const TermSums::Folded& foldedOf(const TermSums& run, uint64_t serial) {
  // The groups put or changed since are read: whether a group folds is its own, so what
  // was read of the others holds.
  std::unique_ptr<TermSums::Folded>& slot = run.folded.folded;
  if (!slot) slot = std::make_unique<TermSums::Folded>();
  TermSums::Folded& folded = *slot;
  auto read = [&run, &folded, serial](uint32_t index) {
    ++readingWorkCounts().partsJoined;
    bool folds = foldInto(folded.number, folded.late, folded.print, run.groups[index], serial);
    if (!folds) folded.kept.push_back(index);
    return folds ? TermSums::Folded::kFolded : static_cast<uint32_t>(folded.kept.size());
  };
  if (!folded.pending.empty() || folded.seen < run.groups.size()) folded.latest = std::max(folded.latest, serial);
  for (uint32_t index : folded.pending) folded.place[index] = read(index);
  folded.pending.clear();
  for (uint32_t index = folded.seen; index < run.groups.size(); ++index) folded.place.push_back(read(index));
  folded.seen = static_cast<uint32_t>(run.groups.size());
  return folded;
}

void foldKeys(PartSums& sums, uint64_t serial) {
  size_t kept = 0;
  for (size_t index = 0; index < sums.keys.size(); ++index) {
    if (foldInto(sums.foldedNumber, sums.foldedLate, sums.foldedPrint, sums.keys[index], serial)) continue;
    if (kept != index) sums.keys[kept] = sums.keys[index];
    ++kept;
  }
  if (kept == sums.keys.size()) return;
  sums.keys.resize(kept);
  sums.index.clear();
  if (kept > GroupSlots::kScanned)
    for (uint32_t key = 0; key < kept; ++key) sums.index.set(sums.keys[key].section, key);
}

const LinearValue& LinearValue::flat() const {
  if (!sum) return *this;
  visitParts(*sum, [](const Sum& visited) { return visited.merged != nullptr; }, mergeTerms);
  return *sum->merged;
}

const LinearValue& checkedFlat(const LinearValue& value) {
  if (!value.sum) return value;
  visitParts(
      *value.sum, [](const Sum& visited) { return visited.merged || visited.checkedMerged; },
      [](const Sum& visited) {
        auto merged = std::make_unique<LinearValue>(checkedFlat(visited.base));
        merged->add(checkedFlat(visited.part), visited.factor);
        visited.checkedMerged = std::move(merged);
      });
  return value.sum->merged ? *value.sum->merged : *value.sum->checkedMerged;
}

const PartSums* partSumsOf(const LinearValue& value, uint32_t epoch) {
  if (!value.sum) return nullptr;
  visitParts(
      *value.sum, [epoch](const Sum& visited) { return sumsReady(visited, epoch); },
      [epoch](const Sum& visited) { makePartSums(visited, epoch); });
  return value.sum->sumsFailed ? nullptr : value.sum->sums.get();
}

namespace {

Sum::SectionLabels* labelsEntry(const Sum& sum, const Symbol* section, uint32_t epoch) {
  if (!sum.sectionLabels) return nullptr;
  Sum::SectionLabels* kept = sum.sectionLabels->find(section);
  return kept && kept->epoch == epoch ? kept : nullptr;
}

// A side's labels of the section, gathered from its terms or copied from its sum's (a
// run's in their order); false where its sum handed them on already.
bool sideLabels(FlatLabels& into, const LinearValue& side, const Symbol* section, uint32_t epoch) {
  if (!side.sum) {
    addLabelsOf(into, side, 1, section, epoch);
    return true;
  }
  const Sum::SectionLabels& kept = *labelsEntry(*side.sum, section, epoch);
  if (kept.handedOn) {
    if (std::shared_ptr<const SnapshotMember> first = kept.takenBy.lock()) {
      addHeadLabels(into, *first);
      return true;
    }
    std::shared_ptr<const SnapshotMember> run = kept.runGathered.lock();
    if (!run) return false;
    addRunLabels(into, *run, kept.shorter, section, epoch);
    return true;
  }
  if (kept.isRun) {
    if (kept.run) addRunLabels(into, *kept.run, kept.shorter, section, epoch);
  } else if (kept.flat) {
    into = *kept.flat;
  } else {
    into.assign(*kept.labels);
  }
  return true;
}

// Whether gathered labels hold one of the symbol.
bool holdsLabel(const Sum::SectionLabels& kept, const Symbol* atom) {
  return kept.flat ? kept.flat->holds(atom) : findTerm(*kept.labels, atom) >= 0;
}

// Whether gathered labels hold `enough` of the others already: counting stops there.
bool holdsAtLeast(const Sum::SectionLabels& kept, const FlatLabels& labels, uint32_t enough) {
  uint32_t held = 0;
  for (const LinearValue::Term& label : labels.places()) {
    if (held >= enough) break;
    if (label.atom && holdsLabel(kept, label.atom)) ++held;
  }
  return held >= enough;
}

// Whether gathered labels hold `enough` of a value's labels of the section already.
bool holdsAtLeast(const Sum::SectionLabels& kept, const LinearValue& value, const Symbol* section, uint32_t epoch,
                  uint32_t enough) {
  if (enough == 0) return true;
  uint32_t held = 0;
  return visitLabelsOf(value, section, epoch, [&kept, &held, enough](const LinearValue::Term& label, uint32_t) {
    return holdsLabel(kept, label.atom) && ++held >= enough;
  });
}

// Gathered labels as a reading, made from the flat ones where those are what is held:
// a sum that changes few of them copies the reading and changes its own copy.
const LinearValue& labelsReading(Sum::SectionLabels& kept) {
  if (!kept.labels) {
    kept.labels = std::make_unique<LinearValue>(kept.flat->reading());
    kept.flat.reset();
  }
  return *kept.labels;
}

// The member at `depth` of the run up to `from`, in steps logarithmic in its length.
const SnapshotMember* memberAt(const SnapshotMember* from, uint32_t depth) {
  while (from && from->depth > depth) {
    ++readingWorkCounts().runSteps;
    from = from->jump && from->jump->depth >= depth ? from->jump : from->before.get();
  }
  return from;
}

// Two trees of classes as one, those of `left` first, copying the nodes on the way.
std::shared_ptr<const TurnClass> joinClasses(const std::shared_ptr<const TurnClass>& left,
                                             const std::shared_ptr<const TurnClass>& right) {
  if (!left) return right;
  if (!right) return left;
  ++readingWorkCounts().runSteps;
  if (left->priority > right->priority)
    return classNode(*left->last, left->priority, left->left, joinClasses(left->right, right));
  return classNode(*right->last, right->priority, joinClasses(left, right->left), right->right);
}

// The tree with a class taken out (that whose last member is at `depth`), copying the
// nodes on the way.
std::shared_ptr<const TurnClass> withoutClass(const std::shared_ptr<const TurnClass>& node, uint32_t depth) {
  if (!node) return nullptr;
  ++readingWorkCounts().runSteps;
  if (depth < node->last->depth)
    return classNode(*node->last, node->priority, withoutClass(node->left, depth), node->right);
  if (depth > node->last->depth)
    return classNode(*node->last, node->priority, node->left, withoutClass(node->right, depth));
  return joinClasses(node->left, node->right);
}

// A class's priority in the tree, drawn from its last member's depth: the tree's shape is
// the same for the same run.
uint32_t classPriority(const SnapshotMember& last) {
  return static_cast<uint32_t>((uint64_t{last.depth} * 0x9E3779B97F4A7C15u) >> 32);
}

// The tree with a class more, whose last member comes after every other class's.
std::shared_ptr<const TurnClass> withLastClass(const std::shared_ptr<const TurnClass>& node,
                                               const SnapshotMember& last) {
  ++readingWorkCounts().runSteps;
  const uint32_t priority = classPriority(last);
  if (!node || priority > node->priority) return classNode(last, priority, node, nullptr);
  return classNode(*node->last, node->priority, node->left, withLastClass(node->right, last));
}

// The tree of classes whose last members are `lasts`, in the order of their depths: its
// shape found in one pass, the way down its right edge held while it grows, then each
// node made once its subtrees are.
std::shared_ptr<const TurnClass> classesOf(const std::vector<const SnapshotMember*>& lasts) {
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> left(lasts.size(), kNone), right(lasts.size(), kNone), edge;
  std::vector<uint32_t> priority(lasts.size());
  for (size_t index = 0; index < lasts.size(); ++index) {
    ++readingWorkCounts().runSteps;
    priority[index] = classPriority(*lasts[index]);
    size_t below = kNone;
    while (!edge.empty() && priority[edge.back()] < priority[index]) {
      below = edge.back();
      edge.pop_back();
    }
    left[index] = below;
    if (!edge.empty()) right[edge.back()] = index;
    edge.push_back(index);
  }
  if (edge.empty()) return nullptr;
  auto make = [&](auto& self, size_t index) -> std::shared_ptr<const TurnClass> {
    if (index == kNone) return nullptr;
    return classNode(*lasts[index], priority[index], self(self, left[index]), self(self, right[index]));
  };
  return make(make, edge.front());
}

// The last member up to `before` whose factors before it summed to `prefix`, null for
// none: the members made with that sum are gone through from the last made back, past
// those of sums that went on from the run apart, which lie deeper than `before` or are
// not the member its run holds at their depth.
const SnapshotMember* lastOfClass(const RunTurns& turns, const SnapshotMember* before, Coefficient prefix) {
  auto found = turns.made.find(prefix);
  if (found == turns.made.end()) return nullptr;
  const auto& made = found->second;
  for (size_t index = made.size(); index-- > 0;) {
    ++readingWorkCounts().runSteps;
    // A member let go leaves its entry, and its place may hold one made since: the one
    // this run holds at that depth is read for its own sum.
    const SnapshotMember* held =
        made[index].second <= before->depth ? memberAt(before, made[index].second) : nullptr;
    if (held == made[index].first && throughBefore(*held) == prefix) return held;
  }
  return nullptr;
}

// The index and the classes of the run up to `last`, made in one pass: where the run
// turns after it, or a run is started from labels taken any number of times.
std::unique_ptr<TurnedMember> turnsUpTo(const SnapshotMember& last, const Symbol* section, uint32_t epoch) {
  auto turned = std::make_unique<TurnedMember>();
  turned->turns = std::make_shared<RunTurns>();
  std::vector<const SnapshotMember*> members;
  for (const SnapshotMember* back = &last; back; back = back->before.get()) {
    ++readingWorkCounts().runSteps;
    members.push_back(back);
  }
  std::reverse(members.begin(), members.end());
  // Their factors share a sign: each is a class of its own, its sums its own.
  for (const SnapshotMember* member : members) {
    turned->turns->made[throughBefore(*member)].push_back({member, member->depth});
    if (!member->turnSums) sumTurnedMember(*member, last.reading, nullptr, section, epoch);
  }
  std::vector<const SnapshotMember*> lasts;
  for (const SnapshotMember* member : members)
    if (turned->turns->made[throughBefore(*member)].back().first == member) lasts.push_back(member);
  turned->classes = classesOf(lasts);
  return turned;
}

// Links a member made after `before` into a run whose factors turn.
void linkTurned(SnapshotMember& member, const Symbol* section, uint32_t epoch) {
  const SnapshotMember& before = *member.before;
  std::unique_ptr<TurnedMember> turning;
  const TurnedMember* from = before.turned.get();
  if (!from) {
    turning = turnsUpTo(before, section, epoch);
    from = turning.get();
  }
  const Coefficient prefix = before.through;
  member.sameBefore = lastOfClass(*from->turns, &before, prefix);
  sumTurnedMember(member, member.reading, from->head.get(), section, epoch);
  auto turned = std::make_unique<TurnedMember>();
  turned->turns = from->turns;
  turned->classes =
      withLastClass(member.sameBefore ? withoutClass(from->classes, member.sameBefore->depth) : from->classes, member);
  turned->turns->made[prefix].push_back({&member, member.depth});
  turned->head = from->head;
  turned->headLeft = from->headLeft;
  // A class of held labels met for the first time: they leave their places.
  if (turned->head && !member.sameBefore && prefix != 0 && turned->head->byValue.count(prefix)) --turned->headLeft;
  member.turned = std::move(turned);
}

// The part as the member after `before` of a run whose factors turn.
std::shared_ptr<const SnapshotMember> turnedMember(const LinearValue& part, Coefficient weak, Coefficient factor,
                                                   std::shared_ptr<const SnapshotMember> before,
                                                   const Symbol* section, uint32_t epoch) {
  auto member = std::make_shared<SnapshotMember>(part, weak, factor, std::move(before));
  linkTurned(*member, section, epoch);
  return member;
}

// The last member of a run whose factors turn, given way to one whose reading is
// `extended` (its own with labels added past its last): of the same class and depth, with
// the same head, its sums those of the added labels after the other's.
std::shared_ptr<const SnapshotMember> extendedTurnedMember(const SnapshotMember& last, const LinearValue& extended,
                                                           Coefficient weak, Coefficient factor,
                                                           const Symbol* section, uint32_t epoch) {
  const TurnedMember& was = *last.turned;
  auto member = std::make_shared<SnapshotMember>(extended, weak, factor, last.before);
  member->sameBefore = last.sameBefore;
  sumTurnedMember(*member, member->reading, was.head.get(), section, epoch, &last);
  auto turned = std::make_unique<TurnedMember>();
  turned->turns = was.turns;
  turned->classes = withLastClass(withoutClass(was.classes, last.depth), *member);
  turned->turns->made[throughBefore(*member)].push_back({member.get(), member->depth});
  turned->head = was.head;
  turned->headLeft = was.headLeft;
  member->turned = std::move(turned);
  return member;
}

// Whether a later snapshot adds, past the run's last part, a label its head holds with
// no place: merging changes that label where it is held, where the run would take it anew.
bool holdsForeign(const SnapshotMember& last, const LinearValue& part, const Symbol* section) {
  const TurnHead* head = last.turned ? last.turned->head.get() : nullptr;
  if (!head || head->foreign.empty()) return false;
  for (int place = static_cast<int>(last.end), end = part.end(); place < end; ++place) {
    ++readingWorkCounts().runSteps;
    const LinearValue::Term& term = part.terms[place];
    if (labelOf(term, section) && head->foreign.count(term.atom)) return true;
  }
  return false;
}

// A short part whose labels of the section the run holds none of, each a whole multiple
// of the last member's factor: merging puts them
// after all the run's labels, in the part's order, where a snapshot of the last
// member's chain that went on with them would put them. The last member gives way to
// that snapshot (its reading with them added, times the factor), so that a later
// snapshot of the chain that holds them where it holds them goes on with the run. False
// where the part is no such one. Where the run's factors turn, the last member stands in
// its class as the one it gives way to did, its sums those of the labels added after the
// other's; a label its head holds with no place would change where it is held.
bool extendLastMember(std::shared_ptr<const SnapshotMember>& run, const LinearValue& part, Coefficient factor,
                      const Symbol* section, uint32_t epoch) {
  if (part.sum || part.terms.tree() || static_cast<uint32_t>(run->reading.end()) != run->end) return false;
  const TurnHead* head = run->turned ? run->turned->head.get() : nullptr;
  const Coefficient own = run->before ? run->through - run->before->through : run->through;
  if (own == 0) return false;
  LinearValue added;
  added.status = LinearValue::kLinear;
  for (int index = 0; index < part.count; ++index) {
    LinearValue::Term term = part.terms[index];
    if (!labelOf(term, section)) continue;
    if (head && head->foreign.count(term.atom)) return false;
    Coefficient times = 0;
    if (__builtin_mul_overflow(term.coefficient, factor, &times) || times % own != 0) return false;
    term.coefficient = times / own;
    added.terms.put(added.count++, term);
  }
  if (added.count == 0) return false;
  LinearValue extended = run->reading;
  // Each label goes past the last term, or the run held it already.
  if (!extended.add(added, 1) || extended.sum || extended.end() != run->reading.end() + added.count) return false;
  WeakLabelGroup group;
  if (!flatGroupOf(extended, epoch, section, group) || group.spread >= kRunMost) return false;
  ++readingWorkCounts().runMembers;
  run = run->turned ? extendedTurnedMember(*run, extended, group.weak, own, section, epoch)
                    : std::make_shared<const SnapshotMember>(extended, group.weak, own, run->before);
  return true;
}

// Goes on with the run `run` (null: no label of the section yet) and its shorter
// snapshots by the part taken `factor` times: the same run where the part holds no label
// of the section, a member more where it is a later snapshot of the run's chain, a
// shorter snapshot more where it is an earlier one. False where it is neither.
bool goOnWithRun(std::shared_ptr<const SnapshotMember>& run, ShorterSnapshots& shorter, const LinearValue& part,
                 Coefficient factor, const Symbol* section, uint32_t epoch) {
  if (part.sum) {
    const Sum::SectionLabels& kept = *labelsEntry(*part.sum, section, epoch);
    return !kept.handedOn && kept.isRun && !kept.run;
  }
  WeakLabelGroup group;
  if (!flatGroupOf(part, epoch, section, group)) return false;
  if (group.count == 0) return true;
  if (factor == 0 || magnitude(factor) >= kRunMost || group.spread >= kRunMost) return false;
  if (!run) {
    ++readingWorkCounts().runMembers;
    run = std::make_shared<const SnapshotMember>(part, group.weak, factor, nullptr);
    return true;
  }
  Coefficient through = wrapAdd(run->through, shorter.factors());
  if (magnitude(through) + magnitude(factor) >= kRunMost) return false;
  if (run->turned || (through < 0) != (factor < 0)) {
    // The factors turn: a later snapshot goes on with the run, where no earlier one is
    // among its parts.
    if (shorter.inOrder || shorter.tree) return false;
    if (!holdsFirstTermsOf(part, run->reading, section)) return extendLastMember(run, part, factor, section, epoch);
    if (holdsForeign(*run, part, section)) return false;
    ++readingWorkCounts().runMembers;
    run = turnedMember(part, group.weak, factor, run, section, epoch);
    return true;
  }
  if (holdsFirstTermsOf(part, run->reading, section)) {
    ++readingWorkCounts().runMembers;
    run = std::make_shared<const SnapshotMember>(part, group.weak, factor, run);
    return true;
  }
  const int end = firstTermsEnd(run->reading, part, section);
  if (end < 0) return extendLastMember(run, part, factor, section, epoch);
  ++readingWorkCounts().runMembers;
  shorter = withShorter(shorter, static_cast<uint32_t>(end), factor, group.weak);
  return true;
}

// A run started from labels of the section (those of a value of no sum, or gathered)
// that are the first labels of the part's, each taken as many times as parts of a run
// would take it: never more than the label before, all one way. Each count stands as a
// member ending after the last label taken that many times, and the part as the member
// after them. Tried at a chain's first sum of parts, and where the part changes half
// the gathered labels or more, which gathering them costs already.
bool runFromLabels(const FlatLabels& held, const LinearValue& part, Coefficient factor, const Symbol* section,
                   uint32_t epoch, std::shared_ptr<const SnapshotMember>& out) {
  if (part.sum || factor == 0 || magnitude(factor) >= kRunMost) return false;
  WeakLabelGroup group;
  if (!flatGroupOf(part, epoch, section, group) || group.count == 0 || group.spread >= kRunMost) return false;
  // A part with fewer labels than those held cannot be where they all come from.
  if (group.count < held.count()) return false;
  // The part's first labels, each with the count it is taken, as parts the base stands
  // for would take it; the first that differs ends the search.
  std::vector<std::pair<uint32_t, LinearValue::Term>> first;
  std::vector<Coefficient> times;
  const std::vector<LinearValue::Term>& labels = held.places();
  size_t next = 0;
  bool fits = true;
  visitLabelsOf(part, section, epoch, [&](const LinearValue::Term& chained, uint32_t place) {
    while (next < labels.size() && !labels[next].atom) ++next;
    if (next == labels.size()) return true;
    const LinearValue::Term& label = labels[next++];
    using Wide = __int128;
    fits = label.atom == chained.atom && label.witness == chained.witness &&
           static_cast<Wide>(label.coefficient) % chained.coefficient == 0;
    if (!fits) return true;
    Wide count = static_cast<Wide>(label.coefficient) / chained.coefficient;
    fits = (count < 0 ? -count : count) < static_cast<Wide>(kRunMost) && (count < 0) == (factor < 0) &&
           magnitude(static_cast<Coefficient>(count)) + magnitude(factor) < kRunMost &&
           (times.empty() || magnitude(static_cast<Coefficient>(count)) <= magnitude(times.back()));
    if (!fits) return true;
    first.push_back({place, chained});
    times.push_back(static_cast<Coefficient>(count));
    return false;
  });
  if (!fits || times.size() != held.count()) return false;
  std::shared_ptr<const SnapshotMember> run;
  Coefficient weak = 0;
  for (size_t index = 0; index < times.size(); ++index) {
    weak = wrapAdd(weak, first[index].second.coefficient);
    Coefficient next = index + 1 < times.size() ? times[index + 1] : 0;
    if (times[index] != next)
      run = std::make_shared<const SnapshotMember>(first[index].first + 1, weak, times[index] - next, run);
  }
  ++readingWorkCounts().runMembers;
  out = std::make_shared<const SnapshotMember>(part, group.weak, factor, run);
  return true;
}

// runFromLabels where the labels held are taken any number of times: a run whose
// factors turn, from the part alone, the labels held its head (TurnHead) in their order.
// Holds where each held label is one of the part's taken a whole number of times, or
// none of them, and the part holds as many labels: a chain that adds a long snapshot
// taken away and added in turn goes on from its first such link, or the first after a
// link that is no snapshot, with a member per link. Finding the held labels costs the
// part's labels up to the last held one, or all of them where one is none of the part's.
bool runFromTurnedLabels(const FlatLabels& held, const LinearValue& part, Coefficient factor, const Symbol* section,
                         uint32_t epoch, std::shared_ptr<const SnapshotMember>& out) {
  if (part.sum || factor == 0 || magnitude(factor) >= kRunMost || held.stopped() || held.count() == 0) return false;
  // Finding the held labels among the part's costs no more than adding the part's to
  // them would.
  WeakLabelGroup group;
  if (!flatGroupOf(part, epoch, section, group) || group.count < held.count() || group.spread >= kRunMost)
    return false;
  // One pass over the part's labels, in their order, up to the last held one (to the end
  // where some held label is none of the part's): each held one's place and value, the
  // others' places of the class of 0.
  const std::vector<LinearValue::Term>& places = held.places();
  std::vector<uint32_t> heldPlace(places.size(), TurnHead::kForeign);
  std::vector<Coefficient> heldValue(places.size(), 0);
  std::vector<std::pair<uint32_t, Coefficient>> met;
  uint32_t matched = 0;
  uint64_t steps = 0;
  bool fits = true;
  visitLabelsOf(part, section, epoch, [&](const LinearValue::Term& chained, uint32_t place) {
    ++steps;
    const LinearValue::Term* label = held.find(chained.atom);
    Coefficient value = 0;
    if (label) {
      // The held coefficient over the part's, exactly; a part's label taken once or
      // negated needs no division.
      Coefficient times = 0;
      fits = label->witness == chained.witness;
      if (chained.coefficient == 1 || chained.coefficient == -1) {
        times = chained.coefficient == 1 ? label->coefficient : -label->coefficient;
        fits = fits && label->coefficient != INT64_MIN;
      } else {
        using Wide = __int128;
        fits = fits && static_cast<Wide>(label->coefficient) % chained.coefficient == 0;
        const Wide quotient = fits ? static_cast<Wide>(label->coefficient) / chained.coefficient : 0;
        fits = fits && quotient > INT64_MIN && quotient <= INT64_MAX;
        times = static_cast<Coefficient>(quotient);
      }
      fits = fits && magnitude(times) < kRunMost;
      if (!fits) return true;
      value = -times;
      const size_t at = static_cast<size_t>(label - places.data());
      heldPlace[at] = place;
      heldValue[at] = value;
      ++matched;
    }
    met.push_back({place, value});
    return matched == held.count();
  });
  readingWorkCounts().runSteps += steps;
  if (!fits) return false;
  auto head = std::make_shared<TurnHead>();
  head->held.reserve(held.count());
  std::unordered_map<Coefficient, uint32_t> valueIndex;
  for (size_t at = 0; at < places.size(); ++at) {
    if (!places[at].atom) continue;
    if (heldPlace[at] == TurnHead::kForeign) {
      head->foreign.insert(places[at].atom);
      head->held.push_back({TurnHead::kForeign, static_cast<uint32_t>(head->foreignTerms.size())});
      head->foreignTerms.push_back(places[at]);
      continue;
    }
    auto [index, added] = valueIndex.try_emplace(heldValue[at], static_cast<uint32_t>(head->values.size()));
    if (added) head->values.push_back(heldValue[at]);
    head->held.push_back({heldPlace[at], index->second});
    head->end = std::max(head->end, heldPlace[at] + 1);
  }
  for (const auto& [place, value] : met) {
    if (place >= head->end) break;
    head->byValue[value].places.push_back(place);
  }
  for (auto& [value, joined] : head->byValue) joined.sums = BackSums::over(part, joined.places);
  ++readingWorkCounts().runMembers;
  auto member = std::make_shared<SnapshotMember>(part, group.weak, factor, nullptr);
  sumTurnedMember(*member, part, head.get(), section, epoch);
  auto turned = std::make_unique<TurnedMember>();
  turned->turns = std::make_shared<RunTurns>();
  turned->turns->made[0].push_back({member.get(), member->depth});
  turned->classes = withLastClass(nullptr, *member);
  turned->headLeft = static_cast<uint32_t>(head->values.size());
  turned->head = std::move(head);
  member->turned = std::move(turned);
  out = std::move(member);
  return true;
}

}  // namespace

std::shared_ptr<const TurnClass> classNode(const SnapshotMember& last, uint32_t priority,
                                           std::shared_ptr<const TurnClass> left,
                                           std::shared_ptr<const TurnClass> right) {
  const TurnSums& sums = *last.turnSums;
  const Coefficient value = throughBefore(last);
  auto node = std::make_shared<TurnClass>(TurnClass{&last, priority, std::move(left), std::move(right), value, value,
                                                    sums.whole.low, sums.whole.high, sums.whole.total,
                                                    wrapMul(value, sums.whole.total), magnitude(sums.whole.total),
                                                    sums.whole.any, 1});
  for (const TurnClass* child : {node->left.get(), node->right.get()}) {
    if (!child) continue;
    node->valueLow = std::min(node->valueLow, child->valueLow);
    node->valueHigh = std::max(node->valueHigh, child->valueHigh);
    if (child->any) {
      node->sumLow = node->any ? std::min(node->sumLow, child->sumLow) : child->sumLow;
      node->sumHigh = node->any ? std::max(node->sumHigh, child->sumHigh) : child->sumHigh;
      node->any = true;
    }
    node->total = wrapAdd(node->total, child->total);
    node->valueTotal = wrapAdd(node->valueTotal, child->valueTotal);
    node->spread = saturatingAdd(node->spread, child->spread);
    node->count += child->count;
  }
  return node;
}

const SnapshotMember* lastOfTurnedClass(const SnapshotMember& last, Coefficient value) {
  return last.turned ? lastOfClass(*last.turned->turns, &last, value) : nullptr;
}

namespace {

Sum::SectionLabels& sectionLabelsSlot(const Sum& sum, const Symbol* section, uint32_t epoch) {
  if (!sum.sectionLabels) sum.sectionLabels = std::make_unique<BySection<Sum::SectionLabels>>();
  Sum::SectionLabels* slot = sum.sectionLabels->find(section);
  if (!slot)
    slot = &sum.sectionLabels->add(
        Sum::SectionLabels{section, epoch, 0, false, false, false, nullptr, nullptr, nullptr, {}, {}, nullptr, 0, {}, {},
                           nullptr});
  if (slot->epoch != epoch) {
    slot->returnKnown = false;
    slot->takenBy.reset();
    slot->runGathered.reset();
    slot->gatheredRun.reset();
  }
  slot->epoch = epoch;
  return *slot;
}

// Gathered labels kept as the sum's for the section (null: none), counted.
void holdLabels(Sum::SectionLabels& slot, std::unique_ptr<LinearValue> labels,
                std::unique_ptr<FlatLabels> flat = nullptr) {
  ReadingWorkCounts& counts = readingWorkCounts();
  counts.labelsHeld -= slot.held;
  slot.held = labels ? static_cast<uint32_t>(labels->count) : flat ? flat->count() : 0;
  slot.labels = std::move(labels);
  slot.flat = std::move(flat);
  // A run gathered here is read through these labels' sum no longer than they are held.
  if (!slot.labels && !slot.flat) slot.gatheredRun.reset();
  counts.labelsHeld += slot.held;
  counts.labelsHeldMost = std::max(counts.labelsHeldMost, counts.labelsHeld);
}

void keepSectionLabels(const Sum& sum, const Symbol* section, uint32_t epoch, LinearValue labels) {
  Sum::SectionLabels& slot = sectionLabelsSlot(sum, section, epoch);
  holdLabels(slot, std::make_unique<LinearValue>(std::move(labels)));
  slot.handedOn = false;
  slot.isRun = false;
  slot.run = nullptr;
  slot.shorter = {};
  slot.copiedFrom.reset();
  slot.takenBy.reset();
}

// Finds, for a symbol's value about to hand its gathered labels on, the label that
// brings the section's term back at its own use, where its sums tell that a use reads
// it: a use after they are handed on reads that rather than merging every term below.
void noteReturnBeforeHandingOn(const Sum& sum, Sum::SectionLabels& kept, const Symbol* section, uint32_t epoch) {
  if (!sum.named || kept.returnKnown || !(kept.labels || kept.flat || kept.run) || sum.sumsEpoch != epoch ||
      !sum.sums)
    return;
  const WeakLabelGroup* group = sum.sums->find(section);
  if (!group || group->count == 0 || !mayReturn(*group, group->ownCoefficient)) return;
  const Coefficient after = wrapAdd(group->ownCoefficient, group->weak);
  kept.returned = kept.labels ? lastReturnOf(*kept.labels, section, after, &epoch)
                  : kept.flat ? lastReturnOf(*kept.flat, section, after)
                              : lastReturnInRun(*kept.run, kept.shorter, section, after, epoch);
  kept.returnedAfter = after;
  kept.returnKnown = true;
}

// Hands a sum's gathered labels on. The labels they were copied from go with them: a
// chain whose links add a label or two beside a part that changes every label would
// keep each such link's whole otherwise, the square of the chain. A use that asks for
// those later merges the terms.
void handOn(Sum::SectionLabels& kept, const Symbol* section, uint32_t epoch) {
  holdLabels(kept, nullptr);
  kept.handedOn = true;
  std::shared_ptr<const Sum> from = kept.copiedFrom.lock();
  kept.copiedFrom.reset();
  while (from) {
    Sum::SectionLabels* copied = labelsEntry(*from, section, epoch);
    if (!copied || copied->handedOn || copied->isRun) return;
    noteReturnBeforeHandingOn(*from, *copied, section, epoch);
    holdLabels(*copied, nullptr);
    copied->handedOn = true;
    from = copied->copiedFrom.lock();
    copied->copiedFrom.reset();
  }
}

// Gathered labels flat, made so from the reading where that is what is held: a sum that
// takes them changes most of them.
FlatLabels& flatForm(Sum::SectionLabels& kept) {
  if (!kept.flat) {
    kept.flat = std::make_unique<FlatLabels>();
    kept.flat->assign(*kept.labels);
    kept.labels.reset();
  }
  return *kept.flat;
}

void makeSectionLabels(const Sum& sum, const Symbol* section, uint32_t epoch) {
  // Gathered anew or taken from the base, flat; or the base's reading copied, where the
  // part changes few of its labels.
  FlatLabels labels;
  LinearValue copied;
  bool copies = false;
  bool made = true;
  bool isRun = false;
  std::shared_ptr<const SnapshotMember> run;
  ShorterSnapshots shorter;
  std::weak_ptr<const Sum> copiedFrom;
  std::shared_ptr<const SnapshotMember> gatheredRun;
  if (sum.merged) {
    addLabelsOf(labels, *sum.merged, 1, section, epoch);
  } else {
    Sum::SectionLabels* base = sum.base.sum ? labelsEntry(*sum.base.sum, section, epoch) : nullptr;
    // A base that holds no label of the section starts a run, as does one that is a run.
    bool baseRun = base ? base->isRun : false;
    bool baseGathered = false;
    if (!base) {
      WeakLabelGroup group;
      bool read = flatGroupOf(sum.base, epoch, section, group);
      baseRun = read && group.count == 0;
      if (read && !baseRun) {
        addLabelsOf(labels, sum.base, 1, section, epoch);
        baseGathered = true;
        isRun = runFromLabels(labels, sum.part, sum.factor, section, epoch, run) ||
                runFromTurnedLabels(labels, sum.part, sum.factor, section, epoch, run);
      }
    }
    if (baseRun) {
      if (base) {
        run = base->run;
        shorter = base->shorter;
      }
      isRun = goOnWithRun(run, shorter, sum.part, sum.factor, section, epoch);
    }
    if (!isRun) {
      // A part of no sum adds its labels straight from its terms; a sum's are those
      // gathered with it.
      const bool flatPart = !sum.part.sum;
      FlatLabels added;
      made = flatPart || sideLabels(added, sum.part, section, epoch);
      if (made && base && !base->handedOn && !base->isRun) {
        // Where the part changes as many of the base's labels as it leaves, the base's
        // nodes are mostly copied, and keeping them too would hold each link's whole: the
        // labels are taken, and a use of the base that comes later merges its terms.
        // Such a part may be a later snapshot of one chain whose first labels the base's
        // are: a run starts from them, and stands for them from then on, as the sum's
        // own labels would.
        // A base of no symbol's value that holds its labels flat is asked about through
        // this sum alone: its labels are taken whatever the part changes, where copying
        // them would cost their count.
        const uint32_t half = (base->held + 1) / 2;
        if (!(base->flat && !sum.base.sum->named) &&
            !(flatPart ? holdsAtLeast(*base, sum.part, section, epoch, half) : holdsAtLeast(*base, added, half))) {
          copied = labelsReading(*base);
          copies = true;
          copiedFrom = sum.base.sum;
        } else {
          bool turned = false;
          isRun = runFromLabels(flatForm(*base), sum.part, sum.factor, section, epoch, run) ||
                  (turned = runFromTurnedLabels(*base->flat, sum.part, sum.factor, section, epoch, run));
          noteReturnBeforeHandingOn(*sum.base.sum, *base, section, epoch);
          if (!isRun) labels = std::move(*base->flat);
          handOn(*base, section, epoch);
          if (turned) base->takenBy = run;
        }
      } else if (made) {
        made = baseGathered || sideLabels(labels, sum.base, section, epoch);
        if (made && base && base->isRun && base->run && !(base->run->turned && base->run->before)) {
          // The run's labels are gathered here now, and go on as this sum's: the run goes
          // with them once they are taken, and another sum going on from the base reads
          // its labels there meanwhile. A run started from gathered labels holds a member
          // per count of theirs, which a chain that gathers at every other link would keep
          // for each. A run whose factors turn past its first member holds a
          // member per part and its head, which the sums before this one hold already: it
          // stays, so that another sum going on from the base reads its labels there.
          noteReturnBeforeHandingOn(*sum.base.sum, *base, section, epoch);
          gatheredRun = std::move(base->run);
          base->runGathered = gatheredRun;
          base->isRun = false;
          base->handedOn = true;
        }
      }
      if (made && !isRun) {
        if (copies) {
          if (flatPart)
            addLabelsOf(copied, sum.part, sum.factor, section, epoch);
          else
            copied.add(added.reading(), sum.factor);
        } else if (flatPart) {
          addLabelsOf(labels, sum.part, sum.factor, section, epoch);
        } else {
          labels.add(added, sum.factor);
        }
      }
    }
  }
  Sum::SectionLabels& slot = sectionLabelsSlot(sum, section, epoch);
  const bool holds = made && !isRun;
  if (holds && !copies) labels.closeUp();
  holdLabels(slot, holds && copies ? std::make_unique<LinearValue>(std::move(copied)) : nullptr,
             holds && !copies ? std::make_unique<FlatLabels>(std::move(labels)) : nullptr);
  slot.handedOn = !made;
  slot.isRun = isRun;
  slot.run = isRun ? std::move(run) : nullptr;
  slot.shorter = isRun ? std::move(shorter) : ShorterSnapshots{};
  slot.copiedFrom = holds ? std::move(copiedFrom) : std::weak_ptr<const Sum>{};
  slot.takenBy.reset();
  slot.runGathered.reset();
  slot.gatheredRun = holds ? std::move(gatheredRun) : nullptr;
}

}  // namespace

SnapshotMember::SnapshotMember(const LinearValue& reading, Coefficient weak, Coefficient factor,
                               std::shared_ptr<const SnapshotMember> before)
    : SnapshotMember(static_cast<uint32_t>(reading.end()), weak, factor, std::move(before)) {
  this->reading = reading;
}

SnapshotMember::SnapshotMember(uint32_t end, Coefficient weak, Coefficient factor,
                               std::shared_ptr<const SnapshotMember> before)
    : end(end),
      weak(weak),
      through(before ? before->through + factor : factor),
      weakThrough(wrapAdd(before ? before->weakThrough : 0, wrapMul(weak, factor))),
      depth(before ? before->depth + 1 : 1),
      levelFrom(before && before->weak == weak ? before->levelFrom : depth),
      before(std::move(before)),
      jump(skewJumpFrom(this->before.get())) {
  ReadingWorkCounts& counts = readingWorkCounts();
  counts.membersHeldMost = std::max(counts.membersHeldMost, ++counts.membersHeld);
}

SnapshotMember::~SnapshotMember() {
  --readingWorkCounts().membersHeld;
  releaseLine(std::move(before));
}

namespace {

// Whether a side of a sum is a few terms none of which is a label of the section, and
// how many times they take the section's own term.
bool flatOwnTerm(const LinearValue& side, const Symbol* section, Coefficient& own) {
  if (side.sum || side.terms.tree()) return false;
  own = 0;
  for (int index = 0; index < side.count; ++index) {
    const LinearValue::Term& term = side.terms[index];
    if (term.atom == section)
      own = wrapAdd(own, term.coefficient);
    else if (labelOf(term, section))
      return false;
  }
  return true;
}

Sum::PassedTo* passedToOf(const Sum& sum, const Symbol* section) {
  return sum.passedTo ? sum.passedTo->find(section) : nullptr;
}

void notePassedTo(const Sum& sum, const Symbol* section, const std::shared_ptr<const Sum>& to, Coefficient sign,
                  Coefficient shift) {
  if (Sum::PassedTo* passed = passedToOf(sum, section)) {
    *passed = {section, to, shift, sign};
    return;
  }
  if (!sum.passedTo) sum.passedTo = std::make_unique<BySection<Sum::PassedTo>>();
  sum.passedTo->add({section, to, shift, sign});
}

// The side of a sum whose labels of the section are the sum's, where the other side is a
// few terms that hold none of them: `times` and `own` map a term past the sum's labels,
// `after`, to `times * (after - own)` past the side's.
const std::shared_ptr<const Sum>* sideWithLabels(const Sum& sum, const Symbol* section, Coefficient& times,
                                                 Coefficient& own) {
  if (sum.base.sum && flatOwnTerm(sum.part, section, own)) {
    times = 1;
    own = wrapMul(sum.factor, own);
    return &sum.base.sum;
  }
  if (sum.part.sum && (sum.factor == 1 || sum.factor == -1) && flatOwnTerm(sum.base, section, own)) {
    times = sum.factor;
    return &sum.part.sum;
  }
  return nullptr;
}

// The sum whose labels of the section a sum's are, in their order, taken once or negated:
// down the sides opposite one that holds none of them, through what earlier searches
// kept; null where the sum's own are. `sign` and `shift` map a term past the labels of
// `given` to one past theirs (after' = sign * (after - shift)).
std::shared_ptr<const Sum> labelsHolder(const std::shared_ptr<const Sum>& given, const Symbol* section,
                                        Coefficient& sign, Coefficient& shift) {
  struct Visited {
    const Sum* sum;
    Coefficient sign;
    Coefficient shift;
  };
  sign = 1;
  shift = 0;
  // Most sums hold labels of the section on both sides and have none passed to: asked at
  // every use, answered without touching what holds them.
  Coefficient times = 1;
  Coefficient own = 0;
  if (given->merged || (!given->passedTo && !sideWithLabels(*given, section, times, own))) return nullptr;
  std::vector<Visited> visited;
  std::shared_ptr<const Sum> at = given;
  // A step whose term past the labels is s * (after - c) past the next sum's.
  auto step = [&](const std::shared_ptr<const Sum>& next, Coefficient s, Coefficient c) {
    ++readingWorkCounts().sumsPassed;
    visited.push_back({at.get(), sign, shift});
    shift = wrapAdd(shift, wrapMul(sign, c));
    sign = wrapMul(sign, s);
    at = next;
  };
  while (!at->merged) {
    if (const Sum::PassedTo* passed = passedToOf(*at, section)) {
      if (std::shared_ptr<const Sum> to = passed->sum.lock()) {
        step(to, passed->sign, passed->shift);
        break;
      }
    }
    const std::shared_ptr<const Sum>* side = sideWithLabels(*at, section, times, own);
    if (!side) break;
    step(*side, times, own);
  }
  if (visited.empty()) return nullptr;
  // Each sum gone through reaches the last one straight from now on.
  for (const Visited& from : visited)
    notePassedTo(*from.sum, section, at, wrapMul(sign, from.sign), wrapMul(from.sign, wrapSub(shift, from.shift)));
  return at;
}

}  // namespace

bool sectionWitnessOf(const LinearValue& given, const Symbol* section, Coefficient after, uint32_t epoch,
                      Symbol*& witness) {
  // A sum one of whose sides holds none of the section's labels has the other side's in
  // their order, taken once or negated: the term comes back at the same label where the
  // section's own terms on the few-term sides cancel. A value written over a symbol's
  // (E+4, -E, 4-E, E+L-L) reads the witness that symbol's value found before handing
  // its labels on, and merges nothing.
  Coefficient sign = 1;
  Coefficient shift = 0;
  LinearValue holder;
  const LinearValue* through = &given;
  Coefficient throughAfter = after;
  if (std::shared_ptr<const Sum> found = labelsHolder(given.sum, section, sign, shift); found && shift == 0) {
    holder.status = LinearValue::kLinear;
    holder.sum = std::move(found);
    through = &holder;
    throughAfter = wrapMul(sign, after);
  }
  const LinearValue& value = *through;
  // A sum of the run that folded the section stands for the sums below it.
  auto ready = [section, epoch](const Sum& visited) {
    if (labelsEntry(visited, section, epoch)) return true;
    if (visited.merged) return false;
    LinearValue labels;
    labels.status = LinearValue::kLinear;
    if (!labelsFromRun(visited, section, epoch, labels)) return false;
    keepSectionLabels(visited, section, epoch, std::move(labels));
    return true;
  };
  visitParts(*value.sum, ready, [section, epoch](const Sum& visited) { makeSectionLabels(visited, section, epoch); });
  Sum::SectionLabels& kept = *labelsEntry(*value.sum, section, epoch);
  if (kept.returnKnown && kept.returnedAfter == throughAfter) {
    witness = kept.returned;
    return true;
  }
  if (kept.handedOn) {
    // Labels a run was started from are read back from its head.
    if (std::shared_ptr<const SnapshotMember> first = kept.takenBy.lock()) {
      FlatLabels held;
      addHeadLabels(held, *first);
      witness = lastReturnOf(held, section, throughAfter);
    } else if (std::shared_ptr<const SnapshotMember> run = kept.runGathered.lock()) {
      witness = lastReturnInRun(*run, kept.shorter, section, throughAfter, epoch);
    } else {
      return false;
    }
  } else if (kept.isRun) {
    witness = kept.run ? lastReturnInRun(*kept.run, kept.shorter, section, throughAfter, epoch) : nullptr;
  } else if (kept.flat) {
    witness = lastReturnOf(*kept.flat, section, throughAfter);
  } else {
    witness = lastReturnOf(*kept.labels, section, throughAfter, &epoch);
  }
  kept.returnKnown = true;
  kept.returned = witness;
  kept.returnedAfter = throughAfter;
  return true;
}

bool mayHoldOtherTerm(const LinearValue& reading, bool (*test)(const Symbol*)) {
  if (!reading.sum) return true;
  const PartSums* sums = partSumsOf(reading, keptSumsEpoch());
  if (!sums || (!sums->atomsKnown && sums->atomsAtMost > 0)) return true;
  for (const LinearValue::Term& atom : sums->atoms)
    if (atom.atom && test(atom.atom)) return true;
  return false;
}

bool LinearValue::sumIsNumber() const {
  // A section whose own term or labels stay proves a term; else the terms are merged.
  const PartSums* sums = partSumsOf(*this, keptSumsEpoch());
  if (sums) {
    if (sums->atomsKnown && !sums->atoms.empty()) return false;
    if (sums->foldedPrint != 0) return false;
    for (const WeakLabelGroup& group : sums->keys)
      if (group.ownCoefficient != 0 || group.weak != 0 || group.print != 0) return false;
  }
  return flat().count == 0;
}
