// The administration of all sections of the run, in creation order.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "flow/FlowIterator.h"

class Section;

class SectionAdmin {
 public:
  // Walks a copy of the section list taken when the iterator is made: sections made
  // during the walk are not visited.
  class SectionIter : public ForwardIterator<Section*> {
   public:
    explicit SectionIter(const std::vector<Section*>& sections) : sections_(sections) {}
    void first() override { index_ = 0; }
    void next() override { ++index_; }
    bool isDone() const override { return index_ >= sections_.size(); }
    Section* current() const override { return sections_[index_]; }

   private:
    std::vector<Section*> sections_;
    size_t index_ = 0;
  };

  SectionAdmin() = default;
  // Deletes every section.
  ~SectionAdmin();
  SectionAdmin(const SectionAdmin&) = delete;
  SectionAdmin& operator=(const SectionAdmin&) = delete;

  // Appends the section; the administration owns it from now on. Null is ignored.
  void registerSection(Section* section);
  // The caller deletes the iterator.
  SectionIter* createIterator() const { return new SectionIter(sections_); }
  const std::vector<Section*>& sections() const { return sections_; }
  // Takes the section out of the list; it is no longer visited, and is still
  // deleted with the administration.
  void unlink(Section* section);
  // The section of the list made last among those named `name`, or null: found by
  // name, not by a walk of the list, since a source may name thousands of sections.
  Section* lastNamed(const char* name) const;
  // The section, of the list, has been given another name; `before`: the one it had.
  void renamed(Section* section, const char* before);
  // Makes the index of names anew from the list, after many sections took new names.
  void indexNames();
  // Sections of a name passed over to place a renamed one among them, counted for the
  // tests of what renaming costs.
  uint64_t namesWalked() const { return namesWalked_; }

  // The sequence of sections the section directives keep.
  std::deque<Section*> directiveSections;
  // Set after the parse when the source brings debug sections of its own; the
  // object output then takes the debug information from them.
  bool hllDebugInfoPresent = false;

 private:
  // Takes the section out of the index of its name.
  void forget(Section* section, const char* name);
  // Puts the section in the index of its name, as the one made last.
  void indexLast(Section* section);

  std::vector<Section*> sections_;
  std::vector<Section*> unlinked_;
  // The section of the list made last of each name; the others of the name follow from
  // it, by Section::sameNameBefore (and back by sameNameAfter), in the order they were
  // made. The keys view names interned for the run.
  std::unordered_map<std::string_view, Section*> byName_;
  uint32_t taken_ = 0;
  uint64_t namesWalked_ = 0;
};
