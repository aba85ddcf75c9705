// The weak rule and what a use writes: per section, whether its defined weak labels are
// places here, decided in one function from sums that either a walk over the terms
// builds (a short reading) or the nodes of its tree of terms keep (a long one, KeptSums.cpp).
#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "expr/LinearValue.h"
#include "expr/ObjectExpr.h"
#include "expr/OrbaExpression.h"
#include "expr/ReadingInternals.h"
#include "expr/SymbolWalkCounts.h"
#include "expr/ValuePlace.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/RunState.h"
#include "util/assertion.h"
#include "util/WrapArithmetic.h"

namespace {

// Whether a section's weak labels (w) and its other labels (o) are taken opposite ways:
// their sum is smaller than either. For coefficients that did not wrap this is their
// signs differing; read from the wrapped sum, a coefficient of 2^63, which has no sign
// of its own in 64 bits, pairs as its product written out would.
bool takenOppositeWays(LinearValue::Coefficient others, LinearValue::Coefficient weak) {
  if (others == 0 || weak == 0) return false;
  return magnitude(wrapAdd(others, weak)) < std::max(magnitude(others), magnitude(weak));
}

// The sections one of whose weak labels has a place read through another symbol's value,
// which may have come with a label other than the section's symbol.
struct RunWeakPlaces {
  std::unordered_set<const Symbol*> placedApart;
};

// Whether a record or a written form may name `label` where it would name the section's
// own symbol: not for the symbol itself, nor for a label the object converts to the
// section's symbol plus its offset, as it does a label whose value layout wrote. No label
// at all is no form of its own, where a label that brings the term back writes one.
bool namedApart(Symbol* label, const Symbol* section) {
  if (!label) return true;
  if (label == section) return false;
  if (!objectConvertsValue(label) || label->isEquate() || label->isSet()) return true;
  const OrbaExpression* value = label->valueExpression;
  if (value->getKind() == EK_symbol) return value->getSymbol() != section;
  return value->getKind() != EK_binary || value->getOperator() != OP_add || !value->getArgument(0) ||
         value->getArgument(0)->getKind() != EK_symbol || value->getArgument(0)->getSymbol() != section ||
         !value->getArgument(1) || value->getArgument(1)->getKind() != EK_integer;
}

}  // namespace

bool returnTells(const WeakLabelGroup& group) {
  return namedApart(group.ownWitness, group.section) || runPart<RunWeakPlaces>().placedApart.contains(group.section);
}

bool weakLabelPlace(Symbol* atom, WeakPlace& place, bool* ownValueOnly) {
  // Asked of every term of a value at each use, and of empty places among a tree's
  // terms: most are no weak symbol at all.
  if (!atom || !atom->isWeak() || !isDefinedWeakLabel(atom) || atom->valueVisit || termSection(atom)) return false;
  // A label not placed yet, or placed at an address of no section, has no place of a
  // section: its own value says so, read without a walk.
  OrbaExpression* value = atom->valueExpression;
  if (!value || value->getKind() == EK_integer) return false;
  // A label's value as layout writes it, its section's symbol plus an offset (the symbol
  // alone at the section's start), is read without a walk; so that kept sums that read
  // it hold until the label itself changes.
  bool sum = value->getKind() == EK_binary && value->getOperator() == OP_add;
  OrbaExpression* base = sum ? value->getArgument(0) : value;
  OrbaExpression* offset = sum ? value->getArgument(1) : nullptr;
  int64_t late = placedLate(atom) ? 1 : 0;
  if (base && base->getKind() == EK_symbol && base->getSymbol() && termSection(base->getSymbol()) &&
      (!sum || (offset && offset->getKind() == EK_integer))) {
    place = {base->getSymbol(), base->getSymbol(), sum ? offset->getInteger() : 0, late};
    return termSection(place.section) == atom->section;
  }
  if (ownValueOnly) *ownValueOnly = false;
  LinearValue read = linearValueOf(value);
  const LinearValue::Term* term = read.single();
  if (!term || read.cycle || termSection(term->atom) != atom->section) return false;
  place = {term->atom, term->witness, read.constant, late ? late : read.late};
  // Marked before any use reads the place: a use decides from sums made from it.
  if (place.witness != place.section) runPart<RunWeakPlaces>().placedApart.insert(place.section);
  return true;
}

