#include "isa/FInstruction.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <unordered_map>

#include "expr/OrbaExpression.h"
#include "flow/DataEncoder.h"
#include "flow/ExpressionValidator.h"
#include "flow/FAlign.h"
#include "flow/FlowWalker.h"
#include "flow/ObjectWriter.h"
#include "flow/Section.h"
#include "isa/CandidateNodes.h"
#include "isa/IPAttribute.h"
#include "isa/IPInstruction.h"
#include "isa/InstructionEncoding.h"
#include "isa/PostEncode.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaFactory.h"
#include "util/OrbaState.h"
#include "util/RunState.h"

VEKT_POOLED_CLASS_IMPL(FInstruction, "FInstruction")

namespace {

}  // namespace

struct KeptErrors {
  const char* whenError = nullptr;
  const char* otherError = nullptr;
  ExpressionValidator::FailureRank otherRank;
};

namespace {

struct InstructionErrors {
  std::unordered_map<const FInstruction*, KeptErrors> byNode;
};

// The node's entry of a table of kept texts. An entry of a node that has gone may still
// stand at this address: a node that keeps nothing yet starts afresh.
template <typename Node>
KeptErrors& keptEntry(std::unordered_map<const Node*, KeptErrors>& table, const Node* node, uint8_t& keeps) {
  KeptErrors& kept = table[node];
  if (!keeps) kept = KeptErrors{};
  keeps = 1;
  return kept;
}

const KeptErrors* keptErrors(const FInstruction& node) {
  if (!node.keepsErrors) return nullptr;
  auto& table = runPart<InstructionErrors>().byNode;
  auto found = table.find(&node);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

const char* FInstruction::whenError() const {
  const KeptErrors* kept = keptErrors(*this);
  return kept ? kept->whenError : nullptr;
}

const char* FInstruction::otherError() const {
  const KeptErrors* kept = keptErrors(*this);
  return kept ? kept->otherError : nullptr;
}

ExpressionValidator::FailureRank FInstruction::otherErrorRank() const {
  const KeptErrors* kept = keptErrors(*this);
  return kept ? kept->otherRank : ExpressionValidator::FailureRank{};
}

const char* FInstruction::failureText() const {
  // A form chosen after others failed leaves the statement without a failure.
  if (selectedCandidate()) return nullptr;
  const KeptErrors* kept = keptErrors(*this);
  if (!kept) return nullptr;
  return kept->whenError ? kept->whenError : kept->otherError;
}

KeptErrors& FInstruction::errorsToKeep() { return keptEntry(runPart<InstructionErrors>().byNode, this, keepsErrors); }

void FInstruction::setWhenError(const char* text) {
  if (text || keepsErrors) errorsToKeep().whenError = text;
}

void FInstruction::setOtherError(const char* text, ExpressionValidator::FailureRank rank) {
  if (!text && !keepsErrors) return;
  KeptErrors& kept = errorsToKeep();
  kept.otherError = text;
  kept.otherRank = text ? rank : ExpressionValidator::FailureRank{};
}

namespace {

void sortCandidates(IPInstruction** first, IPInstruction** last) {
  auto key = [](const IPInstruction* candidate) {
    // Null last; then by width; a default form before the others of its width.
    if (!candidate) return uint32_t{0xFFFFFFFF};
    uint32_t bits = candidate->encoding ? candidate->encoding->bits : 0;
    bool preferred = candidate->attributes && candidate->attributes->isDefault;
    return bits * 2 + (preferred ? 0u : 1u);
  };
  std::stable_sort(first, last, [&](const IPInstruction* a, const IPInstruction* b) { return key(a) < key(b); });
}

}  // namespace

void sortCandidates(std::vector<IPInstruction*>& candidates) {
  sortCandidates(candidates.data(), candidates.data() + candidates.size());
}

namespace {

// The messages of the forms left out: a handful of texts of the tables for the whole run.
struct LeftOutMessages {
  std::vector<const char*> texts;
};
// The node keeps the count of forms left out, the place of the first of them and the
// number of its message in four bits each.
constexpr size_t kMostInFourBits = 15;

// The number of the message in the run's table (from 1); 0 when the table is full.
size_t leftOutMessageNumber(const char* message) {
  std::vector<const char*>& texts = runPart<LeftOutMessages>().texts;
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == message) return i + 1;
  if (texts.size() == kMostInFourBits) return 0;
  texts.push_back(message);
  return texts.size();
}

bool failsForCertain(const IPInstruction& form, const char** message) {
  return form.attributes && form.attributes->failsForCertain(message);
}

}  // namespace

LeftOutForms formsLayoutNeeds(const IPInstruction* const* candidates, size_t count, InlineVector<uint8_t, 8>& keep) {
  keep.clear();
  for (size_t index = 0; index < count; ++index) keep.push_back(1);
  LeftOutForms none;
  size_t first = count;
  const char* firstMessage = nullptr;
  for (size_t index = 0; index < count; ++index) {
    const IPInstruction* form = candidates[index];
    // Layout's first pass takes the first form of the list only while the sizes grow
    // along it: an alignment or a form of no width would let a later one win.
    if (!form || form->alignment != 0 || !form->encoding || form->encoding->bits == 0) return none;
    const char* message = nullptr;
    if (first == count && failsForCertain(*form, &message) && message) {
      first = index;
      firstMessage = message;
    }
  }
  const char* message = nullptr;
  if (first == count || first == 0 || failsForCertain(*candidates[0], &message)) return none;
  LeftOutForms left;
  left.before = first;
  left.message = firstMessage;
  for (size_t index = first; index < count; ++index) {
    if (!failsForCertain(*candidates[index], &message)) continue;
    keep[index] = 0;
    ++left.count;
  }
  if (left.count > kMostInFourBits || left.before > kMostInFourBits) return none;
  return left;
}

LeftOutForms dropFormsLayoutNeedsNot(std::vector<IPInstruction*>& candidates) {
  InlineVector<uint8_t, 8> keep;
  LeftOutForms left = formsLayoutNeeds(candidates.data(), candidates.size(), keep);
  if (left.count == 0 || leftOutMessageNumber(left.message) == 0) return LeftOutForms{};
  size_t kept = 0;
  for (size_t index = 0; index < candidates.size(); ++index) {
    if (keep[index])
      candidates[kept++] = candidates[index];
    else
      delete candidates[index];
  }
  candidates.resize(kept);
  return left;
}

FInstruction::FInstruction(LineInfo* line, std::vector<IPInstruction*> taken) : FlowNode(line, kInstruction) {
  candidates.reserve(taken.size());
  for (IPInstruction* candidate : taken) candidates.push_back(candidate);
  sortCandidates(candidates.begin(), candidates.end());
}

FInstruction::~FInstruction() { releaseData(); }

void FInstruction::releaseData() {
  for (IPInstruction* candidate : candidates) delete candidate;
  candidates.reset();
  selected = -1;
  excludedCount = 0;
  fixed = 0;
}

void FInstruction::followToSection(const Section& from, Section& to) {
  for (IPInstruction* candidate : candidates)
    if (candidate && candidate->encoding)
      for (OperandEncoding* operand : candidate->encoding->operands) moveSectionChecks(operand->expression, from, to);
}

FlowNode* FInstruction::clone() const {
  InlineVector<IPInstruction*, 2> copies;
  copies.reserve(candidates.size());
  for (const IPInstruction* candidate : candidates) copies.push_back(candidate ? candidate->copy() : nullptr);
  auto* copy = new (std::nothrow) FInstruction(line, std::vector<IPInstruction*>{});
  if (!copy) {
    for (IPInstruction* candidate : copies) delete candidate;
    return nullptr;
  }
  copy->copyBaseForClone(*this);
  // The order is kept as it is: the selected index refers to it.
  copy->candidates = std::move(copies);
  copy->selected = selected;
  copy->excludedCount = excludedCount;
  copy->fixed = fixed;
  copy->leftOut = leftOut;
  copy->leftOutPlace = leftOutPlace;
  copy->setWhenError(whenError());
  copy->setOtherError(otherError(), otherErrorRank());
  return copy;
}

void FInstruction::dump(std::ostream& out) const {
  out << "FInstruction(selected = " << static_cast<int>(selected) << ", candidates = " << candidates.size()
      << ", excluded = " << static_cast<unsigned>(excludedCount) << ", fixed = " << static_cast<unsigned>(fixed)
      << ")\n";
  for (const IPInstruction* candidate : candidates) {
    if (!candidate || !candidate->encoding) continue;
    out << "\tbits = " << static_cast<unsigned>(candidate->encoding->bits) << ", cycles = " << candidate->cycles
        << '\n';
  }
}

// ---------------------------------------------------------------------------------------
// Layout

namespace {

// The form's last validation result: 0 rejected, 1 valid, 2 undecided.
void setUsable(IPInstruction& form, uint32_t usable) { form.count = static_cast<uint8_t>(usable); }

uint32_t unitBitsOf(const Section* section) {
  return section && section->mauBits > 0 ? static_cast<uint32_t>(section->mauBits) : 8u;
}

int32_t unitsOf(const IPInstruction& form, const Section* section) {
  uint32_t bits = form.encoding ? form.encoding->bits : 0;
  uint32_t unitBits = unitBitsOf(section);
  return static_cast<int32_t>((bits + unitBits - 1) / unitBits);
}

int32_t paddingOf(const IPInstruction& form, const Section* section, uint32_t offset) {
  if (form.alignment <= 0) return 0;
  if (!section) return std::max(0, computeAlignPadding(nullptr, offset, form.alignment, false, nullptr));
  return static_cast<int32_t>(alignmentPadding(section, offset, static_cast<uint32_t>(form.alignment)));
}

// The three validators of layout, each made through the factory on first use and kept
// for the run: the final choice, the relax passes and the jump chains must not disturb
// one another's state.
enum ValidatorUse { kChooseValidator, kRelaxValidator };

struct LayoutValidators {
  ExpressionValidator* validators[2] = {nullptr, nullptr};
  ~LayoutValidators() {
    for (ExpressionValidator* validator : validators) delete validator;
  }
};

ExpressionValidator& layoutValidator(ValidatorUse use) {
  ExpressionValidator** validators = runPart<LayoutValidators>().validators;
  if (!validators[use]) validators[use] = orbaFactory()->createExpressionValidator();
  return *validators[use];
}

// The "when" conditions of the form; false, with the E122 text kept in the validator
// and the form marked rejected, when one fails.
bool conditionsHold(IPInstruction& form, ExpressionValidator& validator) {
  const char* message = nullptr;
  if (!form.attributes || form.attributes->findFirstUnsatisfiedCase(&message, true)) return true;
  validator.fail(message ? errorHandler()->formatMessage(E_when_check, message) : nullptr,
                 ExpressionValidator::kWhenFailed);
  setUsable(form, 0);
  return false;
}

// Every operand field of the form at the validator's place; stops at the first that
// cannot fit.
int validateOperands(IPInstruction& form, ExpressionValidator& validator) {
  int verdict = 1;
  if (form.encoding) {
    for (OperandEncoding* operand : form.encoding->operands) {
      operand->status[2] = 1;
      if (!operand->expression) continue;
      int answer;
      if (operand->relocFunction[0] == 0 && isa::operandNeedsRelocation(*operand, validator.section)) {
        validator.fail(nullptr, ExpressionValidator::kRelocationRefused);
        answer = 0;
      } else {
        answer = validator.validate(operand->expression, isa::validatorOperand(*operand));
      }
      operand->status[2] = static_cast<uint8_t>(answer);
      if (answer == 0) {
        verdict = 0;
        break;
      }
      if (answer == 2) verdict = 2;
    }
  }
  validator.result = verdict;
  return verdict;
}

// The widest operand field of an undecided form; 0 when one of its operands cannot fit.
uint32_t operandWidth(IPInstruction& form, const Section* section) {
  uint32_t width = 0;
  if (!form.encoding) return 0;
  for (OperandEncoding* operand : form.encoding->operands) {
    if (operand->status[2] == 0) return 0;
    if (operand->relocFunction[0] == 0 && isa::operandNeedsRelocation(*operand, section)) return 0;
    width = std::max<uint32_t>(width, isa::operandFieldWidth(*operand));
  }
  return width;
}

bool isDefaultForm(const IPInstruction& form) { return form.attributes && form.attributes->isDefault; }

// Whether a field of the form would go out as 0 because only a relocation could carry
// its value (see operandTakesUnplacedAddress).
bool writesUnplacedAddress(const IPInstruction& form, Section* section) {
  if (!form.encoding) return false;
  for (const OperandEncoding* operand : form.encoding->operands)
    if (operand && isa::operandTakesUnplacedAddress(*operand, section)) return true;
  return false;
}

// The forms as layout counts them, those left out of the list included, and how many of
// them it has excluded.
size_t formCount(const FInstruction& node) { return node.candidates.size() + (node.leftOut & 0x0F); }
size_t excludedForms(const FInstruction& node) {
  return node.excludedCount + ((node.leftOut & 0x80) ? (node.leftOut & 0x0F) : 0);
}

}  // namespace

int validateInstructionForm(IPInstruction& form, ExpressionValidator& validator) {
  if (!conditionsHold(form, validator)) return validator.result = 0;
  return validateOperands(form, validator);
}

int32_t FInstruction::computeSize(Section* section, uint32_t offset) {
  if (size > 0) return size;
  IPInstruction* form = selectedCandidate();
  if (!form) return -1;
  int32_t formSize = std::max(0, unitsOf(*form, section) + paddingOf(*form, section, offset));
  if (section && section->laidOut) size = formSize;
  return formSize;
}

uint16_t FInstruction::getCycles() const {
  const IPInstruction* form = selectedCandidate();
  return form ? static_cast<uint16_t>(form->cycles) : 0;
}

int FInstruction::chooseInstructionForm(bool keepOffset, int32_t& padding, FlowWalker& walker, bool& chosen) {
  ExpressionValidator& validator = layoutValidator(kChooseValidator);
  Section* section = walker.section;
  const auto offset = static_cast<uint32_t>(walker.offset);
  padding = 0;
  chosen = false;
  if (fixed) {
    IPInstruction* form = selectedCandidate();
    walker.nodeSize = 0;
    if (!form) return -1;
    int32_t skip = paddingOf(*form, section, offset);
    if (form->alignment > 0) padding = skip;
    walker.nodeSize = skip + unitsOf(*form, section);
    return selected;
  }
  // The widest form first: without relaxation a form must fit wherever the code ends up.
  // Forms whose operands no layout can change fit as they fit now: the smallest that
  // fits first, as relaxation takes it, so that a number takes the form it takes written
  // as a number, whatever equate or function it is written with. A form that could only
  // write 0 where an address was asked for is the last resort, and none when another
  // form failed for a reason, which is then the statement's error.
  ExprLocation here;
  here.section = section;
  here.address = offset;
  here.sectionStart = walker.previousOffset;
  bool settled = true;
  for (const IPInstruction* form : candidates)
    if (form && form->encoding)
      for (const OperandEncoding* operand : form->encoding->operands)
        settled = settled && (!operand || isa::operandSettled(*operand, here));
  const char* failure = nullptr;
  ExpressionValidator::FailureRank failureRank;
  bool failedCondition = false;
  bool passedOver = false;
  const size_t count = candidates.size();
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (size_t step = 0; step < count; ++step) {
      const size_t index = settled ? step : count - 1 - step;
      IPInstruction* form = candidates[index];
      if (!form) continue;
      int32_t skip = paddingOf(*form, section, offset);
      padding = form->alignment > 0 ? skip : 0;
      validator.init(section, keepOffset ? offset : offset + static_cast<uint32_t>(skip), walker.previousOffset);
      const int verdict = validateInstructionForm(*form, validator);
      if (verdict == 0) {
        // The widest form's failure, unless a narrower form's says more of the target.
        if (!failure || (!failedCondition && validator.message &&
                         ExpressionValidator::compareFailures(failureRank, validator.failureRank) > 0)) {
          failure = validator.message;
          failureRank = validator.failureRank;
          failedCondition = validator.failureKind == ExpressionValidator::kWhenFailed;
        }
        continue;
      }
      if (verdict == 2 && (sweep == 0 || failure) && writesUnplacedAddress(*form, section)) {
        passedOver = sweep == 1;
        continue;
      }
      walker.nodeSize = skip + unitsOf(*form, section);
      chosen = true;
      selected = static_cast<int8_t>(index);
      fixed = 1;
      return selected;
    }
  }
  if (passedOver && !whenError() && !otherError())
    failedCondition ? setWhenError(failure) : setOtherError(failure, failureRank);
  padding = 0;
  walker.nodeSize = 0;
  return -1;
}

