// Sums of parts: a chain whose links each add another long value (a snapshot of another
// chain) keeps that value as a part of its own, and a use reads the parts' sums. At every
// link, the use read from the parts must be the use of the same value with its terms
// merged, and where the parts decide it no terms are merged at all.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/TEUnary.h"
#include "reloc_fixture.h"

namespace {

std::string numbered(const std::string& name, int first) {
  std::string text = name;
  text += std::to_string(first);
  return text;
}

// The names of one case's links: `name`, the case's round, and an underscore.
std::string prefix(const char* name, int round) {
  std::string text = name;
  text += std::to_string(round);
  text += '_';
  return text;
}

class SumOfParts : public RelocTest {
 protected:
  // Weak labels w<k> at 0x100 + 8k and v<k> at 0x104 + 8k of the section, plain labels
  // p<k> at 0x800 + 4k.
  void labels(Section* in, int count) {
    for (int index = 0; index < count; ++index) {
      w_.push_back(weakLabel(numbered("w", index), in, 0x100 + 8 * index));
      v_.push_back(weakLabel(numbered("v", index), in, 0x104 + 8 * index));
      p_.push_back(label(numbered("p", index).c_str(), in, 0x800 + 4 * index));
    }
  }
  std::vector<Symbol*> w_;
  std::vector<Symbol*> v_;
  std::vector<Symbol*> p_;
};

constexpr int kLinks = 40;

void expectSameUse(const ValueUse& parts, const ValueUse& merged, int link) {
  EXPECT_EQ(parts.kind, merged.kind) << "link " << link;
  EXPECT_EQ(parts.number, merged.number) << "link " << link;
  EXPECT_EQ(parts.late, merged.late) << "link " << link;
  EXPECT_EQ(parts.cycle, merged.cycle) << "link " << link;
  EXPECT_EQ(parts.keepsWeakLabel, merged.keepsWeakLabel) << "link " << link;
  if (parts.kind == ValueUse::kOneTerm && merged.kind == ValueUse::kOneTerm) {
    EXPECT_EQ(parts.term.atom, merged.term.atom) << "link " << link;
    EXPECT_EQ(parts.term.witness, merged.term.witness) << "link " << link;
    EXPECT_EQ(parts.term.coefficient, merged.term.coefficient) << "link " << link;
  }
}

TEST_F(SumOfParts, EveryLinkOfASnapshotChainIsUsedAsItsMergedTermsAre) {
  labels(sectionA_, kLinks + 1);
  Symbol* base = label("base", sectionC_, 0x10);
  Symbol* tb = label("tb", sectionA_, 0);
  Symbol* placed = label("pl", sectionB_, 0x20);
  Symbol* x = external("x");
  Symbol* y = external("y");
  Symbol* lone = weakLabel("lone", sectionC_, 0x40);
  // Weak labels of a section not laid out yet: terms of their own, more than are listed.
  std::vector<Symbol*> unplaced;
  for (int index = 0; index <= kLinks; ++index) {
    Symbol* made = symbol(numbered("u", index).c_str());
    made->flags[0] |= Symbol::kDefined;
    made->flags[1] |= Symbol::kWeak;
    made->section = sectionC_;
    unplaced.push_back(made);
  }
  // Weak labels of the chain's own section, each taken away by a link that adds a
  // plain one: the section's term grows link by link and its weak labels' running sum
  // falls, so no label brings the term back and it keeps what it came with.
  std::vector<Symbol*> own;
  std::vector<Symbol*> ownPlain;
  std::vector<Symbol*> ownPair;
  for (int index = 0; index <= kLinks; ++index) {
    own.push_back(weakLabel(numbered("z", index), sectionC_, 0x200 + 8 * index));
    ownPlain.push_back(label(numbered("q", index).c_str(), sectionC_, 0x600 + 4 * index));
    ownPair.push_back(weakLabel(numbered("y", index), sectionC_, 0x204 + 8 * index));
  }
  // Sections of their own, one per link, each with a weak pair (v at 0, w at 4), a
  // plain label after it (a at 8) and a weak label after that (y at 12).
  std::deque<std::string> sectionNames;
  struct LinkSections {
    std::vector<Symbol*> v, w, a, y;
  };
  auto linkSections = [&](const std::string& name) {
    LinkSections made;
    for (int index = 0; index <= kLinks; ++index) {
      Section* own = section(sectionNames.emplace_back(numbered(name, index)).c_str());
      made.v.push_back(weakLabel(numbered(name + "v", index), own, 0));
      made.w.push_back(weakLabel(numbered(name + "w", index), own, 4));
      made.a.push_back(label(numbered(name + "a", index).c_str(), own, 8));
      made.y.push_back(weakLabel(numbered(name + "y", index), own, 12));
    }
    return made;
  };
  // The snapshots fold each section's pair, and a later link brings the section back with
  // its plain label.
  const LinkSections perLink = linkSections("s");
  const std::vector<Symbol*>& linkV = perLink.v;
  const std::vector<Symbol*>& linkW = perLink.w;
  const std::vector<Symbol*>& linkA = perLink.a;
  // The same for the case that counts how many times a section is given back: sections
  // another case folded first are given back another way.
  const LinkSections counted = linkSections("t");
  auto linkPair = [&](OrbaExpression* before, int k) {
    return bin(bin(before, OP_add, sym(linkV[k])), OP_subtract, sym(linkW[k]));
  };
  // The plain label of link `back`'s section less the one before: the chain's term moves
  // from one section to the next.
  auto bringBack = [&](OrbaExpression* snapshotted, int back) {
    if (back < 1) return snapshotted;
    return bin(snapshotted, OP_add, bin(sym(linkA[back]), OP_subtract, sym(linkA[back - 1])));
  };
  OrbaExpression* externals = sym(x);
  for (const char* name : {"e1", "e2", "e3", "e4", "e5"}) externals = bin(externals, OP_add, sym(external(name)));
  struct Case {
    const char* what;
    OrbaExpression* start;  // E0
    // F(k): the link of the chain whose value each link of E adds, from F(k-1).
    std::function<OrbaExpression*(OrbaExpression*, int)> inner;
    // E(k) from E(k-1) and F(k).
    std::function<OrbaExpression*(OrbaExpression*, OrbaExpression*, int)> outer;
    ValueUse::Kind last;  // the use of the last link
    bool partsDecide;     // the parts decide every use: no terms merged
    // The merged terms' uses read after the whole chain: reading them at each link makes
    // a second sum from the link before, which starts a run of its own.
    bool mergedAtEnd = false;
  };
  std::vector<Symbol*> links;
  std::vector<ValueUse> uses;
  auto pair = [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k])); };
  auto snapshot = [&](OrbaExpression* before, OrbaExpression* f, int) {
    return bin(before, OP_add, bin(f, OP_subtract, sym(tb)));
  };
  // The chain F's links so far, for the parts that add an earlier snapshot.
  std::vector<Symbol*> chain;
  const Case cases[] = {
      {"weak pairs added whole at each link, from a label", sym(base), pair, snapshot, ValueUse::kOneTerm, true},
      {"weak labels less plain ones added whole", sym(base),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(w_[k])), OP_subtract, sym(p_[k])); },
       snapshot, ValueUse::kOneTerm, true},
      {"added twice and taken away once", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int) {
         return bin(bin(before, OP_add, bin(num(2), OP_multiply, bin(f, OP_subtract, sym(tb)))), OP_subtract,
                    bin(f, OP_subtract, sym(tb)));
       },
       ValueUse::kOneTerm, true},
      {"the part cancels the chain's own label", sym(tb), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         return k == kLinks ? bin(before, OP_subtract, bin(f, OP_add, num(0))) : snapshot(before, f, k);
       },
       ValueUse::kNumber, false},
      {"beside a placed label", sym(placed), pair, snapshot, ValueUse::kOneTerm, true},
      {"beside two externals that the last part takes away", bin(sym(x), OP_add, sym(y)),
       [&](OrbaExpression* before, int k) { return k == kLinks ? bin(pair(before, k), OP_subtract, sym(y)) : pair(before, k); },
       snapshot, ValueUse::kOneTerm, true},
      {"weak labels summed: references of their own", sym(lone),
       [&](OrbaExpression* before, int k) { return bin(before, OP_add, sym(w_[k])); }, snapshot, ValueUse::kMore,
       true},
      {"a lone weak label beside weak pairs", sym(lone), pair, snapshot, ValueUse::kOneTerm, true},
      {"a sum of parts taken once by a product, on either side", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         return k % 2 ? bin(snapshot(before, f, k), OP_multiply, num(1)) : bin(num(1), OP_multiply, snapshot(before, f, k));
       },
       ValueUse::kOneTerm, true},
      {"weak labels not laid out yet, many of them", sym(base),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_add, sym(unplaced[k])), OP_subtract, sym(w_[k])); },
       snapshot, ValueUse::kMore, true},
      {"beside six externals", externals, pair, snapshot, ValueUse::kMore, true},
      {"weak labels of its own section taken away link by link, beside whole weak pairs", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         return bin(bin(snapshot(before, f, k), OP_add, sym(ownPlain[k])), OP_subtract, sym(own[k]));
       },
       ValueUse::kOneTerm, true},
      {"the same, its own weak labels added by a snapshot of their own", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         OrbaExpression* taken = bin(sym(ownPlain[k]), OP_subtract, sym(own[k]));
         return bin(snapshot(before, f, k), OP_add, bin(taken, OP_multiply, num(k % 2 ? 1 : 3)));
       },
       ValueUse::kOneTerm, true},
      // In the order written the section's term is 1 and 2 before its labels, so it
      // never leaves; taken the other way it would (0 before the second). The
      // snapshots add section A's labels on both sides at every link, and the terms
      // after one that cancels keep their order: the parts decide every use.
      {"a weak pair of its own section at the start, beside snapshots that add labels again",
       bin(bin(sym(base), OP_add, sym(ownPair[0])), OP_subtract, sym(own[0])), pair, snapshot, ValueUse::kOneTerm,
       true},
      // A section that a snapshot folded, brought back by a part: given back whole from
      // the parts that folded it, at the link before and at the link half way.
      {"the section of the link before brought back beside snapshots over a section each link", sym(linkA[0]),
       linkPair, [&](OrbaExpression* before, OrbaExpression* f, int k) { return bringBack(snapshot(before, f, k), k - 1); },
       ValueUse::kOneTerm, true},
      {"the section of the link half way brought back", sym(linkA[0]), linkPair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         return bringBack(snapshot(before, f, k), k % 2 == 0 ? k / 2 : 0);
       },
       ValueUse::kOneTerm, true},
      // The same beside the snapshot three links old (an earlier one, which holds the
      // section brought back whole, or none of it) and, at every fifth link, the one
      // from the link half way, which ends within the links the fold stands for.
      {"the section of the link half way brought back beside earlier snapshots", sym(linkA[0]), linkPair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         OrbaExpression* taken = snapshot(snapshot(before, f, k), sym(chain[std::max(0, k - 3)]), k);
         if (k % 5 == 0) taken = snapshot(taken, sym(chain[k / 2]), k);
         return bringBack(taken, k % 2 == 0 ? k / 2 : 0);
       },
       ValueUse::kOneTerm, true},
      // The same beside the snapshot three links old only, the section brought back by
      // -T times its plain label and 1+T times a weak label after its pair, where T is
      // the count of snapshots that reach the pair: the term comes to 0 after the pair's
      // first label only when the section is given back taken exactly T times, and its
      // witness is then the pair's second label, the plain label otherwise. The link
      // after takes the text back out, so that one section at a time holds the term.
      {"the section of the link half way brought back by a term its exact count takes to 0", num(0),
       [&](OrbaExpression* before, int k) {
         return bin(bin(before, OP_add, sym(counted.v[k])), OP_subtract, sym(counted.w[k]));
       },
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         OrbaExpression* taken = snapshot(snapshot(before, f, k), sym(chain[std::max(0, k - 3)]), k);
         // Each term added on its own, as `E+a*A+b*Y` writes them.
         auto bring = [&](OrbaExpression* into, int link, int back, int64_t sign) {
           const int64_t times = (link - back + 1) + std::max(0, link - back - 2);
           into = bin(into, OP_add, bin(num(-times * sign), OP_multiply, sym(counted.a[back])));
           return bin(into, OP_add, bin(num((1 + times) * sign), OP_multiply, sym(counted.y[back])));
         };
         if (k % 2 || k < 2) return taken;
         taken = bring(taken, k, k / 2, 1);
         return k < 4 ? taken : bring(taken, k - 2, k / 2 - 1, -1);
       },
       ValueUse::kOneTerm, true, true},
      // Each snapshot adds a section's plain label less its weak one, which fold; a later
      // part adds the weak label again. The section's term then needs the whole group:
      // the term comes and goes with each pair and the label brings it back last.
      {"a weak label of a folded section added again", num(0),
       [&](OrbaExpression* before, int k) {
         return bin(bin(before, OP_add, sym(linkA[k])), OP_subtract, sym(linkV[k]));
       },
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         OrbaExpression* snapshotted = snapshot(before, f, k);
         return k == kLinks ? bin(snapshotted, OP_add, sym(linkV[k / 2])) : snapshotted;
       },
       ValueUse::kOneTerm, true},
      // The chain's own section's term taken to 0 by a weak label and brought back by
      // another: the witness is the label that brings it back last, which only the
      // labels' order tells, found among that section's labels gathered from the parts.
      {"its own term taken away and brought back by a weak label at each link", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         return bin(bin(snapshot(before, f, k), OP_subtract, sym(own[k])), OP_add, sym(ownPair[k]));
       },
       ValueUse::kOneTerm, true},
      {"brought back at every third link only, raised and lowered at the others", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         if (k % 3) return bin(bin(snapshot(before, f, k), OP_add, sym(ownPair[k])), OP_subtract, sym(own[k]));
         return bin(bin(snapshot(before, f, k), OP_subtract, sym(own[k])), OP_add, sym(ownPair[k]));
       },
       ValueUse::kOneTerm, true},
      {"brought back, then the link before taken out again, leaving empty places", sym(base), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) {
         OrbaExpression* snapshotted = snapshot(before, f, k);
         if (k % 2 == 0)
           return bin(bin(snapshotted, OP_add, sym(own[k - 1])), OP_subtract, sym(ownPair[k - 1]));
         return bin(bin(snapshotted, OP_subtract, sym(own[k])), OP_add, sym(ownPair[k]));
       },
       ValueUse::kOneTerm, true},
      // The snapshots' own section: a plain label of it beside pairs that take the term to 0
      // and bring it back, each added once more by every later snapshot.
      {"the snapshots' section's term brought back by the pair its last link added", sym(p_[0]),
       [&](OrbaExpression* before, int k) { return bin(bin(before, OP_subtract, sym(w_[k])), OP_add, sym(v_[k])); },
       snapshot, ValueUse::kOneTerm, true},
      {"a number", num(7), pair,
       [&](OrbaExpression* before, OrbaExpression* f, int k) { return bin(snapshot(before, f, k), OP_subtract, num(1)); },
       ValueUse::kNumber, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    Symbol* f = equate(numbered(prefix("f", round), 0), sym(tb));
    Symbol* e = equate(numbered(prefix("e", round), 0), c.start);
    chain.assign(1, f);
    bool merged = false;
    ValueUse lastUse;
    for (int k = 1; k <= kLinks; ++k) {
      f = equate(numbered(prefix("f", round), k), c.inner(sym(f), k));
      chain.push_back(f);
      e = equate(numbered(prefix("e", round), k), c.outer(sym(e), sym(f), k));
      uint64_t mergedBefore = readingWorkCounts().sumsMerged;
      ValueUse parts = useOf(readingOfSymbol(e));
      merged = merged || readingWorkCounts().sumsMerged != mergedBefore;
      if (c.mergedAtEnd) {
        links.push_back(e);
        uses.push_back(parts);
      } else {
        expectSameUse(parts, useOf(linearValueOfSymbol(e)), k);
      }
      lastUse = parts;
    }
    for (size_t index = 0; index < links.size(); ++index)
      expectSameUse(uses[index], useOf(linearValueOfSymbol(links[index])), static_cast<int>(index) + 1);
    links.clear();
    uses.clear();
    EXPECT_EQ(static_cast<int>(lastUse.kind), static_cast<int>(c.last));
    if (c.partsDecide) {
      EXPECT_FALSE(merged);
    }
  }
}

