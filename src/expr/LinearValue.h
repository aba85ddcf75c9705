// The one reading of a value: a sum of whole multiples of symbols that have no number
// of their own here, plus a number. `lab2 - lab + rlab + 1` is 1 x (rlab's section) + 3
// when lab lies at 0 and lab2 at 2 of another section, whatever chain of .EQU, .SET and
// .ALIAS each name goes through.
//
// Where a value is decided:
// - A reference reads through a symbol's value (linearValueOfSymbol) unless the symbol
//   is a term of its own: a section's own symbol (a label is its section's symbol plus
//   its offset), an external or undefined symbol, any weak symbol, or a symbol whose
//   value leads back to itself. An equate's own reading is that sum as written, never
//   settled: it is cached per symbol and expanded wherever the equate is named, so that
//   a use sees exactly what the text written in its place would give.
// - A use settles the whole reading once (useOf): the rule for defined weak labels is
//   one function (decideWeakLabels) applied per section, the rule for labels of sections
//   placed at addresses another (placedStart). What a use may write follows from the
//   settled reading alone: a number, one term taken once plus a number (one relocation
//   record), or neither (no record can carry it). The weak rule reads, per section, the
//   sums of its weak labels: a short reading's are summed term by term, a long reading's
//   are kept with the nodes of its tree of terms, each node's from those below it, so
//   that a use sums anew only the nodes its link made or changed, whatever sections its
//   labels lie in and wherever a changed term lies; checked builds hold the kept sums'
//   answers against summing anew.
// - Coefficients wrap at 64 bits, as numbers and the value's arithmetic do: a term whose
//   coefficient comes to a multiple of 2^64 adds nothing to any value and drops out, and
//   the weak rule reads from the wrapped coefficients whether they cancel. Whatever the
//   text, the same sum gives the same reading, written in place or through equates.
// - A reading is built on a stack of its own, not by recursion: a tree as deep as a
//   program makes it (an equate chain expanded in place) costs heap, not stack, and a
//   sum of many terms finds each term through an index, not a scan. Copies of a reading
//   share its terms past the first four in a persistent tree (Terms), so that each link
//   of a chain keeps only what it adds and changes, at a cost in the logarithm of its
//   length: a change copies the nodes on the way to the term, an index of the terms by
//   symbol is shared the same way, and no length or mix of links makes a copy take the
//   terms another holds.
// - Layout reads the same reading (symbolLocationValue): a label that the current pass
//   has not placed yet counts in `late`, so that a distance to it grows with the code
//   laid out before it.
//
// - A long value added to another (a link adding another chain's value, a counter's
//   snapshot, a parenthesised sum) is kept whole as a part of the sum (LinearValue::Sum):
//   the link costs what its text adds. A use reads the sums the parts keep, per section
//   what the weak rule reads and the few terms beside the labels. A witness that only
//   the order of the labels tells is found among that section's labels alone, gathered
//   from the parts (flat, each change a step, where a link changes most of them; as a
//   reading whose copies share nodes where it changes few), for a use that writes the
//   term (a place needs none: useOfKind) where a record may name the label the term came
//   with (returnTells: a local label goes out as its section, as a weak label's place does);
//   where the sums leave a use open otherwise (a label that only the
//   order of the terms tells, many terms that may cancel) the terms are merged once, and
//   the chain goes on from them.
//
// The files: ReadingTerms.cpp (the terms, their tree and index, and sums of them),
// ReadingParts.cpp (sums of parts), FlatLabels.cpp (a section's labels gathered flat for a witness),
// ReadingWalk.cpp (an expression and the values it names read into one sum),
// WeakRule.cpp (the weak rule and what a use writes), KeptSums.cpp (the rule's sums kept
// with the tree's nodes, and the uses of long readings), ReadingPlaces.cpp (placed sections and places of a section),
// WrittenForms.cpp (what one record writes) and WeakEquateCycles.cpp; ReadingInternals.h is
// what they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class OrbaExpression;
class Section;
class Symbol;

