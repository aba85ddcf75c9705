// What the files of the reading share among themselves and show no one else: the tree
// of a long reading's terms and the sums its nodes keep, the index of a sum being built,
// where a weak label lies, and the one weak rule that decides every use. LinearValue.h
// holds the design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "expr/LinearValue.h"
#include "util/InlineVector.h"
#include "util/MemoryPools.h"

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
    ++readingWorkCounts().termsScanned;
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
// kept with the tree of a long reading's terms.
int findTerm(const LinearValue& sum, const Symbol* atom);
// What `finds` calls of findTerm on the sum cost, in terms compared: a short sum's terms
// are scanned, a long one's are found through the index kept with its tree.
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
// Whether the term is a weak label of the section.
bool labelOf(const LinearValue::Term& term, const Symbol* section);

// The number a term stands for: the address of a placed section.
bool termNumber(Symbol* atom, int64_t& number);

// One section's defined weak labels over a run of terms, as the weak rule reads them:
// their sums in the order of the terms, and where the running sum of their
// coefficients went, for the witness search. The rule's reading of the whole value adds
// the section's own term beside them. The one group the sums, the nodes and the rule
// share.
struct WeakLabelGroup {
  Symbol* section;
  LinearValue::Coefficient weak;  // the labels' net coefficient
  int64_t offsets;                // their offsets, each times its coefficient
  int64_t late;
  uint32_t count;                 // how many labels
  // The section's own term in the run, -1 for none, and what it came with: kept with the
  // labels so that the rule decides the section from its group alone.
  int own;
  LinearValue::Coefficient ownCoefficient;
  Symbol* ownWitness;
  // The running sum of the coefficients before each label lies in [low, high] and is a
  // multiple of `step`, where no sum wrapped (`bounded`): a run whose sums cannot reach
  // a value is passed over whole.
  bool bounded;
  // While few, the labels themselves are listed (`labels`), in their order, with their
  // coefficients: sums of parts that share labels merge them exactly. kUnlisted past that.
  static constexpr uint8_t kListed = 4;
  static constexpr uint8_t kUnlisted = 255;
  uint8_t listed;
  LinearValue::Coefficient low;
  LinearValue::Coefficient high;
  uint64_t step;
  // The labels' prints: each label's coefficient times a number drawn from the label,
  // and times its square. Where the prints are no single label's (print^2 != weak *
  // square) two labels or more stand for the section, whatever the parts that summed
  // them cancelled; a nonzero print with no net coefficient, two or more likewise.
  uint64_t print;
  uint64_t square;
  // The labels' coefficients' magnitudes summed, or more (at most UINT64_MAX): any of
  // their sums, in whatever order another value's labels take them, lies within it.
  uint64_t spread;
  // The first label, as the reading holds it (the one where `count` is 1), listed or not;
  // then the others while listed.
  LinearValue::Term labels[kListed];

  const LinearValue::Term& first() const { return labels[0]; }
  static WeakLabelGroup of(Symbol* section) {
    return {section, 0, 0, 0, 0, -1, 0, nullptr, true, 0, 0, 0, 0, 0, 0, 0, {}};
  }
  // Sets the count and the running sums' bounds from the list.
  void fromList();
};

inline uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The number a label's prints are drawn with.
uint64_t labelPrint(const Symbol* label);

// Whether labels whose group is `group`, met after a running sum of `before`, can bring
// it to 0: false where the group's bounds on its running sums rule it out.
bool mayReturn(const WeakLabelGroup& group, LinearValue::Coefficient before);
// Whether anything a use writes tells the label that brings the section's term back from
// the one the term came with: a record names the section's symbol for a weak label's
// place written as layout writes it, and for the term's first label where that is a
// label the object converts likewise. Where it does not, a use costs what its link adds
// however the labels' coefficients turn: their order is never read.
bool returnTells(const WeakLabelGroup& group);

// What the rule reads of a value, per section and beside the labels, kept with a sum of
// parts and made from its parts': linear in the parts but for how many labels a section
// holds, which a part that adds labels a part before holds leaves unknown (-1).
struct PartSums {
  bool cycle = false;
  bool atomsKnown = true;  // whether `atoms` lists the terms beside the labels
  int64_t constant = 0;
  int64_t late = 0;
  static constexpr uint32_t kUnknownCount = UINT32_MAX;
  std::vector<WeakLabelGroup> keys;  // per section; count kUnknownCount: not known
  // Past a few keys, where each lies; on the heap, as most sums hold one key or two.
  class KeyIndex {
   public:
    KeyIndex() = default;
    KeyIndex(const KeyIndex& other)
        : map_(other.map_ ? std::make_unique<std::unordered_map<const Symbol*, uint32_t>>(*other.map_) : nullptr) {}
    KeyIndex(KeyIndex&&) noexcept = default;
    KeyIndex& operator=(const KeyIndex& other) {
      if (this != &other) *this = KeyIndex(other);
      return *this;
    }
    KeyIndex& operator=(KeyIndex&&) noexcept = default;
    bool empty() const { return !map_ || map_->empty(); }
    void clear() { map_.reset(); }
    // The key's place, -1 for none.
    int64_t find(const Symbol* key) const {
      if (!map_) return -1;
      auto found = map_->find(key);
      // Spelled out: the conditional's common type would make -1 an unsigned place.
      if (found == map_->end()) return -1;
      return found->second;
    }
    void set(const Symbol* key, uint32_t place) {
      if (!map_) map_ = std::make_unique<std::unordered_map<const Symbol*, uint32_t>>();
      (*map_)[key] = place;
    }

   private:
    std::unique_ptr<std::unordered_map<const Symbol*, uint32_t>> map_;
  };
  KeyIndex index;
  // The terms beside the labels that are no section's own, while they are few and
  // known (`atomsKnown`). Known or not, how many there are at most, how
  // many of them are defined weak labels at most, and their prints (TermSums).
  static constexpr size_t kListedAtoms = 4;
  std::vector<LinearValue::Term> atoms;
  uint64_t atomsAtMost = 0;
  uint64_t weakAtomsAtMost = 0;
  uint64_t atomsPrint = 0;
  uint64_t atomsSquare = 0;
  LinearValue::Coefficient atomsNet = 0;
  uint64_t weakAtomsPrint = 0;
  // Sections whose labels come to a number and no term, and that no part reads any
  // other way, folded as the parts are made: what they add to the number, and their
  // labels' and own terms' prints (not 0: some term stays in the merged value).
  int64_t foldedNumber = 0;
  int64_t foldedLate = 0;
  uint64_t foldedPrint = 0;

