/*
 * Decides whether an operand's expression may stand in an instruction form. The answer is 1 when
 * the value fits, 0 when it is refused, and 2 when it stays undecided or only breaks a warning
 * range. init sets the position being assembled, which every later reading measures from, so it
 * has to come before validate. validate copies the operand's conditions into members, picks a
 * check from the outermost call of the expression, and the checks share those members and end in a
 * test of condition bits where a number is known. A refusal may also leave a message and a rank,
 * by which compareFailures weighs two refusals.
 */
#include "flow/ExpressionValidator.h"

#include "util/ErrorHandler.h"
#include "util/OrbaState.h"
#include "util/RunSettings.h"
#include "util/WrapArithmetic.h"
#include "expr/LinearValue.h"
#include "expr/OrbaExpression.h"
#include "expr/ValuePlace.h"
#include "flow/Symbol.h"
#include "expr/TEBinary.h"
#include "expr/TEError.h"
#include "expr/TEFunction.h"
#include "expr/TEInteger.h"
#include "expr/functions.h"
#include "flow/RangeTexts.h"
#include "flow/Section.h"

namespace {

// The first word is the low half. Words after the second are ignored, and an empty vector gives 0.
uint64_t low64(const std::vector<uint32_t>& words) {
  uint64_t value = 0;
  if (!words.empty()) value = words[0];
  if (words.size() > 1) value |= static_cast<uint64_t>(words[1]) << 32;
  return value;
}

bool isCall(const OrbaExpression* expression) {
  if (!expression) return false;
  uint32_t kind = expression->getKind();
  return kind == EK_function || kind == EK_tricoreFunction;
}

// The -1 for null or for anything but a call sends the switches in validate to their default
// branch.
int32_t callCode(const OrbaExpression* expression) {
  return isCall(expression) ? static_cast<const TEFunction*>(expression)->code() : -1;
}

// The integer value of a call's argument; false when it has none.
bool integerArgument(const OrbaExpression* call, int32_t index, int64_t& value) {
  // On this return value is left as it was. Callers that ignore the result therefore set it to 0
  // first, and a missing argument counts as 0.
  if (!call || call->getArgumentCount() <= index) return false;
  OrbaExpression* argument = call->getArgument(index);
  OrbaExpression* evaluated = argument ? argument->evaluate() : nullptr;
  if (!evaluated || evaluated->isError()) return false;
  uint32_t kind = evaluated->getKind();
  if (kind != EK_integer && kind != EK_string) return false;
  return exprargs::integerValue(evaluated, value) == nullptr;
}

// How many times the value halves while it is above 1: log2 of a power of two.
int halvings(int64_t value) {
  // 16384 gives 14. A number that is no power of two rounds down, so 1000 gives 9, and 1, 0 and
  // negative values give 0.
  int count = 0;
  while (value > 1) {
    value >>= 1;
    ++count;
  }
  return count;
}

const char* rangeText(int64_t low, int64_t high) { return rangeTexts().text(low, high); }

}  // namespace

// Leaves result, failureKind and the range members alone: validate resets the first two for each
// operand and sets the range when it meets a range call.
void ExpressionValidator::init(Section* where, uint32_t at, int32_t previous) {
  section = where;
  address = at;
  previousOffset = previous;
  message = nullptr;
  failureRank = FailureRank{};
}

int ExpressionValidator::validate(OrbaExpression* expression, const Operand& operand) {
  result = 1;
  message = nullptr;
  failureKind = kNoFailure;
  failureRank = FailureRank{};
  // A missing expression counts as accepted.
  if (!expression) return result;
  // The vectors keep their capacity from one operand to the next.
  mask.assign(operand.maskWords, operand.maskWords + (operand.maskWords ? operand.conditionWords : 0));
  // Null words leave the vector empty, which checkConditionBits reads as no condition at all.
  pattern.assign(operand.bitWords, operand.bitWords + (operand.bitWords ? operand.conditionWords : 0));
  transform = operand.transform;
  transformContext = operand.transformContext;
  line = operand.line;
  absoluteTarget = operand.absoluteTarget;

  if (expression->isError()) {
    fail(errorHandler()->formatMessage(E_invalid_expression, TEError::kindText(expression)), kValueError);
    return result;
  }
  if (checkType(expression, operand.acceptedTypes, operand.acceptedCount) == 0) return result = 0;

  switch (callCode(expression)) {
    case FN_INPAGE: result = checkInPage(expression); break;
    case FN_RANGE:
    case FN_WRANGE: {
      int64_t low = 0;
      int64_t high = 0;
      integerArgument(expression, 1, low);
      integerArgument(expression, 2, high);
      // The bounds must be stored before the inner check runs, because checkRange, checkPcRelative
      // and maskedWithinRange read them from the members.
      rangeLow = low;
      rangeHigh = high;
      // With this set, a value outside the range is answered with 2 and no range message instead
      // of being refused.
      warnOnly = callCode(expression) == FN_WRANGE ? 1 : 0;
      OrbaExpression* checked = expression->getArgumentCount() > 0 ? expression->getArgument(0) : nullptr;
      switch (callCode(checked)) {
        case FN_INPAGE: result = checkInPage(checked); break;
        case FN_PCREL: result = checkPcRelative(checked); break;
        case FN_PAGESIZE: {
          int64_t page = 0;
          integerArgument(checked, 1, page);
          pageSize = page;
          result = checkRange(checked->getArgumentCount() > 0 ? checked->getArgument(0) : nullptr);
          break;
        }
        default:
          // The member outlives one operand, so a page size left by an earlier check would
          // otherwise reduce this value too.
          pageSize = 0;
          result = checkRange(checked);
          break;
      }
      break;
    }
    default: result = checkValue(expression); break;
  }
  return result;
}

