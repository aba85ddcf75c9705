#include "flow/FConstant.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <ostream>
#include <unordered_set>

#include "expr/ExprReport.h"
#include "expr/ObjectExpr.h"
#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "expr/ValuePlace.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "expr/TESymbol.h"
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
// A bare equate or alias of such a label refers to the label: its value is the label
// the term came with and nothing beside it. An equate of the label plus a number is a
// value of its own.
bool refersToPrivateAbsoluteSection(const Section* section, const OrbaExpression* value) {
  if (!isDebugSection(section) || value->getKind() != EK_symbol) return false;
  ValueUse use = useOf(readingOfSymbol(value->getSymbol()));
  if (use.kind != ValueUse::kOneTerm) return false;
  int64_t offset = 0;
  Symbol* label = writtenWithLabel(use, offset);
  if (!label || offset != 0 || isPlacedByValue(label) || label->isSectionByValue()) return false;
  const Section* home = label->section;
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
  LinearValue reading = readingOf(value);
  if (reading.status == LinearValue::kLinear) {
    // A sum of terms: the offset is the number beside its one term, its section's own.
    ValueUse use = useOf(reading);
    const Section* home = use.kind == ValueUse::kOneTerm ? termSection(use.term.atom) : nullptr;
    if (!home || home->hasAddress) return nullptr;
    return TEInteger::create(use.number);
  }
  // What is no sum is taken node by node: the section's start at 0.
  ValuePlace place = expressionPlace(value);
  if (place.kind != ValuePlace::kSection || place.section->hasAddress || !place.section->sectionSymbol)
    return nullptr;
  OrbaExpression* atZero = value->substitute(place.section->sectionSymbol, TEInteger::create(0));
  OrbaExpression* offset = atZero ? atZero->evaluate() : nullptr;
  return offset && offset->getKind() == EK_integer ? offset : nullptr;
}

// The relocation-form test with the reference count already known to be one: the
// reference alone, or added to a number, or less one. With `inPlace`, each equate on the
// way is read as its value written in place (valueInPlace), so that `E+4` for
// `E .EQU ~X` is the `~X+4` that it stands for. An equate whose value leads back to one
// met on the way has no text in place: it stands as the reference it is, which its
// conversion then refuses.
// Answers of the walk in place below, per equate: a chain of them used at each of its
// links walks each link once, not the rest of the chain at every use.
struct RunOneReferenceInPlace {
  SymbolAnswers<int8_t> answers;
  std::vector<Symbol*> path;
  std::unordered_set<const Symbol*> onPath;
};

bool isSimpleSingleReference(OrbaExpression* expression, bool inPlace) {
  RunOneReferenceInPlace* run = inPlace ? &runPart<RunOneReferenceInPlace>() : nullptr;
  if (run) {
    run->path.clear();
    run->onPath.clear();
  }
  // Each equate met on the way gives the answer that its value does: the walk is one
  // path, so every equate on it gets the answer at its end. One met by a walk around
  // this one reads that walk, and nothing is kept.
  bool keeps = true;
  auto answer = [&](bool simple) {
    if (run && keeps)
      for (Symbol* symbol : run->path) run->answers.store(symbol, simple ? 1 : 0);
    return simple;
  };
  while (expression) {
    switch (expression->getKind()) {
      case EK_symbol: {
        Symbol* symbol = expression->getSymbol();
        if (!run || !symbol || !standsInPlace(symbol)) return answer(true);
        if (readsWalkedSymbol(symbol)) {
          keeps = false;
          return answer(true);
        }
        if (const int8_t* known = run->answers.find(symbol)) return answer(*known != 0);
        if (!run->onPath.insert(symbol).second) return answer(true);
        run->path.push_back(symbol);
        ++symbolWalkCounts().valuesEntered;
        expression = symbol->valueExpression;
        continue;
      }
      case EK_binary: {
        OrbaExpression* left = expression->getArgument(0);
        OrbaExpression* right = expression->getArgument(1);
        if (!left || !right) return answer(false);
        bool leftHolds = left->countSymbolReferences() == 1;
        if (expression->getOperator() == OP_add) {
          expression = leftHolds ? left : right;
          continue;
        }
        if (expression->getOperator() == OP_subtract && leftHolds) {
          expression = left;
          continue;
        }
        return answer(false);
      }
      default: return answer(false);
    }
  }
  return answer(false);
}

// The value of a word. A symbol whose value reads as a sum is read once, as its use: a
// number, or no number here, which a relocation then carries; evaluating it would read
// each link of its chain anew. A weak equate may be overridden at link time: it is no
// number here, as evaluation says. A value that leads back to itself is left to
// evaluation, which cancels what it can (e .EQU e-e is 0). An expression over such a
// symbol (E+4, -E, 2*E) whose reading is a sum of parts is read once too: evaluation
// would read each link's text anew, as a new sum over links that have handed their
// labels on.
OrbaExpression* wordValue(OrbaExpression* written) {
  auto readOnce = [](const LinearValue& reading) -> OrbaExpression* {
    int64_t number = 0;
    return evaluatedNumber(useOf(reading), number) ? TEInteger::create(number) : nullptr;
  };
  const uint32_t kind = written->getKind();
  if (kind == EK_symbol && !written->getSymbol()->isWeak()) {
    // A value that may be text is evaluated first: text is never a sum, and a chain of
    // equates ending at a string is then walked once, not read and evaluated both.
    OrbaExpression* evaluated = nullptr;
    if (mayEvaluateToString(written)) {
      evaluated = written->evaluate();
      if (evaluated && evaluated->getKind() == EK_string) return evaluated;
    }
    LinearValue reading = readingOfSymbol(written->getSymbol());
    if (reading.status == LinearValue::kLinear && !reading.cycle) return readOnce(reading);
    if (evaluated) return evaluated;
  } else if (kind == EK_binary || kind == EK_unary) {
    LinearValue reading = readingOf(written);
    if (reading.sum && reading.status == LinearValue::kLinear && !reading.cycle) return readOnce(reading);
  }
  return written->evaluate();
}

