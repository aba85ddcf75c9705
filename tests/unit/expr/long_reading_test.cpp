// Long readings: a chain of equates each adding a term or two to the one before shares
// the terms of its links, and a use of a long reading reads the weak rule's sums kept
// with those terms. The uses must be those of the same sums settled term by term, and
// the work must grow with the chain, not with its square.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolWalk.h"
#include "reloc_fixture.h"

namespace {

// A name with numbers after it: "r", 2, 5 is "r2_5".
std::string numbered(std::string name, int first, int second = -1) {
  name += std::to_string(first);
  if (second >= 0) {
    name += '_';
    name += std::to_string(second);
  }
  return name;
}

class LongReading : public RelocTest {
 protected:
  // A chain E0 .EQU start, Ek .EQU E(k-1) + part(k), for k = 1..links; its last link.
  Symbol* chain(const std::string& name, OrbaExpression* start, int links,
                const std::function<OrbaExpression*(OrbaExpression*, int)>& part) {
    Symbol* link = equate(name + "0", start);
    for (int index = 1; index <= links; ++index)
      link = equate(numbered(name, index), part(sym(link), index));
    return link;
  }
  // Weak labels w<k> at 0x100 + 8k and v<k> at 0x104 + 8k of the section.
  void weakPairs(Section* in, const std::string& prefix, int count) {
    for (int index = 0; index < count; ++index) {
      w_.push_back(weakLabel(numbered(prefix + "w", index), in, 0x100 + 8 * index));
      v_.push_back(weakLabel(numbered(prefix + "v", index), in, 0x104 + 8 * index));
    }
  }
  // Weak labels of a section not laid out yet: defined, with no value, terms of their own.
  std::vector<Symbol*> notLaidOut(Section* in, const std::string& prefix, int count) {
    std::vector<Symbol*> made;
    for (int index = 0; index < count; ++index) {
      Symbol* label = symbol(numbered(prefix, index).c_str());
      label->flags[0] |= Symbol::kDefined;
      label->flags[1] |= Symbol::kWeak;
      label->section = in;
      made.push_back(label);
    }
    return made;
  }
  std::vector<Symbol*> w_;
  std::vector<Symbol*> v_;
};

// Far past the length from which uses read the kept sums.
constexpr int kLinks = 60;

TEST_F(LongReading, UsesOfLongSumsAreThoseOfTheSumsSettled) {
  weakPairs(sectionA_, "a", kLinks + 1);
  Symbol* l1 = label("l1", sectionA_, 0x10);
  std::vector<Symbol*> plain;
  for (int index = 0; index <= kLinks; ++index)
    plain.push_back(label(numbered("p", index).c_str(), sectionA_, 0x800 + 4 * index));
  // Weak label k at 0x100 + 8k against label k at 0x800 + 4k, for k = 1..kLinks.
  int64_t weakLessPlain = 0;
  for (int k = 1; k <= kLinks; ++k) weakLessPlain += (0x100 + 8 * k) - (0x800 + 4 * k);
  Symbol* b1 = label("b1", sectionB_, 0x20);
  Symbol* c1 = label("c1", sectionC_, 0x30);
  Symbol* x = weakLabel("x", sectionC_, 0x40);
  Symbol* ext = external("ext");

  struct Case {
    const char* what;
    std::function<Symbol*()> build;
    ValueUse::Kind kind;
    int64_t number;
    const Symbol* atom;     // kOneTerm
    const Symbol* witness;  // kOneTerm
    bool keepsWeakLabel;
  };
  std::vector<Symbol*> unplaced = notLaidOut(sectionB_, "q", kLinks + 1);
  const Case cases[] = {
      {"labels not laid out yet beside a label: terms no one record carries",
       [&] { return chain("o", sym(l1), kLinks, [&](OrbaExpression* before, int k) {
               return bin(before, OP_add, sym(unplaced[k])); }); },
       ValueUse::kMore, 0x10, nullptr, nullptr, false},
      {"labels not laid out yet beside weak distances: the distances are still numbers",
       [&] { return chain("z", sym(l1), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(bin(before, OP_add, sym(unplaced[k])), OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); }); },
       ValueUse::kMore, 0x10 + 4 * kLinks, nullptr, nullptr, false},
      {"weak distances beside a label: the label's section plus the distances",
       [&] { return chain("d", sym(l1), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); }); },
       ValueUse::kOneTerm, 0x10 + 4 * kLinks, sectionA_->sectionSymbol, l1, false},
      {"the label's term leaves the sum at the first weak label and comes back with the section",
       [&] { return chain("e", sym(l1), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(before, OP_subtract, sym(w_[k])), OP_add, sym(v_[k])); }); },
       ValueUse::kOneTerm, 0x10 + 4 * kLinks, sectionA_->sectionSymbol, sectionA_->sectionSymbol, false},
      {"weak labels summed stay references: no one record",
       [&] { return chain("s", sym(w_[0]), kLinks, [&](OrbaExpression* before, int k) {
               return bin(before, OP_add, sym(w_[k])); }); },
       ValueUse::kMore, 0, nullptr, nullptr, true},
      {"weak labels against as many labels of their section: a number",
       [&] { return chain("n", num(0), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(before, OP_add, sym(w_[k])), OP_subtract, sym(plain[k])); }); },
       ValueUse::kNumber, weakLessPlain, nullptr, nullptr, false},
      {"weak distances beside a label of a placed section and one of another",
       [&] { return chain("p", bin(sym(b1), OP_subtract, sym(c1)), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); }); },
       ValueUse::kMore, 0x1000 + 0x20 - 0x30 + 4 * kLinks, nullptr, nullptr, false},
      {"weak distances beside one weak label of another section: that label stays",
       [&] { return chain("x", sym(x), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); }); },
       ValueUse::kOneTerm, 4 * kLinks, x, x, true},
      {"weak distances beside an external less a placed label",
       [&] { return chain("u", bin(sym(ext), OP_subtract, sym(b1)), kLinks, [&](OrbaExpression* before, int k) {
               return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); }); },
       ValueUse::kOneTerm, 4 * kLinks - 0x1020, ext, ext, false},
      {"a weak label taken twice against a label: its section",
       [&] { return chain("t", bin(sym(x), OP_subtract, sym(c1)), kLinks, [&](OrbaExpression* before, int k) {
               return k == kLinks ? bin(bin(before, OP_add, sym(x)), OP_subtract, sym(c1))
                                  : bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); }); },
       ValueUse::kNumber, 2 * (0x40 - 0x30) + 4 * (kLinks - 1), nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Symbol* last = c.build();
    LinearValue reading = linearValueOfSymbol(last);
    ASSERT_EQ(reading.status, LinearValue::kLinear);
    ASSERT_GT(reading.count, 36);
    ValueUse use = useOf(reading);
    EXPECT_EQ(use.kind, c.kind);
    EXPECT_EQ(use.number, c.number);
    EXPECT_EQ(use.keepsWeakLabel, c.keepsWeakLabel);
    if (c.kind == ValueUse::kOneTerm) {
      EXPECT_EQ(use.term.atom, c.atom);
      EXPECT_EQ(use.term.witness, c.witness);
      EXPECT_EQ(use.term.coefficient, 1);
    }
  }
}