int FInstruction::sizeInstructionInitial(bool /*keepOffset*/, int32_t& padding, FlowWalker& walker, bool& changed) {
  Section* section = walker.section;
  const auto offset = static_cast<uint32_t>(walker.offset);
  padding = 0;
  if (fixed) {
    IPInstruction* form = selectedCandidate();
    walker.nodeSize = 0;
    if (!form) return -1;
    padding = paddingOf(*form, section, offset);
    walker.nodeSize = padding + unitsOf(*form, section);
    return selected;
  }
  // Every form is assumed to fit: the relax passes find out.
  int winner = -1;
  int32_t winnerSize = 0;
  for (size_t index = 0; index < candidates.size(); ++index) {
    IPInstruction* form = candidates[index];
    if (!form || form->excluded) continue;
    int32_t formSize = unitsOf(*form, section) + paddingOf(*form, section, offset);
    if (winner < 0 || winnerSize == 0 || formSize < winnerSize) {
      winner = static_cast<int>(index);
      winnerSize = formSize;
    }
  }
  if (winner >= 0) {
    changed = true;
    padding = paddingOf(*candidates[winner], section, offset);
    walker.nodeSize = winnerSize;
  } else {
    walker.nodeSize = 0;
  }
  selected = static_cast<int8_t>(winner);
  if (excludedForms(*this) + 1u == formCount(*this)) fixed = 1;
  return winner;
}