struct LinearValue {
  using Coefficient = int64_t;
  enum Status : uint8_t {
    kNotLinear,  // a term the reading does not cover: a product of two symbols, a string
    kLinear,
  };
  struct Term {
    // A section's own symbol, an external, a weak or undefined symbol, or a symbol whose
    // value leads back to itself.
    Symbol* atom;
    // A label whose value is this term once plus a number, the first the value met; the
    // term itself where it is a symbol written as such.
    Symbol* witness;
    Coefficient coefficient;
  };
  // Most readings hold a term or two: four live in the value, any more in a tree beside
  // it (ReadingInternals.h), so that no sum runs out of room. The tree is persistent:
  // copies share it whole; a copy that changes a term it shares copies only the few
  // nodes on the way to that term, whichever term it is and wherever it lies, and one
  // that adds a term past every other copy's last adds it in place. An index of the
  // tree's terms by symbol is shared the same way. The readings of a chain, each its
  // link's before it plus a term or two and a coefficient changed, then cost what their
  // links add, not their whole length, to build and to keep.
  struct TermNode;
  struct IndexNode;
  class Terms {
   public:
    Terms() = default;
    Terms(const Terms& other);
    Terms(Terms&& other) noexcept
        : root_(other.root_), index_(other.index_), length_(other.length_), height_(other.height_) {
      for (int index = 0; index < kInline; ++index) inline_[index] = other.inline_[index];
      other.root_ = nullptr;
      other.index_ = nullptr;
      other.length_ = 0;
      other.height_ = 0;
    }
    Terms& operator=(const Terms& other);
    Terms& operator=(Terms&& other) noexcept;
    ~Terms() {
      if (root_ || index_) release();
    }

    const Term& operator[](int index) const { return index < kInline ? inline_[index] : spilled(at(index)); }
    // Puts the term at `index`: in place of the one there, or after the last.
    void put(int index, const Term& term);
    // Lets the places from `end` on go.
    void shrinkTo(int end);
    // The position of the term of `atom` among those past the inline ones, -1 for none.
    int findSpilled(const Symbol* atom) const;
    // The tree's first `most` terms, in order, put in `out`; how many. A term that cancels
    // leaves an empty place (no symbol), inline at the end of the inline terms, in the
    // tree where it was, so that the terms after it keep theirs.
    int firstSpilledTerms(Term* out, int most) const;
    // The tree of the terms past the inline ones, null for none, with its height and how
    // many of its terms are this reading's.
    const TermNode* tree() const { return root_; }
    uint32_t treeHeight() const { return height_; }
    uint32_t treeLength() const { return length_; }
    static constexpr int kInline = 4;

   private:
    static uint32_t at(int index) { return static_cast<uint32_t>(index - kInline); }
    const Term& spilled(uint32_t position) const;
    void append(const Term& term);
    // Puts the term at a place this reading sees or has just added, on nodes of its own.
    void rewrite(uint32_t position, const Term& term);
    void release();

    Term inline_[kInline] = {};
    TermNode* root_ = nullptr;
    IndexNode* index_ = nullptr;
    uint32_t length_ = 0;  // terms in the tree
    uint32_t height_ = 0;  // levels of branches above its leaves
  };

  // A long value added to another as one part: this value is the sum of the two, its
  // terms merged only where something reads them (flat()). The fields below stay those
  // of no term and no number then. A chain whose links each add another chain's value
  // costs what its links add, not the length of what they add.
  struct Sum;
  std::shared_ptr<const Sum> sum;

  Status status = kNotLinear;
  // A symbol whose value leads back to itself took part, even if it cancelled: no
  // number stands for such a value.
  bool cycle = false;
  // How many terms: a reading with a tree of terms may hold empty places among them
  // (end()), which every walk over the terms passes over.
  int count = 0;
  int64_t constant = 0;
  // The net count of labels the layout pass under way has not placed yet: they stand
  // where the pass before put them, and move by as much as the code before them grows.
  // Only the section being laid out has such labels. Wraps, as numbers do.
  int64_t late = 0;
  Terms terms;

