// A finished instruction in the layout passes: the initial pass only sizes it; the
// later passes check its "when" conditions, and one that fails makes it unusable
// for good, with the E122 text kept for its own output step.
#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "expr/TEInteger.h"
#include "flow/FlowFixture.h"
#include "flow/FlowWalker.h"
#include "isa/FSimple.h"
#include "isa/IPAttribute.h"
#include "isa/IPInstruction.h"

namespace {

// Adds nothing to the fixture; it gives these tests their own suite name, while section() and
// line() come from FlowTest.
class SimpleLayoutTest : public FlowTest {};

// Each case builds a fresh node and a fresh walker, lays the node out once, and compares the
// choice, the size left in the walker and the kept text.
TEST_F(SimpleLayoutTest, FailedConditionMakesTheNodeUnusableOutsideTheInitialPass) {
  struct Case {
    const char* name;
    int condition;  // -1 no attribute set, else the condition's constant value
    const char* message;
    int32_t mode;
    int32_t chosen;
    int32_t size;
    const char* kept;  // the text kept for output, null for none
  };
  // The same false condition appears under three modes: the initial pass still chooses 0 with size
  // 2, while the relax and fixed passes choose -1 with size 0. The last row fails without a
  // message, so the node becomes unusable although no text is kept.
  const Case cases[] = {
      {"no conditions", -1, nullptr, kLayoutRelax, 0, 2, nullptr},
      {"condition holds", 1, "needs a core", kLayoutRelax, 0, 2, nullptr},
      {"initial pass does not check", 0, "needs a core", kLayoutInitial, 0, 2, nullptr},
      {"failed condition in a relax pass", 0, "needs a core", kLayoutRelax, -1, 0,
       "E122: invalid instruction: needs a core"},
      {"failed condition in the fixed pass", 0, "needs a core", kLayoutFixed, -1, 0,
       "E122: invalid instruction: needs a core"},
      {"failed condition without a message", 0, nullptr, kLayoutRelax, -1, 0, nullptr},
  };
  Section* text = section(".text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IPInstruction candidate;
    // 16 bits make the 2 bytes that usable cases expect in walker.nodeSize.
    candidate.encoding = new Encoding(16, nullptr);
    auto simple = std::make_unique<FSimple>(line(2, text), candidate);
    // The -1 case adds no attribute set at all, so layOut must also cope with a node whose
    // constructor was the last to touch attr.
    if (c.condition >= 0) {
      simple->attr = new IPAttribute();
      simple->attr->whens.push_back(new IPWhen(TEInteger::create(c.condition), c.message));
    }
    FlowWalker walker(text, nullptr);
    walker.reset();
    walker.offset = 6;
    FlowNode::LayoutChoice choice = simple->layOut(walker, c.mode, false);
    EXPECT_EQ(choice.chosen, c.chosen);
    EXPECT_EQ(walker.nodeSize, c.size);
    if (c.kept)
      EXPECT_STREQ(simple->keptMessage(), c.kept);
    else
      EXPECT_EQ(simple->keptMessage(), nullptr);
    // Once unusable, the node stays so, also when the condition would hold later.
    if (c.chosen < 0) {
      // The false condition is swapped for a true one before a second layout. The answer must
      // still be -1, which shows that the node remembers its failure instead of judging its
      // conditions again.
      simple->attr->whens[0]->condition = TEInteger::create(1);
      EXPECT_EQ(simple->layOut(walker, kLayoutRelax, false).chosen, -1);
    }
  }
}

}  // namespace

