// The reading walk: an expression tree, with the values of the symbols it names, read
// into one sum of terms.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/ReadingInternals.h"
#include "expr/SharedNodeMemo.h"
#include "expr/SharedWalks.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolVersions.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/WrapArithmetic.h"

bool placedLate(const Symbol* label) {
  return label->section && label->layoutBlock != label->section->layoutBlock;
}

namespace {

// The readings are asked at every difference of symbols and at every link of a chain:
// kept until a symbol value changes, so that a chain is read once.
struct RunLinearWalks {
  SymbolWalkState<LinearValue, NoWalkKey> walk;
  SymbolAnswers<LinearValue> known;
};

// The sums of parts that symbols' values read as, while whatever holds them (the next
// link of a chain, a use) keeps them: read anew while the symbol stays as it was, a
// value is the same sum, whose gathered labels, or the label found to bring a section's
// term back before they went on, a use reads. A new sum over the same parts would find
// their labels handed on and merge every term below it. Weak: a sum no one else holds
// goes, with whatever its uses merged.
struct RunNamedSums {
  struct Entry {
    std::weak_ptr<const LinearValue::Sum> sum;
    uint32_t generation;
    uint32_t version;
    int64_t constant;
    int64_t late;
  };
  std::unordered_map<const Symbol*, Entry> entries;
};

void noteNamedSum(Symbol* symbol, const LinearValue& value) {
  SymbolVersions& versions = symbolVersions();
  versions.watch(symbol);
  runPart<RunNamedSums>().entries[symbol] = {value.sum, versions.generation(), versions.version(symbol),
                                             value.constant, value.late};
}

}  // namespace

// Only a value that read no walk around it is kept, so none is marked as a cycle.
bool namedSumOf(const Symbol* symbol, LinearValue& value) {
  RunNamedSums& named = runPart<RunNamedSums>();
  auto found = named.entries.find(symbol);
  if (found == named.entries.end()) return false;
  const RunNamedSums::Entry& entry = found->second;
  const SymbolVersions& versions = symbolVersions();
  if (entry.generation != versions.generation() || entry.version != versions.version(symbol)) return false;
  std::shared_ptr<const LinearValue::Sum> sum = entry.sum.lock();
  if (!sum) return false;
  value = LinearValue();
  value.status = LinearValue::kLinear;
  value.constant = entry.constant;
  value.late = entry.late;
  value.sum = std::move(sum);
  return true;
}

namespace {

// Whether the symbol stands for its value; otherwise it is a term of its own. A
// section's symbol stays a term even where its section is placed at an address, so
// that a label there remains a label of its section; a weak symbol may be another
// module's at link time.
bool readsThroughValue(const Symbol* symbol) {
  return symbol->valueExpression && !symbol->isWeak() && !termSection(symbol);
}

LinearValue notLinear() { return {}; }

LinearValue fromEvaluation(OrbaExpression* expression) {
  OrbaExpression* value = expression->evaluate();
  if (!value || value->getKind() != EK_integer) return notLinear();
  return LinearValue::number(value->getInteger());
}

// Two operands that are numbers, by this reading, under an operator that is not a sum.
LinearValue foldNumbers(int32_t op, const LinearValue& left, const LinearValue& right) {
  int64_t a = 0;
  int64_t b = 0;
  bool cycle = false;
  if (!linearNumber(left, a, cycle) || !linearNumber(right, b, cycle)) return notLinear();
  OrbaExpression* folded = foldIntegerOperation(op, a, b);
  if (!folded || folded->getKind() != EK_integer) return notLinear();
  return LinearValue::number(folded->getInteger());
}

}  // namespace

