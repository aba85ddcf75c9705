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
  order_.erase(section);
}

void SectionAdmin::registerSection(Section* section) {
  if (!section) return;
  size_t order = order_.size() + unlinked_.size();
  sections_.push_back(section);
  order_[section] = order;
  if (const char* name = section->getName()) byName_[name].push_back({order, section});
}

Section* SectionAdmin::lastNamed(const char* name) const {
  auto found = byName_.find(name);
  return found == byName_.end() || found->second.empty() ? nullptr : found->second.back().section;
}

void SectionAdmin::forget(Section* section, const char* name) {
  if (!name) return;
  auto found = byName_.find(name);
  if (found == byName_.end()) return;
  std::vector<Named>& named = found->second;
  // A section is renamed as it is made, when it is the last of its name.
  for (size_t index = named.size(); index-- > 0;)
    if (named[index].section == section) {
      named.erase(named.begin() + static_cast<std::ptrdiff_t>(index));
      break;
    }
  if (named.empty()) byName_.erase(found);
}

void SectionAdmin::renamed(Section* section, const char* before) {
  auto order = order_.find(section);
  if (order == order_.end()) return;
  forget(section, before);
  const char* name = section->getName();
  if (!name) return;
  std::vector<Named>& named = byName_[name];
  auto at = std::upper_bound(named.begin(), named.end(), order->second,
                             [](size_t made, const Named& entry) { return made < entry.order; });
  named.insert(at, {order->second, section});
}
