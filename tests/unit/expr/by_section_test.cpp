// A sum keeps an entry per section it is asked about (its gathered labels, where their
// search was passed on to). A chain whose sums are asked about thousands of sections
// (each link bringing back a section of its own, read under -g by every equate's debug
// record) found each entry by going through the others: finding one costs a bounded
// number of entries gone through, however many the sum holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "flow/Symbol.h"

namespace {

struct Entry {
  const Symbol* section;
  int number;
};

TEST(BySection, FindingASectionsEntryGoesThroughABoundedNumberOfEntries) {
  for (int sections : {1, 8, 9, 100, 800, 10000}) {
    SCOPED_TRACE(sections);
    std::deque<Symbol> symbols;
    for (int index = 0; index <= sections; ++index) symbols.emplace_back(".s", 0);
    BySection<Entry> kept;
    for (int index = 0; index < sections; ++index) {
      ASSERT_EQ(kept.find(&symbols[static_cast<size_t>(index)]), nullptr);
      kept.add({&symbols[static_cast<size_t>(index)], index});
    }
    const uint64_t before = readingWorkCounts().sectionEntriesScanned;
    for (int index = 0; index < sections; ++index) {
      Entry* found = kept.find(&symbols[static_cast<size_t>(index)]);
      ASSERT_NE(found, nullptr) << index;
      ASSERT_EQ(found->number, index);
    }
    // A section it holds no entry for.
    EXPECT_EQ(kept.find(&symbols[static_cast<size_t>(sections)]), nullptr);
    const uint64_t scanned = readingWorkCounts().sectionEntriesScanned - before;
    EXPECT_LE(scanned, BySection<Entry>::kScanned * static_cast<uint64_t>(sections + 1));
    EXPECT_EQ(kept.entries().size(), static_cast<size_t>(sections));
  }
}

}  // namespace
