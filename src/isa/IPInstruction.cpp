/*
 * Builds, fills, copies and measures the candidate encodings of an instruction. An Encoding starts
 * from its opcode template; addOperand then either ORs a constant's bits straight into the image
 * or queues an OperandEncoding that keeps what is needed to do so later. Image bit p lies in word
 * 7 - p / 32 at shift p % 32, and the code here relies on that throughout. Operand bits are only
 * ORed in, so a field must still be 0 in the image when its value arrives. Runs that fail a range
 * check end in encodingFault, which does not return.
 */
#include "isa/IPInstruction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "expr/OrbaExpression.h"
#include "flow/Section.h"
#include "isa/CandidateNodes.h"
#include "isa/IPAttribute.h"
#include "isa/InstructionEncoding.h"
#include "isa/PostEncode.h"
#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "util/RunState.h"

VEKT_POOLED_CLASS_IMPL(OperandEncoding, "OperandEncoding")
VEKT_POOLED_CLASS_IMPL(Encoding, "Encoding")
VEKT_POOLED_CLASS_IMPL(IPInstruction, "IPInstruction")


void encodingFault(int line, const char* text) {
  errorHandler()->reportWithoutLocation(S_should_not_happen, "IPInstruction", line, text);
  // The handler ends the program on an internal error; stop here should it ever return.
  std::abort();
}


// ---------------------------------------------------------------------------------------

OperandEncoding::OperandEncoding(OrbaExpression** value, const OperandTransform* transforms, uint32_t fieldCount,
                                 const OperandMapping* fields, const FieldConstant* mask,
                                 const FieldConstant* expectValue, uint32_t code1, uint32_t code2, uint32_t code3,
                                 bool flag, PostEncodeCallback postEncode, LineInfo* line)
    : expression(value ? *value : nullptr),
      callback(postEncode),
      context(line),
      mask(mask),
      expect(expectValue),
      relocFunction{static_cast<uint8_t>(code1), static_cast<uint8_t>(code2), static_cast<uint8_t>(code3)},
      transformFlag(flag ? 1 : 0) {
  for (uint32_t i = 0; i < fieldCount; ++i)
    mapping.push_back(OperandMapping{fields[i].length, fields[i].source, fields[i].destination});
  // A null list gives no values. Codes keep the order of their first appearance, so 5, 3, 5 is
  // stored as 5, 3.
  for (const OperandTransform* t = transforms; t && t->kind != OperandTransform::kEnd; ++t) {
    if (t->kind != transform::kValueCode) continue;
    uint32_t code = static_cast<uint32_t>(t->a);
    if (std::find(values.begin(), values.end(), code) == values.end()) values.push_back(code);
  }
}

// Encoding::copy fills a default-made record through this, since copy construction is deleted. A
// member added to the class has to be added here too, or copied candidates lose it.
void OperandEncoding::copyFrom(const OperandEncoding& other) {
  expression = other.expression;
  context = other.context;
  mask = other.mask;
  expect = other.expect;
  std::copy(other.relocFunction, other.relocFunction + 3, relocFunction);
  callback = other.callback;
  transformFlag = other.transformFlag;
  std::copy(other.status, other.status + 3, status);
  marker = other.marker;
  values = other.values;
  mapping = other.mapping;
}

