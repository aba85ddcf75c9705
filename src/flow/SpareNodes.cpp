/*
 * Gives filler-type nodes their size, their bytes and their copies. computeSize answers how many
 * units a node takes at an offset, and emit later writes at the section's current location and
 * advances it, so nodes must be handled in source order. A buffer start records its end offset in
 * both passes, and the matching buffer end reads it back to work out its padding. Sizes are kept
 * in the node only once the section is laid out. A parallel block forwards sizing, writing and
 * cycle counts to the children it owns.
 */
#include "flow/SpareNodes.h"

#include <new>
#include <ostream>
#include <vector>

#include "expr/OrbaExpression.h"
#include "flow/DataEncoder.h"
#include "flow/FlowWalker.h"
#include "flow/ObjectStore.h"
#include "flow/ObjectWriter.h"
#include "flow/Section.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaState.h"

VEKT_POOLED_CLASS_IMPL(FBlock, "FBlock")
VEKT_POOLED_CLASS_IMPL(FBuffer, "FBuffer")
VEKT_POOLED_CLASS_IMPL(FEndbuf, "FEndbuf")
VEKT_POOLED_CLASS_IMPL(FOffset, "FOffset")
VEKT_POOLED_CLASS_IMPL(FParallel, "FParallel")
VEKT_POOLED_CLASS_IMPL(FSource, "FSource")
VEKT_POOLED_CLASS_IMPL(FEnd, "FEnd")

namespace {

// A count from an expression: an integer, or a string read as bytes with the first
// character most significant (at most 32 characters, the low 32 bits kept). Any other
// value, and no expression, count as 0.
int64_t countOf(OrbaExpression* expression) {
  // The string "AB" gives 0x41 << 8 | 0x42 = 0x4142, or 16706. In a longer string the earlier
  // characters are shifted out of the 32-bit value, so only the last four of those read still
  // count.
  if (!expression) return 0;
  OrbaExpression* value = expression->evaluate();
  if (!value || value->isError()) return 0;
  if (value->getKind() == EK_integer) return value->getInteger();
  if (value->getKind() != EK_string) return 0;
  const char* text = value->getString();
  uint32_t length = value->getStringLength();
  uint32_t packed = 0;
  for (uint32_t index = 0; index < length && index < 32; ++index)
    packed = (packed << 8) | static_cast<uint8_t>(text[index]);
  return packed;
}

// The integer value of an expression; false for an error or a value that is none.
bool integerOf(OrbaExpression* expression, int64_t& result) {
  // Unlike countOf, this refuses strings. On false, result is left untouched, so callers set it
  // beforehand.
  OrbaExpression* value = expression ? expression->evaluate() : nullptr;
  if (!value || value->isError() || value->getKind() != EK_integer) return false;
  result = value->getInteger();
  return true;
}

// Turns a unit count into a node size, with 0 for a negative count or one that does not fit an
// int32_t. The size is stored only when the section is laid out: several computeSize methods
// return a positive stored size at once, so storing it sooner would freeze a value that still
// depends on a moving offset.
int32_t cachedSize(FlowNode& node, Section* section, int64_t units) {
  if (units <= 0) return 0;
  if (units > INT32_MAX) return 0;
  auto result = static_cast<int32_t>(units);
  if (section && section->laidOut) node.size = result;
  return result;
}

// Zero units of the section's image at the location, through the object store.
void addZeros(ObjectWriter& writer, Section* section, uint32_t location, uint32_t units) {
  // A section without an image has nowhere to put bytes; the caller still moves the location.
  if (!section->image) return;
  ObjectStore& store = writer.store();
  uint32_t status = 0;
  if (store.imageAddZeros(section->objectHandle[0], section->objectHandle[1], location, units, &status))
    reportObjectStoreError(store, status);
}

}  // namespace

// FBlock

FBlock::FBlock(LineInfo* line, OrbaExpression* sizeExpression, OrbaExpression* fill, const char* directiveName,
               int32_t directiveCode, uint8_t mauBits, uint8_t itemBits, bool relocatable)
    : FlowNode(line, static_cast<Kind>(0)),
      sizeExpression(sizeExpression),
      fill(fill),
      mauBits(mauBits ? mauBits : 8),
      itemBits(itemBits ? itemBits : 8),
      relocatable(relocatable ? 1 : 0),
      directiveName_(directiveName),
      directiveCode_(directiveCode) {}