// When w is 0, or w and o are taken opposite ways, the weak labels are measured against
// places of their section and are their places. The section's term then takes their
// coefficients label by label: where it comes to 0 it leaves the sum, and the label
// that brings it back gives what it is written with.
WeakDecision decideWeakLabels(const WeakLabelGroup& group, const SummedReading& source) {
  WeakDecision decision{};
  decision.placed = group.weak == 0 || takenOppositeWays(group.ownCoefficient, group.weak);
  if (!decision.placed) return decision;
  decision.ownAfter = wrapAdd(group.ownCoefficient, group.weak);
  if (decision.ownAfter == 0) return decision;
  if (group.count == 0) {
    // No label to bring it back: the term is as the reading holds it.
    decision.witness = group.ownWitness;
    return decision;
  }
  // A term that never came to 0 keeps what it came with; one the reading did not hold
  // starts at 0 and comes back at the first label. Where nothing written tells the two
  // apart, the labels' order is not read.
  if (!returnTells(group)) {
    decision.witness = group.ownWitness;
    return decision;
  }
  decision.witness = source.returnWitness(group, group.ownCoefficient);
  if (!decision.witness) decision.witness = group.ownWitness;
  return decision;
}

void UseTotals::add(const UseTotals& other) {
  number = wrapAdd(number, other.number);
  late = wrapAdd(late, other.late);
  terms += other.terms;
  free += other.free;
  notOnce += other.notOnce;
  kept += other.kept;
  withTerms ^= other.withTerms;
  withFree ^= other.withFree;
}

void UseTotals::take(const UseTotals& other) {
  number = wrapSub(number, other.number);
  late = wrapSub(late, other.late);
  terms -= other.terms;
  free -= other.free;
  notOnce -= other.notOnce;
  kept -= other.kept;
  withTerms ^= other.withTerms;
  withFree ^= other.withFree;
}

// As writeUse writes a group: the labels, as their places or as themselves, and the
// section's own term as the decision leaves it. The witness is left to the one group a
// use finds writing the only term.
UseTotals contributionOf(const WeakLabelGroup& group) {
  ++readingWorkCounts().groupsDecided;
  UseTotals part;
  auto term = [&part](Symbol* atom, LinearValue::Coefficient coefficient) {
    if (coefficient == 0) return;
    ++part.terms;
    int64_t address = 0;
    if (termNumber(atom, address)) {
      part.number = wrapAdd(part.number, wrapMul(address, coefficient));
      return;
    }
    ++part.free;
    if (coefficient != 1) ++part.notOnce;
  };
  bool placed = group.weak == 0 || takenOppositeWays(group.ownCoefficient, group.weak);
  if (placed) {
    part.number = group.offsets;
    part.late = group.late;
    term(group.section, wrapAdd(group.ownCoefficient, group.weak));
  } else {
    part.kept = 1;
    // Labels kept together are never one record's, however many: they count as two.
    part.terms = group.count == 1 ? 1 : 2;
    part.free = part.terms;
    if (group.count != 1 || group.weak != 1) part.notOnce = 1;
    if (group.own >= 0) term(group.section, group.ownCoefficient);
  }
  uintptr_t key = reinterpret_cast<uintptr_t>(group.section);
  if (part.terms) part.withTerms = key;
  if (part.free) part.withFree = key;
  return part;
}

namespace {

// What a use writes from the terms the rule leaves, taken one by one: labels of placed
// sections are their addresses beside anything else, and what stays is one term taken
// once, or terms no one record carries.
class TermsLeft {
 public:
  explicit TermsLeft(int64_t number) : number_(number) {}
  // `many` terms that stand together (an unplaced section's weak labels): more than
  // one is never a record's.
  void add(const LinearValue::Term& term, uint32_t many = 1) {
    int64_t address = 0;
    int64_t added = 0;
    if (many == 1 && termNumber(term.atom, address)) {
      added = wrapMul(address, static_cast<int64_t>(term.coefficient));
      number_ = wrapAdd(number_, added);
    } else if (single_.atom || many != 1 || term.coefficient != 1) {
      more_ = true;
    } else {
      single_ = term;
    }
    if (count_++ == 0 && many == 1) {
      first_ = term;
      firstAdded_ = added;
    }
    if (many != 1) count_ = 2;
  }
  // Terms that stand for no number, looked at no further.
  void addUnread() {
    more_ = true;
    count_ = 2;
  }
  void writeTo(ValueUse& use) const {
    if (count_ == 1 && first_.coefficient == 1) {
      // One term taken once, even a label of a placed section, stays that term.
      use.kind = ValueUse::kOneTerm;
      use.term = first_;
      use.number = wrapSub(number_, firstAdded_);
      return;
    }
    use.number = number_;
    if (more_) {
      use.kind = ValueUse::kMore;
    } else if (single_.atom) {
      use.kind = ValueUse::kOneTerm;
      use.term = single_;
    } else {
      use.kind = ValueUse::kNumber;
    }
  }