  WeakLabelGroup* find(const Symbol* key);
  const WeakLabelGroup* find(const Symbol* key) const { return const_cast<PartSums*>(this)->find(key); }
  void put(const WeakLabelGroup& group);
};

// Lists whose nodes each end at a place no earlier than the node before them, held
// through `before`, with a `depth` and a `jump` further back: skew-binary jumps, so that
// the last node ending at or before a place is found in steps logarithmic in the list's
// length. Where the node before jumps as far as its jump does, a node jumps over both.
template <typename Node>
const Node* skewJumpFrom(const Node* back) {
  if (!back) return nullptr;
  const Node* far = back->jump;
  return far && far->jump && back->depth - far->depth == far->depth - far->jump->depth ? far->jump : back;
}
// The last node from `from` back that ends at `at` or before, null for none.
template <typename Node>
const Node* lastEndingBy(const Node* from, uint32_t at) {
  const Node* node = from;
  while (node && node->end > at) {
    ++readingWorkCounts().runSteps;
    const Node* jump = node->jump;
    node = jump && jump->end > at ? jump : node->before.get();
  }
  return node;
}
// Lets the nodes before a node go that it alone holds: a list as long as the program is
// released one by one down the line, not by recursion.
template <typename Node>
void releaseLine(std::shared_ptr<const Node> before) {
  while (before && before.use_count() == 1) before = std::move(const_cast<Node&>(*before).before);
}

struct RunTurns;
struct TurnClass;
struct TurnedMember;
struct TurnHead;
struct TurnSums;

// Sums of labels' coefficients, each from the last label back: their total and the least
// and greatest of the sums met (none where no label is: `any` false).
struct BackSums {
  LinearValue::Coefficient total = 0, low = 0, high = 0;
  bool any = false;
  // The sums over the labels at `places` of `reading`, from the last back.
  static BackSums over(const LinearValue& reading, const std::vector<uint32_t>& places);
  // These labels' sums followed by those of labels before them (`before`).
  BackSums then(const BackSums& before) const;
};

// A run of a sum's parts that each hold the first terms of one reading: the snapshots of
// one chain, added link by link. The labels of a section such parts hold are the
// longest part's, each taken as many times as the parts that reach it (their factors
// summed), in that part's order where the factors share a sign: a chain of such sums
// keeps a member per part, not the labels they share, and a witness is searched down the
// longest part's tree.
struct SnapshotMember {
  SnapshotMember(const LinearValue& reading, LinearValue::Coefficient weak, LinearValue::Coefficient factor,
                 std::shared_ptr<const SnapshotMember> before);
  // A member that stands for a value whose labels are the first ones of the next
  // member's part, up to `end`, each taken `factor` times: the sum a run starts from.
  SnapshotMember(uint32_t end, LinearValue::Coefficient weak, LinearValue::Coefficient factor,
                 std::shared_ptr<const SnapshotMember> before);
  ~SnapshotMember();
  SnapshotMember(const SnapshotMember&) = delete;
  SnapshotMember& operator=(const SnapshotMember&) = delete;

  // The part, the run's longest when it came; or, where short parts after it added only
  // labels past its last, the part with them added, each divided by its factor.
  LinearValue reading;
  uint32_t end;                                  // past its last term
  LinearValue::Coefficient weak;                 // its labels' net coefficient
  LinearValue::Coefficient through;              // the factors of the parts up to this one
  LinearValue::Coefficient weakThrough;          // the parts' net coefficients times their factors, so far
  uint32_t depth;                                // members up to this one
  // The depth of the first member of those up to this one whose parts' labels' net
  // coefficients are all this one's: where the parts ending within a node of the tree
  // all end at one level, the search passes over it by that level.
  uint32_t levelFrom;
  std::shared_ptr<const SnapshotMember> before;  // the member before
  // A member further back, so that the last member whose part ends at or before a place
  // is found in steps logarithmic in the run's length; held through `before`.
  const SnapshotMember* jump = nullptr;
  // Where the factors up to this one turn (null: they all share a sign, so that no label
  // of the run ever came to 0).
  std::unique_ptr<const TurnedMember> turned;
  // In a run whose factors turn, the last member before this one of its class (see
  // TurnedMember); held through `before`.
  const SnapshotMember* sameBefore = nullptr;
  // The sums of the labels of the places it first reaches, and of those of the members
  // of its class up to it; made as it joins a run whose factors turn.
  mutable std::shared_ptr<const TurnSums> turnSums;
};

