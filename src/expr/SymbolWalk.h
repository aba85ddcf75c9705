// Questions asked of a symbol reference that are answered from the symbol's value
// expression, and through it from the symbols that value names: a chain of .EQU links
// of any length is followed without a stack frame per link and without a depth bound.
//
// A reference asks by plain recursion while the walk is shallow, so ordinary values
// are answered as they always were. Past kDirectDepth nested symbols (or kDirectSteps
// symbols in one walk) the walk settles the rest in a memo of its own: each symbol's
// answer once, after the answers of the symbols its value names, on a stack of the
// walk's own. The symbols on that stack are marked as being walked (Symbol::valueVisit)
// as the recursion would have marked them, so that a value leading back to one of them
// ends there as it would.
//
// Answers outlive the walk that gave them: each question keeps them per symbol, stamped
// with the symbol's version (SymbolVersions), until the symbol or one its value leads to
// changes; those that save a walk of kKeepCost values or more for good, cheaper ones for
// a while. A chain asked about after each new link, or at each of its links, then enters
// each value a bounded number of times. An answer that depends on where it was asked
// from is not kept; one
// that depends on the walk around it (a value that leads back to a symbol being walked,
// as in a cycle) holds until any symbol changes, so that the links of a cycle, each
// asked about in turn, cost one walk of it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/ChunkedEntries.h"
#include "expr/SymbolVersions.h"
#include "expr/SymbolWalkCounts.h"
#include "flow/Symbol.h"

class OrbaExpression;

// The symbols an expression names, not those inside their values, appended in the
// order of the tree's operands.
void collectNamedSymbols(OrbaExpression* expression, std::vector<Symbol*>& symbols,
                         std::vector<OrbaExpression*>& work);


// The form a question keeps its answers in: the answer itself, unless the question
// names a smaller form that converts to the answer and back without loss (an answer
// with room for the widest case that most answers do not need).
template <typename Answer>
struct KeptAnswer {
  using Type = Answer;
};


// The answers of one question, per symbol. An answer holds while the symbol's version
// (SymbolVersions) is the one it was kept with: a change of the symbol, or of a symbol
// that its value leads to, ends it, and nothing else does.
template <typename Answer>
class SymbolAnswers {
 public:
  using Release = void (*)(typename KeptAnswer<Answer>::Type&);

  // `placeFree`: the answers read no label's place, and hold across a new layout pass.
  explicit SymbolAnswers(Release release = nullptr, bool placeFree = false)
      : release_(release), placeFree_(placeFree) {}
  ~SymbolAnswers() { clear(); }
  SymbolAnswers(const SymbolAnswers&) = delete;
  SymbolAnswers& operator=(const SymbolAnswers&) = delete;

  using Kept = typename KeptAnswer<Answer>::Type;
  // Answers kept among the recent ones at most (storeRecent).
  static constexpr size_t kRecent = 256;
  // Answers held for the walk in progress beside the table at most, each find comparing
  // them (storeForWalk); a longer walk holds the rest in the table.
  static constexpr size_t kForWalk = 16;

  // The answer in the form it is kept in, which converts to the answer.
  Kept* find(const Symbol* symbol) {
    uint32_t residual;
    return find(symbol, residual);
  }
  // The same, and the values its giving entered that no other answer kept here holds:
  // what asking for it costs once it is gone (0 for an answer kept for good).
  Kept* find(const Symbol* symbol, uint32_t& residual) {
    if (entries_.empty() && forWalk_.empty()) return nullptr;
    const SymbolVersions& versions = symbolVersions();
    if (generation_ != currentGeneration(versions)) return nullptr;
    Entry* entry = forWalkEntry(symbol);
    if (!entry) entry = entryOf(symbol);
    if (!entry || entry->version != versions.version(symbol, entry->record)) return nullptr;
    if (entry->change != kAnyChange && entry->change != versions.changeCount()) return nullptr;
    residual = entry->residual;
    return &entry->answer;
  }

  // Keeps the answer for as long as what it was given from stays put. Gives the answer
  // as kept, which holds until an answer here is forgotten.
  Kept& store(Symbol* symbol, Answer&& answer) {
    SymbolVersions& versions = symbolVersions();
    uint32_t record = versions.watch(symbol);
    return put(versions, symbol, std::move(answer), versions.version(symbol, record), record);
  }

  // Keeps an answer that read the walk around it (a value that leads back to a symbol
  // being walked, as in a cycle) until any symbol changes: the links of a cycle, each
  // asked about in turn, then cost one walk of it, not one each. Asked about again
  // from elsewhere in the cycle meanwhile, a link gives the answer of that first walk.
  Kept& storeUntilChange(const Symbol* symbol, Answer&& answer) {
    const SymbolVersions& versions = symbolVersions();
    uint32_t record = SymbolVersions::kNoRecord;
    return put(versions, symbol, std::move(answer), versions.version(symbol, record), record, versions.changeCount());
  }

