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
//   are kept with its shared terms as they grow, so that a chain used at every link
//   costs its new terms, whatever sections its labels lie in; checked builds hold the
//   kept sums' answers against summing anew.
// - Coefficients wrap at 64 bits, as numbers and the value's arithmetic do: a term whose
//   coefficient comes to a multiple of 2^64 adds nothing to any value and drops out, and
//   the weak rule reads from the wrapped coefficients whether they cancel. Whatever the text, the
//   same sum gives the same reading, written in place or through equates.
// - A reading is built on a stack of its own, not by recursion: a tree as deep as a
//   program makes it (an equate chain expanded in place) costs heap, not stack, and a
//   sum of many terms finds each term through an index, not a scan. Copies of a reading
//   share its long terms, so that each link of a chain keeps only what it adds.
// - Layout reads the same reading (symbolLocationValue): a label that the current pass
//   has not placed yet counts in `late`, so that a distance to it grows with the code
//   laid out before it.
//
// The files: ReadingTerms.cpp (the terms, shared between copies, and sums of them),
// ReadingWalk.cpp (an expression and the values it names read into one sum),
// WeakRule.cpp (the weak rule and what a use writes), KeptSums.cpp (the rule's sums kept
// with long shared terms), ReadingPlaces.cpp (placed sections and places of a section),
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
  // Most readings hold a term or two: four live in the value, any more beside it, so
  // that no sum runs out of room. The terms beside it are shared between copies until
  // one of them changes a term, and a copy that adds terms after the last one another
  // copy holds adds them in place: the readings of a chain, each its link's before it
  // plus a term or two, then cost their new terms, not their whole length, to build and
  // to keep.
  // What the uses of a long reading found of its shared terms (ReadingInternals.h).
  struct SpillSummary;
  // The terms past the inline ones, shared between copies of a reading.
  struct Spill {
    Spill();
    Spill(const Term* begin, const Term* end);
    ~Spill();
    std::vector<Term> terms;
    // Kept with the terms while they only grow, so that a chain whose links are each
    // the one before plus a term is settled at the cost of its new terms.
    mutable std::unique_ptr<SpillSummary> summary;
  };
  class Terms {
   public:
    const Term& operator[](int index) const { return index < kInline ? inline_[index] : spill_->terms[at(index)]; }
    Term& operator[](int index) {
      if (index < kInline) return inline_[index];
      own();
      return spill_->terms[at(index)];
    }
    void put(int index, const Term& term) {
      if (index < kInline) {
        inline_[index] = term;
      } else if (at(index) < length_) {
        (*this)[index] = term;
      } else if (spill_ && spill_->terms.size() > length_ && sameTerm(spill_->terms[length_], term)) {
        // Another copy added this very term next: a chain read again after some of its
        // links were forgotten takes the terms as they were.
        ++length_;
      } else {
        append();
        spill_->terms.push_back(term);
        ++length_;
      }
    }
    // Room for `count` terms in all, so that a long reading is filled without growing.
    void reserve(int count) {
      if (count <= kInline) return;
      if (!spill_) spill_ = std::make_shared<Spill>();
      if (spill_.use_count() == 1) spill_->terms.reserve(static_cast<size_t>(count - kInline));
    }
    void shrinkTo(int count) {
      length_ = count <= kInline ? 0 : static_cast<size_t>(count - kInline);
      if (length_ == 0) spill_.reset();
    }
    // The shared terms and how many of them are this copy's.
    const Spill* spill() const { return spill_.get(); }
    size_t spillLength() const { return length_; }
    static constexpr int kInline = 4;

   private:
    static size_t at(int index) { return static_cast<size_t>(index - kInline); }
    static bool sameTerm(const Term& left, const Term& right) {
      return left.atom == right.atom && left.witness == right.witness && left.coefficient == right.coefficient;
    }
    // The terms beside the value become this copy's own, as they are, before one of
    // them changes.
    void own();
    // Before a term is added after this copy's last: in place, unless another copy
    // holds terms past it.
    void append() {
      if (!spill_)
        spill_ = std::make_shared<Spill>();
      else if (spill_->terms.size() != length_)
        own();
    }

    Term inline_[kInline] = {};
    std::shared_ptr<Spill> spill_;
    size_t length_ = 0;
  };

  Status status = kNotLinear;
  // A symbol whose value leads back to itself took part, even if it cancelled: no
  // number stands for such a value.
  bool cycle = false;
  int count = 0;
  int64_t constant = 0;
  // The net count of labels the layout pass under way has not placed yet: they stand
  // where the pass before put them, and move by as much as the code before them grows.
  // Only the section being laid out has such labels. Wraps, as numbers do.
  int64_t late = 0;
  Terms terms;

  static LinearValue number(int64_t value);
  static LinearValue of(Symbol* atom);

  // Adds `other` times `factor`, wrapping; false when either is no sum of terms.
  bool add(const LinearValue& other, Coefficient factor);
  bool isNumber() const { return status == kLinear && count == 0; }
  // The single term, when the value is one symbol taken once plus a number.
  const Term* single() const { return status == kLinear && count == 1 && terms[0].coefficient == 1 ? &terms[0] : nullptr; }
};

// Terms that readings went through, for the tests of the bounds on their work.
struct ReadingWorkCounts {
  uint64_t termsCopied = 0;   // shared terms copied when a copy changes one of them
  uint64_t termsSettled = 0;  // terms of readings settled anew for a use
  uint64_t termsKept = 0;     // shared terms entered into what is kept with them
  uint64_t termsIndexed = 0;  // terms entered into an index a sum builds of its own
};
ReadingWorkCounts& readingWorkCounts();

// The rules that decide what a reading means where it is used, as the terms a use
// keeps (useOf gives what it writes; both apply the one weak rule, decideWeakLabels).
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
LinearValue settleForUse(const LinearValue& reading);

// The indices of a long reading's terms other than its sections' defined weak labels,
// from the sums kept with its terms (and its first few terms whatever they are), so that
// a question about those terms need not go through every label; false where they are
// not known so, a short reading among them: go through its terms then.
bool termsBesideWeakLabels(const LinearValue& reading, std::vector<int>& indices);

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
ValueUse useOf(const LinearValue& reading);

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

 private:
  struct InlineTerm {
    Symbol* atom;
    Symbol* witness;
  };
  void drop();
  void copyFrom(const KeptLinearValue& other);

  int64_t constant_ = 0;
  union {
    InlineTerm one_;     // !onHeap_ and count_ == 1, with coefficient_
    LinearValue* many_;  // onHeap_: the whole reading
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

LinearValue linearValueOf(OrbaExpression* expression);
LinearValue linearValueOfSymbol(Symbol* symbol);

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
