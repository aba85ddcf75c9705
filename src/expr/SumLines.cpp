// Lines of sums: a chain whose every link adds a part of no sum to the link before makes
// one line, and a section folded long ago is read over it at once: what each chain's
// snapshots added since the last part of a few terms that held a term of the section,
// from their factors by where they end, rather than sum by sum down the chain.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ReadingInternals.h"
#include "flow/Symbol.h"
#include "util/WrapArithmetic.h"

using Coefficient = LinearValue::Coefficient;
using Sum = LinearValue::Sum;

namespace {

struct SectionChainHash {
  size_t operator()(const std::pair<const Symbol*, uint32_t>& key) const {
    return std::hash<const Symbol*>()(key.first) * 31 + key.second;
  }
};

}  // namespace

// The sums of one line, from a sum whose part is a long value, each made from the one
// before, which no other sum was made from.
// Each long part is a snapshot of one of the line's chains: the chain's snapshots so far
// are kept per sum that added one, by where they end, with their factors and the
// factors' magnitudes (as the weak sums), so that those ending past a place since any sum
// are told at once. A part of a few terms notes, per section its terms lie in, the sum it
// was added in.
struct GroupLine {
  // The chain's snapshots up to a sum, those that were its longest when added (`later`)
  // apart from the others (`earlier`): each kind mostly comes in the order of its ends,
  // and a list keeps those in one node each.
  struct Version {
    uint64_t serial;                   // the sum that added the snapshot
    std::weak_ptr<const Sum> longest;  // the sum whose part is the chain's longest snapshot so far
    ShorterSnapshots later;
    ShorterSnapshots earlier;
  };
  struct Chain {
    std::vector<Version> versions;
    // The places of its longest snapshot whose sections `holders` lists: a chain's later
    // snapshot adds the terms past them, and only those are read.
    uint32_t listedThrough = 0;
    bool unlisted = false;
  };
  struct FewTerms {
    uint64_t serial;
    std::weak_ptr<const Sum> sum;
  };
  std::weak_ptr<const Sum> root;
  std::vector<FewTerms> fewTerms;  // the sums whose part is of a few terms, in order
  uint64_t last = 0;  // the serial of the line's last sum
  // A sum of the line merged its terms: its parts are gone, and with them what its part
  // of a few terms held.
  bool broken = false;
  std::vector<Chain> chains;
  // Up to this many chains a read asks each; past it, those its section's listing names.
  static constexpr uint32_t kChainsAsked = 4;
  // What tells a snapshot's chain and the chains a read asks, made with the second chain
  // or at the first read: most lines hold one chain, and most are never read.
  struct Listing {
    // Per node on the left spine of a chain's longest snapshot's tree, the chain last
    // found there: a snapshot of the chain holds one of them on its own left spine (its
    // root or a node below), so that it is told by that chain alone, however many chains
    // the line holds. Chains that share their first terms share the lower nodes, each
    // its own above them.
    std::unordered_map<const LinearValue::TermNode*, uint32_t> chainAt;
    // The chains whose longest snapshot grew since `holders` listed their sections.
    std::vector<uint32_t> unlisted;
    // Per section, the chains whose snapshots hold a term of it, in the order listed: a
    // read asks those alone.
    std::unordered_map<const Symbol*, std::vector<uint32_t>> holders;
    std::unordered_set<std::pair<const Symbol*, uint32_t>, SectionChainHash> held;
  };
  std::unique_ptr<Listing> listing;
  // Per section, the serials of the sums whose part of a few terms holds a term of it.
  std::unordered_map<const Symbol*, std::vector<uint64_t>> touched;
};

