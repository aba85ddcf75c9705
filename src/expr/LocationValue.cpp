// Location values: what the layout passes learn of an expression before the link.
// A value is absolute, relative to a section with an offset, or none; "known" says
// whether the number in it is final. A sum of terms is what its one reading
// (LinearValue) gives at the use; only operators that are no sum are taken node by node.
#include <cstdint>

#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "util/RunState.h"
#include "util/WrapArithmetic.h"
#include "expr/LinearValue.h"
#include "expr/SharedWalks.h"
#include "expr/SharedWalks.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEDouble.h"
#include "expr/TEFract.h"
#include "expr/TEInteger.h"
#include "expr/TELineInfo.h"
#include "expr/TESection.h"
#include "expr/TEString.h"
#include "expr/TESymbol.h"
#include "expr/TEUnary.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"

namespace {

void setAbsolute(ExprValue& value, int64_t number, bool known) {
  value.kind = ExprValue::kAbsolute;
  value.known = known;
  value.value = known ? number : 0;
}

void setRelative(ExprValue& value, Section* section, int64_t offset, bool known) {
  value.kind = ExprValue::kRelative;
  value.known = known;
  value.section = section;
  value.offset = offset;
}

void setNone(ExprValue& value) {
  value.kind = ExprValue::kNone;
  value.known = false;
}

void setFailed(ExprValue& value, bool& error, const char* what) {
  error = true;
  setNone(value);
  value.errorText = errorHandler()->formatMessage(E_invalid_expression, what);
}

// Whether the value is a place of a section at a fixed start above 0, its offset not
// known yet: wherever layout puts it, it is no address 0.
bool placeAboveZero(const ExprValue& value) {
  int64_t start = 0;
  return value.kind == ExprValue::kRelative && value.section && placedStart(value.section, start) && start > 0 &&
         start <= INT64_C(0xffffffff);
}

bool knownZero(const ExprValue& value) {
  return value.kind == ExprValue::kAbsolute && value.known && value.value == 0;
}

// A number, or a place of a section at a fixed start: what an operator can take bits
// of once layout places it, with no record left for the link.
bool placedOrNumber(const ExprValue& value) {
  int64_t start = 0;
  return value.kind == ExprValue::kAbsolute ||
         (value.kind == ExprValue::kRelative && value.section && placedStart(value.section, start));
}

// How far the code laid out before this point has grown since the pass before: a label
// not yet placed in this pass stands that much further on.
int64_t growth(const ExprLocation& location) { return wrapSub(location.address, location.sectionStart); }

// Where a reading lies at this point of layout; false when it is no sum of terms.
bool readingLocationValue(const LinearValue& reading, ExprValue& value, const ExprLocation& location) {
  if (reading.status != LinearValue::kLinear) return false;
  value.errorText = nullptr;
  ValueUse use = useOf(reading);
  // A value that leads back to itself: what is known of it is read node by node.
  if (use.kind == ValueUse::kNone) return false;
  if (use.kind == ValueUse::kMore) {
    // Terms that no one record carries lie in no one section, however they are grouped
    // (`(A+B)-X` as `A+(B-X)`, `-L` as `0-L`): a relocated value, not known, which the
    // encoder refuses as it refuses the record. Undefined symbols among the terms may
    // be defined later, so that layout leaves a jump to it undecided.
    setRelative(value, nullptr, 0, false);
    return true;
  }
  if (use.late != 0) noteWalkContextRead();
  int64_t number = wrapAdd(use.number, wrapMul(use.late, growth(location)));
  if (use.kind == ValueUse::kNumber) {
    setAbsolute(value, number, true);
    return true;
  }
  // One term: a place of this section or of a placed one, or another section's label or
  // a symbol the linker finds.
  Symbol* atom = use.term.atom;
  Section* section = termSection(atom);
  if (section && (section == location.section || section->hasAddress)) {
    int64_t start = 0;
    if (placedStart(section, start)) number = wrapAdd(number, start);
    setRelative(value, section, number, true);
  } else {
    setRelative(value, section ? section : atom->section, 0, false);
  }
  return true;
}

}  // namespace

bool readingLocationValue(OrbaExpression* expression, ExprValue& value, const ExprLocation& location) {
  return expression && readingLocationValue(readingOf(expression), value, location);
}

ExprValue& TEInteger::getValue(ExprValue& value, const ExprLocation&, bool&) {
  setAbsolute(value, value_, true);
  value.unit = getUnit();
  return value;
}

ExprValue& TEDouble::getValue(ExprValue& value, const ExprLocation&, bool&) {
  setAbsolute(value, getInteger(), true);
  value.unit = getUnit();
  return value;
}

ExprValue& TEFract::getValue(ExprValue& value, const ExprLocation&, bool&) {
  setAbsolute(value, 0, false);
  value.unit = getUnit();
  return value;
}

