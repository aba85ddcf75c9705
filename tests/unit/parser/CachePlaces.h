// Control states and sections for the statement caches to key by: two of each, real
// objects, since the caches mix the numbers those keep (PlaceOrdinal) into their slots.
#pragma once

#include "flow/Section.h"
#include "util/ControlState.h"

struct Places {
  ControlState states[2];
  Section sections[2] = {Section("a"), Section("b")};
  const ControlState* state(int i) const { return &states[i]; }
  const Section* section(int i) const { return &sections[i]; }
};
