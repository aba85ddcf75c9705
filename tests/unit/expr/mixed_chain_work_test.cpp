// Equate chains whose links are drawn at random from a table of link kinds (pairs of weak
// and plain labels in the chain's section, in another one, in a placed one and in a
// third one; numbers; a pair of an external's references; @his and @los pairs; .ALIAS
// and .SET links), each used by a word beside it, a word in a third section, a jump or a
// movh/addi pair. Whatever kinds follow each other, a link must cost what it adds: the
// reading work per link (terms copied, settled, kept and indexed, tree nodes copied and
// summed) and the
// symbol values the walks enter per link, counted, never timed, each stay under one
// bound at 2,000 links and at 16,000.
//
// The sources are those src/expr/bench/equ_chains.py writes for the same seeds
// (--mix-seed): the same table, the same random numbers, the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/InProcessRun.h"
#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"

namespace {

// splitmix64, as the benchmark draws.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t bound) { return static_cast<size_t>(next() % bound); }

 private:
  uint64_t state_;
};

enum class Pair { kWeakPair, kWeakPlain, kPlainWeak, kPlainPair };
enum class Step { kPair, kNumber, kExtExt, kHisHis, kLosLos, kAlias, kSet };
struct LinkKind {
  Step step;
  Pair pair;
  int place;  // index into kPlaces
};
// The chain's section, another one, one placed at an address, a third one.
const char* const kPlaces[] = {".text", ".tw", ".tp", ".tu"};
enum class Use { kWord, kData, kJump, kMovh };

// In the order of the benchmark's LINK_KINDS and USE_KINDS.
std::vector<LinkKind> linkKinds() {
  std::vector<LinkKind> kinds;
  for (Pair pair : {Pair::kWeakPair, Pair::kWeakPlain, Pair::kPlainWeak, Pair::kPlainPair})
    for (int place = 0; place < 4; ++place) kinds.push_back({Step::kPair, pair, place});
  for (Step step : {Step::kNumber, Step::kExtExt, Step::kHisHis, Step::kLosLos, Step::kAlias, Step::kSet})
    kinds.push_back({step, Pair::kPlainPair, 0});
  return kinds;
}
const std::vector<Use> kUses = {Use::kWord, Use::kData, Use::kJump, Use::kMovh};

// A shuffled start of the indices of a table, at least `least` long, drawn as the
// benchmark draws it.
std::vector<size_t> subset(size_t size, size_t least, SplitMix& random) {
  std::vector<size_t> order;
  for (size_t index = 0; index < size; ++index) order.push_back(index);
  for (size_t index = size - 1; index > 0; --index) std::swap(order[index], order[random.below(index + 1)]);
  order.resize(least + random.below(size - least + 1));
  return order;
}

// How often each link kind and each use was drawn.
struct Drawn {
  std::vector<int> kinds = std::vector<int>(linkKinds().size());
  std::vector<int> uses = std::vector<int>(kUses.size());
};