// The self test must come before releaseData, which would otherwise drop the data about to be
// copied.
void FBlock::assign(const FBlock& other) {
  if (&other == this) return;
  releaseData();
  assignBase(other);
  sizeExpression = other.sizeExpression;
  fill = other.fill;
  mauBits = other.mauBits;
  itemBits = other.itemBits;
  relocatable = other.relocatable;
  directiveName_ = other.directiveName_;
  directiveCode_ = other.directiveCode_;
}

// Returns null when the allocation fails, so callers must check. The copy points at the same
// expressions and directive name.
FlowNode* FBlock::clone() const {
  auto* copy = new (std::nothrow)
      FBlock(line, sizeExpression, fill, directiveName_, directiveCode_, mauBits, itemBits, relocatable);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  return copy;
}

int32_t FBlock::computeSize(Section* section, uint32_t /*offset*/) {
  if (size > 0) return size;
  // Rounds an item up to whole units: 24-bit items with 16-bit units give (24 + 15) / 16 = 2, so a
  // count of 5 takes 10 units. The constructor turns a width of 0 into 8, which keeps the divisor
  // from being zero.
  int64_t itemUnits = (itemBits + mauBits - 1) / mauBits;
  return cachedSize(*this, section, itemUnits * countOf(sizeExpression));
}

// Builds one item's bytes and repeats them, or hands the fill to the object store as an expression
// for each item when it has no constant value and the block is relocatable.
void FBlock::emit(ObjectWriter& writer) {
  FlowNode::emit(writer);
  Section* section = writer.section;
  auto location = static_cast<uint32_t>(section->currentLocation());
  int32_t units = computeSize(section, location);
  if (units <= 0) {
    errorHandler()->report(W_no_storage_allocation, line, directiveName_);
    return;
  }
  if (!section->image) {
    errorHandler()->report(E_no_constant_allocation, line, directiveName_);
    // The location still advances after the error, so the nodes that follow keep the offsets they
    // were sized for.
    setLineSize(line, static_cast<uint32_t>(units));
    section->advanceLocation(units, line);
    return;
  }
  // With 16-bit units and 24-bit items this gives 2 units per item, 2 bytes per unit and 4 bytes
  // per item; 10 units then hold 5 items.
  const uint32_t itemUnits = (itemBits + mauBits - 1u) / mauBits;
  const uint32_t unitBytes = (mauBits + 7u) / 8u;
  const uint32_t itemBytes = itemUnits * unitBytes;
  const uint32_t items = static_cast<uint32_t>(units) / itemUnits;

  // One item's bytes, most significant first.
  std::vector<uint8_t> pattern(itemBytes, 0);
  OrbaExpression* value = fill ? fill->evaluate() : nullptr;
  bool asExpression = false;
  if (value && !value->isError() && value->getKind() == EK_integer) {
    uint64_t bits = static_cast<uint64_t>(value->getInteger());
    // Fills from the last byte backwards, so 0x1234 in 4 bytes becomes 00 00 12 34. Bits above the
    // item's width are dropped without a message.
    for (uint32_t index = itemBytes; index-- > 0 && bits;) {
      pattern[index] = static_cast<uint8_t>(bits);
      bits >>= 8;
    }
  } else if (value && value->getKind() == EK_string) {
    // Strings are right-aligned behind zero bytes: "AB" in 4 bytes becomes 00 00 41 42. One that
    // is too long keeps its first characters and draws the warning.
    uint32_t length = value->getStringLength();
    if (length > itemBytes) errorHandler()->report(W_string_value_truncated, line, static_cast<int>(itemBytes));
    const char* text = value->getString();
    uint32_t used = length < itemBytes ? length : itemBytes;
    for (uint32_t index = 0; index < used; ++index) pattern[itemBytes - used + index] = static_cast<uint8_t>(text[index]);
  } else if (fill && value && !value->isError() && isConstantValue(value)) {
    // The pattern stays zero after this error, and the block is still written with it.
    errorHandler()->report(E_int_string_expression_expected, line);
  } else if (fill && relocatable) {
    // Reached when the fill evaluates to nothing, to an error or to a value that is not constant;
    // the expression itself then goes to the object store.
    asExpression = true;
  } else if (fill) {
    errorHandler()->report(E_invalid_object_expression, line);
  }

  if (asExpression) {
    ObjectStore& store = writer.store();
    ObjectWriter::ContentsScope contents(writer, true);
    for (uint32_t item = 0; item < items; ++item) {
      // A new node is built for every item and released once the store call returns. With location
      // 100 and 2 units per item, the third item goes to 104.
      ExprNode* node = writer.objectExpression(fill, line);
      if (!node) {
        errorHandler()->report(E_invalid_object_expression, line);
        // Stops after one report instead of repeating it per item; the location below still
        // advances by the whole block.
        break;
      }
      uint32_t status = 0;
      uint32_t failed = store.imageAddExpression(section->objectHandle[0], section->objectHandle[1],
                                                 location + item * itemUnits, itemUnits, node, &status);
      store.releaseExpression(node);
      if (failed) reportObjectStoreError(store, status);
    }
  } else {
    if (static_cast<uint64_t>(location) + static_cast<uint32_t>(units) > section->size)
      reportObjectStoreError(writer.store(), ObjectStore::kDataTooLarge);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(items) * itemBytes);
    for (uint32_t item = 0; item < items; ++item) bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    storeImageUnits(static_cast<uint32_t>(bytes.size()), bytes.data(), kUnitMostSignificantFirst, mauBits,
                    section->imageUnit(location));
    std::vector<uint8_t> markers(bytes.size(), 0);
    appendListingBytes(line, bytes.data(), markers.data(), static_cast<uint32_t>(bytes.size()));
  }
  setLineSize(line, items);
  section->advanceLocation(units, line);
}

