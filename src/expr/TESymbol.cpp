#include "expr/TESymbol.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/ExprParser.h"
#include "expr/FlatSetValue.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEUnary.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/OrbaState.h"
#include "util/WrapArithmetic.h"

namespace {

SymbolWalks& walks() { return symbolWalks(); }

template <typename T>
T same(T answer) {
  return answer;
}

bool countsThroughValue(const Symbol* symbol) { return !symbol->isWeak() && !symbol->countsAsReference(); }

// Prints a symbol's value and what it names without a stack frame per symbol: the
// operators and symbols of the tree are taken from a stack of the walk's own; any other
// node prints itself.
void printSymbolValue(Symbol* root, std::ostream& out, unsigned mode) {
  struct Item {
    const OrbaExpression* node;  // null: write the text, or leave the symbol
    const char* text;
    Symbol* leave;
  };
  std::vector<Item> items;
  struct Leave {
    std::vector<Item>& items;
    ~Leave() {
      for (Item& item : items)
        if (item.leave) item.leave->valueVisit = false;
    }
  } leave{items};
  auto enter = [&](Symbol* symbol) {
    symbol->valueVisit = true;
    out << '[';
    items.push_back({nullptr, nullptr, symbol});
    items.push_back({nullptr, "]", nullptr});
    items.push_back({symbol->valueExpression, nullptr, nullptr});
  };
  enter(root);
  while (!items.empty()) {
    Item item = items.back();
    items.pop_back();
    if (item.leave) {
      item.leave->valueVisit = false;
      continue;
    }
    if (!item.node) {
      out << item.text;
      continue;
    }
    switch (item.node->getKind()) {
      case EK_symbol: {
        Symbol* symbol = item.node->getSymbol();
        out << symbol->name;
        if (symbol->valueExpression && !symbol->valueVisit) enter(symbol);
        break;
      }
      case EK_binary: {
        const auto* binary = static_cast<const TEBinary*>(item.node);
        out << '(';
        items.push_back({nullptr, ")", nullptr});
        if (binary->right()) items.push_back({binary->right(), nullptr, nullptr});
        items.push_back({nullptr, TEBinary::operatorText(binary->getOperator()), nullptr});
        if (binary->left()) items.push_back({binary->left(), nullptr, nullptr});
        break;
      }
      case EK_unary: {
        const auto* unary = static_cast<const TEUnary*>(item.node);
        out << TEUnary::operatorText(unary->getOperator());
        if (unary->operand()) items.push_back({unary->operand(), nullptr, nullptr});
        break;
      }
      default: item.node->print(out, mode); break;
    }
  }
}

// Operator levels of the node printed in place, the kept equates it names taken from
// `depths`; one not measured yet goes on `pending` and counts 0 for now. A stored value
// is as deep as the parser's bound at most.
int inPlaceDepth(const OrbaExpression* node, const std::unordered_map<const Symbol*, int>& depths,
                 std::vector<const Symbol*>& pending) {
  if (!node) return 0;
  if (node->getKind() == EK_symbol) {
    const Symbol* symbol = node->getSymbol();
    if (!isKeptSetValue(symbol) || !symbol->valueExpression) return 0;
    auto found = depths.find(symbol);
    if (found != depths.end()) return found->second;
    pending.push_back(symbol);
    return 0;
  }
  if (!node->hasOperands()) return 0;
  int deepest = 0;
  for (int32_t index = 0; index < node->getArgumentCount(); ++index)
    deepest = std::max(deepest, inPlaceDepth(node->getArgument(index), depths, pending));
  return deepest + 1;
}

// The same of a kept equate's value, each equate it leads to measured once.
int inPlaceDepth(const Symbol* kept) {
  std::unordered_map<const Symbol*, int> depths;
  std::vector<const Symbol*> pending{kept};
  while (!pending.empty()) {
    const Symbol* symbol = pending.back();
    if (depths.count(symbol)) {
      pending.pop_back();
      continue;
    }
    size_t before = pending.size();
    int depth = inPlaceDepth(symbol->valueExpression, depths, pending);
    if (pending.size() == before) {
      depths[symbol] = depth;
      pending.pop_back();
    }
  }
  return depths[kept];
}

struct PrintedTerm {
  const OrbaExpression* leaf;
  int64_t coefficient;
};

// The leaves of a kept value, the kept equates entered, each with the whole number it is
// taken times, in the order the value names them; false past a bound on the leaves met
// (a value that names one equate many times over).
bool keptTerms(const Symbol* kept, std::vector<PrintedTerm>& terms) {
  constexpr size_t kMostLeaves = size_t{1} << 22;
  std::vector<PrintedTerm> pending{{kept->valueExpression, 1}};
  size_t met = 0;
  while (!pending.empty()) {
    PrintedTerm item = pending.back();
    pending.pop_back();
    const OrbaExpression* node = item.leaf;
    if (!node) return false;
    switch (node->getKind()) {
      case EK_symbol:
        if (isKeptSetValue(node->getSymbol()) && node->getSymbol()->valueExpression) {
          pending.push_back({node->getSymbol()->valueExpression, item.coefficient});
          continue;
        }
        break;
      case EK_unary:
        pending.push_back({node->getArgument(0),
                           node->getOperator() == OP_negate ? wrapMul(item.coefficient, -1) : item.coefficient});
        continue;
      case EK_binary: {
        const OrbaExpression* left = node->getArgument(0);
        const OrbaExpression* right = node->getArgument(1);
        if (!left || !right) return false;
        if (node->getOperator() == OP_multiply) {
          bool numberLeft = left->getKind() == EK_integer;
          const OrbaExpression* number = numberLeft ? left : right;
          pending.push_back({numberLeft ? right : left, wrapMul(item.coefficient, number->getInteger())});
          continue;
        }
        int64_t sign = node->getOperator() == OP_subtract ? -1 : 1;
        pending.push_back({right, wrapMul(item.coefficient, sign)});
        pending.push_back({left, item.coefficient});
        continue;
      }
      default: break;
    }
    if (++met > kMostLeaves) return false;
    terms.push_back(item);
  }
  return true;
}

void printTerm(const PrintedTerm& term, std::ostream& out, unsigned mode) {
  if (term.coefficient == 1) {
    term.leaf->print(out, mode);
    return;
  }
  out << '(';
  if (term.coefficient == -1) {
    out << TEUnary::operatorText(OP_negate);
    term.leaf->print(out, mode);
  } else {
    term.leaf->print(out, mode);
    out << TEBinary::operatorText(OP_multiply);
    TEInteger(term.coefficient).print(out, mode);
  }
  out << ')';
}

// A sum of the terms, halves summed first: as deep as the logarithm of their count.
void printBalanced(const std::vector<PrintedTerm>& terms, size_t begin, size_t end, std::ostream& out,
                   unsigned mode) {
  if (end - begin == 1) {
    printTerm(terms[begin], out, mode);
    return;
  }
  size_t middle = begin + (end - begin) / 2;
  out << '(';
  printBalanced(terms, begin, middle, out, mode);
  out << TEBinary::operatorText(OP_add);
  printBalanced(terms, middle, end, out, mode);
  out << ')';
}

// Prints the value a .SET kept in an equate of its own, as the value copied in place
// would print: no source line names that equate, and a line made from the print (a
// generic jump's expansion) reads the text again. The equates of a long counter lead to
// one another, so the walk keeps a stack of its own. A value that in place would be
// deeper than the parser reads prints as the same sum of the same terms, halves summed
// first, so that the line made from it reads back.
void printKeptValue(const Symbol* kept, std::ostream& out, unsigned mode) {
  if (inPlaceDepth(kept) > kMaxExpressionDepth) {
    std::vector<PrintedTerm> terms;
    if (keptTerms(kept, terms) && !terms.empty()) {
      printBalanced(terms, 0, terms.size(), out, mode);
      return;
    }
  }
  struct Item {
    const OrbaExpression* node;  // null: write the text
    const char* text;
  };
  std::vector<Item> items{{kept->valueExpression, nullptr}};
  while (!items.empty()) {
    Item item = items.back();
    items.pop_back();
    if (!item.node) {
      out << item.text;
      continue;
    }
    switch (item.node->getKind()) {
      case EK_symbol: {
        const Symbol* symbol = item.node->getSymbol();
        if (isKeptSetValue(symbol) && symbol->valueExpression)
          items.push_back({symbol->valueExpression, nullptr});
        else
          item.node->print(out, mode);
        break;
      }
      case EK_binary: {
        const auto* binary = static_cast<const TEBinary*>(item.node);
        out << '(';
        items.push_back({nullptr, ")"});
        if (binary->right()) items.push_back({binary->right(), nullptr});
        items.push_back({nullptr, TEBinary::operatorText(binary->getOperator())});
        if (binary->left()) items.push_back({binary->left(), nullptr});
        break;
      }
      case EK_unary: {
        const auto* unary = static_cast<const TEUnary*>(item.node);
        out << TEUnary::operatorText(unary->getOperator());
        if (unary->operand()) items.push_back({unary->operand(), nullptr});
        break;
      }
      default: item.node->print(out, mode); break;
    }
  }
}

}  // namespace