// A use at every link: each goes on from the sums the one before kept with the shared
// nodes, and gives what the link's whole sum gives. The nodes summed anew from their
// children are the few a new level or leaf brings, not the way down at every link.
TEST_F(LongReading, UsesAtEveryLinkGoOnFromTheSumsKeptBefore) {
  weakPairs(sectionA_, "k", kLinks + 1);
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* x = weakLabel("x", sectionC_, 0x40);
  std::vector<Symbol*> plain;
  for (int index = 0; index <= kLinks; ++index)
    plain.push_back(label(numbered("p", index).c_str(), sectionA_, 0x800 + 4 * index));
  struct Case {
    const char* what;
    OrbaExpression* start;
    std::function<OrbaExpression*(OrbaExpression*, int)> part;
    // The use at link k.
    ValueUse::Kind kind;
    std::function<int64_t(int)> number;
    const Symbol* atom;
    const Symbol* witness;
    bool keepsWeakLabel;
  };
  const Case cases[] = {
      {"weak distances beside a label", sym(l1),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); },
       ValueUse::kOneTerm, [](int k) { return 0x10 + 4 * k; }, sectionA_->sectionSymbol, l1, false},
      {"the label's term leaves at the first weak label and comes back", sym(l1),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_subtract, sym(w_[k])), OP_add, sym(v_[k])); },
       ValueUse::kOneTerm, [](int k) { return 0x10 + 4 * k; }, sectionA_->sectionSymbol, sectionA_->sectionSymbol,
       false},
      {"weak labels against as many labels of their section", num(0),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(w_[k])), OP_subtract, sym(plain[k])); },
       ValueUse::kNumber, [](int k) { return k * (k + 1) / 2 * 4 + k * (0x100 - 0x800); }, nullptr, nullptr, false},
      {"weak distances beside a weak label of another section", sym(x),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); },
       ValueUse::kOneTerm, [](int k) { return 4 * k; }, x, x, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t summedBefore = readingWorkCounts().nodesSummed;
    Symbol* link = equate(numbered("u", round, 0), c.start);
    for (int k = 1; k <= kLinks; ++k) {
      link = equate(numbered("u", round, k), c.part(sym(link), k));
      ValueUse use = useOf(linearValueOfSymbol(link));
      ASSERT_EQ(use.kind, c.kind) << "link " << k;
      EXPECT_EQ(use.number, c.number(k)) << "link " << k;
      EXPECT_EQ(use.keepsWeakLabel, c.keepsWeakLabel) << "link " << k;
      if (c.kind == ValueUse::kOneTerm) {
        EXPECT_EQ(use.term.atom, c.atom) << "link " << k;
        EXPECT_EQ(use.term.witness, c.witness) << "link " << k;
      }
    }
    EXPECT_LE(readingWorkCounts().nodesSummed - summedBefore, 8u);
    ++round;
  }
}