namespace {

std::string dumpOf(const FlowNode& node) {
  std::ostringstream out;
  node.dump(out);
  return out.str();
}

// Image words are right-aligned: 16 bits sit in word 7, 96 bits in words 5 to 7. The dump shows
// only the words the width covers, so 64 bits print two words and 0 bits print none.
TEST_F(SimpleLayoutTest, ImageOfAnyWidthSurvivesTheNodeAndItsClone) {
  struct Case {
    const char* name;
    uint32_t bits;
    // The copy loop below reads EncodingImage::kWords entries from this array, so it must not be
    // shorter than that.
    uint32_t image[8];
    const char* dump;
  };
  const Case cases[] = {
      {"no bits", 0, {}, "FSimple(bits = 0, data =)\n"},
      {"16 bits", 16, {0, 0, 0, 0, 0, 0, 0, 0xabcd}, "FSimple(bits = 16, data = 0000abcd)\n"},
      {"32 bits", 32, {0, 0, 0, 0, 0, 0, 0, 0x8000000f}, "FSimple(bits = 32, data = 8000000f)\n"},
      {"64 bits", 64, {0, 0, 0, 0, 0, 0, 0x12345678, 0x9abcdef0}, "FSimple(bits = 64, data = 12345678 9abcdef0)\n"},
      {"96 bits", 96, {0, 0, 0, 0, 0, 0xfeedface, 1, 2},
       "FSimple(bits = 96, data = feedface 00000001 00000002)\n"},
  };
  Section* text = section(".text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IPInstruction candidate;
    candidate.encoding = new Encoding(c.bits, nullptr);
    for (uint32_t i = 0; i < EncodingImage::kWords; ++i)
      if (c.image[i] != 0) candidate.encoding->image[i] = c.image[i];
    auto simple = std::make_unique<FSimple>(line(2, text), candidate);
    EXPECT_EQ(simple->bitCount(), c.bits);
    EXPECT_TRUE(simple->isUsable());
    EXPECT_EQ(dumpOf(*simple), c.dump);
    // The original is destroyed before the clone is dumped, so a clone that merely pointed into
    // the original's image would fail here.
    std::unique_ptr<FlowNode> copy(simple->clone());
    simple.reset();
    EXPECT_EQ(dumpOf(*copy), c.dump);
  }
}

// The failure is recorded by a layout pass before cloning, so the clone has a state to carry over:
// unusable, with the same text and the same 32 bits.
TEST_F(SimpleLayoutTest, CloneKeepsTheFailedConditionAndALaterNodeDoesNotInheritIt) {
  Section* text = section(".text");
  IPInstruction candidate;
  candidate.encoding = new Encoding(32, nullptr);
  auto simple = std::make_unique<FSimple>(line(2, text), candidate);
  simple->attr = new IPAttribute();
  simple->attr->whens.push_back(new IPWhen(TEInteger::create(0), "needs a core"));
  FlowWalker walker(text, nullptr);
  walker.reset();
  EXPECT_EQ(simple->layOut(walker, kLayoutRelax, false).chosen, -1);

  // clone() is received as a FlowNode above; the cast is valid because the source is an FSimple,
  // and it gives access to the kept text and the bit count.
  std::unique_ptr<FSimple> copy(static_cast<FSimple*>(simple->clone()));
  EXPECT_FALSE(copy->isUsable());
  EXPECT_STREQ(copy->keptMessage(), "E122: invalid instruction: needs a core");
  EXPECT_EQ(copy->bitCount(), 32u);

  // A node made where a failed one was (pools reuse the block) starts usable.
  simple.reset();
  // Both failed nodes must be gone before the loop, or their blocks could not be handed out again.
  copy.reset();
  for (int k = 0; k < 2; ++k) {
    IPInstruction fresh;
    fresh.encoding = new Encoding(16, nullptr);
    auto node = std::make_unique<FSimple>(line(3, text), fresh);
    EXPECT_TRUE(node->isUsable());
    EXPECT_EQ(node->keptMessage(), nullptr);
    EXPECT_EQ(node->bitCount(), 16u);
    // The walker is the one that saw the failed layout and is not reset in between, so a choice of
    // 0 also shows that the failure stayed with the old node.
    EXPECT_EQ(node->layOut(walker, kLayoutRelax, false).chosen, 0);
  }
}

}  // namespace
