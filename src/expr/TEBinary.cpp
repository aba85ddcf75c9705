#include "expr/TEBinary.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/SharedWalks.h"
#include "expr/SymbolWalk.h"
#include "expr/TEDouble.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "expr/TESymbol.h"
#include "flow/Symbol.h"
#include "util/WrapArithmetic.h"

namespace {

// Counts of 32 and more shift by 32 plus the count modulo 32, so that 32 to 63 are
// exact and nothing ever shifts a 64-bit value by 64 or more.
unsigned shiftCount(int64_t count) {
  auto c = static_cast<uint32_t>(count);
  return c <= 31 ? c : 32 + (c % 32);
}

bool isKind(const OrbaExpression* expression, uint32_t kind) {
  return expression && expression->getKind() == kind;
}

// A symbol standing alone, added to another operand, or with something taken off.
struct SymbolTerm {
  enum Shape { kNone, kSymbol, kSymbolPlus, kPlusSymbol, kSymbolMinus };
  Shape shape = kNone;
  Symbol* symbol = nullptr;
  OrbaExpression* other = nullptr;
};

SymbolTerm matchSymbolTerm(OrbaExpression* operand) {
  SymbolTerm term;
  if (isKind(operand, EK_symbol)) {
    term.shape = SymbolTerm::kSymbol;
    term.symbol = operand->getSymbol();
    return term;
  }
  if (!isKind(operand, EK_binary)) return term;
  auto* binary = static_cast<TEBinary*>(operand);
  bool leftSymbol = isKind(binary->left(), EK_symbol);
  bool rightSymbol = isKind(binary->right(), EK_symbol);
  if (binary->getOperator() == OP_add && leftSymbol != rightSymbol) {
    term.shape = leftSymbol ? SymbolTerm::kSymbolPlus : SymbolTerm::kPlusSymbol;
    term.symbol = (leftSymbol ? binary->left() : binary->right())->getSymbol();
    term.other = leftSymbol ? binary->right() : binary->left();
  } else if (binary->getOperator() == OP_subtract && leftSymbol && !rightSymbol) {
    term.shape = SymbolTerm::kSymbolMinus;
    term.symbol = binary->left()->getSymbol();
    term.other = binary->right();
  }
  return term;
}

// Nodes made while rewriting one evaluation; the result of an evaluation is always
// a constant or an error, never one of these, so they go when it is done.
class Scratch {
 public:
  ~Scratch() {
    for (int index = 0; index < count_; ++index) releaseTempExpression(nodes_[index]);
  }
  OrbaExpression* keep(OrbaExpression* node) {
    if (node && count_ < kCapacity) nodes_[count_++] = node;
    return node;
  }

 private:
  static constexpr int kCapacity = 6;
  OrbaExpression* nodes_[kCapacity] = {};
  int count_ = 0;
};

// The term with its symbol replaced by the value, its other operand kept in place.
OrbaExpression* replaceSymbolOfTerm(const SymbolTerm& term, int64_t value, Scratch& scratch) {
  OrbaExpression* replacement = TEInteger::create(value);
  switch (term.shape) {
    case SymbolTerm::kSymbolPlus:
      return scratch.keep(new TEBinary(OP_add, replacement, term.other));
    case SymbolTerm::kPlusSymbol:
      return scratch.keep(new TEBinary(OP_add, term.other, replacement));
    case SymbolTerm::kSymbolMinus:
      return scratch.keep(new TEBinary(OP_subtract, replacement, term.other));
    default:
      return replacement;
  }
}

// One symbol on both sides of a difference cancels whatever its value is, also one
// that leads back into the walk.
bool cancelSameSymbol(OrbaExpression*& left, OrbaExpression*& right, Scratch& scratch) {
  SymbolTerm leftTerm = matchSymbolTerm(left);
  SymbolTerm rightTerm = matchSymbolTerm(right);
  if (leftTerm.shape == SymbolTerm::kNone || rightTerm.shape == SymbolTerm::kNone ||
      leftTerm.symbol != rightTerm.symbol)
    return false;
  left = replaceSymbolOfTerm(leftTerm, 0, scratch);
  right = replaceSymbolOfTerm(rightTerm, 0, scratch);
  return true;
}

}  // namespace

