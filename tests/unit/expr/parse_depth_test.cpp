// How deep an expression may nest. Every construct that makes the parser descend or
// the tree grow counts one level; the whole expression is the first. Past 256 levels
// the parse fails with one message instead of running out of stack, and a tree that
// was accepted can be printed, evaluated and copied. A chain of sums is no nesting: past
// the bound it is built in halves.
#include "parse_fixture.h"

#include "PrintedDepth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kTooDeep = "expression nested deeper than 256 levels";

std::string repeated(const char* piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::string parentheses(int n) { return repeated("(", n) + "x" + repeated(")", n); }
std::string complements(int n) { return repeated("~", n) + "x"; }
std::string mixedPrefixes(int n) { return repeated("-~!+", n / 4) + repeated("-", n % 4) + "x"; }
std::string calls(int n) { return repeated("@ABS(", n) + "x" + repeated(")", n); }
std::string thenArms(int n) { return repeated("x?", n) + "x" + repeated(":x", n); }
std::string elseArms(int n) { return repeated("x?x:", n) + "x"; }
std::string substrings(int n) { return repeated("[", n) + "\"abc\"" + repeated(",0,1]", n); }
// n operators over symbols: a left-leaning tree n + 1 high without any recursion.
std::string sumChain(int n) { return "x" + repeated("+x", n); }
std::string concatChain(int n) { return "\"a\"" + repeated("++\"a\"", n); }
std::string constantChain(int n) { return "1" + repeated("+1", n); }
// Each parenthesis opens a level and each "+" adds one to the tree.
std::string rightSums(int n) { return repeated("x+(", n) + "x" + repeated(")", n); }

struct Case {
  const char* construct;
  std::string (*build)(int);
  int depth;
  bool accepted;
};

TEST_F(ExprParseTest, NestingPast256LevelsFailsWithTheLimitInItsMessage) {
  const Case cases[] = {
      // The rejections come first: a later acceptance shows that a failed parse
      // gave back every level it opened.
      {"parentheses", parentheses, 256, false},
      {"parentheses", parentheses, 257, false},
      {"parentheses", parentheses, 50000, false},
      {"parentheses", parentheses, 255, true},
      {"complements", complements, 256, false},
      {"complements", complements, 200000, false},
      {"complements", complements, 255, true},
      {"mixed prefixes", mixedPrefixes, 257, false},
      {"mixed prefixes", mixedPrefixes, 255, true},
      {"function calls", calls, 256, false},
      {"function calls", calls, 4000, false},
      {"function calls", calls, 255, true},
      {"then arms", thenArms, 256, false},
      {"then arms", thenArms, 16000, false},
      {"then arms", thenArms, 255, true},
      {"else arms", elseArms, 256, false},
      {"else arms", elseArms, 255, true},
      {"substrings", substrings, 256, false},
      {"substrings", substrings, 255, true},
      // A chain of sums is built in halves past the bound: accepted at any length.
      {"sum chain", sumChain, 256, true},
      {"sum chain", sumChain, 100000, true},
      {"sum chain", sumChain, 255, true},
      {"sums in parentheses", rightSums, 256, false},
      {"sums in parentheses", rightSums, 255, true},
      // Chains folded while parsed are one leaf, however long.
      {"constant chain", constantChain, 5000, true},
      {"concatenation chain", concatChain, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.construct) + " " + std::to_string(c.depth));
    Outcome got = parse(c.build(c.depth).c_str());
    if (!c.accepted) {
      EXPECT_STREQ(got.message, kTooDeep);
      EXPECT_EQ(got.tree, nullptr);
      EXPECT_EQ(got.stop, 0);
      continue;
    }
    ASSERT_EQ(got.message, nullptr) << got.message;
    ASSERT_NE(got.tree, nullptr);
    // The walks after the parse recurse over the tree; an accepted tree must be safe
    // for all of them.
    std::string text = printed(got.tree);
    EXPECT_EQ(printed(got.tree->clone()), text);
    EXPECT_NE(got.tree->evaluate(), nullptr);
    EXPECT_NE(got.tree->toString(3), "");
  }
  Outcome after = parse("(x)");
  EXPECT_EQ(after.message, nullptr);
  EXPECT_EQ(printed(after.tree), "x");
}