// A run whose factors turn: the places a member first reaches come to 0 where the
// factors summed come back to what they were before it, and come back last, at the
// next member. Places whose members had one such sum before them (a class) thus come
// and go together; merging orders the classes by the last member whose factors before
// it summed to theirs, and a class's places in their order.
struct TurnedMember {
  // The run's members by the sum of the factors before them, for the next member.
  std::shared_ptr<RunTurns> turns;
  // The classes of the run up to this member, each by its last member.
  std::shared_ptr<const TurnClass> classes;
  // The labels the run started from, where it started from gathered ones (null: from
  // none), and how many of their classes have not come to 0 since.
  std::shared_ptr<const TurnHead> head;
  uint32_t headLeft = 0;
};
// The labels a run whose factors turn started from, held in an order of their own: each
// is the run's first part's label taken a number of times, as if parts ending before the
// first part's own had reached it, and stays where it is held until that count comes to
// 0, where the factors summed since come to its negation (`value`). From then on it
// comes and goes with its class, the members first reaching places whose factors before
// them summed to that value, before their places; the first part's places below the last
// held label that are not held are so of the class of 0. A held label the run's parts do
// not hold (kForeign) stays where it is, taken as it was held.
struct TurnHead {
  static constexpr uint32_t kForeign = UINT32_MAX;
  struct Label {
    uint32_t place;  // in the run's parts
    // Of its class's value among `values`; for a label of no place, of its term among
    // `foreignTerms`, as held.
    uint32_t index;
  };
  // The places of a class, in their order, with the sums of their labels' coefficients
  // from the last back.
  struct Class {
    std::vector<uint32_t> places;
    BackSums sums;
  };
  std::vector<Label> held;  // in their order
  std::unordered_map<LinearValue::Coefficient, Class> byValue;
  std::vector<LinearValue::Coefficient> values;  // the held labels' classes, each once
  std::vector<LinearValue::Term> foreignTerms;
  uint32_t end = 0;         // past the last held label's place: the first part's own start there
  // The held labels of no place: a later part that holds one goes on with no run.
  std::unordered_set<const Symbol*> foreign;
};
// The last member of the class of `value` in the run up to `last`, null for none.
const SnapshotMember* lastOfTurnedClass(const SnapshotMember& last, LinearValue::Coefficient value);
// Makes a member's sums (TurnSums) of the labels of the section at the places it first
// reaches in `reading`, past the head's, found through the sums kept with its tree, and
// of its class's, from those of the member of its class before it or the head's places
// of its class.
// For a member that stands for `extended` (of the same depth and class) with labels
// added past its places, its sums are those over the added labels, after `extended`'s.
void sumTurnedMember(const SnapshotMember& member, const LinearValue& reading, const TurnHead* head,
                     const Symbol* section, uint32_t epoch, const SnapshotMember* extended = nullptr);
// A node of a persistent tree of a run's classes, ordered by the depth of their last
// members (`last`, held through the member whose tree it is): a member made copies the
// nodes on the way to its class's and its own.
struct TurnClass {
  const SnapshotMember* last;
  uint32_t priority;
  std::shared_ptr<const TurnClass> left;
  std::shared_ptr<const TurnClass> right;
  // Over the subtree's classes, so that a search passes over a subtree none of whose
  // classes can bring the term to 0: the bounds of their values (the factors summed
  // before their members) and of their labels' sums from the last back (none: `any`
  // false), their labels' totals summed, those times their values, and their magnitudes.
  LinearValue::Coefficient valueLow, valueHigh, sumLow, sumHigh, total, valueTotal;
  uint64_t spread;
  bool any;
  uint32_t count;  // classes
};
// The node of a class (its last member `last`, whose sums are made) over two subtrees.
std::shared_ptr<const TurnClass> classNode(const SnapshotMember& last, uint32_t priority,
                                           std::shared_ptr<const TurnClass> left,
                                           std::shared_ptr<const TurnClass> right);
// The members of a run whose factors turn, by the sum of the factors before each, in the
// order they were made, with their depths: where sums went on from the run apart, a
// member of another's is told from the one a sum's run holds at its depth.
struct RunTurns {
  std::unordered_map<LinearValue::Coefficient, std::vector<std::pair<const SnapshotMember*, uint32_t>>> made;
};
// The labels of the section among the places a member first reaches, and the sums of
// their coefficients from the last back, over its own places and over those of its
// class up to it.
struct TurnSums {
  std::vector<uint32_t> places;  // of the labels of the section among its own, in their order
  // Of a member that stands for another with the labels of a short part added
  // (extendLastMember), that one's sums: its places come before `places`, which hold the
  // added ones only, so that a member extended link after link costs what each adds.
  std::shared_ptr<const TurnSums> earlier;
  BackSums own;
  BackSums whole;
};

// The sum of the factors before a member of a run.
inline LinearValue::Coefficient throughBefore(const SnapshotMember& member) {
  return member.before ? member.before->through : 0;
}

// The classes of a run whose factors turn, from the last label back in the order merging
// gives their labels, each as its last member with the times its places are taken: the
// factors since each of its members summed (those taken 0 times are passed over). Stops
// where `visit` returns true, and says whether it did.
template <typename Visit>
bool visitTurnedClasses(const SnapshotMember& last, Visit&& visit) {
  InlineVector<const TurnClass*, 32> way;
  const TurnClass* node = last.turned->classes.get();
  while (node || !way.empty()) {
    while (node) {
      ++readingWorkCounts().runSteps;
      way.push_back(node);
      node = node->right.get();
    }
    node = way.back();
    way.pop_back();
    const LinearValue::Coefficient before = throughBefore(*node->last);
    if (before != last.through && visit(*node->last, last.through - before)) return true;
    node = node->left.get();
  }
  return false;
}

// The snapshots of a run's chain that end before its last member's part does: earlier
// snapshots added after longer ones. Each is kept with its factor and its labels' net
// coefficient times it, so that the snapshots reaching a place are summed in steps
// logarithmic in their count. Most come in the order of their ends (a chain that adds a
// snapshot some links old at each link): those go on a list, one node each, with the
// sums up to them; the others go in a persistent tree by where they end, each node with
// the sums over its subtree, a snapshot added copying the nodes on its way only.
struct ShorterSnapshot {
  uint32_t end;
  uint32_t priority;
  LinearValue::Coefficient factor;
  LinearValue::Coefficient weakTimes;
  LinearValue::Coefficient factors;    // over the subtree
  LinearValue::Coefficient weakSum;    // over the subtree
  std::shared_ptr<const ShorterSnapshot> left;
  std::shared_ptr<const ShorterSnapshot> right;
};
struct ShorterInOrder {
  ShorterInOrder(uint32_t end, LinearValue::Coefficient factor, LinearValue::Coefficient weakTimes,
                 std::shared_ptr<const ShorterInOrder> before);
  ~ShorterInOrder();
  ShorterInOrder(const ShorterInOrder&) = delete;
  ShorterInOrder& operator=(const ShorterInOrder&) = delete;