namespace {

// Keeps the message of a rejected form: the first failed condition, or the latest other
// reason unless the one kept says more of a branch target.
void keepFailure(FInstruction& node, const ExpressionValidator& validator) {
  if (!validator.message) return;
  if (validator.failureKind == ExpressionValidator::kWhenFailed) {
    if (!node.whenError()) node.setWhenError(validator.message);
  } else if (!node.otherError() ||
             ExpressionValidator::compareFailures(node.otherErrorRank(), validator.failureRank) >= 0) {
    node.setOtherError(validator.message, validator.failureRank);
  }
}

void exclude(FInstruction& node, IPInstruction& form) {
  if (form.excluded) return;
  form.excluded = 1;
  ++node.excludedCount;
}

}  // namespace

int FInstruction::sizeInstructionRelax(bool keepOffset, int32_t& padding, FlowWalker& walker, bool& changed) {
  ExpressionValidator& validator = layoutValidator(kRelaxValidator);
  Section* section = walker.section;
  const auto offset = static_cast<uint32_t>(walker.offset);
  const bool singleForm = formCount(*this) == 1;
  padding = 0;
  changed = false;
  auto validationAddress = [&](int32_t skip) { return keepOffset ? offset : offset + static_cast<uint32_t>(skip); };

  if (IPInstruction* current = selectedCandidate()) {
    int32_t skip = paddingOf(*current, section, offset);
    padding = skip;
    validator.init(section, validationAddress(skip), walker.previousOffset);
    int verdict = validateInstructionForm(*current, validator);
    setUsable(*current, static_cast<uint32_t>(verdict));
    if (verdict == 1 || (verdict == 2 && (fixed || singleForm))) {
      walker.nodeSize = unitsOf(*current, section) + skip;
      return selected;
    }
    keepFailure(*this, validator);
    if (verdict == 0) exclude(*this, *current);
  }

  const int before = selected;
  int candidate = -1;
  int32_t candidateSize = 0;
  uint32_t candidateUsable = 0;
  // The forms left out fail where they stood, the first with its message: as a form that
  // fails, they are excluded and only a first failure of a condition is kept.
  const size_t leftOutAt = leftOut ? (leftOutPlace & 0x0F) : candidates.size() + 1;
  auto meetLeftOut = [&] {
    if ((leftOut & 0x80) || !(leftOut & 0x0F)) return;
    leftOut |= 0x80;
    const char* text = runPart<LeftOutMessages>().texts[(leftOutPlace >> 4) - 1u];
    if (!whenError()) setWhenError(errorHandler()->formatMessage(E_when_check, text));
  };
  for (size_t index = 0; index < candidates.size(); ++index) {
    if (index == leftOutAt) meetLeftOut();
    IPInstruction* form = candidates[index];
    if (!form) continue;
    setUsable(*form, 1);
    if (form->excluded) continue;
    int32_t skip = paddingOf(*form, section, offset);
    padding = skip;
    validator.init(section, validationAddress(skip), walker.previousOffset);
    int verdict = validateInstructionForm(*form, validator);
    int32_t formSize = unitsOf(*form, section) + skip;
    if (verdict == 0) {
      exclude(*this, *form);
      keepFailure(*this, validator);
      setUsable(*form, 0);
      continue;
    }
    bool wins = false;
    if (candidate < 0) {
      wins = true;
    } else if (verdict == 1) {
      if (candidateUsable == 2 || candidateSize == 0 || formSize < candidateSize)
        wins = true;
      else if (formSize == candidateSize)
        wins = !isDefaultForm(*candidates[candidate]) && isDefaultForm(*form);
    } else if (candidateUsable == 2) {
      uint32_t width = operandWidth(*form, section);
      uint32_t candidateWidth = operandWidth(*candidates[candidate], section);
      if (width != candidateWidth)
        wins = width > candidateWidth;
      else
        wins = !isDefaultForm(*candidates[candidate]) && isDefaultForm(*form);
    }
    if (wins) {
      candidate = static_cast<int>(index);
      candidateSize = formSize;
      candidateUsable = static_cast<uint32_t>(verdict);
    }
    setUsable(*form, static_cast<uint32_t>(verdict));
  }
  if (leftOutAt == candidates.size()) meetLeftOut();
  // The one form left would write 0 where the statement names an address, while the
  // others failed for a reason of their own (a jump whose target is out of reach beside
  // a form that takes the distance as a number): that reason is the statement's error.
  if (candidate >= 0 && candidateUsable == 2 && (whenError() || otherError()) &&
      excludedForms(*this) + 1u == formCount(*this) && writesUnplacedAddress(*candidates[candidate], section)) {
    exclude(*this, *candidates[candidate]);
    setUsable(*candidates[candidate], 0);
    candidate = -1;
  }

  padding = 0;
  if (candidate >= 0) {
    changed = candidate != before;
    if (candidates[candidate]->alignment > 0) padding = paddingOf(*candidates[candidate], section, offset);
    walker.nodeSize = candidateSize;
  } else {
    walker.nodeSize = 0;
  }
  selected = static_cast<int8_t>(candidate);
  if (singleForm || excludedForms(*this) + 1u == formCount(*this)) fixed = 1;
  return candidate;
}