// The benchmark's mixed_chain(links, seed): E0 .EQU base in .text and `links` links,
// each used once. Where a link of a weak label less a plain one of .text (or the
// reverse) would leave the net weak coefficient of .text at 1, it adds a second pair
// of its kind, so that every use is base plus a number.
std::string mixedChain(int links, uint64_t seed, Drawn* drawn = nullptr) {
  SplitMix random(seed);
  const std::vector<LinkKind> table = linkKinds();
  const std::vector<size_t> kinds = subset(table.size(), 2, random);
  const std::vector<size_t> uses = subset(kUses.size(), 1, random);
  std::ostringstream elsewhere[4];
  std::ostringstream chain;
  chain << " .sect \".text\"\nbase: nop\nE0 .EQU base\n";
  int weakNet = 0;
  for (int i = 1; i <= links; ++i) {
    const size_t kindIndex = kinds[random.below(kinds.size())];
    const size_t useIndex = uses[random.below(uses.size())];
    if (drawn) {
      ++drawn->kinds[kindIndex];
      ++drawn->uses[useIndex];
    }
    const LinkKind kind = table[kindIndex];
    const Use use = kUses[useIndex];
    switch (kind.step) {
      case Step::kNumber:
        chain << 'E' << i << " .EQU E" << i - 1 << '+' << 2 + 2 * random.below(3) << '\n';
        break;
      case Step::kExtExt: {
        const size_t external = random.below(8);
        chain << 'E' << i << " .EQU E" << i - 1 << "+X" << external << "-X" << external << '\n';
        break;
      }
      case Step::kHisHis:
      case Step::kLosLos: {
        const char* function = kind.step == Step::kHisHis ? "his" : "los";
        chain << 'E' << i << " .EQU E" << i - 1 << "+@" << function << "(PH)-@" << function << "(PH)\n";
        break;
      }
      case Step::kAlias:
        chain << 'E' << i << " .ALIAS E" << i - 1 << '\n';
        break;
      case Step::kSet:
        chain << 'E' << i << " .SET E" << i - 1 << "+2\n";
        break;
      case Step::kPair: {
        std::ostringstream labels;
        std::ostringstream step;
        const std::string n = std::to_string(i);
        switch (kind.pair) {
          case Pair::kWeakPair:
            labels << " .weak W" << n << ",V" << n << "\nW" << n << ": nop\nV" << n << ": nop\n";
            step << 'V' << n << "-W" << n;
            break;
          case Pair::kPlainPair:
            labels << 'A' << n << ": nop\nB" << n << ": nop\n";
            step << 'B' << n << "-A" << n;
            break;
          case Pair::kWeakPlain:
          case Pair::kPlainWeak:
            labels << " .weak W" << n << "\nW" << n << ": nop\nA" << n << ": nop\n";
            if (kind.pair == Pair::kWeakPlain)
              step << 'W' << n << "-A" << n;
            else
              step << 'A' << n << "-W" << n;
            break;
        }
        if (kind.place == 0) {
          if (kind.pair == Pair::kWeakPlain || kind.pair == Pair::kPlainWeak) {
            int change = kind.pair == Pair::kWeakPlain ? 1 : -1;
            if (weakNet + change == 1) {
              labels << " .weak U" << n << "\nU" << n << ": nop\nC" << n << ": nop\n";
              if (kind.pair == Pair::kWeakPlain)
                step << "+U" << n << "-C" << n;
              else
                step << "+C" << n << "-U" << n;
              change *= 2;
            }
            weakNet += change;
          }
          chain << labels.str();
        } else {
          elsewhere[kind.place] << labels.str();
        }
        chain << 'E' << i << " .EQU E" << i - 1 << '+' << step.str() << '\n';
        break;
      }
    }
    switch (use) {
      case Use::kWord:
        chain << " .word E" << i << '\n';
        break;
      case Use::kData:
        chain << " .sect \".d\"\n .word E" << i << "\n .sect \".text\"\n";
        break;
      case Use::kJump:
        chain << " j E" << i << '\n';
        break;
      case Use::kMovh:
        chain << " movh d2,#@his(E" << i << ")\n addi d2,d2,#@los(E" << i << ")\n";
        break;
    }
  }
  std::string out =
      " .sdecl \".text\",code\n .sdecl \".tw\",code\n .sdecl \".tp\",code AT 0x80001000\n"
      " .sdecl \".tu\",code\n .sdecl \".d\",data\n .extern X0,X1,X2,X3,X4,X5,X6,X7\n"
      " .sect \".tp\"\nPH: nop\n";
  for (int place = 1; place < 4; ++place) {
    const std::string labels = elsewhere[place].str();
    if (labels.empty()) continue;
    out += " .sect \"";
    out += kPlaces[place];
    out += "\"\n";
    out += labels;
  }
  return out + chain.str();
}

struct CountedRun {
  int status = 0;
  std::string errors;
  uint64_t readingWork = 0;    // terms copied, settled, kept and indexed, tree nodes copied and summed
  uint64_t valuesEntered = 0;  // symbol values the walks entered
};

// Assembles the source in this process into an object and counts the reading work the
// run did.
CountedRun assembleCounted(const std::string& source) {
  CountedRun made;
  const auto readCounts = [&] {
    const ReadingWorkCounts& counts = readingWorkCounts();
    made.readingWork = counts.termsCopied + counts.termsSettled + counts.termsKept + counts.termsIndexed +
                       counts.nodesCopied + counts.nodesSummed;
    made.valuesEntered = symbolWalkCounts().valuesEntered;
  };
  InProcessOutput run = assembleInProcess(source, {}, false, [] {}, readCounts);
  made.status = run.status;
  made.errors = std::move(run.errors);
  return made;
}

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
TEST(MixedChainWork, WorkPerLinkOfRandomMixesStaysUnderOneBound) {
  for (uint64_t links : {2000u, 16000u}) {
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      const CountedRun run = assembleCounted(mixedChain(static_cast<int>(links), seed));
      const std::string which = "seed " + std::to_string(seed) + ", " + std::to_string(links) + " links";
      ASSERT_EQ(run.status, 0) << which << ":\n" << run.errors;
      RecordProperty("reading_work_seed_" + std::to_string(seed) + "_links_" + std::to_string(links),
                     std::to_string(run.readingWork));
      RecordProperty("values_entered_seed_" + std::to_string(seed) + "_links_" + std::to_string(links),
                     std::to_string(run.valuesEntered));
      ASSERT_LE(run.readingWork, kReadingWorkPerLink * links)
          << which << ": " << run.readingWork / links << " reading terms per link";
      ASSERT_LE(run.valuesEntered, kValuesEnteredPerLink * links)
          << which << ": " << run.valuesEntered / links << " values entered per link";
    }
  }
}

// The seeds of the test draw chains of their own, over more than ten link kinds, and
// between them every link kind and every use.
TEST(MixedChainWork, SeedsDrawDistinctChainsOverTheWholeTable) {
  ASSERT_GE(linkKinds().size(), 10u);
  Drawn drawn;
  std::vector<std::string> seen;
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const std::string source = mixedChain(200, seed, &drawn);
    for (const std::string& other : seen) EXPECT_NE(source, other) << "seed " << seed;
    seen.push_back(source);
  }
  for (size_t kind = 0; kind < drawn.kinds.size(); ++kind) EXPECT_GT(drawn.kinds[kind], 0) << "link kind " << kind;
  for (size_t use = 0; use < drawn.uses.size(); ++use) EXPECT_GT(drawn.uses[use], 0) << "use " << use;
}

}  // namespace
