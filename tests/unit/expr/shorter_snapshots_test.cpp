// A run's shorter snapshots: each version, made by adding one snapshot to the one before,
// sums the factors and the net coefficients times them of exactly the snapshots it holds
// that end past a place, and lists those ending within a range in the order of their
// ends, whatever order the ends come in; adding to a version changes none of the
// versions before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "expr/ReadingInternals.h"
#include "util/RunState.h"

namespace {

struct Added {
  uint32_t end;
  int64_t factor;
  int64_t weak;
};

ShorterSums modelPast(const std::vector<Added>& added, size_t count, uint32_t at) {
  ShorterSums sums;
  for (size_t index = 0; index < count; ++index) {
    if (added[index].end <= at) continue;
    sums.factors += added[index].factor;
    sums.weakSum += added[index].factor * added[index].weak;
  }
  return sums;
}

TEST(ShorterSnapshots, EveryVersionSumsTheSnapshotsItHoldsPastEachPlace) {
  struct Case {
    const char* what;
    int order;  // 0: ends rising, 1: falling, 2: drawn, 3: rising but for one in five drawn
    int count;
    uint32_t most;  // ends lie in [1, most]
  };
  const Case cases[] = {
      {"ends rising, as earlier snapshots of a growing chain come", 0, 300, 1000},
      {"ends falling", 1, 300, 1000},
      {"ends drawn, many the same", 2, 400, 40},
      {"ends drawn, apart", 2, 400, 100000},
      {"ends rising, a few drawn between", 3, 400, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 draw(7);
    std::vector<Added> added;
    std::vector<ShorterSnapshots> versions{ShorterSnapshots{}};
    for (int index = 0; index < c.count; ++index) {
      uint32_t end = c.order == 0   ? 1 + static_cast<uint32_t>(index) * c.most / c.count
                     : c.order == 1 ? c.most - static_cast<uint32_t>(index) * c.most / c.count
                     : c.order == 3 && draw() % 5 != 0 ? 1 + static_cast<uint32_t>(index) * c.most / c.count
                                    : 1 + draw() % c.most;
      Added next{end, 1 + static_cast<int64_t>(draw() % 3), static_cast<int64_t>(draw() % 7) - 3};
      added.push_back(next);
      versions.push_back(withShorter(versions.back(), next.end, next.factor, next.weak));
    }
    // Every version lists the snapshots it holds within ranges around the ends, by their
    // ends and, for one end, as they were added.
    for (size_t version = 0; version < versions.size(); version += 11) {
      for (size_t probe = 0; probe + 1 < added.size(); probe += 9) {
        uint32_t above = std::min(added[probe].end, added[probe + 1].end) - 1;
        uint32_t upTo = std::max(added[probe].end, added[probe + 1].end);
        std::vector<std::pair<uint32_t, int64_t>> want;
        for (size_t index = 0; index < version; ++index)
          if (added[index].end > above && added[index].end <= upTo)
            want.emplace_back(added[index].end, added[index].factor);
        std::stable_sort(want.begin(), want.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<uint32_t, int64_t>> got;
        forEachShorterWithin(versions[version], above, upTo,
                             [&got](uint32_t end, int64_t factor) { got.emplace_back(end, factor); });
        ASSERT_EQ(got, want) << "version " << version << " within (" << above << ", " << upTo << "]";
      }
    }
    // Every version, at places around every end and past them all.
    for (size_t version = 0; version < versions.size(); version += 7) {
      for (size_t probe = 0; probe < added.size(); probe += 5) {
        for (uint32_t at : {added[probe].end - 1, added[probe].end, added[probe].end + 1, c.most + 1, 0u}) {
          ShorterSums got = shorterPast(versions[version], at);
          ShorterSums want = modelPast(added, version, at);
          ASSERT_EQ(got.factors, want.factors) << "version " << version << " at " << at;
          ASSERT_EQ(got.weakSum, want.weakSum) << "version " << version << " at " << at;
        }
      }
    }
  }
}

// Shaped as the run adds them, the tree stays as high as the logarithm of its size:
// the nodes a sum goes through, counted, stay few whatever order the ends come in.
TEST(ShorterSnapshots, SummingGoesThroughNodesLogarithmicInTheirCount) {
  for (int order = 0; order < 2; ++order) {
    ShorterSnapshots tree;
    const int count = 1 << 14;
    for (int index = 0; index < count; ++index)
      tree = withShorter(tree, order == 0 ? 1 + index : count - index, 1, 1);
    uint64_t before = readingWorkCounts().runSteps;
    for (uint32_t at = 0; at < static_cast<uint32_t>(count); at += 64) shorterPast(tree, at);
    uint64_t perSum = (readingWorkCounts().runSteps - before) / (count / 64);
    EXPECT_LE(perSum, 60u) << "order " << order;  // 2 ln(16384) is 19.4; a list would take thousands
  }
}

}  // namespace

namespace {

// A snapshot whose end comes in order, as an earlier snapshot some links old comes at
// each link, is kept in one new node: the memory a run keeps per link stays flat however
// long the run. Those out of order copy the nodes on their way, as many as the
// logarithm of their count.
TEST(ShorterSnapshots, EachAddedInTheOrderOfTheEndsMakesOneNode) {
  struct Case {
    const char* what;
    bool rising;
    uint64_t mostPerAdded;
  };
  const Case cases[] = {
      {"ends rising, many the same", true, 1},
      {"ends falling", false, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShorterSnapshots shorter;
    const int count = 1 << 14;
    uint64_t before = readingWorkCounts().shorterNodes;
    for (int index = 0; index < count; ++index)
      shorter = withShorter(shorter, c.rising ? 1 + index / 3 : count - index, 1, 1);
    uint64_t made = readingWorkCounts().shorterNodes - before;
    EXPECT_LE(made, c.mostPerAdded * count);
    if (c.rising) {
      EXPECT_EQ(made, static_cast<uint64_t>(count));
    }
    EXPECT_EQ(shorter.factors(), count);
  }
}

}  // namespace
