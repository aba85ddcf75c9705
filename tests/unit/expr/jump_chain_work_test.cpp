// A jump at every link of an equate chain: each jump reads its target's one reading,
// kept per link, so that the work of the chain's jumps grows with the chain, not with
// its square or cube. Work is counted (symbol values entered, reading terms settled),
// never timed.
#include <cstdint>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"
#include "expr/TEFunction.h"
#include "expr/TESection.h"
#include "expr/TETricoreFunction.h"
#include "expr/functions.h"
#include "util/c-memory.h"
#include "reloc_fixture.h"

namespace {

// A name with a number after it, appended rather than summed: GCC 12 takes a literal plus
// a string inside the standard library for an overlapping copy when optimising.
std::string numbered(char prefix, int number) {
  std::string name(1, prefix);
  name += std::to_string(number);
  return name;
}

constexpr int kLinks = 2000;

class JumpChainWork : public RelocTest {
 protected:
  // The distance a @PCREL check (pcrel) gives for a jump at `at` in section A.
  int64_t distance(TEFunction* check, int64_t at) {
    sectionA_->locationCounter = static_cast<int32_t>(at);
    OrbaExpression* value = check->evaluate();
    return value && value->getKind() == EK_integer ? value->getInteger() : INT64_MIN;
  }
  // @PCREL(target) of a jump in section A, as the distance (no field span).
  TEFunction* pcrel(OrbaExpression* target) {
    std::vector<OrbaExpression*> arguments = {target, TESection::create(sectionA_), num(0), num(0)};
    return TEFunction::create(FN_PCREL, arguments.data(), arguments.size());
  }
  static OrbaExpression* his(Symbol* label) {
    OrbaExpression* argument = sym(label);
    return TETricoreFunction::create(FN_HIS, &argument, 1);
  }
};

// C_k .EQU C_(k-1)+@his(PL)-@his(PL)+4 and `j C_k+2` after each link: the pair is a
// number of the reading, so each target is TL+4k+2, measured from the reading. The tree
// of the chain is neither copied nor walked at each jump: no node is left for a jump,
// and each value is entered a few times in all.
TEST_F(JumpChainWork, JumpsOverAChainOfCancellingHalvesKeepNoNodeAndEnterEachValueAFewTimes) {
  Symbol* tl = label("TL", sectionA_, 0);
  Symbol* pl = label("PL", sectionB_, 0x10);  // B lies at 0x1000
  Symbol* link = equate("C0", sym(tl));
  const uint64_t entered = symbolWalkCounts().valuesEntered;
  const ReadingWorkCounts before = readingWorkCounts();
  size_t kept = 0;
  for (int k = 1; k <= kLinks; ++k) {
    link = equate(numbered('C', k),
                  bin(bin(bin(sym(link), OP_add, his(pl)), OP_subtract, his(pl)), OP_add, num(4)));
    TEFunction* check = pcrel(bin(sym(link), OP_add, num(2)));
    const int64_t at = 2 * k;
    num(4 * k + 2 - at);  // the result's own node, shared by every caller
    const size_t inUse = expressionPool()->inUse;
    ASSERT_EQ(distance(check, at), 4 * k + 2 - at) << "link " << k;
    kept += expressionPool()->inUse - inUse;
  }
  const ReadingWorkCounts after = readingWorkCounts();
  // A node or two made once, at the first jump, that later ones share.
  EXPECT_LE(kept, 64u);
  EXPECT_LE(symbolWalkCounts().valuesEntered - entered, 4u * symbolwalk::kKeepCost * kLinks);
  EXPECT_LE(after.termsSettled - before.termsSettled, 8u * kLinks);
}

// C_k .EQU C_(k-1)+V_k-W_k over weak labels of the jump's section that are not laid out
// yet, asked at every link whether the operand names a symbol, as a jump is checked
// while the source is read: the chain's reading is not settled anew at each link.
TEST_F(JumpChainWork, OperandChecksOverAWeakChainNotLaidOutSettleFewTerms) {
  Symbol* tl = label("TL", sectionA_, 0);
  auto notLaidOut = [&](const std::string& name) {
    Symbol* made = symbol(name.c_str());
    made->flags[0] |= Symbol::kDefined;
    made->flags[1] |= Symbol::kWeak;
    made->section = sectionA_;
    return made;
  };
  Symbol* link = equate("D0", sym(tl));
  const ReadingWorkCounts before = readingWorkCounts();
  for (int k = 1; k <= kLinks; ++k) {
    Symbol* v = notLaidOut(numbered('V', k));
    Symbol* w = notLaidOut(numbered('W', k));
    link = equate(numbered('D', k), bin(bin(sym(link), OP_add, sym(v)), OP_subtract, sym(w)));
    ASSERT_EQ(sym(link)->countSymbolReferences(), 2u * k + 1) << "link " << k;
  }
  const ReadingWorkCounts after = readingWorkCounts();
  EXPECT_LE(after.termsSettled - before.termsSettled, 8u * kLinks)
      << "settled " << after.termsSettled - before.termsSettled;
}

}  // namespace
