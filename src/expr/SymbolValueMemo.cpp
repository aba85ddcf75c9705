#include "expr/SymbolValueMemo.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "expr/OrbaExpression.h"
#include "expr/SharedNodeMemo.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/functions.h"
#include "flow/Symbol.h"
#include "util/RunState.h"

namespace {

// Marks the error of a value that leads back to its own symbol; the text shown is
// that of the kind.
constexpr char kCycleMark[] = "symbol has no value";

SymbolWalks& walks() { return symbolWalks(); }

bool walksValue(const Symbol* symbol) { return !symbol->isWeak(); }
bool walksRelocatable(const Symbol* symbol) { return !symbol->isRelocatable(); }

OrbaExpression* valueFromValue(Symbol* symbol) {
  OrbaExpression* expression = symbol->valueExpression;
  OrbaExpression* value = expression->getKind() == EK_binary
                              ? static_cast<TEBinary*>(expression)->evaluateAsValueOf(symbol)
                              : expression->evaluate();
  // A failed allocation gives no node; it stays an error of its own.
  return value ? value : TEError::kind5();
}

int8_t relocatableFromValue(Symbol* symbol) { return symbol->valueExpression->isRelocatable() ? 1 : 0; }

// The memo keeps its node; a caller may release what it is given.
OrbaExpression* copyValue(OrbaExpression* value) { return value->isShared() ? value : value->clone(); }
int8_t copyFlag(int8_t flag) { return flag; }

int8_t textFromValue(Symbol* symbol) { return mayEvaluateToString(symbol->valueExpression) ? 1 : 0; }

bool symbolMayGiveString(Symbol* symbol) {
  // Evaluation gives no value for these (TESymbol::evaluate).
  if (symbol->isWeak() || !symbol->valueExpression) return false;
  // A cycle may: its other links hold what the walk in progress has not seen yet.
  if (readsWalkedSymbol(symbol)) return true;
  return askThroughValue(symbol, walks().text, NoWalkKey{}, walksValue, textFromValue, copyFlag) > 0;
}

// The nodes met by each walk of mayEvaluateToString, one set per walk in progress: a
// walk nested in another (a value named by the tree, answered on the way) must enter
// the nodes the outer walk has entered and not yet gone through.
struct RunTextWalks {
  std::vector<std::unique_ptr<SharedNodeMemo<bool>>> met;
  std::vector<OrbaExpression*> work;
  size_t depth = 0;
};

}  // namespace

SymbolWalks::SymbolWalks() {
  // A replacement changes the values it walks: it keeps no answers between its walks.
  replaced.keeps = false;
  // Whether a value is relocatable, or may be text, turns on what it names, not on
  // where labels stand.
  relocatable.placeFree = true;
  text.placeFree = true;
  text.keepsRecent = true;
  // A value that names one symbol alone asks each of these about it once.
  values.asksSoleNameOnce = true;
  relocatable.asksSoleNameOnce = true;
  text.asksSoleNameOnce = true;
}


SymbolQuestionMemos::Use::Use(SymbolQuestionMemos& memos)
    : values_(memos.values_),
      references_(walks().references, memos.references_, NoWalkKey{}),
      weakReferences_(walks().weakReference, memos.weakReferences_, NoWalkKey{}) {}

SymbolAnswers<OrbaExpression*>& SymbolQuestionMemos::substitutionsFor(const SubstituteWalkKey& key) {
  std::unique_ptr<SymbolAnswers<OrbaExpression*>>& memo = substituted_[key];
  if (!memo) memo = std::make_unique<SymbolAnswers<OrbaExpression*>>();
  return *memo;
}

SymbolQuestionMemos::SubstituteUse::SubstituteUse(SymbolQuestionMemos& memos, Symbol* symbol,
                                                  OrbaExpression* expression)
    : substituted_(walks().substituted, memos.substitutionsFor(SubstituteWalkKey{symbol, expression}),
                   SubstituteWalkKey{symbol, expression}) {}

SymbolValueMemo::Use::Use(SymbolValueMemo& memo)
    : values_(walks().values, memo.values_, NoWalkKey{}),
      relocatable_(walks().relocatable, memo.relocatable_, NoWalkKey{}) {}

OrbaExpression* symbolCycleError() { return TEError::make(ERR_symbolHasNoValue, kCycleMark); }

bool isSymbolCycleError(const OrbaExpression* expression) {
  return expression && expression->isError() && expression->getErrorKind() == ERR_symbolHasNoValue &&
         expression->getErrorExtra() == kCycleMark;
}

OrbaExpression* evaluateSymbolValue(Symbol* symbol) {
  if (!symbol->valueExpression || !walksValue(symbol)) return TEError::kind16();
  if (readsWalkedSymbol(symbol)) return symbolCycleError();
  return askThroughValue(symbol, walks().values, NoWalkKey{}, walksValue, valueFromValue, copyValue);
}

namespace {

// Whether a node that has no operands to enter may give a string; false for a node
// that has them.
bool leafMayGiveString(OrbaExpression* node) {
  switch (node->getKind()) {
    case EK_integer:
    case EK_double:
    case EK_fract:
    case EK_error:
    case EK_section:
    case EK_lineInfo:
    case EK_unary:
    case EK_binary: return false;
    case EK_symbol: {
      Symbol* symbol = node->getSymbol();
      return !symbol || symbolMayGiveString(symbol);
    }
    case EK_tricoreFunction:
      // A half or part of a number, or an error; only the assembler's name is text.
      return node->getOperator() == FN_VEKT;
    default: return true;  // a string, a function, a relocation form
  }
}

}  // namespace

bool mayEvaluateToString(OrbaExpression* expression) {
  // A value that is one leaf (a link of a chain naming the one before) needs no walk
  // of its nodes.
  if (!expression) return false;
  if (const uint32_t kind = expression->getKind(); kind != EK_unary && kind != EK_binary)
    return leafMayGiveString(expression);
  RunTextWalks& run = runPart<RunTextWalks>();
  if (run.met.size() <= run.depth) run.met.push_back(std::make_unique<SharedNodeMemo<bool>>());
  SharedNodeMemo<bool>& met = *run.met[run.depth];
  SharedNodeMemo<bool>::Walk walk(met);
  struct Nest {
    RunTextWalks& run;
    size_t base;
    ~Nest() {
      run.work.resize(base);
      --run.depth;
    }
  } nest{run, run.work.size()};
  ++run.depth;
  std::vector<OrbaExpression*>& work = run.work;
  if (expression) work.push_back(expression);
  while (work.size() > nest.base) {
    OrbaExpression* node = work.back();
    work.pop_back();
    const uint32_t kind = node->getKind();
    if (kind != EK_unary && kind != EK_binary) {
      if (leafMayGiveString(node)) return true;
      continue;
    }
    if (kind == EK_binary && node->getOperator() == OP_concat) return true;
    SharedNodeMemo<bool>::Entry entry(met, node);
    if (entry.known()) continue;
    entry.keep(true);
    for (int32_t index = node->getArgumentCount() - 1; index >= 0; --index)
      if (OrbaExpression* argument = node->getArgument(index)) work.push_back(argument);
  }
  return false;
}

bool isSymbolValueRelocatable(Symbol* symbol) {
  if (symbol->isRelocatable()) return true;
  if (!symbol->valueExpression || readsWalkedSymbol(symbol)) return false;
  return askThroughValue(symbol, walks().relocatable, NoWalkKey{}, walksRelocatable, relocatableFromValue,
                         copyFlag) > 0;
}
