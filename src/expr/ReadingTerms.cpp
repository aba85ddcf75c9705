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

ReadingWorkCounts& readingWorkCounts() { return runPart<ReadingWorkCounts>(); }

// The tree of terms past the inline ones. A node another reading holds too is copied
// before it changes (the nodes on the way to it with it); one this reading alone holds
// changes in place, as the terms of a sum being built do.
using TermNode = LinearValue::TermNode;

LinearValue::TermNode::TermNode(bool isLeaf) : leaf(isLeaf) {
  if (leaf)
    for (LinearValue::Term& term : terms) term = {};
  else
    for (TermNode*& child : children) child = nullptr;
}

LinearValue::TermNode::~TermNode() = default;

namespace {

void releaseNode(TermNode* node) {
  if (!node || --node->refs != 0) return;
  if (!node->leaf)
    for (uint32_t index = 0; index < node->used; ++index) releaseNode(node->children[index]);
  delete node;
}

// The node, this reading's alone, for a change: the node itself where no other holds
// it, with the sums it kept dropped.
TermNode* ownNode(TermNode* node) {
  if (node->refs == 1) {
    node->sums.reset();
    return node;
  }
  TermNode* copy = new TermNode(node->leaf);
  copy->used = node->used;
  if (node->leaf) {
    for (uint32_t index = 0; index < node->used; ++index) copy->terms[index] = node->terms[index];
    readingWorkCounts().termsCopied += node->used;
  } else {
    for (uint32_t index = 0; index < node->used; ++index)
      if ((copy->children[index] = node->children[index])) ++copy->children[index]->refs;
  }
  ++readingWorkCounts().nodesCopied;
  --node->refs;
  return copy;
}

uint32_t childAt(uint32_t position, uint32_t height) {
  return (position >> (TermNode::kLeafBits + TermNode::kBranchBits * (height - 1))) & (TermNode::kBranches - 1);
}

// The index of the tree's terms by symbol: a hash trie, persistent as the tree is.
// Sixteen ways a level on a hash that takes every pointer to a hash of its own, so that
// two symbols part at some level.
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
  uint32_t refs;
  uint16_t mask;      // the slots present, by the four bits of the hash at this level
  uint16_t children;  // of them, those that hold a node below
  IndexSlot slots[1];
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

uint32_t slotOf(const IndexNode* node, uint32_t bit) {
  return static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(node->mask) & ((1u << bit) - 1)));
}

IndexNode* makeIndexNode(uint32_t slots) {
  size_t bytes = offsetof(IndexNode, slots) + sizeof(IndexSlot) * std::max<uint32_t>(slots, 1);
  auto* node = static_cast<IndexNode*>(::operator new(bytes));
  node->refs = 1;
  node->mask = 0;
  node->children = 0;
  return node;
}

void releaseIndex(IndexNode* node) {
  if (!node || --node->refs != 0) return;
  uint32_t slots = static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(node->mask)));
  for (uint32_t bit = 0, slot = 0; slot < slots; ++bit)
    if (node->mask & (1u << bit)) {
      if (node->children & (1u << bit)) releaseIndex(node->slots[slot].child);
      ++slot;
    }
  ::operator delete(node);
}

// A copy of the node with one slot more or less (`grow` 1 or -1, at `slot`), or the
// same slots; this reading's alone. The node given is let go.
IndexNode* reshaped(IndexNode* node, int grow, uint32_t slot) {
  uint32_t count = static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(node->mask)));
  if (grow == 0 && node->refs == 1) return node;
  IndexNode* copy = makeIndexNode(count + static_cast<uint32_t>(grow));
  copy->mask = node->mask;
  copy->children = node->children;
  uint32_t to = 0;
  for (uint32_t from = 0; from < count; ++from) {
    if (grow == 1 && from == slot) ++to;
    if (grow == -1 && from == slot) continue;
    copy->slots[to++] = node->slots[from];
  }
  bool shared = node->refs > 1;
  // Nodes below are now held by the copy as well; the node's own hold on them goes with
  // it where no one else holds it.
  if (shared) {
    for (uint32_t bit = 0; bit < 16; ++bit)
      if (copy->children & (1u << bit)) {
        uint32_t at = static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(node->mask) & ((1u << bit) - 1)));
        if (!(grow == -1 && at == slot)) ++node->slots[at].child->refs;
      }
    --node->refs;
    ++readingWorkCounts().nodesCopied;
  } else {
    ::operator delete(node);
  }
  return copy;
}

IndexNode* indexPut(IndexNode* node, const Symbol* atom, uint64_t hash, uint32_t shift, uint32_t position);

IndexNode* indexLeaf(const Symbol* atom, uint64_t hash, uint32_t shift, uint32_t position) {
  IndexNode* node = makeIndexNode(1);
  node->mask = static_cast<uint16_t>(1u << ((hash >> shift) & 15));
  node->slots[0].atom = atom;
  node->slots[0].position = position;
  return node;
}