namespace {

// The reading of a node that has no operands to read first, or whose operands the
// reading does not enter.
LinearValue leafReading(OrbaExpression* node) {
  if (!node) return notLinear();
  switch (node->getKind()) {
    case EK_integer: return LinearValue::number(node->getInteger());
    case EK_symbol: return readingOfSymbol(node->getSymbol());
    case EK_double:
    case EK_fract:
    case EK_string:
    case EK_error:
    case EK_section:
    case EK_lineInfo: return notLinear();
    default: return fromEvaluation(node);
  }
}

// The reading of a leaf added or taken away: a string there is the number it packs into,
// as a sum folds it, unless it is too long to be one.
LinearValue summedLeafReading(OrbaExpression* node) {
  if (!node || node->getKind() != EK_string) return leafReading(node);
  bool failed = false;
  int64_t packed = stringToInteger(node, EK_string, failed);
  return failed ? notLinear() : LinearValue::number(packed);
}

// Whether the reading enters the node's operands: a sign, a sum, a difference, and any
// other binary operator over numbers.
bool readsOperands(OrbaExpression* node) {
  if (!node) return false;
  if (node->getKind() == EK_binary) return true;
  if (node->getKind() != EK_unary) return false;
  int32_t op = node->getOperator();
  return op == OP_negate || op == OP_plus;
}

// Multiplies a reading by a number in place; a term whose coefficient wraps to 0 drops
// out, the others keep their order. False when a term dropped, which moves the rest
// (and closes the empty places).
bool scale(LinearValue& value, LinearValue::Coefficient factor) {
  if (factor == 0 && !value.sum && value.terms.tree()) {
    // Every term drops out.
    const bool cycle = value.cycle;
    value = LinearValue::number(0);
    value.cycle = cycle;
    return false;
  }
  if (value.sum || value.terms.tree()) {
    // A sum of parts, or a long value, taken a number of times: one part more, so that
    // the link costs what its text adds, not the length of the value.
    value = LinearValue::ofSum(LinearValue::number(0), value, factor);
    return false;
  }
  value.constant = wrapMul(value.constant, factor);
  value.late = wrapMul(value.late, factor);
  const int end = value.end();
  bool drops = false;
  for (int index = 0; index < end && !drops; ++index)
    drops = value.terms[index].atom && wrapMul(value.terms[index].coefficient, factor) == 0;
  // Where none drops every term keeps its place, empty places too.
  int kept = 0;
  for (int index = 0; index < end; ++index) {
    LinearValue::Term term = value.terms[index];
    if (!term.atom) continue;
    term.coefficient = wrapMul(term.coefficient, factor);
    if (term.coefficient == 0) continue;
    value.terms.put(drops ? kept : index, term);
    ++kept;
  }
  if (!drops) return true;
  value.count = kept;
  value.terms.shrinkTo(kept);
  return false;
}

// Reads an expression tree in post-order on stacks of the run's own: a tree as deep as
// the program made it (a chain of equates expanded in place) costs heap, not stack. The
// stacks are kept between readings, so that a reading asked at every use of such a
// tree does not grow them again; a reading that starts inside another (a symbol's value
// read for one of its leaves) works above the entries of the outer one. Each partial
// sum keeps an index of its terms once it is long, so that a long sum costs its terms
// once.
struct ReadingFrame {
  OrbaExpression* node;
  bool operandsRead;
  uint64_t walkedReads = 0;  // when the node was entered (SharedNodeMemo::keep)
  bool summed = false;       // an operand of a sum or a difference
};
struct ReadingSlot {
  LinearValue value;
  std::unique_ptr<TermIndex> index;
  int64_t scanned = 0;  // terms compared or indexed by the finds of adds into the value
};
struct RunReadingStacks {
  std::vector<ReadingFrame> frames;
  std::vector<ReadingSlot> values;
  // The readings of the operators read so far in the walk: a value whose copies share
  // their operands is read once per node, not once per path.
  SharedNodeMemo<LinearValue> shared;
};

class ReadingWalk {
 public:
  ReadingWalk() : stacks_(runPart<RunReadingStacks>()), frameBase_(stacks_.frames.size()) {}