void FInstruction::leaveOut(const LeftOutForms& forms) {
  const size_t number = forms.count ? leftOutMessageNumber(forms.message) : 0;
  if (number == 0) return;
  leftOut = static_cast<uint8_t>(forms.count);
  leftOutPlace = static_cast<uint8_t>(forms.before | (number << 4));
}

void FInstruction::forgetChoice() {
  leftOut &= 0x7F;
  for (IPInstruction* form : candidates) {
    if (!form) continue;
    form->excluded = 0;
    setUsable(*form, 1);
  }
  excludedCount = 0;
  fixed = 0;
  selected = -1;
}

FlowNode::LayoutChoice FInstruction::layOut(FlowWalker& walker, int32_t mode, bool fresh) {
  if (fresh) forgetChoice();
  LayoutChoice choice;
  int32_t padding = 0;
  bool changed = false;
  const int before = selected;
  switch (mode) {
    case 0: choice.chosen = sizeInstructionInitial(false, padding, walker, changed); break;
    case 1: choice.chosen = sizeInstructionRelax(false, padding, walker, changed); break;
    default: {
      bool chosen = false;
      choice.chosen = chooseInstructionForm(false, padding, walker, chosen);
      changed = chosen && selected != before;
      break;
    }
  }
  choice.padding = padding > 0 ? static_cast<uint32_t>(padding) : 0;
  choice.changed = changed;
  const IPInstruction* form = selectedCandidate();
  choice.usable = form ? static_cast<uint8_t>(form->count) : 0;
  return choice;
}

