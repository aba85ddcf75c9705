// Turning a chosen instruction form into bytes of the section image: the opcode with
// the bits of every operand whose value is known, stored in the section's byte order;
// every operand whose value is left to the linker becomes a relocation of the object
// store. Also the per-operand questions layout asks while it chooses a form.
#pragma once

#include <cstdint>

#include "flow/ExpressionValidator.h"

class IPAttribute;
class IPInstruction;
class ObjectWriter;
class OperandEncoding;
class OrbaExpression;
class Section;
struct ExprLocation;
struct LineInfo;

namespace isa {

// The relocation type of a field that holds an absolute jump or call target (ja, jla,
// calla, fcalla).
constexpr uint32_t kAbsoluteTargetRelocation = 4;

// The numbers a jump's target may be without being cut to 32 bits: 32 bits read signed
// or unsigned.
constexpr int64_t kLowestWholeTarget = INT32_MIN;
constexpr int64_t kHighestWholeTarget = UINT32_MAX;

// Whether a number given as a jump's target lies beyond those: the jump reaches the
// address of its low 32 bits, and encoding it warns (W298).
constexpr bool targetBeyond32Bits(int64_t address) {
  return address < kLowestWholeTarget || address > kHighestWholeTarget;
}

// Whether the operand's value must go to the object file as a relocation (it refers to
// a symbol that only the linker places). Memoised in the operand.
bool operandNeedsRelocation(OperandEncoding& operand, const Section* section);

// Whether the operand would put an address of a section placed at no address into a field
// that has no relocation to carry it: the field can only go out as 0, with E139, in a
// relocatable object and in an absolute file alike. A distance within the section is not
// such an address.
bool operandTakesUnplacedAddress(const OperandEncoding& operand, Section* section);

// The number of instruction bits the operand's fields cover.
uint8_t operandFieldWidth(const OperandEncoding& operand);
// Whether the field holds a distance the form measures from its own place to a target
// (a jump's, a call's or a loop's), checked against the field's reach.
bool operandIsBranchDistance(const OperandEncoding& operand);

// What the validator needs of the operand: its accepted types, condition bits and value
// function.
ExpressionValidator::Operand validatorOperand(const OperandEncoding& operand);

// Whether no layout can change what the operand holds, asked at the place where the
// instruction stands: no value, a number that names no symbol (an equate of a number
// names none), or a known number whose places are all final (a place of a section laid
// out or without instructions, or one the walk has passed), measured from no place of
// the code.
bool operandSettled(const OperandEncoding& operand, const ExprLocation& location);

// The expression a relocation carries: without the range check around it, and without
// the page or distance check under that.
OrbaExpression* stripRangeWrapper(OrbaExpression* expression);
// The relocation type that a @HIS/@LO/@LOS half calls for in a form of the given
// opcode format; the expression then is the half's argument. Otherwise both stay.
OrbaExpression* refineRelocationKind(OrbaExpression* expression, uint32_t& relocationType,
                                     const IPAttribute* attributes);

// Whether an operand of the form is a constant, fixed before layout and link, that the
// validator refuses: no layout can choose the form then.
bool constantOperandRulesOut(IPInstruction& form, Section* section, ExpressionValidator& validator);

// Encodes the form at the current location of the writer's section and advances its
// location counter by the form's units. E253 for a section without image, E139 for a
// value that no relocation can carry, W220/W221 for a value outside @WRANGE bounds, E287
// for missed condition bits, W298 for a jump target that is a number beyond 32 bits, all
// at the line. A jump target out of the form's reach is told with `reachText` when one is
// given (the bounds of the statement's farthest form), else with the form's own bounds.
void encodeInstruction(ObjectWriter& writer, IPInstruction& form, LineInfo* line, const char* reachText = nullptr);
// As encodeInstruction for a form whose one operand with a value is `targetField`, given
// that value as the field holds it: no expression is evaluated. False, with nothing
// written, where the general way must judge the value (no image, a condition refused).
bool encodeWithTargetValue(ObjectWriter& writer, IPInstruction& form, uint32_t targetField, int64_t value,
                           LineInfo* line);
// The form's bits as one word with `field` holding value (its low bits, as the field takes
// them), for a form of 16 or 32 bits whose field lies inside them; false for any other.
bool formWordWithField(const IPInstruction& form, uint32_t field, int64_t value, uint32_t& word);

}  // namespace isa