  LinearValue read(OrbaExpression* expression) {
    std::vector<ReadingFrame>& frames = stacks_.frames;
    std::vector<ReadingSlot>& values = stacks_.values;
    SharedNodeMemo<LinearValue>::Walk walk(stacks_.shared);
    frames.push_back({expression, false});
    while (frames.size() > frameBase_) {
      ReadingFrame& frame = frames.back();
      OrbaExpression* node = frame.node;
      if (!readsOperands(node)) {
        const bool summed = frame.summed;
        frames.pop_back();
        // A symbol's reading may read other values on these stacks first.
        LinearValue leaf = summed ? summedLeafReading(node) : leafReading(node);
        values.push_back({std::move(leaf), nullptr, 0});
        continue;
      }
      if (!frame.operandsRead) {
        if (const LinearValue* known = stacks_.shared.find(node)) {
          LinearValue reading = *known;
          frames.pop_back();
          values.push_back({std::move(reading), nullptr, 0});
          continue;
        }
        frame.operandsRead = true;
        frame.walkedReads = SharedNodeMemo<LinearValue>::walkedReads();
        // The first operand is read first, as the value is written.
        const bool sum = node->getKind() == EK_binary &&
                         (node->getOperator() == OP_add || node->getOperator() == OP_subtract);
        if (node->getKind() == EK_binary) frames.push_back({node->getArgument(1), false, 0, sum});
        frames.push_back({node->getArgument(0), false, 0, sum});
        continue;
      }
      uint64_t walkedReads = frame.walkedReads;
      frames.pop_back();
      if (node->getKind() == EK_unary)
        combineSign(node->getOperator());
      else
        combineBinary(node->getOperator());
      stacks_.shared.keep(node, values.back().value, walkedReads);
    }
    LinearValue result = std::move(values.back().value);
    values.pop_back();
    return result;
  }

 private:
  // Adds into the reading on top of the stack. Finding each term added through findTerm
  // is cheapest for a few sums added to a long reading (a link of a chain adding a
  // label, the value of a .SET counter's hidden equate adding its terms to the one
  // before): the reading's tree keeps the index of its long terms. An index of the
  // slot's own pays once the scans of a short reading's terms add up to a few times its
  // terms (a long sum written in place, adding a leaf at each node).
  static void addInto(ReadingSlot& slot, const LinearValue& added, LinearValue::Coefficient factor) {
    // A sum of parts that a use had to merge goes on from its merged terms: its parts'
    // sums did not decide that use, and would not decide the next either.
    if (slot.value.sum && slot.value.sum->merged) slot.value = LinearValue(slot.value.flat());
    const LinearValue& other = added.sum && added.sum->merged ? added.flat() : added;
    // A long value, or anything added to a sum of parts, is kept as a part of its own:
    // the sum costs what the link adds, not the length of what it adds.
    if (slot.value.status == LinearValue::kLinear && other.status == LinearValue::kLinear &&
        (slot.value.sum || other.sum || other.terms.tree())) {
      slot.value = LinearValue::ofSum(std::move(slot.value), other, factor);
      slot.index.reset();
      return;
    }
    if (!slot.index && slot.value.status == LinearValue::kLinear) {
      slot.scanned += findWork(slot.value, other.count);
      if (slot.scanned > kScanWork + 4 * static_cast<int64_t>(slot.value.count + other.count))
        slot.index = std::make_unique<TermIndex>(slot.value);
    }
    addTerms(slot.value, other, factor, slot.index.get());
  }

  void combineSign(int32_t op) {
    // 0 + x or 0 - x: a value that is no sum of terms keeps no mark of a cycle.
    LinearValue& value = stacks_.values.back().value;
    if (value.status != LinearValue::kLinear) {
      value = notLinear();
      stacks_.values.back().index.reset();
      return;
    }
    if (op == OP_negate && !scale(value, -1)) stacks_.values.back().index.reset();
  }