bool isFunctionOf(const OrbaExpression* expression, std::initializer_list<int32_t> codes) {
  if (!expression->hasOperands() || expression->getArgumentCount() < 1) return false;
  int32_t code = expression->getOperator();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

namespace {

bool isSimpleRelocation(const OrbaExpression* written, const LineInfo* line, bool inPlace) {
  if (line && isDebugSection(line->section)) return true;
  OrbaExpression* expression = const_cast<OrbaExpression*>(written);
  if (isFunctionOf(expression, {FN_RANGE, FN_WRANGE})) {
    expression = expression->getArgument(0);
    if (expression && isFunctionOf(expression, {FN_INPAGE, FN_PAGESIZE, FN_PCREL}))
      expression = expression->getArgument(0);
  }
  if (!expression) return false;
  uint32_t references = expression->countSymbolReferences();
  if (references == 0) return true;
  return references == 1 && isSimpleSingleReference(expression, inPlace);
}

}  // namespace

bool isSimpleRelocation(const OrbaExpression* expression, const LineInfo* line) {
  return isSimpleRelocation(expression, line, false);
}

OrbaExpression* simpleRelocationForm(OrbaExpression* expression, const LineInfo* line) {
  if (line && isDebugSection(line->section)) return expression;
  // One term and a number, however the source wrote the value (rlab + lab2 - lab, X +
  // rlab, plab - 1, an equate of any of them): the one record its reading writes.
  OrbaExpression* plain = oneRecordForm(expression);
  if (plain && isSimpleRelocation(plain, line)) return plain;
  // A sum that no one record carries is refused as its text written in place would be:
  // converting the equates' trees would write a record whose linked value is not the
  // expression's.
  LinearValue reading = readingOf(expression);
  if (reading.status == LinearValue::kLinear && !reading.cycle) return nullptr;
  // What is no sum is judged by its shape with its equates written in place, as the
  // text in place is: an equate of `~X` is refused as `~X` is. A record carries a term
  // and a number, or a half of one; converting the equate's tree would write a run of
  // records for it, which the same text in place never gets.
  // Counted only here: counting the symbols of a long chain's sum walks every link.
  return isSimpleRelocation(expression, line) && isSimpleRelocation(expression, line, true) ? expression : nullptr;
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

namespace {

// Bytes of a unit of the section and of one element of the given width.
struct ElementBytes {
  uint64_t unit;
  uint64_t element;
};

ElementBytes elementBytesOf(const Section* section, uint32_t width) {
  uint32_t unitBits = section && section->mauBits > 0 ? static_cast<uint32_t>(section->mauBits) : 8;
  uint64_t unitBytes = (unitBits + 7) / 8;
  return {unitBytes, std::max(1u, (width + unitBits - 1) / unitBits) * unitBytes};
}

// Units one value fills: one element, or a string's elements.
uint64_t valueUnits(const OrbaExpression* value, ElementBytes shape, bool packStrings) {
  uint64_t bytes = shape.element;
  if (value->getKind() == EK_string) {
    uint64_t length = value->getStringLength();
    if (length == 1 || (length > 1 && !packStrings))
      bytes = length * shape.element;
    else if (length > 1)
      bytes = (length + shape.element - 1) / shape.element * shape.element;
  }
  return (bytes + shape.unit - 1) / shape.unit;
}

}  // namespace

int32_t FConstant::computeSize(Section* section, uint32_t /*offset*/) {
  if (size > 0) return size;
  ElementBytes shape = elementBytesOf(section, width);
  uint64_t units = 0;
  for (OrbaExpression* value : values) {
    // Only a string takes more than one element. A value that cannot be one is sized
    // without evaluating it, which would walk a chain link by link in every pass.
    OrbaExpression* simplified = mayEvaluateToString(value) ? value->evaluate() : value;
    if (!simplified || simplified->isError()) simplified = value;
    units += valueUnits(simplified, shape, packStrings != 0);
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
    // A string's length may turn on a label placed after the layout sized the line:
    // what does not fill the laid-out room exactly is refused at the line, and the room
    // is kept, so that the labels after it hold and no later line is overwritten.
    ElementBytes shape = elementBytesOf(section, width);
    const uint64_t room = layoutSize;
    uint64_t placed = 0;
    bool fits = true;
    for (OrbaExpression* written : values) {
      OrbaExpression* value = written;
      if (written->isError()) {
        reportExpressionError(written->getErrorKind(), TEError::kindText(written),
                              E_invalid_object_expression, line);
        value = TEInteger::create(0);
      } else {
        OrbaExpression* simplified =
            refersToPrivateAbsoluteSection(section, written) ? nullptr : wordValue(written);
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
      uint64_t units = valueUnits(value, shape, packStrings != 0);
      if (placed + units > room) {
        fits = false;
        break;
      }
      placed += units;
      encodeDataConstant(writer, *this, value, width, packStrings, relocationType, 0);
    }
    if (!fits || placed < room) {
      errorHandler()->report(E_no_forward_reference_allowed, line);
      const uint32_t unitBits = section->mauBits > 0 ? static_cast<uint32_t>(section->mauBits) : 8;
      OrbaExpression* zero = TEInteger::create(0);
      for (; placed < room; ++placed) encodeDataConstant(writer, *this, zero, unitBits, false, 0, 0);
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
