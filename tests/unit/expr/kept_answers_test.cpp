#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"
#include "expr/TEInteger.h"
#include "nodes_fixture.h"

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
    // Taken off the end, the table keeps what is left in place.
    for (size_t index = count; index > count / 2; --index) entries.pop_back();
    ASSERT_EQ(entries.size(), count / 2);
    for (size_t index = 0; index < entries.size(); ++index) ASSERT_EQ(&entries[index], made[index]);
    // Its spare room given back, it keeps less than two chunks beyond what it holds,
    // what is left stays in place, and it grows again from there.
    entries.releaseSpare();
    EXPECT_GE(entries.capacity(), entries.size());
    EXPECT_LT(entries.capacity() - entries.size(), size_t{2 * 4096}) << count << " entries";
    for (size_t index = 0; index < entries.size(); ++index) ASSERT_EQ(&entries[index], made[index]);
    for (size_t index = count / 2; index < count; ++index) entries.emplace_back(index, 2 * index);
    for (size_t index = 0; index < count; ++index) ASSERT_EQ(entries[index].twice, 2 * index);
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
      term.terms.put(0, {atom(index), atom(3 - index), 1});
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
      // Labels not placed yet in the pass under way ride with the reading.
      {"a number over labels not placed yet", of(0, 4, false)},
      {"one term with labels not placed yet", of(1, 12, false)},
      {"two terms with labels not placed yet", of(2, 3, false)},
  };
  cases[9].value.late = -1;
  cases[10].value.late = 2;
  cases[11].value.late = INT64_MIN;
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
      EXPECT_EQ(back.late, c.value.late) << c.name;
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

class KeptAnswersTable : public ExprNodesTest {};