// Uses of a chain's links from several places a few links apart, advancing together, as
// a chain that adds an earlier snapshot beside the latest asks: one tree read to several
// lengths at once, each going on from sums kept for its own length, in whatever order
// they are asked, and however many terms apart its uses are. Each link adds a weak pair
// of a section of its own, so that sums made anew cost every section below them, and
// each link is asked once (a link asked again would find its use kept). A length asked
// once and not again (a link drawn at random) makes its sums anew, and keeps no more
// lengths than two beside those still gone on from. With one length kept per node, each
// reading but one summed every section anew at every step; with sums gone on from only
// within eight terms, every reading more than eight terms ahead of the last did, one
// reading alone among them.
TEST_F(LongReading, ReadingsOfOneTreeToSeveralLengthsEachGoOnFromTheirOwnSums) {
  constexpr int kSteps = 500;
  constexpr int kMostStride = 8;
  Symbol* l1 = label("l1", sectionA_, 0x10);
  std::vector<Symbol*> w{nullptr};
  std::vector<Symbol*> v{nullptr};
  for (int k = 1; k <= kSteps * kMostStride; ++k) {
    Section* own = section(numbered("g", k).c_str());
    w.push_back(weakLabel(numbered("gw", k), own, 0x100));
    v.push_back(weakLabel(numbered("gv", k), own, 0x104));
  }
  struct Case {
    const char* what;
    std::vector<int> lags;  // at step k, links stride * k - lag, in this order
    bool drawn;             // and one earlier link drawn at random
    int stride = 0;         // links a step; 0: the lags' count
  };
  const Case cases[] = {
      {"one length", {0}, false},
      {"two lengths", {0, 1}, false},
      {"three lengths, the middle one last", {0, 2, 1}, false},
      {"five lengths, the longest first", {0, 1, 2, 3, 4}, false},
      {"five lengths, the longest last", {4, 3, 2, 1, 0}, false},
      {"eight lengths far apart", {0, 41, 82, 123, 164, 205, 246, 287}, false},
      {"one length and a link drawn at random", {0}, true},
      {"one length, eight links a step", {0}, false, 8},
  };
  uint32_t draw = 7;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int stride = c.stride ? c.stride : static_cast<int>(c.lags.size());
    // A chain of its own: no sums of an earlier case are found.
    const std::string name = numbered("y", round++) + "_";
    std::vector<Symbol*> links{equate(name + "0", sym(l1))};
    for (int k = 1; k <= stride * kSteps; ++k)
      links.push_back(equate(numbered(name, k), bin(bin(sym(links.back()), OP_add, sym(v[k])), OP_subtract, sym(w[k]))));
    const ReadingWorkCounts before = readingWorkCounts();
    uint64_t asks = 0;
    for (int k = 1; k <= kSteps; ++k) {
      std::vector<int> asked;
      for (int lag : c.lags)
        if (stride * k - lag >= 1) asked.push_back(stride * k - lag);
      if (c.drawn) asked.push_back(1 + static_cast<int>((draw = draw * 1103515245u + 12345u) >> 16) % k);
      for (int at : asked) {
        ValueUse use = useOf(linearValueOfSymbol(links[static_cast<size_t>(at)]));
        ++asks;
        ASSERT_EQ(use.kind, ValueUse::kOneTerm) << "link " << at << " at step " << k;
        ASSERT_EQ(use.number, 0x10 + 4 * at) << "link " << at << " at step " << k;
        ASSERT_EQ(use.term.witness, l1) << "link " << at << " at step " << k;
      }
    }
    const uint64_t joined = readingWorkCounts().groupsSeen - before.groupsSeen;
    RecordProperty(std::string("groups_seen_") + c.what, std::to_string(joined));
    RecordProperty(std::string("nodes_summed_") + c.what,
                   std::to_string(readingWorkCounts().nodesSummed - before.nodesSummed));
    // A link drawn at random makes its sums anew: the sections below it, half the
    // chain's on average.
    const uint64_t most = c.drawn ? asks * (stride * kSteps / 2 + 16) : asks * 16;
    EXPECT_LE(joined, most) << joined / asks << " sections' sums joined per use";
    const LinearValue last = linearValueOfSymbol(links.back());
    const auto& kept = last.terms.tree()->kept;
    ASSERT_TRUE(kept);
    EXPECT_LE(1 + (kept->others ? kept->others->size() : 0), c.lags.size() + 2);
  }
}