// Snapshots of one chain, each holding the chain's first terms, added link by link: the
// labels of their section they hold stand as a run of the snapshots, the chain's labels
// each taken as many times as the snapshots that reach it, and the witness is searched
// down the last snapshot's tree. Where a part is no later snapshot of the chain (an
// earlier one, one taken away, one of another chain), the labels are gathered from
// then on. At every link the use must be that of the merged terms.
TEST_F(SumOfParts, SnapshotRunsAreUsedAsTheirMergedTermsAre) {
  labels(sectionA_, kLinks + 1);
  Symbol* tb = label("tb", sectionA_, 0);
  Symbol* hb = label("hb", sectionC_, 0);
  std::vector<Symbol*> bw;
  std::vector<Symbol*> bv;
  for (int index = 0; index <= kLinks; ++index) {
    bw.push_back(weakLabel(numbered("bw", index), sectionC_, 0x100 + 8 * index));
    bv.push_back(weakLabel(numbered("bv", index), sectionC_, 0x104 + 8 * index));
  }
  // F(k) from F(k-1): the pair of link k, the term taken to 0 by w and brought back by v.
  auto wThenV = [&](OrbaExpression* before, int k) {
    return bin(bin(before, OP_subtract, sym(w_[k])), OP_add, sym(v_[k]));
  };
  auto vThenW = [&](OrbaExpression* before, int k) {
    return bin(bin(before, OP_add, sym(v_[k])), OP_subtract, sym(w_[k]));
  };
  auto snapshot = [&](OrbaExpression* before, OrbaExpression* f) {
    return bin(before, OP_add, bin(f, OP_subtract, sym(tb)));
  };
  // Weak labels a pair leaves behind, so that each snapshot's labels come to a number
  // of their own.
  std::vector<Symbol*> u;
  for (int index = 0; index <= kLinks; ++index) u.push_back(weakLabel(numbered("ru", index), sectionA_, 0x400 + 8 * index));
  // A chain that holds the first terms of every chain below up to its fourth link, and
  // other pairs after: a snapshot of it holds as many terms, but not the same ones.
  std::vector<Symbol*> apart{equate("rg0", sym(tb))};
  for (int k = 1; k <= kLinks; ++k)
    apart.push_back(equate(numbered("rg", k), k <= 4 ? wThenV(sym(apart.back()), k)
                                                    : bin(bin(sym(apart.back()), OP_add, sym(u[k])), OP_subtract,
                                                          sym(w_[k]))));
  struct Case {
    const char* what;
    OrbaExpression* start;  // E0
    std::function<OrbaExpression*(OrbaExpression*, int)> inner;
    // E(k) from E(k-1), F(k) and F(k-3).
    std::function<OrbaExpression*(OrbaExpression*, OrbaExpression*, OrbaExpression*, int)> outer;
    ValueUse::Kind last;
    bool run;  // the last link's snapshot joins a run
  };
  const Case cases[] = {
      {"the pair the last link added brings the term back", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // Each label before its pair's other one raises the term: it never comes to 0 and
      // the search passes over every node whose parts' sums cannot bring it there.
      {"no label brings the term back", sym(p_[0]), vThenW,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // Only link 9's pair takes the term to 0: its v, early in the chain, is the witness
      // for every link after.
      {"an early pair brings it back, the later ones never", sym(p_[0]),
       [&](OrbaExpression* before, int k) { return k == 9 ? wThenV(before, k) : vThenW(before, k); },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      {"taken twice at each link", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(snapshot(e, f), f); },
       ValueUse::kOneTerm, true},
      {"beside snapshots of another section's chain", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         OrbaExpression* other = sym(hb);
         for (int pair = 1; pair <= k; ++pair)
           other = bin(bin(other, OP_add, sym(bv[pair])), OP_subtract, sym(bw[pair]));
         return bin(snapshot(e, f), OP_add, bin(other, OP_subtract, sym(hb)));
       },
       ValueUse::kOneTerm, true},
      // Each pair leaves a weak label less a plain one: a run's parts' labels come to
      // numbers of their own, which passing over a node where parts end counts.
      {"each pair leaving a label, an early one bringing the term back", sym(p_[0]),
       [&](OrbaExpression* before, int k) {
         OrbaExpression* paired = k == 9 ? wThenV(before, k) : vThenW(before, k);
         return bin(bin(paired, OP_subtract, sym(u[k])), OP_add, sym(p_[k]));
       },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      {"beside snapshots of a chain that leaves this one at its fifth link", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         return bin(snapshot(e, f), OP_add, bin(sym(apart[k]), OP_subtract, sym(tb)));
       },
       ValueUse::kOneTerm, false},
      // From the middle of the chain on, each link adds a snapshot three links old too: an
      // earlier snapshot, which reaches the chain's first labels only.
      {"a snapshot of an earlier link", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression* earlier, int k) {
         OrbaExpression* taken = snapshot(e, f);
         return k > kLinks / 2 ? snapshot(taken, earlier) : taken;
       },
       ValueUse::kOneTerm, true},
      {"an earlier snapshot first, then the latest", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression* earlier, int) { return snapshot(snapshot(e, earlier), f); },
       ValueUse::kOneTerm, true},
      {"an earlier snapshot where no label brings the term back", sym(p_[0]), vThenW,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression* earlier, int) { return snapshot(snapshot(e, f), earlier); },
       ValueUse::kOneTerm, true},
      {"an earlier snapshot taken away", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression* earlier, int k) {
         OrbaExpression* taken = snapshot(e, f);
         return k == kLinks / 2 ? bin(taken, OP_subtract, bin(earlier, OP_subtract, sym(tb))) : taken;
       },
       ValueUse::kOneTerm, false},
      {"a snapshot taken away once", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         if (k == kLinks / 2) return bin(e, OP_subtract, bin(f, OP_subtract, sym(tb)));
         return snapshot(e, f);
       },
       ValueUse::kOneTerm, false},
      // A start whose labels no run of the chain's snapshots would hold: a label of the
      // chain's last pair.
      {"a start holding a later label of the chain", bin(sym(p_[0]), OP_add, sym(v_[kLinks])), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kMore,
       false},
      {"a start holding the chain's first labels once more", bin(bin(sym(p_[0]), OP_subtract, sym(w_[1])), OP_add,
                                                                   sym(v_[1])),
       wThenV, [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); },
       ValueUse::kOneTerm, true},
      // Each link adds a plain label of the section: the chain's own term, first among
      // its terms, grows at every link while its labels stay where they were.
      {"the chain's own term growing by a plain label at each link", sym(p_[0]),
       [&](OrbaExpression* before, int k) {
         OrbaExpression* paired = k % 4 == 1 ? wThenV(before, k) : vThenW(before, k);
         return bin(bin(paired, OP_subtract, sym(u[k])), OP_add, sym(p_[k]));
       },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // Pairs taken either way at alternate links: every snapshot ends where the one
      // before did, at the same net coefficient, and the nodes where snapshots end are
      // passed over by that level; the pair the last link added brings the term back.
      {"pairs either way at alternate links, the last bringing the term back", sym(p_[0]),
       [&](OrbaExpression* before, int k) { return k % 2 == 0 ? wThenV(before, k) : vThenW(before, k); },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // A link leaving two weak labels less plain ones raises every place before it by
      // twice the snapshots after it: a pair there taken as many times, and once more,
      // brings the term back, found where the snapshots ending in a node all end at
      // one level.
      {"pairs either way, one link leaving two labels", sym(p_[0]),
       [&](OrbaExpression* before, int k) {
         OrbaExpression* paired = k % 2 == 0 ? wThenV(before, k) : vThenW(before, k);
         if (k != 32) return paired;
         OrbaExpression* left = bin(bin(paired, OP_subtract, sym(u[k])), OP_add, sym(p_[k]));
         return bin(bin(left, OP_subtract, sym(u[k - 1])), OP_add, sym(p_[k - 1]));
       },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // Links of three labels: the tree's nodes start within links, where the level
      // the snapshots end at lies apart from the node's first place.
      {"links of three labels, one link leaving two labels", sym(p_[0]),
       [&](OrbaExpression* before, int k) {
         if (k == 32) {
           OrbaExpression* two = bin(bin(before, OP_subtract, sym(w_[k])), OP_subtract, sym(u[k]));
           return bin(bin(two, OP_add, sym(p_[k])), OP_add, sym(p_[k - 1]));
         }
         return bin(bin(bin(before, OP_subtract, sym(w_[k])), OP_add, bin(num(2), OP_multiply, sym(v_[k]))),
                    OP_subtract, sym(u[k]));
       },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // One weak label less a plain one at link 25 of such links: a node's first place
      // lies within a link, apart from the level by a label's coefficient, and the
      // level counts as many times as the snapshots reaching that first place.
      {"links of three labels, link 25 leaving one label", sym(p_[0]),
       [&](OrbaExpression* before, int k) {
         if (k == 25) return bin(bin(before, OP_subtract, sym(u[k])), OP_add, sym(p_[k]));
         return bin(bin(bin(before, OP_subtract, sym(w_[k])), OP_add, bin(num(2), OP_multiply, sym(v_[k]))),
                    OP_subtract, sym(u[k]));
       },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      {"the same, brought back only by pairs taken once or twice", sym(p_[0]),
       [&](OrbaExpression* before, int k) { return k % 2 == 1 || k == 30 ? wThenV(before, k) : vThenW(before, k); },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int) { return snapshot(e, f); }, ValueUse::kOneTerm,
       true},
      // A snapshot multiplied, or negated twice: the one value taken as many times.
      {"taken twice by a product at alternate links", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         if (k % 2) return snapshot(e, f);
         return bin(e, OP_add, bin(num(2), OP_multiply, bin(f, OP_subtract, sym(tb))));
       },
       ValueUse::kOneTerm, true},
      {"negated twice, or taken three times", sym(p_[0]), vThenW,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         OrbaExpression* part = bin(f, OP_subtract, sym(tb));
         if (k % 3 == 0) return bin(e, OP_add, bin(part, OP_multiply, num(3)));
         return bin(e, OP_subtract, new TEUnary(OP_negate, part));
       },
       ValueUse::kOneTerm, true},
      // Between the snapshots, the pair the chain's link adds, alone: the use at every link
      // is that of the merged terms, the pair written as the chain has it or the other way,
      // taken once, twice or away, or one the snapshots hold already.
      {"the pair the chain's link adds, alone at odd links", sym(p_[0]), vThenW,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         return k % 2 ? vThenW(e, k) : snapshot(e, f);
       },
       ValueUse::kOneTerm, true},
      {"the same, one early pair bringing the term back", sym(p_[0]),
       [&](OrbaExpression* before, int k) { return k == 9 ? wThenV(before, k) : vThenW(before, k); },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         if (k % 2 == 0) return snapshot(e, f);
         return k == 9 ? wThenV(e, k) : vThenW(e, k);
       },
       ValueUse::kOneTerm, true},
      {"pairs at two links in three, either way as the chain has them", sym(p_[0]),
       [&](OrbaExpression* before, int k) { return k % 5 == 0 ? wThenV(before, k) : vThenW(before, k); },
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         if (k % 3 == 1) return snapshot(e, f);
         return k % 5 == 0 ? wThenV(e, k) : bin(bin(e, OP_add, sym(v_[k])), OP_subtract, sym(w_[k]));
       },
       ValueUse::kOneTerm, true},
      {"the snapshots and the pairs taken away", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         if (k % 2 == 0) return bin(bin(e, OP_add, sym(w_[k])), OP_subtract, sym(v_[k]));
         return bin(e, OP_subtract, bin(f, OP_subtract, sym(tb)));
       },
       ValueUse::kOneTerm, false},
      // Taken twice, every running sum is even: the sums' bounds decide.
      {"the snapshots and the pairs taken twice", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         OrbaExpression* part = k % 2 ? bin(f, OP_subtract, sym(tb)) : bin(sym(v_[k]), OP_subtract, sym(w_[k]));
         return bin(e, OP_add, bin(num(2), OP_multiply, part));
       },
       ValueUse::kOneTerm, false},
      {"the pair the chain's link adds, the other way round", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         if (k % 4 == 1) return bin(bin(e, OP_add, sym(v_[k])), OP_subtract, sym(w_[k]));
         return k % 2 ? wThenV(e, k) : snapshot(e, f);
       },
       ValueUse::kOneTerm, false},
      {"a pair the run holds already", sym(p_[0]), wThenV,
       [&](OrbaExpression* e, OrbaExpression* f, OrbaExpression*, int k) {
         return k % 2 ? wThenV(e, std::max(1, k - 4)) : snapshot(e, f);
       },
       ValueUse::kOneTerm, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    std::vector<Symbol*> chain{equate(numbered(prefix("rf", round), 0), sym(tb))};
    Symbol* e = equate(numbered(prefix("re", round), 0), c.start);
    ValueUse lastUse;
    uint64_t membersBefore = 0;
    for (int k = 1; k <= kLinks; ++k) {
      chain.push_back(equate(numbered(prefix("rf", round), k), c.inner(sym(chain.back()), k)));
      e = equate(numbered(prefix("re", round), k), c.outer(sym(e), sym(chain.back()), sym(chain[std::max(0, k - 3)]), k));
      membersBefore = readingWorkCounts().runMembers;
      ValueUse parts = useOf(readingOfSymbol(e));
      expectSameUse(parts, useOf(linearValueOfSymbol(e)), k);
      lastUse = parts;
    }
    EXPECT_EQ(static_cast<int>(lastUse.kind), static_cast<int>(c.last));
    // The last link's use joined its snapshot to a run.
    if (c.run) {
      EXPECT_NE(readingWorkCounts().runMembers, membersBefore);
    }
  }
}

}  // namespace