// Sets the position of `atom`, adding it where the index has none.
IndexNode* indexPut(IndexNode* node, const Symbol* atom, uint64_t hash, uint32_t shift, uint32_t position) {
  if (!node) return indexLeaf(atom, hash, shift, position);
  uint32_t bit = (hash >> shift) & 15;
  uint32_t slot = slotOf(node, bit);
  if (!(node->mask & (1u << bit))) {
    node = reshaped(node, 1, slot);
    node->mask = static_cast<uint16_t>(node->mask | (1u << bit));
    node->slots[slot].atom = atom;
    node->slots[slot].position = position;
    return node;
  }
  node = reshaped(node, 0, slot);
  IndexSlot& held = node->slots[slot];
  if (node->children & (1u << bit)) {
    held.child = indexPut(held.child, atom, hash, shift + kIndexBits, position);
  } else if (held.atom == atom) {
    held.position = position;
  } else {
    // Two symbols at one slot: both go a level down, where their hashes part.
    IndexNode* below = indexLeaf(held.atom, indexHash(held.atom), shift + kIndexBits, held.position);
    below = indexPut(below, atom, hash, shift + kIndexBits, position);
    held.atom = nullptr;
    held.child = below;
    node->children = static_cast<uint16_t>(node->children | (1u << bit));
  }
  return node;
}

// Drops `atom`, which the index holds.
IndexNode* indexDrop(IndexNode* node, const Symbol* atom, uint64_t hash, uint32_t shift) {
  uint32_t bit = (hash >> shift) & 15;
  uint32_t slot = slotOf(node, bit);
  if (node->children & (1u << bit)) {
    node = reshaped(node, 0, slot);
    IndexNode* below = indexDrop(node->slots[slot].child, atom, hash, shift + kIndexBits);
    if (below) {
      node->slots[slot].child = below;
      return node;
    }
    node->children = static_cast<uint16_t>(node->children & ~(1u << bit));
  }
  if (node->mask == (1u << bit)) {
    releaseIndex(node);
    return nullptr;
  }
  node = reshaped(node, -1, slot);
  node->mask = static_cast<uint16_t>(node->mask & ~(1u << bit));
  return node;
}

int indexFind(const IndexNode* node, const Symbol* atom) {
  uint64_t hash = indexHash(atom);
  for (uint32_t shift = 0; node; shift += kIndexBits) {
    uint32_t bit = (hash >> shift) & 15;
    if (!(node->mask & (1u << bit))) return -1;
    const IndexSlot& held = node->slots[slotOf(node, bit)];
    if (!(node->children & (1u << bit))) return held.atom == atom ? static_cast<int>(held.position) : -1;
    node = held.child;
  }
  return -1;
}

}  // namespace

LinearValue::Terms::Terms(const Terms& other)
    : root_(other.root_), index_(other.index_), length_(other.length_), height_(other.height_) {
  for (int index = 0; index < kInline; ++index) inline_[index] = other.inline_[index];
  if (root_) ++root_->refs;
  if (index_) ++index_->refs;
}