  // Keeps an answer cheap enough to give again for a while only: among the last
  // kRecent kept so, as long as what it was given from stays put. The links of a chain
  // asked about one after the other each find the one before; a walk that finds it
  // counts its `residual` as entered, so that an answer resting on cheap ones is kept
  // for good once they add up.
  void storeRecent(Symbol* symbol, Answer&& answer, uint32_t residual) {
    SymbolVersions& versions = symbolVersions();
    uint32_t record = versions.watch(symbol);
    put(versions, symbol, std::move(answer), versions.version(symbol, record), record, kAnyChange, residual);
    if (recent_.size() < kRecent) {
      recent_.push_back(symbol);
      return;
    }
    // Unless it was kept for good since, or it is the answer just put: a symbol asked
    // again after a change comes back to the ring while its older turn is still in it.
    if (const Symbol* oldest = recent_[nextRecent_]; oldest != symbol) {
      if (Entry* held = forWalkEntry(oldest)) {
        if (held->residual != 0) forgetForWalk(held);
      } else if (size_t slot = slotOf(oldest); slot != kNoSlot && entries_[index_[slot] - 1].residual != 0) {
        forgetAt(slot);
      }
    }
    recent_[nextRecent_] = symbol;
    nextRecent_ = (nextRecent_ + 1) % kRecent;
  }

  // Holds an answer for the walk in progress only, until forget(): one that the walks
  // around it had a part in, or one cheap enough to give again.
  // Such answers wait beside the table, a few at a time: most go at the end of a walk
  // of a few levels, without entering it.
  Kept& storeForWalk(const Symbol* symbol, Answer&& answer, uint32_t residual = 0) {
    const SymbolVersions& versions = symbolVersions();
    uint32_t record = SymbolVersions::kNoRecord;
    const uint32_t version = versions.version(symbol, record);
    catchUp(versions);
    if (Entry* held = forWalkEntry(symbol)) return refill(*held, std::move(answer), version, record, kAnyChange, residual);
    // The answer takes the place of any the table holds for the symbol.
    if (size_t slot = slotOf(symbol); slot != kNoSlot) forgetAt(slot);
    if (forWalk_.size() == kForWalk) moveForWalkIntoTable();
    if (forWalk_.capacity() == 0) forWalk_.reserve(kForWalk);
    return forWalk_.emplace_back(Entry{symbol, version, kAnyChange, residual, record, Kept(std::move(answer))}).answer;
  }
  // Gives up the symbol's entry and its room: a long chain walked once keeps room only
  // for the answers worth keeping. The last entry takes the place of the one given up.
  void forget(const Symbol* symbol) {
    if (Entry* held = forWalkEntry(symbol))
      forgetForWalk(held);
    else if (size_t slot = slotOf(symbol); slot != kNoSlot)
      forgetAt(slot);
  }
  // Gives back the room of answers given up: a walk that held a long cycle's answers
  // for itself leaves the table sized for those it keeps.
  void releaseSpare() {
    entries_.releaseSpare();
    if (index_.size() > kLeastIndex && index_.size() > 8 * (entries_.size() + 1))
      rebuildIndex(std::max(kLeastIndex, std::bit_ceil(4 * (entries_.size() + 1))));
  }

  void clear() {
    if (release_) {
      for (size_t entry = 0; entry < entries_.size(); ++entry) release_(entries_[entry].answer);
      for (Entry& held : forWalk_) release_(held.answer);
    }
    forWalk_.clear();
    entries_.clear();
    index_.clear();
    recent_.clear();
    nextRecent_ = 0;
  }

  // Whether any answer kept here may still hold: false once every one went with a
  // generation, or where none was ever kept.
  bool holds() const {
    return (!entries_.empty() || !forWalk_.empty()) && generation_ == currentGeneration(symbolVersions());
  }

  // Bytes held for entries and their index, and those of one entry: for the tests of
  // the bound on memory.
  size_t room() const {
    return (entries_.capacity() + forWalk_.capacity()) * sizeof(Entry) + index_.capacity() * sizeof(uint32_t);
  }
  static constexpr size_t entryBytes() { return sizeof(Entry); }
  // Answers held for the walk compared beside the table in finding one, for the tests of
  // the bound kForWalk sets.
  uint64_t walkHeldScanned() const { return walkHeldScanned_; }

