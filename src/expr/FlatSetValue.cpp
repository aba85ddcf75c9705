#include "expr/FlatSetValue.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "flow/Symbol.h"
#include "util/LineInfo.h"
#include "util/WrapArithmetic.h"

namespace {

// A value as a sum of symbols, each a whole number of times, plus a number.
struct SymbolSum {
  struct Part {
    OrbaExpression* leaf;  // the first leaf that names the symbol
    int64_t coefficient;
  };
  std::vector<Part> parts;  // in the order the symbols are first named
  OrbaExpression* first = nullptr;  // the leftmost leaf
  int64_t number = 0;
  int leaves = 0;  // symbol leaves met, each naming counted
  bool negatedSymbol = false;
  bool counted = false;  // a symbol times a number met

  void addNumber(int64_t value, int64_t factor) { number = wrapAdd(number, wrapMul(value, factor)); }
  void addSymbol(OrbaExpression* leaf, int64_t factor) {
    ++leaves;
    if (factor < 0) negatedSymbol = true;
    for (Part& part : parts)
      if (part.leaf->getSymbol() == leaf->getSymbol()) {
        part.coefficient = wrapAdd(part.coefficient, factor);
        return;
      }
    parts.push_back({leaf, factor});
  }
};

// A number by definition: an equate of this scope's own, neither bound nor external,
// whose value is an integer.
bool numberEquate(const Symbol* symbol) {
  return symbol->isEquate() && !symbol->isGlobal() && !symbol->hasWeakBinding() && !symbol->isExternal() &&
         symbol->valueExpression && symbol->valueExpression->getKind() == EK_integer;
}

// Adds the node, times `factor`, to the sum; false where it is no part of such a sum.
// The depth is the parser's bound at most: each value stored is flat.
bool addTerms(OrbaExpression* node, int64_t factor, SymbolSum& sum) {
  if (!node) return false;
  switch (node->getKind()) {
    case EK_integer:
      if (!sum.first) sum.first = node;
      sum.addNumber(node->getInteger(), factor);
      return true;
    case EK_symbol: {
      const Symbol* symbol = node->getSymbol();
      if (!symbol) return false;
      if (sum.first && numberEquate(symbol)) {
        sum.addNumber(symbol->valueExpression->getInteger(), factor);
        return true;
      }
      if (!sum.first) sum.first = node;
      sum.addSymbol(node, factor);
      return true;
    }
    case EK_unary: {
      int32_t op = node->getOperator();
      if (op != OP_plus && op != OP_negate) return false;
      return addTerms(node->getArgument(0), op == OP_negate ? wrapMul(factor, -1) : factor, sum);
    }
    case EK_binary: {
      int32_t op = node->getOperator();
      OrbaExpression* left = node->getArgument(0);
      OrbaExpression* right = node->getArgument(1);
      if (op == OP_multiply && left && right) {
        // A count written as a number: what a counter over a symbol keeps (`SZ*3`).
        if (right->getKind() == EK_integer && left->getKind() != EK_integer) {
          sum.counted = true;
          return addTerms(left, wrapMul(factor, right->getInteger()), sum);
        }
        return false;
      }
      if (op != OP_add && op != OP_subtract) return false;
      return addTerms(left, factor, sum) && addTerms(right, op == OP_subtract ? wrapMul(factor, -1) : factor, sum);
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

// Null when the pool gives no node; every caller then keeps the value as it was.
OrbaExpression* join(int32_t op, OrbaExpression* left, OrbaExpression* right) {
  if (!left || !right) return nullptr;
  return new TEBinary(op, left, right);
}

// The symbol `coefficient` times, the coefficient positive.
OrbaExpression* times(OrbaExpression* leaf, int64_t coefficient) {
  if (coefficient == 1) return leaf;
  return join(OP_multiply, leaf, TEInteger::create(coefficient));
}

// A sum of the nodes, halves summed first, so that its depth grows with the logarithm
// of their count.
OrbaExpression* balancedSum(const std::vector<OrbaExpression*>& nodes, size_t begin, size_t end) {
  if (end - begin == 1) return nodes[begin];
  size_t middle = begin + (end - begin) / 2;
  return join(OP_add, balancedSum(nodes, begin, middle), balancedSum(nodes, middle, end));
}

// One symbol once plus a number, as the value was written around it.
OrbaExpression* symbolPlusNumber(const SymbolSum& sum) {
  OrbaExpression* symbol = sum.parts.front().leaf;
  if (sum.first != symbol) return join(OP_add, TEInteger::create(sum.number), symbol);
  if (sum.number == 0) return symbol;
  if (sum.number < 0 && sum.number != INT64_MIN) return join(OP_subtract, symbol, TEInteger::create(-sum.number));
  return join(OP_add, symbol, TEInteger::create(sum.number));
}

// The sum with each symbol once, times its count: the leftmost leaf stays in front, the
// symbols taken positively follow it, then those taken negatively are subtracted, then
// the number, so that a counter updated any number of times keeps one depth.
OrbaExpression* countedSum(const SymbolSum& sum) {
  std::vector<OrbaExpression*> added;
  std::vector<OrbaExpression*> subtracted;
  bool numberInFront = sum.first->getKind() != EK_symbol;
  if (numberInFront) added.push_back(TEInteger::create(sum.number));
  for (const SymbolSum::Part& part : sum.parts) {
    if (part.coefficient == 0) continue;
    if (part.coefficient > 0 || part.coefficient == INT64_MIN)
      added.push_back(times(part.leaf, part.coefficient));
    else
      subtracted.push_back(times(part.leaf, -part.coefficient));
  }
  if (added.empty()) added.push_back(TEInteger::create(0));
  for (OrbaExpression* node : added)
    if (!node) return nullptr;
  OrbaExpression* value = balancedSum(added, 0, added.size());
  if (!subtracted.empty()) {
    for (OrbaExpression* node : subtracted)
      if (!node) return nullptr;
    value = join(OP_subtract, value, balancedSum(subtracted, 0, subtracted.size()));
  }
  if (numberInFront || sum.number == 0) return value;
  if (sum.number < 0 && sum.number != INT64_MIN) return join(OP_subtract, value, TEInteger::create(-sum.number));
  return join(OP_add, value, TEInteger::create(sum.number));
}

// Levels of operators down to the deepest leaf; at most the parser's bound.
int depth(const OrbaExpression* node) {
  if (!node || !node->hasOperands()) return 0;
  int deepest = 0;
  for (int32_t index = 0; index < node->getArgumentCount(); ++index) {
    int below = depth(node->getArgument(index));
    if (below > deepest) deepest = below;
  }
  return deepest + 1;
}

bool namesKeptSetValue(const SymbolSum& sum) {
  for (const SymbolSum::Part& part : sum.parts)
    if (isKeptSetValue(part.leaf->getSymbol())) return true;
  return false;
}

// What decides whether a .SET value goes into an equate of its own: whether it is deeper
// than kKeptSetDepth operators, whether an operator is reached through two parents, and
// whether a leaf is an equate keptSetValue made (the value of a counter kept before). A
// value made of copies that share their operands (a counter that names itself twice) has
// few nodes and many paths: each node is entered once, and the walk ends as soon as the
// value is known to be too deep, so that it goes no further down than that.
class KeepScan {
 public:
  explicit KeepScan(const OrbaExpression* value) : tooDeep_(height(value) > kKeptSetDepth) {}
  bool tooDeep() const { return tooDeep_; }
  bool namesKept() const { return namesKept_; }
  bool sharesOperators() const { return sharesOperators_; }

 private:
  int height(const OrbaExpression* node) {
    if (!node) return 0;
    if (node->getKind() == EK_symbol) {
      if (isKeptSetValue(node->getSymbol())) namesKept_ = true;
      return 0;
    }
    if (!node->hasOperands()) return 0;
    if (auto found = heights_.find(node); found != heights_.end()) {
      sharesOperators_ = true;
      return found->second;
    }
    int deepest = 0;
    for (int32_t index = 0; index < node->getArgumentCount() && deepest <= kKeptSetDepth; ++index)
      deepest = std::max(deepest, height(node->getArgument(index)));
    const int measured = std::min(deepest + 1, kKeptSetDepth + 1);
    heights_.emplace(node, measured);
    return measured;
  }

  std::unordered_map<const OrbaExpression*, int> heights_;
  bool namesKept_ = false;
  bool sharesOperators_ = false;  // an operator reached through two parents
  bool tooDeep_;
};

// Whether each symbol named stands for a sum of whole terms, so that counting its
// namings gives what adding them up would (no fraction or string among them).
bool partsAreSums(const SymbolSum& sum) {
  for (const SymbolSum::Part& part : sum.parts)
    if (readingOfSymbol(part.leaf->getSymbol()).status != LinearValue::kLinear) return false;
  return true;
}

// A sum of whole multiples of symbols and numbers, as a reading takes it: what a counter
// over any terms accumulates. Other values (functions, products of symbols, strings)
// stay in place, as they always were. Where `error` is given, an error among the leaves
// counts as a term too, and the first one met is left there.
bool sumOfTerms(OrbaExpression* node, OrbaExpression** error = nullptr) {
  if (!node) return false;
  switch (node->getKind()) {
    case EK_integer: return true;
    case EK_symbol: return node->getSymbol() != nullptr;
    case EK_error:
      if (!error) return false;
      if (!*error) *error = node;
      return true;
    case EK_unary: {
      int32_t op = node->getOperator();
      return (op == OP_plus || op == OP_negate) && sumOfTerms(node->getArgument(0), error);
    }
    case EK_binary: {
      int32_t op = node->getOperator();
      OrbaExpression* left = node->getArgument(0);
      OrbaExpression* right = node->getArgument(1);
      if (!left || !right) return false;
      if (op == OP_multiply) {
        if (left->getKind() == EK_integer) return sumOfTerms(right, error);
        return right->getKind() == EK_integer && sumOfTerms(left, error);
      }
      return (op == OP_add || op == OP_subtract) && sumOfTerms(left, error) && sumOfTerms(right, error);
    }
    default: return false;
  }
}


}  // namespace

OrbaExpression* flatSetValue(OrbaExpression* value) {
  if (!nested(value)) return value;
  SymbolSum sum;
  if (!addTerms(value, 1, sum) || sum.parts.empty()) return value;
  OrbaExpression* flat = nullptr;
  if (sum.leaves == 1 && !sum.counted && !sum.negatedSymbol) {
    flat = symbolPlusNumber(sum);
  } else if ((sum.leaves > static_cast<int>(sum.parts.size()) || sum.counted) &&
             sum.parts.size() <= static_cast<size_t>(kKeptSetDepth) && !namesKeptSetValue(sum) &&
             partsAreSums(sum)) {
    // A symbol named more than once: a counter that adds it at each update, which
    // would deepen by a level each time, keeps the symbol once with its count. A
    // count already written stays as written unless the value grew around it. A sum
    // of many symbols is not made anew at each update, which would cost its length
    // each time: it deepens, and keptSetValue keeps it; nor is one that names such a
    // kept value, which keptSetValue keeps as it is, read only where it is used.
    flat = countedSum(sum);
    if (flat && sum.leaves == static_cast<int>(sum.parts.size()) && depth(flat) >= depth(value)) flat = nullptr;
  }
  // A node the pool could not give, or a value of another shape, stays as it was.
  return flat ? flat : value;
}

OrbaExpression* preprocessorSetValue(OrbaExpression* value) {
  if (!value || !value->hasOperands()) return value;
  OrbaExpression* error = nullptr;
  if (!sumOfTerms(value, &error) || !error) return value;
  return error;
}

OrbaExpression* keptSetValue(OrbaExpression* value, const char* name, int16_t scope, LineInfo* line,
                             int32_t memoryClass) {
  if (!value || !value->hasOperands()) return value;
  const KeepScan scan(value);
  // Once kept, a counter whose step is no sum keeps each update: left in place, its last
  // step (`K|0`, `@his(K)`) would be read as that operator written on the use line,
  // which an object file may carry otherwise than the same step of an equate. A sum over
  // the kept equate reads alike either way and stays in place while it is flat.
  if (!scan.tooDeep() && !scan.sharesOperators() && !(scan.namesKept() && (nested(value) || !sumOfTerms(value))))
    return value;
  Symbol* kept = Symbol::create(name, scope);
  if (!kept) return value;
  kept->flags[0] |= Symbol::kDefined | Symbol::kEquate | Symbol::kInternal;
  kept->flags[1] |= Symbol::kLocal;
  kept->valueExpression = value;
  kept->memoryClass = memoryClass;
  kept->unit = value->getUnit();
  if (line) kept->section = line->section;
  kept->setDefinitionLine(line);
  OrbaExpression* reference = TESymbol::create(kept);
  return reference ? reference : value;
}

