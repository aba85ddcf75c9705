/*
 * Keeps results of parsed statements under a hashed shape key and rebuilds the instruction image
 * of a later statement by placing its numbers in the kept form's fields. A regime starts in judge,
 * which proves from one finished statement that other values in the same ranges would end in the
 * same form; keep then stores it with a claim on the attributes. find goes the other way: it
 * locates the entry, asks its regimes in turn and fills in the outcome. An entry matches while its
 * generation equals the table's, so stale ones stay in their slots until keep replaces them.
 */
#include "parser/ConstantShapeCache.h"

#include <cstring>
#include <utility>

#include "flow/Section.h"
#include "isa/IPAttribute.h"
#include "isa/IPInstruction.h"
#include "isa/InstructionEncoding.h"
#include "util/ControlState.h"
#include "util/StringBuffer.h"

bool ShapeRegime::within(const isa::ConstantOperandForm& form, const int64_t* values) {
  for (uint32_t i = 0; i < form.count; ++i)
    if (values[i] < form.low[i] || values[i] > form.high[i]) return false;
  return true;
}

// A single value outside a passed-over form's ranges rules that form out. With a passed-over range
// of 0 to 15 and a chosen range of 0 to 255, 40 takes the regime but 7 does not, since the earlier
// form could accept it.
bool ShapeRegime::takes(const int64_t* values) const {
  if (!attributes || !within(chosen, values)) return false;
  for (uint8_t i = 0; i < passedOverCount; ++i) {
    bool inside = true;
    for (uint32_t k = 0; k < chosen.count && inside; ++k)
      inside = values[k] >= passedOver[i][k][0] && values[k] <= passedOver[i][k][1];
    if (inside) return false;
  }
  return true;
}

// Writes out after the last field has accepted its value, so a refusal leaves out untouched. An
// operand without a field adds no bits.
bool ShapeRegime::image(const int64_t* values, uint32_t& out) const {
  uint32_t placed = 0;
  for (uint32_t i = 0; i < chosen.count; ++i) {
    uint32_t bitsOfValue = 0;
    if (chosen.fields[i] && !isa::placeConstant(*chosen.fields[i], bits, values[i], bitsOfValue)) return false;
    placed |= bitsOfValue;
  }
  out = base | placed;
  return true;
}

// The regime is filled in step by step, so its contents mean nothing after a false return.
bool ShapeRegime::judge(const std::vector<IPInstruction*>& candidates, const IPInstruction& chosen,
                        const std::vector<const MatchAlternative*>& offered, const int64_t* values, uint32_t count,
                        ShapeRegime& regime) {
  regime = ShapeRegime{};
  size_t chosenAt = 0;
  while (chosenAt < candidates.size() && candidates[chosenAt] != &chosen) ++chosenAt;
  // The forms before the chosen one must fit in passedOver, which has room for four.
  if (chosenAt == candidates.size() || chosenAt > kMostPassedOver || !chosen.encoding) return false;
  for (size_t i = 0; i < chosenAt; ++i) {
    isa::ConstantOperandForm form;
    const MatchAlternative* alternative = candidates[i]->alternative;
    if (!alternative || !isa::constantReachesOnlyItsField(*alternative, form) || form.count != count) return false;
    // The form was passed over for its ranges: values inside them may take the form.
    if (within(form, values)) return false;
    for (uint32_t k = 0; k < form.count; ++k) {
      regime.passedOver[i][k][0] = form.low[k];
      regime.passedOver[i][k][1] = form.high[k];
    }
  }
  regime.passedOverCount = static_cast<uint8_t>(chosenAt);
  if (!chosen.alternative || !isa::constantReachesOnlyItsField(*chosen.alternative, regime.chosen) ||
      regime.chosen.count != count || !within(regime.chosen, values))
    return false;
  // A form offered by the walk but not among the candidates up to the chosen one has no ranges
  // recorded here, so it must be one whose build the constants leave alone.
  for (const MatchAlternative* alternative : offered) {
    bool judged = false;
    for (size_t i = 0; i <= chosenAt && !judged; ++i) judged = candidates[i]->alternative == alternative;
    if (!judged && !isa::constantLeavesBuildAlone(*alternative)) return false;
  }
  const uint32_t image = chosen.encoding->image[7];
  regime.bits = chosen.encoding->bits;
  uint32_t mask = 0;
  for (uint32_t i = 0; i < regime.chosen.count; ++i) {
    uint32_t fieldMask = 0;
    if (regime.chosen.fields[i] && !isa::constantFieldMask(*regime.chosen.fields[i], regime.bits, fieldMask))
      return false;
    mask |= fieldMask;
  }
  // Clears the fields that the constants fill: an image of 0x1234 with a mask of 0x00F0 gives a
  // base of 0x1204.
  regime.base = image & ~mask;
  uint32_t rebuilt = 0;
  // Placing the statement's own values must give back the image that was built; otherwise the
  // constants did more than fill their fields. This calls image directly because takes would
  // refuse a regime that has no attributes yet.
  if (!regime.image(values, rebuilt) || rebuilt != image) return false;
  regime.cycles = static_cast<uint16_t>(chosen.cycles);
  return true;
}