  // The answers that hold now.
  size_t size() {
    size_t holding = 0;
    for (size_t entry = 0; entry < entries_.size(); ++entry)
      if (find(entries_[entry].symbol)) ++holding;
    for (size_t held = 0; held < forWalk_.size(); ++held)
      if (find(forWalk_[held].symbol)) ++holding;
    return holding;
  }

 private:
  static constexpr uint32_t kAnyChange = 0;
  struct Entry {
    const Symbol* symbol;
    uint32_t version;
    uint32_t change;  // kAnyChange, or the change count it holds at
    uint32_t residual;  // of an answer kept among the recent ones; 0 for any other
    uint32_t record;    // where the symbol's version is (SymbolVersions::version)
    Kept answer;
  };

  static constexpr size_t kNoSlot = SIZE_MAX;
  size_t slotOf(const Symbol* symbol) {
    if (index_.empty()) return kNoSlot;
    size_t mask = index_.size() - 1;
    for (size_t slot = symbolAnswerSlot(symbol, mask); index_[slot] != 0; slot = (slot + 1) & mask)
      if (entries_[index_[slot] - 1].symbol == symbol) return slot;
    return kNoSlot;
  }
  Entry* entryOf(const Symbol* symbol) {
    size_t slot = slotOf(symbol);
    return slot == kNoSlot ? nullptr : &entries_[index_[slot] - 1];
  }

  // Gives up the entry the index slot names.
  void forgetAt(size_t slot) {
    uint32_t number = index_[slot];
    size_t mask = index_.size() - 1;
    // Linear probing: move each later entry of the run back into the hole unless its own
    // slot lies after the hole, so that every probe still reaches its entry.
    size_t hole = slot;
    for (size_t next = (slot + 1) & mask; index_[next] != 0; next = (next + 1) & mask) {
      size_t home = symbolAnswerSlot(entries_[index_[next] - 1].symbol, mask);
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        index_[hole] = index_[next];
        hole = next;
      }
    }
    index_[hole] = 0;
    Entry& gone = entries_[number - 1];
    if (release_) release_(gone.answer);
    uint32_t last = static_cast<uint32_t>(entries_.size());
    if (number != last) {
      index_[slotOf(entries_[last - 1].symbol)] = number;
      gone = std::move(entries_[last - 1]);
    }
    entries_.pop_back();
  }

  // The answer held for the walk beside the table, null for none.
  Entry* forWalkEntry(const Symbol* symbol) {
    const size_t count = forWalk_.size();
    for (size_t held = count; held-- > 0;) {
      if (forWalk_[held].symbol != symbol) continue;
      walkHeldScanned_ += count - held;
      return &forWalk_[held];
    }
    walkHeldScanned_ += count;
    return nullptr;
  }
  void forgetForWalk(Entry* held) {
    if (release_) release_(held->answer);
    if (held != &forWalk_.back()) *held = std::move(forWalk_.back());
    forWalk_.pop_back();
  }
  // A walk past a few levels holds the rest of its answers in the table.
  void moveForWalkIntoTable() {
    for (Entry& held : forWalk_) {
      const size_t slot = freeSlot(held.symbol);
      entries_.emplace_back(std::move(held));
      index_[slot] = static_cast<uint32_t>(entries_.size());
    }
    forWalk_.clear();
  }
  // Room for one more entry, and the free slot a new entry for the symbol (which has
  // none) takes.
  size_t freeSlot(const Symbol* symbol) {
    if ((entries_.size() + 1) * 2 > index_.size()) grow();
    const size_t mask = index_.size() - 1;
    size_t slot = symbolAnswerSlot(symbol, mask);
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    return slot;
  }
  // The symbol's entry given a new answer in place.
  Kept& refill(Entry& entry, Answer&& answer, uint32_t version, uint32_t record, uint32_t change, uint32_t residual) {
    if (release_) release_(entry.answer);
    entry.answer = Kept(std::move(answer));
    entry.version = version;
    entry.change = change;
    entry.residual = residual;
    entry.record = record;
    return entry.answer;
  }
  // Answers of an earlier generation go before any is found or put.
  void catchUp(const SymbolVersions& versions) {
    if (uint32_t current = currentGeneration(versions); generation_ != current) {
      clear();
      generation_ = current;
    }
  }

  // An answer that no longer holds keeps its entry until the symbol is answered again;
  // all of them go when every answer did (SymbolVersions::changedAll).
  // The answer is taken by reference: a large one is converted to its kept form once,
  // not moved on first.
  Kept& put(const SymbolVersions& versions, const Symbol* symbol, Answer&& answer, uint32_t version, uint32_t record,
            uint32_t change = kAnyChange, uint32_t residual = 0) {
    catchUp(versions);
    if (Entry* held = forWalkEntry(symbol)) forgetForWalk(held);
    // One probe finds the symbol's entry, or the free slot a new one takes.
    size_t slot = kNoSlot;
    if (!index_.empty()) {
      size_t mask = index_.size() - 1;
      for (slot = symbolAnswerSlot(symbol, mask); index_[slot] != 0; slot = (slot + 1) & mask) {
        Entry& known = entries_[index_[slot] - 1];
        if (known.symbol == symbol) return refill(known, std::move(answer), version, record, change, residual);
      }
    }
    // The slot the probe ended at, unless the table must grow first.
    if ((entries_.size() + 1) * 2 > index_.size()) slot = freeSlot(symbol);
    Entry& made = entries_.emplace_back(symbol, version, change, residual, record, Kept(std::move(answer)));
    index_[slot] = static_cast<uint32_t>(entries_.size());
    return made.answer;
  }

  static constexpr size_t kLeastIndex = 64;
  void grow() { rebuildIndex(index_.empty() ? kLeastIndex : index_.size() * 2); }
  void rebuildIndex(size_t slots) {
    // A fresh table, so that a smaller one gives its room back.
    std::vector<uint32_t>(slots, 0).swap(index_);
    size_t mask = index_.size() - 1;
    for (uint32_t entry = 0; entry < entries_.size(); ++entry) {
      size_t slot = symbolAnswerSlot(entries_[entry].symbol, mask);
      while (index_[slot] != 0) slot = (slot + 1) & mask;
      index_[slot] = entry + 1;
    }
  }

  uint32_t currentGeneration(const SymbolVersions& versions) const {
    return placeFree_ ? versions.shapeGeneration() : versions.generation();
  }

  Release release_;
  bool placeFree_;
  uint32_t generation_ = 0;
  // Open addressing over a power-of-two table of entry numbers plus one (0: none), so
  // that the table's spare room costs four bytes a slot whatever the answer's size.
  std::vector<uint32_t> index_;
  ChunkedEntries<Entry> entries_;
  // Answers held for the walk in progress only, beside the table (kForWalk at most); a
  // symbol has an entry in one of the two at most.
  std::vector<Entry> forWalk_;
  uint64_t walkHeldScanned_ = 0;
  std::vector<const Symbol*> recent_;  // a ring, oldest at nextRecent_ once full
  size_t nextRecent_ = 0;
};

