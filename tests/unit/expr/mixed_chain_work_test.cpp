// Equate chains whose links are drawn at random from a table of link kinds (pairs of weak
// and plain labels in the chain's section, in another one, in a placed one and in a
// third one; numbers; a pair of an external's references; @his and @los pairs; .ALIAS
// and .SET links), each used by a word beside it, a word in a third section, a jump or a
// movh/addi pair. Whatever kinds follow each other, a link must cost what it adds: the
// reading work per link (terms copied, settled, kept and indexed, tree nodes copied and
// summed) and the symbol values the walks enter per link, counted, never timed, each
// stay under one bound at 2,000 links and at 16,000.
//
// The sources are those src/expr/bench/equ_chains.py writes for the same seeds
// (mix-SEED), read from its output.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expr/ChainWork.h"

namespace {

using chainwork::assembleCounted;
using chainwork::chainSources;
using chainwork::CountedRun;

constexpr uint64_t kSeeds = 20;
// Per link, the same at both sizes. A link of any kind adds a term or two, and its use
// settles, copies or keeps a few terms more and copies or sums the few tree nodes on the
// way to them: a chain whose every kind is cheap does 14 to 63 units per link, one
// that copies or sums its shared terms anew at each link thousands. A use walks a few
// values of the chain's last links: 22 to 61 per link; a link whose value is read as a
// long sum is kept once read, and one that is not would be walked again at each use of
// the links after it, 100 to 230 per link.
constexpr uint64_t kReadingWorkPerLink = 160;
constexpr uint64_t kValuesEnteredPerLink = 120;

// Runs the smaller size of every seed first and stops at the first run over a bound,
// so that a chain whose cost grows with its square fails in seconds, not minutes.
std::vector<std::string> seedCases() {
  std::vector<std::string> cases;
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) cases.push_back("mix-" + std::to_string(seed));
  return cases;
}

TEST(MixedChainWork, WorkPerLinkOfRandomMixesStaysUnderOneBound) {
  for (int links : {2000, 16000}) {
    std::map<std::string, std::string> sources;
    ASSERT_TRUE(chainSources(seedCases(), {links}, sources));
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      const std::string name = "mix-" + std::to_string(seed) + "-" + std::to_string(links);
      const CountedRun run = assembleCounted(sources.at(name));
      ASSERT_EQ(run.status, 0) << name << ":\n" << run.errors;
      RecordProperty("reading_work_seed_" + std::to_string(seed) + "_links_" + std::to_string(links),
                     std::to_string(run.readingWork()));
      RecordProperty("values_entered_seed_" + std::to_string(seed) + "_links_" + std::to_string(links),
                     std::to_string(run.walk.valuesEntered));
      ASSERT_LE(run.readingWork(), kReadingWorkPerLink * links)
          << name << ": " << run.readingWork() / links << " reading terms per link";
      ASSERT_LE(run.walk.valuesEntered, kValuesEnteredPerLink * links)
          << name << ": " << run.walk.valuesEntered / links << " values entered per link";
    }
  }
}

// How often each link kind and each use a mix drew, as the generator reports it
// (--drawn): "mix-SEED LINKS kinds KIND=N ... uses USE=N ...".
struct Drawn {
  std::map<std::string, int> kinds;
  std::map<std::string, int> uses;
};

// The seeds of the test draw chains of their own, over more than ten link kinds, and
// between them every link kind and every use.
TEST(MixedChainWork, SeedsDrawDistinctChainsOverTheWholeTable) {
  std::vector<std::string> arguments = {"--drawn", "--links", "200"};
  for (const std::string& name : seedCases()) arguments.insert(arguments.end(), {"--case", name});
  std::string printed;
  ASSERT_TRUE(chainwork::runGenerator(arguments, printed));
  Drawn drawn;
  std::istringstream lines(printed);
  int mixes = 0;
  for (std::string line; std::getline(lines, line); ++mixes) {
    std::istringstream words(line);
    std::string word;
    std::map<std::string, int>* into = nullptr;
    while (words >> word) {
      if (word == "kinds" || word == "uses") {
        into = word == "kinds" ? &drawn.kinds : &drawn.uses;
      } else if (const size_t equals = word.find('='); into && equals != std::string::npos) {
        (*into)[word.substr(0, equals)] += std::stoi(word.substr(equals + 1));
      }
    }
  }
  ASSERT_EQ(mixes, static_cast<int>(kSeeds)) << printed;
  ASSERT_GE(drawn.kinds.size(), 10u);
  ASSERT_EQ(drawn.uses.size(), 4u);
  for (const auto& [kind, times] : drawn.kinds) EXPECT_GT(times, 0) << "link kind " << kind;
  for (const auto& [use, times] : drawn.uses) EXPECT_GT(times, 0) << "use " << use;

  std::map<std::string, std::string> sources;
  ASSERT_TRUE(chainSources(seedCases(), {200}, sources));
  std::set<std::string> distinct;
  for (const auto& [name, source] : sources) distinct.insert(source);
  EXPECT_EQ(distinct.size(), kSeeds);
}

}  // namespace