bool TESymbol::isRelocatable() const { return isSymbolValueRelocatable(symbol_); }

bool TESymbol::hasWeakReference() const {
  if (!symbol_->isWeak()) return false;
  if (!symbol_->valueExpression) return !symbol_->isDefined();
  if (readsWalkedSymbol(symbol_)) return false;
  return askThroughValue(
             symbol_, walks().weakReference, NoWalkKey{}, [](const Symbol* symbol) { return symbol->isWeak(); },
             [](Symbol* symbol) -> int8_t { return symbol->valueExpression->hasWeakReference() ? 1 : 0; },
             same<int8_t>) > 0;
}

uint32_t TESymbol::countSymbolReferences() const {
  if (!countsThroughValue(symbol_)) return 1;
  if (!symbol_->valueExpression || readsWalkedSymbol(symbol_)) return 1;
  // An equate that is a number names no symbol, whatever its value is written with.
  if (isPlacedByValue(symbol_) && symbolPlace(symbol_).kind == ValuePlace::kNumber) return 0;
  return askThroughValue(
      symbol_, walks().references, NoWalkKey{}, countsThroughValue,
      [](Symbol* symbol) { return symbol->valueExpression->countSymbolReferences(); }, same<uint32_t>);
}

void TESymbol::replaceSymbol(Symbol* oldSymbol, Symbol* newSymbol) {
  if (symbol_ == oldSymbol) {
    symbol_ = newSymbol;
    return;
  }
  if (!symbol_->valueExpression || symbol_->valueVisit) return;
  askThroughValue(
      symbol_, walks().replaced, ReplaceWalkKey{oldSymbol, newSymbol},
      [oldSymbol](const Symbol* symbol) { return symbol != oldSymbol; },
      [oldSymbol, newSymbol](Symbol* symbol) -> int8_t {
        symbol->valueExpression->replaceSymbol(oldSymbol, newSymbol);
        return 1;
      },
      same<int8_t>);
}