// Whether the symbol is being walked. A walk that finds it so counts the read: its
// answer depends on the walk around it (SharedNodeMemo keeps no such answer).
inline bool readsWalkedSymbol(const Symbol* symbol) {
  if (!symbol->valueVisit) return false;
  ++symbolWalkCounts().walkedReads;
  return true;
}

// A hash of the two pointers a walk's arguments are told apart by.
inline size_t walkKeyHash(const void* first, const void* second) {
  uint64_t mixed = reinterpret_cast<uintptr_t>(first) * 0x9e3779b97f4a7c15ull ^ reinterpret_cast<uintptr_t>(second);
  return static_cast<size_t>(mixed ^ (mixed >> 29));
}

namespace symbolwalk {

constexpr uint32_t kDirectDepth = 64;
constexpr uint32_t kDirectSteps = 4096;
constexpr uint32_t kKeepCost = 8;

// What the giving of an answer must cost for the memo to keep it beyond the walk: for
// an answer of the symbol alone, and for one that read the walk around it.
struct KeepCosts {
  uint32_t plain;
  uint32_t walked;
  bool recent = false;  // an answer of the symbol alone that costs less: among the recent ones
  // Only the empty answers that read the walk around them are kept (a question whose
  // other answers may not outlive its walk).
  bool emptyWalkedOnly = false;
};

// The answer that holds nothing: no form at all, as a link of a cycle gives where
// the question converts values. Other kinds of answer are never empty.
template <typename Answer>
bool isEmptyAnswer(const Answer& answer) {
  if constexpr (std::is_pointer_v<Answer>)
    return answer == nullptr;
  else
    return false;
}

// Whether an answer that cost `cost` values is kept beyond the walk: `walked` when it
// read the walk around it, `ownContext` when it read nothing of where it was asked from.
template <typename Answer>
bool keepsBeyondWalk(const KeepCosts& costs, const Answer& answer, uint32_t cost, bool walked, bool ownContext) {
  if (!ownContext) return false;
  if (costs.emptyWalkedOnly) return walked && cost >= costs.walked && isEmptyAnswer(answer);
  return cost >= (walked ? costs.walked : costs.plain);
}

}  // namespace symbolwalk

