// The packed list of labels a symbol table holds rather than enters, and the parse's
// labels left out until named: what goes in comes out, in order, and a name is handed
// out once.
#include "flow/HeldLabels.h"
#include "flow/LeftOutLabels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ScopedManagers.h"
#include "util/LineInfo.h"
#include "util/RunState.h"

namespace {

struct Held {
  std::string name;
  LineInfo* line;
  uint32_t tag;

  bool operator==(const Held&) const = default;
};

class HeldLabelsTest : public testing::Test {
 protected:
  // A line of the arena, or one made elsewhere, which has no arena number.
  LineInfo* arenaLine() { return arenaLines_.emplace_back(new LineInfo()).get(); }
  LineInfo* outsideLine() { return &outsideLines_.emplace_back(); }

  ScopedRun run_;
  ScopedManagers managers_{ScopedManagers::kStrings};

 private:
  std::deque<std::unique_ptr<LineInfo>> arenaLines_;
  std::deque<LineInfo> outsideLines_;
};

TEST_F(HeldLabelsTest, LabelsComeOutAsTheyWentIn) {
  // Names that share all, part or nothing of the one before, one that is a prefix of it
  // and an empty one; lines in order, backwards, repeated, outside the arena and null.
  std::vector<LineInfo*> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(arenaLine());
  const std::string longName(300, 'n');
  struct Case {
    const char* name;
    LineInfo* line;
    uint32_t tag;
  };
  const Case cases[] = {
      {"l__M_L000001@x", lines[0], 0},   {"l__M_L000002@x", lines[1], 0}, {"l__M_L000002@x", lines[1], 7},
      {"l__M_L000002", lines[4], 300},   {"other", lines[2], 0},          {"", lines[3], 1},
      {"outside", outsideLine(), 0},     {"none", nullptr, 0x12345678},
      {longName.c_str(), lines[0], 2},  {"n", lines[1], 0},
  };
  HeldLabels held;
  std::vector<Held> expected;
  for (const Case& c : cases) {
    held.add(c.name, c.line, c.tag);
    expected.push_back({c.name, c.line, c.tag});
  }
  ASSERT_EQ(held.size(), expected.size());

  std::vector<Held> seen;
  held.forEach([&](size_t index, const char* name, LineInfo* line, uint32_t tag) {
    EXPECT_EQ(index, seen.size());
    seen.push_back({name, line, tag});
  });
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(held.size(), expected.size());

  std::vector<Held> taken;
  held.takeAll([&](const char* name, LineInfo* line, uint32_t tag) { taken.push_back({name, line, tag}); });
  EXPECT_EQ(taken, expected);
  EXPECT_TRUE(held.empty());
  held.takeAll([&](const char*, LineInfo*, uint32_t) { ADD_FAILURE() << "a label taken twice"; });
}

TEST_F(HeldLabelsTest, NamesThatDifferInACounterTakeAFewBytesEach) {
  // A doubling macro chain holds millions of labels that differ from the one before in
  // their expansion number, on lines that follow one another.
  constexpr int kLabels = 20000;
  std::vector<LineInfo*> lines;
  for (int i = 0; i < kLabels; ++i) lines.push_back(arenaLine());
  HeldLabels held;
  char name[32];
  for (int i = 0; i < kLabels; ++i) {
    std::snprintf(name, sizeof name, "l__M_L%06d@x", i + 1);
    held.add(name, lines[static_cast<size_t>(i)]);
  }
  EXPECT_LE(held.packedBytes(), size_t{8} * kLabels);
  int index = 0;
  bool allSame = true;
  held.takeAll([&](const char* text, LineInfo* line, uint32_t) {
    std::snprintf(name, sizeof name, "l__M_L%06d@x", index + 1);
    allSame = allSame && std::string(text) == name && line == lines[static_cast<size_t>(index)];
    ++index;
  });
  EXPECT_EQ(index, kLabels);
  EXPECT_TRUE(allSame);
}

TEST_F(HeldLabelsTest, ATagLikeTheOneBeforeTakesNoByte) {
  // The same labels twice: with one tag for all, and with a tag that changes at every
  // label (1, 2, 1, ...), which takes one byte each.
  constexpr int kLabels = 1000;
  std::vector<LineInfo*> lines;
  for (int i = 0; i < kLabels; ++i) lines.push_back(arenaLine());
  HeldLabels same;
  HeldLabels changing;
  std::vector<Held> expected;
  for (int i = 0; i < kLabels; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "t%d", i);
    const std::string name = text;
    same.add(name, lines[static_cast<size_t>(i)], 0);
    const uint32_t tag = 1 + static_cast<uint32_t>(i % 2);
    changing.add(name, lines[static_cast<size_t>(i)], tag);
    expected.push_back({name, lines[static_cast<size_t>(i)], tag});
  }
  EXPECT_EQ(changing.packedBytes() - same.packedBytes(), size_t{kLabels});
  std::vector<Held> seen;
  changing.takeAll([&](const char* name, LineInfo* line, uint32_t tag) { seen.push_back({name, line, tag}); });
  EXPECT_EQ(seen, expected);
}