  static LinearValue number(int64_t value);
  static LinearValue of(Symbol* atom);

  // A value that is `base` plus `part` times `factor`, the part kept whole.
  static LinearValue ofSum(LinearValue base, const LinearValue& part, Coefficient factor);

  // Adds `other` times `factor`, wrapping; false when either is no sum of terms.
  bool add(const LinearValue& other, Coefficient factor);
  bool isNumber() const { return status == kLinear && (sum ? sumIsNumber() : count == 0); }
  // Past the last place of a term: `count` where the terms are all inline.
  int end() const { return terms.tree() ? Terms::kInline + static_cast<int>(terms.treeLength()) : count; }
  // The single term, when the value is one symbol taken once plus a number.
  const Term* single() const {
    if (sum) return flat().single();
    return status == kLinear && count == 1 && terms[0].coefficient == 1 ? &terms[0] : nullptr;
  }
  // The value with its terms merged: itself where it is no sum of parts, else the
  // merged terms, kept with the sum.
  const LinearValue& flat() const;

 private:
  bool sumIsNumber() const;
};

// Terms that readings went through, for the tests of the bounds on their work.
struct ReadingWorkCounts {
  uint64_t termsCopied = 0;   // shared terms copied when a copy changes one of them
  uint64_t termsSettled = 0;  // terms of readings settled anew for a use
  uint64_t termsKept = 0;     // shared terms entered into what is kept with them
  uint64_t termsIndexed = 0;  // terms entered into an index a sum builds of its own
  uint64_t termsScanned = 0;  // terms and index levels gone through to find a sum's term
  uint64_t nodesCopied = 0;   // shared nodes of the term tree and of its index copied
  uint64_t nodesSummed = 0;   // nodes whose sums were made from the nodes below them
  uint64_t groupsSeen = 0;    // sections' sums compared or joined while sums were joined
  uint64_t termsWritten = 0;  // terms beside the labels a use looked at one by one
  uint64_t nodesSearched = 0; // tree nodes gone down to find the terms beside the labels
  uint64_t groupsDecided = 0; // sections' parts of a value's totals decided anew
  uint64_t sectionEntriesScanned = 0;  // a sum's entries per section gone through to find one
  uint64_t nodesCompared = 0;  // tree nodes of two readings gone down to tell whether one's terms begin the other's
  uint64_t usesWritten = 0;   // uses of long readings written anew, not found among those kept
  uint64_t partsJoined = 0;   // sections and terms of parts joined into a sum of parts' sums
  uint64_t sumsMerged = 0;    // sums of parts whose terms were merged
  uint64_t labelsGathered = 0; // labels of one section gathered from a sum's parts for a witness
  uint64_t runMembers = 0;     // snapshots of one chain joined to a run of a sum's parts
  uint64_t runSteps = 0;       // members and tree nodes a witness search over a run went through
  uint64_t shorterNodes = 0;   // nodes made to keep a run's earlier snapshots
  uint64_t sumsPassed = 0;     // sums gone down to the one whose labels of a section a sum's are
  uint64_t lineJumps = 0;      // lines of sums whose snapshots gave a folded section's group at once
  uint64_t lineNodes = 0;      // nodes made to keep the snapshots of lines of sums by their ends
  uint64_t lineListed = 0;     // terms of lines' snapshots whose sections were listed for reads
  uint64_t termsClosedUp = 0;  // terms moved where a tree's empty places outnumbered them
  uint64_t lengthsBelow = 0;   // trees' sums read for fewer terms than a node keeps, from the terms past them
  int64_t labelsHeld = 0;      // labels of one section gathered for a witness and held by sums now
  int64_t labelsHeldMost = 0;  // the most of them held at once
  int64_t membersHeld = 0;     // members of runs of snapshots held now
  int64_t membersHeldMost = 0; // the most of them held at once
};
ReadingWorkCounts& readingWorkCounts();