// The walk of one question in progress: the memo it asks, the arguments that memo's
// answers hold for, and how deep the plain recursion has gone. Between walks, the
// question keeps answers in memos of its own (one per recent arguments): those whose
// giving entered kKeepCost symbol values or more beyond answers kept already, so that a
// chain asked about again costs fewer than kKeepCost values wherever it is asked, and
// a value that names only labels or numbers costs no room at all.
template <typename Answer, typename Key>
struct SymbolWalkState {
  SymbolAnswers<Answer>* memo = nullptr;
  Key key{};
  uint32_t depth = 0;
  uint32_t steps = 0;
  uint32_t settling = 0;  // settles in progress, which hold on to the memo's answers
  bool memoIsKept = false;  // the memo is one of kept (not a caller's): it keeps what pays
  // Values entered by the walk in progress below the answer being given, beyond those
  // answered from memos.
  uint32_t pendingCost = 0;
  std::unique_ptr<SymbolAnswers<Answer>> own;
  typename SymbolAnswers<Answer>::Release release = nullptr;
  // False for a question whose answers change what they are asked about: nothing is
  // kept between its walks.
  bool keeps = true;
  // True for a question whose answers read no label's place: they hold across a new
  // layout pass (SymbolVersions::placesChanged).
  bool placeFree = false;
  // For a question whose answers may not outlive its walk (keeps false): the empty
  // answers that read the walk around them are kept still, until any symbol changes,
  // so that a cycle asked about at each of its links costs one walk of it, not one per
  // link. An empty answer holds nothing that could go before the memo does.
  bool keepsEmptyWalked = false;
  // For a question asked of one link of a chain after another (whether a value may be
  // text): the answer of a cheap walk asked from outside any walk is kept among the
  // recent ones (SymbolAnswers::storeRecent), so that the next link's walk stops at it
  // rather than at the last answer kept for good.
  bool keepsRecent = false;
  // For a question that asks about the symbol a value names alone (a link of a chain)
  // once per answer from that value: below such links from the walk's start, the
  // symbol is asked about again by no one in the walk, and a cheap answer is given up
  // rather than held for the rest of it (soleDepth).
  bool asksSoleNameOnce = false;
  // Levels from the walk's start whose values each name one symbol alone.
  uint32_t soleDepth = 0;
  uint32_t nested = 0;  // walks with other arguments inside a walk in progress
  // The symbols whose answers hold for the walk in progress only.
  std::vector<const Symbol*> walkOnly;
  // The kept memo that holds such answers of the plain recursion, null for none: a
  // value that two parents of the walk name is entered once, cheap or not.
  SymbolAnswers<Answer>* directWalkMemo = nullptr;

  // One memo per arguments asked with, found by them: a question asked from any number
  // of places (the sections of a program) keeps each place's answers, so that none of
  // them walks a chain again because others were asked in between. Memos that hold no
  // answer go at the next sweep, so that arguments asked once keep no room.
  struct KeyHash {
    size_t operator()(const Key& key) const { return key.hash(); }
  };
  std::unordered_map<Key, std::unique_ptr<SymbolAnswers<Answer>>, KeyHash> kept;
  size_t sweepAt = kLeastSweep;
  static constexpr size_t kLeastSweep = 16;

  // The memo of the walk in progress keeps: all of the walk's own, which goes with it;
  // of a memo kept between walks, what pays. A caller's memo keeps what pays too, so that
  // a chain asked about at each link keeps room for one link in kKeepCost, and every
  // answer that read the walk around it, so that the links of a cycle each give the
  // answer of the first walk of it.
  symbolwalk::KeepCosts keepCosts() const {
    if (memoIsKept && !keeps) return {symbolwalk::kKeepCost, symbolwalk::kKeepCost, false, true};
    if (memoIsKept) return {symbolwalk::kKeepCost, symbolwalk::kKeepCost};
    if (own && memo == own.get()) return {1, 1};
    return {symbolwalk::kKeepCost, 1, true};
  }

  // The memo kept for the arguments, made when new; null where nothing may be kept.
  SymbolAnswers<Answer>* keptFor(const Key& asked) {
    if ((!keeps && !keepsEmptyWalked) || nested > 0) return nullptr;
    // Asked at every level of a walk, with the arguments of the level before.
    if (lastKept && lastKeptKey == asked) return lastKept;
    if (auto known = kept.find(asked); known != kept.end()) {
      lastKept = known->second.get();
      lastKeptKey = asked;
      return lastKept;
    }
    // No walk holds a kept memo between walks: those gone empty may go.
    if (kept.size() >= sweepAt && depth == 0) {
      lastKept = nullptr;
      std::erase_if(kept, [](const auto& entry) { return !entry.second->holds(); });
      sweepAt = std::max(kLeastSweep, 2 * kept.size());
    }
    auto made = kept.emplace(asked, std::make_unique<SymbolAnswers<Answer>>(release, placeFree));
    lastKept = made.first->second.get();
    lastKeptKey = asked;
    return lastKept;
  }
  // The memo keptFor() gave last and its arguments: memos stay put until a sweep.
  SymbolAnswers<Answer>* lastKept = nullptr;
  Key lastKeptKey{};

