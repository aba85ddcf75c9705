#include "expr/TESymbol.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/ExprParser.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEUnary.h"
#include "expr/ValuePlace.h"
#include "expr/functions.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "flow/TempLabels.h"
#include "util/OrbaState.h"
#include "util/WrapArithmetic.h"

namespace {

SymbolWalks& walks() { return symbolWalks(); }

template <typename T>
T same(T answer) {
  return answer;
}

bool countsThroughValue(const Symbol* symbol) { return !symbol->isWeak() && !symbol->countsAsReference(); }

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

// The same of a kept equate's value, each equate it leads to measured once per print.
int inPlaceDepth(const Symbol* kept, std::unordered_map<const Symbol*, int>& depths) {
  if (auto found = depths.find(kept); found != depths.end()) return found->second;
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
      case EK_unary: {
        // Any other operator over the value is a leaf of the sum: a counter whose step is
        // no sum keeps its operators.
        const int32_t op = node->getOperator();
        if (op != OP_plus && op != OP_negate) break;
        pending.push_back({node->getArgument(0), op == OP_negate ? wrapMul(item.coefficient, -1) : item.coefficient});
        continue;
      }
      case EK_binary: {
        const OrbaExpression* left = node->getArgument(0);
        const OrbaExpression* right = node->getArgument(1);
        if (!left || !right) return false;
        const int32_t op = node->getOperator();
        if (op == OP_multiply && (left->getKind() == EK_integer || right->getKind() == EK_integer)) {
          bool numberLeft = left->getKind() == EK_integer;
          const OrbaExpression* number = numberLeft ? left : right;
          pending.push_back({numberLeft ? right : left, wrapMul(item.coefficient, number->getInteger())});
          continue;
        }
        if (op != OP_add && op != OP_subtract) break;
        int64_t sign = op == OP_subtract ? -1 : 1;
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

// Whether a term's leaf names a kept equate: printed, it would lead on to that equate's
// value, term by term again.
bool termsNameKeptValues(const std::vector<PrintedTerm>& terms) {
  std::vector<const OrbaExpression*> pending;
  for (const PrintedTerm& term : terms) {
    if (!term.leaf->hasOperands()) continue;
    pending.push_back(term.leaf);
    while (!pending.empty()) {
      const OrbaExpression* node = pending.back();
      pending.pop_back();
      if (!node) continue;
      if (node->getKind() == EK_symbol) {
        if (isKeptSetValue(node->getSymbol())) return true;
        continue;
      }
      if (!node->hasOperands()) continue;
      for (int32_t index = 0; index < node->getArgumentCount(); ++index) pending.push_back(node->getArgument(index));
    }
  }
  return false;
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

// Levels of operators a line's operand may hold: the operand is a level of the line.
constexpr int kOperandDepth = kMaxExpressionDepth - 2;

}  // namespace

void printValue(const OrbaExpression* root, std::ostream& out, unsigned mode) {
  struct Item {
    const OrbaExpression* node;  // null: write the text, or leave the symbol
    const char* text;
    Symbol* leave;
    int depth;  // levels of operators above the node in the text
  };
  std::vector<Item> items;
  struct Leave {
    std::vector<Item>& items;
    ~Leave() {
      for (Item& item : items)
        if (item.leave) item.leave->valueVisit = false;
    }
  } leave{items};
  std::unordered_map<const Symbol*, int> keptDepths;
  bool inPlaceOnly = false;
  items.push_back({root, nullptr, nullptr, 0});
  // A stream that takes no more ends the print.
  while (!items.empty() && out) {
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
        if (!symbol) break;
        if (isKeptSetValue(symbol) && symbol->valueExpression) {
          // Lines a generic expansion writes read it back by a name of its own.
          if (mode & kPrintKeptByName) {
            out << keptValueName(symbol);
            break;
          }
          // No source line names the equate: its value in place, as a counter copied in
          // place would print, unless that is deeper than a line made from the print reads.
          // A counter whose step is no sum has no such flat form: it prints in place here,
          // as every kept equate it leads to does, so that each is entered once.
          std::vector<PrintedTerm> terms;
          if (!inPlaceOnly && item.depth + inPlaceDepth(symbol, keptDepths) > kOperandDepth) {
            if (keptTerms(symbol, terms) && !terms.empty() && !termsNameKeptValues(terms)) {
              printBalanced(terms, 0, terms.size(), out, mode);
              break;
            }
            inPlaceOnly = true;
          }
          items.push_back({symbol->valueExpression, nullptr, nullptr, item.depth});
          break;
        }
        out << symbol->name;
        if (!(mode & kPrintSymbolValues) || !symbol->valueExpression || symbol->valueVisit) break;
        symbol->valueVisit = true;
        out << '[';
        items.push_back({nullptr, nullptr, symbol, 0});
        items.push_back({nullptr, "]", nullptr, 0});
        items.push_back({symbol->valueExpression, nullptr, nullptr, item.depth});
        break;
      }
      case EK_binary: {
        const auto* binary = static_cast<const TEBinary*>(item.node);
        out << '(';
        items.push_back({nullptr, ")", nullptr, 0});
        if (binary->right()) items.push_back({binary->right(), nullptr, nullptr, item.depth + 1});
        items.push_back({nullptr, TEBinary::operatorText(binary->getOperator()), nullptr, 0});
        if (binary->left()) items.push_back({binary->left(), nullptr, nullptr, item.depth + 1});
        break;
      }
      case EK_unary: {
        const auto* unary = static_cast<const TEUnary*>(item.node);
        out << TEUnary::operatorText(unary->getOperator());
        if (unary->operand()) items.push_back({unary->operand(), nullptr, nullptr, item.depth + 1});
        break;
      }
      case EK_function:
      case EK_tricoreFunction: {
        // On the same stack: a function of a kept equate (`@his(K)`) leads to the next.
        const int32_t count = item.node->getArgumentCount();
        auto argument = [&](int32_t index) {
          if (OrbaExpression* node = item.node->getArgument(index))
            items.push_back({node, nullptr, nullptr, item.depth + 1});
        };
        if (item.node->getOperator() == FN_CONDITIONAL) {
          if (count > 2) argument(2);
          items.push_back({nullptr, " : ", nullptr, 0});
          if (count > 1) argument(1);
          items.push_back({nullptr, " ? ", nullptr, 0});
          if (count > 0) argument(0);
          break;
        }
        const char* name = functionCodeName(item.node->getOperator());
        out << (name != nullptr ? name : "***UNKNOWN***") << '(';
        items.push_back({nullptr, ")", nullptr, 0});
        for (int32_t index = count - 1; index >= 0; --index) {
          argument(index);
          if (index > 0) items.push_back({nullptr, ", ", nullptr, 0});
        }
        break;
      }
      default: item.node->print(out, mode); break;
    }
  }
}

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
  // A symbol met again inside its own value stays as it is; that answer depends on the
  // walk around it, so the shared-node memo keeps no node made from it.
  if (!symbol_->valueExpression || readsWalkedSymbol(symbol_) || !substitutesThroughValue(symbol_, symbol))
    return clone();
  return askThroughValue(
      symbol_, walks().substituted, SubstituteWalkKey{symbol, expression},
      [symbol](const Symbol* named) { return substitutesThroughValue(const_cast<Symbol*>(named), symbol); },
      [symbol, expression](Symbol* named) { return named->valueExpression->substitute(symbol, expression); },
      same<OrbaExpression*>);
}