void FBlock::dump(std::ostream& out) const {
  out << "FBlock(size = " << exprToString(sizeExpression) << ", fill = " << exprToString(fill) << ")\n";
}

// FBuffer

void FBuffer::assign(const FBuffer& other) {
  if (&other == this) return;
  releaseData();
  assignBase(other);
  mode = other.mode;
  sizeExpression = other.sizeExpression;
  start = other.start;
  end = other.end;
}

// The constructor does not take the recorded range, so start and end are copied separately.
FlowNode* FBuffer::clone() const {
  auto* copy = new (std::nothrow) FBuffer(line, mode, sizeExpression);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  copy->start = start;
  copy->end = end;
  return copy;
}

// A length of 32 at offset 64 gives an end of 96. A size that is no integer makes the buffer
// empty, with its end at its start.
void FBuffer::place(uint32_t offset) {
  start = offset;
  int64_t length = 0;
  end = integerOf(sizeExpression, length) ? static_cast<uint32_t>(offset + length) : offset;
}

// Called for its side effect: FEndbuf::computeSize reads the end recorded here, so the buffer must
// be sized before its end node.
int32_t FBuffer::computeSize(Section* /*section*/, uint32_t offset) {
  place(offset);
  return 0;
}

void FBuffer::emit(ObjectWriter& writer) {
  FlowNode::emit(writer);
  // Records the range again from the real location, which the end node's emit then measures
  // against.
  place(static_cast<uint32_t>(writer.section->currentLocation()));
  if (mode != 'R') return;
  int64_t length = 0;
  bool known = integerOf(sizeExpression, length);
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32 and
  // draws the warning. Zero, negative and non-integer sizes draw it too.
  if (!known || length <= 0 || (length & (length - 1)) != 0) errorHandler()->report(W_invalid_buffer_2k, line);
}

void FBuffer::dump(std::ostream& out) const { out << "FBuffer()\n"; }

// FEndbuf

void FEndbuf::assign(const FEndbuf& other) {
  if (&other == this) return;
  releaseData();
  assignBase(other);
  buffer = other.buffer;
}

FlowNode* FEndbuf::clone() const {
  auto* copy = new (std::nothrow) FEndbuf(line, buffer);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  return copy;
}

int32_t FEndbuf::computeSize(Section* section, uint32_t offset) {
  if (size > 0) return size;
  if (!buffer) return 0;
  // With the buffer's end at 96, offset 80 gives 16 units, 96 gives 0 and 100 gives -1. This test
  // also keeps the unsigned subtraction below from wrapping.
  if (buffer->endOffset() < offset) return -1;
  return cachedSize(*this, section, buffer->endOffset() - offset);
}

void FEndbuf::emit(ObjectWriter& writer) {
  FlowNode::emit(writer);
  Section* section = writer.section;
  auto location = static_cast<uint32_t>(section->currentLocation());
  int32_t units = computeSize(section, location);
  // The location is left where the contents ended, and no padding is written.
  if (units < 0) {
    errorHandler()->report(E_buffer_size_overflow, line);
    return;
  }
  if (units == 0) return;
  addZeros(writer, section, location, static_cast<uint32_t>(units));
  section->advanceLocation(units, line);
  setLineSize(line, static_cast<uint32_t>(units));
}

