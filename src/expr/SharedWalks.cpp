#include "expr/SharedWalks.h"

#include <tuple>
#include <utility>

#include "expr/OrbaExpression.h"
#include "expr/SharedNodeMemo.h"
#include "util/RunState.h"

namespace {

// One memo per walk kind: a walk of one kind may run inside a walk of another (an
// evaluation asks whether a part is relocatable), and their answers differ.
struct LocationAnswer {
  ExprValue value;
  bool failed = false;
};

struct RunSharedWalks {
  SharedNodeMemo<LocationAnswer> located;
  std::tuple<const Section*, int64_t, int64_t> place;  // of the location walk in progress
  SharedNodeMemo<OrbaExpression*> evaluated;
  SharedNodeMemo<bool> relocatable;
  SharedNodeMemo<uint32_t> references;
  SharedNodeMemo<uint32_t> units;
  SharedNodeMemo<bool> weakReferences;
  SharedNodeMemo<OrbaExpression*> substituted;
  std::pair<const Symbol*, const OrbaExpression*> replaced;  // of the substitution in progress
};

RunSharedWalks& sharedWalks() { return runPart<RunSharedWalks>(); }

// The memo keeps a node of its own: a caller may give back what it is given.
OrbaExpression* copyOf(OrbaExpression* value) { return value && !value->isShared() ? value->clone() : value; }

// The answer of `ask` for the operand, kept in `memo` for the rest of the walk. Leaves
// cost less to ask than to look up.
template <typename Answer, typename Ask>
Answer onceInWalk(SharedNodeMemo<Answer> RunSharedWalks::*kind, const OrbaExpression* operand, Ask ask) {
  if (!operand->hasOperands()) return ask();
  SharedNodeMemo<Answer>& memo = sharedWalks().*kind;
  typename SharedNodeMemo<Answer>::Walk walk(memo);
  typename SharedNodeMemo<Answer>::Entry entry(memo, operand);
  if (const Answer* known = entry.known()) return *known;
  return entry.keep(ask());
}

}  // namespace

OrbaExpression* evaluateOperand(OrbaExpression* operand) {
  if (!operand) return nullptr;
  if (!operand->hasOperands()) return operand->evaluate();
  SharedNodeMemo<OrbaExpression*>& memo = sharedWalks().evaluated;
  SharedNodeMemo<OrbaExpression*>::Walk walk(memo);
  SharedNodeMemo<OrbaExpression*>::Entry entry(memo, operand);
  if (OrbaExpression* const* known = entry.known()) return copyOf(*known);
  OrbaExpression* value = operand->evaluate();
  if (entry.keeps()) entry.keep(copyOf(value));
  return value;
}

RelocatableWalk::RelocatableWalk() { sharedWalks().relocatable.open(); }
RelocatableWalk::~RelocatableWalk() { sharedWalks().relocatable.close(); }

SharedWalksQuestion::SharedWalksQuestion() {
  RunSharedWalks& walks = sharedWalks();
  walks.evaluated.open();
  walks.relocatable.open();
  walks.references.open();
  walks.units.open();
  walks.weakReferences.open();
  openReadingWalks();
}

SharedWalksQuestion::~SharedWalksQuestion() {
  closeReadingWalks();
  RunSharedWalks& walks = sharedWalks();
  walks.weakReferences.close();
  walks.units.close();
  walks.references.close();
  walks.relocatable.close();
  walks.evaluated.close();
}

bool isOperandRelocatable(const OrbaExpression* operand) {
  return operand && onceInWalk(&RunSharedWalks::relocatable, operand, [operand] { return operand->isRelocatable(); });
}

uint32_t operandReferenceCount(const OrbaExpression* operand) {
  if (!operand) return 0;
  return onceInWalk(&RunSharedWalks::references, operand, [operand] { return operand->countSymbolReferences(); });
}

uint32_t operandUnit(const OrbaExpression* operand) {
  if (!operand) return 1;
  return onceInWalk(&RunSharedWalks::units, operand, [operand] { return operand->getUnit(); });
}

void operandLocationValue(OrbaExpression* operand, ExprValue& value, const ExprLocation& location, bool& error) {
  RunSharedWalks& walks = sharedWalks();
  SharedNodeMemo<LocationAnswer>& memo = walks.located;
  if (!operand->hasOperands() ||
      !memo.joins(walks.place, std::tuple<const Section*, int64_t, int64_t>(location.section, location.address,
                                                                             location.sectionStart))) {
    operand->getValue(value, location, error);
    return;
  }
  SharedNodeMemo<LocationAnswer>::Walk walk(memo);
  SharedNodeMemo<LocationAnswer>::Entry entry(memo, operand);
  if (const LocationAnswer* known = entry.known()) {
    value = known->value;
    if (known->failed) error = true;
    return;
  }
  LocationAnswer answer;
  operand->getValue(value, location, answer.failed);
  if (answer.failed) error = true;
  if (entry.keeps()) {
    answer.value = value;
    entry.keep(answer);
  }
}

OrbaExpression* substituteOperand(OrbaExpression* operand, Symbol* symbol, OrbaExpression* expression) {
  if (!operand) return nullptr;
  RunSharedWalks& walks = sharedWalks();
  SharedNodeMemo<OrbaExpression*>& memo = walks.substituted;
  if (!operand->hasOperands() ||
      !memo.joins(walks.replaced, std::pair<const Symbol*, const OrbaExpression*>(symbol, expression)))
    return operand->substitute(symbol, expression);
  SharedNodeMemo<OrbaExpression*>::Walk walk(memo);
  SharedNodeMemo<OrbaExpression*>::Entry entry(memo, operand);
  // The node made for the first parent serves the second: nodes are never changed once
  // made, and a value's nodes are shared already.
  if (OrbaExpression* const* known = entry.known()) return *known;
  return entry.keep(operand->substitute(symbol, expression));
}

bool operandHasWeakReference(const OrbaExpression* operand) {
  return operand &&
         onceInWalk(&RunSharedWalks::weakReferences, operand, [operand] { return operand->hasWeakReference(); });
}