namespace {

// A symbol replaced by another value moves what is measured from it, never the distance
// between two places of one section: an equate that is such a number stays as it is,
// and a chain of label differences is not copied link by link into the result.
bool substitutesThroughValue(Symbol* named, const Symbol* replaced) {
  return named != replaced && !(isPlacedByValue(named) && symbolPlace(named).kind == ValuePlace::kNumber);
}

}  // namespace

OrbaExpression* TESymbol::substitute(Symbol* symbol, OrbaExpression* expression) {
  if (symbol_ == symbol) return expression;
  if (!symbol_->valueExpression || symbol_->valueVisit || !substitutesThroughValue(symbol_, symbol)) return clone();
  return askThroughValue(
      symbol_, walks().substituted, SubstituteWalkKey{symbol, expression},
      [symbol](const Symbol* named) { return substitutesThroughValue(const_cast<Symbol*>(named), symbol); },
      [symbol, expression](Symbol* named) { return named->valueExpression->substitute(symbol, expression); },
      same<OrbaExpression*>);
}

OrbaExpression* TESymbol::evaluate() {
  if (symbol_->isWeak()) return TEError::kind16();
  return evaluateSymbolValue(symbol_);
}

uint32_t TESymbol::getUnit() const { return symbol_->unit; }

void TESymbol::print(std::ostream& out, unsigned mode) const {
  if (isKeptSetValue(symbol_) && symbol_->valueExpression) {
    printKeptValue(symbol_, out, mode);
    return;
  }
  out << symbol_->name;
  if (!(mode & kPrintSymbolValues) || !symbol_->valueExpression || symbol_->valueVisit) return;
  printSymbolValue(symbol_, out, mode);
}
