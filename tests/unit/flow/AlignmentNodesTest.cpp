/*
 * Checks how the alignment, label, alias and error nodes size themselves during layout, what they
 * do to a section when written, and how they dump and copy. A test sets a section's location
 * counter and flags by hand, builds a node on it and calls computeSize, paddingAt, emit or
 * insertAlignment. It then compares the counter, the image bytes, the zero ranges kept by the
 * recording store and the diagnostics. Layout comes before writing: FAlign::emit measures its
 * padding against layoutSize, so tests that go straight to emit fill that field themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FlowFixture.h"
#include "expr/OrbaExpression.h"
#include "expr/TEError.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "flow/DataEncoder.h"
#include "flow/FAlign.h"
#include "flow/FError.h"
#include "flow/FLabel.h"
#include "flow/Section.h"

namespace {

// GoogleTest builds a new fixture for each test, so the writer and the images are shared by the
// cases of one test but not between tests. Loops over cases therefore have to reset what they
// compare, such as the recorded zero ranges.
class AlignmentNodesTest : public FlowTest {
 protected:
  // A section being written, with an image of size units and its store handle.
  Section* writing(const char* name, uint32_t size, bool code = false, bool powerOfTwo = false) {
    Section* made = section(name);
    if (code) made->flags.bytes[0] |= Section::SectionFlags::kCodeBit;
    if (powerOfTwo) made->flags.bytes[2] |= Section::SectionFlags::kPowerOfTwoAlignment;
    made->writing = 1;
    made->size = size;
    // The handle names the file and the section to the store. The padding test expects the same 3
    // and 9 back as fileId and sectionId of the zero range.
    made->objectHandle[0] = 3;
    made->objectHandle[1] = 9;
    // The image starts as 0xEE, a value that neither the zero padding nor the fill patterns used
    // here produce, so a byte that was not written can be told from one that was.
    images_.emplace_back(size, 0xEE);
    made->image = images_.back().data();
    // The shared writer follows the section made last. A test that emits through a writer of its
    // own has to set that writer's section too.
    writer_.section = made;
    return made;
  }

  // The length is passed separately because a text may contain zero bytes: "\x01\x00" with length
  // 2 would end after one character if it were measured as a C string.
  static OrbaExpression* text(const char* value, uint32_t length) { return TEString::create(value, length); }

  // Widens the bytes to uint32_t so that the result compares directly with the lists in the case
  // tables. There is no bounds check: from + count must stay within the size given to writing().
  static std::vector<uint32_t> image(const Section* made, uint32_t from, uint32_t count) {
    return std::vector<uint32_t>(made->image + from, made->image + from + count);
  }

  RecordingWriter writer_;
  // Owns the bytes that the sections' image pointers refer to. Appending to a deque leaves its
  // earlier elements in place, so sections made before keep valid pointers. An entry must not be
  // resized while a section still points into it.
  std::deque<std::vector<uint8_t>> images_;
};

// The padding is what brings the offset up to the next multiple, and 0 when it is one already. The
// offset comes from the argument, not from the section's location counter, which this test leaves
// alone.
TEST_F(AlignmentNodesTest, AlignSizeIsThePaddingToTheNextMultiple) {
  struct Case {
    OrbaExpression* alignment;
    bool powerOfTwo;
    uint32_t offset;
    int32_t size;
  };
  // At offset 9 an alignment of 6 shows the effect of the flag: rounded up to 8 the next multiple
  // is 16, which leaves 7, while unrounded it is 12, which leaves 3. Zero, negative and error
  // alignments all come out as no padding. The two-character text reads as 0x100, so offset 3
  // needs 256 - 3 = 253.
  const Case cases[] = {
      {TEInteger::create(4), false, 6, 2},
      {TEInteger::create(4), false, 8, 0},
      {TEInteger::create(6), true, 9, 7},     // taken as 8
      {TEInteger::create(6), false, 9, 3},
      {TEInteger::create(0), false, 5, 0},    // 0 asks for nothing: no remainder modulo 0
      {TEInteger::create(0), true, 5, 0},
      {TEInteger::create(-4), false, 5, 0},
      {TEError::kind5(), false, 5, 0},
      {text("\x08", 1), false, 5, 3},         // a one-character text is its code
      {text("\x01\x00", 2), false, 3, 253},   // two characters: 0x100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " pow2 " << c.powerOfTwo);
    Section* made = section("d");
    // The flag is set before the node is built on the section, so the expected size holds whether
    // the node reads it at construction or when it is sized.
    if (c.powerOfTwo) made->flags.bytes[2] |= Section::SectionFlags::kPowerOfTwoAlignment;
    FAlign node(line(1), c.alignment, made);
    EXPECT_EQ(node.computeSize(made, c.offset), c.size);
    EXPECT_EQ(node.size, 0);  // nothing cached before the layout is final
  }
}

// The argument is signed but the result is unsigned, because inputs above 2^62 round to 2^63,
// which int64_t cannot hold.
TEST(AlignmentRounding, RoundingToAPowerOfTwoNeverWraps) {
  struct Case {
    int64_t alignment;
    uint64_t rounded;
  };
  // Zero and negative inputs give 1, the smallest power of two. An exact power stays as it is, and
  // one more than a power goes to the next: 0x80000001 becomes 0x100000000. The last rows are the
  // edge where a signed result would overflow.
  const Case cases[] = {
      {INT64_MIN, 1},
      {-4, 1},
      {0, 1},
      {1, 1},
      {3, 4},
      {0x7FFFFFFF, 0x80000000},
      {0x80000001, 0x100000000},
      {0x4000000000000000, 0x4000000000000000},
      {0x4000000000000001, 0x8000000000000000},
      {INT64_MAX, 0x8000000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(roundUpToPowerOfTwo(c.alignment), c.rounded) << c.alignment;
}

// Paddings of alignments near 2^31, 2^32 and 2^63 in full: the object output measures
// a section past its bound with them.
TEST_F(AlignmentNodesTest, HugeAlignmentsAskForTheirPaddingInFull) {
  struct Case {
    int64_t alignment;
    bool powerOfTwo;
    int64_t base;  // the section's fixed address; 0 for none
    int64_t offset;
    int64_t padding;
  };
  // The padding depends on the address, base plus offset, not on the offset alone. With base
  // 0x1000, offset 1 and an alignment taken as 2^63, it is 2^63 - 0x1001 = 0x7FFFFFFFFFFFEFFF.
  // Below zero the next multiple lies upwards: address -8 with alignment 16 needs 8 to reach 0,
  // not 8 back to -16.
  const Case cases[] = {
      {0x80000001, true, 0, 1, 0xFFFFFFFF},                    // taken as 2^32
      {0x80000001, false, 0, 1, 0x80000000},
      {0x100000000, true, 0, 0, 0},
      {0x4000000000000001, true, 0, 1, 0x7FFFFFFFFFFFFFFF},    // taken as 2^63
      {INT64_MAX, true, 0, 1, 0x7FFFFFFFFFFFFFFF},
      {INT64_MAX, false, 0, 1, 0x7FFFFFFFFFFFFFFE},
      {INT64_MAX, true, 0x1000, 1, 0x7FFFFFFFFFFFEFFF},
      {INT64_MAX, true, -8, 0, 8},                             // an address below 0 pads forward
      {INT64_MAX, true, 0, INT64_MIN + 1, 0x7FFFFFFFFFFFFFFF},
      {16, false, -8, 0, 8},
      {INT64_MIN, true, 0, 1, 0},                              // taken as 1
      {INT64_MIN, false, 0, 1, 0},
      {-int64_t{0x80000000}, true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignment << " pow2 " << c.powerOfTwo << " at " << c.offset);
    Section* made = section("d");
    if (c.powerOfTwo) made->flags.bytes[2] |= Section::SectionFlags::kPowerOfTwoAlignment;
    // Base 0 in the table stands for no fixed address, so such rows leave the section without a
    // base expression of their own.
    if (c.base != 0) {
      made->hasAddress = 1;
      made->setBaseExpression(TEInteger::create(c.base));
    }
    FAlign node(line(1), TEInteger::create(c.alignment), made);
    EXPECT_EQ(node.paddingAt(made, c.offset), c.padding);
    // A layout size holds no more than 2^31 - 1.
    if (c.offset >= 0 && c.offset <= INT32_MAX) {
      // The range condition keeps the cast to uint32_t exact; the row with a negative offset is
      // checked through paddingAt alone. A padding of 0x80000000 is reported here as 0x7FFFFFFF,
      // the cap, although paddingAt gives it in full.
      EXPECT_EQ(node.computeSize(made, static_cast<uint32_t>(c.offset)), std::min<int64_t>(c.padding, INT32_MAX));
    }
  }
}

// While laidOut is 0 each call measures afresh. Once it is set, the first result is kept and later
// calls return it whatever offset they pass: 3 needs 5 to reach 8, and the second call still
// answers 5 although offset 0 would need nothing.
TEST_F(AlignmentNodesTest, AlignCachesItsSizeOnceTheLayoutIsFinal) {
  Section* made = section("d");
  FAlign node(line(1), TEInteger::create(8), made);
  made->laidOut = 1;
  EXPECT_EQ(node.computeSize(made, 3), 5);
  EXPECT_EQ(node.size, 5);
  EXPECT_EQ(node.computeSize(made, 0), 5);
}

// Emit moves the location counter by the padding, raises the section's maxAlignment and hands the
// padding to the store as one range of zeros. Messages carry the line of the node, 7 here.
TEST_F(AlignmentNodesTest, AlignEmitPadsDataWithStoredZerosAndReportsAtItsLine) {
  struct Case {
    OrbaExpression* alignment;
    bool powerOfTwo;
    int32_t location;
    uint32_t padding;
    uint32_t maxAlignment;
    std::vector<std::string> messages;
  };
  // maxAlignment keeps the alignment as it was written, not as rounded: 6 stays 6 although the
  // padding of 7 is measured to a multiple of 8. Values that do not fit its 32 bits are kept as
  // 0xFFFFFFFF, while the warning names the real rounding, 2^33 = 8589934592 for 0x100000001. An
  // alignment of -1 is answered like an error expression, whereas INT64_MIN is rounded to 1 with a
  // warning.
  const Case cases[] = {
      {TEInteger::create(4), false, 6, 2, 4, {}},
      {TEInteger::create(4), false, 8, 0, 4, {}},
      {TEInteger::create(6), true, 9, 7, 6, {"W127: alignment size changed to 8@7"}},
      {TEInteger::create(0), false, 5, 0, 0, {}},
      {TEInteger::create(0), true, 5, 0, 0, {"W127: alignment size changed to 1@7"}},
      {TEError::kind5(), false, 5, 0, 0, {"E129: invalid alignment expression@7"}},
      // Roundings past 32 bits are named in full; the largest alignment kept is the
      // largest the section's field holds.
      {TEInteger::create(0x100000001), true, 0, 0, 0xFFFFFFFF, {"W127: alignment size changed to 8589934592@7"}},
      {TEInteger::create(INT64_MAX), true, 0, 0, 0xFFFFFFFF,
       {"W127: alignment size changed to 9223372036854775808@7"}},
      {TEInteger::create(0x100000000), false, 0, 0, 0xFFFFFFFF, {}},
      {TEInteger::create(INT64_MIN), true, 5, 0, 0, {"W127: alignment size changed to 1@7"}},
      {TEInteger::create(INT64_MIN), false, 5, 0, 0, {}},
      {TEInteger::create(-1), true, 5, 0, 0, {"E129: invalid alignment expression@7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.location << " pow2 " << c.powerOfTwo);
    ScopedManagers errors(ScopedManagers::kErrors);
    // The writer outlives the case, so ranges from the case before would otherwise be counted
    // here.
    writer_.store_.zeros.clear();
    Section* made = writing("d", 64, false, c.powerOfTwo);
    made->locationCounter = c.location;
    FAlign node(line(7), c.alignment, made);
    node.layoutSize = c.padding;  // as the layout found it at the location
    node.emit(writer_);
    EXPECT_EQ(made->locationCounter, c.location + static_cast<int32_t>(c.padding));
    EXPECT_EQ(made->maxAlignment, c.maxAlignment);
    EXPECT_EQ(diagnostics(), c.messages);
    // No padding must mean no call to the store at all, not a range with a count of 0.
    if (c.padding == 0) {
      EXPECT_TRUE(writer_.store_.zeros.empty());
    } else {
      ASSERT_EQ(writer_.store_.zeros.size(), 1u);
      const RecordingStore::ZeroRange& range = writer_.store_.zeros[0];
      EXPECT_EQ(range.fileId, 3u);
      EXPECT_EQ(range.sectionId, 9u);
      // The range starts at the location before the padding, so it must be taken before the
      // counter moves on.
      EXPECT_EQ(range.offset, static_cast<uint32_t>(c.location));
      EXPECT_EQ(range.count, c.padding);
    }
  }
}

// Padding that moved between the layout and the writing (an alignment that a label
// placed later changes) is E173 at the line, and the node pads as the layout did, so
// that the labels after it hold. Padding past what one node takes is laid out as the
// most a node takes and is left to the section's bound.
TEST_F(AlignmentNodesTest, AlignWhosePaddingMovedAfterTheLayoutKeepsItsRoom) {
  struct Case {
    const char* name;
    int64_t alignment;
    int32_t location;
    uint32_t room;
    uint32_t padding;
    std::vector<std::string> messages;
  };
  // Each row sets the need at the location against the room from the layout. Alignment 4 at 6
  // needs 2 but was given 10, so 10 are written; alignment 16 at 6 needs 10 but was given 2, so 2
  // are written. Alignment 2 at 6 needs none and still fills its 2. In the last row the need is
  // 2^32 - 1, which the layout caps at INT32_MAX; that counts as unchanged, so there is E217 and
  // no E173.
  const Case cases[] = {
      {"less than laid out", 4, 6, 10, 10, {"E173: expression does not allow forward references@7"}},
      {"more than laid out", 16, 6, 2, 2, {"E173: expression does not allow forward references@7"}},
      {"none laid out", 16, 6, 0, 0, {"E173: expression does not allow forward references@7"}},
      {"none left", 2, 6, 2, 2, {"E173: expression does not allow forward references@7"}},
      {"as laid out", 16, 6, 10, 10, {}},
      {"past a node, as laid out", 0x100000000, 1, INT32_MAX, 0, {"E217: expression out of range@7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedManagers errors(ScopedManagers::kErrors);
    writer_.store_.zeros.clear();
    Section* made = writing("d", 64, false, false);
    made->locationCounter = c.location;
    FAlign node(line(7), TEInteger::create(c.alignment), made);
    // Stands for the result of an earlier layout, which may differ from what emit measures now.
    node.layoutSize = c.room;
    node.emit(writer_);
    EXPECT_EQ(diagnostics(), c.messages);
    // Past a node the padding is refused as too large, whatever the layout gave.
    if (c.room == INT32_MAX) continue;
    EXPECT_EQ(made->locationCounter, c.location + static_cast<int32_t>(c.padding));
    // The counts are summed, so the check holds however many ranges the padding is split into, and
    // gives 0 when nothing was stored.
    uint32_t zeros = 0;
    for (const RecordingStore::ZeroRange& range : writer_.store_.zeros) zeros += range.count;
    EXPECT_EQ(zeros, c.padding);
  }
}

// A section without an image has nowhere to put padding, but the labels after it still need the
// moved counter: 1 plus 3 gives 4, and the store hears nothing.
TEST_F(AlignmentNodesTest, AlignWithoutImageOnlyMovesTheLocation) {
  Section* made = writing(".bss", 64);
  made->image = nullptr;
  made->locationCounter = 1;
  FAlign node(line(1), TEInteger::create(4), made);
  node.layoutSize = 3;
  node.emit(writer_);
  EXPECT_EQ(made->locationCounter, 4);
  EXPECT_TRUE(writer_.store_.zeros.empty());
}

// In a code section the padding goes into the image as copies of the fill pattern, laid down in
// the section's byte order, and not to the store as zeros.
TEST_F(AlignmentNodesTest, CodePaddingUsesTheFillPatternInByteOrder) {
  struct Case {
    int32_t byteOrder;
    uint32_t gap;
    std::vector<uint32_t> bytes;
    bool unevenGap;
  };
  // The pattern 0xA000 is two bytes wide: low byte first gives 00 A0, high byte first gives A0 00.
  // A gap of 3 takes one whole pattern and a zero byte; a gap of 1 has no room for a pattern and
  // gets just the zero byte. Both odd gaps draw W288, and the even ones draw nothing.
  const Case cases[] = {
      {Section::kLittleEndian, 4, {0x00, 0xA0, 0x00, 0xA0}, false},
      {Section::kBigEndian, 4, {0xA0, 0x00, 0xA0, 0x00}, false},
      {Section::kLittleEndian, 3, {0x00, 0xA0, 0x00}, true},  // one pattern unit and one zero byte
      {Section::kLittleEndian, 1, {0x00}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap << " order " << c.byteOrder);
    ScopedManagers errors(ScopedManagers::kErrors);
    Section* made = writing(".text", 16, true);
    made->byteOrder = c.byteOrder;
    made->fillPattern = 0xA000;
    made->fillCycles = 1;
    made->locationCounter = 4;
    FAlign node(line(2), TEInteger::create(4), made);
    // The node has to have taken the code flag from its section, or the padding would not use the
    // fill pattern and the checks below would mean nothing.
    ASSERT_EQ(node.codeSection, 1);
    // The gap is handed over directly, so the node's alignment of 4 does not decide how much is
    // filled. That is how a gap of 3 can be tried at location 4, which is aligned already.
    insertAlignment(writer_, node, c.gap, kNoRemark, true);
    EXPECT_EQ(image(made, 4, c.gap), c.bytes);
    EXPECT_EQ(made->image[4 + c.gap], 0xEE);  // nothing beyond the gap
    EXPECT_EQ(made->locationCounter, 4 + static_cast<int32_t>(c.gap));
    EXPECT_TRUE(writer_.store_.zeros.empty());
    EXPECT_EQ(diagnostics(), c.unevenGap ? std::vector<std::string>{"W288: alignment gap cannot be properly filled@2"}
                                         : std::vector<std::string>{});
  }
}

// The lines run start, nop, a:, b:, .align. The padding covers addresses 6 and 7, and both labels
// stand at 8, after it. The remark has to go in front of the whole run of labels, so that the
// listing shows the padding before the labels it precedes.
TEST_F(AlignmentNodesTest, RemarkLineGoesBeforeTheLabelsThatFollowThePadding) {
  Section* made = writing(".text", 32, true);
  made->fillCycles = 2;
  made->fillPattern = 0x1234;
  made->locationCounter = 6;
  LineInfo* start = line(1);
  LineInfo* before = line(2, made, "  nop");
  before->setCodeAddress(4);
  before->flags[2] |= 0x01;  // a label line at an earlier address stays before the remark
  LineInfo* labels[2] = {line(3, made, "a:"), line(4, made, "b:")};
  LineInfo* padded = line(5, made, "  .align 4");
  // This bit is expected again on the remark line, which takes it over from the line that asked
  // for the padding.
  padded->flags[0] |= 0x10;
  // The lines form a doubly linked list, and both directions are set by hand because inserting the
  // remark has to find its place among the earlier lines and relink its neighbours.
  start->next = before;
  before->previous = start;
  before->next = labels[0];
  labels[0]->previous = before;
  labels[0]->next = labels[1];
  labels[1]->previous = labels[0];
  labels[1]->next = padded;
  padded->previous = labels[1];
  for (LineInfo* label : labels) {
    label->flags[2] |= 0x01;
    // 8 is the location 6 plus the gap of 2, the address the labels have once the padding is in.
    label->setCodeAddress(8);
  }
  FAlign node(padded, TEInteger::create(4), made);
  insertAlignment(writer_, node, 2, kBufferAlignmentRemark, true);

  // The place right after the nop line is where the remark must be. Finding the first label there
  // would mean that nothing was inserted, and the checks below would read the wrong line.
  LineInfo* remark = before->next;
  ASSERT_NE(remark, labels[0]);
  EXPECT_EQ(remark->next, labels[0]);
  EXPECT_EQ(labels[0]->previous, remark);
  // The text is that of the padded line with the kind of remark added, and the number is also that
  // line's, so the listing leads back to the directive. The address is 6, where the padding
  // begins, not where it ends.
  EXPECT_STREQ(remark->text, "  .align 4 inserted buffer alignment");
  EXPECT_EQ(remark->lineNumber, 5u);
  EXPECT_EQ(remark->codeAddress(), 6);
  EXPECT_EQ(remark->section, made);
  EXPECT_TRUE(remark->flags[1] & 0x08);
  EXPECT_TRUE(remark->flags[0] & 0x10);
  EXPECT_EQ(remark->extra(1), 2);  // one pattern unit of 2 cycles
  // The list file shows the pattern's bytes, as constants.
  ASSERT_EQ(remark->extras().codeByteCount, 2u);
  // The pattern 0x1234 is listed in the order it has in the image, low byte first.
  EXPECT_EQ(remark->extras().codeBytes[0], 0x34);
  EXPECT_EQ(remark->extras().codeBytes[1], 0x12);
  EXPECT_EQ(remark->extras().codeBytes[listingCapacity(2)], 0x00);
}

// The kind decides just the wording; a kind that is not one of the constants, such as 9, gets the
// general text. With a gap of 0 the remark line is still inserted.
TEST_F(AlignmentNodesTest, RemarkTextsByKind) {
  struct Case {
    int kind;
    const char* text;
  };
  const Case cases[] = {
      {kLabelAlignmentRemark, "x inserted label alignment"},
      {kAlignmentRemark, "x inserted alignment"},
      {kInstructionAlignmentRemark, "x inserted instruction alignment"},
      {kBufferAlignmentRemark, "x inserted buffer alignment"},
      {9, "x inserted alignment"},
  };
  for (const Case& c : cases) {
    Section* made = writing(".text", 8, true);
    // A line in front of the padded one gives the remark a predecessor, through which the test
    // then finds it.
    LineInfo* start = line(1);
    LineInfo* padded = line(2, made, "x");
    start->next = padded;
    padded->previous = start;
    FAlign node(padded, TEInteger::create(2), made);
    insertAlignment(writer_, node, 0, c.kind, true);
    ASSERT_NE(start->next, padded);
    EXPECT_STREQ(start->next->text, c.text);
    EXPECT_EQ(made->locationCounter, 0);  // no units: only the remark
  }
}

// EXPECT_EXIT runs its statement in a child process, so the section is set up inside the block and
// the exit does not end the test run.
TEST_F(AlignmentNodesTest, StoreFailureWhilePaddingIsFatalF008) {
  EXPECT_EXIT(
      {
        Section* made = writing("d", 4);
        made->locationCounter = 1;
        writer_.store_.failWith = ObjectStore::kDataTooLarge;
        FAlign node(line(1), TEInteger::create(8), made);
        node.layoutSize = 7;
        node.emit(writer_);
      },
      testing::ExitedWithCode(2), "F008: object store error: size of data appears to be too large");
}

// Sizing a label is silent, so a layout that is repeated does not repeat the warning. The rounding
// warning comes before the one about the gap, as the padding is measured before it is filled.
TEST_F(AlignmentNodesTest, LabelPaddingAndItsWarningComeOnlyAtEmit) {
  struct Case {
    int32_t alignment;
    bool powerOfTwo;
    int32_t location;
    int32_t padding;
    std::vector<std::string> messages;
  };
  // With 6 taken as 8, location 9 needs 7, which is odd, so both warnings appear. At location 8
  // nothing is padded and just the rounding is reported. An alignment of 0 or below asks for
  // nothing and is not reported.
  const Case cases[] = {
      {0, false, 3, 0, {}},
      {-2, false, 3, 0, {}},
      // Labels pad with the code fill pattern: an odd gap leaves a byte it cannot fill.
      {4, false, 3, 1, {"W288: alignment gap cannot be properly filled@4"}},
      {4, false, 2, 2, {}},
      {4, false, 8, 0, {}},
      {6, true, 9, 7, {"W127: alignment size changed to 8@4", "W288: alignment gap cannot be properly filled@4"}},
      {6, true, 8, 0, {"W127: alignment size changed to 8@4"}},
      // The largest a label asks for rounds to 2^31, named as the number it is.
      {INT32_MAX, true, 0, 0, {"W127: alignment size changed to 2147483648@4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignment << " at " << c.location);
    ScopedManagers errors(ScopedManagers::kErrors);
    Section* made = writing(".text", 32, true, c.powerOfTwo);
    FLabel label(line(4, made, "l:"), symbol("l"));
    label.alignment = c.alignment;
    EXPECT_EQ(label.computeSize(made, static_cast<uint32_t>(c.location)), c.padding);
    EXPECT_TRUE(diagnostics().empty());
    made->locationCounter = c.location;
    label.emit(writer_);
    EXPECT_EQ(made->locationCounter, c.location + c.padding);
    EXPECT_EQ(diagnostics(), c.messages);
    // As for the alignment node, the section keeps the value as written, 6 and not 8. Zero and
    // negative alignments leave it at 0.
    EXPECT_EQ(made->maxAlignment, c.alignment > 0 ? static_cast<uint32_t>(c.alignment) : 0u);
  }
}

// Emitting a label can define its symbol: the value becomes the section's base plus the location,
// or the plain location when the symbol has no section. The value is then converted and passed to
// the store.
TEST_F(AlignmentNodesTest, LabelGivesItsSymbolAValueFromWhereItStands) {
  struct Case {
    uint8_t firstFlags;
    bool ownSection;  // else the symbol has no section
    int32_t location;
    bool presetValue;
    const char* value;  // printed; null when the label gives none
  };
  // Bit 0x04 in the first flag byte marks a symbol that waits for its value. Bit 0x20 or 0x40
  // beside it blocks that, as does a value already present.
  const Case cases[] = {
      {0x04, true, 0, false, "_R[N]"},        // at the start: the base itself, not base + 0
      {0x04, true, 12, false, "(_R[N] + 12)"},
      {0x04, false, 12, false, "12"},
      {0x04, true, 12, true, nullptr},        // a value already there stays
      {0x00, true, 12, false, nullptr},       // not waiting for a label value
      {0x24, true, 12, false, nullptr},
      {0x44, true, 12, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.firstFlags) << " at " << c.location);
    // A writer per case starts its symbol numbers and records afresh, so the symbol is number 1
    // each time. writing() attaches the section to the shared writer, hence the assignment to this
    // one below.
    RecordingWriter writer;
    Section* made = writing(".text", 32, true);
    writer.section = made;
    made->locationCounter = c.location;
    Symbol* target = symbol("t");
    target->flags[0] = c.firstFlags;
    if (c.ownSection) target->section = made;
    OrbaExpression* preset = TEInteger::create(99);
    if (c.presetValue) target->valueExpression = preset;
    FLabel label(line(2, made), target);
    label.emit(writer);

    // The object symbol is asked for in every case, even where the label gives no value.
    ASSERT_EQ(writer.objectSymbols, std::vector<Symbol*>{target});
    EXPECT_EQ(writer.flags, std::vector<int>{0});
    if (!c.value) {
      EXPECT_TRUE(writer.store_.values.empty());
      EXPECT_EQ(target->valueExpression, c.presetValue ? preset : nullptr);
      continue;
    }
    std::string expected = c.value;
    // N in the expected text stands for the section's number, which is known only once the section
    // exists. The plain "12" has no N and stays as it is.
    size_t n = expected.find('N');
    if (n != std::string::npos) expected.replace(n, 1, std::to_string(made->number));
    ASSERT_NE(target->valueExpression, nullptr);
    EXPECT_EQ(target->valueExpression->toString(0), expected);
    if (c.location == 0) {
      // The very same expression object is expected, not a sum that happens to be equal.
      EXPECT_EQ(target->valueExpression, made->baseExpression());
    }
    ASSERT_EQ(writer.store_.values.size(), 1u);
    EXPECT_EQ(writer.store_.values[0].fileId, 7u);
    EXPECT_EQ(writer.store_.values[0].symbolId, 1u);
    EXPECT_EQ(writer.converted, std::vector<OrbaExpression*>{target->valueExpression});
    // The converted value is given back once after the store has taken it; no release would leak
    // it, and a second would release it twice.
    EXPECT_EQ(writer.store_.released.size(), 1u);
  }
}

// Emit writes the value's offset into the line as its code address. A missing value and the bare
// section base, which has no constant part, are both listed as 0.
TEST_F(AlignmentNodesTest, LabelTellsTheListFileTheOffsetInItsValue) {
  struct Case {
    OrbaExpression* value;
    int32_t listed;
  };
  // The section comes before the table because one row uses its base expression.
  Section* made = writing(".text", 32, true);
  const Case cases[] = {
      {TEInteger::create(0x40), 0x40},
      {nullptr, 0},
      {made->baseExpression(), 0},
  };
  for (const Case& c : cases) {
    Symbol* target = symbol("t");
    target->valueExpression = c.value;
    LineInfo* at = line(1, made);
    FLabel label(at, target);
    label.emit(writer_);
    EXPECT_EQ(at->codeAddress(), c.listed);
  }
}

TEST_F(AlignmentNodesTest, LabelOnThePlaceholderGetsNoValueAndANullSymbolDoesNothing) {
  Section* placeholder = writing("", 8);
  runState().placeholderSection = placeholder;
  Symbol* target = symbol("p");
  // This flag alone would earn the symbol a value in an ordinary section, so the null value below
  // is due to the placeholder.
  target->flags[0] = 0x04;
  FLabel label(line(1, placeholder), target);
  label.emit(writer_);
  EXPECT_EQ(target->valueExpression, nullptr);

  FLabel empty(line(2, placeholder), nullptr);
  // Alignment 8 at location 3 would pad by 5, but without a symbol emit does not even align. The
  // single object symbol counted below belongs to the first label.
  empty.alignment = 8;
  placeholder->locationCounter = 3;
  empty.emit(writer_);
  EXPECT_EQ(placeholder->locationCounter, 3);
  EXPECT_EQ(writer_.objectSymbols.size(), 1u);
}

// The node carries a message from the point where the mistake was found to the writing, where it
// is reported at its own line. It counts as having an address although its size is 0, so neither
// implies the other.
TEST_F(AlignmentNodesTest, ErrorNodeReportsItsTextWhenWrittenAndTakesNoPlace) {
  Section* made = writing(".text", 8, true);
  const char* text = runState().errorHandler->formatMessage(E_invalid_align_expression);
  FError node(line(6, made), text);
  EXPECT_EQ(node.computeSize(made, 0), 0);
  EXPECT_TRUE(node.hasAddress());
  EXPECT_TRUE(diagnostics().empty());
  node.emit(writer_);
  EXPECT_EQ(diagnostics(), std::vector<std::string>{"E129: invalid alignment expression@6"});
  EXPECT_EQ(made->locationCounter, 0);
}

// Unlike a label, an alias has no address. Emit asks for its object symbol and leaves the node's
// cycles in the line's extra value 1, where the list file finds them.
TEST_F(AlignmentNodesTest, AliasTakesNoPlaceAndEmitsItsSymbol) {
  Section* made = writing(".text", 8, true);
  Symbol* alias = symbol("other");
  LineInfo* at = line(3, made);
  FAlias node(at, alias);
  node.cycles = 5;
  EXPECT_FALSE(node.hasAddress());
  EXPECT_EQ(node.computeSize(made, 3), 0);
  node.emit(writer_);
  EXPECT_EQ(writer_.objectSymbols, std::vector<Symbol*>{alias});
  EXPECT_EQ(at->extra(1), 5);
}

// A label tells two gaps apart: a symbol without a value prints its address as <not-set>, while a
// label without a symbol prints <not-set> as its name and leaves the address out. Each dump ends
// its own line.
TEST_F(AlignmentNodesTest, DumpTexts) {
  Section* made = section(".text");
  Symbol* valued = symbol("start");
  valued->valueExpression = TEInteger::create(16);
  Symbol* unvalued = symbol("later");
  FLabel withValue(line(1), valued);
  withValue.alignment = 4;
  FLabel withoutValue(line(1), unvalued);
  FLabel withoutSymbol(line(1), nullptr);
  FAlign align(line(1), TEInteger::create(4), made);
  FAlias alias(line(1), valued);
  FError error(line(1), "E129: invalid alignment expression");
  struct Case {
    const FlowNode* node;
    const char* text;
  };
  const Case cases[] = {
      {&withValue, "FLabel(name = \"start\", address = 16, alignment = 4)\n"},
      {&withoutValue, "FLabel(name = \"later\", address = <not-set>, alignment = 0)\n"},
      {&withoutSymbol, "FLabel(name = \"<not-set>\", alignment = 0)\n"},
      {&align, "FAlign()\n"},
      {&alias, "FAlias(\"start\")\n"},
      {&error, "FError(E129: invalid alignment expression)\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    c.node->dump(out);
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST_F(AlignmentNodesTest, ClonesCopyEveryFieldAndAssignBaseKeepsTheLine) {
  Section* made = section(".text");
  LineInfo* first = line(1);
  LineInfo* second = line(2);
  // The fields get different values that are not their defaults, so a field left out of a clone,
  // or mixed up with another, shows up.
  FLabel label(first, symbol("x"));
  label.alignment = 8;
  label.size = 3;
  label.layoutSize = 4;
  label.cycles = 5;
  FAlign align(first, TEInteger::create(2), made);
  align.powerOfTwo = 1;
  align.listRemark = 1;
  align.size = 6;
  FError error(first, "E1");
  FAlias alias(first, label.symbol);

  std::unique_ptr<FlowNode> copies[] = {std::unique_ptr<FlowNode>(label.clone()),
                                        std::unique_ptr<FlowNode>(align.clone()),
                                        std::unique_ptr<FlowNode>(error.clone()),
                                        std::unique_ptr<FlowNode>(alias.clone())};
  const FlowNode* originals[] = {&label, &align, &error, &alias};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(copies[i], nullptr);
    EXPECT_EQ(copies[i]->line, first);
    EXPECT_EQ(copies[i]->kind, originals[i]->kind);
    EXPECT_EQ(copies[i]->size, originals[i]->size);
    // A clone belongs to no list yet, so it must not come with a successor.
    EXPECT_EQ(copies[i]->nextNode(), nullptr);
  }
  auto* labelCopy = static_cast<FLabel*>(copies[0].get());
  EXPECT_EQ(labelCopy->alignment, 8);
  EXPECT_EQ(labelCopy->symbol, label.symbol);
  EXPECT_EQ(labelCopy->layoutSize, 4u);
  EXPECT_EQ(labelCopy->cycles, 5);
  auto* alignCopy = static_cast<FAlign*>(copies[1].get());
  // The alignment is compared by pointer: the clone refers to the same expression tree instead of
  // copying it.
  EXPECT_EQ(alignCopy->alignment, align.alignment);
  EXPECT_EQ(alignCopy->powerOfTwo, 1);
  EXPECT_EQ(alignCopy->listRemark, 1);
  EXPECT_STREQ(static_cast<FError*>(copies[2].get())->text, "E1");

  // assignBase takes the common fields, here size, cycles and kind, but leaves the target at its
  // own line. The target is built on the other line, so that copying the line too would be
  // noticed.
  FLabel target(second, nullptr);
  target.assignBase(label);
  EXPECT_EQ(target.line, second);
  EXPECT_EQ(target.size, 3);
  EXPECT_EQ(target.cycles, 5);
  EXPECT_EQ(target.kind, FlowNode::kLabel);
}

}  // namespace