// ---------------------------------------------------------------------------------------
// Output

namespace {

// A layout that settles on a form before its target has a place (the largest forms at
// once) may find the form short of the target only now. When no other form of the
// statement reaches it either, the statement is told the bounds of the form that reaches
// farthest, as a statement none of whose forms fit is told in layout; null where the
// form's own bounds are the ones to tell.
const char* farthestReachText(FInstruction& node, IPInstruction& chosen, Section* section) {
  if (node.candidates.size() < 2 || !section || !chosen.encoding) return nullptr;
  bool measuresDistance = false;
  for (const OperandEncoding* operand : chosen.encoding->operands)
    measuresDistance = measuresDistance || (operand && isa::operandIsBranchDistance(*operand));
  if (!measuresDistance) return nullptr;
  ExpressionValidator& validator = layoutValidator(kChooseValidator);
  const auto at = static_cast<uint32_t>(section->currentLocation());
  validator.init(section, at, static_cast<int32_t>(at));
  if (validateInstructionForm(chosen, validator) != 0 ||
      validator.failureRank.kind != ExpressionValidator::FailureRank::kOutOfReach)
    return nullptr;
  const char* text = nullptr;
  ExpressionValidator::FailureRank rank = validator.failureRank;
  for (IPInstruction* other : node.candidates) {
    if (!other || other == &chosen) continue;
    validator.init(section, at, static_cast<int32_t>(at));
    // A form that can tell nothing here (one of another core) says nothing either way.
    const int verdict = validateInstructionForm(*other, validator);
    if (verdict == 1) return nullptr;
    if (verdict == 0 && validator.message && ExpressionValidator::compareFailures(rank, validator.failureRank) > 0) {
      text = validator.message;
      rank = validator.failureRank;
    }
  }
  return text;
}

}  // namespace

