/*
 * Gives each symbol a version that moves on when something its value rests on changes, so that an
 * answer stamped with an older version is seen to be stale. watch() goes down from a symbol
 * through the names in its value, leaving at each named symbol an edge back to its dependent;
 * changed() follows those edges upwards. Both use work_ as their stack, so neither may start
 * inside the other. Records are not removed, so an index into records_ stays good.
 */
#include "expr/SymbolVersions.h"

#include "expr/SymbolWalk.h"
#include "flow/Symbol.h"
#include "util/RunState.h"

SymbolVersions::SymbolVersions() : slots_(64, 0) {}

SymbolVersions& makeSymbolVersions() { return pointedRunPart<SymbolVersions, &RunState::symbolVersions>(); }

uint32_t SymbolVersions::find(const Symbol* symbol) const {
  size_t mask = slots_.size() - 1;
  for (size_t index = symbolAnswerSlot(symbol, mask); slots_[index] != 0; index = (index + 1) & mask)
    if (records_[slots_[index] - 1].symbol == symbol) return slots_[index] - 1;
  return kNone;
}

uint32_t SymbolVersions::findOrAdd(const Symbol* symbol) {
  uint32_t known = find(symbol);
  if (known != kNone) return known;
  // At most half the slots fill, so a probe always meets an empty one: with 64 slots, the 33rd
  // symbol doubles the table first.
  if ((records_.size() + 1) * 2 > slots_.size()) grow();
  size_t mask = slots_.size() - 1;
  size_t index = symbolAnswerSlot(symbol, mask);
  while (slots_[index] != 0) index = (index + 1) & mask;
  records_.emplace_back(symbol, 0u, kNone, false);
  slots_[index] = static_cast<uint32_t>(records_.size());
  return static_cast<uint32_t>(records_.size() - 1);
}

void SymbolVersions::grow() {
  std::vector<uint32_t> larger(slots_.size() * 2, 0);
  size_t mask = larger.size() - 1;
  for (uint32_t record = 0; record < records_.size(); ++record) {
    size_t index = symbolAnswerSlot(records_[record].symbol, mask);
    while (larger[index] != 0) index = (index + 1) & mask;
    larger[index] = record + 1;
  }
  slots_.swap(larger);
}

uint32_t SymbolVersions::version(const Symbol* symbol) const {
  uint32_t record = find(symbol);
  // A new record starts at 0 too, so an answer stamped before its symbol had a record still holds
  // once one is added.
  return record == kNone ? 0 : records_[record].version;
}

void SymbolVersions::addDependent(uint32_t named, uint32_t dependent) {
  uint32_t first = records_[named].firstDependent;
  // A value that names a symbol twice needs it once.
  if (first != kNone && edges_[first].dependent == dependent) return;
  edges_.emplace_back(dependent, first);
  records_[named].firstDependent = static_cast<uint32_t>(edges_.size() - 1);
}

uint32_t SymbolVersions::watch(Symbol* symbol) {
  uint32_t root = findOrAdd(symbol);
  if (records_[root].watched) return root;
  work_.clear();
  work_.push_back(root);
  while (!work_.empty()) {
    uint32_t record = work_.back();
    work_.pop_back();
    if (records_[record].watched) continue;
    // Set before the names are followed, so that a cycle ends: with A naming B and B naming A, B
    // finds A watched and does not queue it.
    records_[record].watched = true;
    named_.clear();
    collectNamedSymbols(const_cast<Symbol*>(records_[record].symbol)->valueExpression, named_, nodes_);
    for (Symbol* named : named_) {
      uint32_t namedRecord = findOrAdd(named);
      addDependent(namedRecord, record);
      if (!records_[namedRecord].watched) work_.push_back(namedRecord);
    }
  }
  return root;
}

void SymbolVersions::changed(const Symbol* symbol) {
  ++changes_;
  if (logging_) {
    // Past the bound the log starts again: the changes before are no longer told.
    if (changeLog_.size() == kMostLogged) {
      changeLog_.clear();
      // changes_ already counts this change, so the one before it is where the emptied log starts.
      logStart_ = changes_ - 1;
    }
    changeLog_.push_back(symbol);
  }
  // Until an answer is kept, which most runs' labels never see, nothing depends on any.
  if (records_.empty()) return;
  uint32_t root = find(symbol);
  if (root == kNone) return;
  work_.clear();
  work_.push_back(root);
  while (!work_.empty()) {
    uint32_t record = work_.back();
    work_.pop_back();
    Record& changedRecord = records_[record];
    ++changedRecord.version;
    changedRecord.watched = false;
    for (uint32_t edge = changedRecord.firstDependent; edge != kNone; edge = edges_[edge].next)
      if (records_[edges_[edge].dependent].watched) {
        // Unwatched once queued, so that a symbol reached twice moves on once.
        records_[edges_[edge].dependent].watched = false;
        work_.push_back(edges_[edge].dependent);
      }
    // The dependents were unwatched above, and each adds its edge again when next watched.
    changedRecord.firstDependent = kNone;
  }
}
