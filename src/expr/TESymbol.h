// Symbol reference leaf; its value is the symbol's value expression.
#pragma once

#include "expr/OrbaExpression.h"

class TESymbol : public OrbaExpression {
 public:
  static TESymbol* create(Symbol* symbol) { return new TESymbol(symbol); }
  explicit TESymbol(Symbol* symbol) : symbol_(symbol) {}

  bool isValue() const override { return true; }
  bool isRelocatable() const override;
  Symbol* getSymbol() const override { return symbol_; }
  bool hasWeakReference() const override;
  uint32_t countSymbolReferences() const override;
  void replaceSymbol(Symbol* oldSymbol, Symbol* newSymbol) override;
  OrbaExpression* substitute(Symbol* symbol, OrbaExpression* expression) override;
  uint32_t getKind() const override { return EK_symbol; }
  void print(std::ostream& out, unsigned mode) const override;
  OrbaExpression* evaluate() override;
  uint32_t getUnit() const override;
  OrbaExpression* clone() override { return new TESymbol(symbol_); }
  ExprValue& getValue(ExprValue& value, const ExprLocation& location, bool& error) override;
  ExprNode* toObject(ObjectFile* context, bool warn) override;

 private:
  Symbol* symbol_;
};

// The one printer of values, which TESymbol::print prints through: the tree from `root`
// on a stack of the print's own, as source text reads. An equate a .SET kept its value
// in (isKeptSetValue) prints, under kPrintKeptByName, as the name the lines of a generic
// expansion read it by; otherwise as that value in place, since no source line can name
// it, and where the value in place would take the text past what a line's operand may
// hold, as the same sum of the same terms, halves summed first. Any other symbol prints
// by its name and, in kPrintSymbolValues mode, its value after it in brackets, once
// along each path. Any other node prints itself.
void printValue(const OrbaExpression* root, std::ostream& out, unsigned mode);

// A reference that stands for its symbol's value in place: an equate or a .SET value
// that no other module may define.
bool standsInPlace(const Symbol* symbol);

// The expression a value stands for where each equate it is written as stands in place:
// a reference to an equate or a .SET value is that symbol's value, followed down a chain
// of such references; any other expression is itself. A weak equate is no such value
// (another module may define it), nor is a chain that leads back to a symbol met on it:
// the reference met twice is where it stops. Only the top is followed, not the leaves
// below an operator: the shape a use is judged by is read from here down.
OrbaExpression* valueInPlace(OrbaExpression* expression);

// A symbol's location value at the place, as a reference to it gives it (without the
// reference's unit): for callers that hold the symbol but no node naming it.
ExprValue& symbolLocationValue(Symbol* symbol, ExprValue& value, const ExprLocation& location, bool& error);

// The offset of a label value that reads "section symbol" or "section symbol + integer",
// the form layout gives labels; false for any other value.
bool sectionOffsetOfValue(const OrbaExpression* value, const Symbol* sectionSymbol, int64_t& offset);
