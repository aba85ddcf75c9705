// The reading's storage and arithmetic: terms kept inline and in a persistent tree that
// copies share, readings kept between walks, and sums that find their terms through the
// tree's index.
#include <algorithm>
#include <bit>
#include <cstddef>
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

struct KeptLinearValue::Shared {
  VEKT_POOLED_CLASS(Shared)
 public:
  explicit Shared(const LinearValue& kept) : value(kept) {}
  uint32_t refs = 1;
  const LinearValue value;
};

VEKT_POOLED_CLASS_IMPL(KeptLinearValue::Shared, "kept readings")

KeptLinearValue::KeptLinearValue(const LinearValue& value)
    : constant_(value.constant), one_{}, count_(static_cast<uint32_t>(value.count)), status_(value.status),
      cycle_(value.cycle) {
  if (value.late == 0 && count_ == 0 && !value.sum) return;
  if (!value.sum && value.late == 0 && count_ == 1 && value.terms[0].coefficient >= INT32_MIN &&
      value.terms[0].coefficient <= INT32_MAX) {
    one_ = {value.terms[0].atom, value.terms[0].witness};
    coefficient_ = static_cast<int32_t>(value.terms[0].coefficient);
    return;
  }
  // Labels not placed yet are met only while a section is laid out, and long sums are
  // few: those go whole to the heap rather than widening every kept reading.
  many_ = new Shared(value);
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
  if (onHeap_) {
    many_ = other.many_;
    ++many_->refs;
  } else
    one_ = other.one_;
}

void KeptLinearValue::drop() {
  if (onHeap_ && --many_->refs == 0) delete many_;
  onHeap_ = false;
  count_ = 0;
  one_ = {};
}

KeptLinearValue::operator LinearValue() const {
  if (onHeap_) return many_->value;
  LinearValue value;
  value.status = static_cast<LinearValue::Status>(status_);
  value.cycle = cycle_;
  value.count = static_cast<int>(count_);
  value.constant = constant_;
  if (count_ == 1) value.terms.put(0, {one_.atom, one_.witness, coefficient_});
  return value;
}

ReadingWorkCounts& readingWorkCounts() { return runPart<ReadingWorkCounts>(); }

// The tree of terms past the inline ones (ReadingInternals.h).
using TermNode = LinearValue::TermNode;

namespace {
// Numbers the nodes and their changes: the run's own, so that a second run in the same
// process counts from the start.
struct TermNodeSerials {
  uint64_t last = 0;
};
uint64_t nextSerial() { return ++runPart<TermNodeSerials>().last; }
void releaseNode(LinearValue::TermNode* node);
}  // namespace

void LinearValue::TermNode::changed() {
  serial = nextSerial();
  if (kept) kept->epoch = 0;
  forgetForks();
}

void LinearValue::TermNode::forgetForks() {
  if (fork) fork->forkOf = nullptr;
  fork = nullptr;
  // A copy changed in place is no longer what its root's change made.
  if (forkOf && forkOf->fork == this) forkOf->fork = nullptr;
  forkOf = nullptr;
}

VEKT_POOLED_CLASS_IMPL(LinearValue::TermNode, "term nodes")
VEKT_POOLED_CLASS_IMPL(LinearValue::TermNode::KeptSums, "kept sums")

LinearValue::TermNode::TermNode(bool isLeaf) : serial(nextSerial()), leaf(isLeaf) {
  if (leaf)
    for (LinearValue::Term& term : terms) term = {};
  else
    for (TermNode*& child : children) child = nullptr;
}

namespace {

bool sameTerm(const LinearValue::Term& left, const LinearValue::Term& right) {
  return left.atom == right.atom && left.witness == right.witness && left.coefficient == right.coefficient;
}

}  // namespace