  void combineBinary(int32_t op) {
    std::vector<ReadingSlot>& values = stacks_.values;
    ReadingSlot right = std::move(values.back());
    values.pop_back();
    if (op == OP_add || op == OP_subtract) {
      addInto(values.back(), right.value, op == OP_add ? 1 : -1);
      return;
    }
    // Whether a sum of parts is a number may read other values on these stacks, which
    // may move them: asked before the left operand is held.
    const bool leftNumber = op == OP_multiply && values.back().value.isNumber();
    const bool rightNumber = op == OP_multiply && !leftNumber && right.value.isNumber();
    ReadingSlot& left = values.back();
    if (leftNumber && right.value.status == LinearValue::kLinear) {
      bool cycle = left.value.cycle;
      if (!scale(right.value, left.value.constant)) right.index.reset();
      right.value.cycle = right.value.cycle || cycle;
      left = std::move(right);
      return;
    }
    if (rightNumber && left.value.status == LinearValue::kLinear) {
      if (!scale(left.value, right.value.constant)) left.index.reset();
      left.value.cycle = left.value.cycle || right.value.cycle;
      return;
    }
    // Folding may read other values on these stacks: the left operand leaves them first.
    LinearValue leftValue = std::move(left.value);
    values.pop_back();
    LinearValue folded = foldNumbers(op, leftValue, right.value);
    folded.cycle = leftValue.cycle || right.value.cycle;
    values.push_back({std::move(folded), nullptr, 0});
  }

  RunReadingStacks& stacks_;
  size_t frameBase_;
};

}  // namespace

LinearValue readingOf(OrbaExpression* expression) {
  // Leaves, the most of what is read, need no walk.
  if (!readsOperands(expression)) return leafReading(expression);
  return ReadingWalk().read(expression);
}

LinearValue linearValueOf(OrbaExpression* expression) {
  LinearValue reading = readingOf(expression);
  if (reading.sum) return reading.flat();
  return reading;
}

LinearValue linearValueOfSymbol(Symbol* symbol) {
  LinearValue reading = readingOfSymbol(symbol);
  if (reading.sum) return reading.flat();
  return reading;
}

LinearValue readingOfSymbol(Symbol* symbol) {
  if (!symbol) return notLinear();
  if (!readsThroughValue(symbol)) return LinearValue::of(symbol);
  if (readsWalkedSymbol(symbol)) {
    // The value leads back to this symbol: a term of its own, marked, so that a
    // difference that cancels it still gives no number.
    LinearValue result = LinearValue::of(symbol);
    result.cycle = true;
    return result;
  }
  RunLinearWalks& walks = runPart<RunLinearWalks>();
  SymbolAnswersUse<LinearValue, NoWalkKey> use(walks.walk, walks.known, NoWalkKey{});
  return askThroughValue(
      symbol, walks.walk, NoWalkKey{}, readsThroughValue,
      [](Symbol* named) {
        LinearValue value;
        if (namedSumOf(named, value)) return value;
        const SymbolWalkCounts& counts = symbolWalkCounts();
        const uint64_t walkedReads = counts.walkedReads;
        const uint64_t contextReads = counts.contextReads;
        value = readingOf(named->valueExpression);
        // A label is what a value of its section is best written with.
        if (value.sum && !isPlacedByValue(named) && !named->isSectionByValue()) value = value.flat();
        if (value.sum) value.sum->named = true;
        // A value that read the walk around it (a cycle) is its symbol's only there.
        if (value.sum && value.status == LinearValue::kLinear && value.count == 0 && !value.terms.tree() &&
            !value.cycle && counts.walkedReads == walkedReads && counts.contextReads == contextReads)
          noteNamedSum(named, value);
        if (value.count == 1 && !isPlacedByValue(named) && !named->isSectionByValue()) {
          LinearValue::Term term = value.terms[0];
          term.witness = named;
          value.terms.put(0, term);
          if (placedLate(named)) value.late = wrapAdd(value.late, 1);
        }
        return value;
      },
      [](const LinearValue& value) { return value; });
}

