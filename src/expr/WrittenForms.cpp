// What one relocation record writes for a reading: a number, or a label the value came
// with plus a number.
#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "flow/Symbol.h"
#include "util/WrapArithmetic.h"

Symbol* writtenWithLabel(const ValueUse& use, int64_t& offset) {
  Symbol* label = use.term.witness;
  if (!label) return nullptr;
  LinearValue own = linearValueOfSymbol(label);
  const LinearValue::Term* ownTerm = own.single();
  if (!ownTerm || ownTerm->atom != use.term.atom || own.cycle) return nullptr;
  offset = wrapSub(use.number, own.constant);
  return label;
}

OrbaExpression* writtenForm(const LinearValue& reading) {
  ValueUse use = useOf(reading);
  if (use.kind == ValueUse::kNumber) return TEInteger::create(use.number);
  if (use.kind != ValueUse::kOneTerm) return nullptr;
  // Written as the label the term came with, so that it goes out as that label written
  // in place with the number would.
  int64_t offset = 0;
  Symbol* label = writtenWithLabel(use, offset);
  if (!label) return nullptr;
  OrbaExpression* reference = TESymbol::create(label);
  if (offset == 0) return reference;
  return new TEBinary(OP_add, reference, TEInteger::create(offset));
}

OrbaExpression* oneRecordForm(OrbaExpression* expression) {
  if (!expression || expression->getKind() == EK_integer) return nullptr;
  return writtenForm(readingOf(expression));
}