// Both paths give 2, so the test for 0 in validate lets every operand through to the value checks.
int ExpressionValidator::checkType(OrbaExpression* /*expression*/, const uint32_t* /*acceptedTypes*/,
                                   uint32_t acceptedCount) {
  const RunSettings* settings = runState().orbaOptions;
  if (!settings || !settings->typeChecking || acceptedCount == 0) return 2;
  // The expression language gives every operand the neutral type code, and a neutral
  // type passes whatever the operand accepts.
  return 2;
}

bool ExpressionValidator::sectionIsAbsolute(const Section* candidate) const {
  return candidate && candidate->hasAddress;
}

ExprLocation ExpressionValidator::here() const {
  ExprLocation location;
  location.section = section;
  location.address = address;
  // Where this position stood in the previous pass: a label not yet placed in this
  // pass is estimated at its previous offset plus the distance the code before it has
  // grown since. Without that, a forward jump behind a grown jump measured its target
  // short and was refused.
  location.sectionStart = previousOffset;
  return location;
}

// Tries the reading as a location first. If that fails, valueOf initialises the value again, so
// nothing half read is carried over.
bool ExpressionValidator::targetValueOf(OrbaExpression* target, ExprValue& value) {
  value.init();
  if (readingLocationValue(target, value, here())) return true;
  return valueOf(target, value);
}

// A null expression succeeds with the value as init left it. On an error the value's own text is
// preferred to the general message.
bool ExpressionValidator::valueOf(OrbaExpression* expression, ExprValue& value) {
  value.init();
  if (!expression) return true;
  const ExprLocation location = here();
  bool error = false;
  expression->getValue(value, location, error);
  if (!error) return true;
  fail(value.errorText ? value.errorText
                       : errorHandler()->formatMessage(E_invalid_expression, TEError::kindText(static_cast<uint32_t>(ERR_generic), nullptr)),
       kValueError);
  return false;
}

bool ExpressionValidator::maskedWithinRange(OrbaExpression* expression) const {
  // A mask or a remainder bounds the result whatever the label's value turns out to be.
  int32_t op = expression->getKind() == EK_binary ? expression->getOperator() : 0;
  if (op != OP_bitAnd && op != OP_remainder) return false;
  // Either side of an AND can be the mask, but only the right side of a remainder is the divisor,
  // so the loop skips the left one there.
  for (int32_t side = op == OP_remainder ? 1 : 0; side < 2; ++side) {
    OrbaExpression* operand = expression->getArgument(side);
    OrbaExpression* evaluated = operand ? operand->evaluate() : nullptr;
    if (!evaluated || evaluated->getKind() != EK_integer) continue;
    int64_t m = evaluated->getInteger();
    if (op == OP_bitAnd) {
      // True for an unbroken run of ones from bit 0: 0xFF & 0x100 is 0, while 0xF0 & 0xF1 is not.
      // Only such a mask makes m the largest result with every smaller value possible, so 0xFF
      // fits a range of 0 to 255.
      bool lowOnes = m >= 0 && (static_cast<uint64_t>(m) & (static_cast<uint64_t>(m) + 1)) == 0;
      if (lowOnes && rangeLow <= 0 && m <= rangeHigh) return true;
    } else if (rangeLow <= 0 && m <= rangeHigh + 1) {
      return true;
    }
  }
  return false;
}

int ExpressionValidator::rangeFailure() {
  if (warnOnly) return 2;
  fail(rangeText(rangeLow, rangeHigh), failureKind);
  failureRank.kind = FailureRank::kPlainRange;
  return 0;
}