void FInstruction::emit(ObjectWriter& writer) {
  IPInstruction* form = selectedCandidate();
  ErrorHandler* errors = errorHandler();
  if (!form) {
    if (const char* text = failureText())
      errors->reportText(text, line);
    else
      errors->report(E_invalid_instruction_encoding, line);
    return;
  }
  Section* section = writer.section;
  if (form->alignment > 0 && section) {
    const char* changedText = nullptr;
    int32_t skip = computeAlignPadding(section, static_cast<uint32_t>(section->currentLocation()), form->alignment,
                                       section->flags.powerOfTwoAlignment(), &changedText);
    if (changedText) errors->reportText(changedText, line);
    if (skip > 0) insertAlignment(writer, *this, static_cast<uint32_t>(skip), kInstructionAlignmentRemark, true);
    if (static_cast<uint32_t>(form->alignment) > section->maxAlignment)
      section->maxAlignment = static_cast<uint32_t>(form->alignment);
  }
  if (form->encoding) {
    if (form->encoding->bits == 0)
      errors->report(W_instruction_has_no_size, line);
    else
      isa::encodeInstruction(writer, *form, line, farthestReachText(*this, *form, section));
    if (form->attributes) form->attributes->issueConditionalWarnings(line);
  }
  setLineCycles(line, static_cast<uint16_t>(form->cycles));
}

