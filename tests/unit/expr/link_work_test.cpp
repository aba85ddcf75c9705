// A chain of equates used at every link costs what each link adds, whatever kinds of
// link follow each other and wherever the term a link changes lies: a plain label of an
// unplaced section changes that section's term, a weak label taken again changes its
// own, a term added and cancelled leaves the terms after it to other copies. Work is
// counted (terms and nodes copied, terms settled, terms and nodes summed into kept
// sums), never timed, at two lengths: per link it stays within one bound.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "reloc_fixture.h"

namespace {

std::string numbered(const char* name, int number) {
  std::string made(name);
  made += std::to_string(number);
  return made;
}

uint64_t work(const ReadingWorkCounts& counts) {
  return counts.termsCopied + counts.termsSettled + counts.termsKept + counts.nodesCopied + counts.nodesSummed;
}

// The kinds of link, each adding to the link before it.
enum Kind {
  kWeakPair,        // +V-W, two weak labels of a section
  kWeakLessPlain,   // +W-A, a weak label and a plain one of a section
  kPlainLessWeak,   // +A-W
  kPlainPair,       // +B-A, two plain labels of a section
  kConstant,        // +4
  kExternalPair,    // +EXT-EXT: a term added and cancelled
  kWeakTakenAgain,  // +W-W of a weak label an earlier link took
  kKinds,
  // +V-W, two weak labels of a section, W at its start: its value the section's symbol
  // alone, as layout writes a label there. Drawn by a case of its own.
  kWeakPairAtStart = kKinds,
};

class LinkWork : public RelocTest {
 protected:
  void SetUp() override {
    RelocTest::SetUp();
    sectionD_ = section("D");
    ext_ = external("EXT");
  }

  // The sections a link's labels lie in: the chain's own, another, one placed at an
  // address, a third.
  Section* where(int index) {
    Section* all[] = {sectionA_, sectionC_, sectionB_, sectionD_};
    return all[index % 4];
  }

  // The link `kind` in `in` after `before`, its labels made at fresh offsets; the value
  // it adds to the chain's number where its labels are places, into `added`.
  OrbaExpression* link(Kind kind, Section* in, OrbaExpression* before, int k, int64_t& added) {
    int64_t at = 0x100 + 8 * static_cast<int64_t>(k);
    // Each label is placed as the chain is read, as a run places the labels of each line.
    auto weak = [&](const char* name, int64_t offset) {
      Symbol* made = weakLabel(numbered(name, k), in, offset);
      noteSymbolValueChange(made);
      weaks_.push_back(made);
      return made;
    };
    auto plain = [&](const char* name, int64_t offset) {
      Symbol* made = label(numbered(name, k).c_str(), in, offset);
      noteSymbolValueChange(made);
      return made;
    };
    auto plus = [&](OrbaExpression* left, Symbol* add, Symbol* less) {
      return bin(bin(left, OP_add, sym(add)), OP_subtract, sym(less));
    };
    switch (kind) {
      case kWeakPair:
        added = 4;
        return plus(before, weak("v", at + 4), weak("w", at));
      case kWeakLessPlain:
        added = -4;
        return plus(before, weak("w", at), plain("a", at + 4));
      case kPlainLessWeak:
        added = 4;
        return plus(before, plain("a", at + 4), weak("w", at));
      case kPlainPair:
        added = 4;
        return plus(before, plain("b", at + 4), plain("a", at));
      case kConstant:
        added = 4;
        return bin(before, OP_add, num(4));
      case kExternalPair:
        added = 0;
        return plus(before, ext_, ext_);
      case kWeakPairAtStart: {
        added = 4;
        Symbol* first = weak("w", 0);
        first->valueExpression = TESymbol::create(in->sectionSymbol);
        return plus(before, weak("v", 4), first);
      }
      case kWeakTakenAgain:
      default: {
        added = 0;
        if (weaks_.empty()) return bin(before, OP_add, num(0));
        Symbol* again = weaks_[static_cast<size_t>(k) * 7919 % weaks_.size()];
        return plus(before, again, again);
      }
    }
  }

  struct Chain {
    uint64_t work;
    ValueUse last;
    int64_t number;  // what the links added
  };

