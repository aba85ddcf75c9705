// Answers about symbol values kept for reuse, so that a walk follows each symbol's
// value once instead of following a chain of symbols again from every symbol on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "expr/SymbolWalk.h"
#include "util/RunState.h"

class OrbaExpression;
class Section;
class Symbol;

// Questions whose answers do not depend on arguments of their own.
struct NoWalkKey {
  bool operator==(const NoWalkKey&) const { return true; }
  size_t hash() const { return 0; }
};

struct ReplaceWalkKey {
  const Symbol* oldSymbol = nullptr;
  const Symbol* newSymbol = nullptr;
  bool operator==(const ReplaceWalkKey& other) const {
    return oldSymbol == other.oldSymbol && newSymbol == other.newSymbol;
  }
  size_t hash() const { return walkKeyHash(oldSymbol, newSymbol); }
};
struct SubstituteWalkKey {
  const Symbol* symbol = nullptr;
  const OrbaExpression* expression = nullptr;
  bool operator==(const SubstituteWalkKey& other) const {
    return symbol == other.symbol && expression == other.expression;
  }
  size_t hash() const { return walkKeyHash(symbol, expression); }
};

// The walks of the run's questions about symbol values, one per question.
struct SymbolWalks {
  SymbolWalks();
  SymbolWalkState<OrbaExpression*, NoWalkKey> values;
  SymbolWalkState<int8_t, NoWalkKey> relocatable;
  SymbolWalkState<int8_t, NoWalkKey> weakReference;
  SymbolWalkState<uint32_t, NoWalkKey> references;
  SymbolWalkState<int8_t, ReplaceWalkKey> replaced;
  SymbolWalkState<OrbaExpression*, SubstituteWalkKey> substituted;
  SymbolWalkState<int8_t, NoWalkKey> text;
  // The expression a chain of references to equates ends at (valueInPlace); the
  // expression belongs to the symbol whose value it is.
  SymbolWalkState<OrbaExpression*, NoWalkKey> inPlace;
};
// Reached at every level of the walks: inline.
inline SymbolWalks& symbolWalks() { return runPart<SymbolWalks>(); }

class SymbolValueMemo {
 public:
  SymbolValueMemo() = default;
  SymbolValueMemo(const SymbolValueMemo&) = delete;
  SymbolValueMemo& operator=(const SymbolValueMemo&) = delete;

  // Makes the memo the one that evaluations, and the questions whether a value is
  // relocatable, consult while it lasts. Meant for a caller that evaluates many symbols
  // in a row; an answer goes when its symbol, or one its value leads to, changes
  // (noteSymbolValueChange).
  class Use {
   public:
    explicit Use(SymbolValueMemo& memo);

   private:
    SymbolAnswersUse<OrbaExpression*, NoWalkKey> values_;
    SymbolAnswersUse<int8_t, NoWalkKey> relocatable_;
  };

  size_t size() { return values_.size(); }

 private:
  SymbolAnswers<OrbaExpression*> values_;
  SymbolAnswers<int8_t> relocatable_;
};

// Memos of the questions without side effects that a caller asks of one symbol after
// another (the object writer of every symbol it writes): a chain of symbols asked
// about at each of its links enters each value a bounded number of times, not once per
// link. Substitutions are kept per symbol and
// expression substituted: the writer alternates between a few of them (the equates of
// a chain measured from one label, each debug record from its section's base), and a
// memo dropped at every change would follow the chain again from each of its links.
class SymbolQuestionMemos {
 public:
  class Use {
   public:
    explicit Use(SymbolQuestionMemos& memos);

   private:
    SymbolValueMemo::Use values_;
    SymbolAnswersUse<uint32_t, NoWalkKey> references_;
    SymbolAnswersUse<int8_t, NoWalkKey> weakReferences_;
  };
  class SubstituteUse {
   public:
    SubstituteUse(SymbolQuestionMemos& memos, Symbol* symbol, OrbaExpression* expression);

   private:
    SymbolAnswersUse<OrbaExpression*, SubstituteWalkKey> substituted_;
  };

 private:
  SymbolValueMemo values_;
  SymbolAnswers<uint32_t> references_;
  SymbolAnswers<int8_t> weakReferences_;
  SymbolAnswers<OrbaExpression*>& substitutionsFor(const SubstituteWalkKey& key);

  struct SubstituteKeyHash {
    size_t operator()(const SubstituteWalkKey& key) const {
      return std::hash<const void*>()(key.symbol) * 31 + std::hash<const void*>()(key.expression);
    }
  };
  std::unordered_map<SubstituteWalkKey, std::unique_ptr<SymbolAnswers<OrbaExpression*>>, SubstituteKeyHash>
      substituted_;
};

// The value a reference to the symbol evaluates to, and whether it is relocatable.
// Both follow a chain of symbol values of any length without recursing per link.
OrbaExpression* evaluateSymbolValue(Symbol* symbol);
bool isSymbolValueRelocatable(Symbol* symbol);

// Whether evaluating the expression may give a string, told from its shape: a string,
// a function that may make text, or a symbol whose value may, anywhere in the tree. A
// number, a sum or a @his/@los of one never does, wherever the labels lie: asking
// walks each value once, where evaluating it would apply the weak rule to every link.
// A value that leads back into the walk (a cycle) may.
bool mayEvaluateToString(OrbaExpression* expression);

// The error a reference gives when its symbol's value leads back to itself: of the kind
// of a symbol without value, but told apart from one, so that a rewrite that would hide
// the loop (a difference of two symbols) can pass it on instead.
OrbaExpression* symbolCycleError();
bool isSymbolCycleError(const OrbaExpression* expression);
