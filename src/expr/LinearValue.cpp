#include "expr/LinearValue.h"

#include <algorithm>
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


// The number a term stands for: the address of a placed section.
bool termNumber(Symbol* atom, int64_t& number) {
  if (!termSection(atom) || !atom->valueExpression || atom->isWeak()) return false;
  OrbaExpression* value = evaluateSymbolValue(atom);
  if (!value || value->getKind() != EK_integer) return false;
  number = value->getInteger();
  return true;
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
  result.terms[0] = {atom, atom, 1};
  return result;
}

KeptLinearValue::KeptLinearValue(const LinearValue& value)
    : constant_(value.constant), one_{}, status_(value.status), cycle_(value.cycle), count_(value.count) {
  if (count_ == 0) return;
  const LinearValue::Term& first = value.terms[0];
  if (count_ == 1 && first.coefficient >= INT32_MIN && first.coefficient <= INT32_MAX) {
    one_ = {first.atom, first.witness};
    coefficient_ = static_cast<int32_t>(first.coefficient);
    return;
  }
  many_ = new LinearValue::Term[count_];
  std::copy(value.terms, value.terms + count_, many_);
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
  coefficient_ = other.coefficient_;
  status_ = other.status_;
  cycle_ = other.cycle_;
  count_ = other.count_;
  onHeap_ = other.onHeap_;
  if (onHeap_) {
    many_ = new LinearValue::Term[count_];
    std::copy(other.many_, other.many_ + count_, many_);
  } else {
    one_ = other.one_;
  }
}

void KeptLinearValue::drop() {
  if (onHeap_) delete[] many_;
  onHeap_ = false;
  count_ = 0;
  one_ = {};
}

KeptLinearValue::operator LinearValue() const {
  LinearValue value;
  value.status = status_;
  value.cycle = cycle_;
  value.count = count_;
  value.constant = constant_;
  if (onHeap_)
    std::copy(many_, many_ + count_, value.terms);
  else if (count_ == 1)
    value.terms[0] = {one_.atom, one_.witness, coefficient_};
  return value;
}

bool LinearValue::add(const LinearValue& other, int64_t factor) {
  if (status != kLinear || other.status != kLinear) {
    status = kNotLinear;
    return false;
  }
  cycle = cycle || other.cycle;
  constant = wrapAdd(constant, wrapMul(other.constant, factor));
  for (int index = 0; index < other.count; ++index) {
    const Term& term = other.terms[index];
    int64_t coefficient = wrapMul(term.coefficient, factor);
    int found = 0;
    while (found < count && terms[found].atom != term.atom) ++found;
    if (found < count) {
      terms[found].coefficient = wrapAdd(terms[found].coefficient, coefficient);
      if (!terms[found].witness) terms[found].witness = term.witness;
      if (terms[found].coefficient == 0) terms[found] = terms[--count];
    } else if (coefficient != 0) {
      if (count == kMaxTerms) {
        status = kNotLinear;
        return false;
      }
      terms[count++] = {term.atom, term.witness, coefficient};
    }
  }
  return true;
}

namespace {

// A coefficient's size, for INT64_MIN too.
uint64_t magnitude(int64_t value) { return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value); }

// Where a defined weak label lies in this module: its section's term once plus its
// offset. False for any other symbol.
bool weakLabelPlace(Symbol* atom, LinearValue& place) {
  if (!isDefinedWeakLabel(atom) || atom->valueVisit || termSection(atom)) return false;
  place = linearValueOf(atom->valueExpression);
  const LinearValue::Term* term = place.single();
  return term && !place.cycle && termSection(term->atom) == atom->section;
}

}  // namespace

void LinearValue::placeWeakLabels() {
  if (status != kLinear) return;
  LinearValue places[kMaxTerms];
  bool weak[kMaxTerms] = {};
  bool any = false;
  for (int index = 0; index < count; ++index) {
    weak[index] = weakLabelPlace(terms[index].atom, places[index]);
    any = any || weak[index];
  }
  if (!any) return;
  // Within a section, a weak label less another place of it is a distance, a number;
  // what is left of the weak labels once such pairs are taken out stays a weak label,
  // which another module may define instead: `wl_end - wl` is a number, `wl` and
  // `wl + wl - wl_end` are wl plus a number, `wl + lab` stays wl beside lab's place, and
  // `wl_end - wl + lab` is a place of lab's section. kept[index] is how many times a
  // weak term stays a term of its own.
  int64_t kept[kMaxTerms] = {};
  bool settled[kMaxTerms] = {};
  for (int index = 0; index < count; ++index) {
    if (!weak[index] || settled[index]) continue;
    Symbol* sectionTerm = places[index].terms[0].atom;
    int64_t others = 0;
    int64_t weakOnes = 0;
    for (int other = 0; other < count; ++other) {
      if (terms[other].atom == sectionTerm)
        others = wrapAdd(others, terms[other].coefficient);
      else if (weak[other] && places[other].terms[0].atom == sectionTerm)
        weakOnes = wrapAdd(weakOnes, terms[other].coefficient);
    }
    // Weak labels taken both ways pair among themselves; the other places pair with
    // what is left of them only when taken the other way.
    int64_t left = weakOnes;
    if (others != 0 && (others > 0) != (weakOnes > 0))
      left = magnitude(weakOnes) > magnitude(others) ? wrapAdd(weakOnes, others) : 0;
    // The weak labels that lean the way of the leftover keep it, the first first.
    for (int other = index; other < count; ++other) {
      if (!weak[other] || places[other].terms[0].atom != sectionTerm) continue;
      settled[other] = true;
      int64_t coefficient = terms[other].coefficient;
      if (left == 0 || (coefficient > 0) != (left > 0)) continue;
      kept[other] = left > 0 ? std::min(coefficient, left) : std::max(coefficient, left);
      left = wrapSub(left, kept[other]);
    }
  }
  LinearValue result = number(constant);
  result.cycle = cycle;
  for (int index = 0; index < count; ++index) {
    int64_t stays = weak[index] ? kept[index] : terms[index].coefficient;
    if (stays == 0) continue;
    LinearValue term = of(terms[index].atom);
    term.terms[0].witness = terms[index].witness;
    result.add(term, stays);
  }
  for (int index = 0; index < count; ++index)
    if (weak[index] && terms[index].coefficient != kept[index])
      result.add(places[index], wrapSub(terms[index].coefficient, kept[index]));
  *this = result;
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
        // An equate whose weak labels come to a number is that number in every use,
        // as it would be written in place.
        value.placeWeakLabels();
        // A label is what a value of its section is best written with.
        if (value.count == 1 && !isPlacedByValue(named) && !named->isSectionByValue()) value.terms[0].witness = named;
        return value;
      },
      [](const LinearValue& value) { return value; });
}