namespace {

// Whether the first `seen` terms of two nodes at one height are the same terms. A node
// both hold is; others are gone down where they differ: readings of one chain made in
// walks of their own (a chain read at each of its links first, by their debug records,
// and again from the answers kept) share their first nodes and differ in the last few
// links only.
bool sameFirstTerms(const LinearValue::TermNode* a, const LinearValue::TermNode* b, uint32_t height,
                    uint32_t seen) {
  if (a == b) return true;
  ++readingWorkCounts().nodesCompared;
  if (!a || !b || a->leaf != b->leaf) return false;
  if (a->leaf) {
    for (uint32_t index = 0; index < seen; ++index)
      if (!sameTerm(a->terms[index], b->terms[index])) return false;
    return true;
  }
  const uint32_t part = LinearValue::TermNode::capacity(height - 1);
  for (uint32_t child = 0; child * part < seen; ++child)
    if (!sameFirstTerms(a->children[child], b->children[child], height - 1, std::min(part, seen - child * part)))
      return false;
  return true;
}

}  // namespace

bool holdsFirstTermsOf(const LinearValue& later, const LinearValue& earlier, const Symbol* section) {
  if (later.sum || earlier.sum || later.end() < earlier.end()) return false;
  const LinearValue::TermNode* tree = earlier.terms.tree();
  const int first = tree ? LinearValue::Terms::kInline : earlier.count;
  for (int index = 0; index < first; ++index)
    if (!sameTerm(later.terms[index], earlier.terms[index]) &&
        (!section || labelOf(later.terms[index], section) || labelOf(earlier.terms[index], section)))
      return false;
  if (!tree) return true;
  // A node holders share keeps the terms they see: the same node on the way down the
  // first children is the same first terms; where the nodes differ, their terms tell.
  const LinearValue::TermNode* node = later.terms.tree();
  uint32_t height = later.terms.treeHeight();
  if (!node || height < earlier.terms.treeHeight()) return false;
  for (; height > earlier.terms.treeHeight(); --height) node = node->children[0];
  return sameFirstTerms(node, tree, height, earlier.terms.treeLength());
}

int firstTermsEnd(const LinearValue& chain, const LinearValue& part, const Symbol* section) {
  if (part.terms.tree()) return holdsFirstTermsOf(chain, part, section) ? part.end() : -1;
  if (part.sum || chain.sum) return -1;
  // A short part's terms lie inline, closed up, where the chain's inline terms may have
  // left empty places among them.
  int at = 0;
  const int end = chain.end();
  for (int index = 0; index < part.count; ++index) {
    while (at < LinearValue::Terms::kInline && at < end && !chain.terms[at].atom) ++at;
    if (at >= end) return -1;
    const LinearValue::Term& held = chain.terms[at];
    const LinearValue::Term& term = part.terms[index];
    if (!sameTerm(held, term) &&
        (!section || held.atom != term.atom || labelOf(held, section) || labelOf(term, section)))
      return -1;
    ++at;
  }
  return at;
}