// Links that add a label of a section not placed and take away another: the section's
// term, deep in the tree, goes up by one and back. The reading comes back to the nodes
// it had, with their kept sums, instead of keeping copies of the way to that term.
TEST_F(LongReading, ASumAndDifferenceOfOneSectionKeepsTheNodesItHad) {
  weakPairs(sectionA_, "j", kLinks + 1);
  Symbol* l1 = label("l1", sectionA_, 0x10);
  std::vector<Symbol*> near;
  std::vector<Symbol*> far;
  for (int index = 0; index <= kLinks; ++index) {
    near.push_back(label(numbered("cn", index).c_str(), sectionC_, 0x100 + 4 * index));
    far.push_back(label(numbered("cf", index).c_str(), sectionC_, 0x108 + 4 * index));
  }
  // Weak distances first, so that the section's term lies past the inline ones.
  constexpr int kFirst = 12;
  Symbol* link = chain("h", sym(l1), kFirst, [&](OrbaExpression* before, int k) {
    return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k]));
  });
  link = equate("hc", bin(sym(link), OP_add, sym(near[0])));
  useOf(linearValueOfSymbol(link));
  ReadingWorkCounts before = readingWorkCounts();
  for (int k = 1; k <= kLinks; ++k) {
    link = equate(numbered("hp", k), bin(bin(sym(link), OP_add, sym(far[k])), OP_subtract, sym(near[k])));
    ValueUse use = useOf(linearValueOfSymbol(link));
    ASSERT_EQ(use.kind, ValueUse::kMore) << "link " << k;
    EXPECT_EQ(use.number, 0x10 + 4 * kFirst + 0x100 + 8 * k) << "link " << k;
  }
  EXPECT_LE(readingWorkCounts().nodesSummed - before.nodesSummed, 4u);
}

