#include "expr/SymbolWalk.h"

#include <memory>

#include "expr/OrbaExpression.h"
#include "expr/SharedNodeMemo.h"
#include "util/RunState.h"

namespace {
// The nodes met by one collection: a node that two parents share (copies of a .SET
// value) names its symbols once.
struct RunNamedCollection {
  SharedNodeMemo<bool> met;
};
}  // namespace

void collectNamedSymbols(OrbaExpression* expression, std::vector<Symbol*>& symbols,
                         std::vector<OrbaExpression*>& work) {
  work.clear();
  // A value that names one symbol alone (a link of a chain) needs no walk of its nodes.
  if (expression && expression->getKind() == EK_symbol) {
    if (Symbol* symbol = expression->getSymbol()) symbols.push_back(symbol);
    return;
  }
  SharedNodeMemo<bool>& met = runPart<RunNamedCollection>().met;
  SharedNodeMemo<bool>::Walk walk(met);
  if (expression) work.push_back(expression);
  while (!work.empty()) {
    OrbaExpression* node = work.back();
    work.pop_back();
    if (node->getKind() == EK_symbol) {
      if (Symbol* symbol = node->getSymbol()) symbols.push_back(symbol);
      continue;
    }
    if (!node->hasOperands()) continue;
    SharedNodeMemo<bool>::Entry entry(met, node);
    if (entry.known()) continue;
    entry.keep(true);
    for (int32_t index = node->getArgumentCount() - 1; index >= 0; --index)
      if (OrbaExpression* argument = node->getArgument(index)) work.push_back(argument);
  }
}

namespace {
struct NamedScratch {
  std::vector<Symbol*> named;
  std::vector<OrbaExpression*> work;
};
}  // namespace

SymbolWalkCounts& makeSymbolWalkCounts() {
  return pointedRunPart<SymbolWalkCounts, &RunState::symbolWalkCounts>();
}

struct symbolwalk::SettleScratch {
  std::vector<SettleFrame> frames;
  std::vector<Symbol*> pending;
  std::vector<OrbaExpression*> work;
};

namespace {
using symbolwalk::SettleScratch;
// One set of stacks per settle in progress, the deepest last.
struct RunSettleScratch {
  std::vector<std::unique_ptr<SettleScratch>> sets;
  size_t inUse = 0;
};
SettleScratch& takeSettleScratch() {
  RunSettleScratch& run = runPart<RunSettleScratch>();
  if (run.sets.size() == run.inUse) run.sets.push_back(std::make_unique<SettleScratch>());
  return *run.sets[run.inUse++];
}
}  // namespace

symbolwalk::SettleStacks::SettleStacks() : SettleStacks(takeSettleScratch()) {}

symbolwalk::SettleStacks::SettleStacks(SettleScratch& scratch)
    : frames(scratch.frames), pending(scratch.pending), work(scratch.work) {}

symbolwalk::SettleStacks::~SettleStacks() {
  frames.clear();
  pending.clear();
  work.clear();
  --runPart<RunSettleScratch>().inUse;
}

bool symbolwalk::namesWalkedSymbol(Symbol* symbol) {
  // Asked at each value a walk enters: the few nodes of a usual value are gone through
  // in the frame; one past them is collected with its shared nodes entered once.
  constexpr size_t kInFrame = 16;
  OrbaExpression* inFrame[kInFrame];
  size_t top = 0;
  size_t entered = 0;
  bool few = true;
  OrbaExpression* value = symbol->valueExpression;
  // A value that is one symbol (a link of a chain): the one node to look at.
  if (value && value->getKind() == EK_symbol) {
    ++symbolWalkCounts().nodesLookedAt;
    const Symbol* named = value->getSymbol();
    return named && named->valueVisit;
  }
  if (value) inFrame[top++] = value;
  while (top > 0 && few) {
    OrbaExpression* node = inFrame[--top];
    ++symbolWalkCounts().nodesLookedAt;
    few = ++entered <= kInFrame;
    if (node->getKind() == EK_symbol) {
      if (Symbol* named = node->getSymbol(); named && named->valueVisit) return true;
      continue;
    }
    if (!node->hasOperands()) continue;
    for (int32_t index = node->getArgumentCount() - 1; index >= 0 && few; --index)
      if (OrbaExpression* argument = node->getArgument(index)) {
        few = top < kInFrame;
        if (few) inFrame[top++] = argument;
      }
  }
  if (few) return false;
  NamedScratch& scratch = runPart<NamedScratch>();
  scratch.named.clear();
  collectNamedSymbols(symbol->valueExpression, scratch.named, scratch.work);
  for (Symbol* named : scratch.named)
    if (named->valueVisit) return true;
  return false;
}

bool symbolwalk::valueNamesOneSymbolAlone(const Symbol* symbol) {
  const OrbaExpression* value = symbol->valueExpression;
  return value && value->getKind() == EK_symbol;
}
