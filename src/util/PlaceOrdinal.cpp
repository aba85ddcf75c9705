/*
 * Hands out ordinals from 1, leaving 0 for null objects.
 */
#include "util/PlaceOrdinal.h"

#include "util/RunState.h"

namespace {

struct PlaceOrdinals {
  uint32_t given = 0;
};

}  // namespace

uint32_t PlaceOrdinal::next() { return ++runPart<PlaceOrdinals>().given; }
