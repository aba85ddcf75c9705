// A table of entries by number that grows in chunks that never move.
#pragma once

#include <bit>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Entries by number, in chunks that never move: the table grows without copying what
// it holds, and has at most one chunk's room to spare. The chunks double from a few
// entries, so that the many small tables of a run stay small, up to a size kept from
// then on.
template <typename Entry>
class ChunkedEntries {
 public:
  ChunkedEntries() = default;
  ~ChunkedEntries() { clear(); }
  ChunkedEntries(const ChunkedEntries&) = delete;
  ChunkedEntries& operator=(const ChunkedEntries&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Entry& operator[](size_t index) {
    size_t chunk;
    size_t offset;
    place(index, chunk, offset);
    return chunks_[chunk][offset];
  }
  const Entry& operator[](size_t index) const {
    size_t chunk;
    size_t offset;
    place(index, chunk, offset);
    return chunks_[chunk][offset];
  }

  template <typename... Parts>
  Entry& emplace_back(Parts&&... parts) {
    size_t chunk;
    size_t offset;
    place(size_, chunk, offset);
    if (chunk == chunks_.size())
      chunks_.push_back(static_cast<Entry*>(::operator new(chunkEntries(chunk) * sizeof(Entry))));
    Entry* made = new (chunks_[chunk] + offset) Entry{std::forward<Parts>(parts)...};
    ++size_;
    return *made;
  }

  // Ends the last entry; its chunk stays for the next one.
  void pop_back() {
    --size_;
    (*this)[size_].~Entry();
  }

  // Gives back the chunks beyond the one the next entry goes into and one spare after
  // it: a table that held many entries for a while keeps little room once they are gone.
  void releaseSpare() {
    size_t chunk;
    size_t offset;
    place(size_, chunk, offset);
    while (chunks_.size() > chunk + 2) {
      ::operator delete(chunks_.back());
      chunks_.pop_back();
    }
  }

  void clear() {
    for (size_t index = 0; index < size_; ++index) (*this)[index].~Entry();
    for (Entry* chunk : chunks_) ::operator delete(chunk);
    chunks_.clear();
    size_ = 0;
  }

  // Room held, in entries: for a test that the table spares little.
  size_t capacity() const {
    size_t room = 0;
    for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) room += chunkEntries(chunk);
    return room;
  }

 private:
  static constexpr size_t kFirstBits = 4;    // the first chunk: 16 entries
  static constexpr size_t kLargestBits = 12;  // from then on: 4096 entries a chunk
  static constexpr size_t kDoubling = kLargestBits - kFirstBits + 1;  // chunks that double
  static constexpr size_t kDoubled = (size_t{1} << (kLargestBits + 1)) - (size_t{1} << kFirstBits);

  static size_t chunkEntries(size_t chunk) {
    return size_t{1} << (chunk < kDoubling ? chunk + kFirstBits : kLargestBits);
  }
  static void place(size_t index, size_t& chunk, size_t& offset) {
    if (index < kDoubled) {
      size_t shifted = index + (size_t{1} << kFirstBits);
      size_t bits = static_cast<size_t>(std::bit_width(shifted)) - 1;
      chunk = bits - kFirstBits;
      offset = shifted - (size_t{1} << bits);
      return;
    }
    size_t beyond = index - kDoubled;
    chunk = kDoubling + (beyond >> kLargestBits);
    offset = beyond & ((size_t{1} << kLargestBits) - 1);
  }

  std::vector<Entry*> chunks_;
  size_t size_ = 0;
};
