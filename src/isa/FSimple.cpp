/*
 * Carries instructions whose bits are already complete from parsing to the section image. Layout
 * calls layOut, which outside the initial pass checks the attribute set's conditions and then
 * takes the size from computeSize; emit later writes the bytes, or reports the failure that layout
 * kept. The state that ties these together is bits_: it holds the width of an image stored in the
 * node, or kRare once width, image, usability and message have moved to the run's table. Reads
 * therefore go through bitCount, word, isUsable and keptMessage, which look in the right place.
 * The free functions at the end turn an image of up to 32 bits into bytes and store them at the
 * location counter.
 */
#include "isa/FSimple.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <unordered_map>

#include "flow/DataEncoder.h"
#include "flow/FlowWalker.h"
#include "flow/ObjectStore.h"
#include "flow/ObjectWriter.h"
#include "flow/Section.h"
#include "isa/IPAttribute.h"
#include "isa/IPInstruction.h"
#include "util/ControlState.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaState.h"
#include "util/RunState.h"

VEKT_POOLED_CLASS_IMPL(FSimple, "FSimple")

namespace {

// The rare fields of the nodes marked so. An entry outlives its node: a later node at
// the same address replaces it when it needs one, and reads it only after that.
struct SimpleRareFields {
  std::unordered_map<const FSimple*, FSimple::Rare> entries;
};

SimpleRareFields& rareFields() { return runPart<SimpleRareFields>(); }

// Rounds up, so 20 bits in 8-bit units take 27 / 8 = 3 units. unitBits must not be zero;
// instructionUnitBits returns at least 1.
uint32_t unitsOf(uint32_t bits, uint32_t unitBits) { return (bits + unitBits - 1) / unitBits; }

}  // namespace

FSimple::FSimple(LineInfo* line, IPInstruction& candidate) : FlowNode(line, kSimple) {
  if (candidate.encoding) setImage(candidate.encoding->image, candidate.encoding->bits);
  attr = candidate.attributes;
  // Ownership has moved to the node, so the candidate must not keep a pointer to the same set.
  candidate.attributes = nullptr;
  cycles = static_cast<uint16_t>(candidate.cycles);
}

FSimple::FSimple(LineInfo* line, const IPAttribute& shared, uint32_t image, uint8_t imageBits, uint16_t cycleCount)
    : FlowNode(line, kSimple) {
  bits_ = imageBits;
  image_ = image;
  attr = shared.copy();
  cycles = cycleCount;
}

// Inside a destructor the virtual call resolves to this class's version, even when the object was
// of a derived class.
FSimple::~FSimple() { releaseData(); }

void FSimple::setImage(const EncodingImage& data, uint8_t imageBits) {
  if (imageBits <= 32) {
    bits_ = imageBits;
    image_ = data[7];
    return;
  }
  Rare& entry = rare();
  for (uint32_t i = 0; i < EncodingImage::kWords; ++i) entry.data[i] = data[i];
  entry.bits = imageBits;
}

// Moves the node to the table on first use. The entry found may be left from an earlier node at
// the same address, so it is reset before the node's image and width are copied in. bits_ becomes
// kRare only after its old value is saved; later calls return the entry untouched.
FSimple::Rare& FSimple::rare() {
  Rare& entry = rareFields().entries[this];
  if (bits_ != kRare) {
    entry = Rare{};
    entry.data[7] = image_;
    entry.bits = bits_;
    bits_ = kRare;
  }
  return entry;
}

const FSimple::Rare* FSimple::rareEntry() const {
  return bits_ == kRare ? &rareFields().entries[this] : nullptr;
}

uint8_t FSimple::bitCount() const {
  const Rare* entry = rareEntry();
  return entry ? entry->bits : bits_;
}

bool FSimple::isUsable() const {
  const Rare* entry = rareEntry();
  return !entry || entry->usable;
}

const char* FSimple::keptMessage() const {
  const Rare* entry = rareEntry();
  return entry ? entry->message : nullptr;
}

uint32_t FSimple::word(uint32_t index) const {
  if (const Rare* entry = rareEntry()) return entry->data[index];
  return index == 7 ? image_ : 0;
}

void FSimple::releaseData() {
  IPAttribute::release(attr);
  // The destructor calls this again, so the pointer must not keep naming a released set.
  attr = nullptr;
}

FlowNode* FSimple::clone() const {
  auto* copy = new (std::nothrow) FSimple(line);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  copy->attr = attr ? attr->copy() : nullptr;
  copy->image_ = image_;
  if (const Rare* entry = rareEntry()) {
    const Rare kept = *entry;  // the copy's entry may move the table
    // Copies the whole entry, so a clone of an unusable node is unusable too and reports the same
    // message.
    copy->rare() = kept;
  } else {
    copy->bits_ = bits_;
  }
  return copy;
}

int32_t FSimple::computeSize(Section* section, uint32_t /*offset*/) {
  // The size is stored only once the section is laid out; until then each call computes it afresh.
  // A zero-width instruction is never cached, as its size stays 0.
  if (size > 0) return size;
  auto units = static_cast<int32_t>(unitsOf(bitCount(), instructionUnitBits(section)));
  if (section && section->laidOut) size = units;
  return units;
}