// The indices of a reading's terms other than its sections' defined weak labels (and its
// inline terms whatever they are), from the sums kept with its tree of terms, so that a
// question about those terms need not go through every label; false where it has no
// tree or the sums cannot be kept: go through its terms then.
bool termsBesideWeakLabels(const LinearValue& reading, std::vector<int>& indices);
// Whether a reading may hold a term that is no section's own and no defined weak label
// for which `test` holds: false only where it is a sum of parts whose sums list every
// such term (or hold none), so that a question about those terms need not merge them.
bool mayHoldOtherTerm(const LinearValue& reading, bool (*test)(const Symbol*));

// What a use of a value may write, from its settled reading.
struct ValueUse {
  enum Kind : uint8_t {
    kNone,    // not a sum of terms, or one that leads back to itself
    kNumber,  // every term cancelled or is a placed address
    kOneTerm, // one term taken once plus a number: one relocation record
    kMore,    // terms no single record can carry
  };
  Kind kind = kNone;
  int64_t number = 0;  // kNumber: the value; kOneTerm: the number beside the term
  int64_t late = 0;    // LinearValue::late of the settled reading
  LinearValue::Term term = {};
  bool cycle = false;
  // A defined weak label stays a reference of its own in the settled reading: no
  // number stands for the value here, and a jump to it goes where the label's final
  // definition will lie. Said of a value that leads back to itself as well.
  bool keepsWeakLabel = false;
};

// The rules that decide what a reading means where it is used (useOf applies them; the
// weak rule is one function, decideWeakLabels).
//
// Defined weak labels, per section: the whole value is read with every equate expanded;
// let w be the net coefficient of the section's defined weak labels and o that of its
// other labels (its own symbol's term). When w is 0, or w and o are taken opposite ways
// (their wrapped sum is smaller than either: opposite signs, where nothing wrapped),
// the weak labels are measured against places of their section and are their places:
// `L1_end - L1`, `L1 + L2 - L3` with both weak. Otherwise each stays a reference to
// itself, which another module may define instead: `L1 + 4`, `L3 - (L1_end - L1)` is
// L1 - 2. The outcome depends neither on the order or grouping of the terms nor on an
// equate written for a part. An absolute file (-a) lays out as the relocatable object
// does and then settles the weak definitions, which are plain labels from there on: its
// values are what linking that object gives. A weak symbol with no definition has no
// place.
//
// Labels of sections placed at addresses are numbers the linker cannot move: they stay
// a label of their section when the value is that one term, and are taken at their
// addresses where that leaves a number or one other term taken once
// (`rlab - plab` is rlab's section less plab's address).
ValueUse useOf(const LinearValue& reading);
// The same use but for the witness of a term that only the order of its section's
// labels tells, left as the term came: all a value's place needs (ValuePlace.cpp), found
// without gathering the labels of a long sum of parts.
ValueUse useOfKind(const LinearValue& reading);

// The number a use evaluates to: that of a use that is a number, or the address of a
// label of a placed section, which evaluated is its address even alone. False for a
// value only a linker could finish, one that is no sum of terms and one that leads back
// to itself.
bool evaluatedNumber(const ValueUse& use, int64_t& number);

// Whether a use is a place of the section whose own symbol is given: that term taken
// once, with `offset` the number beside it.
bool placeInSection(const ValueUse& use, const Symbol* sectionSymbol, int64_t& offset);
// The same of a label that is no weak one, read from its own value with no reading
// made, as every jump to a label asks; false for any other symbol, whatever its reading.
bool labelPlaceIn(Symbol* symbol, const Symbol* sectionSymbol, int64_t& offset);
// placeInSection of the symbol's one reading: labelPlaceIn, else through useOf.
bool placeInSection(Symbol* symbol, const Symbol* sectionSymbol, int64_t& offset);

// Where a section placed at an address starts: the number its own symbol stands for.
// The one home of the rule that labels of such a section are numbers the linker cannot
// move; false for a section placed at no address and for one whose address is no number.
bool placedStart(const Section* section, int64_t& start);

