// Whether a weak equate's own value leads back to itself, which no value written for it
// could stand for.
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/SymbolVersions.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"
#include "util/RunState.h"

namespace {
struct RunWeakSymbols {
  bool any = false;
};
}  // namespace

void noteWeakSymbol() { runPart<RunWeakSymbols>().any = true; }

namespace {
// What is known of weak equates' own values: whether each leads back to itself through
// weak equates, which a reference names rather than reads through. Kept until a symbol
// changes, so that a long cycle used at every link is walked once.
struct RunWeakCycles {
  enum State : uint8_t { kWalking = 1, kCycles, kEnds };
  std::unordered_map<const Symbol*, State> known;
  uint32_t change = 0;
};

// Weak still where an absolute file has settled its definition (its binding stays weak).
bool isWeakEquate(const Symbol* symbol) {
  return symbol->hasWeakBinding() && isPlacedByValue(symbol) && symbol->valueExpression;
}
}  // namespace

bool weakEquateCycles(Symbol* symbol) {
  if (!runPart<RunWeakSymbols>().any || !isWeakEquate(symbol)) return false;
  RunWeakCycles& cycles = runPart<RunWeakCycles>();
  if (cycles.change != symbolVersions().changeCount()) {
    cycles.known.clear();
    cycles.change = symbolVersions().changeCount();
  }
  if (auto found = cycles.known.find(symbol); found != cycles.known.end()) return found->second == RunWeakCycles::kCycles;
  // Depth first over the weak equates each value names, on a stack of the walk's own.
  struct Frame {
    Symbol* symbol;
    std::vector<Symbol*> next;
  };
  std::vector<Frame> stack;
  auto enter = [&](Symbol* named) {
    cycles.known[named] = RunWeakCycles::kWalking;
    const LinearValue reading = linearValueOf(named->valueExpression);
    Frame frame{named, {}};
    for (int index = 0, end = reading.end(); index < end; ++index)
      if (reading.terms[index].atom && isWeakEquate(reading.terms[index].atom)) frame.next.push_back(reading.terms[index].atom);
    if (reading.cycle) frame.next.push_back(named);
    stack.push_back(std::move(frame));
  };
  enter(symbol);
  bool cycle = false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next.empty() || cycle) {
      cycles.known[top.symbol] = cycle ? RunWeakCycles::kCycles : RunWeakCycles::kEnds;
      stack.pop_back();
      continue;
    }
    Symbol* named = top.next.back();
    top.next.pop_back();
    auto found = cycles.known.find(named);
    if (found == cycles.known.end())
      enter(named);
    else if (found->second != RunWeakCycles::kEnds)
      cycle = true;
  }
  return cycles.known[symbol] == RunWeakCycles::kCycles;
}