  uint32_t end;
  uint32_t depth;                        // nodes up to this one
  // The factors and the net coefficients times them, summed up to this one: a node's
  // own are the difference from the node before.
  LinearValue::Coefficient factors;
  LinearValue::Coefficient weakSum;
  std::shared_ptr<const ShorterInOrder> before;
  // A node further back, as SnapshotMember::jump: the last node ending at or before a
  // place is found in steps logarithmic in the list's length.
  const ShorterInOrder* jump = nullptr;
};
struct ShorterSnapshots {
  std::shared_ptr<const ShorterInOrder> inOrder;  // the last added in the order of the ends
  std::shared_ptr<const ShorterSnapshot> tree;    // the others
  LinearValue::Coefficient factors() const;       // of them all
};
// The snapshots with one more.
ShorterSnapshots withShorter(const ShorterSnapshots& shorter, uint32_t end, LinearValue::Coefficient factor,
                             LinearValue::Coefficient weak);
// The factors and the net coefficients times them of the snapshots ending past `at`.
struct ShorterSums {
  LinearValue::Coefficient factors = 0;
  LinearValue::Coefficient weakSum = 0;
};
ShorterSums shorterPast(const ShorterSnapshots& shorter, uint32_t at);
// Each snapshot that ends past `above` and at `upTo` or before, by the order of their
// ends, those of one end in the order they were added: its end and factor.
void forEachShorterWithin(const ShorterSnapshots& shorter, uint32_t above, uint32_t upTo,
                          const std::function<void(uint32_t, LinearValue::Coefficient)>& visit);

// What a reading can count: past it the value is no sum of terms.
constexpr int kMostTerms = (1 << 24) - 1;

// A section's labels gathered for a witness, as merging the terms would order them, each
// with its coefficient, found through an index by symbol: where a link changes most of
// the labels, each change costs a step rather than the way down a tree and the sums kept
// with its nodes. A label whose coefficient comes to 0 leaves its place; added again, it
// comes last, where merging puts it.
class FlatLabels {
 public:
  using Term = LinearValue::Term;
  using Coefficient = LinearValue::Coefficient;

  // Adds the label `factor` times, as LinearValue::add adds a term.
  void add(const Term& label, Coefficient factor);
  // Adds every label of the other, in their order, `factor` times, as LinearValue::add
  // adds a reading: one that stopped stops this one.
  void add(const FlatLabels& other, Coefficient factor);
  // Becomes the labels of a reading of labels alone, in their order.
  void assign(const LinearValue& labels);
  bool holds(const Symbol* atom) const;
  // The symbol's label held, null for none.
  const Term* find(const Symbol* atom) const {
    const uint32_t place = placeOf(atom);
    return place == kGone ? nullptr : &terms_[place];
  }
  // Whether more labels came than a reading counts.
  bool stopped() const { return stopped_; }
  uint32_t count() const { return live_; }
  // The labels in their order; places left by labels gone hold no symbol until closeUp.
  const std::vector<Term>& places() const { return terms_; }
  void closeUp();
  // The labels as a reading: one that stopped (more labels than a reading counts) holds
  // no sum of terms, and changed no further, as such a reading would.
  LinearValue reading() const;

 private:
  struct Slot {
    const Symbol* atom;
    uint32_t place;  // kGone once the label left
  };
  static constexpr uint32_t kGone = UINT32_MAX;
  Slot* slotOf(const Symbol* atom);
  uint32_t placeOf(const Symbol* atom) const;
  void index(size_t size);

  std::vector<Term> terms_;
  std::vector<Slot> slots_;  // open addressing; a slot of no symbol is free
  size_t used_ = 0;
  uint32_t live_ = 0;
  bool stopped_ = false;
};

// Entries a sum keeps per section it is asked about (its gathered labels, where their
// search was passed on to): found in steps bounded whatever the number of sections a
// chain's sums are asked about, scanned while few (kScanned), through an index past that.
template <typename Entry>
class BySection {
 public:
  Entry* find(const Symbol* section) {
    if (index_.empty()) {
      for (Entry& entry : entries_) {
        ++readingWorkCounts().sectionEntriesScanned;
        if (entry.section == section) return &entry;
      }
      return nullptr;
    }
    ++readingWorkCounts().sectionEntriesScanned;
    auto found = index_.find(section);
    return found == index_.end() ? nullptr : &entries_[found->second];
  }
  // Adds the entry of a section that has none yet.
  Entry& add(Entry entry) {
    entries_.push_back(std::move(entry));
    if (!index_.empty()) {
      index_.emplace(entries_.back().section, static_cast<uint32_t>(entries_.size() - 1));
    } else if (entries_.size() > kScanned) {
      for (size_t at = 0; at < entries_.size(); ++at) index_.emplace(entries_[at].section, static_cast<uint32_t>(at));
    }
    return entries_.back();
  }
  const std::vector<Entry>& entries() const { return entries_; }
  static constexpr size_t kScanned = 8;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<const Symbol*, uint32_t> index_;
};

struct GroupLine;

struct LinearValue::Sum {
  Sum(LinearValue base, LinearValue part, Coefficient factor);
  ~Sum();
  Sum(const Sum&) = delete;
  Sum& operator=(const Sum&) = delete;

