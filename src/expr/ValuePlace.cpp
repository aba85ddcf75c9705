#include "expr/ValuePlace.h"

#include <unordered_set>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/ReadingInternals.h"
#include "expr/SharedNodeMemo.h"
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
  // The places of the operators met so far in one walk of a value: copies of a .SET
  // value share their operands.
  SharedNodeMemo<ValuePlace> operators;
  // The places of equates read as sums, each with the count of changes its use was
  // decided for (keptSumsEpoch): an operand that names one asks at every pass, and
  // the equate's reading need not be made and settled again for it.
  struct ReadPlace {
    uint32_t epoch;
    ValuePlace place;
  };
  SymbolAnswers<ReadPlace> readPlaces;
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

// Where a sum of terms lies, at its use (useOf): one term taken once is a place in its
// section (a weak label that stays a term of its own lies where its label does), a
// number lies nowhere, and anything else in no one section.
bool placeOfReading(const LinearValue& reading, ValuePlace& place) {
  if (reading.status != LinearValue::kLinear) return false;
  place = {};
  ValueUse use = useOfKind(reading);
  if (use.kind == ValueUse::kNumber) {
    place = ValuePlace::number();
  } else if (use.kind == ValueUse::kOneTerm) {
    if (Section* section = termSection(use.term.atom))
      place = ValuePlace::in(section);
    else if (isDefinedWeakLabel(use.term.atom))
      place = ValuePlace::in(use.term.atom->section);
  }
  return true;
}

}  // namespace

bool isPlacedByValue(const Symbol* symbol) { return symbol->isEquate() || symbol->isSet(); }

bool isDefinedWeakLabel(const Symbol* symbol) {
  return symbol->isWeak() && symbol->isDefined() && !isPlacedByValue(symbol) && !symbol->isSectionByValue() &&
         symbol->section && symbol->valueExpression;
}

namespace {
ValuePlace operatorPlace(const OrbaExpression* expression);
}  // namespace

ValuePlace expressionPlace(const OrbaExpression* expression) {
  if (!expression) return {};
  if (!expression->hasOperands()) return operatorPlace(expression);
  SharedNodeMemo<ValuePlace>& operators = runPart<RunPlaceWalks>().operators;
  SharedNodeMemo<ValuePlace>::Walk walk(operators);
  SharedNodeMemo<ValuePlace>::Entry entry(operators, expression);
  if (const ValuePlace* known = entry.known()) return *known;
  return entry.keep(operatorPlace(expression));
}

namespace {

// The place of the node, its operands asked through expressionPlace.
ValuePlace operatorPlace(const OrbaExpression* expression) {
  // A sum of terms lies where its one reading does; only what is no sum is taken node
  // by node.
  ValuePlace place;
  if (placeOfReading(readingOf(const_cast<OrbaExpression*>(expression)), place)) return place;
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

}  // namespace

ValuePlace symbolPlace(Symbol* symbol) {
  if (!symbol) return {};
  if (!isPlacedByValue(symbol)) return symbol->section ? ValuePlace::in(symbol->section) : ValuePlace{};
  // A weak equate has no value here, and a value that leads back to itself lies nowhere.
  if (symbol->isWeak() || !symbol->valueExpression || readsWalkedSymbol(symbol)) return {};
  RunPlaceWalks& walks = runPart<RunPlaceWalks>();
  uint32_t epoch = keptSumsEpoch();
  if (const RunPlaceWalks::ReadPlace* kept = walks.readPlaces.find(symbol); kept && kept->epoch == epoch)
    return kept->place;
  ValuePlace place;
  if (LinearValue reading; linearReadingOfSymbol(symbol, reading) && placeOfReading(reading, place)) {
    walks.readPlaces.store(symbol, {epoch, place});
    return place;
  }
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

bool everyPlaceThroughValues(OrbaExpression* expression, PlaceTest place, const void* context, NodeTest node) {
  std::vector<OrbaExpression*> pending{expression};
  std::unordered_set<const OrbaExpression*> seenNodes;
  std::unordered_set<const Symbol*> seenSymbols;
  while (!pending.empty()) {
    OrbaExpression* next = pending.back();
    pending.pop_back();
    if (!next) continue;
    if (next->getKind() == EK_symbol) {
      Symbol* symbol = next->getSymbol();
      if (!symbol) {
        if (!place(nullptr, context)) return false;
        continue;
      }
      if (!seenSymbols.insert(symbol).second) continue;
      if (!isPlacedByValue(symbol)) {
        if (!place(symbol, context)) return false;
        continue;
      }
      if (symbol->isWeak() || !symbol->valueExpression) return false;
      pending.push_back(symbol->valueExpression);
      continue;
    }
    if (node && !node(next)) return false;
    if (!next->hasOperands() || !seenNodes.insert(next).second) continue;
    for (int32_t index = 0; index < next->getArgumentCount(); ++index) pending.push_back(next->getArgument(index));
  }
  return true;
}
