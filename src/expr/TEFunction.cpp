/*
 * Handles call nodes as trees and works out their values at a location, with a subclass for the
 * functions that pick a 16-bit half. Questions about symbols, weak references and relocatability
 * are passed to the arguments, and null arguments are tolerated along the way. Copies and
 * substitutions go through create(), which copies the list of pointers but not the nodes. For a
 * location value, byte and half functions work on the first argument's own location value, so a
 * relative operand can stay relative; other codes, except the refused operand checks, go through
 * evaluate() first.
 */
#include "expr/TEFunction.h"

#include <cstdlib>
#include <ostream>

#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "expr/SharedWalks.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "expr/functions.h"

VEKT_POOLED_CLASS_IMPL(TETricoreFunction, "TETricoreFunction")

TEFunction* TEFunction::create(int32_t code, const Arguments& arguments) {
  return create(code, arguments.data(), arguments.size());
}

TEFunction* TEFunction::create(int32_t code, OrbaExpression* const* arguments, size_t count) {
  return new TEFunction(code, arguments, count);
}

bool TEFunction::isOperandCheck() const {
  return code_ == FN_INPAGE || code_ == FN_PAGESIZE || code_ == FN_PCREL || code_ == FN_RANGE ||
         code_ == FN_WRANGE;
}

void TEFunction::invalidCode(int line) {
  errorHandler()->reportWithoutLocation(S_should_not_happen, "TEFunction", line,
                                        "invalid binary operator");
  // An internal error ends the program inside the report.
  std::abort();
}

bool TEFunction::isRelocatable() const {
  // Relocatable later arguments of a check do not count; a check without arguments is not
  // relocatable.
  if (isOperandCheck())
    return !arguments_.empty() && isOperandRelocatable(arguments_[0]);
  for (OrbaExpression* argument : arguments_)
    if (isOperandRelocatable(argument)) return true;
  return false;
}

OrbaExpression* TEFunction::getArgument(int32_t index) const {
  // An index out of range gives an error node, never null, but a valid slot may itself hold null,
  // so callers have to allow for both.
  if (index < 0 || static_cast<size_t>(index) >= arguments_.size()) return TEError::kind4();
  return arguments_[static_cast<size_t>(index)];
}


bool TEFunction::hasWeakReference() const {
  for (OrbaExpression* argument : arguments_)
    if (operandHasWeakReference(argument)) return true;
  return false;
}

uint32_t TEFunction::countSymbolReferences() const {
  uint32_t count = 0;
  for (OrbaExpression* argument : arguments_)
    count = addReferenceCounts(count, operandReferenceCount(argument));
  return count;
}

void TEFunction::replaceSymbol(Symbol* oldSymbol, Symbol* newSymbol) {
  // Works in place on the argument nodes. A clone holds the same nodes and so sees the change too,
  // whereas substitute() leaves this node's list as it is and returns a new call.
  for (OrbaExpression* argument : arguments_)
    if (argument != nullptr) argument->replaceSymbol(oldSymbol, newSymbol);
}

namespace {

// The substituted arguments; a null argument stays null.
TEFunction::Arguments substitutedArguments(const TEFunction::Arguments& arguments, Symbol* symbol,
                                           OrbaExpression* expression) {
  TEFunction::Arguments result;
  result.reserve(arguments.size());
  for (OrbaExpression* argument : arguments)
    result.push_back(substituteOperand(argument, symbol, expression));
  return result;
}

}  // namespace

OrbaExpression* TEFunction::substitute(Symbol* symbol, OrbaExpression* expression) {
  Arguments substituted = substitutedArguments(arguments_, symbol, expression);
  return TEFunction::create(code_, substituted);
}

uint32_t TEFunction::getUnit() const {
  // The first argument alone decides the unit; 1 is the fallback when it is absent or null.
  if (arguments_.empty() || arguments_[0] == nullptr) return 1;
  return operandUnit(arguments_[0]);
}

OrbaExpression* TEFunction::clone() { return TEFunction::create(code_, arguments_); }

void TEFunction::print(std::ostream& out, unsigned mode) const {
  // Skips missing and null arguments, so the conditional form below can ask for three slots
  // whatever the count: with two arguments it prints the second colon part empty.
  auto printArgument = [&](size_t index) {
    if (index < arguments_.size() && arguments_[index] != nullptr)
      arguments_[index]->print(out, mode);
  };
  if (code_ == FN_CONDITIONAL) {
    printArgument(0);
    out << " ? ";
    printArgument(1);
    out << " : ";
    printArgument(2);
    return;
  }
  const char* name = functionCodeName(code_);
  out << (name != nullptr ? name : "***UNKNOWN***") << '(';
  for (size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) out << ", ";
    printArgument(i);
  }
  out << ')';
}