  // The parts, let go once the terms are merged: the merged terms stand for them then.
  mutable LinearValue base;
  mutable LinearValue part;
  Coefficient factor;
  // Made when first asked: the merged terms, and the parts' sums for an epoch.
  mutable std::unique_ptr<LinearValue> merged;
  mutable std::unique_ptr<PartSums> sums;
  mutable uint32_t sumsEpoch = 0;
  mutable bool sumsFailed = false;
  // Made after every sum it holds: a section first folded in a sum numbered more than
  // this is in its sums only as a key (groupIn).
  uint64_t serial = 0;
  // The run of snapshots of one chain this sum's bases and parts make, for every section
  // at once: set as the sum is made, where its part is a later snapshot of the chain
  // (`runMember`) or a value of a few terms after one, whose sections are noted where its
  // sums are made. `runFrom`: the serial of the run's first sum, 0 for none;
  // `runThrough`: the snapshots' factors summed so far; `runSum`: the sum whose part is
  // the run's last snapshot, where it is not this one. A sum that a second sum goes on
  // from (`runExtended`) starts no branch: that one starts a run of its own, so that a
  // run is one line of sums, each made after the one before.
  uint64_t runFrom = 0;
  Coefficient runThrough = 0;
  std::shared_ptr<const Sum> runSum;
  // The run's earlier snapshots (a part that holds the chain's first terms only), by
  // where they end.
  ShorterSnapshots runShorter;
  bool runMember = false;
  mutable bool runExtended = false;
  // A symbol's value: a use may ask for it again after its gathered labels are handed
  // on (a word of an earlier link after the chain, the symbol's row), so the label that
  // brings a section's term back is found before they go (SectionLabels::returned).
  mutable bool named = false;
  // How many terms the merged value holds at most, and, in checked builds, its terms
  // merged apart from `merged`, so that holding a use against them changes nothing a
  // later use goes on from.
  uint64_t termsAtMost = 0;
  mutable std::unique_ptr<LinearValue> checkedMerged;
  // Made when a use asks which label brings a section's term back: the labels of that
  // section the merged terms would hold, in their order and with their coefficients,
  // per section asked about and epoch (sectionWitnessOf). Where every part that holds
  // some is a snapshot of one chain, its run's last member stands for them (`isRun`,
  // `run` null for no label yet). A sum made from gathered labels takes them
  // (`handedOn`): where a link adds labels its value holds already, each link's changes
  // most of them, and keeping every link's would hold the square of the chain's length.
  struct SectionLabels {
    const Symbol* section;
    uint32_t epoch;
    uint32_t held;  // how many labels are gathered (holdLabels)
    bool handedOn;
    bool isRun;
    // Whether `returned` is the label last found to bring the section's term back, for
    // the term `returnedAfter` past the labels: a use asked again once the labels are
    // handed on (an equate's symbol row, a word of an earlier link after the chain)
    // reads it, rather than merging every term of the sums below.
    bool returnKnown;
    // Gathered (neither a run nor handed on): as a reading, which a sum that changes few of
    // them copies and changes in the logarithm of their count, or flat, as a sum that
    // changed most of them made them; the first that needs the reading makes it.
    std::unique_ptr<LinearValue> labels;
    std::unique_ptr<FlatLabels> flat;
    std::shared_ptr<const SnapshotMember> run;
    ShorterSnapshots shorter;
    // The sum whose gathered labels these were copied from, where a part changed few of
    // them: its labels share most nodes with these, and go when these are handed on.
    std::weak_ptr<const Sum> copiedFrom;
    Symbol* returned;
    LinearValue::Coefficient returnedAfter;
    // Where labels handed on started a run whose factors turn, its first member, whose
    // head holds them in their order: another sum going on from this one reads them there
    // while the run is held, rather than merging every term below. Held weakly: a chain
    // that starts such a run at every other link would keep each link's labels.
    std::weak_ptr<const SnapshotMember> takenBy;
    // Where a sum made from this one gathered its run's labels, the run, held weakly: a
    // second sum going on from this one reads them there while the first holds its own,
    // rather than merging every term below (`shorter` stays for that). The sum that
    // gathered them holds the run (`gatheredRun`) until its own labels go.
    std::weak_ptr<const SnapshotMember> runGathered;
    std::shared_ptr<const SnapshotMember> gatheredRun;
  };
  mutable std::unique_ptr<BySection<SectionLabels>> sectionLabels;
  // Where a side holds none of a section's labels, the sum's labels of that section are
  // those of a sum down its other sides (sectionWitnessOf): found once and kept, so that a
  // chain of such sums (X .EQU X+4, a word at each link) is not gone down at every use.
  // A term past the labels here, `after`, is `sign * (after - shift)` past that sum's.
  struct PassedTo {
    const Symbol* section;
    std::weak_ptr<const Sum> sum;
    Coefficient shift;
    Coefficient sign;
  };
  mutable std::unique_ptr<BySection<PassedTo>> passedTo;
  // The line of sums this one is in, each made from the one before with a part of no sum
  // (GroupLine): null where its part is a sum.
  std::shared_ptr<GroupLine> line;
};

// The last snapshot of the run a sum is in, null where none is held any more.
const LinearValue* runChainOf(const LinearValue::Sum& sum);

// Lines of sums (SumLines.cpp). A sum made from the last sum of a line with a part of no
// sum goes on with it (joinLine, as the sum is made); its terms merged, the line reads
// nothing more (breakLine); a part of a few terms notes the sections it touches as the
// sum's sums are made (noteLineTouches).
void joinLine(const std::shared_ptr<LinearValue::Sum>& sum);
void breakLine(const LinearValue::Sum& sum);
void noteLineTouches(const LinearValue::Sum& sum);
// What a sum's line adds of a folded section: over the sum `anchor` (the last of the line
// whose part of a few terms touched the section) or, where none, the base of the line's
// first sum `root`, nothing more (`holders` 0) or one chain's group of the section taken
// `times` times (`holders` 1), which its snapshots since held whole. The line cannot
// tell where a snapshot since ends among the section's terms, several chains hold
// it, the chain holds more labels of it than a group lists, or a sum the line needs is
// gone: -1 then, and 0 where the sum's own part touches the section (its base's line
// tells), 1 where the line tells.
struct LineGroup {
  std::shared_ptr<const LinearValue::Sum> anchor;
  std::shared_ptr<const LinearValue::Sum> root;
  WeakLabelGroup chain;
  LinearValue::Coefficient times = 0;
  uint32_t holders = 0;
};
int lineGroup(const LinearValue::Sum& sum, const Symbol* section, uint32_t epoch, LineGroup& out);
// Whether a group's listed labels are the other's, in its order, each taken `times` times.
bool listedTimes(const WeakLabelGroup& group, const WeakLabelGroup& of, LinearValue::Coefficient& times);

// The witness of the label after the last one at which the section's own term comes to
// 0 among the labels of `section` that a sum of parts' terms hold, merged or not, in the
// order and with the coefficients merging would give them (`after`: the term past them
// all); null where it never does. The labels are made from those of its parts, kept with
// each sum until a sum made from it takes them, so that a chain of sums asked at each
// link gathers only what the link adds, or stand as a run of snapshots of one chain.
// False where a sum on the way has handed them on already (a value asked again after one
// made from it): merge the terms then, as a use did before labels were gathered.
bool sectionWitnessOf(const LinearValue& value, const Symbol* section, LinearValue::Coefficient after,
                      uint32_t epoch, Symbol*& witness);