// A chain of "+" and "-" whose tree, built left to right, would pass the bound is
// built in halves: accepted at any length, with the value the chain written left to
// right has, and no higher than the logarithm of its length. One within the bound keeps
// its tree as it was. The integers wrap, as the value's arithmetic does.
TEST_F(ExprParseTest, AChainOfSumsAndDifferencesOfAnyLengthIsAcceptedWithItsValue) {
  struct ChainCase {
    const char* name;
    int terms;
    bool leadingConstants;  // "3-5+" before the symbol: folded while parsed
    int seed;               // 0: every operator "+"; else signs drawn from it
  };
  const ChainCase cases[] = {
      {"within the bound", 200, false, 1},      {"at the bound", 256, false, 2},
      {"one past the bound", 257, false, 3},    {"two past the bound", 258, false, 0},
      {"after folded constants", 300, true, 4}, {"long", 5000, false, 5},
      {"very long, all sums", 100000, false, 0}, {"very long, mixed", 100000, true, 6},
  };
  Symbol* x = symbolTable()->referenceSymbol(stringBuffer()->intern("x"), &line_);
  x->flags[0] |= Symbol::kEquate;
  x->valueExpression = parse("0x7fffffffffff0001").tree;
  ASSERT_NE(x->valueExpression, nullptr);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.terms));
    uint64_t state = static_cast<uint64_t>(c.seed) * 0x9e3779b97f4a7c15ull + 1;
    std::string text = c.leadingConstants ? "3-5+x" : "x";
    uint64_t expected = (c.leadingConstants ? uint64_t(3) - 5 : 0) + 0x7fffffffffff0001ull;
    for (int term = 1; term < c.terms; ++term) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      bool minus = c.seed != 0 && (state >> 63) != 0;
      uint64_t number = (state >> 20) & 0xffffffffffull;
      text += (minus ? "-" : "+") + std::to_string(number);
      expected = minus ? expected - number : expected + number;
    }
    Outcome got = parse(text.c_str());
    ASSERT_EQ(got.message, nullptr) << got.message;
    ASSERT_NE(got.tree, nullptr);
    EXPECT_EQ(got.stop, static_cast<long>(text.size()));
    OrbaExpression* value = got.tree->evaluate();
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->getKind(), EK_integer) << printed(value);
    EXPECT_EQ(static_cast<uint64_t>(value->getInteger()), expected);
    const std::string tree = printed(got.tree);
    EXPECT_EQ(printed(got.tree->clone()), tree);
    // Left to right within the bound: one parenthesis per operator, the first
    // operator's deepest. Past it, about the logarithm of the terms.
    int levels = parenthesesDepth(tree);
    if (c.terms <= 256) {
      EXPECT_EQ(levels, c.terms - 1);
      EXPECT_EQ(tree.substr(0, static_cast<size_t>(c.terms - 1)), std::string(static_cast<size_t>(c.terms - 1), '('));
    } else {
      int logarithm = 0;
      while ((1 << logarithm) < c.terms) ++logarithm;
      EXPECT_LE(levels, logarithm + 1);
    }
  }
}

