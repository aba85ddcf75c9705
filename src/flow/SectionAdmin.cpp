/*
 * Keeps the run's sections in a list in creation order, with a chain of same-named sections beside
 * it, and owns them even after they leave the list. Registration appends to both; unlinking takes
 * a section out of both but holds it for deletion. A rename moves the section to another chain, so
 * whoever changes a name must report the old one through renamed, or rebuild the index.
 */
#include "flow/SectionAdmin.h"

#include <algorithm>

#include "flow/Section.h"
#include "util/OrbaState.h"

SectionAdmin::~SectionAdmin() {
  for (auto* list : {&sections_, &unlinked_})
    for (Section* section : *list) {
      // Cleared first, so that the run state keeps no pointer to a deleted section.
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
  // Zero marks a section outside the list, which renamed leaves alone; registration hands out
  // orders from 1.
  section->adminOrder = 0;
}

void SectionAdmin::registerSection(Section* section) {
  if (!section) return;
  sections_.push_back(section);
  section->adminOrder = ++taken_;
  indexLast(section);
}

void SectionAdmin::indexLast(Section* section) {
  section->sameNameBefore = nullptr;
  section->sameNameAfter = nullptr;
  if (const char* name = section->getName()) {
    Section*& last = byName_[name];
    section->sameNameBefore = last;
    if (last) last->sameNameAfter = section;
    last = section;
  }
}

void SectionAdmin::indexNames() {
  byName_.clear();
  for (Section* section : sections_) indexLast(section);
}

Section* SectionAdmin::lastNamed(const char* name) const {
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

void SectionAdmin::forget(Section* section, const char* name) {
  if (!name) return;
  auto found = byName_.find(name);
  if (found == byName_.end()) return;
  Section* before = section->sameNameBefore;
  Section* after = section->sameNameAfter;
  if (before) before->sameNameAfter = after;
  if (after) {
    after->sameNameBefore = before;
  } else if (found->second == section) {
    // The entry falls back to the section before, or goes when none is left, so the index holds no
    // null entries.
    if (before)
      found->second = before;
    else
      byName_.erase(found);
  }
  section->sameNameBefore = nullptr;
  section->sameNameAfter = nullptr;
}

void SectionAdmin::renamed(Section* section, const char* before) {
  const char* name = section->getName();
  if (section->adminOrder == 0 || std::string_view(name ? name : "") == std::string_view(before ? before : ""))
    return;
  forget(section, before);
  if (!name) return;
  Section*& last = byName_[name];
  if (!last || last->adminOrder < section->adminOrder) {
    section->sameNameBefore = last;
    if (last) last->sameNameAfter = section;
    last = section;
    return;
  }
  // Placed among those of its new name by when it was made. A directive renames the
  // section it has just made, the last: the walk is for any other.
  Section* later = last;
  // With orders 2, 5 and 9 under the new name, a section of order 4 walks from 9 to 5 and goes in
  // between 2 and 5.
  while (later->sameNameBefore && later->sameNameBefore->adminOrder > section->adminOrder) {
    ++namesWalked_;
    later = later->sameNameBefore;
  }
  section->sameNameBefore = later->sameNameBefore;
  section->sameNameAfter = later;
  if (later->sameNameBefore) later->sameNameBefore->sameNameAfter = section;
  later->sameNameBefore = section;
}