// The same search over a run's labels, and the labels themselves added in their order.
Symbol* lastReturnInRun(const SnapshotMember& last, const ShorterSnapshots& shorter, const Symbol* section,
                        LinearValue::Coefficient after, uint32_t epoch);
void addRunLabels(FlatLabels& into, const SnapshotMember& last, const ShorterSnapshots& shorter,
                  const Symbol* section, uint32_t epoch);
// The labels a run whose factors turn started from (its first member's head), as they
// were held.
void addHeadLabels(FlatLabels& into, const SnapshotMember& first);
// Whether none of the reading's terms from the place `from` on (its inline ones first)
// is a label of the section or its own term: the sums kept with its tree tell for whole
// nodes, the terms themselves elsewhere.
bool holdsNoneFrom(const LinearValue& reading, const Symbol* section, uint32_t from, uint32_t epoch);
// The same before the place `before`.
bool holdsNoneBefore(const LinearValue& reading, const Symbol* section, uint32_t before, uint32_t epoch);
// Where `part`'s terms end among `chain`'s where they are the chain's first terms, in the
// same places (its inline ones closed up where it has no tree); -1 where they are not.
// With a section, an inline term that is no label of it may differ in its coefficient.
int firstTermsEnd(const LinearValue& chain, const LinearValue& part, const Symbol* section = nullptr);
// Whether `later` holds every term of `earlier` in the same places: its first terms.
// With a section, only its labels need be the same among the inline terms: a chain whose
// own term's count grows at each link still holds its labels where it did.
bool holdsFirstTermsOf(const LinearValue& later, const LinearValue& earlier, const Symbol* section = nullptr);
// Adds the labels of the section among a reading's terms, `factor` times each, going
// down only where the sums kept with its tree hold some.
void addLabelsOf(LinearValue& into, const LinearValue& from, LinearValue::Coefficient factor,
                 const Symbol* section, uint32_t epoch);
// The same, each label taken as many times as `times` says for its place among `from`'s
// terms (the inline ones first).
void addLabelsOf(LinearValue& into, const LinearValue& from,
                 const std::function<LinearValue::Coefficient(uint32_t)>& times, const Symbol* section,
                 uint32_t epoch);
void addLabelsOf(FlatLabels& into, const LinearValue& from, LinearValue::Coefficient factor,
                 const Symbol* section, uint32_t epoch);
// Each label of the section among a reading's terms, in their order, with its place
// among them (the inline ones first), going down only where the sums kept with its tree
// hold some.
void forEachLabelOf(const LinearValue& from, const Symbol* section, uint32_t epoch,
                    const std::function<void(const LinearValue::Term&, uint32_t)>& visit);
// The same until `visit` returns true; whether it did.
bool visitLabelsOf(const LinearValue& from, const Symbol* section, uint32_t epoch,
                   const std::function<bool(const LinearValue::Term&, uint32_t)>& visit);
// The witness of the label after the last one at which the section's own term comes to
// 0, going back from the last term with `after`, the term past them all, and taking
// each label's coefficient away in turn; null where it never comes to 0. `epoch`: that
// of the sums kept with the reading's tree, which let the search pass over nodes that
// cannot hold the label; null where none are kept.
Symbol* lastReturnOf(const LinearValue& reading, const Symbol* section, LinearValue::Coefficient after,
                     const uint32_t* epoch);
// The same over labels gathered flat.
Symbol* lastReturnOf(const FlatLabels& labels, const Symbol* section, LinearValue::Coefficient after);

// The merged terms of a value, for checked builds (checkedMerged).
const LinearValue& checkedFlat(const LinearValue& value);

// The parts' sums of a value whose terms are merged, from the sums kept with its tree,
// for the sum numbered `serial` (Sum::serial); false where they cannot be kept. With
// `sections`, how many sections the tree's sums hold: what making them anew for another
// length of the tree costs.
bool flatPartSums(const LinearValue& value, uint32_t epoch, PartSums& out, uint64_t serial,
                  size_t* sections = nullptr);

// The group of one section over a value's merged terms; false where sums cannot be kept.
bool flatGroupOf(const LinearValue& value, uint32_t epoch, const Symbol* section, WeakLabelGroup& out);
// The same over the value's first `places` terms, where it has a tree and they reach
// into it; false otherwise.
bool flatGroupOfFirst(const LinearValue& value, uint32_t places, uint32_t epoch, const Symbol* section,
                      WeakLabelGroup& out);

// Folds each section's group into the sums of the sum numbered `serial` where it comes
// to a number (a whole value's groups).
void foldKeys(PartSums& sums, uint64_t serial);
// Whether a run's group folds, and taking out what it added.
bool folds(const WeakLabelGroup& group);
void takeFolded(PartSums& sums, const WeakLabelGroup& group);
// Folds one group into the sums of the sum numbered `serial` where it comes to a number,
// as foldKeys does a key; false where it does not.
bool foldGroup(PartSums& sums, const WeakLabelGroup& group, uint64_t serial);

// The parts' sums of a value, made from those kept with its parts; null where a part's
// cannot be kept (a label read now, or many terms beside the labels).
const PartSums* partSumsOf(const LinearValue& value, uint32_t epoch);

// The use of a sum of parts from its parts' sums, and a witness that only the labels'
// order tells from the labels of its section gathered from the parts (sectionWitnessOf);
// false where they leave it open (a label that only the terms' order tells, terms that
// may cancel, labels handed on).
bool useOfParts(const PartSums& sums, const LinearValue& reading, ValueUse& use, bool witness);

// What the sections of a value leave at a use, summed over its groups as the rule
// decides each (contributionOf): a use of a value over many sections reads these totals,
// not each section. Counts wrap, so that a group's part is taken out as it was put in.
struct UseTotals {
  int64_t number = 0;      // offsets of placed labels, and terms that stand for a number
  int64_t late = 0;
  uint32_t terms = 0;      // terms written, a group's labels kept as they are counting two
  uint32_t free = 0;       // of them, those that stand for no number
  uint32_t notOnce = 0;    // of those, taken other than once, or labels kept together
  uint32_t kept = 0;       // groups whose labels stay references of their own
  uintptr_t withTerms = 0; // the sections of the groups that write a term, xor-ed
  uintptr_t withFree = 0;  // the sections of the groups that write a free term, xor-ed