TEST_F(HeldLabelsTest, ARunIsReadFromItsFirstLabelAsTheWholeReadsIt) {
  // Restarts every 4 labels; 11 labels make two whole runs and a part of one, with
  // names that share much of the one before across each restart.
  std::vector<LineInfo*> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(arenaLine());
  HeldLabels held(4);
  std::vector<Held> expected;
  for (uint32_t i = 0; i < 11; ++i) {
    const std::string name = "label" + std::to_string(100 + i);
    LineInfo* line = i == 5 ? outsideLine() : lines[i % 3];
    held.add(name, line, i);
    expected.push_back({name, line, i});
  }
  struct Case {
    size_t run;
    size_t first;  // index of its first label in expected
    size_t count;
  };
  const Case cases[] = {{0, 0, 4}, {1, 4, 4}, {2, 8, 3}, {3, 0, 0}};
  for (const Case& c : cases) {
    std::vector<Held> seen;
    std::vector<size_t> indexes;
    held.forEachInRun(c.run, [&](size_t index, const char* name, LineInfo* line, uint32_t tag) {
      indexes.push_back(index);
      seen.push_back({name, line, tag});
    });
    const auto from = expected.begin() + static_cast<std::ptrdiff_t>(c.first);
    EXPECT_EQ(seen, std::vector<Held>(from, from + static_cast<std::ptrdiff_t>(c.count))) << c.run;
    for (size_t i = 0; i < indexes.size(); ++i) EXPECT_EQ(indexes[i], c.first + i) << c.run;
  }
  std::vector<Held> all;
  held.forEach([&](size_t, const char* name, LineInfo* line, uint32_t tag) { all.push_back({name, line, tag}); });
  EXPECT_EQ(all, expected);
  std::vector<Held> taken;
  held.takeAll([&](const char* name, LineInfo* line, uint32_t tag) { taken.push_back({name, line, tag}); });
  EXPECT_EQ(taken, expected);
}

TEST_F(HeldLabelsTest, NamingEachLabelOnceLeftOutReadsAFewLabelsForEach) {
  // A doubling macro chain whose body defines a label and then refers to it: every
  // label is named right after it is left out, and a name held by none is asked as
  // often. A question reads the run its name leads to (half a run on average here,
  // the last one, still filling) and now and then a run of other names; the index,
  // made again as it grows, reads each label five times over. Work in proportion to
  // the labels, where reading them all for each question would be 300 million here.
  constexpr size_t kLabels = 25000;
  constexpr uint64_t kRun = LeftOutLabels::kRunLength;
  LeftOutLabels leftOut;
  LeftOutLabels::Place place;
  LineInfo* line = arenaLine();
  char name[32];
  size_t handedOut = 0;
  for (size_t i = 0; i < kLabels; ++i) {
    std::snprintf(name, sizeof name, "l__M_L%06zu", i + 1);
    ASSERT_TRUE(leftOut.add(name, line, place));
    std::vector<LeftOutLabels::Label> labels = leftOut.takeNamed(name);
    handedOut += labels.size();
    if (labels.size() == 1) {
      EXPECT_EQ(labels[0].name, name);
    }
    std::snprintf(name, sizeof name, "m__M_L%06zu", i + 1);
    EXPECT_TRUE(leftOut.takeNamed(name).empty());
  }
  EXPECT_EQ(handedOut, kLabels);
  EXPECT_LE(leftOut.labelsRead(), (kRun / 2 + 5 + kRun / 4) * kLabels);
  // Asked again, every name reads its run once more and hands out nothing; a run of
  // other names is read for one question in a few, where the hash bits an index entry
  // keeps are those of the name asked.
  const uint64_t before = leftOut.labelsRead();
  for (size_t i = 0; i < kLabels; ++i) {
    std::snprintf(name, sizeof name, "L__m_l%06zu", i + 1);
    EXPECT_TRUE(leftOut.takeNamed(name).empty());
  }
  EXPECT_LE(leftOut.labelsRead() - before, (kRun + kRun / 4) * kLabels);
}

TEST_F(HeldLabelsTest, ALeftOutLabelIsHandedOutOnceUnderItsNameInAnyLetterCase) {
  LeftOutLabels leftOut;
  int scopes[2];
  LeftOutLabels::Place first;
  first.scope = &scopes[0];
  LeftOutLabels::Place second = first;
  second.scope = &scopes[1];
  second.traits.unit = 2;
  LineInfo* lineA = arenaLine();
  LineInfo* lineB = arenaLine();
  LineInfo* lineC = arenaLine();
  leftOut.add("late", lineA, first);
  leftOut.add("other", lineB, first);
  leftOut.add("LATE", lineC, second);
  // Enough names that the index grows and is made again.
  for (int i = 0; i < 10000; ++i) leftOut.add(("filler" + std::to_string(i)).c_str(), lineB, second);

  struct Case {
    const char* asked;
    std::vector<std::string> names;  // handed out, in order
  };
  const Case cases[] = {
      {"Late", {"late", "LATE"}}, {"late", {}},        {"nothing", {}}, {"filler9999", {"filler9999"}},
      {"filler999", {"filler999"}}, {"other", {"other"}}, {"OTHER", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const LeftOutLabels::Label& label : leftOut.takeNamed(c.asked)) names.push_back(label.name);
    EXPECT_EQ(names, c.names) << c.asked;
  }
  // A label left out after its name was asked for is handed out at the next question.
  leftOut.add("late", lineB, second);
  std::vector<LeftOutLabels::Label> again = leftOut.takeNamed("late");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].line, lineB);
  EXPECT_EQ(again[0].place, second);
}

}  // namespace
