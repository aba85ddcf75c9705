// Labels a symbol table holds rather than enters (SymbolTable::deferLabelDefinition,
// SymbolTable::leaveOutLabel): each label's name, line and a small number of the
// holder's, in the order they came, packed as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct LineInfo;

class HeldLabels {
 public:
  HeldLabels() = default;
  // Every restartEvery labels the packing starts afresh (the name whole, the line by
  // its number), so that a run of that many can be read from its first label alone
  // (forEachInRun); 0 packs every label against the one before.
  explicit HeldLabels(uint32_t restartEvery) : restartEvery_(restartEvery) {}
  HeldLabels(const HeldLabels&) = delete;
  HeldLabels& operator=(const HeldLabels&) = delete;
  HeldLabels(HeldLabels&&) = default;
  HeldLabels& operator=(HeldLabels&&) = default;

  // Keeps a copy of the name: the caller's text need not outlive the call.
  void add(std::string_view name, LineInfo* line, uint32_t tag = 0);
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // Bytes taken by the packed labels, for the tests that count them.
  size_t packedBytes() const;

  // Hands each label to visit(const char* name, LineInfo* line, uint32_t tag) in the
  // order they came, then holds none. The name lives until visit returns.
  template <typename Visit>
  void takeAll(Visit&& visit);
  // Hands each label to visit(size_t index, const char* name, LineInfo* line, uint32_t
  // tag) in the order they came, keeping them; visit must not add any.
  template <typename Visit>
  void forEach(Visit&& visit) const;
  // forEach over the labels of one run, the run-th restartEvery of them.
  template <typename Visit>
  void forEachInRun(size_t run, Visit&& visit) const;

 private:
  // A source of a thousand labels a line, or a doubling macro chain, holds back
  // millions: a record costs its name's change from the name before (most names
  // differ from their neighbour in a few characters, a counter or a suffix) and the
  // step from the line before, both as variable-length numbers. Whole chunks, never
  // copied as they fill.
  static constexpr size_t kChunkBytes = size_t{64} << 10;
  struct Chunk {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    size_t used = 0;
  };
  // The flags of a record's line field, below the step from the line before. A line
  // outside the line arena has no number: the record carries its address. A tag is
  // written only where it differs from the one before: most holders give one to all.
  static constexpr uint64_t kAddressFollows = 1;
  static constexpr uint64_t kTagFollows = 2;
  static constexpr unsigned kLineFieldFlags = 2;
  // Where a run's first record starts.
  struct RunStart {
    uint32_t chunk;
    uint32_t offset;
  };

  uint8_t* reserve(size_t bytes);
  static uint8_t* putNumber(uint8_t* out, uint64_t value);
  static uint64_t takeNumber(const uint8_t*& in);
  static LineInfo* lineAt(uint32_t number);
  // Decodes count records from the one at start, the first of a run or of all, whose
  // index is first.
  template <typename Visit>
  void decode(const std::vector<Chunk>& chunks, RunStart start, size_t first, size_t count, Visit&& visit) const;
  static uint32_t numberOf(const LineInfo* line);
  void clear();

  std::vector<Chunk> chunks_;
  size_t count_ = 0;
  std::string lastName_;
  uint32_t lastLine_ = 0;
  uint32_t lastTag_ = 0;
  uint32_t restartEvery_ = 0;
  std::vector<RunStart> runStarts_;
};

template <typename Visit>
void HeldLabels::takeAll(Visit&& visit) {
  std::vector<Chunk> chunks;
  chunks.swap(chunks_);
  const size_t count = count_;
  clear();
  decode(chunks, RunStart{0, 0}, 0, count,
         [&visit](size_t, const char* name, LineInfo* line, uint32_t tag) { visit(name, line, tag); });
}

template <typename Visit>
void HeldLabels::forEach(Visit&& visit) const {
  decode(chunks_, RunStart{0, 0}, 0, count_, visit);
}

template <typename Visit>
void HeldLabels::forEachInRun(size_t run, Visit&& visit) const {
  if (restartEvery_ == 0 || run >= runStarts_.size()) return;
  const size_t first = run * restartEvery_;
  const size_t count = count_ - first < restartEvery_ ? count_ - first : restartEvery_;
  decode(chunks_, runStarts_[run], first, count, visit);
}

template <typename Visit>
void HeldLabels::decode(const std::vector<Chunk>& chunks, RunStart start, size_t first, size_t count,
                        Visit&& visit) const {
  std::string name;
  uint32_t lineNumber = 0;
  uint32_t tag = 0;
  size_t done = 0;
  for (size_t chunkIndex = start.chunk; chunkIndex < chunks.size() && done < count; ++chunkIndex) {
    const Chunk& chunk = chunks[chunkIndex];
    const uint8_t* in = chunk.bytes.get() + (chunkIndex == start.chunk ? start.offset : 0);
    const uint8_t* end = chunk.bytes.get() + chunk.used;
    while (in < end && done < count) {
      // A run's first record is packed as the first of all is.
      if (restartEvery_ != 0 && (first + done) % restartEvery_ == 0) {
        lineNumber = 0;
        tag = 0;
      }
      const uint64_t shared = takeNumber(in);
      const uint64_t added = takeNumber(in);
      name.resize(static_cast<size_t>(shared));
      name.append(reinterpret_cast<const char*>(in), static_cast<size_t>(added));
      in += added;
      const uint64_t lineField = takeNumber(in);
      LineInfo* line;
      if (lineField & kAddressFollows) {
        uintptr_t address = 0;
        for (size_t i = 0; i < sizeof address; ++i) address |= uintptr_t{in[i]} << (8 * i);
        in += sizeof address;
        line = reinterpret_cast<LineInfo*>(address);
      } else {
        // The step from the line before, zigzag-coded: lines mostly come in order.
        const uint64_t step = lineField >> kLineFieldFlags;
        const int64_t delta = (step & 1) ? -static_cast<int64_t>(step >> 1) - 1 : static_cast<int64_t>(step >> 1);
        lineNumber = static_cast<uint32_t>(static_cast<int64_t>(lineNumber) + delta);
        line = lineAt(lineNumber);
      }
      if (lineField & kTagFollows) tag = static_cast<uint32_t>(takeNumber(in));
      visit(first + done++, static_cast<const char*>(name.c_str()), line, tag);
    }
  }
}