// A chain past the bound whose terms are symbols standing for doubles is summed in the
// order written, as a chain within the bound is: grouped in halves, a large term that
// cancels later swallows the small ones between (1e16 + 0.1 is 1e16). A parenthesized
// chain among the terms is one term, summed on its own first. A copy sums the same.
TEST_F(ExprParseTest, AChainPastTheBoundOfDoublesIsSummedInTheOrderWritten) {
  const double values[] = {0.1, 0.2, 0.3, 1e16, 1.0, -1e16, 0.7};
  std::string names[7];
  for (int index = 0; index < 7; ++index) {
    names[index] = "f" + std::to_string(index);
    Symbol* symbol = symbolTable()->referenceSymbol(stringBuffer()->intern(names[index].c_str()), &line_);
    symbol->flags[0] |= Symbol::kEquate;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", values[index]);
    symbol->valueExpression = parse(text).tree;
    ASSERT_NE(symbol->valueExpression, nullptr);
  }
  struct ChainCase {
    const char* name;
    int terms;
    int seed;           // 0: every operator "+"; else signs drawn from it
    int innerTerms;     // a parenthesized chain of this many terms in the middle, or 0
  };
  const ChainCase cases[] = {
      {"one past the bound", 257, 0, 0}, {"mixed signs", 300, 1, 0}, {"long", 5000, 2, 0},
      {"a long chain in parentheses among the terms", 600, 3, 400},
      {"a short chain in parentheses among the terms", 600, 4, 5},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t state = static_cast<uint64_t>(c.seed) * 0x9e3779b97f4a7c15ull + 7;
    auto draw = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return state >> 33;
    };
    auto sign = [&c, &draw] { return c.seed != 0 && (draw() & 1) != 0; };
    std::string text = names[0];
    double expected = values[0];
    for (int term = 1; term < c.terms; ++term) {
      bool minus = sign();
      if (c.innerTerms != 0 && term == c.terms / 2) {
        // (a + b ...), summed on its own, then added or taken as one term.
        int first = static_cast<int>(draw() % 7);
        std::string inner = names[first];
        double innerSum = values[first];
        for (int at = 1; at < c.innerTerms; ++at) {
          int which = static_cast<int>(draw() % 7);
          bool innerMinus = sign();
          inner += (innerMinus ? "-" : "+") + names[which];
          innerSum = innerMinus ? innerSum - values[which] : innerSum + values[which];
        }
        text += (minus ? "-(" : "+(") + inner + ")";
        expected = minus ? expected - innerSum : expected + innerSum;
        continue;
      }
      int which = static_cast<int>(draw() % 7);
      text += (minus ? "-" : "+") + names[which];
      expected = minus ? expected - values[which] : expected + values[which];
    }
    Outcome got = parse(text.c_str());
    ASSERT_EQ(got.message, nullptr) << got.message;
    ASSERT_NE(got.tree, nullptr);
    for (OrbaExpression* tree : {got.tree, got.tree->clone()}) {
      OrbaExpression* value = tree->evaluate();
      ASSERT_NE(value, nullptr);
      ASSERT_EQ(value->getKind(), EK_double) << printed(value);
      EXPECT_EQ(value->getDouble(), expected);
    }
  }
  // A long chain in parentheses beside a large term: summed first, its 400 tenths come
  // to about 40 and stay; taken term by term, 1e16 swallows each. Then 300 ones.
  std::string text = "f3+(f0" + repeated("+f0", 399) + ")-f3" + repeated("+f4", 300);
  double inner = 0.1;
  for (int term = 1; term < 400; ++term) inner += 0.1;
  double expected = 1e16 + inner - 1e16;
  for (int term = 0; term < 300; ++term) expected += 1.0;
  Outcome got = parse(text.c_str());
  ASSERT_EQ(got.message, nullptr) << got.message;
  OrbaExpression* value = got.tree->evaluate();
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->getKind(), EK_double);
  EXPECT_EQ(value->getDouble(), expected);
  EXPECT_GT(value->getDouble(), 330.0);
}

// Floating-point terms round otherwise grouped in halves: such a chain keeps the bound.
// So does one whose terms are themselves nested near it.
TEST_F(ExprParseTest, AChainPastTheBoundWithFloatingTermsOrDeepTermsIsRefused) {
  const std::string cases[] = {
      "x" + repeated("+1.5", 300),
      "x+1.5" + repeated("+x", 300),
      repeated("+x", 300).substr(1) + "+" + complements(250),
      complements(250) + repeated("+x", 300),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    Outcome got = parse(text.c_str());
    EXPECT_STREQ(got.message, kTooDeep);
    EXPECT_EQ(got.tree, nullptr);
  }
  Outcome after = parse("x+1.5+x");
  EXPECT_EQ(after.message, nullptr);
  EXPECT_EQ(printed(after.tree), "((x + 1.5) + x)");
}

// A .SET symbol stands for a copy of its value, which brings its own height.
TEST_F(ExprParseTest, CopiedSetValueCountsItsHeightTowardsTheLimit) {
  Symbol* counter = symbolTable()->referenceSymbol(stringBuffer()->intern("count"), &line_);
  counter->flags[1] |= Symbol::kSet;
  counter->valueExpression = parse(complements(199).c_str()).tree;
  ASSERT_NE(counter->valueExpression, nullptr);
  struct HeightCase {
    int prefixes;  // over a value 200 high
    const char* message;
  };
  const HeightCase cases[] = {
      {57, kTooDeep},
      {56, nullptr},
      {0, nullptr},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.prefixes);
    Outcome got = parse((repeated("-", c.prefixes) + "count").c_str());
    if (c.message == nullptr) {
      EXPECT_EQ(got.message, nullptr) << got.message;
      EXPECT_NE(got.tree, nullptr);
    } else {
      EXPECT_STREQ(got.message, c.message);
    }
  }
}

}  // namespace