// Works in two steps through per-bit tables: image position to value bit, then value bit to new
// position. With the run {length 4, source 0, destination 8} and the triple {length 4, source 8,
// destination 20}, positions 8..11 hold value bits 0..3, which go to 20..23, giving the run {4, 0,
// 20}. Value bits that no triple picks up drop out of the mapping; if two triples pick up the same
// bit, the later one wins.
void OperandEncoding::remapBits(uint32_t count, const OperandMapping* triples) {
  // Where each sub-encoding bit came from, and where each value bit goes.
  int16_t sourceOfBit[kImageBits];
  int16_t targetOfBit[kImageBits];
  std::fill(std::begin(sourceOfBit), std::end(sourceOfBit), -1);
  for (const OperandMapping& run : mapping) {
    if (run.destination + run.length > kImageBits) encodingFault(__LINE__, "operand run outside the encoding");
    for (uint32_t i = 0; i < run.length; ++i)
      sourceOfBit[run.destination + i] = static_cast<int16_t>(run.source + i);
  }
  // The old runs now live on in sourceOfBit, so the list can be rebuilt in place.
  mapping.clear();
  std::fill(std::begin(targetOfBit), std::end(targetOfBit), -1);
  for (uint32_t t = 0; t < count; ++t) {
    const OperandMapping& triple = triples[t];
    if (triple.source + triple.length > kImageBits || triple.destination + triple.length > kImageBits)
      encodingFault(__LINE__, "operand run outside the encoding");
    for (uint32_t i = 0; i < triple.length; ++i) {
      // -1 marks a position that this operand does not fill, such as an opcode bit inside the
      // triple; it moves nothing.
      int32_t from = sourceOfBit[triple.source + i];
      if (from >= 0) targetOfBit[from] = static_cast<int16_t>(triple.destination + i);
    }
  }
  uint32_t p = 0;
  while (p < kImageBits) {
    if (targetOfBit[p] < 0) {
      ++p;
      continue;
    }
    // Joins neighbouring value bits as long as their targets are neighbours too. Targets 20, 21,
    // 22, 23, 30, 31 for bits 0..5 become the runs {4, 0, 20} and {2, 4, 30}.
    uint32_t k = 1;
    while (p + k < kImageBits && targetOfBit[p + k] == targetOfBit[p] + static_cast<int32_t>(k)) ++k;
    mapping.push_back(
        OperandMapping{static_cast<uint8_t>(k), static_cast<uint8_t>(p), static_cast<uint8_t>(targetOfBit[p])});
    p += k;
  }
}

// ---------------------------------------------------------------------------------------

namespace {

bool isNarrowImage(uint32_t bits) { return bits != 0 && bits <= EncodingImage::kNarrowBits; }

}  // namespace

// The heap words are zeroed because fields are later ORed into them. A width of 0 counts as wide.
EncodingImage::EncodingImage(uint32_t bits) {
  if (isNarrowImage(bits)) return;
  uint32_t* words = new uint32_t[kWords]();
  std::memcpy(slots_, &words, sizeof words);
  wide_ = 1;
}

EncodingImage::~EncodingImage() {
  if (wide_) delete[] heapWords();
}

uint32_t* EncodingImage::heapWords() const {
  uint32_t* words;
  std::memcpy(&words, slots_, sizeof words);
  return words;
}

void EncodingImage::outsideNarrowImage() { encodingFault(__LINE__, "image word outside the encoding"); }

void EncodingImage::assign(const EncodingImage& other) {
  for (uint32_t i = 0; i < kWords; ++i) {
    uint32_t word = other[i];
    // Zero words above the low two are skipped for a narrow image, since even writing 0 there
    // would raise S901. A nonzero one is let through on purpose and ends in that error instead of
    // being lost.
    if (wide_ || i >= kWords - 2 || word != 0) (*this)[i] = word;
  }
}

