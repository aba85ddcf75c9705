/*
 * Carries out section declarations and switches for a source line by writing the line's section
 * and flags, with one remembered section in the run state for the way back. Switches by name and
 * to a nameless section save the line's section before overwriting it, and returning uses up what
 * was saved. New sections are registered with the section admin before their type and attributes
 * are applied.
 */
#include "parser/SectionOperations.h"

#include <string>

#include "flow/FReset.h"
#include "flow/Section.h"
#include "flow/SectionAdmin.h"
#include "parser/LineFlags.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaFactory.h"
#include "util/OrbaState.h"
#include "util/StringBuffer.h"
#include "util/RunState.h"

namespace {

struct PreviousSection {
  Section* previousSlot = nullptr;
};
PreviousSection& previousSectionState() { return runPart<PreviousSection>(); }

void markSwitch(LineInfo* line, Section* section) {
  line->flags[1] |= lineflag::kSectionSwitched | lineflag::kSectionDirective;
  line->section = section;
}

void giveAddress(Section* section, OrbaExpression* address) {
  if (!address) return;
  section->setAddress(address);
  section->hasAddress = 1;
}

}  // namespace

Section* previousSection() { return previousSectionState().previousSlot; }

void setPreviousSection(Section* section) { previousSectionState().previousSlot = section; }

bool declareSection(LineInfo* line, const char* name, int32_t typeCode,
                    const std::vector<SectionAttribute>& attributes, OrbaExpression* address) {
  Section* section = orbaFactory()->createSection(line, name);
  sectionAdmin()->registerSection(section);
  giveAddress(section, address);
  applySectionDeclaration(*section, typeCode, attributes, line, name);
  line->flags[1] |= lineflag::kSectionDirective;
  return true;
}

bool selectSection(LineInfo* line, const char* name, int32_t resetToken) {
  Section* found = sectionAdmin()->lastNamed(name);
  if (!found) {
    errorHandler()->report(E_section_name_invalid, line, name);
    return false;
  }
  // Saved before markSwitch overwrites the line's section, and only once the lookup has succeeded,
  // so an unknown name leaves the slot as it was.
  previousSectionState().previousSlot = line->section;
  markSwitch(line, found);
  if (resetToken != 0) resetMaxSection(found, line);
  return true;
}

void resetMaxSection(Section* section, LineInfo* line) {
  // A section without the attribute gets only a warning: selectSection has already switched to it
  // and still returns true.
  if (section->flags.isMax()) {
    section->addNode(new FReset(line), true);
    return;
  }
  errorHandler()->report(W_section_attribute_ignored, line, section->getName(), "MAX", "RESET");
}

bool selectPreviousSection(LineInfo* line, const char* directive) {
  Section* placeholder = placeholderSection();
  if (line->section == placeholder) {
    errorHandler()->report(E_no_section, line, directive);
    return false;
  }
  // A switch made while the placeholder was current saved the placeholder, which counts as nothing
  // to return to.
  if (!previousSectionState().previousSlot || previousSectionState().previousSlot == placeholder) {
    errorHandler()->report(E_no_previous_section, line);
    return false;
  }
  markSwitch(line, previousSectionState().previousSlot);
  // After switches through A, B and C the slot holds B; returning empties it, so a second return
  // in a row is an error and never reaches A.
  previousSectionState().previousSlot = nullptr;
  return true;
}

bool openNamelessSection(LineInfo* line, OrbaExpression* address, int32_t typeCode,
                         const std::vector<SectionAttribute>& attributes) {
  previousSectionState().previousSlot = line->section;
  Section* section = orbaFactory()->createSectionFromName(line);
  sectionAdmin()->registerSection(section);
  giveAddress(section, address);
  if (typeCode != 0) {
    applySectionDeclaration(*section, typeCode, attributes, line, "<nameless section>");
    const char* kindPrefix = section->flags.isCode() ? ".text." : section->flags.isData() ? ".data." : nullptr;
    if (kindPrefix) {
      const char* before = section->getName();
      section->setName(stringBuffer()->intern((std::string(kindPrefix) + before).c_str()));
      // The section was registered under its generated name, so the admin is handed that name
      // along with the renamed section.
      sectionAdmin()->renamed(section, before);
    }
  }
  markSwitch(line, section);
  return true;
}
