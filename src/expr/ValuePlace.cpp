#include "expr/ValuePlace.h"

#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"

namespace {

// The places are asked at every difference of two symbols and for every symbol written:
// each kept until the symbol, or one its value leads to, changes (a value, a label's
// section), so that a chain of equates is not followed again from each link.
struct RunPlaceWalks {
  SymbolWalkState<ValuePlace, NoWalkKey> places;
  SymbolAnswers<ValuePlace> known;
};

ValuePlace sum(const ValuePlace& left, const ValuePlace& right) {
  if (left.kind == ValuePlace::kNumber) return right;
  if (right.kind == ValuePlace::kNumber) return left;
  return {};
}

ValuePlace difference(const ValuePlace& left, const ValuePlace& right) {
  if (right.kind == ValuePlace::kNumber) return left;
  if (left.kind == ValuePlace::kSection && left == right) return ValuePlace::number();
  // Two fixed addresses differ by a number, whichever sections they lie in.
  if (left.kind == ValuePlace::kSection && right.kind == ValuePlace::kSection && left.section->hasAddress &&
      right.section->hasAddress)
    return ValuePlace::number();
  return {};
}

// Where a sum of terms lies: one section's term taken once is a place in that section,
// whatever cancelled on the way, and so is such a term beside terms of sections placed
// at addresses, which are numbers; no term, or only terms of sections placed at
// addresses, a number.
bool placeOfLinearValue(const LinearValue& reading, ValuePlace& place) {
  if (reading.status != LinearValue::kLinear) return false;
  LinearValue read = reading;
  read.placeWeakLabels();
  place = {};
  if (read.cycle) return true;
  if (read.count == 0) {
    place = ValuePlace::number();
    return true;
  }
  const LinearValue value = withFixedAddresses(read);
  if (const LinearValue::Term* term = value.single()) {
    // A weak label that stays a term of its own lies where its label does.
    if (Section* section = termSection(term->atom))
      place = ValuePlace::in(section);
    else if (isDefinedWeakLabel(term->atom))
      place = ValuePlace::in(term->atom->section);
    return true;
  }
  for (int index = 0; index < value.count; ++index) {
    Section* section = termSection(value.terms[index].atom);
    if (!section || !section->hasAddress) return true;
  }
  place = ValuePlace::number();
  return true;
}

}  // namespace

bool isPlacedByValue(const Symbol* symbol) { return symbol->isEquate() || symbol->isSet(); }

bool isDefinedWeakLabel(const Symbol* symbol) {
  return symbol->isWeak() && symbol->isDefined() && !isPlacedByValue(symbol) && !symbol->isSectionByValue() &&
         symbol->section && symbol->valueExpression;
}

ValuePlace expressionPlace(const OrbaExpression* expression) {
  if (!expression) return {};
  switch (expression->getKind()) {
    case EK_integer:
    case EK_double:
    case EK_fract:
    case EK_string:
      return ValuePlace::number();
    case EK_symbol:
      return symbolPlace(expression->getSymbol());
    case EK_unary: {
      ValuePlace operand = expressionPlace(expression->getArgument(0));
      if (expression->getOperator() == OP_plus || operand.kind == ValuePlace::kNumber) return operand;
      return {};
    }
    case EK_binary: {
      ValuePlace left = expressionPlace(expression->getArgument(0));
      ValuePlace right = expressionPlace(expression->getArgument(1));
      if (expression->getOperator() == OP_add) return sum(left, right);
      if (expression->getOperator() == OP_subtract) return difference(left, right);
      if (left.kind == ValuePlace::kNumber && right.kind == ValuePlace::kNumber) return left;
      return {};
    }
    default:
      return {};
  }
}

ValuePlace symbolPlace(Symbol* symbol) {
  if (!symbol) return {};
  if (!isPlacedByValue(symbol)) return symbol->section ? ValuePlace::in(symbol->section) : ValuePlace{};
  // A weak equate has no value here, and a value that leads back to itself lies nowhere.
  if (symbol->isWeak() || !symbol->valueExpression || symbol->valueVisit) return {};
  ValuePlace place;
  if (placeOfLinearValue(linearValueOfSymbol(symbol), place)) return place;
  RunPlaceWalks& walks = runPart<RunPlaceWalks>();
  SymbolAnswersUse<ValuePlace, NoWalkKey> use(walks.places, walks.known, NoWalkKey{});
  return askThroughValue(
      symbol, walks.places, NoWalkKey{}, [](const Symbol* named) { return isPlacedByValue(named); },
      [](Symbol* named) { return expressionPlace(named->valueExpression); },
      [](const ValuePlace& place) { return place; });
}

Section* symbolValueSection(Symbol* symbol) {
  ValuePlace place = symbolPlace(symbol);
  return place.kind == ValuePlace::kSection ? place.section : nullptr;
}

bool shareValuePlace(Symbol* left, Symbol* right) {
  ValuePlace leftPlace = symbolPlace(left);
  return leftPlace.kind != ValuePlace::kUnknown && leftPlace == symbolPlace(right);
}