bool linearNumber(const LinearValue& reading, int64_t& number, bool& cycle) {
  if (reading.cycle) cycle = true;
  if (reading.status != LinearValue::kLinear || reading.cycle) return false;
  LinearValue value = reading;
  value.placeWeakLabels();
  int64_t sum = value.constant;
  for (int index = 0; index < value.count; ++index) {
    int64_t address = 0;
    if (!termNumber(value.terms[index].atom, address)) return false;
    sum = wrapAdd(sum, wrapMul(address, value.terms[index].coefficient));
  }
  number = sum;
  return true;
}

bool keepsWeakLabel(OrbaExpression* expression) {
  LinearValue value = linearValueOf(expression);
  if (value.status != LinearValue::kLinear) return false;
  value.placeWeakLabels();
  LinearValue place;
  for (int index = 0; index < value.count; ++index)
    if (weakLabelPlace(value.terms[index].atom, place)) return true;
  return false;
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

namespace {

// The value as one of the labels it names plus a number, or the number it comes to;
// null when it is neither.
OrbaExpression* formOfReading(const LinearValue& value) {
  if (const LinearValue::Term* term = value.single()) {
    // Written as the label the term came with, so that it goes out as that label
    // written in place with the number would.
    Symbol* label = term->witness;
    LinearValue own = linearValueOfSymbol(label);
    const LinearValue::Term* ownTerm = own.single();
    if (label && ownTerm && ownTerm->atom == term->atom && !own.cycle) {
      OrbaExpression* reference = TESymbol::create(label);
      int64_t offset = wrapSub(value.constant, own.constant);
      if (offset == 0) return reference;
      return new TEBinary(OP_add, reference, TEInteger::create(offset));
    }
  }
  int64_t number = 0;
  bool cycle = false;
  if (linearNumber(value, number, cycle)) return TEInteger::create(number);
  return nullptr;
}

}  // namespace

OrbaExpression* plainestForm(OrbaExpression* expression) {
  if (!expression) return nullptr;
  uint32_t kind = expression->getKind();
  if (kind == EK_integer) return nullptr;
  bool plainShape = kind == EK_symbol || (kind == EK_binary && expression->getOperator() == OP_add &&
                                          expression->getArgument(0)->getKind() == EK_symbol &&
                                          expression->getArgument(1)->getKind() == EK_integer);
  if (plainShape && expression->countSymbolReferences() <= 1) return nullptr;
  LinearValue value = linearValueOf(expression);
  if (value.status != LinearValue::kLinear || value.cycle) return nullptr;
  value.placeWeakLabels();
  return formOfReading(value);
}

OrbaExpression* oneRecordForm(OrbaExpression* expression) {
  if (!expression || expression->getKind() == EK_integer) return nullptr;
  LinearValue value = linearValueOf(expression);
  if (value.status != LinearValue::kLinear || value.cycle) return nullptr;
  value.placeWeakLabels();
  if (OrbaExpression* form = formOfReading(value)) return form;
  // A label of a placed section is an address the linker cannot move: taken as that
  // number, it may leave one relocatable term (rlab - plab is rlab's section minus a
  // number).
  return value.count > 1 ? formOfReading(withFixedAddresses(value)) : nullptr;
}

OrbaExpression* plainestFormOf(const LinearValue& reading) {
  if (reading.status != LinearValue::kLinear || reading.cycle) return nullptr;
  LinearValue value = reading;
  value.placeWeakLabels();
  return formOfReading(value);
}

LinearValue withFixedAddresses(const LinearValue& value) {
  if (value.status != LinearValue::kLinear || value.cycle || value.count < 2) return value;
  LinearValue fixed = LinearValue::number(value.constant);
  for (int index = 0; index < value.count; ++index) {
    const LinearValue::Term& term = value.terms[index];
    int64_t address = 0;
    if (termNumber(term.atom, address)) {
      fixed.constant = wrapAdd(fixed.constant, wrapMul(address, term.coefficient));
    } else {
      if (fixed.count != 0 || term.coefficient != 1) return value;
      fixed.terms[fixed.count++] = term;
    }
  }
  return fixed.count == 1 ? fixed : value;
}