  void add(const UseTotals& other);
  void take(const UseTotals& other);
};
// A group's part of the totals: what the rule decides for it alone.
UseTotals contributionOf(const WeakLabelGroup& group);

// Joins the group of the run after into the same section's group; `offset`: where that
// run starts.
void joinGroup(WeakLabelGroup& group, const WeakLabelGroup& next, uint32_t offset);

// Where each section's group lies among many, so that finding one costs the same however
// many sections a run holds; empty while they are few and scanned.
// The sections' sums a run of terms holds. Most runs hold one section's labels, and a
// tree keeps such sums with every node: room for one is kept in place, more go to the
// heap.
using SectionGroups = InlineVector<WeakLabelGroup, 1>;

class GroupSlots {
 public:
  static constexpr size_t kScanned = 8;
  int find(const SectionGroups& groups, const Symbol* section) const;
  // Indexes the group just put last.
  void placeLast(const SectionGroups& groups);

 private:
  void put(const Symbol* section, uint32_t number);
  std::vector<uint32_t> slots_;  // group positions plus one (0: none)
};

// The weak rule's sums over a run of terms: per section its defined weak labels and its
// own term, and the terms beside the labels. Summed term by term (add) over a short run
// and over a leaf, and joined run after run (append) up a tree.
struct TermSums {
  SectionGroups groups;
  GroupSlots slots;
  UseTotals totals;        // over the groups
  uint32_t atoms = 0;      // terms beside the labels that are no section's own
  // Their prints, as the labels' are (WeakLabelGroup::print), their net coefficient,
  // and the prints of those of them that are defined weak labels.
  uint64_t atomsPrint = 0;
  uint64_t atomsSquare = 0;
  LinearValue::Coefficient atomsNet = 0;
  uint64_t weakAtomsPrint = 0;
  uint32_t others = 0;    // terms beside the labels
  // Where the first of them lie, from the run's start: a use that looks at them one by
  // one finds a few without going down the tree.
  static constexpr uint32_t kOthersPlaced = 4;
  uint32_t othersAt[kOthersPlaced] = {};
  uint32_t left = 0;      // of them, those that stand for no number
  uint32_t weakLeft = 0;  // of those, defined weak labels
  int64_t number = 0;     // what those that stand for a number come to
  // Some label's place was read through other symbols: any change may move it.
  bool readsElsewhere = false;
  // What a sum of parts that holds the run whole folds of its groups (foldKeys), kept as
  // the run grows and its groups change: the groups seen so far,
  // what those folded add, those kept, and those changed since they were read.
  struct Folded {
    static constexpr uint32_t kFolded = 0;
    static constexpr uint32_t kPending = UINT32_MAX;
    uint32_t seen = 0;
    // The greatest sum's number a read of these folds was made for: each section read
    // folded here was first folded at that sum or before.
    uint64_t latest = 0;
    int64_t number = 0;
    int64_t late = 0;
    uint64_t print = 0;
    std::vector<uint32_t> kept;
    std::vector<uint32_t> pending;
    std::vector<uint32_t> place;  // per group seen: kFolded, kPending, or its place in `kept` plus one
  };
  // Made for the few runs a sum of parts reads whole; a copy of the sums reads anew.
  struct FoldedSlot {
    std::unique_ptr<Folded> folded;
    FoldedSlot() = default;
    FoldedSlot(const FoldedSlot&) {}
    FoldedSlot(FoldedSlot&&) = default;
    FoldedSlot& operator=(const FoldedSlot&) {
      folded.reset();
      return *this;
    }
    FoldedSlot& operator=(FoldedSlot&&) = default;
  };
  mutable FoldedSlot folded;
  // A group already there is about to change: what its folds read of it goes.
  void regrouped(const WeakLabelGroup* group) const;

  // Adds the next term, `position` from the run's start; false where sums that are to
  // last cannot stand for it (a weak label walked now, whose place the walk decides).
  bool add(const LinearValue::Term& term, bool lasting, uint32_t position = 0);
  // Adds the sums of the run that follows, `offset` from the run's start.
  void append(const TermSums& after, uint32_t offset = 0);
  const WeakLabelGroup* groupOf(const Symbol* section) const {
    int found = slots.find(groups, section);
    return found < 0 ? nullptr : &groups[static_cast<size_t>(found)];
  }
  WeakLabelGroup* groupOf(const Symbol* section) {
    return const_cast<WeakLabelGroup*>(static_cast<const TermSums*>(this)->groupOf(section));
  }

 private:
  WeakLabelGroup& groupFor(Symbol* section);
};

// The groups of `run` folded and kept, for the sum numbered `serial`.
const TermSums::Folded& foldedOf(const TermSums& run, uint64_t serial);

// The tree of a reading's terms past its inline ones: leaves of a few terms, branches
// of a few nodes, each shared by every reading that holds it. A term a holder sees
// never changes: a change copies the nodes on its way (the node itself where one
// reading alone holds it). A term added past every holder's last one goes in place, as
// does one that is already there, so that the readings of a chain, each its link's
// before it plus a term or two, share their nodes; a term dropped last leaves the nodes
// as they are. A reading sees the first `length` terms of its tree. A node keeps the
// weak rule's sums over the terms a use last saw of it, so that a use sums anew only
// the nodes on the way to its last term and those a change made.
struct LinearValue::TermNode {
  // Nodes come and go by the million in a long chain's readings: the run's pool keeps
  // the room of those gone for the next.
  VEKT_POOLED_CLASS(TermNode)
 public:
  static constexpr uint32_t kLeafBits = 2;
  static constexpr uint32_t kLeafTerms = 1u << kLeafBits;
  static constexpr uint32_t kBranchBits = 3;
  static constexpr uint32_t kBranches = 1u << kBranchBits;

  explicit TermNode(bool isLeaf);
  // A change in place: the node's serial moves on and its sums go.
  void changed();
  // How many terms a node at `height` holds at most.
  static uint32_t capacity(uint32_t height) { return kLeafTerms << (kBranchBits * height); }

