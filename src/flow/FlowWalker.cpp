/*
 * Starts layout passes, sizes nodes that have no choice of form, and computes alignment padding
 * from a section's base and an offset.
 */
#include "flow/FlowWalker.h"

#include "expr/OrbaExpression.h"
#include "flow/FAlign.h"
#include "flow/FlowNode.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"

namespace {
struct LayoutLine {
  LineInfo* line = nullptr;
};
}  // namespace

LineInfo*& currentLayoutLine() { return runPart<LayoutLine>().line; }

void FlowWalker::reset() {
  offset = 0;
  previousOffset = 0;
  nodeSize = 0;
  previousNodeSize = 0;
  position = flow ? flow->first() : nullptr;
  ++pass;
  currentLayoutLine() = nullptr;
  if (section && section->walker == this) {
    // Every label of the section now stands where the pass before placed it.
    section->layoutBlock = pass;
    noteLabelPlacesChange();
  }
}

FlowNode::LayoutChoice FlowNode::layOut(FlowWalker& walker, int32_t /*mode*/, bool /*fresh*/) {
  int32_t units = computeSize(walker.section, static_cast<uint32_t>(walker.offset));
  // A negative size counts as none, so the node cannot pull later offsets back.
  walker.nodeSize = units > 0 ? units : 0;
  return {};
}

uint32_t alignmentPadding(const Section* section, uint32_t offset, uint32_t alignment) {
  int64_t a = alignment == 0 ? 1 : alignment;
  // At most 2^32 once rounded: the signed type holds it.
  if (section->flags.powerOfTwoAlignment()) a = static_cast<int64_t>(roundUpToPowerOfTwo(a));
  int64_t address = offset;
  // With an integer base of 4, offset 6 and alignment 8, the address is 10, the remainder 2 and
  // the padding 6; without such a base the offset alone is aligned.
  if (section->hasAddress && section->baseExpression()) {
    OrbaExpression* base = section->baseExpression()->evaluate();
    if (base && base->getKind() == EK_integer) address += base->getInteger();
  }
  int64_t remainder = address % a;
  // The remainder of a negative address is negative or zero: -3 with alignment 8 gives -3,
  // corrected to 5, so the padding is 3.
  if (remainder < 0) remainder += a;
  return remainder == 0 ? 0 : static_cast<uint32_t>(a - remainder);
}
