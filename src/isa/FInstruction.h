// An instruction statement that keeps every form that matched it: layout chooses one per
// offset (the smallest that fits). The node owns its candidates and, through them, the
// expression nodes made for their operands and conditions.
#pragma once

#include <cstdint>
#include <vector>

#include "flow/ExpressionValidator.h"
#include "flow/FlowNode.h"
#include "isa/FSimple.h"
#include "isa/IPInstruction.h"
#include "util/InlineVector.h"
#include "util/MemoryPools.h"

class FlowWalker;
class IPInstruction;
struct KeptErrors;
struct LeftOutForms;

class FInstruction : public FlowNode {
  VEKT_POOLED_CLASS(FInstruction)

 public:
  // Takes the candidates; they are sorted: fewer bits first, at equal width a default form
  // first.
  FInstruction(LineInfo* line, std::vector<IPInstruction*> candidates);
  ~FInstruction() override;

  void releaseData() override;
  FlowNode* clone() const override;
  void followToSection(const Section& from, Section& to) override;
  bool isInstruction() const override { return true; }
  void dump(std::ostream& out) const override;
  const char* failureText() const override;
  // Units of the chosen form at the offset, its alignment padding included; -1 while no
  // form is chosen. Cached once the section is laid out.
  int32_t computeSize(Section* section, uint32_t offset) override;
  // Aligns, encodes the chosen form into the section image and hands its relocations to
  // the object store; with no form, reports why none fits.
  void emit(ObjectWriter& writer) override;
  uint16_t getCycles() const override;
  // The layout pass's entry: mode 0 sizeInstructionInitial, 1 sizeInstructionRelax, 2
  // chooseInstructionForm; fresh forgets every earlier choice and exclusion first.
  LayoutChoice layOut(FlowWalker& walker, int32_t mode, bool fresh) override;

  // The layout's choices. Each stores the node's size in the walker's nodeSize, puts the
  // chosen form's alignment padding in padding, and returns the chosen form's index or -1.
  // With keepOffset the operands are checked at the walker's offset rather than after the
  // padding.
  //
  // Final choice without relaxation: the forms are tried from the last (the widest) back
  // and the first that fits is kept for the rest of the run.
  int chooseInstructionForm(bool keepOffset, int32_t& padding, FlowWalker& walker, bool& chosen);
  // Initial pass: the smallest form not excluded, without looking at the operands.
  int sizeInstructionInitial(bool keepOffset, int32_t& padding, FlowWalker& walker, bool& changed);
  // Relax pass: the current form stays while it fits; otherwise the smallest fitting
  // form is chosen afresh. Forms that cannot fit are excluded for good.
  int sizeInstructionRelax(bool keepOffset, int32_t& padding, FlowWalker& walker, bool& changed);
  // Back to no choice: no form excluded, every form usable.
  void forgetChoice();
  // Counts the forms left out of the list, as layout would have met them.
  void leaveOut(const LeftOutForms& forms);

  // The candidate layout chose, null before.
  IPInstruction* selectedCandidate() const {
    return selected >= 0 && static_cast<size_t>(selected) < candidates.size() ? candidates[selected] : nullptr;
  }

  // Diagnostics that layout stores when no candidate fits: a failed condition's text, or
  // another reason; null while none is kept. Few nodes ever keep one, so the texts live
  // beside the nodes, in a table of the run.
  const char* whenError() const;
  const char* otherError() const;
  // How the kept other reason ranks against the failure of another form.
  ExpressionValidator::FailureRank otherErrorRank() const;
  void setWhenError(const char* text);
  void setOtherError(const char* text, ExpressionValidator::FailureRank rank = {});