// A label of a placed section added at each link: the section's term, deep in the tree,
// is counted once more each time, and the nodes on its way keep their sums. Beside two
// externals the use reads the number of the placed term from those sums.
TEST_F(LongReading, APlacedSectionsTermCountedAgainAddsItsAddressEachTime) {
  weakPairs(sectionA_, "b", kLinks + 1);
  Symbol* ext = external("ext");
  Symbol* ext2 = external("ext2");
  std::vector<Symbol*> placed;
  for (int index = 0; index <= kLinks; ++index)
    placed.push_back(label(numbered("pb", index).c_str(), sectionB_, 0x100 + 4 * index));
  // Weak distances first, so that the section's term lies past the inline ones.
  constexpr int kFirst = 12;
  Symbol* link = chain("pc", bin(sym(ext), OP_add, sym(ext2)), kFirst, [&](OrbaExpression* before, int k) {
    return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k]));
  });
  int64_t number = 4 * kFirst;
  uint64_t summed = readingWorkCounts().nodesSummed;
  for (int k = 1; k <= kLinks; ++k) {
    link = equate(numbered("pd", k), bin(sym(link), OP_add, sym(placed[k])));
    number += 0x1000 + 0x100 + 4 * k;
    ValueUse use = useOf(linearValueOfSymbol(link));
    ASSERT_EQ(use.kind, ValueUse::kMore) << "link " << k;
    EXPECT_EQ(use.number, number) << "link " << k;
  }
  EXPECT_LE(readingWorkCounts().nodesSummed - summed, 4u);
}

// Evaluating a link whose value is read as a long sum costs that reading, though it
// enters one value: the answer is kept once given, so that the links are not read
// again when asked about once more, in whatever order.
TEST_F(LongReading, ValuesReadAsLongSumsAreKeptOnceEvaluated) {
  // Labels of a section not laid out yet: no number, and no relocatable value either, so
  // that each link's value is read as a sum.
  std::vector<Symbol*> unplaced = notLaidOut(sectionB_, "f", kLinks + 1);
  std::vector<Symbol*> links = {equate("f0", num(0))};
  for (int k = 1; k <= kLinks; ++k)
    links.push_back(equate(numbered("fl", k), bin(sym(links.back()), OP_add, sym(unplaced[k]))));
  for (Symbol* link : links) evaluateSymbolValue(link);
  uint64_t entered = symbolWalkCounts().valuesEntered;
  // Past the first links, whose readings are short enough to stay inline.
  for (int k = kLinks; k >= 8; --k) evaluateSymbolValue(links[k]);
  EXPECT_EQ(symbolWalkCounts().valuesEntered - entered, 0u);
}

// A label that layout moves after a use read the chain's kept sums: the next use
// sums anew wherever the label sits in the chain, and gives its new place.
TEST_F(LongReading, ALabelMovedAfterAUseMovesTheNextUse) {
  weakPairs(sectionA_, "m", kLinks + 1);
  Symbol* l1 = label("l1", sectionA_, 0x10);
  Symbol* last = chain("d", sym(l1), kLinks, [&](OrbaExpression* before, int k) {
    return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k]));
  });
  for (int moved : {1, kLinks / 2, kLinks}) {
    SCOPED_TRACE(testing::Message() << "v" << moved << " moved");
    ValueUse before = useOf(linearValueOfSymbol(last));
    ASSERT_EQ(before.kind, ValueUse::kOneTerm);
    // Twelve bytes further on: the distance v - w grows by 12.
    Symbol* label = v_[moved];
    int64_t offset = 0x104 + 8 * moved + 12;
    label->valueExpression =
        new TEBinary(OP_add, TESymbol::create(sectionA_->sectionSymbol), TEInteger::create(offset));
    noteSymbolValueChange(label);
    ValueUse after = useOf(linearValueOfSymbol(last));
    ASSERT_EQ(after.kind, ValueUse::kOneTerm);
    EXPECT_EQ(after.number - before.number, 12);
  }
}

