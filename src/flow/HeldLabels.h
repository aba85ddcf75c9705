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
  // A line outside the line arena has no number: the record carries its address.
  static constexpr uint64_t kAddressFollows = 1;

  uint8_t* reserve(size_t bytes);
  static uint8_t* putNumber(uint8_t* out, uint64_t value);
  static uint64_t takeNumber(const uint8_t*& in);
  static LineInfo* lineAt(uint32_t number);
  template <typename Visit>
  static void decode(const std::vector<Chunk>& chunks, size_t count, Visit&& visit);
  static uint32_t numberOf(const LineInfo* line);
  void clear();

  std::vector<Chunk> chunks_;
  size_t count_ = 0;
  std::string lastName_;
  uint32_t lastLine_ = 0;
};

template <typename Visit>
void HeldLabels::takeAll(Visit&& visit) {
  std::vector<Chunk> chunks;
  chunks.swap(chunks_);
  const size_t count = count_;
  clear();
  decode(chunks, count, [&visit](size_t, const char* name, LineInfo* line, uint32_t tag) { visit(name, line, tag); });
}

template <typename Visit>
void HeldLabels::forEach(Visit&& visit) const {
  decode(chunks_, count_, visit);
}

template <typename Visit>
void HeldLabels::decode(const std::vector<Chunk>& chunks, size_t count, Visit&& visit) {
  std::string name;
  uint32_t lineNumber = 0;
  size_t done = 0;
  for (const Chunk& chunk : chunks) {
    const uint8_t* in = chunk.bytes.get();
    const uint8_t* end = in + chunk.used;
    while (in < end && done < count) {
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
        const uint64_t step = lineField >> 1;
        const int64_t delta = (step & 1) ? -static_cast<int64_t>(step >> 1) - 1 : static_cast<int64_t>(step >> 1);
        lineNumber = static_cast<uint32_t>(static_cast<int64_t>(lineNumber) + delta);
        line = lineAt(lineNumber);
      }
      const auto tag = static_cast<uint32_t>(takeNumber(in));
      visit(done++, static_cast<const char*>(name.c_str()), line, tag);
    }
  }
}