namespace {

// The nodes a release has yet to go through: kept for the run, as releases come by the
// million. Deleting a node releases nothing else, so one release never starts another.
struct ReleaseStack {
  std::vector<TermNode*> going;
};

void releaseNode(TermNode* node) {
  // On a stack of its own: a deep tree goes without a frame per level.
  if (!node || --node->refs != 0) return;
  std::vector<TermNode*>& going = runPart<ReleaseStack>().going;
  going.push_back(node);
  while (!going.empty()) {
    node = going.back();
    going.pop_back();
    if (!node->leaf)
      for (uint32_t index = 0; index < node->used; ++index)
        if (node->children[index] && --node->children[index]->refs == 0) going.push_back(node->children[index]);
    node->forgetForks();
    delete node;
  }
}

// Counts the node's terms anew from its places or its children's counts.
void recount(TermNode* node) {
  uint32_t live = 0;
  if (node->leaf) {
    for (uint32_t index = 0; index < node->used; ++index) live += node->terms[index].atom ? 1 : 0;
  } else {
    for (uint32_t index = 0; index < node->used; ++index)
      if (node->children[index]) live += node->children[index]->live;
  }
  node->live = live;
}

// The node, this reading's alone, for a change: the node itself where no other holds
// it, with the sums it kept dropped; else a copy of its first `seen` terms or children,
// those that hold terms the reading sees. What other holders put past them stays out of
// the copy: the reading's next terms go there in place instead of copying again.
TermNode* ownNode(TermNode* node, uint32_t seen) {
  if (node->refs == 1) {
    node->changed();
    return node;
  }
  TermNode* copy = new TermNode(node->leaf);
  copy->used = std::min(node->used, seen);
  if (node->leaf) {
    for (uint32_t index = 0; index < copy->used; ++index) copy->terms[index] = node->terms[index];
    readingWorkCounts().termsCopied += copy->used;
  } else {
    for (uint32_t index = 0; index < copy->used; ++index)
      if ((copy->children[index] = node->children[index])) ++copy->children[index]->refs;
  }
  recount(copy);
  ++readingWorkCounts().nodesCopied;
  --node->refs;
  return copy;
}

// The nodes on the way from a root to a leaf, counted anew from the leaf up after a change.
struct NodePath {
  static constexpr uint32_t kMost = 16;  // positions fit 32 bits: at most 11 levels
  TermNode* nodes[kMost];
  uint32_t size = 0;
  void push(TermNode* node) { nodes[size++] = node; }
  void recountAll() {
    for (uint32_t index = size; index-- > 0;) recount(nodes[index]);
  }
};

// The bits of a position below those that choose a child at `height`.
uint32_t shiftOf(uint32_t height) {
  return height == 0 ? 0 : TermNode::kLeafBits + TermNode::kBranchBits * (height - 1);
}

uint32_t childAt(uint32_t position, uint32_t height) {
  if (height == 0) return position & (TermNode::kLeafTerms - 1);
  return (position >> shiftOf(height)) & (TermNode::kBranches - 1);
}

const LinearValue::Term& termAt(const TermNode* node, uint32_t height, uint32_t position) {
  for (; height > 0; --height) node = node->children[childAt(position, height)];
  return node->terms[position & (TermNode::kLeafTerms - 1)];
}

// Whether an own node on the way to `position` holds a term or child at or past it.
bool freshPlace(const TermNode* node, uint32_t height, uint32_t position) {
  for (; node->refs == 1; --height) {
    if (height == 0) return (position & (TermNode::kLeafTerms - 1)) >= node->used;
    uint32_t child = childAt(position, height);
    if (node->used > child + 1) return false;
    if (child >= node->used) return true;
    node = node->children[child];
  }
  return true;
}

// The index of the tree's terms by symbol: a hash trie, sixteen ways a level, on a hash
// that takes every pointer to a hash of its own, so that two symbols part at some
// level. What it holds is where a term was put; a position is the term's only where
// the tree holds that term there for the reading that asks (LinearValue::Terms::
// findSpilled), so that a term dropped or moved needs no change here. A symbol the
// index has no place for is put in place even where other readings share the nodes:
// none of them holds it, so none reads the place as its own. A symbol the index has a
// place for is moved on nodes of this reading's own.
using IndexNode = LinearValue::IndexNode;
struct IndexSlot {
  const Symbol* atom;  // null where the slot holds a node below
  union {
    IndexNode* child;
    uint32_t position;
  };
};

}  // namespace

struct LinearValue::IndexNode {
  uint32_t refs = 1;
  uint16_t present = 0;  // the slots in use, by the four bits of the hash at this level
  uint16_t below = 0;    // of them, those that hold a node below
  IndexSlot slots[16];
};