LinearValue::Terms::Terms(Terms&& other) noexcept
    : root_(other.root_), index_(other.index_), length_(other.length_), height_(other.height_) {
  for (int index = 0; index < kInline; ++index) inline_[index] = other.inline_[index];
  other.root_ = nullptr;
  other.index_ = nullptr;
  other.length_ = 0;
  other.height_ = 0;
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

LinearValue::Terms::~Terms() { release(); }

void LinearValue::Terms::release() {
  releaseNode(root_);
  releaseIndex(index_);
  root_ = nullptr;
  index_ = nullptr;
  length_ = 0;
  height_ = 0;
}

const LinearValue::Term& LinearValue::Terms::spilled(uint32_t position) const {
  const TermNode* node = root_;
  for (uint32_t height = height_; height > 0; --height) node = node->children[childAt(position, height)];
  return node->terms[position & (TermNode::kLeafTerms - 1)];
}

int LinearValue::Terms::findSpilled(const Symbol* atom) const { return index_ ? indexFind(index_, atom) : -1; }

extern unsigned long long debugPuts, debugTreePuts, debugAdds, debugShrinks;
void LinearValue::Terms::put(int index, const Term& term) {
  ++debugPuts;
  if (index < kInline) {
    inline_[index] = term;
    return;
  }
  ++debugTreePuts;
  uint32_t position = at(index);
  if (position < length_) {
    const Symbol* before = spilled(position).atom;
    if (before != term.atom && indexFind(index_, before) == static_cast<int>(position))
      index_ = indexDrop(index_, before, indexHash(before), 0);
  } else if (!root_) {
    root_ = new TermNode(true);
  } else if (length_ == TermNode::capacity(height_)) {
    // The tree is full: it becomes the first child of a new root.
    TermNode* root = new TermNode(false);
    root->children[0] = root_;
    root->used = 1;
    root_ = root;
    ++height_;
  }
  root_ = ownNode(root_);
  TermNode* node = root_;
  for (uint32_t height = height_; height > 0; --height) {
    uint32_t child = childAt(position, height);
    TermNode*& below = node->children[child];
    below = below ? ownNode(below) : new TermNode(height == 1);
    node->used = std::max(node->used, child + 1);
    node = below;
  }
  uint32_t slot = position & (TermNode::kLeafTerms - 1);
  node->terms[slot] = term;
  node->used = std::max(node->used, slot + 1);
  if (position == length_) ++length_;
  if (indexFind(index_, term.atom) != static_cast<int>(position))
    index_ = indexPut(index_, term.atom, indexHash(term.atom), 0, position);
}

void LinearValue::Terms::shrinkTo(int count) {
  uint32_t keep = count <= kInline ? 0 : at(count);
  if (keep == 0) {
    release();
    return;
  }
  while (length_ > keep) {
    ++debugShrinks;
    uint32_t position = length_ - 1;
    const Symbol* atom = spilled(position).atom;
    if (indexFind(index_, atom) == static_cast<int>(position)) index_ = indexDrop(index_, atom, indexHash(atom), 0);
    // The last term leaves its leaf, and a node left empty leaves its parent.
    TermNode* path[32];
    root_ = ownNode(root_);
    path[height_] = root_;
    for (uint32_t height = height_; height > 0; --height) {
      TermNode*& below = path[height]->children[childAt(position, height)];
      below = ownNode(below);
      path[height - 1] = below;
    }
    TermNode* leaf = path[0];
    leaf->terms[--leaf->used] = {};
    for (uint32_t height = 1; height <= height_ && path[height - 1]->used == 0; ++height) {
      releaseNode(path[height - 1]);
      path[height]->children[--path[height]->used] = nullptr;
    }
    --length_;
    // A root with one child gives way to it while the child holds every term.
    while (height_ > 0 && length_ <= TermNode::capacity(height_ - 1)) {
      TermNode* root = root_;
      root_ = root->children[0];
      root->children[0] = nullptr;
      root->used = 0;
      releaseNode(root);
      --height_;
    }
  }
}

TermIndex::TermIndex(const LinearValue& sum) {
  positions_.reserve(static_cast<size_t>(sum.count) * 2);
  for (int index = 0; index < sum.count; ++index) positions_[sum.terms[index].atom] = index;
}

namespace {
// What a kept reading can count (KeptLinearValue).
constexpr int kMostTerms = (1 << 24) - 1;

}  // namespace

int findTerm(const LinearValue& sum, const Symbol* atom) {
  for (int index = 0; index < sum.count && index < LinearValue::Terms::kInline; ++index)
    if (sum.terms[index].atom == atom) return index;
  int found = sum.terms.findSpilled(atom);
  return found < 0 ? -1 : found + LinearValue::Terms::kInline;
}

// LinearValue::add, with the sum's terms found through `index` when there is one.
bool addTerms(LinearValue& sum, const LinearValue& other, LinearValue::Coefficient factor, TermIndex* index) {
  if (sum.status != LinearValue::kLinear || other.status != LinearValue::kLinear) {
    sum.status = LinearValue::kNotLinear;
    return false;
  }
  if (sum.count > 4) ++debugAdds;
  sum.cycle = sum.cycle || other.cycle;
  sum.constant = wrapAdd(sum.constant, wrapMul(other.constant, factor));
  sum.late = wrapAdd(sum.late, wrapMul(other.late, factor));
  for (int position = 0; position < other.count; ++position) {
    const LinearValue::Term& term = other.terms[position];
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
      // The last term takes the place of the one that cancelled.
      int last = sum.count - 1;
      if (index) index->drop(known.atom);
      if (found != last) {
        LinearValue::Term moved = sum.terms[last];
        sum.terms.put(found, moved);
        if (index) index->place(moved.atom, found);
      }
      sum.terms.shrinkTo(--sum.count);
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
  // A long sum finds its terms through the index kept with its tree.
  return addTerms(*this, other, factor, nullptr);
}
#include <cstdio>
#include <cstdlib>
extern unsigned long long debugEpochs, debugReads;
unsigned long long debugPuts = 0, debugTreePuts = 0, debugAdds = 0, debugShrinks = 0;
namespace {
struct WorkPrinter {
  ~WorkPrinter() {
    if (!std::getenv("VEKT_WORK")) return;
    ReadingWorkCounts& c = readingWorkCounts();
    std::fprintf(stderr, "copied %llu settled %llu kept %llu nodesCopied %llu nodesSummed %llu\n",
                 (unsigned long long)c.termsCopied, (unsigned long long)c.termsSettled, (unsigned long long)c.termsKept,
                 (unsigned long long)c.nodesCopied, (unsigned long long)c.nodesSummed);
    std::fprintf(stderr, "epochs %llu reads %llu puts %llu treeputs %llu longadds %llu shrinks %llu\n", debugEpochs, debugReads, debugPuts, debugTreePuts, debugAdds, debugShrinks);
  }
} workPrinter;
}  // namespace
