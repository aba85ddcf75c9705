#include "expr/ReadingQuestions.h"

#include "expr/LinearValue.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"

namespace {

// The terms read before the question is left to a full use: a reading's first terms are
// the ones its value starts with, where a chain's root and its first links stand.
constexpr int kTermsRead = 4;

}  // namespace

bool keepsSymbolSurely(const LinearValue& reading) {
  if (reading.status != LinearValue::kLinear) return false;
  for (int index = 0; index < reading.count && index < kTermsRead; ++index) {
    const Symbol* atom = reading.terms[index].atom;
    if (!termSection(atom) && !isDefinedWeakLabel(atom)) return true;
  }
  return false;
}

bool equateIsNumber(Symbol* symbol) {
  if (symbol->isWeak() || !symbol->valueExpression || symbol->valueVisit) return false;
  const LinearValue reading = linearValueOfSymbol(symbol);
  // What is no sum is placed node by node.
  if (reading.status != LinearValue::kLinear) return symbolPlace(symbol).kind == ValuePlace::kNumber;
  // A short reading settles at the cost of the question.
  if (reading.count > kTermsRead && keepsSymbolSurely(reading)) return false;
  return useOf(reading).kind == ValueUse::kNumber;
}