OrbaExpression* foldIntegerOperation(int32_t op, int64_t a, int64_t b) {
  if ((op == OP_divide || op == OP_remainder) && b == 0) return TEError::kind8();
  int64_t result;
  switch (op) {
    case OP_add: result = wrapAdd(a, b); break;
    case OP_subtract: result = wrapSub(a, b); break;
    case OP_multiply: result = wrapMul(a, b); break;
    case OP_divide: result = (a == INT64_MIN && b == -1) ? INT64_MIN : a / b; break;
    case OP_remainder: result = b == -1 ? 0 : a % b; break;
    case OP_logicalAnd: result = (a != 0 && b != 0); break;
    case OP_logicalOr: result = (a != 0 || b != 0); break;
    case OP_bitAnd: result = a & b; break;
    case OP_bitOr: result = a | b; break;
    case OP_bitXor: result = a ^ b; break;
    case OP_equal: result = a == b; break;
    case OP_notEqual: result = a != b; break;
    case OP_greaterEqual: result = a >= b; break;
    case OP_greater: result = a > b; break;
    case OP_lessEqual: result = a <= b; break;
    case OP_less: result = a < b; break;
    case OP_shiftLeft:
      result = static_cast<int64_t>(static_cast<uint64_t>(a) << shiftCount(b));
      break;
    case OP_shiftRight: result = a >> shiftCount(b); break;
    default: return TEError::kind5();
  }
  return TEInteger::create(result);
}

OrbaExpression* foldDoubleOperation(int32_t op, double a, double b) {
  if (op == OP_divide && b == 0.0) return TEError::kind8();
  double result;
  switch (op) {
    case OP_add: result = a + b; break;
    case OP_subtract: result = a - b; break;
    case OP_multiply: result = a * b; break;
    case OP_divide: result = a / b; break;
    case OP_equal: result = a == b ? 1.0 : 0.0; break;
    case OP_notEqual: result = a != b ? 1.0 : 0.0; break;
    case OP_greaterEqual: result = a >= b ? 1.0 : 0.0; break;
    case OP_greater: result = a > b ? 1.0 : 0.0; break;
    case OP_lessEqual: result = a <= b ? 1.0 : 0.0; break;
    case OP_less: result = a < b ? 1.0 : 0.0; break;
    default: return TEError::kind5();
  }
  return new TEDouble(result);
}

OrbaExpression* foldStringOperation(int32_t op, OrbaExpression* a, OrbaExpression* b) {
  if (op != OP_concat) return TEError::kind5();
  // Each text counts up to its first NUL byte.
  size_t leftLength = std::strlen(a->getString());
  size_t rightLength = std::strlen(b->getString());
  std::string joined;
  joined.reserve(leftLength + rightLength);
  joined.append(a->getString(), leftLength).append(b->getString(), rightLength);
  return TEString::create(joined.data(), static_cast<uint32_t>(joined.size()));
}

int64_t stringToInteger(const OrbaExpression* expression, uint32_t kind, bool& failed) {
  if (kind == EK_integer) return expression->getInteger();
  if (kind != EK_string) {
    failed = true;
    return 0;
  }
  uint32_t length = expression->getStringLength();
  if (length > 32) failed = true;
  const char* text = expression->getString();
  uint64_t value = 0;
  for (uint32_t index = 0; index < length && index < 32; ++index)
    value = (value << 8) + static_cast<uint8_t>(text[index]);
  return static_cast<int64_t>(value);
}

OrbaExpression* foldBinaryOperation(int32_t op, OrbaExpression* left, OrbaExpression* right) {
  if (!left || !right) return nullptr;
  uint32_t leftKind = left->getKind();
  uint32_t rightKind = right->getKind();
  auto integerOrString = [](uint32_t kind) { return kind == EK_integer || kind == EK_string; };
  if ((leftKind == EK_double && (rightKind == EK_integer || rightKind == EK_double)) ||
      (leftKind == EK_integer && rightKind == EK_double))
    return foldDoubleOperation(op, left->getDouble(), right->getDouble());
  if (op == OP_concat && leftKind == EK_string && rightKind == EK_string)
    return foldStringOperation(op, left, right);
  if (integerOrString(leftKind) && integerOrString(rightKind)) {
    bool failed = false;
    int64_t a = stringToInteger(left, leftKind, failed);
    int64_t b = stringToInteger(right, rightKind, failed);
    if (failed) return TEError::kind5();
    return foldIntegerOperation(op, a, b);
  }
  return nullptr;
}

OrbaExpression* TEBinary::create(OrbaExpression* left, int32_t op, int64_t constant) {
  if (!left) return nullptr;
  if (left->getKind() == EK_integer) return foldIntegerOperation(op, left->getInteger(), constant);
  OrbaExpression* right = TEInteger::create(constant);
  if (OrbaExpression* folded = foldBinaryOperation(op, left, right)) return folded;
  return new TEBinary(op, left, right);
}