namespace {

constexpr uint32_t kIndexBits = 4;

uint64_t indexHash(const Symbol* atom) {
  // A mix of the bits that loses none: different symbols, different hashes.
  uint64_t value = reinterpret_cast<uintptr_t>(atom);
  value = (value ^ (value >> 30)) * UINT64_C(0xbf58476d1ce4e5b9);
  value = (value ^ (value >> 27)) * UINT64_C(0x94d049bb133111eb);
  return value ^ (value >> 31);
}

void releaseIndex(IndexNode* node) {
  if (!node || --node->refs != 0) return;
  for (uint32_t bit = 0; bit < 16; ++bit)
    if (node->below & (1u << bit)) releaseIndex(node->slots[bit].child);
  delete node;
}

// `levels`, where given, counts the levels gone down.
int indexFind(const IndexNode* node, const Symbol* atom, uint64_t* levels = nullptr) {
  uint64_t hash = indexHash(atom);
  for (uint32_t shift = 0; node; shift += kIndexBits) {
    if (levels) ++*levels;
    uint32_t bit = (hash >> shift) & 15;
    if (!(node->present & (1u << bit))) return -1;
    const IndexSlot& held = node->slots[bit];
    if (!(node->below & (1u << bit))) return held.atom == atom ? static_cast<int>(held.position) : -1;
    node = held.child;
  }
  return -1;
}

// Adds a symbol the index has no place for, in place.
void indexAdd(IndexNode* node, const Symbol* atom, uint64_t hash, uint32_t shift, uint32_t position) {
  for (;; shift += kIndexBits) {
    uint32_t bit = (hash >> shift) & 15;
    IndexSlot& held = node->slots[bit];
    if (!(node->present & (1u << bit))) {
      held.atom = atom;
      held.position = position;
      node->present = static_cast<uint16_t>(node->present | (1u << bit));
      return;
    }
    if (!(node->below & (1u << bit))) {
      // Two symbols at one slot: both go a level down, where their hashes part; the
      // one there keeps its place.
      auto* down = new IndexNode;
      indexAdd(down, held.atom, indexHash(held.atom), shift + kIndexBits, held.position);
      held.atom = nullptr;
      held.child = down;
      node->below = static_cast<uint16_t>(node->below | (1u << bit));
    }
    node = held.child;
  }
}

// Moves a symbol the index has a place for, on nodes of this reading's own.
IndexNode* indexMove(IndexNode* node, const Symbol* atom, uint64_t hash, uint32_t shift, uint32_t position) {
  if (node->refs != 1) {
    auto* copy = new IndexNode(*node);
    copy->refs = 1;
    for (uint32_t bit = 0; bit < 16; ++bit)
      if (copy->below & (1u << bit)) ++copy->slots[bit].child->refs;
    --node->refs;
    ++readingWorkCounts().nodesCopied;
    node = copy;
  }
  uint32_t bit = (hash >> shift) & 15;
  IndexSlot& held = node->slots[bit];
  if (node->below & (1u << bit))
    held.child = indexMove(held.child, atom, hash, shift + kIndexBits, position);
  else
    held.position = position;
  return node;
}

}  // namespace

LinearValue::Terms::Terms(const Terms& other)
    : root_(other.root_), index_(other.index_), length_(other.length_), height_(other.height_) {
  for (int index = 0; index < kInline; ++index) inline_[index] = other.inline_[index];
  if (root_) ++root_->refs;
  if (index_) ++index_->refs;
}