  // Tells the node's terms from those of any other node, and from its own before a
  // change in place: the sums of whole readings are kept by it (KeptSums.cpp).
  uint64_t serial;
  uint32_t refs = 1;
  // The terms of a leaf, or the children of a branch, any holder put there.
  uint32_t used = 0;
  bool leaf;
  // How many of those terms, in the node and below, are terms and no empty place: the
  // way down to the first term of a tree whose first places emptied.
  uint32_t live = 0;
  // Of a root that a change copied: the copy, and the change (the term put at
  // `forkAt` by a reading of `forkLength` terms), so that the same change made again,
  // as each use of an equate makes it, takes the same copy while a reading holds it.
  // Neither holds the other (`forkOf` points back): a root held for good would
  // otherwise hold each later link's copy, every root a long chain ever had.
  uint32_t forkAt = 0;
  uint32_t forkLength = 0;
  TermNode* fork = nullptr;
  LinearValue::Term forkTerm = {};
  TermNode* forkOf = nullptr;
  // Ends both ties: the node goes, or its terms change in place.
  void forgetForks();
  // What the node keeps for the weak rule, made when it is first summed: most nodes
  // never are, and stay small.
  // The sums over the node's first `covered` terms (kFree: none); `step`, the node's
  // count of lengths held when they were last held or found again; `goneOn`, whether
  // they were gone on from (a reading that comes back).
  struct KeptLength {
    static constexpr uint32_t kFree = UINT32_MAX;
    uint32_t covered = kFree;
    uint32_t step = 0;
    bool goneOn = false;
    TermSums sums;
  };
  struct KeptSums : KeptLength {
    // Made and dropped with nodes, by the hundred thousand in a long chain's layout.
    VEKT_POOLED_CLASS(KeptSums)
   public:
    KeptSums() = default;
    // A copy keeps the first length alone.
    KeptSums(const KeptSums& other) : KeptLength(other), epoch(other.epoch), steps(other.steps) {}
    // For the count of changes `epoch` (keptSumsEpoch); `steps` counts the lengths held,
    // made or gone on from.
    uint32_t epoch = 0;
    uint32_t steps = 0;
    // Readings that see the node to different lengths at once (a chain adding an
    // earlier snapshot beside the latest) each go on from a length of their own, kept
    // while it is gone on from: one length alone would be made anew over every section
    // below it for each of them.
    std::unique_ptr<std::vector<std::unique_ptr<KeptLength>>> others;
  };
  mutable std::unique_ptr<KeptSums> kept;
  mutable bool summing = false;  // its sums are being made: a reading met on the way sums anew
  union {
    LinearValue::Term terms[kLeafTerms];
    TermNode* children[kBranches];
  };
};

// Carries the sums `from` kept for `epoch` to `to`, its copy or itself changed in place,
// whose term at `offset` among the node's own changed its coefficient alone, from
// `before` to `after`, a section's own term: such a term counts in the sums only as a
// number where its section is placed. Nothing where the sums cover more than the `held`
// terms `to` holds.
void carryKeptSums(LinearValue::TermNode* to, const LinearValue::TermNode* from, uint32_t epoch, uint32_t offset,
                   uint32_t held, const LinearValue::Term& before, const LinearValue::Term& after);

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

// A reading's groups and the terms beside them, as the rule reads them: summed over
// every term, from the sums its tree's nodes keep where it has a tree.
class SummedReading {
 public:
  // The groups only, from the sums kept with the reading's tree, for a witness search
  // that passes over nodes by them; false where it has none or they cannot be kept (a
  // weak label walked now).
  bool readKept(const LinearValue& reading);
  // From sums over every term, made here.
  void readAll(const LinearValue& reading);
  // The witness of the label after the last one at which the section's own term,
  // starting from `start` and taking each label's coefficient in turn, comes to 0; the
  // first label's where `start` is 0 and it never does again; null where it never
  // comes to 0. One search from the last term back, whether the sums are kept or not:
  // kept sums only let it pass over nodes that cannot hold the label.
  Symbol* returnWitness(const WeakLabelGroup& group, LinearValue::Coefficient start) const;
  // The position of the group's first label.
  int firstLabel(const WeakLabelGroup& group) const;
  // The use of a long reading from the totals its tree's sums keep, reading only the
  // sections that write a term; false where the sums cannot be kept.
  bool useFromTotals(const LinearValue& reading, ValueUse& use);

  InlineVector<WeakLabelGroup, 4> groups;
  // The terms beside the labels that are looked at one by one: the sections' own
  // terms, and every one where few stand for no number.
  InlineVector<int, 8> others;
  // The rest of the terms beside the labels, summed: the numbers of those that stand
  // for one, and how many stand for none (`weakLeft` of them defined weak labels).
  int64_t othersNumber = 0;
  uint32_t othersLeft = 0;
  uint32_t weakLeft = 0;

 private:
  // Takes the sums' groups, each with its section's own term where the reading holds
  // one; gives those terms' positions.
  InlineVector<int, 4> takeGroups(const TermSums& sums);
  // The positions of the terms beside the labels, in their order.
  void besideLabels(InlineVector<int, 16>& found) const;

  const LinearValue* reading_ = nullptr;
  bool kept_ = false;  // the tree's nodes keep their sums, for `epoch_`
  uint32_t epoch_ = 0;
};

// The use of a long reading, kept by its tree's root, the terms it sees and the rest of
// the value, while the symbols it names stay (keptSumsEpoch): an equate's reading is
// used over and over, at each word, jump and pass.
bool keptUse(const LinearValue& reading, uint32_t epoch, ValueUse& use);
void keepUse(const LinearValue& reading, uint32_t epoch, const ValueUse& use);

// The count of changes the sums kept with tree nodes hold for: it moves on when a
// symbol that is a term of kept sums changes, or any symbol where a label's place was
// read through others, and at every new generation.
uint32_t keptSumsEpoch();

// The sums over the first `seen` terms of a node at `height`, kept with it; null where
// they cannot be kept.
const TermSums* nodeSums(const LinearValue::TermNode* node, uint32_t height, uint32_t seen, uint32_t epoch);
