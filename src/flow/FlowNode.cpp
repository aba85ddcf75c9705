/*
 * Holds what node kinds share: copying base fields, noting a line's address at emission, and
 * keeping a self-sizing node to its laid-out room.
 */
#include "flow/FlowNode.h"

#include "flow/ObjectWriter.h"
#include "flow/Section.h"
#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "util/LineInfo.h"

void FlowNode::assignBase(const FlowNode& other) {
  size = other.size;
  layoutSize = other.layoutSize;
  cycles = other.cycles;
  kind = other.kind;
}

void FlowNode::emit(ObjectWriter& writer) {
  if (line && writer.section) line->setCodeAddress(static_cast<int32_t>(writer.section->currentLocation()));
}

int64_t FlowNode::unitsInRoom(int64_t wanted, bool& moved) const {
  const int64_t room = layoutSize;
  // Wanted 12 with room 8 reports the error and returns 8; wanted -3 with room 0 is not moved and
  // returns -3.
  moved = wanted != room && !(wanted > INT32_MAX && room == INT32_MAX) && (wanted > 0 || room > 0);
  if (!moved) return wanted;
  errorHandler()->report(E_no_forward_reference_allowed, line);
  return room;
}
