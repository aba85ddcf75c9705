// The judgements of the constant shapes read a form's kind, description and pattern alone,
// and are kept for the run by the form's number: asked again, asked for a copy of the form
// (as the walk offers it), or asked for another form under the same number, each must come
// out as the judgement made afresh, form ranges and fields included.
#include <gtest/gtest.h>

#include "ScopedManagers.h"
#include "isa/InstructionEncoding.h"
#include "isa/InstructionMatcherShapes.h"
#include "isa/InstructionTables.h"
#include "isa/PostEncode.h"

namespace {

struct Judgement {
  bool reaches = false;
  isa::ConstantOperandForm form;
  bool leaves = false;

  bool operator==(const Judgement& other) const {
    if (reaches != other.reaches || leaves != other.leaves) return false;
    if (!reaches) return true;
    if (form.count != other.form.count) return false;
    for (uint32_t i = 0; i < form.count; ++i)
      if (form.low[i] != other.form.low[i] || form.high[i] != other.form.high[i] ||
          form.fields[i] != other.form.fields[i])
        return false;
    return true;
  }
};

Judgement judge(const MatchAlternative& alternative) {
  Judgement made;
  made.reaches = isa::constantReachesOnlyItsField(alternative, made.form);
  made.leaves = isa::constantLeavesBuildAlone(alternative);
  return made;
}

// A number outside the tables: the judgement is made afresh.
Judgement judgeAfresh(MatchAlternative alternative) {
  alternative.form = UINT16_MAX;
  return judge(alternative);
}

TEST(ShapeJudgements, AKeptJudgementIsTheJudgementOfTheForm) {
  ScopedManagers managers{ScopedManagers::kAll};
  const uint32_t count = isa::matchAlternativeCount();
  size_t reaching = 0;
  size_t leaving = 0;
  for (uint32_t a = 0; a < count; ++a) {
    const MatchAlternative& alternative = isa::matchAlternatives()[a];
    const Judgement fresh = judgeAfresh(alternative);
    const MatchAlternative copy = alternative;
    EXPECT_EQ(judge(alternative), fresh) << a;
    EXPECT_EQ(judge(alternative), fresh) << a;
    EXPECT_EQ(judge(copy), fresh) << a;
    // Another form under this form's number takes its own judgement, and this form's
    // judgement stands again after it.
    MatchAlternative other = isa::matchAlternatives()[(a * 7 + 3) % count];
    const Judgement otherFresh = judgeAfresh(other);
    other.form = alternative.form;
    EXPECT_EQ(judge(other), otherFresh) << a;
    EXPECT_EQ(judge(alternative), fresh) << a;
    reaching += fresh.reaches;
    leaving += fresh.leaves;
  }
  // Both judgements say yes for some forms and no for others.
  EXPECT_GT(reaching, 100u);
  EXPECT_LT(reaching, count);
  EXPECT_GT(leaving, 100u);
  EXPECT_LT(leaving, count);
}

// Whether the form's one operand is an absolute jump or call target.
bool takesAbsoluteTarget(const MatchAlternative& alternative) {
  for (uint32_t i = 0; i < alternative.elementCount; ++i) {
    const PatternItem& item = *alternative.elements[i].item;
    if (item.kind != isa::kItemExpression) continue;
    for (const auto* t = static_cast<const OperandTransform*>(item.node); t && t->kind != transform::kEnd; ++t)
      if (t->kind == transform::kRelocation && t->a == isa::kAbsoluteTargetRelocation) return true;
  }
  return false;
}

// A number beyond 32 bits as an absolute target is left to the encoder, which warns of
// the cut: a statement of such a number never takes the outcome of one within 32 bits.
TEST(ShapeJudgements, AnAbsoluteTargetSharesOutcomesOnlyWithin32Bits) {
  ScopedManagers managers{ScopedManagers::kAll};
  size_t absolute = 0;
  for (uint32_t a = 0; a < isa::matchAlternativeCount(); ++a) {
    const MatchAlternative& alternative = isa::matchAlternatives()[a];
    if (alternative.kind != isa::kHardwareForm || !takesAbsoluteTarget(alternative)) continue;
    ++absolute;
    const Judgement judged = judge(alternative);
    ASSERT_TRUE(judged.reaches) << a;
    ASSERT_EQ(judged.form.count, 1u) << a;
    EXPECT_EQ(judged.form.low[0], -0x80000000LL) << a;
    EXPECT_EQ(judged.form.high[0], 0xffffffffLL) << a;
  }
  // The form of ja, jla and calla, and that of fcalla.
  EXPECT_EQ(absolute, 2u);
}

}  // namespace