bool standsInPlace(const Symbol* symbol) {
  return (symbol->isEquate() || symbol->isSet()) && !symbol->isWeak() && symbol->valueExpression;
}

namespace {

OrbaExpression* keptInPlace(OrbaExpression* expression) { return expression; }

// The end of the chain from the symbol's value on, asked once per symbol and kept: a
// chain of renames asked about at each of its links costs each link once, not its
// length at every link.
OrbaExpression* inPlaceFromValue(Symbol* symbol) {
  ++symbolWalkCounts().nodesEntered;
  OrbaExpression* value = symbol->valueExpression;
  if (value->getKind() != EK_symbol) return value;
  Symbol* next = value->getSymbol();
  // A chain that leads back to a symbol on it stops at the reference met again.
  if (!next || !standsInPlace(next) || readsWalkedSymbol(next)) return value;
  return askThroughValue(next, symbolWalks().inPlace, NoWalkKey{}, standsInPlace, inPlaceFromValue, keptInPlace);
}

}  // namespace

OrbaExpression* valueInPlace(OrbaExpression* expression) {
  if (!expression || expression->getKind() != EK_symbol) return expression;
  Symbol* symbol = expression->getSymbol();
  if (!symbol || !standsInPlace(symbol) || readsWalkedSymbol(symbol)) return expression;
  return askThroughValue(symbol, symbolWalks().inPlace, NoWalkKey{}, standsInPlace, inPlaceFromValue, keptInPlace);
}

OrbaExpression* TESymbol::evaluate() {
  if (symbol_->isWeak()) return TEError::kind16();
  return evaluateSymbolValue(symbol_);
}

uint32_t TESymbol::getUnit() const { return symbol_->unit; }

void TESymbol::print(std::ostream& out, unsigned mode) const {
  // Most symbols print as their names alone: no walk for them.
  if (!isKeptSetValue(symbol_) && (!(mode & kPrintSymbolValues) || !symbol_->valueExpression || symbol_->valueVisit)) {
    out << symbol_->name;
    return;
  }
  printValue(this, out, mode);
}