  // A chain of `links` links from `start`, the kind and section of each from `pick`,
  // used at every link as a word is.
  Chain chain(const std::string& name, OrbaExpression* start, int links,
              const std::function<std::pair<Kind, Section*>(int)>& pick) {
    Symbol* last = equate(name + "0", start);
    useOf(linearValueOfSymbol(last));
    const ReadingWorkCounts before = readingWorkCounts();
    Chain made{0, {}, 0};
    for (int k = 1; k <= links; ++k) {
      auto [kind, in] = pick(k);
      int64_t added = 0;
      last = equate(name + std::to_string(k), link(kind, in, sym(last), k, added));
      made.number += added;
      made.last = useOf(linearValueOfSymbol(last));
    }
    made.work = work(readingWorkCounts()) - work(before);
    return made;
  }

  Section* sectionD_ = nullptr;
  Symbol* ext_ = nullptr;
  std::vector<Symbol*> weaks_;
};

// Counted work per link, at both lengths, for any chain.
constexpr uint64_t kWorkPerLink = 96;
constexpr int kShort = 2000;
constexpr int kLong = 16000;

TEST_F(LinkWork, EachShapeCostsWhatItsLinksAdd) {
  struct Case {
    const char* what;
    std::function<std::pair<Kind, Section*>(int)> pick;
    bool thirdPairFirst;  // the chain starts with a weak pair of a third section
  };
  const Case cases[] = {
      {"weak minus plain of another section after a third section's weak pair",
       [&](int) { return std::pair{kWeakLessPlain, sectionC_}; }, true},
      {"weak minus plain of another section, one link a weak pair at a third section's start",
       [&](int k) { return k == 5 ? std::pair{kWeakPairAtStart, sectionD_} : std::pair{kWeakLessPlain, sectionC_}; },
       false},
      {"weak pairs and weak minus plain of another section, alternating",
       [&](int k) { return std::pair{k % 2 ? kWeakPair : kWeakLessPlain, sectionC_}; }, false},
      {"a term added and cancelled, alternating with weak pairs",
       [&](int k) { return std::pair{k % 2 ? kExternalPair : kWeakPair, sectionC_}; }, false},
      {"plain minus weak of the chain's section", [&](int) { return std::pair{kPlainLessWeak, sectionA_}; }, false},
      {"weak minus plain of a placed section", [&](int) { return std::pair{kWeakLessPlain, sectionB_}; }, false},
      {"plain pairs of a third section and constants",
       [&](int k) { return std::pair{k % 3 ? kPlainPair : kConstant, sectionD_}; }, false},
      {"weak labels taken again, beside weak pairs",
       [&](int k) { return std::pair{k % 2 ? kWeakPair : kWeakTakenAgain, where(k / 2)}; }, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int links : {kShort, kLong}) {
      ++round;
      Symbol* tl = label(numbered("tl", round).c_str(), sectionA_, 0x10);
      OrbaExpression* start = sym(tl);
      if (c.thirdPairFirst)
        start = bin(bin(start, OP_add, sym(weakLabel(numbered("u", round), sectionD_, 8))), OP_subtract,
                    sym(weakLabel(numbered("q", round), sectionD_, 4)));
      Chain made = chain(numbered("r", round) + "_", start, links, c.pick);
      EXPECT_LE(made.work, kWorkPerLink * links) << links << " links: " << made.work / links << " a link";
      // The chain is the start's label plus what its links added, one record.
      EXPECT_EQ(made.last.kind, ValueUse::kOneTerm) << links;
      EXPECT_EQ(made.last.term.atom, sectionA_->sectionSymbol) << links;
      EXPECT_EQ(made.last.number, 0x10 + made.number + (c.thirdPairFirst ? 4 : 0)) << links;
    }
  }
}

// Links drawn at random from every kind and section, by seed.
TEST_F(LinkWork, RandomMixesCostWhatTheirLinksAdd) {
  int round = 0;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    for (int links : {kShort, kLong}) {
      ++round;
      std::mt19937 random(seed);
      Symbol* tl = label(numbered("tl", round).c_str(), sectionA_, 0x10);
      Chain made = chain(numbered("m", round) + "_", sym(tl), links, [&](int) {
        return std::pair{static_cast<Kind>(random() % kKinds), where(static_cast<int>(random() % 4))};
      });
      EXPECT_LE(made.work, kWorkPerLink * links) << "seed " << seed << ", " << links << " links: "
                                                  << made.work / links << " a link";
      EXPECT_EQ(made.last.kind, ValueUse::kOneTerm) << "seed " << seed;
      EXPECT_EQ(made.last.number, 0x10 + made.number) << "seed " << seed;
    }
  }
}

}  // namespace