// Forgetting an answer gives up its entry: the table holds only the answers that stay,
// and every one of them is still found, however the forgotten ones sat among them
// (runs of neighbouring slots, the last entry, all of them), also when answers are
// kept again afterwards.
TEST_F(KeptAnswersTable, ForgottenAnswersGiveUpTheirEntriesAndTheRestStayFound) {
  struct Case {
    const char* name;
    size_t count;
    bool (*forgets)(size_t index, size_t count);
  } cases[] = {
      {"none", 300, [](size_t, size_t) { return false; }},
      {"every other", 1000, [](size_t index, size_t) { return index % 2 == 0; }},
      {"seven in eight", 5000, [](size_t index, size_t) { return index % 8 != 0; }},
      {"the first half", 2000, [](size_t index, size_t count) { return index < count / 2; }},
      {"the last one", 100, [](size_t index, size_t count) { return index + 1 == count; }},
      {"scattered", 4000, [](size_t index, size_t) { return (index * 2654435761u) % 7 < 3; }},
      {"all", 700, [](size_t, size_t) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Symbol*> symbols;
    for (size_t index = 0; index < c.count; ++index) symbols.push_back(symbol("s"));
    SymbolAnswers<int> answers;
    for (size_t index = 0; index < c.count; ++index) answers.storeForWalk(symbols[index], static_cast<int>(index));
    size_t kept = 0;
    for (size_t index = 0; index < c.count; ++index)
      if (c.forgets(index, c.count))
        answers.forget(symbols[index]);
      else
        ++kept;
    EXPECT_EQ(answers.size(), kept);
    for (size_t index = 0; index < c.count; ++index) {
      int* found = answers.find(symbols[index]);
      if (c.forgets(index, c.count)) {
        ASSERT_EQ(found, nullptr) << "entry " << index;
      } else {
        ASSERT_NE(found, nullptr) << "entry " << index;
        ASSERT_EQ(*found, static_cast<int>(index));
      }
    }
    // Forgetting one that has no entry changes nothing; one kept again is found again.
    answers.forget(symbol("unknown"));
    for (size_t index = 0; index < c.count; index += 3)
      if (c.forgets(index, c.count)) answers.storeForWalk(symbols[index], -static_cast<int>(index));
    for (size_t index = 0; index < c.count; ++index) {
      int* found = answers.find(symbols[index]);
      bool again = c.forgets(index, c.count) && index % 3 == 0;
      if (c.forgets(index, c.count) && !again) {
        ASSERT_EQ(found, nullptr) << "entry " << index;
        continue;
      }
      ASSERT_NE(found, nullptr) << "entry " << index;
      ASSERT_EQ(*found, again ? -static_cast<int>(index) : static_cast<int>(index));
    }
  }
}

// Answers kept among the recent ones go when newer ones take their place; answers kept
// for good stay, and each recent answer tells what giving it cost.
TEST_F(KeptAnswersTable, RecentAnswersMakeRoomForNewerOnesAndKeptOnesStay) {
  constexpr size_t kCount = 2000;
  std::vector<Symbol*> symbols;
  for (size_t index = 0; index < kCount; ++index) symbols.push_back(symbol("s", TEInteger::create(1)));
  SymbolAnswers<int> answers;
  for (size_t index = 0; index < kCount; ++index) {
    if (index % 10 == 0)
      answers.store(symbols[index], static_cast<int>(index));
    else
      answers.storeRecent(symbols[index], static_cast<int>(index), static_cast<uint32_t>(index % 7 + 1));
  }
  size_t recentHeld = 0;
  for (size_t index = 0; index < kCount; ++index) {
    uint32_t residual = 99;
    int* found = answers.find(symbols[index], residual);
    if (index % 10 == 0) {
      ASSERT_NE(found, nullptr) << "entry " << index;
      EXPECT_EQ(residual, 0u);
      continue;
    }
    if (!found) continue;
    ++recentHeld;
    EXPECT_EQ(*found, static_cast<int>(index));
    EXPECT_EQ(residual, index % 7 + 1);
  }
  // The newest recent answers are the ones held, and no more of them than the ring has.
  EXPECT_GT(recentHeld, 0u);
  EXPECT_LE(recentHeld, SymbolAnswers<int>::kRecent);
  EXPECT_NE(answers.find(symbols[kCount - 1]), nullptr);
  EXPECT_EQ(answers.find(symbols[1]), nullptr);
  EXPECT_EQ(answers.size(), kCount / 10 + recentHeld);
}

// A walk around a long cycle holds an answer per link while it lasts; once those held for
// the walk only are given up, the table gives their room back, keeps what stays where
// it can be found, and takes new answers as before.
TEST_F(KeptAnswersTable, RoomOfForgottenAnswersIsGivenBack) {
  struct Case {
    const char* name;
    size_t count;
    size_t keepEvery;  // 0: none kept
  } cases[] = {{"none kept", 100000, 0}, {"one in eight kept", 100000, 8}, {"one in 64 kept", 30000, 64},
               {"a few", 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Symbol*> symbols;
    for (size_t index = 0; index < c.count; ++index) symbols.push_back(symbol("s"));
    auto kept = [&](size_t index) { return c.keepEvery != 0 && index % c.keepEvery == 0; };
    SymbolAnswers<int> answers;
    SymbolAnswers<int> onlyKept;
    for (size_t index = 0; index < c.count; ++index) {
      answers.storeForWalk(symbols[index], static_cast<int>(index));
      if (kept(index)) onlyKept.storeForWalk(symbols[index], static_cast<int>(index));
    }
    for (size_t index = 0; index < c.count; ++index)
      if (!kept(index)) answers.forget(symbols[index]);
    answers.releaseSpare();
    // As much as a table that only ever held the answers kept, give or take its index
    // and a chunk of spare entries.
    EXPECT_LE(answers.room(), 4 * onlyKept.room() + 2 * 4096 * SymbolAnswers<int>::entryBytes());
    for (size_t index = 0; index < c.count; ++index) {
      int* found = answers.find(symbols[index]);
      if (!kept(index)) {
        ASSERT_EQ(found, nullptr) << "entry " << index;
        continue;
      }
      ASSERT_NE(found, nullptr) << "entry " << index;
      ASSERT_EQ(*found, static_cast<int>(index));
    }
    for (size_t index = 1; index < c.count; index += 2) answers.storeForWalk(symbols[index], -1);
    for (size_t index = 0; index < c.count; ++index) {
      int* found = answers.find(symbols[index]);
      if (index % 2 == 1) {
        ASSERT_NE(found, nullptr) << "entry " << index;
        ASSERT_EQ(*found, -1);
      } else {
        ASSERT_EQ(found != nullptr, kept(index)) << "entry " << index;
      }
    }
  }
}

// An answer held for the walk and one kept beyond it are one symbol's entry: each
// replaces the other, forgetting the symbol gives up whichever it holds, and a recent
// answer's turn ending gives up an answer held for the walk that costs something,
// whether few or many answers are held for the walk around it.
TEST_F(KeptAnswersTable, AnswersHeldForTheWalkAndKeptOnesReplaceEachOther) {
  enum Step { kStore, kRecent, kForWalk, kForWalkFree, kForget, kRecentTurnsEnd };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int expected;  // the answer found at the end, 0 for none
    uint32_t residual;
  } cases[] = {
      {"held for the walk over kept", {kStore, kForWalk}, 3, 5},
      {"kept over held for the walk", {kForWalk, kStore}, 1, 0},
      {"recent over held for the walk", {kForWalk, kRecent}, 2, 4},
      {"held for the walk over recent", {kRecent, kForWalk}, 3, 5},
      {"forgotten after held over kept", {kStore, kForWalk, kForget}, 0, 0},
      {"forgotten after kept over held", {kForWalk, kStore, kForget}, 0, 0},
      {"held again after forgotten", {kForWalk, kForget, kForWalk}, 3, 5},
      {"a costly one held after recent goes with its turn", {kRecent, kForWalk, kRecentTurnsEnd}, 0, 0},
      {"a free one held after recent stays past its turn", {kRecent, kForWalkFree, kRecentTurnsEnd}, 4, 0},
  };
  for (size_t around : {size_t{0}, size_t{3}, size_t{40}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + std::string(", held for the walk around: ") + std::to_string(around));
      SymbolAnswers<int> answers;
      std::vector<Symbol*> others;
      for (size_t index = 0; index < around; ++index) {
        others.push_back(symbol("o", TEInteger::create(1)));
        answers.storeForWalk(others.back(), 100 + static_cast<int>(index), 1);
      }
      Symbol* asked = symbol("s", TEInteger::create(1));
      for (Step step : c.steps) {
        switch (step) {
          case kStore: answers.store(asked, 1); break;
          case kRecent: answers.storeRecent(asked, 2, 4); break;
          case kForWalk: answers.storeForWalk(asked, 3, 5); break;
          case kForWalkFree: answers.storeForWalk(asked, 4); break;
          case kForget: answers.forget(asked); break;
          case kRecentTurnsEnd:
            for (size_t index = 0; index < SymbolAnswers<int>::kRecent; ++index)
              answers.storeRecent(symbol("r", TEInteger::create(1)), 9, 1);
            break;
        }
      }
      uint32_t residual = 99;
      int* found = answers.find(asked, residual);
      if (c.expected == 0) {
        EXPECT_EQ(found, nullptr);
      } else {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, c.expected);
        EXPECT_EQ(residual, c.residual);
      }
      for (size_t index = 0; index < around; ++index) {
        int* other = answers.find(others[index]);
        ASSERT_NE(other, nullptr) << "held " << index;
        EXPECT_EQ(*other, 100 + static_cast<int>(index));
      }
    }
  }
}
