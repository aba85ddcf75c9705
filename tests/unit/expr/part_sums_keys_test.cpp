// A sum's sums per section: past the few keys a scan finds one among, the keys are
// indexed. Whatever their count, each key put is found where it is, and a section never
// put is found nowhere: a part that brings a new section adds it rather than joining it
// to a place past the keys.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "expr/ReadingInternals.h"

namespace {

TEST(PartSumsKeys, EachKeyPutIsFoundAndNoOtherAtAnyCount) {
  // Stand-ins for sections: only their addresses are compared.
  std::vector<char> places(100 * GroupSlots::kScanned + 8);
  auto section = [&places](size_t index) { return reinterpret_cast<Symbol*>(&places[index]); };
  for (size_t count : {size_t{1}, GroupSlots::kScanned, GroupSlots::kScanned + 1, 100 * GroupSlots::kScanned}) {
    SCOPED_TRACE(count);
    PartSums sums;
    for (size_t index = 0; index < count; ++index) {
      WeakLabelGroup group = WeakLabelGroup::of(section(index));
      group.weak = static_cast<LinearValue::Coefficient>(index + 1);
      sums.put(group);
      // Asked for while they are put, as a part's sections are added one by one.
      EXPECT_EQ(sums.find(section(index + 1)), nullptr) << "after " << index + 1 << " keys";
    }
    for (size_t index = 0; index < count; ++index) {
      const WeakLabelGroup* found = sums.find(section(index));
      ASSERT_NE(found, nullptr) << index;
      EXPECT_EQ(found->section, section(index));
      EXPECT_EQ(found->weak, static_cast<LinearValue::Coefficient>(index + 1));
    }
    for (size_t missing = count; missing < places.size(); ++missing)
      EXPECT_EQ(sums.find(section(missing)), nullptr) << missing;
    // A copy finds the same.
    const PartSums copy = sums;
    EXPECT_EQ(copy.find(section(count)), nullptr);
    EXPECT_EQ(copy.find(section(count - 1))->section, section(count - 1));
  }
}

}  // namespace
