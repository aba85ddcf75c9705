// Where a symbol's value lies: a plain number, an offset into one section, or neither.
// A label lies in its own section. An equate or a .SET symbol lies where its value
// does, whatever section was current on its line: `e .EQU lab+4` lies in lab's
// section, `n .EQU 0x10` is a number, and `d .EQU lab2-lab` is a number too when both
// labels share a section.
#pragma once

#include <cstdint>

class OrbaExpression;
class Section;
class Symbol;
struct ExprLocation;
struct ExprValue;

struct ValuePlace {
  enum Kind : uint8_t {
    kUnknown,  // no one section: an external, a value only a linker could form, a cycle
    kNumber,
    kSection,
  };
  Kind kind = kUnknown;
  Section* section = nullptr;

  static ValuePlace number() { return {kNumber, nullptr}; }
  static ValuePlace in(Section* section) { return {kSection, section}; }
  bool operator==(const ValuePlace& other) const { return kind == other.kind && section == other.section; }
};

// Whether a symbol's place follows its value rather than a section of its own.
bool isPlacedByValue(const Symbol* symbol);

// A weak label defined in this module: a place of its section here, though another
// module's definition may take its place at link time. Not a weak equate or alias.
bool isDefinedWeakLabel(const Symbol* symbol);

ValuePlace expressionPlace(const OrbaExpression* expression);
ValuePlace symbolPlace(Symbol* symbol);

// The section a symbol's value lies in; null for a number and for a value that lies
// in no one section.
Section* symbolValueSection(Symbol* symbol);

// Whether two symbols' values are known to lie in one section, or both to be numbers,
// so that their difference is a number.
bool shareValuePlace(Symbol* left, Symbol* right);

// Where the expression's one reading lies at this point of layout, whatever node stands on
// top: a product, a half, a sign or a sum of the same terms lies where an equate of it
// does, as the jump's distance is then measured. False where the reading is no sum of
// terms or leads back to itself: what is known of it is then read node by node.
bool readingLocationValue(OrbaExpression* expression, ExprValue& value, const ExprLocation& location);

// Whether every symbol the expression names that is no equate or .SET value, followed
// through those (each node and symbol met once, on a stack of the walk's own: a chain of
// .SET values is as deep as the program and shares its operands), is one `place` accepts,
// `context` passed on, and every other node one `node` accepts (any, where null). A weak
// equate may take another module's value, and one without a value has none here: neither
// is accepted. A reference without a symbol is given to `place` as null.
using PlaceTest = bool (*)(const Symbol* symbol, const void* context);
using NodeTest = bool (*)(const OrbaExpression* node);
bool everyPlaceThroughValues(OrbaExpression* expression, PlaceTest place, const void* context,
                             NodeTest node = nullptr);
