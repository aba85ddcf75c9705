// The labels a parse leaves out of its symbol table (SymbolTable::leaveOutLabel) until
// something names them: name, line and place of each, with a filter of their names
// that answers most questions about a name without reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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
  void add(const char* name, LineInfo* line, const Place& place);
  // The labels held under the name, letter case aside, that an earlier call did not
  // hand out, first to last. Most names held by none are answered by the filter.
  std::vector<Label> takeNamed(const char* name);
  void clear();

  // The filter's bits per name and bits of a name, all in one word of the filter: one
  // question in several thousand about a name held by none reads the labels.
  static constexpr size_t kBitsPerName = 32;
  static constexpr uint32_t kProbes = 6;

 private:
  static uint64_t foldedHash(const char* name);
  bool mayHold(uint64_t hash) const;
  void mark(uint64_t hash);
  void growFilter();

  HeldLabels labels_;
  std::vector<Place> places_;  // by the tag of a held label
  std::vector<uint64_t> filter_;
  size_t filterNames_ = 0;  // how many names the filter is sized for
  // Per name (lower case) asked about and found maybe held: how many labels had been
  // held when it was last read for, so that a name named again is not read for anew.
  std::unordered_map<std::string, size_t> readFor_;
};
