#include "expr/FlatSetValue.h"

#include <cstdint>

#include "expr/OrbaExpression.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "flow/Symbol.h"
#include "util/WrapArithmetic.h"

namespace {

struct SymbolPlusNumber {
  OrbaExpression* symbol = nullptr;  // the one leaf that names a symbol
  OrbaExpression* first = nullptr;   // the leftmost leaf
  int64_t number = 0;

  void add(int64_t value, bool negated) { number = negated ? wrapSub(number, value) : wrapAdd(number, value); }
};

// A number by definition: an equate of this scope's own, neither bound nor external,
// whose value is an integer.
bool numberEquate(const Symbol* symbol) {
  return symbol->isEquate() && !symbol->isGlobal() && !symbol->hasWeakBinding() && !symbol->isExternal() &&
         symbol->valueExpression && symbol->valueExpression->getKind() == EK_integer;
}

// Adds the node, negated or not, to the sum; false where it is no part of such a sum.
// The depth is the parser's bound at most: each value stored is flat.
bool addTerms(OrbaExpression* node, bool negated, SymbolPlusNumber& sum) {
  if (!node) return false;
  switch (node->getKind()) {
    case EK_integer:
      if (!sum.first) sum.first = node;
      sum.add(node->getInteger(), negated);
      return true;
    case EK_symbol: {
      const Symbol* symbol = node->getSymbol();
      if (!symbol) return false;
      if (sum.first && numberEquate(symbol)) {
        sum.add(symbol->valueExpression->getInteger(), negated);
        return true;
      }
      if (sum.symbol || negated) return false;
      if (!sum.first) sum.first = node;
      sum.symbol = node;
      return true;
    }
    case EK_unary: {
      int32_t op = node->getOperator();
      if (op != OP_plus && op != OP_negate) return false;
      return addTerms(node->getArgument(0), negated != (op == OP_negate), sum);
    }
    case EK_binary: {
      int32_t op = node->getOperator();
      if (op != OP_add && op != OP_subtract) return false;
      return addTerms(node->getArgument(0), negated, sum) &&
             addTerms(node->getArgument(1), negated != (op == OP_subtract), sum);
    }
    default: return false;
  }
}

// An operator over another operator: a value the parser did not write flat.
bool nested(const OrbaExpression* node) {
  if (!node || !node->hasOperands()) return false;
  for (int32_t index = 0; index < node->getArgumentCount(); ++index) {
    const OrbaExpression* argument = node->getArgument(index);
    if (argument && argument->hasOperands()) return true;
  }
  return false;
}

}  // namespace

OrbaExpression* flatSetValue(OrbaExpression* value) {
  if (!nested(value)) return value;
  SymbolPlusNumber sum;
  if (!addTerms(value, false, sum) || !sum.symbol) return value;
  OrbaExpression* flat = nullptr;
  if (sum.first != sum.symbol)
    flat = new TEBinary(OP_add, TEInteger::create(sum.number), sum.symbol);
  else if (sum.number == 0)
    flat = sum.symbol;
  else if (sum.number < 0 && sum.number != INT64_MIN)
    flat = new TEBinary(OP_subtract, sum.symbol, TEInteger::create(-sum.number));
  else
    flat = new TEBinary(OP_add, sum.symbol, TEInteger::create(sum.number));
  // A node the pool could not give leaves the value as it was.
  return flat ? flat : value;
}