ExprValue& TEString::getValue(ExprValue& value, const ExprLocation&, bool&) {
  bool failed = false;
  int64_t packed = stringToInteger(this, EK_string, failed);
  setAbsolute(value, packed, !failed);
  value.unit = getUnit();
  return value;
}

ExprValue& TESection::getValue(ExprValue& value, const ExprLocation&, bool& error) {
  setFailed(value, error, "section pointer");
  value.unit = getUnit();
  return value;
}

ExprValue& TELineInfo::getValue(ExprValue& value, const ExprLocation&, bool& error) {
  setFailed(value, error, "lineinfo pointer");
  value.unit = getUnit();
  return value;
}

ExprValue& TEUnary::getValue(ExprValue& value, const ExprLocation& location, bool& error) {
  if (!operand_) {
    setNone(value);
    return value;
  }
  if ((op_ == OP_negate || op_ == OP_plus) && readingLocationValue(readingOf(this), value, location)) {
    value.unit = getUnit();
    return value;
  }
  bool failed = false;
  operandLocationValue(operand_, value, location, failed);
  if (failed) {
    error = true;
    return value;
  }
  // A place of a placed section is its address under any operator, as evaluated.
  takeAsAddress(value);
  bool absolute = value.kind == ExprValue::kAbsolute;
  switch (op_) {
    case OP_logicalNot:
      if (absolute)
        setAbsolute(value, value.value == 0 ? 1 : 0, value.known);
      else if (placeAboveZero(value))
        setAbsolute(value, 0, true);
      else
        setNone(value);
      break;
    case OP_complement:
      if (absolute)
        setAbsolute(value, ~value.value, value.known);
      else
        setNone(value);
      break;
    case OP_negate:
      if (absolute)
        setAbsolute(value, wrapSub(0, value.value), value.known);
      else
        setNone(value);
      break;
    case OP_plus: break;
    default: setNone(value); break;
  }
  value.unit = getUnit();
  return value;
}

ExprValue& TEBinary::getValue(ExprValue& value, const ExprLocation& location, bool& error) {
  if (!left_ || !right_) {
    setNone(value);
    return value;
  }
  SharedWalksQuestion question;
  // A number times a sum is a sum too (`2*X` is `X+X`): read as one, wherever it is
  // written.
  if ((op_ == OP_add || op_ == OP_subtract || op_ == OP_multiply) &&
      readingLocationValue(readingOf(this), value, location)) {
    value.unit = getUnit();
    return value;
  }
  ExprValue left;
  ExprValue right;
  bool failed = false;
  operandLocationValue(left_, left, location, failed);
  const ExprValue* failedSide = failed ? &left : nullptr;
  if (!failedSide) {
    operandLocationValue(right_, right, location, failed);
    if (failed) failedSide = &right;
  }
  if (failedSide) {
    // The side that failed carries the text that the consumer reports.
    error = true;
    setNone(value);
    value.kind = failedSide->kind;
    value.errorText = failedSide->errorText;
    value.unit = getUnit();
    return value;
  }

  // Under an operator that is no sum, a place of a placed section is its address, as
  // evaluated.
  if (op_ != OP_add && op_ != OP_subtract) {
    takeAsAddress(left);
    takeAsAddress(right);
  }
  constexpr uint32_t kNone = ExprValue::kNone;
  constexpr uint32_t kRel = ExprValue::kRelative;
  constexpr uint32_t kAbs = ExprValue::kAbsolute;
  const bool bothKnown = left.known && right.known;
  const uint32_t l = left.kind;
  const uint32_t r = right.kind;
  bool done = true;
  value.errorText = nullptr;
  switch (op_) {
    case OP_add:
      if (l == kAbs && r == kAbs)
        setAbsolute(value, wrapAdd(left.value, right.value), bothKnown);
      else if (l == kAbs && r == kRel)
        setRelative(value, right.section, wrapAdd(left.value, right.offset), bothKnown);
      else if (l == kRel && r == kAbs)
        setRelative(value, left.section, wrapAdd(left.offset, right.value), bothKnown);
      else if ((l == kRel || l == kNone) && r == kRel)
        setRelative(value, nullptr, 0, false);
      else
        done = false;
      break;
    case OP_subtract:
      if (l == kAbs && r == kAbs)
        setAbsolute(value, wrapSub(left.value, right.value), bothKnown);
      else if (l == kRel && r == kAbs)
        setRelative(value, left.section, wrapSub(left.offset, right.value), bothKnown);
      else if (l == kRel && r == kRel && left.section == right.section)
        setAbsolute(value, wrapSub(left.offset, right.offset), bothKnown);
      else if (l == kRel && r == kRel)
        setAbsolute(value, 0, false);
      else
        done = false;
      break;
    case OP_bitAnd:
      // Only a section at its final address gives a label's bits (taken as its address
      // above); an absolute mask over anything else is absolute, but its bits are not
      // known yet.
      if (l == kAbs && r == kAbs)
        setAbsolute(value, left.value & right.value, bothKnown);
      else if (placedOrNumber(left) && placedOrNumber(right) && (knownZero(left) || knownZero(right)))
        setAbsolute(value, 0, true);
      else
        setAbsolute(value, 0, false);
      break;
    case OP_bitOr:
      if (l == kAbs && r == kAbs)
        setAbsolute(value, left.value | right.value, bothKnown);
      else
        setAbsolute(value, 0, false);
      break;
    default: done = false; break;
  }
  if (!done) {
    OrbaExpression* result = evaluate();
    if (!result || result->isError()) {
      setNone(value);
    } else {
      bool resultFailed = false;
      result->getValue(value, location, resultFailed);
      if (resultFailed) error = true;
    }
  }
  value.unit = getUnit();
  return value;
}