 private:
  int64_t number_;
  LinearValue::Term single_ = {};
  LinearValue::Term first_ = {};
  int64_t firstAdded_ = 0;
  uint32_t count_ = 0;
  bool more_ = false;
};

// The use the rule's decisions leave: the terms beside the labels (a section's own term
// as its decision says), the labels of sections that keep them, and what the sums add
// of the terms they summed.
ValueUse writeUse(const LinearValue& reading, const SummedReading& summed) {
  std::span<const WeakLabelGroup> groups{summed.groups.begin(), summed.groups.end()};
  std::span<const int> others{summed.others.begin(), summed.others.end()};
  ValueUse use;
  use.cycle = reading.cycle;
  InlineVector<WeakDecision, 4> decisions;
  int64_t number = reading.constant;
  int64_t late = reading.late;
  for (const WeakLabelGroup& group : groups) {
    decisions.push_back(decideWeakLabels(group, summed));
    if (!decisions.back().placed) {
      use.keepsWeakLabel = true;
      continue;
    }
    number = wrapAdd(number, group.offsets);
    late = wrapAdd(late, group.late);
  }
  if (summed.weakLeft) use.keepsWeakLabel = true;
  for (size_t index = 0; index < others.size() && !use.keepsWeakLabel; ++index)
    use.keepsWeakLabel = isDefinedWeakLabel(reading.terms[others[index]].atom);
  if (reading.cycle) return use;
  use.late = late;
  number = wrapAdd(number, summed.othersNumber);
  TermsLeft written(number);
  // The sections' own terms among the others, by their position in the reading.
  struct Own {
    int index;
    size_t group;
    bool operator<(const Own& other) const { return index < other.index; }
  };
  InlineVector<Own, 4> owns;
  for (size_t group = 0; group < groups.size(); ++group)
    if (groups[group].own >= 0) owns.push_back({groups[group].own, group});
  std::sort(owns.begin(), owns.end());
  InlineVector<char, 8> ownWritten;
  for (size_t group = 0; group < groups.size(); ++group) ownWritten.push_back(0);
  readingWorkCounts().termsWritten += others.size();
  for (int index : others) {
    LinearValue::Term term = reading.terms[index];
    const Own* own = std::lower_bound(owns.begin(), owns.end(), Own{index, 0});
    if (own != owns.end() && own->index == index) {
      size_t group = own->group;
      ownWritten[group] = 1;
      if (decisions[group].placed) {
        term.coefficient = decisions[group].ownAfter;
        term.witness = decisions[group].witness;
      }
    }
    if (term.coefficient != 0) written.add(term);
  }
  for (size_t group = 0; group < groups.size(); ++group) {
    const WeakDecision& decision = decisions[group];
    if (!decision.placed)
      written.add(reading.terms[summed.firstLabel(groups[group])], groups[group].count);
    else if (!ownWritten[group] && decision.ownAfter != 0)
      written.add({groups[group].section, decision.witness, decision.ownAfter});
  }
  if (summed.othersLeft) written.addUnread();
  written.writeTo(use);
  return use;
}

// Whether any term is a defined weak label: most readings have none, and their use is
// written from their terms as they are.
bool namesWeakLabel(const LinearValue& reading) {
  for (int index = 0, end = reading.end(); index < end; ++index)
    if (reading.terms[index].atom && isDefinedWeakLabel(reading.terms[index].atom)) return true;
  return false;
}

ValueUse useSettled(const LinearValue& reading) {
  readingWorkCounts().termsSettled += static_cast<uint64_t>(reading.count);
  if (!namesWeakLabel(reading)) {
    // Most uses: no rule to apply, the terms are written as they are.
    ValueUse use;
    use.cycle = reading.cycle;
    if (reading.cycle) return use;
    use.late = reading.late;
    TermsLeft written(reading.constant);
    for (int index = 0, end = reading.end(); index < end; ++index)
      if (reading.terms[index].atom) written.add(reading.terms[index]);
    written.writeTo(use);
    return use;
  }
  SummedReading summed;
  summed.readAll(reading);
  return writeUse(reading, summed);
}

// Whether the prints of a section's labels, `weak` their net coefficient, prove two
// labels or more.
bool twoLabelsOrMore(const WeakLabelGroup& group) {
  if (group.count != PartSums::kUnknownCount) return group.count >= 2;
  if (group.weak == 0) return group.print != 0;
  return group.print * group.print != static_cast<uint64_t>(group.weak) * group.square;
}

}  // namespace