LinearValue::Terms& LinearValue::Terms::operator=(const Terms& other) {
  if (this != &other) {
    Terms copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LinearValue::Terms& LinearValue::Terms::operator=(Terms&& other) noexcept {
  if (this != &other) {
    release();
    for (int index = 0; index < kInline; ++index) inline_[index] = other.inline_[index];
    root_ = other.root_;
    index_ = other.index_;
    length_ = other.length_;
    height_ = other.height_;
    other.root_ = nullptr;
    other.index_ = nullptr;
    other.length_ = 0;
    other.height_ = 0;
  }
  return *this;
}

void LinearValue::Terms::release() {
  releaseNode(root_);
  releaseIndex(index_);
  root_ = nullptr;
  index_ = nullptr;
  length_ = 0;
  height_ = 0;
}

namespace {

// The first terms of a node whose first place is `start`, down the children that hold
// some: counts cover every holder's terms, so one found past the reading's last place
// (`length`) is none of its own, and neither is any after it.
void firstTermsIn(const TermNode* node, uint32_t height, uint32_t start, uint32_t length, LinearValue::Term* out,
                  int most, int& found) {
  if (node->leaf) {
    for (uint32_t slot = 0; slot < node->used && found < most && start + slot < length; ++slot)
      if (node->terms[slot].atom) out[found++] = node->terms[slot];
    return;
  }
  uint32_t part = TermNode::capacity(height - 1);
  for (uint32_t child = 0; child < node->used && found < most && start + child * part < length; ++child)
    if (node->children[child] && node->children[child]->live != 0)
      firstTermsIn(node->children[child], height - 1, start + child * part, length, out, most, found);
}

}  // namespace

int LinearValue::Terms::firstSpilledTerms(Term* out, int most) const {
  int found = 0;
  if (root_ && most > 0) firstTermsIn(root_, height_, 0, length_, out, most, found);
  return found;
}

const LinearValue::Term& LinearValue::Terms::spilled(uint32_t position) const {
  return termAt(root_, height_, position);
}

int LinearValue::Terms::findSpilled(const Symbol* atom) const {
  uint64_t& scanned = readingWorkCounts().termsScanned;
  int found = index_ ? indexFind(index_, atom, &scanned) : -1;
  if (found < 0 || static_cast<uint32_t>(found) >= length_) return -1;
  // The tree's nodes down to the term, to tell whether it holds that term there.
  scanned += height_ + 1;
  return spilled(static_cast<uint32_t>(found)).atom == atom ? found : -1;
}

void LinearValue::Terms::rewrite(uint32_t position, const Term& term) {
  TermNode* root = root_;
  if (TermNode* origin = root->forkOf; origin && root->refs == 1 && origin->forkAt == position &&
                                        origin->forkLength == length_ && sameTerm(termAt(origin, height_, position), term)) {
    // The change undoes the one that made this copy, the only one since: the reading
    // holds the root it held before (a sum and difference of labels of one section).
    ++origin->refs;
    root_ = origin;
    releaseNode(root);
    return;
  }
  if (root->refs > 1 && root->fork && root->forkAt == position && root->forkLength == length_ &&
      sameTerm(root->forkTerm, term)) {
    ++root->fork->refs;
    root_ = root->fork;
    releaseNode(root);
    return;
  }
  bool shared = root->refs > 1;
  if (shared) ++root->refs;
  // The terms and children of a node on the way that hold terms this reading sees: all
  // of them but on the way to its last term.
  uint32_t last = length_ - 1;
  auto seen = [&](uint32_t height) {
    return (position >> shiftOf(height + 1)) == (last >> shiftOf(height + 1)) ? childAt(last, height) + 1
                                                                                 : TermNode::kBranches;
  };
  // A section's own term whose coefficient alone changes leaves the weak rule's sums over
  // the nodes on its way as they were, but for the number of a placed section: the nodes
  // made or changed for it keep them rather than summing their children again.
  const Term before = termAt(root_, height_, position);
  const bool carry = before.atom == term.atom && termSection(term.atom);
  auto own = [&](TermNode* node, uint32_t height) {
    uint32_t epoch = carry && node->kept ? node->kept->epoch : 0;
    TermNode* made = ownNode(node, seen(height));
    if (epoch != 0) {
      uint32_t start = position & ~(TermNode::capacity(height) - 1);
      carryKeptSums(made, node, epoch, position - start, std::min(TermNode::capacity(height), length_ - start), before,
                    term);
    }
    return made;
  };
  root_ = own(root_, height_);
  TermNode* node = root_;
  NodePath path;
  path.push(node);
  for (uint32_t height = height_; height > 0; --height) {
    TermNode*& below = node->children[childAt(position, height)];
    below = own(below, height - 1);
    node = below;
    path.push(node);
  }
  uint32_t slot = position & (TermNode::kLeafTerms - 1);
  node->terms[slot] = term;
  if (slot >= node->used) node->used = slot + 1;
  if (position == length_ - 1) node->used = slot + 1;
  path.recountAll();
  if (!shared) return;
  if (root->fork) root->fork->forkOf = nullptr;
  root->fork = root_;
  root_->forkOf = root;
  root->forkAt = position;
  root->forkLength = length_;
  root->forkTerm = term;
  releaseNode(root);
}

void LinearValue::Terms::put(int index, const Term& term) {
  if (index < kInline) {
    inline_[index] = term;
    return;
  }
  uint32_t position = at(index);
  if (position < length_) {
    if (sameTerm(spilled(position), term)) return;
    // A term this reading sees changes: the nodes on the way to it become its own.
    rewrite(position, term);
  } else {
    append(term);
  }
  // An empty place is no term of the index's: the place it had names another now.
  if (!term.atom) return;
  int placed = indexFind(index_, term.atom);
  if (placed == static_cast<int>(position)) return;
  if (!index_) index_ = new IndexNode;
  if (placed < 0)
    indexAdd(index_, term.atom, indexHash(term.atom), 0, position);
  else
    index_ = indexMove(index_, term.atom, indexHash(term.atom), 0, position);
}

void LinearValue::Terms::append(const Term& term) {
  uint32_t position = length_++;
  if (!root_) {
    root_ = new TermNode(true);
  } else if (position == TermNode::capacity(height_)) {
    // The tree is full: it becomes the first child of a new root.
    auto* root = new TermNode(false);
    root->children[0] = root_;
    root->used = 1;
    root_ = root;
    ++height_;
  }
  // Down the way to the new place: a node that no other reading holds, or a place no
  // holder has put a term at, takes the term in place; a place another holder put the
  // same term at serves as it is. Only a place that holds another term makes the way
  // this reading's own.
  TermNode* node = root_;
  bool own = node->refs == 1;
  // A place past everything the reading's own nodes hold changes none of their terms:
  // their serials, forks and kept sums hold on.
  bool fresh = freshPlace(root_, height_, position);
  NodePath path;
  path.push(node);
  uint32_t height = height_;
  for (; height > 0; --height) {
    uint32_t child = childAt(position, height);
    if (own && !fresh) {
      // Children past the new place that this reading alone left behind go.
      while (node->used > child + 1) releaseNode(node->children[--node->used]);
      node->changed();
    }
    if (child >= node->used) {
      node->children[child] = new TermNode(height == 1);
      node->used = child + 1;
    } else if (own && node->children[child]->refs != 1) {
      own = false;
    }
    node = node->children[child];
    path.push(node);
  }
  uint32_t slot = position & (TermNode::kLeafTerms - 1);
  if (own || slot >= node->used) {
    // Sums kept for this node's first terms hold on: only a reading that sees the new
    // term asks for them with it.
    if (own && !fresh) node->changed();
    node->terms[slot] = term;
    node->used = slot + 1;
    path.recountAll();
    return;
  }
  path.recountAll();
  if (sameTerm(node->terms[slot], term)) return;
  // Another holder put another term there.
  rewrite(position, term);
}

void LinearValue::Terms::shrinkTo(int end) {
  uint32_t keep = end <= kInline ? 0 : at(end);
  // The terms past the last one stay in the nodes, for the readings that hold them.
  if (keep == 0)
    release();
  else if (keep < length_)
    length_ = keep;
}

TermIndex::TermIndex(const LinearValue& sum) {
  readingWorkCounts().termsIndexed += static_cast<uint64_t>(sum.count);
  positions_.reserve(static_cast<size_t>(sum.count) * 2);
  for (int index = 0, end = sum.end(); index < end; ++index)
    if (sum.terms[index].atom) positions_[sum.terms[index].atom] = index;
}


int findTerm(const LinearValue& sum, const Symbol* atom) {
  uint64_t& scanned = readingWorkCounts().termsScanned;
  for (int index = 0; index < sum.count && index < LinearValue::Terms::kInline; ++index) {
    ++scanned;
    if (sum.terms[index].atom == atom) return index;
  }
  int found = sum.terms.findSpilled(atom);
  return found < 0 ? -1 : found + LinearValue::Terms::kInline;
}

int64_t findWork(const LinearValue& sum, int64_t finds) {
  // The inline terms are scanned; the rest are found through the index their tree keeps.
  if (sum.count <= LinearValue::Terms::kInline) return sum.count * finds;
  return (LinearValue::Terms::kInline + 1) * finds;
}

namespace {

// Places past which a reading's terms, empty places counted, take no more: positions
// and indices are 32-bit, the last an int.
constexpr int kMostPlaces = 1 << 30;

// Makes the sum's tree anew over its terms alone where the places its cancelled terms
// left empty outnumber them: a value whose terms cancel and come back link after link
// (a chain adding one snapshot, then taking the next away) would otherwise hold every
// place it ever had, and each walk over it would pass them all. Made anew only after as
// many cancels as it holds terms, so each term is moved once per cancel at most. The
// terms keep their order.
void closeUpEmptyPlaces(LinearValue& sum, TermIndex* index) {
  constexpr int kInline = LinearValue::Terms::kInline;
  if (!sum.terms.tree()) return;
  int inlineHeld = 0;
  for (int at = 0; at < kInline; ++at) inlineHeld += sum.terms[at].atom != nullptr;
  const uint32_t held = static_cast<uint32_t>(sum.count - inlineHeld);
  if (sum.terms.treeLength() <= 2 * held + TermNode::kLeafTerms) return;
  std::vector<LinearValue::Term> terms;
  terms.reserve(held);
  for (int at = kInline, end = sum.end(); at < end; ++at)
    if (sum.terms[at].atom) terms.push_back(sum.terms[at]);
  readingWorkCounts().termsClosedUp += terms.size();
  sum.terms.shrinkTo(kInline);
  int at = kInline;
  for (const LinearValue::Term& term : terms) {
    sum.terms.put(at, term);
    if (index) index->place(term.atom, at);
    ++at;
  }
}

// Takes the term at `found` out of the sum; the terms after it keep their order, which
// the weak rule's running sums follow. Inline, the later inline terms move up and the
// last inline place empties; in the tree the term leaves an empty place (the last one
// goes), so that taking a term out costs the tree's height at most, never the terms
// after it, and the sums kept with the tree's nodes hold for an inline change. A tree
// left with as many terms as fit inline goes: they move inline.
void removeTerm(LinearValue& sum, int found, TermIndex* index) {
  constexpr int kInline = LinearValue::Terms::kInline;
  if (index) index->drop(sum.terms[found].atom);
  const int end = sum.end();
  --sum.count;
  if (found < kInline) {
    const int inlineEnd = std::min(end, kInline);
    for (int at = found; at + 1 < inlineEnd; ++at) {
      LinearValue::Term next = sum.terms[at + 1];
      sum.terms.put(at, next);
      if (index && next.atom) index->place(next.atom, at);
    }
    sum.terms.put(inlineEnd - 1, {});
  } else if (found == end - 1) {
    sum.terms.shrinkTo(found);
  } else {
    sum.terms.put(found, {});
  }
  if (!sum.terms.tree()) return;
  if (sum.count > kInline) {
    closeUpEmptyPlaces(sum, index);
    return;
  }
  LinearValue::Term spilled[kInline];
  int held = 0;
  while (held < kInline && sum.terms[held].atom) ++held;
  int moved = sum.terms.firstSpilledTerms(spilled, sum.count - held);
  for (int at = 0; at < moved; ++at) {
    sum.terms.put(held + at, spilled[at]);
    if (index) index->place(spilled[at].atom, held + at);
  }
  sum.terms.shrinkTo(kInline);
}

}  // namespace

// LinearValue::add, with the sum's terms found through `index` when there is one.
bool addTerms(LinearValue& sum, const LinearValue& other, LinearValue::Coefficient factor, TermIndex* index) {
  if (sum.status != LinearValue::kLinear || other.status != LinearValue::kLinear) {
    // A sum of parts is no sum of terms any more either: every reader of a value with
    // parts reads the parts, whatever its status.
    sum.status = LinearValue::kNotLinear;
    sum.sum.reset();
    return false;
  }
  sum.cycle = sum.cycle || other.cycle;
  sum.constant = wrapAdd(sum.constant, wrapMul(other.constant, factor));
  sum.late = wrapAdd(sum.late, wrapMul(other.late, factor));
  for (int position = 0, end = other.end(); position < end; ++position) {
    const LinearValue::Term& term = other.terms[position];
    if (!term.atom) continue;
    LinearValue::Coefficient coefficient = wrapMul(term.coefficient, factor);
    int found = index ? index->find(term.atom) : findTerm(sum, term.atom);
    if (found >= 0) {
      LinearValue::Term known = sum.terms[found];
      known.coefficient = wrapAdd(known.coefficient, coefficient);
      if (!known.witness) known.witness = term.witness;
      if (known.coefficient != 0) {
        sum.terms.put(found, known);
        continue;
      }
      removeTerm(sum, found, index);
    } else if (coefficient != 0) {
      const int at = sum.end();
      if (sum.count == kMostTerms || at == kMostPlaces) {
        sum.status = LinearValue::kNotLinear;
        return false;
      }
      if (index) index->place(term.atom, at);
      sum.terms.put(at, {term.atom, term.witness, coefficient});
      ++sum.count;
    }
  }
  return true;
}

bool LinearValue::add(const LinearValue& other, Coefficient factor) {
  if (sum) *this = LinearValue(flat());
  if (other.sum) return add(other.flat(), factor);
  if (&other == this) {
    LinearValue copy = other;
    return add(copy, factor);
  }
  // A long sum finds its terms through the index kept with its tree.
  return addTerms(*this, other, factor, nullptr);
}