ExprValue& TEFunction::getValue(ExprValue& value, const ExprLocation& location, bool& error) {
  if (isOperandCheck()) {
    // A check has no value of its own at a location, so the caller gets the error flag and a
    // cleared, unknown value.
    error = true;
    value.kind = ExprValue::kNone;
    value.known = false;
    value.value = 0;
    return value;
  }
  if ((code_ == FN_MSB || code_ == FN_LSB) && !arguments_.empty() && arguments_[0] != nullptr) {
    operandLocationValue(arguments_[0], value, location, error);
    takeAsAddress(value);
    if (value.known) {
      // Cuts one byte out of the low 16 bits: for 0x1234, FN_MSB gives 0x12 and FN_LSB gives 0x34.
      auto part = [this](int64_t v) -> int64_t {
        return code_ == FN_MSB ? (v >> 8) & 0xFF : v & 0xFF;
      };
      if (value.kind == ExprValue::kAbsolute) value.value = part(value.value);
      // Only the offset is cut and the kind stays kRelative, so the result still counts as
      // relative.
      if (value.kind == ExprValue::kRelative) value.offset = part(value.offset);
    }
  } else {
    OrbaExpression* result = evaluate();
    // A failed evaluation is reported through kNone and known alone; the error flag keeps the
    // state the caller gave it.
    if (result == nullptr || result->isError()) {
      value.kind = ExprValue::kNone;
      value.known = false;
      return value;
    }
    result->getValue(value, location, error);
  }
  // Set last, so that the call's unit replaces the one filled in by the argument or the result.
  value.unit = getUnit();
  return value;
}

TETricoreFunction* TETricoreFunction::create(int32_t code, OrbaExpression* const* arguments,
                                             size_t count) {
  return new TETricoreFunction(code, arguments, count);
}

OrbaExpression* TETricoreFunction::clone() {
  return TETricoreFunction::create(code_, arguments_.data(), arguments_.size());
}

// The substituted call keeps the target class, so that it still has a value.
OrbaExpression* TETricoreFunction::substitute(Symbol* symbol, OrbaExpression* expression) {
  Arguments substituted = substitutedArguments(arguments_, symbol, expression);
  return TETricoreFunction::create(code_, substituted.data(), substituted.size());
}

namespace {

// What @HI, @HIS, @LO or @LOS gives of a value: a half of its low 32 bits, @HIS rounded
// for a signed low half, @LOS that half sign-extended.
int64_t halfOf(int32_t code, int64_t value) {
  // For 0x12348765, FN_HI gives 0x1234, FN_HIS 0x1235, FN_LO 0x8765 and FN_LOS -30875. The rounded
  // high half makes up for the negative low one: 0x12350000 - 30875 is 0x12348765 again. The sum
  // for FN_HIS wraps at 32 bits, so 0xFFFF8000 gives 0.
  uint32_t v = static_cast<uint32_t>(value);
  switch (code) {
    case FN_HI: return v >> 16;
    case FN_HIS: return static_cast<uint32_t>(v + 0x8000u) >> 16;
    case FN_LO: return v & 0xFFFF;
    default: return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));  // FN_LOS
  }
}

}  // namespace

OrbaExpression* TETricoreFunction::evaluate() {
  if (code_ == FN_VEKT) return TEString::intern("vekt", 4);
  // halfOf() treats every code it does not name as FN_LOS, so codes outside this span have to be
  // stopped here. FN_VEKT is answered before the test and needs no argument.
  if (code_ < FN_HI || code_ > FN_LOS) return TEError::make(ERR_generic);
  OrbaExpression* result = nullptr;
  if (arguments_.empty()) return TEError::kind5();
  if (OrbaExpression* failed = exprargs::evaluated(arguments_[0], result)) return failed;
  int64_t integer = 0;
  // The integer is read from the evaluated node, not from the raw argument, so this step must
  // follow evaluated(); either helper's error node becomes the result of the call.
  if (OrbaExpression* failed = exprargs::integerValue(result, integer)) return failed;
  return TEInteger::create(halfOf(code_, integer));
}

// The location value of a half is the plain half: no rounding, no sign extension.
ExprValue& TETricoreFunction::getValue(ExprValue& value, const ExprLocation& location,
                                       bool& error) {
  if (code_ == FN_VEKT) {
    value.unit = getUnit();
    return value;
  }
  // The base version calls evaluate(), which resolves to this class's own, so a half function
  // without arguments ends as kNone and unknown.
  if (code_ < FN_HI || code_ > FN_LOS || arguments_.empty() || arguments_[0] == nullptr)
    return TEFunction::getValue(value, location, error);
  operandLocationValue(arguments_[0], value, location, error);
  if (takeAsAddress(value)) {
    // Of an address the half is the number the function evaluates to, as written through
    // an equate: a jump to it is laid out for the distance it is written with.
    value.value = halfOf(code_, value.value);
    value.unit = getUnit();
    return value;
  }
  // An unknown value goes back as the operand left it, unit included.
  if (!value.known) return value;
  bool high = code_ == FN_HI || code_ == FN_HIS;
  // Here FN_HIS of 0x00018000 gives 1, where halfOf() would round it up to 2.
  auto half = [high](int64_t v) -> int64_t {
    uint32_t low32 = static_cast<uint32_t>(v);
    return high ? low32 >> 16 : low32 & 0xFFFF;
  };
  if (value.kind == ExprValue::kAbsolute) value.value = half(value.value);
  if (value.kind == ExprValue::kRelative) value.offset = half(value.offset);
  value.unit = getUnit();
  return value;
}