  // Owned. Nearly every statement keeps one or two forms: they live in the node.
  InlineVector<IPInstruction*, 2> candidates;
  int8_t selected = -1;
  uint8_t excludedCount = 0;  // candidates excluded for good by the relax passes
  uint8_t fixed = 0;          // the choice is final
  uint8_t keepsErrors = 0;    // the run's table holds texts of the node
  // Forms left out (leaveOut): their count in the low four bits, bit 7 once layout has
  // excluded them; the place of the first among the kept forms in the low four bits of
  // the next field, its message's number in the run's table of them (plus 1) above.
  uint8_t leftOut = 0;
  uint8_t leftOutPlace = 0;

 private:
  // The node's entry of the run's table, made when it has none.
  KeptErrors& errorsToKeep();
};

// A statement of one form of at most 32 bits, without alignment, whose one operand field
// waits for its value: layout only checks that field, as it checks the sole form of an
// FInstruction, and the node chooses, sizes, keeps and reports just as that one does. It
// keeps the image, the attribute set and the cycle count as a fixed instruction does, and
// the field and the nodes made for the candidate in the node: no candidate, encoding or
// list of them for every such statement. Its kind is the fixed instruction's: the checks
// and counts read it as one.
class FSoleForm : public FSimple {
  VEKT_POOLED_CLASS(FSoleForm)

 public:
  // Whether the statement's candidates are one form that the node can stand for.
  static bool takes(const std::vector<IPInstruction*>& candidates);
  // Takes the candidate's attribute set, its field and the claim on its nodes; the
  // candidate keeps the rest.
  FSoleForm(LineInfo* line, IPInstruction& candidate);
  ~FSoleForm() override;

  void releaseData() override;
  FlowNode* clone() const override;
  void followToSection(const Section& from, Section& to) override;
  void dump(std::ostream& out) const override;
  const char* failureText() const override;
  int32_t computeSize(Section* section, uint32_t offset) override;
  uint16_t getCycles() const override;
  LayoutChoice layOut(FlowWalker& walker, int32_t mode, bool fresh) override;
  void emit(ObjectWriter& writer) override;

 private:
  explicit FSoleForm(LineInfo* line) : FSimple(line) {}
  // Lends the node's parts to a candidate for the functions that check and encode one;
  // the node takes them back, with what those made, when the call returns.
  template <typename Use>
  auto withCandidate(Use use);
  // The node's entry of the run's table of failures, made when it has none.
  KeptErrors& errorsToKeep();
  void releaseOwn();

  OperandEncoding field_;
  CandidateNodes* nodes_ = nullptr;
  int8_t selected_ = -1;
  uint8_t excluded_ = 0;
  uint8_t fixed_ = 0;
  uint8_t count_ = 1;  // as IPInstruction::count
  uint8_t keepsError_ = 0;
};

// Checks one form for layout at the validator's place: its "when" conditions, then every
// operand field. 0 does not fit, 1 fits, 2 undecided; also left in the validator, with
// the failure's text when it is 0.
int validateInstructionForm(IPInstruction& form, ExpressionValidator& validator);

// Orders candidates for layout: fewer bits first, at equal width a default form first,
// null last.
void sortCandidates(std::vector<IPInstruction*>& candidates);

// The forms of a sorted candidate list that layout does without: forms whose "when"
// conditions already fail for certain (forms of another core) are never chosen. All
// layout takes from them is that they count among the forms, are excluded the first time
// layout looks past the chosen one, and that the first of them (with a message) then
// gives its failure's text: the node keeps that much instead of the forms.
struct LeftOutForms {
  size_t count = 0;    // forms left out
  size_t before = 0;   // forms kept in front of the first of them
  const char* message = nullptr;  // the first one's "when" message
};
// Marks keep[i] = 0 for the forms left out, from the first that fails for certain with a
// message on: only when the first form may hold (layout's first pass takes it in either
// list), no form aligns and every form has a width. Other lists keep all their forms.
LeftOutForms formsLayoutNeeds(const IPInstruction* const* candidates, size_t count, InlineVector<uint8_t, 8>& keep);
// Deletes the forms of a sorted list that layout does without and says what they were.
LeftOutForms dropFormsLayoutNeedsNot(std::vector<IPInstruction*>& candidates);