  // Ends the answers that held for the walk just finished only, and gives back their
  // room: a walk around a long cycle holds an answer per link while it lasts.
  void endWalk(SymbolAnswers<Answer>& answers) {
    if (walkOnly.empty()) return;
    // Latest first: those are the table's last entries, which go without moving another
    // into their place.
    for (auto symbol = walkOnly.rbegin(); symbol != walkOnly.rend(); ++symbol) answers.forget(*symbol);
    answers.releaseSpare();
    if (walkOnly.capacity() > kWalkOnlyRoom)
      std::vector<const Symbol*>().swap(walkOnly);
    else
      walkOnly.clear();
  }
  static constexpr size_t kWalkOnlyRoom = 4096;

  // Trades the walk in progress, not the memo's release, with another state.
  void exchangeWalk(SymbolWalkState& other) {
    std::swap(memo, other.memo);
    std::swap(key, other.key);
    std::swap(depth, other.depth);
    std::swap(steps, other.steps);
    std::swap(settling, other.settling);
    std::swap(memoIsKept, other.memoIsKept);
    std::swap(pendingCost, other.pendingCost);
    std::swap(own, other.own);
    std::swap(walkOnly, other.walkOnly);
    std::swap(directWalkMemo, other.directWalkMemo);
    std::swap(soleDepth, other.soleDepth);
  }
};

namespace symbolwalk {

inline uint32_t addCost(uint32_t total, uint32_t more) { return total > UINT32_MAX - more ? UINT32_MAX : total + more; }

// A symbol on a settle's stack.
struct SettleFrame {
  Symbol* symbol;
  size_t firstPending;
  uint64_t contextReads;
  uint64_t walkedReads;
  uint32_t cost;
};

// The stacks of one settle, taken from those the run keeps for the settles in progress
// (one may start inside another) and given back empty: a chain asked about at each link
// settles thousands of times.
struct SettleScratch;
class SettleStacks {
 public:
  SettleStacks();
  ~SettleStacks();
  SettleStacks(const SettleStacks&) = delete;
  SettleStacks& operator=(const SettleStacks&) = delete;

  std::vector<SettleFrame>& frames;
  std::vector<Symbol*>& pending;
  std::vector<OrbaExpression*>& work;