// ---------------------------------------------------------------------------------------
// A statement of one form with one field left to layout

VEKT_POOLED_CLASS_IMPL(FSoleForm, "FSoleForm")

namespace {

// The failures a sole form's node keeps, as an FInstruction keeps them: few nodes ever
// keep one.
struct SoleFormErrors {
  std::unordered_map<const FSoleForm*, KeptErrors> byNode;
};

}  // namespace

bool FSoleForm::takes(const std::vector<IPInstruction*>& candidates) {
  if (candidates.size() != 1) return false;
  const IPInstruction* form = candidates.front();
  return form && form->alignment == 0 && form->encoding && form->encoding->bits > 0 && form->encoding->bits <= 32 &&
         !form->encoding->image.isWide() && form->encoding->operands.size() == 1 && form->encoding->operands[0];
}

FSoleForm::FSoleForm(LineInfo* line, IPInstruction& candidate) : FSimple(line, candidate) {
  Encoding& encoding = *candidate.encoding;
  field_.copyFrom(*encoding.operands[0]);
  for (OperandEncoding* field : encoding.operands) delete field;
  encoding.operands.clear();
  nodes_ = encoding.nodes;
  encoding.nodes = nullptr;
  count_ = candidate.count;
  excluded_ = candidate.excluded;
}

FSoleForm::~FSoleForm() { releaseOwn(); }

void FSoleForm::releaseOwn() {
  field_.expression = nullptr;
  CandidateNodes::release(nodes_);
}

void FSoleForm::releaseData() {
  releaseOwn();
  FSimple::releaseData();
  selected_ = -1;
  excluded_ = 0;
  fixed_ = 0;
}

template <typename Use>
auto FSoleForm::withCandidate(Use use) {
  Encoding encoding(bits_, nullptr);
  encoding.image[7] = image_;
  encoding.operands.push_back(&field_);
  encoding.nodes = nodes_;
  IPInstruction form;
  form.encoding = &encoding;
  form.attributes = attr;
  form.cycles = cycles;
  form.count = count_;
  form.excluded = excluded_;
  auto result = use(form);
  nodes_ = encoding.nodes;
  count_ = form.count;
  encoding.operands.clear();
  encoding.nodes = nullptr;
  form.encoding = nullptr;
  form.attributes = nullptr;
  return result;
}

FlowNode* FSoleForm::clone() const {
  auto* copy = new (std::nothrow) FSoleForm(line);
  if (!copy) return nullptr;
  copy->copyBaseForClone(*this);
  copy->attr = attr ? attr->copy() : nullptr;
  copy->bits_ = bits_;
  copy->image_ = image_;
  copy->field_.copyFrom(field_);
  copy->nodes_ = nodes_ ? nodes_->retain() : nullptr;
  copy->selected_ = selected_;
  copy->excluded_ = excluded_;
  copy->fixed_ = fixed_;
  copy->count_ = count_;
  if (keepsError_) {
    const KeptErrors kept = runPart<SoleFormErrors>().byNode[this];  // the copy's entry may move the table
    copy->errorsToKeep() = kept;
  }
  return copy;
}

void FSoleForm::followToSection(const Section& from, Section& to) { moveSectionChecks(field_.expression, from, to); }