// Uses at every link of a chain of N links, each adding weak labels: the terms copied,
// settled anew and entered into kept sums stay within a few per link.
TEST_F(LongReading, WorkGrowsWithTheChain) {
  constexpr int kLong = 3000;
  weakPairs(sectionA_, "g", kLong + 1);
  Symbol* l1 = label("l1", sectionA_, 0x10);
  std::vector<Symbol*> unplaced = notLaidOut(sectionB_, "q", kLong + 1);
  struct Case {
    const char* what;
    std::function<OrbaExpression*(OrbaExpression*, int)> part;
    OrbaExpression* start;
  };
  const Case cases[] = {
      {"weak labels summed", [&](OrbaExpression* before, int k) { return bin(before, OP_add, sym(w_[k])); }, sym(w_[0])},
      {"weak distances",
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); },
       sym(l1)},
      {"distances of labels not laid out yet",
       [&](OrbaExpression* before, int k) {
         return bin(bin(before, OP_add, sym(unplaced[k])), OP_subtract, sym(unplaced[k - 1])); },
       sym(l1)},
      {"labels not laid out yet beside weak distances",
       [&](OrbaExpression* before, int k) {
         return bin(bin(bin(before, OP_add, sym(unplaced[k])), OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); },
       sym(l1)},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadingWorkCounts before = readingWorkCounts();
    Symbol* link = equate(numbered("r", round, 0), c.start);
    for (int index = 1; index <= kLong; ++index) {
      link = equate(numbered("r", round, index), c.part(sym(link), index));
      // Used at each link, as a word after each equate would be; a label laid out
      // meanwhile changes nothing the chain reads.
      useOf(linearValueOfSymbol(link));
      noteSymbolValueChange(label(numbered("moved", round, index).c_str(), sectionC_, index));
    }
    ReadingWorkCounts after = readingWorkCounts();
    uint64_t work = (after.termsCopied - before.termsCopied) + (after.termsSettled - before.termsSettled) +
                    (after.termsKept - before.termsKept);
    EXPECT_LE(work, 16u * kLong) << "copied " << after.termsCopied - before.termsCopied << ", settled "
                                 << after.termsSettled - before.termsSettled << ", kept "
                                 << after.termsKept - before.termsKept;
    ++round;
  }
}

}  // namespace

namespace {

class SumInPlace : public RelocTest {};

// A sum written out in one expression adds its terms one by one, finding each among
// those before. The sum's own index of its terms pays once the finds have scanned a few
// times its terms: the inline terms are compared, the rest found through the levels of
// the index its tree keeps and the tree's nodes down to the term. Terms and levels gone
// through stay within kPerTerm per term added whether the sum has 40 terms or a hundred
// times kScanWork's worth, every one new or every one added twice.
TEST_F(SumInPlace, FindingEachTermAddedScansABoundedWorkPerTerm) {
  constexpr uint64_t kPerTerm = 6;
  struct Case {
    int terms;
    int times;  // each term added one after the other
  };
  const Case cases[] = {{40, 1}, {40, 2}, {static_cast<int>(100 * kScanWork), 1}, {static_cast<int>(100 * kScanWork), 2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.terms << " terms, each " << test.times << " times");
    std::vector<Symbol*> labels;
    for (int index = 0; index < test.terms; ++index) labels.push_back(external("x"));
    OrbaExpression* sum = sym(labels[0]);
    for (int index = 0; index < test.terms; ++index)
      for (int time = index == 0 ? 1 : 0; time < test.times; ++time) sum = bin(sum, OP_add, sym(labels[index]));
    const uint64_t added = static_cast<uint64_t>(test.terms) * static_cast<uint64_t>(test.times);
    const ReadingWorkCounts before = readingWorkCounts();
    LinearValue reading = linearValueOf(sum);
    const ReadingWorkCounts after = readingWorkCounts();
    ASSERT_EQ(reading.count, test.terms);
    EXPECT_EQ(reading.terms[0].atom, labels[0]);
    EXPECT_EQ(reading.terms[test.terms - 1].atom, labels.back());
    for (int index = 0; index < test.terms; ++index) ASSERT_EQ(reading.terms[index].coefficient, test.times);
    const uint64_t scanned = after.termsScanned - before.termsScanned;
    const uint64_t indexed = after.termsIndexed - before.termsIndexed;
    EXPECT_LE(scanned + indexed, kPerTerm * added) << scanned << " scanned, " << indexed << " indexed";
  }
}

}  // namespace

