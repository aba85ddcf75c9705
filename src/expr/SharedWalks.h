// The walks of a value that enter a node two parents share once per walk: each asks the
// run's memo of its own kind (SharedNodeMemo) before it enters an operand, so that a
// value made of copies that share their operands (a .SET that names its own symbol
// twice, updated n times) costs its nodes, not the 2^n paths through them.
#pragma once

#include <cstdint>

class OrbaExpression;
class Symbol;
struct ExprLocation;
struct ExprValue;

// What the operand's own call gives (evaluate, isRelocatable, countSymbolReferences,
// getUnit, hasWeakReference), each operand that has operands of its own entered once
// per walk. A value taken from the memo is a copy the caller may give back.
OrbaExpression* evaluateOperand(OrbaExpression* operand);
bool isOperandRelocatable(const OrbaExpression* operand);
uint32_t operandReferenceCount(const OrbaExpression* operand);
uint32_t operandUnit(const OrbaExpression* operand);
bool operandHasWeakReference(const OrbaExpression* operand);
// The operand with the symbol replaced by the expression (substitute), each operand that
// has operands of its own made once per walk: a node two parents share stays shared.
OrbaExpression* substituteOperand(OrbaExpression* operand, Symbol* symbol, OrbaExpression* expression);
// The operand's location value at the place (getValue); sets `error` as getValue does.
// A walk inside it for another place reads on its own.
void operandLocationValue(OrbaExpression* operand, ExprValue& value, const ExprLocation& location, bool& error);

// Holds the walk of isOperandRelocatable open while it lasts, for a walk of the
// question's own that asks about the operands it meets one after the other.
class RelocatableWalk {
 public:
  RelocatableWalk();
  ~RelocatableWalk();
  RelocatableWalk(const RelocatableWalk&) = delete;
  RelocatableWalk& operator=(const RelocatableWalk&) = delete;
};

// Holds every walk of shared nodes open while it lasts (the operand walks above, the
// readings of sums and the counts of named symbols), for a question that asks them
// again of the parts of its value: an evaluation of a sum reads it, asks whether it is
// relocatable and evaluates its operands, each of which does the same of its own.
// Inside one, a node two parents share is entered once per kind of walk, however many
// of the nested walks reach it.
class SharedWalksQuestion {
 public:
  SharedWalksQuestion();
  ~SharedWalksQuestion();
  SharedWalksQuestion(const SharedWalksQuestion&) = delete;
  SharedWalksQuestion& operator=(const SharedWalksQuestion&) = delete;
};

// The same for the reading walks, which live with the readings (ReadingWalk.cpp).
void openReadingWalks();
void closeReadingWalks();

// A count of symbol references that stops at the largest count instead of wrapping: a
// value that names a symbol 2^32 times still names symbols.
inline uint32_t addReferenceCounts(uint32_t total, uint32_t more) {
  return total > UINT32_MAX - more ? UINT32_MAX : total + more;
}