bool TEBinary::isRelocatable() const {
  // Operators only pass on whether an operand is relocatable: they are walked on a stack
  // of the walk's own, leftmost operand first, so that a tree as deep as an equate chain
  // expanded in place costs no frame per level. The few operands of a usual tree stay in
  // a small array of the frame's own.
  constexpr size_t kInFrame = 16;
  const OrbaExpression* inFrame[kInFrame];
  std::vector<const OrbaExpression*> spilled;
  size_t top = 0;
  auto push = [&](const OrbaExpression* node) {
    if (!node) return;
    if (top < kInFrame)
      inFrame[top++] = node;
    else
      spilled.push_back(node);
  };
  auto pop = [&]() -> const OrbaExpression* {
    if (!spilled.empty()) {
      const OrbaExpression* node = spilled.back();
      spilled.pop_back();
      return node;
    }
    return top ? inFrame[--top] : nullptr;
  };
  // An operator that two parents share (copies of a .SET value) is entered once: past
  // a few operators, those entered are noted.
  constexpr size_t kUnnotedOperators = 64;
  size_t operators = 0;
  std::unordered_set<const OrbaExpression*> entered;
  RelocatableWalk walk;
  push(right_);
  push(left_);
  while (const OrbaExpression* node = pop()) {
    uint32_t kind = node->getKind();
    if (kind == EK_binary || kind == EK_unary) {
      ++symbolWalkCounts().nodesEntered;
      if (++operators > kUnnotedOperators && !entered.insert(node).second) continue;
      if (kind == EK_binary) push(node->getArgument(1));
      push(node->getArgument(0));
    } else if (isOperandRelocatable(node)) {
      return true;
    }
  }
  return false;
}

OrbaExpression* TEBinary::getArgument(int32_t index) const {
  if (index == 0) return left_;
  if (index == 1) return right_;
  return TEError::kind4();
}

bool TEBinary::hasWeakReference() const {
  return operandHasWeakReference(left_) || operandHasWeakReference(right_);
}

uint32_t TEBinary::countSymbolReferences() const {
  return addReferenceCounts(operandReferenceCount(left_), operandReferenceCount(right_));
}

void TEBinary::replaceSymbol(Symbol* oldSymbol, Symbol* newSymbol) {
  if (left_) left_->replaceSymbol(oldSymbol, newSymbol);
  if (right_) right_->replaceSymbol(oldSymbol, newSymbol);
}

OrbaExpression* TEBinary::substitute(Symbol* symbol, OrbaExpression* expression) {
  if (!left_ || !right_) return this;
  OrbaExpression* left = substituteOperand(left_, symbol, expression);
  OrbaExpression* right = substituteOperand(right_, symbol, expression);
  if (OrbaExpression* folded = foldBinaryOperation(op_, left, right)) return folded;
  return copyWith(left, right);
}

OrbaExpression* TEBinary::copyWith(OrbaExpression* left, OrbaExpression* right) const {
  auto* copy = new TEBinary(op_, left, right);
  if (copy) copy->chain_ = chain_;
  return copy;
}

OrbaExpression* TEBinary::evaluate() { return evaluateAsValueOf(nullptr); }

OrbaExpression* TEBinary::evaluateAsValueOf(const Symbol* symbol) {
  OrbaExpression* value = evaluateGrouped(symbol);
  if (chain_ != kChainTop || !value || value->getKind() != EK_double) return value;
  return evaluateLeftToRight();
}

OrbaExpression* TEBinary::evaluateLeftToRight() {
  // The chain's terms in the order written, each with its sign: the operators marked as
  // the chain's own lead to them, a subtraction turning the sign of its right side.
  struct Pending {
    OrbaExpression* node;
    bool minus;
  };
  std::vector<Pending> pending{{this, false}};
  OrbaExpression* sum = nullptr;
  while (!pending.empty()) {
    Pending next = pending.back();
    pending.pop_back();
    if (next.node->getKind() == EK_binary && next.node != this &&
        static_cast<TEBinary*>(next.node)->chain_ != kInChain) {
      // A term of its own, even one that is a chain's top: taken whole.
    } else if (next.node->getKind() == EK_binary) {
      auto* node = static_cast<TEBinary*>(next.node);
      pending.push_back({node->right_, next.minus != (node->op_ == OP_subtract)});
      pending.push_back({node->left_, next.minus});
      continue;
    }
    OrbaExpression* term = evaluateOperand(next.node);
    if (!term || term->isError()) return term;
    if (!sum) {
      sum = term;
      continue;
    }
    sum = foldBinaryOperation(next.minus ? OP_subtract : OP_add, sum, term);
    if (!sum) return TEError::kind5();
    if (sum->isError()) return sum;
  }
  return sum;
}