 private:
  explicit SettleStacks(SettleScratch& scratch);
};

// Settles the root's answer and those of the symbols its value leads to, each after the
// symbols its own value names. `walks` tells whether a reference to a symbol answers
// from the symbol's value; `fromValue` answers for a symbol marked as being walked,
// asking the memo about the symbols its value names. Every answer serves the rest of
// the walk; one is kept beyond it when its giving entered `keepCosts` values or more not
// kept already, and it does not depend on where it was asked from (noteWalkContextRead);
// one that depends on the walk around it (a value that leads back to a symbol being
// walked) holds until any symbol changes. `walkOnly` lists the others. Gives the values entered that no kept answer holds.
template <typename Answer, typename Walks, typename FromValue>
uint32_t settle(Symbol* root, SymbolAnswers<Answer>& memo, std::vector<const Symbol*>& walkOnly,
                KeepCosts keepCosts, Walks walks, FromValue fromValue) {
  using Frame = SettleFrame;
  SettleStacks stacks;
  std::vector<Frame>& frames = stacks.frames;
  std::vector<Symbol*>& pending = stacks.pending;
  std::vector<OrbaExpression*>& work = stacks.work;
  SymbolWalkCounts& counts = symbolWalkCounts();
  struct Leave {
    std::vector<Frame>& frames;
    ~Leave() {
      for (Frame& frame : frames) frame.symbol->valueVisit = false;
    }
  } leave{frames};
  auto enter = [&](Symbol* symbol) {
    symbol->valueVisit = true;
    frames.push_back({symbol, pending.size(), counts.contextReads, counts.walkedReads, 1});
    size_t first = pending.size();
    collectNamedSymbols(symbol->valueExpression, pending, work);
    // The first operand is answered first, as the recursion would.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  };

  uint32_t rootCost = 0;
  enter(root);
  while (!frames.empty()) {
    if (pending.size() > frames.back().firstPending) {
      Symbol* next = pending.back();
      pending.pop_back();
      if (next->valueVisit) {
        ++counts.walkedReads;
        continue;
      }
      if (!next->valueExpression || !walks(next)) continue;
      uint32_t residual = 0;
      if (memo.find(next, residual))
        frames.back().cost = addCost(frames.back().cost, residual);
      else
        enter(next);
      continue;
    }
    Frame frame = frames.back();
    uint64_t costlyReads = counts.costlyReads;
    Answer answer = fromValue(frame.symbol);
    ++counts.valuesEntered;
    if (counts.costlyReads != costlyReads) frame.cost = std::max(frame.cost, kKeepCost);
    uint32_t residual = frame.cost;
    // Whether the answer read nothing of where it was asked from.
    const bool ownContext = counts.contextReads == frame.contextReads;
    const bool walked = counts.walkedReads != frame.walkedReads;
    if (symbolwalk::keepsBeyondWalk(keepCosts, answer, frame.cost, walked, ownContext)) {
      if (!walked)
        memo.store(frame.symbol, std::move(answer));
      else
        memo.storeUntilChange(frame.symbol, std::move(answer));
      residual = 0;
    } else if (keepCosts.recent && ownContext && !walked) {
      memo.storeRecent(frame.symbol, std::move(answer), residual);
    } else {
      memo.storeForWalk(frame.symbol, std::move(answer));
      walkOnly.push_back(frame.symbol);
    }
    frame.symbol->valueVisit = false;
    frames.pop_back();
    if (frames.empty())
      rootCost = residual;
    else
      frames.back().cost = addCost(frames.back().cost, residual);
  }
  return rootCost;
}

// Whether the value names a symbol being walked: the answer then depends on the walk
// around it, and holds only until any symbol changes.
bool namesWalkedSymbol(Symbol* symbol);

// Whether the value is one symbol alone (a link of a chain).
bool valueNamesOneSymbolAlone(const Symbol* symbol);

}  // namespace symbolwalk

// The answer for a reference to a symbol whose value the question walks into: the
// symbol has a value expression and is not being walked already. `fromValue` gives
// the answer from the value, with the symbol marked as being walked; `walks` tells,
// for the symbols the value names, whether their answers come from their values too.
// Answers taken from a memo are copies (`copy`), so that a caller may own what it is
// given.
template <typename Answer, typename Key, typename Walks, typename FromValue, typename Copy>
Answer askThroughValue(Symbol* symbol, SymbolWalkState<Answer, Key>& state, const Key& key, Walks walks,
                       FromValue fromValue, Copy copy) {
  if (state.memo && !(state.key == key)) {
    // The same question with other arguments, asked inside a walk: a walk of its own.
    SymbolWalkState<Answer, Key> outer;
    outer.exchangeWalk(state);
    ++state.nested;
    Answer answer = askThroughValue(symbol, state, key, walks, fromValue, copy);
    --state.nested;
    outer.exchangeWalk(state);
    return answer;
  }
  struct Settling {
    uint32_t& count;
    explicit Settling(uint32_t& settling) : count(++settling) {}
    ~Settling() { --count; }
  };
  if (state.memo) {
    uint32_t residual = 0;
    if (auto* known = state.memo->find(symbol, residual)) {
      state.pendingCost = symbolwalk::addCost(state.pendingCost, residual);
      return copy(*known);
    }
    Answer answer;
    {
      Settling settling(state.settling);
      uint32_t cost = symbolwalk::settle(symbol, *state.memo, state.walkOnly, state.keepCosts(), walks, fromValue);
      state.pendingCost = symbolwalk::addCost(state.pendingCost, cost);
      answer = copy(*state.memo->find(symbol));
    }
    if (state.settling == 0 && state.depth == 0) state.endWalk(*state.memo);
    return answer;
  }
  SymbolAnswers<Answer>* kept = state.keptFor(key);
  if (kept) {
    uint32_t residual = 0;
    if (auto* known = kept->find(symbol, residual)) {
      // An answer held for the walk costs the walk around it what its giving entered.
      if (state.depth > 0) state.pendingCost = symbolwalk::addCost(state.pendingCost, residual);
      return copy(*known);
    }
  }
  struct Step {
    SymbolWalkState<Answer, Key>& state;
    explicit Step(SymbolWalkState<Answer, Key>& walkState) : state(walkState) {
      if (state.depth++ == 0) {
        state.steps = 0;
        state.pendingCost = 0;
        state.soleDepth = 0;
      }
      ++state.steps;
    }
    ~Step() {
      if (--state.depth != 0) return;
      SymbolAnswers<Answer>* direct = state.directWalkMemo;
      state.directWalkMemo = nullptr;
      if (!state.memo) {
        if (direct) state.endWalk(*direct);
        return;
      }
      state.endWalk(*state.memo);
      state.memo = nullptr;
      state.memoIsKept = false;
      state.own.reset();
    }
  } step(state);
  if (state.depth > symbolwalk::kDirectDepth || state.steps > symbolwalk::kDirectSteps) {
    if (kept) {
      state.memoIsKept = true;
    } else {
      state.own = std::make_unique<SymbolAnswers<Answer>>(state.release, state.placeFree);
      kept = state.own.get();
    }
    state.memo = kept;
    state.key = key;
    Settling settling(state.settling);
    uint32_t cost = symbolwalk::settle(symbol, *state.memo, state.walkOnly, state.keepCosts(), walks, fromValue);
    state.pendingCost = symbolwalk::addCost(state.pendingCost, cost);
    return copy(*state.memo->find(symbol));
  }
  SymbolWalkCounts& counts = symbolWalkCounts();
  uint64_t contextReads = counts.contextReads;
  uint64_t walkedReads = counts.walkedReads;
  uint32_t outerCost = state.pendingCost;
  state.pendingCost = 0;
  // A value that leads back to a symbol being walked makes this answer, and those of the
  // symbols being walked up to that one, depend on the walk.
  if (kept && symbolwalk::namesWalkedSymbol(symbol)) ++counts.walkedReads;
  uint64_t costlyReads = counts.costlyReads;
  // Whether every value above names the one below alone: then no one else in the walk
  // asks about this symbol.
  const uint32_t soleAbove = state.soleDepth;
  const bool soleWay = soleAbove + 1 == state.depth;
  if (soleWay && state.asksSoleNameOnce && symbolwalk::valueNamesOneSymbolAlone(symbol)) state.soleDepth = state.depth;
  symbol->valueVisit = true;
  Answer answer = fromValue(symbol);
  symbol->valueVisit = false;
  state.soleDepth = soleAbove;
  ++counts.valuesEntered;
  uint32_t cost = symbolwalk::addCost(state.pendingCost, 1);
  if (counts.costlyReads != costlyReads) cost = std::max(cost, symbolwalk::kKeepCost);
  state.pendingCost = outerCost;
  const bool walked = counts.walkedReads != walkedReads;
  const symbolwalk::KeepCosts keptCosts{symbolwalk::kKeepCost, symbolwalk::kKeepCost, false, !state.keeps};
  if (kept && symbolwalk::keepsBeyondWalk(keptCosts, answer, cost, walked, counts.contextReads == contextReads)) {
    return copy(!walked ? kept->store(symbol, std::move(answer)) : kept->storeUntilChange(symbol, std::move(answer)));
  }
  state.pendingCost = symbolwalk::addCost(state.pendingCost, cost);
  // A cheap answer of the symbol alone serves the rest of the walk, as the settle's do:
  // reached again through another parent, its value is not entered again.
  if (kept && state.keeps && !walked && counts.contextReads == contextReads &&
      (!state.directWalkMemo || state.directWalkMemo == kept)) {
    if (state.keepsRecent && state.depth == 1) [[unlikely]] {
      Answer given = copy(answer);
      kept->storeRecent(symbol, std::move(answer), cost);
      return given;
    }
    if (soleWay) return answer;
    state.walkOnly.push_back(symbol);
    state.directWalkMemo = kept;
    return copy(kept->storeForWalk(symbol, std::move(answer), cost));
  }
  return answer;
}

// The answer that askThroughValue gives straight from the memo of the walk in
// progress, in the form it is kept in, counted as askThroughValue counts it; null
// where askThroughValue would look further. For a caller that reads a part of the
// answer only.
template <typename Answer, typename Key>
const typename SymbolAnswers<Answer>::Kept* keptAnswerOfWalk(const Symbol* symbol, SymbolWalkState<Answer, Key>& state,
                                                            const Key& key) {
  if (!state.memo || !(state.key == key)) return nullptr;
  uint32_t residual = 0;
  const auto* known = state.memo->find(symbol, residual);
  if (known) state.pendingCost = symbolwalk::addCost(state.pendingCost, residual);
  return known;
}

// Makes a memo the one that a question's walks ask while it lasts, for a caller that
// asks about many symbols in a row. Its answers hold until what they were given from
// changes; a walk in progress keeps the memo it started with.
template <typename Answer, typename Key>
class SymbolAnswersUse {
 public:
  SymbolAnswersUse(SymbolWalkState<Answer, Key>& state, SymbolAnswers<Answer>& memo, const Key& key)
      : state_(state), active_(!state.memo && state.depth == 0) {
    if (!active_) return;
    state_.memo = &memo;
    state_.key = key;
  }
  ~SymbolAnswersUse() {
    if (active_) state_.memo = nullptr;
  }
  SymbolAnswersUse(const SymbolAnswersUse&) = delete;
  SymbolAnswersUse& operator=(const SymbolAnswersUse&) = delete;

 private:
  SymbolWalkState<Answer, Key>& state_;
  bool active_;
};