bool linearReadingOfSymbol(Symbol* symbol, LinearValue& reading) {
  if (symbol && readsThroughValue(symbol) && !symbol->valueVisit) {
    RunLinearWalks& walks = runPart<RunLinearWalks>();
    SymbolAnswersUse<LinearValue, NoWalkKey> use(walks.walk, walks.known, NoWalkKey{});
    if (const KeptLinearValue* kept = keptAnswerOfWalk(symbol, walks.walk, NoWalkKey{})) {
      if (!kept->isLinear()) return false;
      reading = *kept;
      return true;
    }
  }
  LinearValue read = readingOfSymbol(symbol);
  if (read.status != LinearValue::kLinear) return false;
  reading = std::move(read);
  return true;
}

namespace {

// The symbols a tree names, counted on every path and capped at two, with each node that
// two parents share entered once: a value whose copies share their operands (a .SET
// that names itself) has few nodes and a number of paths that doubles at each copy.
struct RunNamedCounts {
  SharedNodeMemo<uint8_t> counts;
};

uint8_t namedOnEveryPath(OrbaExpression* root) {
  SharedNodeMemo<uint8_t>& memo = runPart<RunNamedCounts>().counts;
  SharedNodeMemo<uint8_t>::Walk walk(memo);
  // Counting reads no symbol's value: every count holds wherever its node is reached.
  const uint64_t walkedReads = SharedNodeMemo<uint8_t>::walkedReads();
  struct Frame {
    OrbaExpression* node;
    int32_t next;
    uint8_t count;
  };
  std::vector<Frame> frames = {{root, 0, root->getKind() == EK_symbol ? uint8_t{1} : uint8_t{0}}};
  uint8_t result = 0;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.count < 2 && frame.node->hasOperands() && frame.next < frame.node->getArgumentCount()) {
      OrbaExpression* argument = frame.node->getArgument(frame.next++);
      if (!argument) continue;
      if (const uint8_t* known = memo.find(argument)) {
        frame.count = static_cast<uint8_t>(std::min(2, frame.count + *known));
        continue;
      }
      frames.push_back({argument, 0, argument->getKind() == EK_symbol ? uint8_t{1} : uint8_t{0}});
      continue;
    }
    const uint8_t count = frame.count;
    const OrbaExpression* node = frame.node;
    frames.pop_back();
    if (count >= 2) return 2;
    memo.keep(node, count, walkedReads);
    if (frames.empty())
      result = count;
    else
      frames.back().count = static_cast<uint8_t>(std::min(2, frames.back().count + count));
  }
  return result;
}

}  // namespace

bool namesTwoSymbols(OrbaExpression* expression) {
  // Asked at every sum and difference evaluated: the few operands of a usual tree stay
  // in a small array of the frame's own; a long sum spills to the heap.
  constexpr size_t kInFrame = 16;
  OrbaExpression* inFrame[kInFrame];
  std::vector<OrbaExpression*> spilled;
  size_t top = 0;
  auto push = [&](OrbaExpression* node) {
    if (top < kInFrame)
      inFrame[top++] = node;
    else
      spilled.push_back(node);
  };
  auto pop = [&]() -> OrbaExpression* {
    if (!spilled.empty()) {
      OrbaExpression* node = spilled.back();
      spilled.pop_back();
      return node;
    }
    return top ? inFrame[--top] : nullptr;
  };
  if (expression) push(expression);
  int named = 0;
  // Past a few hundred nodes the tree may be a value whose copies share their operands:
  // the rest is counted with each shared node entered once.
  constexpr int kFewNodes = 256;
  int entered = 0;
  while (OrbaExpression* node = pop()) {
    ++symbolWalkCounts().nodesEntered;
    if (++entered > kFewNodes) return namedOnEveryPath(expression) >= 2;
    if (node->getKind() == EK_symbol) {
      if (++named == 2) return true;
      continue;
    }
    if (!node->hasOperands()) continue;
    for (int32_t index = node->getArgumentCount() - 1; index >= 0; --index)
      if (OrbaExpression* argument = node->getArgument(index)) push(argument);
  }
  return false;
}

void openReadingWalks() {
  runPart<RunReadingStacks>().shared.open();
  runPart<RunNamedCounts>().counts.open();
}

void closeReadingWalks() {
  runPart<RunNamedCounts>().counts.close();
  runPart<RunReadingStacks>().shared.close();
}