void FEndbuf::dump(std::ostream& out) const { out << "FEndbuf()\n"; }

// FOffset

FlowNode* FOffset::clone() const {
  auto* copy = new (std::nothrow) FOffset(line, offsetExpression);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  return copy;
}

int32_t FOffset::computeSize(Section* section, uint32_t offset) {
  if (size > 0) return size;
  int64_t target = 0;
  // An unusable target and one at or behind the offset all count as 0 here; emit tells them apart
  // and reports them. A target of 128 at offset 100 takes 28 units.
  if (!integerOf(offsetExpression, target) || target <= offset) return 0;
  return cachedSize(*this, section, target - offset);
}

void FOffset::emit(ObjectWriter& writer) {
  FlowNode::emit(writer);
  if (!offsetExpression) return;
  Section* section = writer.section;
  auto location = static_cast<uint32_t>(section->currentLocation());
  int64_t target = 0;
  if (!integerOf(offsetExpression, target)) {
    errorHandler()->report(E_offset_not_absolute, line);
    return;
  }
  if (target < location) {
    errorHandler()->report(E_offset_too_small, line);
    return;
  }
  if (target == location) return;
  // The gap is measured from the actual location, not taken from the stored size, so the location
  // lands exactly on the target.
  int64_t gap = target - location;
  if (!section->image) {
    errorHandler()->report(W_no_storage_allocation, line, "offset");
    setLineSize(line, static_cast<uint32_t>(gap));
  } else {
    addZeros(writer, section, location, static_cast<uint32_t>(gap));
  }
  section->advanceLocation(gap, line);
}

void FOffset::dump(std::ostream& out) const { out << "FOffset(" << exprToString(offsetExpression) << ")\n"; }

// FParallel

void FParallel::releaseData() {
  // Each child is unlinked before it is deleted, so the list never holds a freed node, and first()
  // is read afresh on every pass.
  while (FlowNode* child = children.first()) {
    children.remove(child);
    delete child;
  }
}

// Sharing the children would make both blocks delete them, since the destructor releases the list.
FlowNode* FParallel::clone() const {
  auto* copy = new (std::nothrow) FParallel(line);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  return copy;
}

int32_t FParallel::computeSize(Section* section, uint32_t offset) {
  int64_t total = 0;
  for (FlowNode* child = children.first(); child; child = child->nextNode()) {
    // Each child is sized at the offset where the ones before it end. Children of 4, -1 and 2
    // units from offset 10 are asked at 10, 14 and 14 and total 6; the negative answer adds
    // nothing.
    int32_t units = child->computeSize(section, static_cast<uint32_t>(offset + total));
    if (units > 0) total += units;
  }
  return cachedSize(*this, section, total);
}

void FParallel::emit(ObjectWriter& writer) {
  for (FlowNode* child = children.first(); child; child = child->nextNode()) {
    // Set before each child is written, so that code reading the current layout line sees the
    // child's line. The children advance the location themselves.
    currentLayoutLine() = child->line;
    child->emit(writer);
  }
}

uint16_t FParallel::getCycles() const {
  if (cycles) return cycles;
  uint32_t total = 0;
  for (FlowNode* child = children.first(); child; child = child->nextNode()) total += child->getCycles();
  // Summed in 32 bits and capped: 40000 + 30000 gives 65535 instead of wrapping to 4464.
  return static_cast<uint16_t>(total > UINT16_MAX ? UINT16_MAX : total);
}

void FParallel::dump(std::ostream& out) const {
  out << "FParallel()\n";
  // The children's own dumps appear between the opening and closing lines, so nested blocks stay
  // readable.
  for (FlowNode* child = children.first(); child; child = child->nextNode()) child->dump(out);
  out << "FParallel() end\n";
}

// FSource

void FSource::assign(const FSource& other) {
  if (&other == this) return;
  releaseData();
  assignBase(other);
  fileName = other.fileName;
}

FlowNode* FSource::clone() const {
  auto* copy = new (std::nothrow) FSource(line, fileName);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  return copy;
}

// Streaming a null character pointer is undefined, so a missing name prints as empty text.
void FSource::dump(std::ostream& out) const { out << "FSource(fileName = " << (fileName ? fileName : "") << ")\n"; }

// FEnd

FlowNode* FEnd::clone() const {
  auto* copy = new (std::nothrow) FEnd(line, startExpression);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  return copy;
}

void FEnd::dump(std::ostream& out) const { out << "FEnd(" << exprToString(startExpression) << ")\n"; }