namespace {

// Whether `later` holds `earlier`'s tree as its first terms, and the same symbols inline,
// whatever their coefficients: a chain whose links add a plain label of a section its
// inline terms hold changes that term's count at each link, and its snapshots hold the
// rest alike. A section with a term inline is not read from such a chain (lineGroup).
bool sameChainAs(const LinearValue& later, const LinearValue& earlier) {
  const LinearValue::TermNode* tree = earlier.terms.tree();
  if (later.sum || earlier.sum || !tree || later.end() < earlier.end()) return false;
  for (int index = 0; index < LinearValue::Terms::kInline; ++index)
    if (later.terms[index].atom != earlier.terms[index].atom ||
        later.terms[index].witness != earlier.terms[index].witness)
      return false;
  // A node holders share keeps the terms they see: the same node on the way down the
  // first children is the same first terms.
  const LinearValue::TermNode* node = later.terms.tree();
  uint32_t height = later.terms.treeHeight();
  if (!node || height < earlier.terms.treeHeight()) return false;
  for (; height > earlier.terms.treeHeight(); --height) node = node->children[0];
  return node == tree;
}

// The snapshots with one more, its factor's magnitude as its weak sum; its nodes are
// counted as the line's.
ShorterSnapshots withEnd(const ShorterSnapshots& ends, uint32_t end, Coefficient factor) {
  ReadingWorkCounts& counts = readingWorkCounts();
  const uint64_t before = counts.shorterNodes;
  ShorterSnapshots more = withShorter(ends, end, factor, factor < 0 ? -1 : 1);
  counts.lineNodes += counts.shorterNodes - before;
  counts.shorterNodes = before;
  return more;
}

// Notes the nodes on the left spine of a chain's longest snapshot as the chain's.
void noteSpine(GroupLine::Listing& listing, const LinearValue& longest, uint32_t chain) {
  const LinearValue::TermNode* node = longest.terms.tree();
  for (uint32_t height = longest.terms.treeHeight();; --height) {
    listing.chainAt[node] = chain;
    if (height == 0) break;
    node = node->children[0];
  }
}

void markUnlisted(GroupLine& line, uint32_t chain) {
  if (line.chains[chain].unlisted) return;
  line.chains[chain].unlisted = true;
  if (line.listing) line.listing->unlisted.push_back(chain);
}

GroupLine::Listing& listingOf(GroupLine& line) {
  if (!line.listing) {
    line.listing = std::make_unique<GroupLine::Listing>();
    for (uint32_t chain = 0; chain < line.chains.size(); ++chain) {
      if (std::shared_ptr<const Sum> longest = line.chains[chain].versions.back().longest.lock())
        noteSpine(*line.listing, longest->part, chain);
      if (line.chains[chain].unlisted) line.listing->unlisted.push_back(chain);
    }
  }
  return *line.listing;
}

// Adds the snapshot to the chain, where it is a later or an earlier one of it.
bool addToChain(GroupLine& line, uint32_t at, const std::shared_ptr<Sum>& sum) {
  GroupLine::Chain& chain = line.chains[at];
  const GroupLine::Version& latest = chain.versions.back();
  std::shared_ptr<const Sum> holder = latest.longest.lock();
  if (!holder || holder->merged) return false;
  const LinearValue& part = sum->part;
  const LinearValue& longest = holder->part;
  const uint32_t end = static_cast<uint32_t>(part.end());
  if (sameChainAs(part, longest)) {
    chain.versions.push_back({sum->serial, sum, withEnd(latest.later, end, sum->factor), latest.earlier});
    markUnlisted(line, at);
    if (line.listing) noteSpine(*line.listing, part, at);
    return true;
  }
  if (sameChainAs(longest, part)) {
    chain.versions.push_back({sum->serial, latest.longest, latest.later, withEnd(latest.earlier, end, sum->factor)});
    return true;
  }
  return false;
}

// Notes the sum's long part as a snapshot of the line's chain found on its tree's left
// spine, or of a chain of its own.
void addSnapshot(GroupLine& line, const std::shared_ptr<Sum>& sum) {
  const LinearValue& part = sum->part;
  if (line.chains.size() == 1 && !line.listing) {
    if (addToChain(line, 0, sum)) return;
  } else if (!line.chains.empty()) {
    const GroupLine::Listing& listing = listingOf(line);
    const LinearValue::TermNode* node = part.terms.tree();
    for (uint32_t height = part.terms.treeHeight();; --height) {
      auto found = listing.chainAt.find(node);
      if (found != listing.chainAt.end() && addToChain(line, found->second, sum)) return;
      if (height == 0) break;
      node = node->children[0];
    }
  }
  const uint32_t added = static_cast<uint32_t>(line.chains.size());
  const uint32_t end = static_cast<uint32_t>(part.end());
  line.chains.push_back({{{sum->serial, sum, withEnd({}, end, sum->factor), {}}}, 0, false});
  if (added > 0) noteSpine(listingOf(line), part, added);
  markUnlisted(line, added);
}

// The section a term is of: a section's own symbol, or a defined weak label's section.
const Symbol* sectionOfTerm(Symbol* atom) {
  WeakPlace place;
  return !atom                         ? nullptr
         : termSection(atom)           ? atom
         : weakLabelPlace(atom, place) ? place.section
                                       : nullptr;
}

// Lists the sections of what each chain's longest snapshot added since it was last
// listed (the whole snapshot, inline terms too, for a chain's first); false where a
// snapshot is gone.
bool listHolders(GroupLine& line) {
  GroupLine::Listing& listing = listingOf(line);
  for (uint32_t chainAt : listing.unlisted) {
    GroupLine::Chain& chain = line.chains[chainAt];
    chain.unlisted = false;
    std::shared_ptr<const Sum> holder = chain.versions.back().longest.lock();
    if (!holder || holder->merged) return false;
    const LinearValue& longest = holder->part;
    const int end = longest.end();
    for (int index = static_cast<int>(chain.listedThrough); index < end; ++index) {
      ++readingWorkCounts().lineListed;
      const Symbol* section = sectionOfTerm(longest.terms[index].atom);
      if (section && listing.held.insert({section, chainAt}).second) listing.holders[section].push_back(chainAt);
    }
    chain.listedThrough = static_cast<uint32_t>(end);
  }
  listing.unlisted.clear();
  return true;
}

// The chain's version as of the sum numbered `serial`: null where it had none yet.
const GroupLine::Version* versionAt(const std::vector<GroupLine::Version>& chain, uint64_t serial) {
  auto after = std::upper_bound(chain.begin(), chain.end(), serial,
                                [](uint64_t at, const GroupLine::Version& version) { return at < version.serial; });
  return after == chain.begin() ? nullptr : &*(after - 1);
}

}  // namespace