OrbaExpression* TEBinary::evaluateGrouped(const Symbol* valueOf) {
  if (!left_ || !right_) return TEError::kind5();
  SharedWalksQuestion question;
  // Asked at most once: it walks the operands' values.
  int8_t relocatable = -1;
  auto isRelocatableOnce = [this, &relocatable] {
    if (relocatable < 0) relocatable = isRelocatable() ? 1 : 0;
    return relocatable == 1;
  };
  if (op_ == OP_subtract && !isRelocatableOnce()) {
    OrbaExpression* left = left_;
    OrbaExpression* right = right_;
    Scratch scratch;
    if (cancelSameSymbol(left, right, scratch)) {
      if (OrbaExpression* folded = foldBinaryOperation(op_, left, right)) return folded->evaluate();
      OrbaExpression* rewritten = scratch.keep(new TEBinary(op_, left, right));
      return rewritten ? rewritten->evaluate() : nullptr;
    }
  }
  // A sum or difference that names several symbols is read through every link of their
  // values: whatever the shape around it, symbols that cancel leave a number. A symbol's
  // value read before is that sum again: read anew from its text it would be a new sum
  // over links that have handed their labels on, whose use merges every term below.
  if ((op_ == OP_subtract || op_ == OP_add) && namesTwoSymbols(this) && !isRelocatableOnce()) {
    int64_t number = 0;
    LinearValue reading;
    if (!valueOf || !namedSumOf(valueOf, reading)) reading = readingOf(this);
    if (reading.sum || reading.terms.tree()) noteCostlyRead();
    // Whether it is a number needs no label that brings a section's term back.
    ValueUse use = useOfKind(reading);
    if (evaluatedNumber(use, number)) return TEInteger::create(number);
    // A weak label that the whole value keeps is no number, whatever a part of the
    // value would measure on its own.
    if (use.keepsWeakLabel) return TEError::kind16();
  }
  OrbaExpression* left = evaluateOperand(left_);
  if (!left || left->isError()) return left;
  OrbaExpression* right = evaluateOperand(right_);
  if (!right || right->isError()) return right;
  if (OrbaExpression* folded = foldBinaryOperation(op_, left, right)) return folded;
  return TEError::kind5();
}

uint32_t TEBinary::getUnit() const {
  if (!left_) return 1;
  uint32_t unit = operandUnit(left_);
  // The right operand is asked as well; its answer does not count.
  if (right_) operandUnit(right_);
  return unit;
}

const char* TEBinary::operatorText(int32_t op) {
  const char* text;
  switch (op) {
    case OP_add: text = " + "; break;
    case OP_logicalAnd: text = " && "; break;
    case OP_bitAnd: text = " & "; break;
    case OP_bitOr: text = " | "; break;
    case OP_bitXor: text = " ^ "; break;
    case OP_concat: text = " ++ "; break;
    case OP_divide: text = " / "; break;
    case OP_equal: text = " == "; break;
    case OP_greaterEqual: text = " >= "; break;
    case OP_greater: text = " > "; break;
    case OP_lessEqual: text = " <= "; break;
    case OP_less: text = " < "; break;
    case OP_remainder: text = " % "; break;
    case OP_multiply: text = " * "; break;
    case OP_notEqual: text = " != "; break;
    case OP_logicalOr: text = " || "; break;
    case OP_shiftLeft: text = " << "; break;
    case OP_shiftRight: text = " >> "; break;
    case OP_subtract: text = " - "; break;
    default: text = " <?> "; break;
  }
  return text;
}

void TEBinary::print(std::ostream& out, unsigned mode) const {
  const char* text = operatorText(op_);
  out << '(';
  if (left_) left_->print(out, mode);
  out << text;
  if (right_) right_->print(out, mode);
  out << ')';
}

bool findFirstUnsatisfiedCase(const std::vector<std::pair<OrbaExpression*, const char*>>& cases,
                              const char*& result, bool errorStops) {
  for (const auto& [condition, caseResult] : cases) {
    OrbaExpression* value = condition ? condition->evaluate() : nullptr;
    bool holds;
    if (value && value->isError()) {
      holds = !errorStops;
    } else if (!value || !value->isValue() || value->getKind() == EK_symbol) {
      holds = false;
    } else {
      switch (value->getKind()) {
        case EK_integer: holds = value->getInteger() != 0; break;
        case EK_double:
        case EK_fract: holds = value->getDouble() != 0.0; break;
        case EK_string: holds = value->getStringLength() != 0; break;
        default: holds = true; break;
      }
    }
    if (!holds) {
      result = caseResult;
      return false;
    }
  }
  return true;
}
