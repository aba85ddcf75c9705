// When an answer about a symbol's value still holds. Every symbol has a version; an
// answer is stamped with it when it is kept. A change of the symbol (its value, its
// section, its flags) moves the version on, and so does a change of any symbol that the
// kept answer read on the way: the symbols its value names, and theirs in turn. A symbol
// defined for the first time, or changed while no kept answer has read it, moves no
// other symbol's version, so that a chain of equates asked about after each new link
// keeps the answers of the links before it. Changes that no one symbol carries (a new
// layout pass, the end of a stage) move every version at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expr/ChunkedEntries.h"
#include "util/RunState.h"

class OrbaExpression;
class Symbol;

// The home slot of a symbol in a table of `mask + 1` slots: asked at every probe of the
// tables kept by symbol, so that it stays inline.
inline size_t symbolAnswerSlot(const Symbol* symbol, size_t mask) {
  uint64_t key = reinterpret_cast<uintptr_t>(symbol);
  return static_cast<size_t>((key >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

class SymbolVersions {
 public:
  SymbolVersions();

  // The symbol's version: an answer kept with it holds while it stays, within the
  // generation.
  uint32_t version(const Symbol* symbol) const;
  // The same, for a caller that keeps where the symbol's record was when last asked
  // (kNoRecord: it had none): a table asked at every level of a walk finds the version
  // without a lookup. `record` follows the symbol's record.
  static constexpr uint32_t kNoRecord = UINT32_MAX;
  uint32_t version(const Symbol* symbol, uint32_t& record) const {
    if (record < records_.size())
      if (const Record& known = records_[record]; known.symbol == symbol) return known.version;
    record = find(symbol);
    return record == kNone ? 0 : records_[record].version;
  }
  uint32_t generation() const { return generation_; }
  // Moves on at every change of any symbol: an answer that read the walk around it (a
  // symbol being walked, met again) holds until then.
  uint32_t changeCount() const { return changes_; }

  // Records what an answer kept for the symbol depends on: the symbols its value names,
  // through their values in turn, so that a change of any of them moves its version.
  // Each symbol's value is looked at once until the symbol changes.
  // Gives where the symbol's record is, for version().
  uint32_t watch(Symbol* symbol);

  // The symbol changed: its version moves on, and those of the symbols whose watched
  // values lead to it.
  void changed(const Symbol* symbol);

  // Something that no one symbol carries changed: every answer goes.
  void changedAll() {
    placesChanged();
    ++shapeGeneration_;
  }
  // Every label's place changed at once (a new layout pass of its section): answers go
  // but those of questions that read no place (whether a value may be text, whether it
  // is relocatable), which a layout that asks them section by section, each section's
  // in a pass, would otherwise ask anew down a chain at each section.
  void placesChanged() {
    ++generation_;
    ++changes_;
    changeLog_.clear();
    logStart_ = changes_;
  }
  // The generation of the answers of a question that reads no place.
  uint32_t shapeGeneration() const { return shapeGeneration_; }

  // The symbols changed since changeCount() was `since`, within this generation, for
  // answers that know which symbols they read and check them rather than go at every
  // change. False when those changes are not all known: the log is kept only once
  // asked for, and within a bound.
  bool changesSince(uint32_t since, const Symbol* const*& first, const Symbol* const*& last) {
    if (!logging_) {
      logging_ = true;
      changeLog_.clear();
      logStart_ = changes_;
    }
    if (since < logStart_ || since > changes_) return false;
    first = changeLog_.data() + (since - logStart_);
    last = changeLog_.data() + changeLog_.size();
    return true;
  }

  // How many symbols have a record (for the tests of the bound on memory).
  size_t recordCount() const { return records_.size(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Record {
    const Symbol* symbol;
    uint32_t version;
    uint32_t firstDependent;  // into edges_, kNone when none
    bool watched;             // the symbols its value names know it as a dependent
  };
  struct Edge {
    uint32_t dependent;  // record index
    uint32_t next;
  };

  uint32_t find(const Symbol* symbol) const;
  uint32_t findOrAdd(const Symbol* symbol);
  void grow();
  void addDependent(uint32_t named, uint32_t dependent);

  uint32_t generation_ = 1;
  uint32_t shapeGeneration_ = 1;
  uint32_t changes_ = 1;
  // Open addressing over a power-of-two table of record indices plus one (0: empty).
  std::vector<uint32_t> slots_;
  // One record per symbol that a kept answer reads, and an edge per name in their
  // values: chunks, so that their growth copies nothing and spares little.
  ChunkedEntries<Record> records_;
  ChunkedEntries<Edge> edges_;
  // The symbols changed since changes_ was logStart_, once asked for (changesSince).
  std::vector<const Symbol*> changeLog_;
  uint32_t logStart_ = 0;
  bool logging_ = false;
  static constexpr size_t kMostLogged = size_t{1} << 20;
  std::vector<uint32_t> work_;
  std::vector<Symbol*> named_;
  std::vector<OrbaExpression*> nodes_;
};

// Makes the run's versions, at the first use.
SymbolVersions& makeSymbolVersions();
inline SymbolVersions& symbolVersions() {
  if (SymbolVersions* versions = runState().symbolVersions) return *versions;
  return makeSymbolVersions();
}
