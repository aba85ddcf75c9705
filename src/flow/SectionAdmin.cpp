#include "flow/SectionAdmin.h"

#include <algorithm>

#include "flow/Section.h"
#include "util/OrbaState.h"

SectionAdmin::~SectionAdmin() {
  for (auto* list : {&sections_, &unlinked_})
    for (Section* section : *list) {
      if (section == runState().placeholderSection) runState().placeholderSection = nullptr;
      delete section;
    }
}

void SectionAdmin::unlink(Section* section) {
  auto found = std::find(sections_.begin(), sections_.end(), section);
  if (found == sections_.end()) return;
  sections_.erase(found);
  unlinked_.push_back(section);
  forget(section, section->getName());
  section->adminOrder = 0;
}

void SectionAdmin::registerSection(Section* section) {
  if (!section) return;
  sections_.push_back(section);
  section->adminOrder = ++taken_;
  section->sameNameBefore = nullptr;
  if (const char* name = section->getName()) {
    Section*& last = byName_[name];
    section->sameNameBefore = last;
    last = section;
  }
}

Section* SectionAdmin::lastNamed(const char* name) const {
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

void SectionAdmin::forget(Section* section, const char* name) {
  if (!name) return;
  auto found = byName_.find(name);
  if (found == byName_.end()) return;
  // A section is renamed as it is made, when it is the last of its name.
  if (found->second == section) {
    if (section->sameNameBefore)
      found->second = section->sameNameBefore;
    else
      byName_.erase(found);
  } else {
    Section* later = found->second;
    while (later->sameNameBefore && later->sameNameBefore != section) later = later->sameNameBefore;
    if (later->sameNameBefore == section) later->sameNameBefore = section->sameNameBefore;
  }
  section->sameNameBefore = nullptr;
}

void SectionAdmin::renamed(Section* section, const char* before) {
  if (section->adminOrder == 0) return;
  forget(section, before);
  const char* name = section->getName();
  if (!name) return;
  Section*& last = byName_[name];
  if (!last || last->adminOrder < section->adminOrder) {
    section->sameNameBefore = last;
    last = section;
    return;
  }
  Section* later = last;
  while (later->sameNameBefore && later->sameNameBefore->adminOrder > section->adminOrder)
    later = later->sameNameBefore;
  section->sameNameBefore = later->sameNameBefore;
  later->sameNameBefore = section;
}