#ifdef VEKT_CHECK_READINGS
constexpr uint64_t kCheckedTerms = 4096;

// The work of a check, left out of every count: the work tests count what a run does,
// whether or not it is checked.
class CheckedWork {
 public:
  CheckedWork() : reading_(readingWorkCounts()), walk_(symbolWalkCounts()) {}
  ~CheckedWork() {
    readingWorkCounts() = reading_;
    symbolWalkCounts() = walk_;
  }
  CheckedWork(const CheckedWork&) = delete;
  CheckedWork& operator=(const CheckedWork&) = delete;

 private:
  ReadingWorkCounts reading_;
  SymbolWalkCounts walk_;
};

// What checked builds hold a kept or parts' use against: everything a caller reads of it.
bool sameUse(const ValueUse& use, const ValueUse& other, bool witness = true) {
  return use.kind == other.kind && use.number == other.number && use.late == other.late &&
         use.cycle == other.cycle && use.keepsWeakLabel == other.keepsWeakLabel &&
         (use.kind != ValueUse::kOneTerm ||
          (use.term.atom == other.term.atom && (!witness || use.term.witness == other.term.witness) &&
           use.term.coefficient == other.term.coefficient));
}
#endif

bool useOfParts(const PartSums& sums, const LinearValue& reading, ValueUse& use, bool witness) {
  use = ValueUse{};
  use.cycle = sums.cycle;
  if (!sums.atomsKnown) {
    // Not listed: two or more stand for no number where their prints are no single
    // term's, and a defined weak label is among them where those labels' prints are not 0.
    bool two = sums.atomsNet == 0 ? sums.atomsPrint != 0
                                  : sums.atomsPrint * sums.atomsPrint != static_cast<uint64_t>(sums.atomsNet) * sums.atomsSquare;
    if (!two) return false;
    if (sums.weakAtomsAtMost != 0) {
      if (sums.weakAtomsPrint == 0) return false;
      use.keepsWeakLabel = true;
    }
  }
  // One piece per term the rule leaves: `known` where the term itself is known (its
  // witness, or the label it is), `many` for labels kept together.
  struct Piece {
    LinearValue::Term term;
    bool number;
    bool known;
    bool many;
    bool open;  // labels of a section that may be one or more
    // A section's own term whose witness only its labels' order tells.
    const WeakLabelGroup* returns;
  };
  std::vector<Piece> pieces;
  int64_t number = wrapAdd(sums.constant, sums.foldedNumber);
  int64_t late = wrapAdd(sums.late, sums.foldedLate);
  auto own = [&pieces, &number](Symbol* section, Symbol* witness, LinearValue::Coefficient coefficient, bool known,
                                 const WeakLabelGroup* returns) {
    if (coefficient == 0) return;
    int64_t address = 0;
    bool isNumber = termNumber(section, address);
    if (isNumber) number = wrapAdd(number, wrapMul(address, coefficient));
    pieces.push_back({{section, witness, coefficient}, isNumber, known, false, false, known ? nullptr : returns});
  };
  for (const WeakLabelGroup& group : sums.keys) {
    bool placed = group.weak == 0 || takenOppositeWays(group.ownCoefficient, group.weak);
    if (placed) {
      number = wrapAdd(number, group.offsets);
      late = wrapAdd(late, group.late);
      // With labels, the term's witness is the label that brings it back: their order
      // tells, unless their running sums cannot bring it to 0, and it keeps what it came with.
      bool kept = group.count == 0 || !mayReturn(group, group.ownCoefficient);
      own(group.section, kept ? group.ownWitness : nullptr, wrapAdd(group.ownCoefficient, group.weak), kept, &group);
      continue;
    }
    use.keepsWeakLabel = true;
    bool many = twoLabelsOrMore(group);
    bool one = group.count == 1;
    pieces.push_back({one ? group.first() : LinearValue::Term{group.section, nullptr, group.weak}, false, one, many,
                      !many && !one, nullptr});
    own(group.section, group.ownWitness, group.ownCoefficient, true, nullptr);
  }
  for (const LinearValue::Term& atom : sums.atoms) {
    if (isDefinedWeakLabel(atom.atom)) use.keepsWeakLabel = true;
    pieces.push_back({atom, false, true, false, false, nullptr});
  }
  if (!sums.atomsKnown) pieces.push_back({{}, false, false, true, false, nullptr});
  if (sums.cycle) return true;
  use.late = late;
  // The one term a record writes needs the label that brings it back: found among the
  // section's labels alone, gathered from the parts in the order merging would give them.
  auto know = [&reading, witness](Piece& piece) {
    if (piece.known || !piece.returns) return piece.known;
    const WeakLabelGroup& group = *piece.returns;
    if (!witness || !returnTells(group)) {
      // Asked for no more than the section, or for a label no record tells from it: its
      // labels are not gathered.
      piece.term.witness = group.ownWitness;
      piece.known = true;
      return true;
    }
    uint32_t epoch = keptSumsEpoch();
    Symbol* returned = nullptr;
    if (!sectionWitnessOf(reading, group.section, wrapAdd(group.ownCoefficient, group.weak), epoch, returned))
      return false;
    piece.term.witness = returned ? returned : group.ownWitness;
    piece.known = true;
    return true;
  };
  uint32_t terms = 0;
  uint32_t free = 0;
  bool notOnce = false;
  bool open = false;
  Piece* freePiece = nullptr;
  for (Piece& piece : pieces) {
    terms += piece.many ? 2 : 1;
    open = open || piece.open;
    if (piece.number) continue;
    free += piece.many ? 2 : 1;
    notOnce = notOnce || piece.many || piece.term.coefficient != 1;
    freePiece = &piece;
  }
  use.number = number;
  // Labels that may be one stand beside another free term: two or more whatever they are.
  if (open && free < 2) return false;
  if (terms == 1) {
    Piece& piece = pieces.front();
    if (piece.term.coefficient == 1) {
      if (!know(piece)) return false;
      // One term taken once, even a label of a placed section, stays that term.
      use.kind = ValueUse::kOneTerm;
      use.term = piece.term;
      int64_t address = 0;
      if (piece.number && termNumber(piece.term.atom, address)) use.number = wrapSub(number, address);
    } else {
      use.kind = piece.number ? ValueUse::kNumber : ValueUse::kMore;
    }
    return true;
  }
  if (free == 0) {
    use.kind = ValueUse::kNumber;
  } else if (free >= 2 || notOnce) {
    use.kind = ValueUse::kMore;
  } else {
    if (!know(*freePiece)) return false;
    use.kind = ValueUse::kOneTerm;
    use.term = freePiece->term;
  }
  return true;
}

