/*
 * Evaluates and prints a node that applies one operator to one operand. evaluate() computes the
 * operand first, then hands that result and the operator code to one of three folds, which answer
 * with an integer, double or error node. Relocation, weak references, symbol counts and units are
 * answered from the operand alone; the operator has no part in them.
 */
#include "expr/TEUnary.h"

#include <cstdlib>
#include <ostream>

#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "expr/TEBinary.h"
#include "expr/TEDouble.h"
#include "expr/SharedWalks.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"

namespace {

[[noreturn]] void invalidOperator(int line) {
  errorHandler()->reportWithoutLocation(S_should_not_happen, "TEUnary", line,
                                        "invalid binary operator");
  // Keeps the promise of [[noreturn]] should the report come back.
  std::abort();
}

// The integer view of an integer or string operand; strings give at most 32 bytes.
int64_t integerView(const OrbaExpression* value) {
  bool failed = false;
  return stringToInteger(value, value->getKind(), failed);
}

bool isIntegerOrString(const OrbaExpression* value) {
  return value->getKind() == EK_integer || value->getKind() == EK_string;
}

}  // namespace

bool TEUnary::isRelocatable() const { return isOperandRelocatable(operand_); }

OrbaExpression* TEUnary::getArgument(int32_t index) const {
  if (index == 0) return operand_;
  return TEError::make(ERR_argumentIndex);
}


bool TEUnary::hasWeakReference() const { return operandHasWeakReference(operand_); }

uint32_t TEUnary::countSymbolReferences() const {
  return operandReferenceCount(operand_);
}

void TEUnary::replaceSymbol(Symbol* oldSymbol, Symbol* newSymbol) {
  if (operand_) operand_->replaceSymbol(oldSymbol, newSymbol);
}

// Leaves this node as it is and puts the same operator over the substituted operand, while
// replaceSymbol works on the existing operand.
OrbaExpression* TEUnary::substitute(Symbol* symbol, OrbaExpression* expression) {
  if (!operand_) return this;
  return new TEUnary(op_, substituteOperand(operand_, symbol, expression));
}

OrbaExpression* TEUnary::evaluate() {
  if (!operand_) return TEError::make(ERR_cannotEvaluate);
  OrbaExpression* value = evaluateOperand(operand_);
  // Must come before the switch, since the folds dereference the value; an error from the operand
  // reaches the caller unchanged.
  if (!value || value->isError()) return value;
  switch (op_) {
    case OP_logicalNot: return foldNot(op_, value);
    case OP_complement: return foldComplement(op_, value);
    case OP_negate:
    case OP_plus: return foldSign(op_, value);
    default: return TEError::make(ERR_cannotEvaluate);
  }
}

uint32_t TEUnary::getUnit() const { return operandUnit(operand_); }

OrbaExpression* TEUnary::foldNot(int32_t op, OrbaExpression* value) {
  if (op != OP_logicalNot) invalidOperator(__LINE__);
  if (isIntegerOrString(value)) return new TEInteger(integerView(value) == 0 ? 1 : 0);
  // Negative zero equals 0.0 and gives 1 too; a NaN compares unequal and gives 0.
  if (value->getKind() == EK_double) return new TEInteger(value->getDouble() == 0.0 ? 1 : 0);
  return TEError::make(ERR_cannotEvaluate);
}

OrbaExpression* TEUnary::foldComplement(int32_t op, OrbaExpression* value) {
  if (op != OP_complement) invalidOperator(__LINE__);
  if (isIntegerOrString(value)) return new TEInteger(~integerView(value));
  return TEError::make(ERR_cannotEvaluate);
}

OrbaExpression* TEUnary::foldSign(int32_t op, OrbaExpression* value) {
  if (op != OP_negate && op != OP_plus) invalidOperator(__LINE__);
  if (value->getKind() == EK_double)
    return new TEDouble(op == OP_negate ? -value->getDouble() : value->getDouble());
  if (isIntegerOrString(value)) {
    // Negation is done unsigned because negating INT64_MIN as a signed number would overflow. 5
    // becomes 0 - 5, which wraps to 0xFFFFFFFFFFFFFFFB and reads back as -5; INT64_MIN comes out
    // as itself.
    auto pattern = static_cast<uint64_t>(integerView(value));
    return new TEInteger(static_cast<int64_t>(op == OP_negate ? 0 - pattern : pattern));
  }
  return TEError::make(ERR_cannotEvaluate);
}

const char* TEUnary::operatorText(int32_t op) {
  switch (op) {
    case OP_logicalNot: return "!";
    case OP_complement: return "~";
    case OP_negate: return "-";
    case OP_plus: return "+";
    // An unknown code still prints, where a fold would abort.
    default: return "<?>";
  }
}

void TEUnary::print(std::ostream& out, unsigned mode) const {
  out << operatorText(op_);
  if (operand_) operand_->print(out, mode);
}
