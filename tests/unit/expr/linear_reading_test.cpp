/*
 * Checks that a symbol's value reads as a sum of terms. Each case builds a small graph of equates,
 * asks for the last symbol's reading through readingOfSymbol and through linearReadingOfSymbol,
 * and compares both, written as text, with one expected string. The second function is then asked
 * again while the count of values entered must stand still.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "expr/LinearValue.h"
#include "expr/SymbolWalkCounts.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "expr/TESymbol.h"
#include "flow/Symbol.h"
#include "nodes_fixture.h"

namespace {

class LinearReading : public ExprNodesTest {
 protected:
  // The value may be null and be filled in later; whoever does that must call
  // noteSymbolValueChange again, as the cycle case does.
  Symbol* equate(const char* name, OrbaExpression* value) {
    Symbol* made = symbol(name, value);
    made->flags[0] |= Symbol::kDefined | Symbol::kEquate;
    noteSymbolValueChange(made);
    return made;
  }
  static OrbaExpression* ref(Symbol* named) { return TESymbol::create(named); }
  static OrbaExpression* plus(OrbaExpression* left, OrbaExpression* right) {
    return new TEBinary(OP_add, left, right);
  }

  // The reading as text: status, cycle mark, number, and each term's symbol and
  // coefficient in order.
  static std::string shown(const LinearValue& reading) {
    if (reading.status != LinearValue::kLinear) return "none";
    // A reading with a sum is flattened first, so that the loop below finds its number and terms
    // in one place.
    LinearValue flat = reading.sum ? reading.flat() : reading;
    std::string text = flat.cycle ? "cycle " : "";
    text += std::to_string(flat.constant);
    // Slots without an atom are skipped, so a plain number prints with no terms.
    for (int index = 0; index < flat.end(); ++index)
      if (const LinearValue::Term& term = flat.terms[index]; term.atom)
        text += " + " + std::to_string(term.coefficient) + "*" + term.atom->name;
    return text;
  }
  // A false return and a reading that is not linear both print "none", so one expected string
  // serves both functions.
  static std::string shownLinear(Symbol* asked) {
    LinearValue reading;
    if (!linearReadingOfSymbol(asked, reading)) return "none";
    return shown(reading);
  }
};

// Asked cold and again once the reading is kept, linearReadingOfSymbol gives the
// reading readingOfSymbol gives, and false exactly where that is no sum of terms; the
// second ask answers from what the first kept, entering no value.
TEST_F(LinearReading, GivesTheSymbolsReadingOrNoneAndAnswersAgainFromTheKeptOne) {
  enum Shape { kNumber, kLabelPlus, kString, kChainToString, kProduct, kCycle };
  struct Case {
    const char* behaviour;
    Shape shape;
    std::string expected;
  } cases[] = {
      {"a number", kNumber, "5"},
      {"a term of its own plus a number, through a link", kLabelPlus, "3 + 1*ext"},
      {"a string is no sum", kString, "none"},
      {"a chain of links to a string is none at every link", kChainToString, "none"},
      {"a product of two terms is no sum", kProduct, "none"},
      {"a value that leads back to itself is a marked term", kCycle, "cycle 2 + 1*cx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Symbol* ext = symbol("ext");
    Symbol* other = symbol("other");
    Symbol* asked = nullptr;
    switch (c.shape) {
      case kNumber: asked = equate("num", TEInteger::create(5)); break;
      case kLabelPlus:
        // lp refers to lp0, which is ext + 3, so the number 3 and the term 1*ext must come through
        // the link.
        asked = equate("lp", ref(equate("lp0", plus(ref(ext), TEInteger::create(3)))));
        break;
      case kString: asked = equate("str", TEString::intern("ab", 2)); break;
      case kChainToString: {
        Symbol* link = equate("s0", TEString::intern("ab", 2));
        // Only the last of the twenty links is asked, so the answer has to come through them down
        // to the string.
        for (int index = 1; index <= 20; ++index) link = equate("sN", ref(link));
        asked = link;
        break;
      }
      case kProduct: asked = equate("prod", new TEBinary(OP_multiply, ref(ext), ref(other))); break;
      case kCycle: {
        // cy starts without a value because cx, which it will refer to, does not exist yet.
        Symbol* cycle = equate("cy", nullptr);
        Symbol* next = equate("cx", plus(ref(cycle), TEInteger::create(1)));
        // This closes the loop: cx is cy + 1 and cy is cx + 1, so cx reads as itself plus 2,
        // marked as a cycle.
        cycle->valueExpression = plus(ref(next), TEInteger::create(1));
        noteSymbolValueChange(cycle);
        asked = next;
        break;
      }
    }
    EXPECT_EQ(shown(readingOfSymbol(asked)), c.expected);
    EXPECT_EQ(shownLinear(asked), c.expected);
    // Taken after the first ask, so only the repeated one is measured.
    const uint64_t entered = symbolWalkCounts().valuesEntered;
    EXPECT_EQ(shownLinear(asked), c.expected);
    EXPECT_EQ(symbolWalkCounts().valuesEntered, entered);
  }
}

}  // namespace
