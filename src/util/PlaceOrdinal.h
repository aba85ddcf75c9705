// Numbers for the objects the statement tables key their slots by (control states,
// sections).
#pragma once

#include <cstdint>

// A number an object keeps for the tables that mix it into a slot: given in the order
// the run makes such objects, a copy taking one of its own. Mixing the objects'
// addresses made which statements share a slot, and so the work a source takes, depend
// on where the heap put them, from build to build.
class PlaceOrdinal {
 public:
  PlaceOrdinal() : value_(next()) {}
  PlaceOrdinal(const PlaceOrdinal&) : value_(next()) {}
  PlaceOrdinal& operator=(const PlaceOrdinal&) { return *this; }
  uint32_t value() const { return value_; }

  // The number of an object that may be null (0 for none).
  template <typename Object>
  static uint64_t of(const Object* object) {
    return object ? object->ordinal.value() : 0;
  }
  // The numbers of a statement's control state and section, mixed for a table's key.
  template <typename State, typename Place>
  static uint64_t mixed(const State* state, const Place* section) {
    return of(state) * 0x9E3779B97F4A7C15ull ^ of(section) * 0xC2B2AE3D27D4EB4Full;
  }

 private:
  static uint32_t next();
  uint32_t value_;
};
