// Where a reading lies: the addresses of placed sections, places of a section, and the
// number a use evaluates to.
#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/ReadingInternals.h"
#include "expr/SymbolValueMemo.h"
#include "expr/TESymbol.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/assertion.h"
#include "util/WrapArithmetic.h"

// Answers two questions through a bool and an output argument: how far a value lies from a
// section's own symbol, and what number it comes to. The offset path tries a label's value
// expression before it settles a full reading. The number path takes a settled use and, where one
// term is left, adds the start of the placed section that term stands for, read by evaluating the
// section symbol to an integer.
bool placedStart(const Section* section, int64_t& start) {
  if (!section || !section->hasAddress) return false;
  Symbol* own = section->sectionSymbol;
  if (!own || !own->valueExpression || own->isWeak()) return false;
  OrbaExpression* value = evaluateSymbolValue(own);
  if (!value || value->getKind() != EK_integer) return false;
  start = value->getInteger();
  return true;
}

// An atom that is no section's own symbol has a null termSection, which placedStart refuses; the
// atom itself must not be null.
bool termNumber(Symbol* atom, int64_t& number) { return placedStart(termSection(atom), number); }

bool labelPlaceIn(Symbol* symbol, const Symbol* sectionSymbol, int64_t& offset) {
  // A label that is no weak one reads as its value, its section's own symbol plus its
  // offset, taken once.
  if (!symbol || !sectionSymbol || symbol->isWeak() || isPlacedByValue(symbol) || symbol->isSectionByValue() ||
      symbol->valueVisit || !sectionOffsetOfValue(symbol->valueExpression, sectionSymbol, offset))
    return false;
#ifdef VEKT_CHECK_READINGS
  int64_t read = 0;
  // The shortcut has to give the same offset as the full reading.
  VEKT_ASSERT(placeInSection(useOf(linearValueOfSymbol(symbol)), sectionSymbol, read) && read == offset);
#endif
  return true;
}

bool placeInSection(const ValueUse& use, const Symbol* sectionSymbol, int64_t& offset) {
  if (!sectionSymbol || use.kind != ValueUse::kOneTerm || use.term.atom != sectionSymbol) return false;
  offset = use.number;
  return true;
}

bool placeInSection(Symbol* symbol, const Symbol* sectionSymbol, int64_t& offset) {
  return symbol && (labelPlaceIn(symbol, sectionSymbol, offset) ||
                    placeInSection(useOf(readingOfSymbol(symbol)), sectionSymbol, offset));
}

bool evaluatedNumber(const ValueUse& use, int64_t& number) {
  if (use.kind == ValueUse::kNumber) {
    number = use.number;
    return true;
  }
  int64_t address = 0;
  if (use.kind != ValueUse::kOneTerm || !termNumber(use.term.atom, address)) return false;
  // With 8 left over a section placed at 0x1000, this gives 0x1008.
  number = wrapAdd(use.number, address);
  return true;
}

bool linearNumber(const LinearValue& reading, int64_t& number, bool& cycle) {
  // Only ever raised, even when no number results, so the caller clears it first.
  if (reading.cycle) cycle = true;
  return evaluatedNumber(useOf(reading), number);
}