// A reading as it is kept between walks, one per symbol of a chain: a number, or one
// term whose coefficient fits 32 bits, as most readings are, inline in 32 bytes, under
// a third of a reading's room; any other as a reading on the heap, sharing its long
// terms with the reading it was kept from. Converts back to the same reading.
class KeptLinearValue {
 public:
  KeptLinearValue(const LinearValue& value);
  KeptLinearValue(const KeptLinearValue& other);
  KeptLinearValue& operator=(const KeptLinearValue& other);
  ~KeptLinearValue() { drop(); }
  operator LinearValue() const;
  // Whether the reading is a sum of terms, read without making it.
  bool isLinear() const { return status_ == LinearValue::kLinear; }

 private:
  struct InlineTerm {
    Symbol* atom;
    Symbol* witness;
  };
  // A whole reading kept on the heap, shared by the copies of the kept value: answers
  // are copied in and out of the memos at every use.
  struct Shared;
  void drop();
  void copyFrom(const KeptLinearValue& other);

  int64_t constant_ = 0;
  union {
    InlineTerm one_;  // !onHeap_ and count_ == 1, with coefficient_
    Shared* many_;    // onHeap_: the whole reading
  };
  int32_t coefficient_ = 0;
  uint32_t count_ : 24 = 0;
  uint32_t status_ : 1 = LinearValue::kNotLinear;
  uint32_t cycle_ : 1 = 0;
  uint32_t onHeap_ : 1 = 0;
};

template <typename Answer>
struct KeptAnswer;
template <>
struct KeptAnswer<LinearValue> {
  using Type = KeptLinearValue;
};

// The section whose own symbol (its start) the term is; null for any other term.
Section* termSection(const Symbol* atom);

// The reading of an expression or a symbol's value, its terms merged.
LinearValue linearValueOf(OrbaExpression* expression);
LinearValue linearValueOfSymbol(Symbol* symbol);
// The same, where a long value added as one part may stay a sum of parts: for a use
// (useOf), which decides most of them from the parts' sums without merging terms. Read
// terms only through flat().
LinearValue readingOf(OrbaExpression* expression);
LinearValue readingOfSymbol(Symbol* symbol);
// readingOfSymbol where it is a sum of terms; false, `reading` untouched, where it is
// none. A reading kept for the symbol tells that before it is made: the walks that ask
// it at every level of a chain mostly go on through the values instead.
bool linearReadingOfSymbol(Symbol* symbol, LinearValue& reading);
// The sum of parts the symbol's value was last read as (readingOfSymbol), where the
// symbol is as it was then and something still holds the sum; false otherwise.
bool namedSumOf(const Symbol* symbol, LinearValue& value);

// evaluatedNumber of the value's use; `cycle` set where the value leads back to itself.
bool linearNumber(const LinearValue& value, int64_t& number, bool& cycle);

// Tells weakEquateCycles that the run has a weak symbol.
void noteWeakSymbol();

// Whether a weak equate's own value leads back to itself, through other weak equates
// or not: no value can be written for it, so every use of it is refused.
bool weakEquateCycles(Symbol* symbol);

// Whether the expression names two symbols or more, not counting those inside their
// values: only then can a difference of symbols hide in it.
bool namesTwoSymbols(OrbaExpression* expression);

// The label a one-term use is written with: the term's witness where the witness's own
// value is that term once plus a number, with `offset` the use's number less that one.
// Null where the use has no such label.
Symbol* writtenWithLabel(const ValueUse& use, int64_t& offset);

// The expression one relocation record writes for a reading at its use: the number it
// comes to, or the label its one term came with plus a number (`rlab + lab2 - lab` is
// `rlab + 2`). Null when no one record carries the value.
OrbaExpression* writtenForm(const LinearValue& reading);

// writtenForm of the expression's reading, however the expression reaches it; null for
// a plain number and where no one record carries the value.
OrbaExpression* oneRecordForm(OrbaExpression* expression);
