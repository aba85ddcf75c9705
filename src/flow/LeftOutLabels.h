// The labels a parse leaves out of its symbol table (SymbolTable::leaveOutLabel) until
// something names them: name, line and place of each, packed in runs, with an index
// of their names that leads a question to the run that may hold the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/FLabel.h"
#include "flow/HeldLabels.h"

class Section;
class Symbol;

class LeftOutLabels {
 public:
  // Where a label stands and what the parse would have made of its symbol.
  struct Place {
    void* scope = nullptr;  // the scope the label is defined in
    Section* section = nullptr;
    // The label whose node ends the section's flow where the label stands: the left-out
    // label takes its value in every layout and is written beside it.
    Symbol* anchor = nullptr;
    LabelTraits traits;

    bool operator==(const Place&) const = default;
  };
  struct Label {
    std::string name;
    LineInfo* line;
    Place place;
  };

  bool empty() const { return labels_.empty(); }
  size_t size() const { return labels_.size(); }
  // False, holding nothing, once the index can address no further label: the caller
  // enters the label instead.
  bool add(const char* name, LineInfo* line, const Place& place);
  // The labels held under the name, letter case aside, that an earlier call did not
  // hand out, first to last. A question reads the runs its name's index entries lead
  // to, one mostly, whatever the number of labels held.
  std::vector<Label> takeNamed(const char* name);
  void clear();

  // Labels decoded so far, to answer questions and to rebuild the index as it grows:
  // the work the tests count.
  uint64_t labelsRead() const { return labelsRead_; }

  // Labels packed in a run that a question decodes whole.
  static constexpr uint32_t kRunLength = 32;
  // An index entry is one word: the run's number (plus one, 0 marks a free entry) in
  // the low kRunBits, eight bits of the name's hash above them, which spare most
  // entries of other names a decoding.
  static constexpr uint32_t kRunBits = 24;
  static constexpr size_t kMostRuns = (size_t{1} << kRunBits) - 1;

 private:
  static uint64_t foldedHash(const char* name);
  size_t homeOf(uint64_t hash) const;
  void insert(uint64_t hash, size_t run);
  void growIndex();

  HeldLabels labels_{kRunLength};
  std::vector<Place> places_;  // by the tag of a held label
  // Open addressing with linear probing: one entry per label, none ever removed (a
  // label handed out stays, marked in handedOut_). It grows by a quarter when more
  // than seven entries in eight are taken, which keeps a question's probes short and
  // the index at four and a half to six bytes a label; made again from the labels,
  // it reads each five times over, all growths taken together.
  std::vector<uint32_t> index_;
  std::vector<uint64_t> handedOut_;  // a bit per label
  uint64_t labelsRead_ = 0;
};
