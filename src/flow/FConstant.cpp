#include "flow/FConstant.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <ostream>

#include "expr/ExprReport.h"
#include "expr/ObjectExpr.h"
#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/ValuePlace.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "expr/functions.h"
#include "flow/DataEncoder.h"
#include "flow/ObjectWriter.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaState.h"
#include "util/RunSettings.h"

VEKT_POOLED_CLASS_IMPL(FConstant, "FConstant")

namespace {

bool isDebugSection(const Section* section) { return section && section->type == Section::kDebug; }

// A symbol of a fixed-address section whose name has a ".private" part cannot be
// given its value in debug information: it goes out as a reference.
// A bare equate or alias of such a label refers to the label; an equate of the label
// plus a number is a value of its own.
bool refersToPrivateAbsoluteSection(const Section* section, const OrbaExpression* value) {
  if (!isDebugSection(section) || value->getKind() != EK_symbol) return false;
  Symbol* symbol = value->getSymbol();
  // Two steps at a time beside one, so that a chain that leads back to itself ends.
  auto nextLink = [](Symbol* link) -> Symbol* {
    if (!link || !(isPlacedByValue(link) || link->isSectionByValue()) || link->isWeak()) return nullptr;
    const OrbaExpression* named = link->valueExpression;
    return named && named->getKind() == EK_symbol ? named->getSymbol() : nullptr;
  };
  Symbol* ahead = symbol;
  while (isPlacedByValue(symbol) || symbol->isSectionByValue()) {
    symbol = nextLink(symbol);
    ahead = nextLink(nextLink(ahead));
    if (!symbol || symbol == ahead) return false;
  }
  const Section* home = symbolValueSection(symbol);
  if (!home || !home->hasAddress || !home->getName()) return false;
  const char* name = home->getName();
  if (*name == '.') ++name;
  const char* dot = std::strchr(name, '.');
  return dot && std::strncmp(dot, ".private", 8) == 0;
}

// Under -a the file puts a section that is not placed at an address at 0, as its
// header says, and a debug section describes it there: a value that lies in such a
// section is written as its offset. The file keeps no relocation that could add it.
OrbaExpression* valueAtFilePlace(const Section* section, OrbaExpression* value) {
  if (!orbaOptions()->absoluteMode || !isDebugSection(section)) return nullptr;
  ValuePlace place = expressionPlace(value);
  if (place.kind != ValuePlace::kSection || place.section->hasAddress || !place.section->sectionSymbol)
    return nullptr;
  OrbaExpression* atZero = value->substitute(place.section->sectionSymbol, TEInteger::create(0));
  OrbaExpression* offset = atZero ? atZero->evaluate() : nullptr;
  return offset && offset->getKind() == EK_integer ? offset : nullptr;
}

// The relocation-form test with the reference count already known to be one.
bool isSimpleSingleReference(const OrbaExpression* expression) {
  switch (expression->getKind()) {
    case EK_symbol: return true;
    case EK_binary: {
      const OrbaExpression* left = expression->getArgument(0);
      const OrbaExpression* right = expression->getArgument(1);
      if (!left || !right) return false;
      bool leftHolds = left->countSymbolReferences() == 1;
      if (expression->getOperator() == OP_add)
        return isSimpleSingleReference(leftHolds ? left : right);
      if (expression->getOperator() == OP_subtract) return leftHolds && isSimpleSingleReference(left);
      return false;
    }
    default: return false;
  }
}

// Whether a sum or difference names an equate, a .SET symbol or an alias that goes out
// as its value: the tree of that value, not the one symbol and number it comes to,
// would be converted.
bool namesValueInPlace(const OrbaExpression* expression) {
  switch (expression->getKind()) {
    case EK_symbol: {
      Symbol* symbol = expression->getSymbol();
      return symbol && (isPlacedByValue(symbol) || symbol->isSectionByValue()) && objectConvertsValue(symbol);
    }
    case EK_unary:
    case EK_binary:
      for (int32_t index = 0; index < expression->getArgumentCount(); ++index) {
        const OrbaExpression* argument = expression->getArgument(index);
        if (argument && namesValueInPlace(argument)) return true;
      }
      return false;
    default: return false;
  }
}

bool isFunctionOf(const OrbaExpression* expression, std::initializer_list<int32_t> codes) {
  if (!expression->hasOperands() || expression->getArgumentCount() < 1) return false;
  int32_t code = expression->getOperator();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

bool isSimpleRelocation(const OrbaExpression* expression, const LineInfo* line) {
  if (line && isDebugSection(line->section)) return true;
  if (isFunctionOf(expression, {FN_RANGE, FN_WRANGE})) {
    expression = expression->getArgument(0);
    if (expression && isFunctionOf(expression, {FN_INPAGE, FN_PAGESIZE, FN_PCREL}))
      expression = expression->getArgument(0);
  }
  if (!expression) return false;
  uint32_t references = expression->countSymbolReferences();
  if (references == 0) return true;
  return references == 1 && isSimpleSingleReference(expression);
}

OrbaExpression* simpleRelocationForm(OrbaExpression* expression, const LineInfo* line) {
  bool simple = isSimpleRelocation(expression, line);
  if (simple && line && isDebugSection(line->section)) return expression;
  if (simple && !namesValueInPlace(expression)) {
    // A label of a placed section less a number, `plab - 1`, goes out as the one record
    // of its section it comes to, as it does through an equate, not as a program that
    // adds and subtracts the label's offset. A value already written so is not read.
    OrbaExpression* plain = plainestForm(expression);
    // The written form is the label, or the label plus a number.
    OrbaExpression* named = plain && plain->getKind() == EK_binary ? plain->getArgument(0) : plain;
    Symbol* label = named && named->getKind() == EK_symbol ? named->getSymbol() : nullptr;
    bool placed = label && label->section && label->section->hasAddress;
    return placed && isSimpleRelocation(plain, line) ? plain : expression;
  }
  // Symbols that cancel, an equate's value or a label of a placed section may still
  // leave one symbol and a number (rlab + lab2 - lab, X + rlab, rlab - plab): one record
  // then, however the source wrote the value.
  OrbaExpression* plain = oneRecordForm(expression);
  if (plain && isSimpleRelocation(plain, line)) return plain;
  // A sum that no one record carries is refused as its text written in place would be:
  // converting the equates' trees would write a record whose linked value is not the
  // expression's.
  LinearValue reading = linearValueOf(expression);
  if (reading.status == LinearValue::kLinear && !reading.cycle) return nullptr;
  return simple ? expression : nullptr;
}

void FDataNode::releaseData() {
  values.reset();
}

void FDataNode::copyData(const FDataNode& other) {
  directive = other.directive;
  directiveId = other.directiveId;
  values = other.values;
}

int32_t FDataNode::emitWithoutImage(ObjectWriter& writer, int32_t fallbackId, bool noStorageWarning) {
  Section* section = writer.section;
  errorHandler()->report(E_no_constant_allocation, line, directive);
  int32_t units = computeSize(section, static_cast<uint32_t>(section->currentLocation()));
  if (units <= 0) {
    if (noStorageWarning) errorHandler()->report(W_no_storage_allocation, line, directive);
  } else if (section->advanceLocation(units, line)) {
    setLineSize(line, static_cast<uint32_t>(units));
  }
  for (OrbaExpression* value : values)
    if (value->isError())
      reportExpressionError(value->getErrorKind(), TEError::kindText(value), fallbackId, line);
  return units;
}

FConstant* FConstant::create(Directive directive, LineInfo* line) {
  // Strings are packed into elements of the section's unit; the switch for it is
  // always on.
  auto stringWidth = [line] {
    int32_t unitBits = line && line->section ? line->section->mauBits : 8;
    return static_cast<uint8_t>(unitBits > 0 && unitBits <= 64 ? unitBits : 8);
  };
  switch (directive) {
    case kByte: return new FConstant(line, ".BYTE", kByteCode, 8, 0, 0);
    case kHalf: return new FConstant(line, ".HALF", kHalfCode, 16, 0, 0);
    case kWord: return new FConstant(line, ".WORD", kWordCode, 32, kWordRelocation, 0);
    case kAscii: return new FConstant(line, ".ASCII", 0, stringWidth(), 0, 1);
    case kAsciiz: return new FConstant(line, ".ASCIIZ", 0, stringWidth(), 0, 1);
  }
  return nullptr;
}

void FConstant::addOperand(OrbaExpression* operand) {
  bool ascii = std::strcmp(directive, ".ASCII") == 0;
  bool asciiz = std::strcmp(directive, ".ASCIIZ") == 0;
  if (ascii || asciiz) {
    OrbaExpression* simplified = operand ? operand->evaluate() : nullptr;
    if (!simplified || simplified->getKind() != EK_string) {
      errorHandler()->report(E_string_expression_expected, line);
      operand = TEString::intern("", 0);
    }
  }
  addValue(operand);
  if (asciiz) addValue(TEString::intern("", 0));
}

FlowNode* FConstant::clone() const {
  auto* copy = new (std::nothrow)
      FConstant(line, directive, directiveId, width, relocationType, packStrings);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  copy->values = values;
  return copy;
}

void FConstant::assign(const FConstant& other) {
  if (&other == this) return;
  releaseData();
  assignBase(other);
  width = other.width;
  relocationType = other.relocationType;
  packStrings = other.packStrings;
  copyData(other);
}

int32_t FConstant::computeSize(Section* section, uint32_t /*offset*/) {
  if (size > 0) return size;
  uint32_t unitBits = section && section->mauBits > 0 ? static_cast<uint32_t>(section->mauBits) : 8;
  uint32_t unitBytes = (unitBits + 7) / 8;
  uint64_t elementBytes = std::max(1u, (width + unitBits - 1) / unitBits) * unitBytes;
  uint64_t units = 0;
  for (OrbaExpression* value : values) {
    OrbaExpression* simplified = value->evaluate();
    if (!simplified || simplified->isError()) simplified = value;
    uint64_t bytes = elementBytes;
    if (simplified->getKind() == EK_string) {
      uint64_t length = simplified->getStringLength();
      if (length == 1 || (length > 1 && !packStrings))
        bytes = length * elementBytes;
      else if (length > 1)
        bytes = (length + elementBytes - 1) / elementBytes * elementBytes;
    }
    units += (bytes + unitBytes - 1) / unitBytes;
  }
  auto total = static_cast<int32_t>(std::min<uint64_t>(units, INT32_MAX));
  if (section && section->laidOut) size = total;
  return total;
}

void FConstant::emit(ObjectWriter& writer) {
  emitHook(writer);
  Section* section = writer.section;
  if (!section->image) {
    emitWithoutImage(writer, E_invalid_object_expression, true);
  } else {
    for (OrbaExpression* written : values) {
      OrbaExpression* value = written;
      if (written->isError()) {
        reportExpressionError(written->getErrorKind(), TEError::kindText(written),
                              E_invalid_object_expression, line);
        value = TEInteger::create(0);
      } else {
        OrbaExpression* simplified =
            refersToPrivateAbsoluteSection(section, written) ? nullptr : written->evaluate();
        if (!simplified || simplified->isError()) {
          if (OrbaExpression* offset = valueAtFilePlace(section, written)) simplified = offset;
        }
        if (simplified && !simplified->isError()) {
          uint32_t kind = simplified->getKind();
          value = simplified;
          if (kind != EK_integer && kind != EK_string) {
            errorHandler()->report(E_int_string_expression_expected, line);
            value = TEInteger::create(0);
          }
        } else if (OrbaExpression* carried = relocationType != 0 ? simpleRelocationForm(written, line) : nullptr) {
          value = carried;
        } else {
          // Not known before link time, and not a form a relocation can carry.
          errorHandler()->report(E_invalid_object_expression, line);
          value = TEInteger::create(0);
        }
      }
      if (value->getKind() == EK_integer && width < 64) {
        // Both readings are accepted: signed from -2^(w-1), unsigned up to 2^w - 1.
        int64_t lowest = -(int64_t{1} << (width - 1));
        int64_t highest = (int64_t{1} << width) - 1;
        int64_t number = value->getInteger();
        if (number < lowest || number > highest)
          errorHandler()->report(E_range_error_dec, line, lowest, highest);
      }
      encodeDataConstant(writer, *this, value, width, packStrings, relocationType, 0);
    }
  }
  setLineCycles(line, cycles);
}

void FConstant::dump(std::ostream& out) const {
  out << "FConstant(";
  for (const OrbaExpression* value : values) {
    out << "\n\texpr = ";
    value->print(out, 0);
  }
  out << "\n)\n";
}

// One record per data line: its one value is held in the record itself.
static_assert(sizeof(FConstant) <= 80, "FConstant record grew");