FlowNode::LayoutChoice FSimple::layOut(FlowWalker& walker, int32_t mode, bool /*fresh*/) {
  LayoutChoice choice;
  walker.nodeSize = 0;
  if (mode != kLayoutInitial) {
    const char* failing = nullptr;
    // Testing isUsable first means a node that failed once is not checked again. Nothing here
    // restores usability, not even a fresh layout.
    if (isUsable() && attr && !attr->findFirstUnsatisfiedCase(&failing, false)) {
      // Kept for emit, which reports it at the node's own line.
      Rare& entry = rare();
      entry.usable = 0;
      if (failing) entry.message = errorHandler()->formatMessage(E_when_check, failing);
    }
    if (!isUsable()) {
      choice.chosen = -1;
      choice.usable = 0;
      return choice;
    }
  }
  int32_t units = computeSize(walker.section, static_cast<uint32_t>(walker.offset));
  walker.nodeSize = units > 0 ? units : 0;
  return choice;
}

void FSimple::emit(ObjectWriter& writer) {
  Section* section = writer.section;
  ErrorHandler* errors = errorHandler();
  if (!isUsable()) {
    if (const char* message = keptMessage())
      errors->reportText(message, line);
    else
      errors->report(E_invalid_instruction_encoding, line);
    // Nothing is written and the location counter stays where it is; cycles and conditional
    // warnings are skipped as well.
    return;
  }
  const uint32_t unitBits = instructionUnitBits(section);
  const uint8_t bits = bitCount();
  if (!section || !section->image) {
    if (bits == 0)
      errors->report(W_instruction_has_no_size, line);
    else
      errors->report(E_no_instruction_allocation, line);
    setLineSize(line, unitsOf(bits, unitBits));
  } else if (bits == 0) {
    errors->report(W_instruction_has_no_size, line);
  } else {
    writeEncoding(writer, *section, unitBits);
  }
  setLineCycles(line, cycles);
  if (attr) attr->issueConditionalWarnings(line);
}

void FSimple::writeEncoding(ObjectWriter& writer, Section& section, uint32_t unitBits) {
  const uint8_t bits = bitCount();
  const uint32_t units = std::max(1u, unitsOf(bits, unitBits));
  uint8_t bytes[32];
  uint32_t byteCount;
  if (bits <= 32) {
    byteCount = instructionBytes(image_, bits, units, unitBits, section.byteOrder, bytes);
  } else {
    // The image sits at the low end of the buffer: 40 bits in 16-bit units give 3 units and 6
    // bytes, of which bytes[0] stays zero. Byte k counts from the least significant, so k = 5
    // reads word(6) >> 8, which is bits 40..47.
    byteCount = std::clamp((units * unitBits + 7) / 8, 1u, 32u);
    std::fill(std::begin(bytes), std::end(bytes), 0);
    // Most significant byte first; memory order is made below.
    for (uint32_t k = 0; 8 * k < bits && k < byteCount; ++k)
      bytes[byteCount - 1 - k] = static_cast<uint8_t>(word(7 - k / 4) >> (8 * (k % 4)));
    if (section.byteOrder == Section::kLittleEndian) reverseUnits(bytes, byteCount, std::max(1u, unitBits / 8));
  }
  placeInstructionBytes(writer, section, bytes, byteCount, units, unitBits);
  if (line && line->controlState && line->controlState->listCounter > 0) {
    const uint8_t masks[32] = {};
    appendListingBytes(line, bytes, masks, byteCount);
  }
}

uint32_t instructionUnitBits(const Section* section) {
  return section && section->mauBits > 0 ? static_cast<uint32_t>(section->mauBits) : 8u;
}

// bits must be at most 32: that keeps k below 4 and the shift at 24 or less. Image 0x123456 with
// 24 bits in three 8-bit units gives 12 34 56 before any reordering.
uint32_t instructionBytes(uint32_t image, uint8_t bits, uint32_t units, uint32_t unitBits, int32_t byteOrder,
                          uint8_t (&bytes)[32]) {
  const uint32_t byteCount = std::clamp((units * unitBits + 7) / 8, 1u, 32u);
  std::fill(std::begin(bytes), std::end(bytes), 0);
  // Most significant byte first; memory order is made below.
  for (uint32_t k = 0; 8 * k < bits && k < byteCount; ++k)
    bytes[byteCount - 1 - k] = static_cast<uint8_t>(image >> (8 * k));
  if (byteOrder == Section::kLittleEndian) reverseUnits(bytes, byteCount, std::max(1u, unitBits / 8));
  return byteCount;
}

void placeInstructionBytes(ObjectWriter& writer, Section& section, const uint8_t* bytes, uint32_t byteCount,
                           uint32_t units, uint32_t unitBits) {
  const auto location = static_cast<uint32_t>(section.currentLocation());
  // The sum is made in 64 bits so that a location near the top of the 32-bit range cannot wrap and
  // pass the check.
  if (static_cast<uint64_t>(location) + unitsForBytes(byteCount, unitBits) > section.size)
    reportObjectStoreError(writer.store(), ObjectStore::kDataTooLarge);
  storeImageUnits(byteCount, bytes, kUnitMostSignificantFirst, unitBits, section.imageUnit(location));
  section.locationCounter = static_cast<int32_t>(location + units);
}

void FSimple::dump(std::ostream& out) const {
  const uint8_t bits = bitCount();
  out << "FSimple(bits = " << static_cast<unsigned>(bits) << ", data =";
  // Prints the most significant used word first: 40 bits give k = 2 and 1, hence word 6 and then
  // word 7. Zero bits print no word.
  for (uint32_t k = (bits + 31u) / 32u; k > 0; --k) {
    static const char kHex[] = "0123456789abcdef";
    uint32_t word = this->word(8 - k);
    out << ' ';
    for (int shift = 28; shift >= 0; shift -= 4) out << kHex[(word >> shift) & 0xF];
  }
  out << ")\n";
  if (attr) {
    IPAttribute::print(out, *attr);
    out << '\n';
  }
}