namespace {

// `witness`: whether the term's witness is read where only the order of a section's
// labels tells it.
ValueUse useOfReading(const LinearValue& reading, bool witness) {
  if (reading.sum) {
    if (reading.sum->merged) return useOf(*reading.sum->merged);
    ValueUse use;
    const PartSums* sums = partSumsOf(reading, keptSumsEpoch());
    // Where the parts' sums leave it open, the terms are merged once, kept with the sum.
    if (!sums || !useOfParts(*sums, reading, use, witness)) return useOf(reading.flat());
#ifdef VEKT_CHECK_READINGS
    // Held against the merged terms where they are few: merging a long chain's at every
    // use would take the square of its length.
    if (reading.sum->termsAtMost > kCheckedTerms) return use;
    CheckedWork uncounted;
    ValueUse merged = useOf(checkedFlat(reading));
    VEKT_ASSERT(sameUse(use, merged, witness));
#endif
    return use;
  }
  if (reading.status != LinearValue::kLinear) return {};
  if (!reading.terms.tree()) return useSettled(reading);
  ValueUse use;
  uint32_t epoch = keptSumsEpoch();
  if (!keptUse(reading, epoch, use)) {
    ++readingWorkCounts().usesWritten;
    SummedReading kept;
    if (!kept.useFromTotals(reading, use)) return useSettled(reading);
    keepUse(reading, epoch, use);
  }
#ifdef VEKT_CHECK_READINGS
  // Checked builds hold the kept sums against a walk over every term, work that the
  // counts of what readings cost leave out.
  CheckedWork uncounted;
  ValueUse settled = useSettled(reading);
  VEKT_ASSERT(sameUse(use, settled));
#endif
  return use;
}

}  // namespace

ValueUse useOf(const LinearValue& reading) { return useOfReading(reading, true); }

ValueUse useOfKind(const LinearValue& reading) { return useOfReading(reading, false); }
