// The tree of a run's shorter snapshots: each version, made by adding one snapshot to
// the one before, sums the factors and the net coefficients times them of exactly the
// snapshots it holds that end past a place, whatever order their ends come in, and
// adding to a version changes none of the versions before it.
#include <gtest/gtest.h>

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
    int order;  // 0: ends rising, 1: falling, 2: drawn
    int count;
    uint32_t most;  // ends lie in [1, most]
  };
  const Case cases[] = {
      {"ends rising, as earlier snapshots of a growing chain come", 0, 300, 1000},
      {"ends falling", 1, 300, 1000},
      {"ends drawn, many the same", 2, 400, 40},
      {"ends drawn, apart", 2, 400, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 draw(7);
    std::vector<Added> added;
    std::vector<ShorterSnapshots> versions{nullptr};
    for (int index = 0; index < c.count; ++index) {
      uint32_t end = c.order == 0   ? 1 + static_cast<uint32_t>(index) * c.most / c.count
                     : c.order == 1 ? c.most - static_cast<uint32_t>(index) * c.most / c.count
                                    : 1 + draw() % c.most;
      Added next{end, 1 + static_cast<int64_t>(draw() % 3), static_cast<int64_t>(draw() % 7) - 3};
      added.push_back(next);
      versions.push_back(withShorter(versions.back(), next.end, next.factor, next.weak));
    }
    // Every version, at places around every end and past them all.
    for (size_t version = 0; version < versions.size(); version += 7) {
      for (size_t probe = 0; probe < added.size(); probe += 5) {
        for (uint32_t at : {added[probe].end - 1, added[probe].end, added[probe].end + 1, c.most + 1, 0u}) {
          ShorterSums got = shorterPast(versions[version].get(), at);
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
    for (uint32_t at = 0; at < static_cast<uint32_t>(count); at += 64) shorterPast(tree.get(), at);
    uint64_t perSum = (readingWorkCounts().runSteps - before) / (count / 64);
    EXPECT_LE(perSum, 60u) << "order " << order;  // 2 ln(16384) is 19.4; a list would take thousands
  }
}

}  // namespace
