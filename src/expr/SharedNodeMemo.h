// The answers of one walk over an expression, per node. A value may hold one node under
// two parents: a .SET that names its own symbol copies the value before into each place
// it names it, and the copies share the nodes below them, so that `P .SET P+P` repeated
// n times leaves a value of 2n nodes that a walk of its paths enters 2^n times. A walk
// that asks the memo before it enters a node, and keeps the node's answer after, enters
// each node once.
//
// Key: the node's address. Invalidation: every answer goes when the outermost walk ends
// (Walk), as nodes are given back and symbol values change between walks; within a walk
// a node and the values it names stay put. An answer that read a symbol being walked (a
// value that leads back into the walk, counted in SymbolWalkCounts::walkedReads) is not
// kept: reached along another path, the node may find other symbols being walked.
// Small walks keep nothing: the memo starts keeping past kFreeNodes nodes entered in one
// walk, so that the usual tree of a line costs a counter, not a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "expr/SymbolWalkCounts.h"

class OrbaExpression;

template <typename Answer>
class SharedNodeMemo {
 public:
  static constexpr uint32_t kFreeNodes = 64;

  // `release` gives up what an answer holds, for answers that own something.
  using Release = void (*)(Answer&);
  explicit SharedNodeMemo(Release release = nullptr) : release_(release) {}
  ~SharedNodeMemo() { reset(); }
  SharedNodeMemo(const SharedNodeMemo&) = delete;
  SharedNodeMemo& operator=(const SharedNodeMemo&) = delete;

  // The walk in progress while one lasts; walks inside it share its answers.
  class Walk {
   public:
    explicit Walk(SharedNodeMemo& memo) : memo_(memo) { memo_.open(); }
    ~Walk() { memo_.close(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    SharedNodeMemo& memo_;
  };

  // The same as a Walk, for a holder that cannot name the memo's type.
  void open() { ++depth_; }
  void close() {
    if (--depth_ == 0) reset();
  }

  // Enters a node: the answer kept for it, or null, in which case the caller gives the
  // answer and offers it to keep() with the count of walked reads taken here.
  const Answer* find(const OrbaExpression* node) {
    ++symbolWalkCounts().nodesEntered;
    if (depth_ == 0 || ++entered_ <= kFreeNodes) return nullptr;
    auto found = answers_.find(node);
    if (found == answers_.end()) return nullptr;
    return &found->second;
  }
  static uint64_t walkedReads() { return symbolWalkCounts().walkedReads; }
  // Whether keep() would keep an answer given now for a node entered when the count of
  // walked reads was `walkedReadsAtEntry`: the walk has gone past its free nodes, and
  // the answer read no symbol being walked.
  bool keeps(uint64_t walkedReadsAtEntry) const {
    return depth_ != 0 && entered_ > kFreeNodes && walkedReads() == walkedReadsAtEntry;
  }
  // Keeps the answer for the rest of the walk where it holds wherever the node is
  // reached from.
  void keep(const OrbaExpression* node, const Answer& answer, uint64_t walkedReadsAtEntry) {
    if (!keeps(walkedReadsAtEntry)) return;
    ++symbolWalkCounts().answersKept;
    auto [place, added] = answers_.try_emplace(node, answer);
    if (added) return;
    if (release_) release_(place->second);
    place->second = answer;
  }

  // One node entered by a walk that answers it within one call.
  class Entry {
   public:
    Entry(SharedNodeMemo& memo, const OrbaExpression* node)
        : memo_(memo), node_(node), walkedReads_(walkedReads()), known_(memo.find(node)) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    const Answer* known() const { return known_; }
    bool keeps() const { return memo_.keeps(walkedReads_); }
    // Keeps the answer where it holds; gives it back either way.
    Answer keep(Answer answer) {
      memo_.keep(node_, answer, walkedReads_);
      return answer;
    }

   private:
    SharedNodeMemo& memo_;
    const OrbaExpression* node_;
    uint64_t walkedReads_;
    const Answer* known_;
  };

  // For answers that hold for the arguments their walk was opened with (a place, an
  // object file, a substitution): whether a node reached with `arguments` is answered in
  // this memo. Not while a walk for other arguments is in progress: inside it, such a node
  // is asked on its own. Before any walk, `walkArguments` takes the arguments.
  template <typename Arguments>
  bool joins(Arguments& walkArguments, const Arguments& arguments) const {
    if (walking()) return walkArguments == arguments;
    walkArguments = arguments;
    return true;
  }

  // Answers kept in the walk in progress: for the tests that count the work of a walk.
  size_t size() const { return answers_.size(); }
  bool walking() const { return depth_ != 0; }

 private:
  void reset() {
    if (release_)
      for (auto& [node, answer] : answers_) release_(answer);
    // Clearing a table costs its buckets, kept from its largest walk, even when it holds
    // nothing: after one long walk, each of the many short walks that follow would pay
    // that walk's size again. An empty table is left alone; one whose buckets far
    // outnumber its answers is given up for a fresh one.
    if (answers_.bucket_count() > kSpareBuckets && answers_.bucket_count() > 8 * answers_.size())
      std::unordered_map<const OrbaExpression*, Answer>().swap(answers_);
    else if (!answers_.empty()) {
      symbolWalkCounts().bucketsCleared += answers_.bucket_count();
      answers_.clear();
    }
    entered_ = 0;
  }

  static constexpr size_t kSpareBuckets = 64;

  Release release_;
  uint32_t depth_ = 0;
  uint32_t entered_ = 0;  // nodes entered by the walk in progress
  std::unordered_map<const OrbaExpression*, Answer> answers_;
};