// Needs rangeLow, rangeHigh, warnOnly and pageSize to be set by validate. A label in a section
// with a fixed address counts as a number, its offset; other labels can pass only through a mask
// or remainder that bounds them.
int ExpressionValidator::checkRange(OrbaExpression* expression) {
  int answer = 2;
  ExprValue value;
  if (!expression) return 2;
  if (!valueOf(expression, value)) {
    failureKind = kRangeError;
    return 0;
  }
  bool number = false;
  int64_t v = 0;
  if (value.kind == ExprValue::kAbsolute && value.known) {
    number = true;
    v = value.value;
  } else if (value.kind == ExprValue::kRelative && value.known && sectionIsAbsolute(value.section)) {
    number = true;
    v = value.offset;
  }
  if (number) {
    // The reduction comes before both tests, so range and condition bits see the place within the
    // page: 0x12345 with a page of 0x4000 becomes 0x2345. Zero means no page and must not reach
    // the division.
    if (pageSize != 0) v %= pageSize;
    answer = v >= rangeLow && v <= rangeHigh ? checkConditionBits(v) : rangeFailure();
  } else if (maskedWithinRange(expression)) {
    answer = 1;
  } else if (value.kind == ExprValue::kAbsolute || value.kind == ExprValue::kRelative) {
    // The kind is known but the number is not, so the range can be neither confirmed nor refused.
    answer = 2;
  } else if (expression->getKind() == EK_tricoreFunction) {
    answer = undecidedResult();
  } else {
    answer = expression->countSymbolReferences() == 0 ? 0 : 2;
  }
  if (answer != 1 && failureKind != kNoFailure) failureKind = kRangeError;
  return answer;
}

// The address that page and distance checks measure from: the current address plus the call's
// third argument, which counts as 0 when it has no integer value.
int64_t ExpressionValidator::referenceAddress(OrbaExpression* call) {
  OrbaExpression* offsetArgument = call->getArgumentCount() > 2 ? call->getArgument(2) : nullptr;
  int64_t offset = 0;
  if (sectionIsAbsolute(section) && section->baseExpression() && offsetArgument) {
    // A section at a fixed address measures from its start address plus the offset.
    OrbaExpression* sum = foldBinaryOperation(OP_add, section->baseExpression(), offsetArgument);
    TEBinary* made = nullptr;
    if (!sum) sum = made = new TEBinary(OP_add, section->baseExpression(), offsetArgument);
    OrbaExpression* simplified = sum ? sum->evaluate() : nullptr;
    if (simplified && simplified->getKind() == EK_integer) offset = simplified->getInteger();
    // Only a node built here is released, not a folded sum, and only after the offset has been
    // read, since the simplified result may belong to it.
    if (made) releaseTempExpression(made);
  } else {
    integerArgument(call, 2, offset);
  }
  return signExtend32(wrapAdd(address, offset));
}

int ExpressionValidator::checkInPage(OrbaExpression* call) {
  int answer = 2;
  ExprValue value;
  OrbaExpression* target = call->getArgumentCount() > 0 ? call->getArgument(0) : nullptr;
  if (!valueOf(target, value)) return 0;
  int64_t page = 0;
  integerArgument(call, 3, page);
  pageSize = page;
  // The shift turns an address into a page number. A page of 0x4000 gives 14; a page of 0 or 1
  // gives 0, and then whole addresses are compared.
  const int shift = halvings(static_cast<int32_t>(page));
  bool compare = false;
  int64_t targetValue = 0;
  if (value.kind == ExprValue::kRelative && value.section && value.section == section) {
    if (!sectionIsAbsolute(section)) {
      // A relocatable section stays within one page when the linker keeps it there.
      answer = section->pageSize > 0 && section->pageSize <= page ? 1 : 0;
    } else if (value.known) {
      compare = true;
      targetValue = value.offset;
    }
  } else if (value.kind == ExprValue::kRelative) {
    // A known place in another section is refused, while an unknown one stays open.
    answer = value.known ? 0 : 2;
  } else if (value.kind == ExprValue::kAbsolute && value.known && sectionIsAbsolute(section)) {
    // A plain number can be compared only if this section has a fixed address; otherwise the
    // answer remains 2.
    compare = true;
    targetValue = value.value;
  }
  if (compare) {
    int64_t targetPage = targetValue >> shift;
    int64_t referencePage = referenceAddress(call) >> shift;
    // With a shift of 14, 0x8123 and 0xBFFE are both page 2, but 0xC000 is page 3. The condition
    // bits are tested on the page number, not on the address.
    answer = targetPage != referencePage ? 0 : checkConditionBits(targetPage);
  }
  if (answer != 1 && failureKind != kNoFailure) failureKind = kValueError;
  return answer;
}