bool listedTimes(const WeakLabelGroup& group, const WeakLabelGroup& of, Coefficient& times) {
  if (group.listed == WeakLabelGroup::kUnlisted || group.listed != of.listed || of.listed == 0) return false;
  const Coefficient first = of.labels[0].coefficient;
  if (first == 0 || (first == -1 && group.labels[0].coefficient == INT64_MIN) || group.labels[0].coefficient % first != 0)
    return false;
  times = group.labels[0].coefficient / first;
  for (uint8_t index = 0; index < of.listed; ++index) {
    const LinearValue::Term& label = group.labels[index];
    const LinearValue::Term& chained = of.labels[index];
    Coefficient scaled = 0;
    if (label.atom != chained.atom || label.witness != chained.witness ||
        __builtin_mul_overflow(chained.coefficient, times, &scaled) || scaled != label.coefficient)
      return false;
  }
  return true;
}

void joinLine(const std::shared_ptr<Sum>& sum) {
  if (sum->part.sum) return;
  const std::shared_ptr<const Sum>& from = sum->base.sum;
  std::shared_ptr<GroupLine> line;
  if (from && from->line && !from->line->broken && from->line->last == from->serial) line = from->line;
  if (sum->part.terms.tree() && line) addSnapshot(*line, sum);
  // A line starts at a snapshot: one of few-term parts alone would read no chain, and
  // chains whose parts are sums end lines at nearly every link.
  if (!line && !sum->part.terms.tree()) return;
  if (!line) {
    line = std::make_shared<GroupLine>();
    line->root = sum;
    if (sum->part.terms.tree()) addSnapshot(*line, sum);
  }
  if (!sum->part.terms.tree()) line->fewTerms.push_back({sum->serial, sum});
  line->last = sum->serial;
  sum->line = std::move(line);
}

void breakLine(const Sum& sum) {
  if (sum.line) sum.line->broken = true;
}

void noteLineTouches(const Sum& sum) {
  if (!sum.line || sum.part.sum || sum.part.terms.tree()) return;
  GroupLine& line = *sum.line;
  for (int index = 0; index < sum.part.count; ++index) {
    const Symbol* section = sectionOfTerm(sum.part.terms[index].atom);
    if (!section) continue;
    std::vector<uint64_t>& touched = line.touched[section];
    auto at = std::lower_bound(touched.begin(), touched.end(), sum.serial);
    if (at == touched.end() || *at != sum.serial) touched.insert(at, sum.serial);
  }
}

namespace {

// A snapshot's group of the section and the first and last places of its terms (none:
// `last` -1); false where its sums cannot tell or its labels are more than a group lists.
bool termsOfSection(const LinearValue& snapshot, const Symbol* section, uint32_t epoch, WeakLabelGroup& group,
                    int& first, int& last) {
  first = INT32_MAX;
  last = -1;
  // Snapshots of one chain may differ in their inline terms' counts.
  for (int index = 0; index < LinearValue::Terms::kInline; ++index) {
    const LinearValue::Term& term = snapshot.terms[index];
    if (term.atom && (term.atom == section || labelOf(term, section))) return false;
  }
  if (!flatGroupOf(snapshot, epoch, section, group)) return false;
  if (group.count == 0 && group.ownCoefficient == 0) return true;
  if (group.listed == WeakLabelGroup::kUnlisted) return false;
  auto place = [&first, &last, &snapshot](const Symbol* atom) {
    int found = findTerm(snapshot, atom);
    first = std::min(first, found);
    last = std::max(last, found);
    return found >= 0;
  };
  for (uint8_t index = 0; index < group.listed; ++index)
    if (!place(group.labels[index].atom)) return false;
  return group.ownCoefficient == 0 || place(section);
}

}  // namespace