ConstantShapeCache::~ConstantShapeCache() {
  entries_.forEach([](Entry& entry) { releaseRegimes(entry); });
}

// Resetting a regime also nulls its attributes, which marks it free and keeps the same claim from
// being released twice.
void ConstantShapeCache::releaseRegimes(Entry& entry) {
  for (ShapeRegime& regime : entry.regimes) {
    IPAttribute::release(regime.attributes);
    regime = ShapeRegime{};
  }
  entry.nextRegime = 0;
}

uint64_t ConstantShapeCache::key(const StatementText& text, const ControlState* state, const Section* section) {
  uint64_t hash = hashBytes(text.shape, text.shapeLength);
  hash ^= PlaceOrdinal::mixed(state, section);
  hash ^= hash >> 29;
  for (uint32_t i = 0; i < text.tokens.count; ++i) hash = (hash ^ text.tokens.token[i].digits) * 0xFF51AFD7ED558CCDull;
  return hash ^ (hash >> 31);
}

const ConstantShapeCache::Entry* ConstantShapeCache::entryFor(uint64_t key, const StatementText& text,
                                                              const ControlState* state,
                                                              const Section* section) const {
  // The mask works as a remainder because kSlots is a power of two. Different keys can share a
  // slot, hence the full comparison below.
  const Entry* slot = entries_.find(key & (kSlots - 1));
  if (!slot) return nullptr;
  const Entry& entry = *slot;
  const ConstantTokens& tokens = text.tokens;
  if (entry.key != key || entry.generation != generation_ || entry.state != state || entry.section != section ||
      entry.count != tokens.count || entry.textLength != text.shapeLength ||
      std::memcmp(entry.text, text.shape, text.shapeLength) != 0)
    return nullptr;
  for (uint32_t i = 0; i < tokens.count; ++i)
    if (entry.digits[i] != tokens.token[i].digits) return nullptr;
  return &entry;
}

ConstantShapeCache::Entry* ConstantShapeCache::entryFor(uint64_t key, const StatementText& text,
                                                        const ControlState* state, const Section* section) {
  return const_cast<Entry*>(std::as_const(*this).entryFor(key, text, state, section));
}

bool ConstantShapeCache::find(uint64_t key, const StatementText& text, const ControlState* state,
                              const Section* section, Outcome& out) const {
  const ConstantTokens& tokens = text.tokens;
  if (tokens.count == 0 || !text.numbersFit || text.shapeLength == 0) return false;
  const Entry* entry = entryFor(key, text, state, section);
  if (!entry) return false;
  int64_t values[ConstantTokens::kMost];
  for (uint32_t i = 0; i < tokens.count; ++i) values[i] = tokens.token[i].value;
  for (const ShapeRegime& regime : entry->regimes) {
    if (!regime.takes(values)) continue;
    // A field that refuses the value of the regime that takes it leaves the statement to
    // the walk: no later regime is asked.
    if (!regime.image(values, out.image)) return false;
    // The outcome points into the entry, so it must be used before a later keep can overwrite that
    // regime.
    out.regime = &regime;
    out.consumed = tokens.token[tokens.count - 1].end + entry->consumedAfter;
    return true;
  }
  return false;
}

bool ConstantShapeCache::keep(uint64_t key, const StatementText& text, const ControlState* state,
                              const Section* section, const ShapeRegime& regime, IPAttribute& attributes,
                              uint32_t consumed) {
  const ConstantTokens& tokens = text.tokens;
  if (tokens.count == 0 || !text.numbersFit || text.shapeLength == 0 || text.shapeLength > kStatementTextRoom)
    return false;
  const ConstantToken& last = tokens.token[tokens.count - 1];
  // Guards the unsigned subtraction below, which would wrap round.
  if (consumed < last.end) return false;
  Entry* entry = entryFor(key, text, state, section);
  if (!entry) {
    entry = &entries_.at(key & (kSlots - 1));
    releaseRegimes(*entry);
    entry->key = key;
    entry->state = state;
    entry->section = section;
    entry->generation = generation_;
    entry->count = static_cast<uint8_t>(tokens.count);
    for (uint32_t i = 0; i < tokens.count; ++i) entry->digits[i] = tokens.token[i].digits;
    entry->textLength = text.shapeLength;
    std::memcpy(entry->text, text.shape, text.shapeLength);
  }
  // Stored relative to the last number, whose length may vary: consumed 11 with an end of 9 keeps
  // 2, so a statement whose last number ends at 10 consumes 12.
  entry->consumedAfter = consumed - last.end;
  size_t free = 0;
  while (free < kRegimes && entry->regimes[free].attributes) ++free;
  // With no free place, nextRegime goes round 0, 1, 2, 0, and the claim held there is released
  // before the regime is overwritten.
  if (free == kRegimes) {
    free = entry->nextRegime;
    entry->nextRegime = static_cast<uint8_t>((free + 1) % kRegimes);
    IPAttribute::release(entry->regimes[free].attributes);
  }
  entry->regimes[free] = regime;
  entry->regimes[free].attributes = attributes.copy();
  return true;
}