int ExpressionValidator::checkPcRelative(OrbaExpression* call) {
  ExprValue value;
  OrbaExpression* target = call->getArgumentCount() > 0 ? call->getArgument(0) : nullptr;
  if (!targetValueOf(target, value)) return 0;
  int64_t targetValue = 0;
  if (value.kind == ExprValue::kRelative) {
    // Another section's distance is the linker's to check.
    if (!value.known || value.section != section) return 2;
    targetValue = value.offset;
  } else if (value.kind == ExprValue::kAbsolute) {
    // Without a fixed address for this section there is no distance to a plain number, so the
    // target is refused.
    if (!sectionIsAbsolute(section) || !value.known) return 0;
    targetValue = value.value;
  } else {
    return 0;
  }
  int64_t distance = signExtend32(wrapSub(targetValue, referenceAddress(call)));
  int64_t width = 0;
  integerArgument(call, 3, width);
  if (width != 0) {
    const int k = halvings(width);
    // With k at 0 the shift by k - 1 below would be negative, which is undefined.
    if (k > 0) {
      bool bit = (static_cast<uint64_t>(distance) >> (k - 1)) & 1;
      // Takes the shorter way round an address space of the given width, for distances smaller
      // than it. With width 256, 255 has bit 7 set and becomes -1, and -200 has it clear and
      // becomes 56.
      if ((distance > 0 && bit) || (distance < 0 && !bit))
        distance ^= static_cast<int64_t>(~uint64_t{0} << k);
    }
  }
  if (distance >= rangeLow && distance <= rangeHigh) {
    const int answer = checkConditionBits(distance);
    // Set after checkConditionBits has recorded its failure, so that compareFailures can tell a
    // misplaced target from one that is too far away.
    if (answer == 0) failureRank.kind = FailureRank::kOddTarget;
    return answer;
  }
  if (warnOnly) return 2;
  // Off the grid the field counts in, the target is wrong for every form, near or far:
  // that is what the statement is told, not a reach no form could help with.
  if (checkConditionBits(distance) == 0) {
    failureRank.kind = FailureRank::kOddTarget;
    return 0;
  }
  message = rangeText(rangeLow, rangeHigh);
  failureRank.kind = FailureRank::kOutOfReach;
  // The span of the range, 255 for -128 to 127. Subtracting as unsigned keeps extreme bounds from
  // overflowing.
  failureRank.reach = static_cast<uint64_t>(rangeHigh) - static_cast<uint64_t>(rangeLow);
  return 0;
}

// A positive answer favours the fresh failure, a negative one the kept failure, and 0 neither. An
// odd target outranks the other ranked kinds; between two targets out of reach the wider span
// wins, so 65535 beats 255.
int ExpressionValidator::compareFailures(const FailureRank& kept, const FailureRank& fresh) {
  if (kept.kind == FailureRank::kUnranked || fresh.kind == FailureRank::kUnranked) return 0;
  const bool keptOdd = kept.kind == FailureRank::kOddTarget;
  const bool freshOdd = fresh.kind == FailureRank::kOddTarget;
  if (keptOdd || freshOdd) return static_cast<int>(freshOdd) - static_cast<int>(keptOdd);
  if (kept.kind != FailureRank::kOutOfReach || fresh.kind != FailureRank::kOutOfReach) return 0;
  return fresh.reach > kept.reach ? 1 : fresh.reach < kept.reach ? -1 : 0;
}

int ExpressionValidator::checkValue(OrbaExpression* expression) {
  ExprValue value;
  if (!(absoluteTarget ? targetValueOf(expression, value) : valueOf(expression, value))) return 0;
  // A value that is not yet a known number is accepted here, without a test of its condition bits.
  if (value.kind != ExprValue::kAbsolute || !value.known) return 1;
  return checkConditionBits(value.value);
}

int ExpressionValidator::checkConditionBits(int64_t value) {
  if (mask.empty() || pattern.empty()) return 1;
  if (transform) {
    // A node of its own: the transform may keep or change it, the shared ones must not.
    OrbaExpression* transformed = transform(transformContext, new TEInteger(value));
    OrbaExpression* evaluated = transformed ? transformed->evaluate() : nullptr;
    // What the transform cannot turn into an integer is for other checks to judge.
    if (!evaluated || evaluated->getKind() != EK_integer) return 1;
    // Replaces only the local copy, so the caller's range or page comparison still works with the
    // untransformed value.
    value = evaluated->getInteger();
  }
  // With mask 3 and pattern 0, 8 passes and 6 fails because 6 & 3 is 2. Only the low 64 bits of
  // mask and pattern take part.
  if ((static_cast<uint64_t>(value) & low64(mask)) == low64(pattern)) return 1;
  fail(errorHandler()->formatMessage(E_incompatible_instruction_expression), kConditionBitsFailed);
  return 0;
}
