// A value as a sum of whole multiples of symbols that have no number of their own here,
// plus a number: `lab2 - lab + rlab + 1` is 1 x (rlab's section) + 3 when lab lies at 0
// and lab2 at 2 of another section, whatever chain of equates each name goes through.
// Differences of symbols fold, and an expression that only a linker could finish is
// written as the one symbol plus a number that it comes to, by this reading.
#pragma once

#include <cstdint>

class OrbaExpression;
class Section;
class Symbol;

struct LinearValue {
  static constexpr int kMaxTerms = 4;
  enum Status : uint8_t {
    kNotLinear,  // a term the reading does not cover: a product of two symbols, a string
    kLinear,
  };
  struct Term {
    // A section's own symbol, an external, a weak or undefined symbol, or a symbol whose
    // value leads back to itself. A defined weak label is a term of its own until
    // placeWeakLabels reads it as its place.
    Symbol* atom;
    // A label whose value is this term once plus a number, the first the value met; the
    // term itself where it is a symbol written as such.
    Symbol* witness;
    int64_t coefficient;
  };

  Status status = kNotLinear;
  // A symbol whose value leads back to itself took part, even if it cancelled: no
  // number stands for such a value.
  bool cycle = false;
  uint8_t count = 0;
  int64_t constant = 0;
  Term terms[kMaxTerms] = {};

  static LinearValue number(int64_t value);
  static LinearValue of(Symbol* atom);

  // Adds `other` times `factor`; false when the terms no longer fit.
  bool add(const LinearValue& other, int64_t factor);
  bool isNumber() const { return status == kLinear && count == 0; }
  // The single term, when the value is one symbol taken once plus a number.
  const Term* single() const { return status == kLinear && count == 1 && terms[0].coefficient == 1 ? terms : nullptr; }
  // Reads each defined weak label as its place, unless the value is measured from the
  // weak labels of its section: `wl_end - wl` is a number and `wl_end - wl + lab` a
  // place of lab's, while `wl`, `wl + rlab - rlab` and `wl + wl - wl_end` stay the weak
  // label plus a number, as another module may define it instead.
  void placeWeakLabels();
};

// A reading as it is kept between walks, one per symbol of a chain: a number, or one
// term whose coefficient fits 32 bits, as most readings are, inline in 32 bytes, under
// a third of a reading's room; any other with its terms on the heap. Converts back to
// the same reading.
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
    InlineTerm one_;           // !onHeap_ and count_ == 1, with coefficient_
    LinearValue::Term* many_;  // onHeap_: count_ terms
  };
  int32_t coefficient_ = 0;
  LinearValue::Status status_ = LinearValue::kNotLinear;
  bool cycle_ = false;
  uint8_t count_ = 0;
  bool onHeap_ = false;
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

// The number a value comes to: every term cancelled, once weak labels are placed
// (placeWeakLabels), or names a section placed at an address. False for a value only
// a linker could finish, one that is no sum of terms, and one that leads back to
// itself (`cycle` set then).
bool linearNumber(const LinearValue& value, int64_t& number, bool& cycle);

// Whether the value is measured from a defined weak label (placeWeakLabels): a jump
// to it goes where the label's final definition will lie.
bool keepsWeakLabel(OrbaExpression* expression);

// Whether the expression names two symbols or more, not counting those inside their
// values: only then can a difference of symbols hide in it.
bool namesTwoSymbols(OrbaExpression* expression);

// The plainest expression of the same value: a number, or one of the symbols the
// expression names plus a number (`rlab + lab2 - lab` becomes `rlab + 2`). Null when
// the value is neither, or is already written so.
OrbaExpression* plainestForm(OrbaExpression* expression);

// What one relocation record can carry for the value: one of the symbols it names plus
// a number, or a number, however the expression reaches it (through equates, in any
// order, with symbols that cancel); where that takes more than one term, with a label
// of a section placed at an address as its address. Null when there is no such form.
OrbaExpression* oneRecordForm(OrbaExpression* expression);

// The plainest expression of a reading: the label its one term came with plus a
// number, or the number. Null when the reading is neither.
OrbaExpression* plainestFormOf(const LinearValue& value);

// The reading with the sections placed at addresses taken at their addresses, where
// that leaves one term of another section taken once: `rlab2 - (plab - tlab2)` is
// rlab2's section plus a number. Any other reading as it is, so that a label of a
// placed section alone stays a label of its section.
LinearValue withFixedAddresses(const LinearValue& value);