ExprValue& TESymbol::getValue(ExprValue& value, const ExprLocation& location, bool& error) {
  symbolLocationValue(symbol_, value, location, error);
  value.unit = getUnit();
  return value;
}

bool takeAsAddress(ExprValue& value) {
  if (value.kind != ExprValue::kRelative || !value.known || !value.section || !value.section->hasAddress)
    return false;
  // The offset of a place in a placed section holds the section's start already.
  setAbsolute(value, value.offset, true);
  return true;
}

bool sectionOffsetOfValue(const OrbaExpression* value, const Symbol* sectionSymbol, int64_t& offset) {
  if (!value) return false;
  auto isSectionSymbol = [sectionSymbol](const OrbaExpression* leaf) {
    return leaf && leaf->getKind() == EK_symbol && leaf->getSymbol() == sectionSymbol;
  };
  if (isSectionSymbol(value)) {
    offset = 0;
    return true;
  }
  if (value->getKind() != EK_binary || value->getOperator() != OP_add) return false;
  const auto* sum = static_cast<const TEBinary*>(value);
  if (!isSectionSymbol(sum->left()) || !sum->right() || sum->right()->getKind() != EK_integer) return false;
  offset = sum->right()->getInteger();
  return true;
}

namespace {

// The place asked from changes at every operand, but an answer reads only its section
// unless a label not yet placed in the pass is met (noteWalkContextRead): the answers
// are kept per section.
struct LocationKey {
  ExprLocation location;
  bool error = false;
  bool operator==(const LocationKey& other) const {
    return location.section == other.location.section && error == other.error;
  }
  size_t hash() const { return walkKeyHash(location.section, reinterpret_cast<const void*>(error ? 1 : 0)); }
};
struct LocationAnswer {
  ExprValue value;
  bool error = false;
};
struct RunLocationWalks {
  RunLocationWalks() { equates.asksSoleNameOnce = true; }
  SymbolWalkState<LocationAnswer, LocationKey> equates;
  // The symbol that the value being walked names alone, where that value is no sum of
  // terms: nor is the symbol's then, and its location asks for no reading.
  const Symbol* namedNoSum = nullptr;
};

// Whether the location value of a reference to the symbol is that of its value.
bool locatedByValue(const Symbol* symbol) {
  return (symbol->isEquate() || symbol->isSet()) && !symbol->isWeak() && symbol->valueExpression;
}

}  // namespace

ExprValue& symbolLocationValue(Symbol* symbol, ExprValue& value, const ExprLocation& location, bool& error) {
  value.errorText = nullptr;
  RunLocationWalks& walks = runPart<RunLocationWalks>();
  // A symbol whose value reads as the one symbol it names reads as no sum where that
  // value does not: a chain ending at a string is read at the link asked about, not
  // again at each level of the walk.
  bool noSum = walks.namedNoSum == symbol;
  walks.namedNoSum = nullptr;
  if (!noSum) {
    LinearValue reading;
    noSum = !linearReadingOfSymbol(symbol, reading);
    if (!noSum && readingLocationValue(reading, value, location)) return value;
  }
  // A value that is no sum of terms (a string, a product of labels) is read node by node.
  if (locatedByValue(symbol) && !symbol->valueVisit) {
    LocationKey key{location, error};
    LocationAnswer answer = askThroughValue(
        symbol, walks.equates, key, locatedByValue,
        [key, asked = noSum ? symbol : nullptr](Symbol* named) {
          LocationAnswer found;
          found.value.errorText = nullptr;
          found.error = key.error;
          OrbaExpression* expression = named->valueExpression;
          // Handed to the location asked next, which is the named symbol's: a value of
          // another kind of leaf leaves it unread, and it goes with this answer.
          const Symbol*& handed = runPart<RunLocationWalks>().namedNoSum;
          if (named == asked && expression->getKind() == EK_symbol) handed = expression->getSymbol();
          expression->getValue(found.value, key.location, found.error);
          handed = nullptr;
          return found;
        },
        [](const LocationAnswer& found) { return found; });
    value = answer.value;
    error = answer.error;
    return value;
  }
  setRelative(value, symbol->section, 0, false);
  return value;
}
