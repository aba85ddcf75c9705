#include "expr/LinearValue.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "expr/OrbaExpression.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/WrapArithmetic.h"

namespace {

// The readings are asked at every difference of symbols and at every link of a chain:
// kept until a symbol value changes, so that a chain is read once.
struct RunLinearWalks {
  SymbolWalkState<LinearValue, NoWalkKey> walk;
  SymbolAnswers<LinearValue> known;
};

// Whether the symbol stands for its value; otherwise it is a term of its own. A
// section's symbol stays a term even where its section is placed at an address, so
// that a label there remains a label of its section; a weak symbol may be another
// module's at link time.
bool readsThroughValue(const Symbol* symbol) {
  return symbol->valueExpression && !symbol->isWeak() && !termSection(symbol);
}

LinearValue notLinear() { return {}; }

// A label that the layout pass under way has not placed yet.
bool placedLate(const Symbol* label) {
  return label->section && label->layoutBlock != label->section->layoutBlock;
}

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

Section* termSection(const Symbol* atom) {
  return atom->section && atom->section->sectionSymbol == atom ? atom->section : nullptr;
}

LinearValue LinearValue::number(int64_t value) {
  LinearValue result;
  result.status = kLinear;
  result.constant = value;
  return result;
}

LinearValue LinearValue::of(Symbol* atom) {
  LinearValue result;
  result.status = kLinear;
  result.count = 1;
  result.terms.put(0, {atom, atom, 1});
  return result;
}

KeptLinearValue::KeptLinearValue(const LinearValue& value)
    : constant_(value.constant), one_{}, count_(static_cast<uint32_t>(value.count)), status_(value.status),
      cycle_(value.cycle), hasLate_(value.late != 0) {
  if (count_ == 0 && !hasLate_) return;
  if (count_ == 1 && !hasLate_ && value.terms[0].coefficient >= INT32_MIN && value.terms[0].coefficient <= INT32_MAX) {
    one_ = {value.terms[0].atom, value.terms[0].witness};
    coefficient_ = static_cast<int32_t>(value.terms[0].coefficient);
    return;
  }
  // Labels not placed yet are met only while a section is laid out: their count rides
  // behind the terms rather than widening every kept reading.
  many_ = new LinearValue::Term[count_ + hasLate_];
  for (uint32_t index = 0; index < count_; ++index) many_[index] = value.terms[static_cast<int>(index)];
  if (hasLate_) many_[count_] = {nullptr, nullptr, value.late};
  onHeap_ = true;
}

KeptLinearValue::KeptLinearValue(const KeptLinearValue& other) : one_{} { copyFrom(other); }

KeptLinearValue& KeptLinearValue::operator=(const KeptLinearValue& other) {
  if (this != &other) {
    drop();
    copyFrom(other);
  }
  return *this;
}

void KeptLinearValue::copyFrom(const KeptLinearValue& other) {
  constant_ = other.constant_;
  hasLate_ = other.hasLate_;
  coefficient_ = other.coefficient_;
  status_ = other.status_;
  cycle_ = other.cycle_;
  count_ = other.count_;
  onHeap_ = other.onHeap_;
  if (onHeap_) {
    many_ = new LinearValue::Term[count_ + hasLate_];
    std::copy(other.many_, other.many_ + count_ + hasLate_, many_);
  } else {
    one_ = other.one_;
  }
}

void KeptLinearValue::drop() {
  if (onHeap_) delete[] many_;
  onHeap_ = false;
  hasLate_ = false;
  count_ = 0;
  one_ = {};
}

KeptLinearValue::operator LinearValue() const {
  LinearValue value;
  value.status = static_cast<LinearValue::Status>(status_);
  value.cycle = cycle_;
  value.count = static_cast<int>(count_);
  value.constant = constant_;
  if (hasLate_) value.late = static_cast<int64_t>(many_[count_].coefficient);
  if (onHeap_)
    for (uint32_t index = 0; index < count_; ++index) value.terms.put(static_cast<int>(index), many_[index]);
  else if (count_ == 1)
    value.terms.put(0, {one_.atom, one_.witness, coefficient_});
  return value;
}

namespace {
// What a kept reading can count (KeptLinearValue).
constexpr int kMostTerms = (1 << 24) - 1;
}  // namespace

bool LinearValue::add(const LinearValue& other, Coefficient factor) {
  if (status != kLinear || other.status != kLinear) {
    status = kNotLinear;
    return false;
  }
  cycle = cycle || other.cycle;
  constant = wrapAdd(constant, wrapMul(other.constant, static_cast<int64_t>(factor)));
  late = wrapAdd(late, wrapMul(other.late, static_cast<int64_t>(factor)));
  for (int index = 0; index < other.count; ++index) {
    const Term& term = other.terms[index];
    Coefficient coefficient = 0;
    if (__builtin_mul_overflow(term.coefficient, factor, &coefficient)) {
      status = kNotLinear;
      return false;
    }
    int found = 0;
    while (found < count && terms[found].atom != term.atom) ++found;
    if (found < count) {
      Term& known = terms[found];
      if (__builtin_add_overflow(known.coefficient, coefficient, &known.coefficient)) {
        status = kNotLinear;
        return false;
      }
      if (!known.witness) known.witness = term.witness;
      if (known.coefficient == 0) {
        terms[found] = terms[count - 1];
        terms.shrinkTo(--count);
      }
    } else if (coefficient != 0) {
      if (count == kMostTerms) {
        status = kNotLinear;
        return false;
      }
      terms.put(count++, {term.atom, term.witness, coefficient});
    }
  }
  return true;
}

namespace {

int sign(LinearValue::Coefficient value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// Where a defined weak label lies in this module: its section's term once plus its
// offset. False for any other symbol.
bool weakLabelPlace(Symbol* atom, LinearValue& place) {
  if (!isDefinedWeakLabel(atom) || atom->valueVisit || termSection(atom)) return false;
  place = linearValueOf(atom->valueExpression);
  if (placedLate(atom)) place.late = 1;
  const LinearValue::Term* term = place.single();
  return term && !place.cycle && termSection(term->atom) == atom->section;
}

// The number a term stands for: the address of a placed section.
bool termNumber(Symbol* atom, int64_t& number) { return placedStart(termSection(atom), number); }

}  // namespace

bool placedStart(const Section* section, int64_t& start) {
  if (!section || !section->hasAddress) return false;
  Symbol* own = section->sectionSymbol;
  if (!own || !own->valueExpression || own->isWeak()) return false;
  OrbaExpression* value = evaluateSymbolValue(own);
  if (!value || value->getKind() != EK_integer) return false;
  start = value->getInteger();
  return true;
}

LinearValue settleForUse(const LinearValue& reading) {
  if (reading.status != LinearValue::kLinear) return reading;
  int weakCount = 0;
  for (int index = 0; index < reading.count; ++index)
    if (isDefinedWeakLabel(reading.terms[index].atom)) ++weakCount;
  if (weakCount == 0) return reading;
  // Per section of the weak labels: w, the net coefficient of its weak labels, against
  // o, that of its own term.
  struct Place {
    int term;
    LinearValue at;
  };
  std::vector<Place> places;
  places.reserve(static_cast<size_t>(weakCount));
  for (int index = 0; index < reading.count; ++index) {
    LinearValue at;
    if (weakLabelPlace(reading.terms[index].atom, at)) places.push_back({index, at});
  }
  auto sectionTermOf = [](const Place& place) { return place.at.terms[0].atom; };
  std::vector<Symbol*> placedSections;
  for (const Place& place : places) {
    Symbol* section = sectionTermOf(place);
    if (std::find(placedSections.begin(), placedSections.end(), section) != placedSections.end()) continue;
    LinearValue::Coefficient weak = 0;
    for (const Place& other : places)
      if (sectionTermOf(other) == section) weak += reading.terms[other.term].coefficient;
    LinearValue::Coefficient others = 0;
    for (int index = 0; index < reading.count; ++index)
      if (reading.terms[index].atom == section) others = reading.terms[index].coefficient;
    if (weak == 0 || (others != 0 && sign(others) != sign(weak))) placedSections.push_back(section);
  }
  if (placedSections.empty()) return reading;
  LinearValue result = reading;
  for (const Place& place : places) {
    if (std::find(placedSections.begin(), placedSections.end(), sectionTermOf(place)) == placedSections.end())
      continue;
    const LinearValue::Term& term = reading.terms[place.term];
    LinearValue::Coefficient coefficient = term.coefficient;
    LinearValue weakTerm = LinearValue::of(term.atom);
    result.add(weakTerm, -coefficient);
    result.add(place.at, coefficient);
  }
  return result;
}

ValueUse useOf(const LinearValue& reading) {
  ValueUse use;
  if (reading.status != LinearValue::kLinear) return use;
  use.cycle = reading.cycle;
  LinearValue value = settleForUse(reading);
  if (value.status != LinearValue::kLinear) return use;
  for (int index = 0; index < value.count && !use.keepsWeakLabel; ++index)
    use.keepsWeakLabel = isDefinedWeakLabel(value.terms[index].atom);
  if (reading.cycle) return use;
  use.late = value.late;
  if (const LinearValue::Term* term = value.single()) {
    // A label of a placed section alone stays a label of its section.
    use.kind = ValueUse::kOneTerm;
    use.term = *term;
    use.number = value.constant;
    return use;
  }
  // Labels of placed sections are their addresses beside anything else.
  int64_t number = value.constant;
  const LinearValue::Term* left = nullptr;
  bool more = false;
  for (int index = 0; index < value.count; ++index) {
    const LinearValue::Term& term = value.terms[index];
    int64_t address = 0;
    if (termNumber(term.atom, address)) {
      number = wrapAdd(number, wrapMul(address, static_cast<int64_t>(term.coefficient)));
    } else if (left || term.coefficient != 1) {
      more = true;
    } else {
      left = &term;
    }
  }
  use.number = number;
  if (more) {
    use.kind = ValueUse::kMore;
  } else if (left) {
    use.kind = ValueUse::kOneTerm;
    use.term = *left;
  } else {
    use.kind = ValueUse::kNumber;
  }
  return use;
}

LinearValue linearValueOf(OrbaExpression* expression) {
  if (!expression) return notLinear();
  switch (expression->getKind()) {
    case EK_integer: return LinearValue::number(expression->getInteger());
    case EK_symbol: return linearValueOfSymbol(expression->getSymbol());
    case EK_unary: {
      int32_t op = expression->getOperator();
      if (op != OP_negate && op != OP_plus) break;
      LinearValue result = LinearValue::number(0);
      result.add(linearValueOf(expression->getArgument(0)), op == OP_negate ? -1 : 1);
      return result;
    }
    case EK_binary: {
      int32_t op = expression->getOperator();
      LinearValue left = linearValueOf(expression->getArgument(0));
      LinearValue right = linearValueOf(expression->getArgument(1));
      if (op == OP_add || op == OP_subtract) {
        left.add(right, op == OP_add ? 1 : -1);
        return left;
      }
      if (op == OP_multiply && left.isNumber() && right.status == LinearValue::kLinear) {
        LinearValue result = LinearValue::number(0);
        result.add(right, left.constant);
        result.cycle = result.cycle || left.cycle;
        return result;
      }
      if (op == OP_multiply && right.isNumber() && left.status == LinearValue::kLinear) {
        LinearValue result = LinearValue::number(0);
        result.add(left, right.constant);
        result.cycle = result.cycle || right.cycle;
        return result;
      }
      LinearValue result = foldNumbers(op, left, right);
      result.cycle = left.cycle || right.cycle;
      return result;
    }
    case EK_double:
    case EK_fract:
    case EK_string:
    case EK_error:
    case EK_section:
    case EK_lineInfo: return notLinear();
    default: break;
  }
  return fromEvaluation(expression);
}

LinearValue linearValueOfSymbol(Symbol* symbol) {
  if (!symbol) return notLinear();
  if (!readsThroughValue(symbol)) return LinearValue::of(symbol);
  if (symbol->valueVisit) {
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
        LinearValue value = linearValueOf(named->valueExpression);
        // A label is what a value of its section is best written with.
        if (value.count == 1 && !isPlacedByValue(named) && !named->isSectionByValue()) {
          value.terms[0].witness = named;
          if (placedLate(named)) value.late = wrapAdd(value.late, 1);
        }
        return value;
      },
      [](const LinearValue& value) { return value; });
}

bool evaluatedNumber(const ValueUse& use, int64_t& number) {
  if (use.kind == ValueUse::kNumber) {
    number = use.number;
    return true;
  }
  int64_t address = 0;
  if (use.kind != ValueUse::kOneTerm || !termNumber(use.term.atom, address)) return false;
  number = wrapAdd(use.number, address);
  return true;
}

bool linearNumber(const LinearValue& reading, int64_t& number, bool& cycle) {
  if (reading.cycle) cycle = true;
  return evaluatedNumber(useOf(reading), number);
}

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
    LinearValue reading = linearValueOf(named->valueExpression);
    Frame frame{named, {}};
    for (int index = 0; index < reading.count; ++index)
      if (isWeakEquate(reading.terms[index].atom)) frame.next.push_back(reading.terms[index].atom);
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
  while (OrbaExpression* node = pop()) {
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

OrbaExpression* writtenForm(const LinearValue& reading) {
  ValueUse use = useOf(reading);
  if (use.kind == ValueUse::kNumber) return TEInteger::create(use.number);
  if (use.kind != ValueUse::kOneTerm) return nullptr;
  // Written as the label the term came with, so that it goes out as that label written
  // in place with the number would.
  Symbol* label = use.term.witness;
  LinearValue own = linearValueOfSymbol(label);
  const LinearValue::Term* ownTerm = own.single();
  if (!label || !ownTerm || ownTerm->atom != use.term.atom || own.cycle) return nullptr;
  OrbaExpression* reference = TESymbol::create(label);
  int64_t offset = wrapSub(use.number, own.constant);
  if (offset == 0) return reference;
  return new TEBinary(OP_add, reference, TEInteger::create(offset));
}

OrbaExpression* plainestForm(OrbaExpression* expression) {
  if (!expression) return nullptr;
  uint32_t kind = expression->getKind();
  if (kind == EK_integer) return nullptr;
  bool plainShape = kind == EK_symbol || (kind == EK_binary && expression->getOperator() == OP_add &&
                                          expression->getArgument(0)->getKind() == EK_symbol &&
                                          expression->getArgument(1)->getKind() == EK_integer);
  if (plainShape && expression->countSymbolReferences() <= 1) return nullptr;
  return writtenForm(linearValueOf(expression));
}

OrbaExpression* oneRecordForm(OrbaExpression* expression) {
  if (!expression || expression->getKind() == EK_integer) return nullptr;
  return writtenForm(linearValueOf(expression));
}
