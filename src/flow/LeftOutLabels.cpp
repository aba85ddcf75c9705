#include "flow/LeftOutLabels.h"

#include <cctype>

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowerCase(const char* name) {
  std::string folded;
  for (const char* p = name; *p; ++p) folded.push_back(lower(*p));
  return folded;
}

bool sameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

constexpr size_t kFirstFilterNames = 4096;

}  // namespace

uint64_t LeftOutLabels::foldedHash(const char* name) {
  // FNV-1a over the lower-case bytes: a name matches one that differs in letter case
  // while the table ignores it.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const char* p = name; *p; ++p) {
    hash ^= static_cast<unsigned char>(lower(*p));
    hash *= 0x100000001B3ull;
  }
  return hash ^ (hash >> 29);
}

namespace {

// The bits of a name within its one word of the filter: a question reads one word.
uint64_t bitsOf(uint64_t hash) {
  uint64_t spread = hash * 0x9E3779B97F4A7C15ull;
  uint64_t bits = 0;
  for (uint32_t probe = 0; probe < LeftOutLabels::kProbes; ++probe, spread >>= 6) bits |= uint64_t{1} << (spread & 63);
  return bits;
}

}  // namespace

bool LeftOutLabels::mayHold(uint64_t hash) const {
  if (filter_.empty()) return false;
  const uint64_t bits = bitsOf(hash);
  return (filter_[hash & (filter_.size() - 1)] & bits) == bits;
}

void LeftOutLabels::mark(uint64_t hash) { filter_[hash & (filter_.size() - 1)] |= bitsOf(hash); }

void LeftOutLabels::growFilter() {
  filterNames_ = filterNames_ ? 2 * filterNames_ : kFirstFilterNames;
  filter_.assign(filterNames_ * kBitsPerName / 64, 0);
  labels_.forEach([this](size_t, const char* name, LineInfo*, uint32_t) { mark(foldedHash(name)); });
}

void LeftOutLabels::add(const char* name, LineInfo* line, const Place& place) {
  if (places_.empty() || !(places_.back() == place)) places_.push_back(place);
  labels_.add(name, line, static_cast<uint32_t>(places_.size() - 1));
  if (labels_.size() > filterNames_)
    growFilter();
  else
    mark(foldedHash(name));
}

std::vector<LeftOutLabels::Label> LeftOutLabels::takeNamed(const char* name) {
  std::vector<Label> found;
  if (!mayHold(foldedHash(name))) return found;
  size_t& readUpTo = readFor_[lowerCase(name)];
  if (readUpTo == labels_.size()) return found;
  const size_t from = readUpTo;
  readUpTo = labels_.size();
  labels_.forEach([&](size_t index, const char* held, LineInfo* line, uint32_t tag) {
    if (index >= from && sameIgnoringCase(held, name)) found.push_back({held, line, places_[tag]});
  });
  return found;
}

void LeftOutLabels::clear() {
  labels_ = HeldLabels();
  places_.clear();
  filter_.clear();
  filterNames_ = 0;
  readFor_.clear();
}