// Compares the words as they read, so a narrow and a wide image with the same bits are equal.
bool EncodingImage::operator==(const EncodingImage& other) const {
  for (uint32_t i = 0; i < kWords; ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}

// A template of more than two words forces a wide image whatever the width, because a narrow one
// has no room for the third word. A width of 256 is stored in `bits` as 0, which the range checks
// read as 256 again.
Encoding::Encoding(uint32_t width, const OpcodeTemplate* opcode)
    : image(opcode && opcode->count > 2 ? 0 : width), bits(static_cast<uint8_t>(width)) {
  uint32_t words = opcode ? std::min<uint32_t>(opcode->count, 7) : 0;
  // The last word copied lands in word 7, the lowest bits: a two-word template puts words[1] in
  // word 7 and words[0] in word 6.
  for (uint32_t i = 0; i < words; ++i) image[7 - i] = opcode->words[words - 1 - i];
}

Encoding::~Encoding() {
  for (OperandEncoding* field : operands) delete field;
  CandidateNodes::release(nodes);
}

Encoding* Encoding::copy() const {
  // The image's form is copied, not derived from `bits`: a 32-bit encoding can be wide because of
  // its template. Passing 0 makes the twin wide, and the true width is set afterwards.
  auto* result = new Encoding(image.isWide() ? 0 : bits, nullptr);
  result->bits = bits;
  result->image.assign(image);
  for (const OperandEncoding* field : operands) {
    auto* twin = new OperandEncoding();
    twin->copyFrom(*field);
    result->operands.push_back(twin);
  }
  result->nodes = nodes != nullptr ? nodes->retain() : nullptr;
  return result;
}

bool Encoding::bit(uint32_t position) const {
  if (position >= kImageBits) return false;
  // Position 37, for example, is bit 5 of word 6.
  return (image[7 - position / 32] >> (position % 32)) & 1u;
}

// Takes what the inline test in orBits turns away: empty runs, runs using value bits above 31,
// runs crossing an image word, and runs out of range.
void Encoding::orBitsAcrossWords(uint64_t value, uint32_t length, uint32_t source, uint32_t destination) {
  uint32_t width = bits ? bits : kImageBits;
  // An empty run is accepted before the range check, so its positions do not matter.
  if (length == 0) return;
  if (source + length > 64 || destination + length > width)
    encodingFault(__LINE__, "operand field outside the encoding");
  // Length 64 needs its own mask, since shifting a 64-bit value by 64 is undefined.
  uint64_t field = (value >> source) & (length == 64 ? ~0ull : ((1ull << length) - 1));
  if (destination % 32 + length <= 32) {
    image[7 - destination / 32] |= static_cast<uint32_t>(field) << (destination % 32);
    return;
  }
  uint32_t t = destination;
  uint32_t remaining = length;
  while (remaining) {
    // Each pass fills up to the next word boundary, low bits first. For the 12-bit field 0xABC at
    // destination 28, the first pass puts 0xC into bits 28..31 of word 7 and the second puts 0xAB
    // into bits 0..7 of word 6.
    uint32_t run = std::min(remaining, 32 - t % 32);
    uint32_t part = static_cast<uint32_t>(field & ((run == 32) ? 0xFFFFFFFFull : ((1ull << run) - 1)));
    image[7 - t / 32] |= part << (t % 32);
    field >>= run;
    t += run;
    remaining -= run;
  }
}

void Encoding::orImageBits(const Encoding& from, uint32_t length, uint32_t source, uint32_t destination) {
  uint32_t width = bits ? bits : kImageBits;
  if (source + length > kImageBits || destination + length > width)
    encodingFault(__LINE__, "operand field outside the encoding");
  // Only set bits are written; a 0 in the source leaves the target bit as it was.
  for (uint32_t i = 0; i < length; ++i)
    if (from.bit(source + i)) image[7 - (destination + i) / 32] |= 1u << ((destination + i) % 32);
}

void Encoding::addOperand(LineInfo* line, uint32_t fieldCount, const OperandMapping* fields, OrbaExpression* value,
                          const OperandTransform* transforms, const FieldConstant* mask,
                          const FieldConstant* expectValue, uint32_t code1, uint32_t code2, uint32_t code3,
                          bool transformFlag, PostEncodeCallback callback) {
  // Without a value nothing is written or queued, so the template's bits stand.
  if (!value) return;
  bool now = value->getKind() == EK_integer && !callback && !transformFlag;
  // An absolute target that the field cuts to 32 bits is left to the encoder, which tells
  // of the cut as it does for a jump's distance.
  if (now && code1 == isa::kAbsoluteTargetRelocation && isa::targetBeyond32Bits(value->getInteger())) now = false;
  // The constraint is tested only when both constants are of kind 1. With mask 3 and expected
  // value 0, the value 8 is written now, while 6 gives 2 and is queued.
  if (now && mask && expectValue && mask->kind == 1 && expectValue->kind == 1)
    now = (static_cast<uint32_t>(value->getInteger()) & mask->value) == expectValue->value;
  if (!now) {
    operands.push_back(new OperandEncoding(&value, transforms, fieldCount, fields, mask, expectValue, code1, code2,
                                           code3, transformFlag, callback, line));
    return;
  }
  // Sections of this assembler have 8-bit units, so value bit k is buffer bit k.
  uint64_t bitsOfValue = static_cast<uint64_t>(value->getInteger());
  for (uint32_t i = 0; i < fieldCount; ++i) orBits(bitsOfValue, fields[i].length, fields[i].source, fields[i].destination);
}

// ---------------------------------------------------------------------------------------

IPInstruction::~IPInstruction() {
  // Copies hold claims of their own on the nodes they share with this candidate.
  delete encoding;
  IPAttribute::release(attributes);
}

IPInstruction* IPInstruction::copy() const {
  auto* result = new IPInstruction();
  result->excluded = excluded;
  result->count = count;
  result->encoding = encoding != nullptr ? encoding->copy() : nullptr;
  result->cycles = cycles;
  result->alignment = alignment;
  result->alternative = alternative;
  result->attributes = attributes != nullptr ? attributes->copy() : nullptr;
  return result;
}

// The result depends on the offset, so it must be asked again when the instruction moves. At
// offset 6 of a section without a base address, alignment 4 and a 16-bit encoding give 2 + 2 = 4
// units.
int64_t IPInstruction::size(const Section* section, uint32_t offset) const {
  int64_t skip = 0;
  if (alignment >= 1) {
    const char* text = nullptr;
    skip = std::max<int32_t>(0, computeAlignPadding(section, offset, alignment, false, &text));
  }
  int64_t units = 0;
  if (encoding) {
    int32_t unit = static_cast<int32_t>(addressUnitBits(section));
    // Rounds up to whole units: 12 bits take (12 + 7) / 8 = 2.
    int32_t computed = (static_cast<int32_t>(encoding->bits) + unit - 1) / unit;
    if (computed > 0) units = computed;
  }
  return skip + units;
}

uint32_t addressUnitBits(const Section*) {
  // Sections are made with 8-bit units; a width of its own joins the section record later.
  return 8;
}

int32_t alignPaddingAt(int64_t address, int32_t alignment, bool powerOfTwo, const char** text) {
  if (alignment < 1) return 0;
  int64_t a = alignment;
  if (powerOfTwo) {
    int64_t p = 1;
    while (p < a) p *= 2;
    // A power above the i32 range cannot be an alignment of this section.
    if (p > INT32_MAX) return -1;
    // Alignment 6 becomes 8, so address 10 is padded by 6 units to 16. An alignment that is
    // already a power of two leaves `text` untouched.
    if (p != a) {
      if (text) *text = errorHandler()->formatMessage(W_invalid_2k_align, static_cast<uint64_t>(p));
      a = p;
    }
  }
  // The remainder is taken non-negative, so that addresses below 0 pad forward too.
  int64_t r = ((address % a) + a) % a;
  return r == 0 ? 0 : static_cast<int32_t>(a - r);
}

int32_t computeAlignPadding(const Section* section, uint32_t offset, int32_t alignment, bool powerOfTwo,
                            const char** text) {
  // The base counts only once it is a known integer; until then the padding is reckoned from the
  // section's start.
  int64_t address = offset;
  if (section && section->hasAddress && section->baseExpression() &&
      section->baseExpression()->getKind() == EK_integer)
    address += section->baseExpression()->getInteger();
  return alignPaddingAt(address, alignment, powerOfTwo, text);
}
