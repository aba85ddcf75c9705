#include "flow/LeftOutLabels.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool sameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

constexpr size_t kFirstIndexEntries = 1024;
constexpr uint32_t kRunMask = (uint32_t{1} << LeftOutLabels::kRunBits) - 1;

// The hash bits an entry keeps of its name: the top ones, which do not choose the
// entry's place in the index.
uint32_t fingerprintOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 56); }

}  // namespace

uint64_t LeftOutLabels::foldedHash(const char* name) {
  // FNV-1a over the lower-case bytes, so that a name matches one that differs in
  // letter case while the table ignores it; then mixed, so that the bits that place an
  // entry and those it keeps are independent.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const char* p = name; *p; ++p) {
    hash ^= static_cast<unsigned char>(lower(*p));
    hash *= 0x100000001B3ull;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

size_t LeftOutLabels::homeOf(uint64_t hash) const {
  // The low 32 bits scaled to the index, whatever its size.
  return static_cast<size_t>(((hash & 0xFFFFFFFFull) * index_.size()) >> 32);
}

void LeftOutLabels::insert(uint64_t hash, size_t run) {
  size_t slot = homeOf(hash);
  while (index_[slot] != 0)
    if (++slot == index_.size()) slot = 0;
  index_[slot] = (fingerprintOf(hash) << kRunBits) | static_cast<uint32_t>(run + 1);
}

void LeftOutLabels::growIndex() {
  const size_t entries = index_.empty() ? kFirstIndexEntries : index_.size() + index_.size() / 4;
  // Made again from the labels alone: the old entries go first, so that the two are
  // never held at once.
  std::vector<uint32_t>().swap(index_);
  index_.assign(entries, 0);
  labels_.forEach([this](size_t label, const char* name, LineInfo*, uint32_t) {
    insert(foldedHash(name), label / kRunLength);
  });
  labelsRead_ += labels_.size();
}

bool LeftOutLabels::add(const char* name, LineInfo* line, const Place& place) {
  const size_t label = labels_.size();
  if (label / kRunLength >= kMostRuns) return false;
  if (places_.empty() || !(places_.back() == place)) places_.push_back(place);
  labels_.add(name, line, static_cast<uint32_t>(places_.size() - 1));
  if (label % 64 == 0) handedOut_.push_back(0);
  if ((label + 1) * 8 > index_.size() * 7)
    growIndex();
  else
    insert(foldedHash(name), label / kRunLength);
  return true;
}

std::vector<LeftOutLabels::Label> LeftOutLabels::takeNamed(const char* name) {
  std::vector<Label> found;
  if (index_.empty()) return found;
  const uint64_t hash = foldedHash(name);
  const uint32_t fingerprint = fingerprintOf(hash);
  // Several entries of one run are its labels of the same name, or of names that share
  // the kept bits: the run is read once.
  std::vector<size_t> runsRead;
  std::vector<std::pair<size_t, Label>> taken;
  for (size_t slot = homeOf(hash); index_[slot] != 0; slot = slot + 1 == index_.size() ? 0 : slot + 1) {
    const uint32_t entry = index_[slot];
    if ((entry >> kRunBits) != fingerprint) continue;
    const size_t run = (entry & kRunMask) - 1;
    if (std::find(runsRead.begin(), runsRead.end(), run) != runsRead.end()) continue;
    runsRead.push_back(run);
    labels_.forEachInRun(run, [&](size_t label, const char* held, LineInfo* line, uint32_t tag) {
      ++labelsRead_;
      uint64_t& word = handedOut_[label / 64];
      const uint64_t bit = uint64_t{1} << (label % 64);
      if ((word & bit) || !sameIgnoringCase(held, name)) return;
      word |= bit;
      taken.push_back({label, Label{held, line, places_[tag]}});
    });
  }
  // Runs are met in the index's order, not the labels'.
  std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  found.reserve(taken.size());
  for (auto& entry : taken) found.push_back(std::move(entry.second));
  return found;
}

void LeftOutLabels::clear() {
  labels_ = HeldLabels(kRunLength);
  places_.clear();
  std::vector<uint32_t>().swap(index_);
  handedOut_.clear();
}
