/*
 * Packs each label into byte chunks as its difference from the label before: the length of the
 * shared name prefix, the added characters, a line field and, if it changed, the tag. add()
 * reserves room for the largest possible record, writes it, then advances the chunk's used count.
 * lastName_, lastLine_ and lastTag_ must follow the same steps as the state decode() rebuilds, so
 * writer and reader have to change together.
 */
#include "flow/HeldLabels.h"

#include <algorithm>
#include <cstring>

#include "util/LineInfo.h"

namespace {

constexpr size_t kMostNumberBytes = 10;  // a 64-bit number, seven bits a byte

}  // namespace

// Lowest seven bits first, with the high bit set on each byte but the last: 300 becomes 0xAC 0x02.
uint8_t* HeldLabels::putNumber(uint8_t* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

uint64_t HeldLabels::takeNumber(const uint8_t*& in) {
  uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t byte = *in++;
    value |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return value;
  }
}

LineInfo* HeldLabels::lineAt(uint32_t number) { return lineArena().at(number); }

uint32_t HeldLabels::numberOf(const LineInfo* line) { return line ? lineArena().numberOf(line) : 0; }

uint8_t* HeldLabels::reserve(size_t bytes) {
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < bytes) {
    Chunk chunk;
    chunk.capacity = std::max(kChunkBytes, bytes);
    // Written before read: a label or two need not clear the whole chunk.
    chunk.bytes = std::make_unique_for_overwrite<uint8_t[]>(chunk.capacity);
    chunks_.push_back(std::move(chunk));
  }
  return chunks_.back().bytes.get() + chunks_.back().used;
}

void HeldLabels::add(std::string_view name, LineInfo* line, uint32_t tag) {
  const bool restart = restartEvery_ != 0 && count_ % restartEvery_ == 0;
  if (restart) {
    lastName_.clear();
    lastLine_ = 0;
    lastTag_ = 0;
  }
  const size_t shared = static_cast<size_t>(
      std::mismatch(name.begin(), name.end(), lastName_.begin(), lastName_.end()).first - name.begin());
  const size_t added = name.size() - shared;
  // Room for four numbers, the added characters and an address, so a record never straddles two
  // chunks.
  uint8_t* const start = reserve(4 * kMostNumberBytes + added + sizeof(uintptr_t));
  // Noted after reserve(), which may have opened a new chunk.
  if (restart)
    runStarts_.push_back({static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(chunks_.back().used)});
  uint8_t* out = putNumber(start, shared);
  out = putNumber(out, added);
  std::memcpy(out, name.data() + shared, added);
  out += added;
  const uint64_t tagFollows = tag != lastTag_ ? kTagFollows : 0;
  const uint32_t number = numberOf(line);
  // A null line also lands here, as address zero. lastLine_ stays put, as decode() leaves its line
  // number.
  if (number == 0) {
    out = putNumber(out, kAddressFollows | tagFollows);
    const auto address = reinterpret_cast<uintptr_t>(line);
    for (size_t i = 0; i < sizeof address; ++i) *out++ = static_cast<uint8_t>(address >> (8 * i));
  } else {
    const int64_t delta = static_cast<int64_t>(number) - static_cast<int64_t>(lastLine_);
    // Zigzag keeps small backward steps short: 0, -1, 1, -2 become 0, 1, 2, 3.
    const uint64_t step = delta >= 0 ? static_cast<uint64_t>(delta) << 1 : (static_cast<uint64_t>(-(delta + 1)) << 1) | 1;
    out = putNumber(out, (step << kLineFieldFlags) | tagFollows);
    lastLine_ = number;
  }
  if (tagFollows) out = putNumber(out, tag);
  lastTag_ = tag;
  chunks_.back().used += static_cast<size_t>(out - start);
  lastName_.replace(shared, lastName_.size() - shared, name.data() + shared, added);
  ++count_;
}

size_t HeldLabels::packedBytes() const {
  size_t bytes = 0;
  for (const Chunk& chunk : chunks_) bytes += chunk.used;
  return bytes;
}

// restartEvery_ survives, so later labels keep the same run length.
void HeldLabels::clear() {
  chunks_.clear();
  runStarts_.clear();
  count_ = 0;
  lastName_.clear();
  lastLine_ = 0;
  lastTag_ = 0;
}