void FSoleForm::dump(std::ostream& out) const {
  out << "FSoleForm(selected = " << static_cast<int>(selected_) << ", bits = " << static_cast<unsigned>(bits_)
      << ", cycles = " << cycles << ")\n";
}

const char* FSoleForm::failureText() const {
  if (!keepsError_ || selected_ >= 0) return nullptr;
  auto& table = runPart<SoleFormErrors>().byNode;
  auto found = table.find(this);
  if (found == table.end()) return nullptr;
  return found->second.whenError ? found->second.whenError : found->second.otherError;
}

KeptErrors& FSoleForm::errorsToKeep() { return keptEntry(runPart<SoleFormErrors>().byNode, this, keepsError_); }

int32_t FSoleForm::computeSize(Section* section, uint32_t /*offset*/) {
  if (size > 0) return size;
  if (selected_ < 0) return -1;
  const auto formSize = static_cast<int32_t>((bits_ + unitBitsOf(section) - 1) / unitBitsOf(section));
  if (section && section->laidOut) size = formSize;
  return formSize;
}

uint16_t FSoleForm::getCycles() const { return selected_ >= 0 ? cycles : 0; }

FlowNode::LayoutChoice FSoleForm::layOut(FlowWalker& walker, int32_t mode, bool fresh) {
  if (fresh) {
    excluded_ = 0;
    count_ = 1;
    fixed_ = 0;
    selected_ = -1;
  }
  Section* section = walker.section;
  const auto offset = static_cast<uint32_t>(walker.offset);
  const auto units = static_cast<int32_t>((bits_ + unitBitsOf(section) - 1) / unitBitsOf(section));
  // The validator's failure, kept as FInstruction keeps it.
  auto keep = [&](const ExpressionValidator& validator) {
    if (!validator.message) return;
    KeptErrors& kept = errorsToKeep();
    if (validator.failureKind == ExpressionValidator::kWhenFailed) {
      if (!kept.whenError) kept.whenError = validator.message;
    } else {
      kept.otherError = validator.message;
    }
  };
  auto validate = [&](ExpressionValidator& validator) {
    validator.init(section, offset, walker.previousOffset);
    return withCandidate([&](IPInstruction& form) { return validateInstructionForm(form, validator); });
  };
  LayoutChoice choice;
  const int before = selected_;
  bool changed = false;
  int chosen = -2;  // the choice's index where it is not the form layout keeps
  switch (mode) {
    case 0:
      if (!fixed_) {
        selected_ = excluded_ ? -1 : 0;
        changed = selected_ >= 0;
        if (!excluded_) fixed_ = 1;
      }
      break;
    case 1:
      if (selected_ >= 0) {
        ExpressionValidator& validator = layoutValidator(kRelaxValidator);
        const int verdict = validate(validator);
        count_ = static_cast<uint8_t>(verdict);
        if (verdict != 0) break;
        keep(validator);
        excluded_ = 1;
      }
      count_ = 1;
      if (!excluded_) {
        ExpressionValidator& validator = layoutValidator(kRelaxValidator);
        const int verdict = validate(validator);
        if (verdict == 0) {
          excluded_ = 1;
          keep(validator);
          count_ = 0;
        } else {
          count_ = static_cast<uint8_t>(verdict);
        }
      }
      selected_ = excluded_ ? -1 : 0;
      // Losing the form is no change of choice: the node reports its failure.
      changed = selected_ >= 0 && selected_ != before;
      fixed_ = 1;
      break;
    default:
      // Without relaxation the form must fit where it stands; a failure keeps nothing.
      if (!fixed_) {
        ExpressionValidator& validator = layoutValidator(kChooseValidator);
        if (validate(validator) != 0) {
          selected_ = 0;
          fixed_ = 1;
          changed = selected_ != before;
        } else {
          chosen = -1;
        }
      }
      break;
  }
  if (chosen == -2) chosen = selected_;
  walker.nodeSize = chosen >= 0 ? units : 0;
  choice.chosen = chosen;
  choice.changed = changed;
  choice.usable = selected_ >= 0 ? count_ : 0;
  return choice;
}

void FSoleForm::emit(ObjectWriter& writer) {
  ErrorHandler* errors = errorHandler();
  if (selected_ < 0) {
    if (const char* text = failureText())
      errors->reportText(text, line);
    else
      errors->report(E_invalid_instruction_encoding, line);
    return;
  }
  withCandidate([&](IPInstruction& form) {
    isa::encodeInstruction(writer, form, line);
    return 0;
  });
  if (attr) attr->issueConditionalWarnings(line);
  setLineCycles(line, cycles);
}