namespace {

class OthersBesideLabels : public RelocTest {};

// The terms beside a long reading's weak labels, as the rows of the object's symbols
// look for weak equates among them: each link of a chain of weak distances over 4,000
// links, with an external added at one link far in or at every tenth. The first few
// terms beside the labels of a node are placed with its sums (kOthersPlaced), so that
// few are found at the node; only a node with more is gone down, through its children
// that hold some. 400 externals at the last link are a hundred times those placed.
TEST_F(OthersBesideLabels, FindingTheTermsBesideTheLabelsGoesDownOnlyWhereThereAreMany) {
  constexpr int kLinks = 4000;
  std::vector<Symbol*> w;
  std::vector<Symbol*> v;
  for (int index = 0; index <= kLinks; ++index) {
    w.push_back(weakLabel(numbered("w", index), sectionA_, 0x100 + 8 * index));
    v.push_back(weakLabel(numbered("v", index), sectionA_, 0x104 + 8 * index));
  }
  Symbol* start = label("start", sectionA_, 0);
  struct Case {
    const char* what;
    int first;   // the first link adding an external
    int every;   // and every so many links after it
  };
  const Case cases[] = {{"no external", kLinks + 1, 1}, {"one external at link 2000", 2000, kLinks + 1},
                        {"an external every tenth link", 10, 10}};
  int round = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Symbol* link = equate(numbered("e", round, 0), sym(start));
    std::vector<Symbol*> added;
    uint64_t listed = 0;
    const ReadingWorkCounts before = readingWorkCounts();
    std::vector<int> indices;
    for (int k = 1; k <= kLinks; ++k) {
      OrbaExpression* value = bin(bin(sym(link), OP_add, sym(v[k])), OP_subtract, sym(w[k]));
      if (k >= test.first && (k - test.first) % test.every == 0) {
        added.push_back(external("x"));
        value = bin(value, OP_add, sym(added.back()));
      }
      link = equate(numbered("e", round, k), value);
      LinearValue reading = linearValueOfSymbol(link);
      // A reading of its inline terms alone has no tree to look down.
      if (reading.count <= 4) continue;
      ASSERT_TRUE(termsBesideWeakLabels(reading, indices)) << "link " << k;
      // The inline terms, then the externals in their order.
      ASSERT_EQ(indices.size(), 4 + added.size()) << "link " << k;
      for (size_t index = 0; index < added.size(); ++index)
        ASSERT_EQ(reading.terms[indices[4 + index]].atom, added[index]) << "link " << k;
      listed += added.size();
    }
    const uint64_t searched = readingWorkCounts().nodesSearched - before.nodesSearched;
    // One node per reading and one per term found beyond the inline ones: 1 per reading
    // with one external or none, 0.76 per term found with an external every tenth link
    // (down every node that holds some, 3 per reading and 1.76 per term).
    const uint64_t readings = static_cast<uint64_t>(kLinks) - 1;
    EXPECT_LE(searched, readings + listed) << searched << " nodes for " << listed << " terms";
    ++round;
  }
}

}  // namespace