int lineGroup(const Sum& sum, const Symbol* section, uint32_t epoch, LineGroup& out) {
  GroupLine* line = sum.line.get();
  if (!line || line->broken) return -1;
  // A line of a few chains asks each of them; more are listed by the sections they hold,
  // and a read asks those alone. Listing costs a chain's terms, once per line: lines that
  // end and start again at every few links would list their chains' snapshots whole each
  // time.
  const bool listed = line->chains.size() > GroupLine::kChainsAsked;
  if (listed && !listHolders(*line)) return -1;
  std::shared_ptr<const Sum> root = line->root.lock();
  if (!root || root->merged) return -1;
  // The last sum of the line up to this one whose part of a few terms holds a term of the
  // section: what the chains added since is read on top of it.
  uint64_t since = 0;
  out.anchor.reset();
  if (auto touched = line->touched.find(section); touched != line->touched.end()) {
    const std::vector<uint64_t>& touches = touched->second;
    auto after = std::upper_bound(touches.begin(), touches.end(), sum.serial);
    if (after != touches.begin()) {
      since = *(after - 1);
      if (since == sum.serial) return 0;
      auto few = std::lower_bound(line->fewTerms.begin(), line->fewTerms.end(), since,
                                  [](const GroupLine::FewTerms& entry, uint64_t serial) { return entry.serial < serial; });
      if (few == line->fewTerms.end() || few->serial != since) return -1;
      out.anchor = few->sum.lock();
      if (!out.anchor || out.anchor->merged) return -1;
    }
  }
  out.root = out.anchor ? nullptr : root;
  out.holders = 0;
  out.times = 0;
  out.chain = WeakLabelGroup::of(const_cast<Symbol*>(section));
  const std::vector<uint32_t>* holders = nullptr;
  if (listed)
    if (auto found = line->listing->holders.find(section); found != line->listing->holders.end())
      holders = &found->second;
  const size_t asked = !listed ? line->chains.size() : holders ? holders->size() : 0;
  for (size_t next = 0; next < asked; ++next) {
    const uint32_t chainAt = listed ? (*holders)[next] : static_cast<uint32_t>(next);
    const std::vector<GroupLine::Version>& chain = line->chains[chainAt].versions;
    const GroupLine::Version* at = versionAt(chain, sum.serial);
    if (!at) continue;
    const GroupLine::Version* before = since ? versionAt(chain, since) : nullptr;
    if (before && before->serial == at->serial) continue;
    std::shared_ptr<const Sum> holder = at->longest.lock();
    if (!holder || holder->merged) return -1;
    // The section's terms read from the chain's newest snapshot, whose sums the chain's
    // own uses keep, where they all lie within the snapshot the sum saw; from that one
    // otherwise.
    const uint32_t seen = static_cast<uint32_t>(holder->part.end());
    WeakLabelGroup group;
    int first = INT32_MAX;
    int last = -1;
    bool read = false;
    std::shared_ptr<const Sum> newest = chain.back().longest.lock();
    if (newest && !newest->merged && newest != holder)
      read = termsOfSection(newest->part, section, epoch, group, first, last) && last < static_cast<int>(seen);
    if (!read && !termsOfSection(holder->part, section, epoch, group, first, last)) return -1;
    if (group.count == 0 && group.ownCoefficient == 0) continue;
    // The snapshots ending past a place, since the anchor.
    auto past = [at, before](uint32_t place) {
      ShorterSums sums;
      for (const ShorterSnapshots* ends : {&at->later, &at->earlier}) {
        const ShorterSums each = shorterPast(*ends, place);
        sums.factors = wrapAdd(sums.factors, each.factors);
        sums.weakSum = wrapAdd(sums.weakSum, each.weakSum);
      }
      if (before)
        for (const ShorterSnapshots* ends : {&before->later, &before->earlier}) {
          const ShorterSums each = shorterPast(*ends, place);
          sums.factors = wrapSub(sums.factors, each.factors);
          sums.weakSum = wrapSub(sums.weakSum, each.weakSum);
        }
      return sums;
    };
    const ShorterSums pastLast = past(static_cast<uint32_t>(last));
    const ShorterSums pastFirst = past(static_cast<uint32_t>(first));
    if (pastFirst.weakSum != pastLast.weakSum) return -1;
    if (pastLast.weakSum == 0) continue;
    const Coefficient times = pastLast.factors;
    // Chains that hold the section's labels alike (one chain's snapshots, a change in
    // place past them having started another) add to one count.
    if (out.holders++ == 0) {
      out.chain = group;
      out.times = times;
      continue;
    }
    Coefficient each = 0;
    if (!listedTimes(group, out.chain, each) || group.ownCoefficient != wrapMul(each, out.chain.ownCoefficient) ||
        group.ownWitness != out.chain.ownWitness)
      return -1;
    out.times = wrapAdd(out.times, wrapMul(times, each));
  }
  ++readingWorkCounts().lineJumps;
  return 1;
}
