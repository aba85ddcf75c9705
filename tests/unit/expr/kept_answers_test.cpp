#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"

namespace {

// A chain's answers are kept one per symbol: the table grows without copying what it
// holds (an entry stays where it was made) and spares less than one chunk of room,
// where a doubling array spares up to half and copies everything at each growth.
TEST(KeptAnswers, ChunkedEntriesNeitherMoveNorSpareMoreThanAChunk) {
  struct Entry {
    uint64_t number;
    uint64_t twice;
  };
  for (size_t count : {size_t{0}, size_t{1}, size_t{16}, size_t{17}, size_t{8176}, size_t{8177}, size_t{100000}}) {
    ChunkedEntries<Entry> entries;
    std::vector<Entry*> made;
    for (size_t index = 0; index < count; ++index) made.push_back(&entries.emplace_back(index, 2 * index));
    ASSERT_EQ(entries.size(), count);
    for (size_t index = 0; index < count; ++index) {
      ASSERT_EQ(&entries[index], made[index]) << count << " entries, entry " << index;
      ASSERT_EQ(entries[index].number, index);
      ASSERT_EQ(entries[index].twice, 2 * index);
    }
    EXPECT_GE(entries.capacity(), count);
    EXPECT_LT(entries.capacity() - count, size_t{4096}) << count << " entries";
    entries.clear();
    EXPECT_EQ(entries.capacity(), 0u);
  }
}

// A reading kept between walks takes less than half a reading's room, and converts
// back to the same reading, whatever its width.
TEST(KeptAnswers, KeptLinearValueIsCompactAndGivesTheSameReading) {
  static_assert(sizeof(KeptLinearValue) <= 32);
  static_assert(sizeof(KeptLinearValue) * 3 <= sizeof(LinearValue));
  int places[4] = {};
  auto atom = [&](int index) { return reinterpret_cast<Symbol*>(&places[index]); };
  auto of = [&](int terms, int64_t constant, bool cycle) {
    LinearValue value = LinearValue::number(constant);
    for (int index = 0; index < terms; ++index) {
      LinearValue term = LinearValue::of(atom(index));
      term.terms[0].witness = atom(3 - index);
      value.add(term, index + 2);
    }
    value.cycle = cycle;
    return value;
  };
  struct Case {
    const char* name;
    LinearValue value;
  };
  LinearValue notLinear;
  notLinear.constant = 7;
  Case cases[] = {
      {"a number", of(0, -5, false)},
      {"one term", of(1, 12, false)},
      {"one term of a cycle", of(1, 0, true)},
      {"one term taken -2^31 times", LinearValue::number(0)},
      {"one term taken 2^31 times", LinearValue::number(0)},
      {"one term taken 2^40 times", LinearValue::number(0)},
      {"two terms", of(2, 3, false)},
      {"four terms", of(4, INT64_MIN, false)},
      {"no sum of terms", notLinear},
  };
  // Coefficients at the edges of 32 bits: the first fits inline, the others do not.
  const int64_t wide[] = {INT32_MIN, int64_t{INT32_MAX} + 1, int64_t{1} << 40};
  for (int index = 0; index < 3; ++index) {
    cases[index + 3].value.add(LinearValue::of(atom(2)), wide[index]);
  }
  for (const Case& c : cases) {
    KeptLinearValue kept(c.value);
    KeptLinearValue copied(kept);
    KeptLinearValue assigned(LinearValue::number(1));
    assigned = copied;
    for (const KeptLinearValue* form : {&kept, &copied, &assigned}) {
      LinearValue back = *form;
      EXPECT_EQ(back.status, c.value.status) << c.name;
      EXPECT_EQ(back.cycle, c.value.cycle) << c.name;
      EXPECT_EQ(back.constant, c.value.constant) << c.name;
      ASSERT_EQ(back.count, c.value.count) << c.name;
      for (int index = 0; index < back.count; ++index) {
        EXPECT_EQ(back.terms[index].atom, c.value.terms[index].atom) << c.name;
        EXPECT_EQ(back.terms[index].witness, c.value.terms[index].witness) << c.name;
        EXPECT_EQ(back.terms[index].coefficient, c.value.terms[index].coefficient) << c.name;
      }
    }
  }
}

}  // namespace
