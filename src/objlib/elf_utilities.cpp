/*
 * Gives the ELF writer and the library's clients an in-place table sort, access to the record
 * arrays of a writer context, and reads of single properties from the object store. The store
 * reads take bare file and section or symbol ids, build the handle themselves and hand results
 * back through out pointers. The private helpers sectionOf and sectionWord keep a failed lookup
 * (1) apart from an unset property (-1). The context functions append to or pop from the vectors
 * of the context, so a record's address lasts only until its array changes.
 */
#include "objlib/elf_utilities.h"

#include <utility>

#include "objlib/elf_context.h"
#include "objlib/elf_symtab.h"
#include "objlib/exprlib.h"
#include "objlib/ios_file_props.h"
#include "objlib/ios_idtable.h"
#include "objlib/ios_image.h"
#include "objlib/ios_pool.h"
#include "objlib/ios_section.h"
#include "objlib/ios_symbol.h"

namespace {

// A part that has shrunk to 14 items or fewer is no longer split; the exchange sort finishes it.
constexpr uint32_t kExchangeSortLimit = 15;

void exchangeSort(void** items, uint32_t count, ElfItemCompare compare) {
  // The bound is written as i + 1 < count because count - 1 would wrap around for an empty range.
  // After pass i, slot i holds the smallest of the items from i on.
  for (uint32_t i = 0; i + 1 < count; ++i)
    for (uint32_t j = i + 1; j < count; ++j)
      if (compare(items[i], items[j]) > 0) std::swap(items[i], items[j]);
}

// Quicksort with the middle item as pivot; the recursion goes into the smaller side
// so its depth stays logarithmic whatever the input order.
void quickSort(void** items, uint32_t count, ElfItemCompare compare) {
  while (count >= kExchangeSortLimit) {
    // The pivot waits in slot 0 while the rest is partitioned, and last marks the end of the run
    // of smaller items. With pivot 5 in front of 2 8 3, the loop leaves 5 2 3 8 with last at 2,
    // and the closing swap gives 3 2 5 8.
    std::swap(items[0], items[count / 2]);
    uint32_t last = 0;
    for (uint32_t i = 1; i < count; ++i)
      if (compare(items[i], items[0]) < 0) std::swap(items[++last], items[i]);
    std::swap(items[0], items[last]);
    // The pivot is now in its final place and belongs to neither side, so each round shrinks the
    // range even when all keys are equal.
    uint32_t below = last, above = count - last - 1;
    if (below < above) {
      quickSort(items, below, compare);
      items += last + 1;
      count = above;
    } else {
      quickSort(items + last + 1, above, compare);
      count = below;
    }
  }
  exchangeSort(items, count, compare);
}

template <typename Record>
int takeRecord(std::vector<Record>& records, Record** record, uint32_t* index) {
  // push_back may move the whole array, so code that goes on to take more records has to keep the
  // index, not the address.
  records.push_back(Record{});
  if (record != nullptr) *record = &records.back();
  if (index != nullptr) *index = static_cast<uint32_t>(records.size() - 1);
  return 0;
}

// The section by file and section id; lookups follow redirections.
int sectionOf(uint32_t file_id, uint32_t section_id, IosSection** record, IosErrorCode* error) {
  // Any nonzero status becomes 1, so a failed lookup cannot pass for the -1 that stands for an
  // unset property.
  return ios_get_section(IosHandle{file_id, section_id}, record, error) != 0 ? 1 : 0;
}

// A section word whose given value means unset: -1 without a code.
int sectionWord(uint32_t file_id, uint32_t section_id, uint32_t IosSection::*field,
                uint32_t unset, uint32_t* word, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (sectionOf(file_id, section_id, &record, error) != 0) return 1;
  // For an unset word neither the out value nor the error code is touched.
  if (record->*field == unset) return -1;
  if (word != nullptr) *word = record->*field;
  return 0;
}

}  // namespace

// Orders the first highest_id slots, and leaves a table alone whose highest_id exceeds its
// capacity. Only the pointers move, so a slot position noted before the sort may lead to another
// item afterwards.
void elf_table_sort(IdTable* table, ElfItemCompare compare) {
  if (table == nullptr || compare == nullptr || table->highest_id > table->capacity) return;
  quickSort(table->slots, table->highest_id, compare);
}

int expr_value_to_u64(const ExprNode* node, uint64_t* value) {
  if (node == nullptr) return 1;
  const unsigned char* bytes = expr_value_bytes(node);
  uint64_t result = 0;
  uint32_t width = node->context->int_width;
  for (uint32_t index = 0; index < 8 && index < width; ++index)
    result |= uint64_t{bytes[index]} << (8 * index);
  // The low 64 bits are stored before the upper bytes are examined, so the caller receives them
  // even when the result is 1.
  if (value != nullptr) *value = result;
  for (uint32_t index = 8; index < width; ++index) {
    if (bytes[index] != 0) {
      node->context->error = 2;
      return 1;
    }
  }
  return 0;
}

int elf_create_string_tables(ElfContext* context, ObjLibErrorClass* error) {
  if (context == nullptr) return elf_fail(error, OBJLIB_ERR_INTERNAL);
  elf_new_string_table(context, &context->section_names);
  // The index is stored in 16 bits; the writer calls this before any section takes a header, which
  // keeps it small.
  context->e_shstrndx = static_cast<uint16_t>(context->section_names.header_index);
  elf_new_string_table(context, &context->symbol_names);
  return 0;
}

int elf_next_section_record(ElfContext* context, ElfSectionHeader** record, uint32_t* index) {
  if (context == nullptr) return 1;
  return takeRecord(context->section_headers, record, index);
}

int elf_next_program_record(ElfContext* context, ElfProgramHeader** record, uint32_t* index) {
  if (context == nullptr) return 1;
  return takeRecord(context->program_headers, record, index);
}

int elf_drop_last_program_record(ElfContext* context, const ElfProgramHeader* record,
                                 ObjLibErrorClass* error) {
  // Comparing addresses proves that the record is still the last one, so popping cannot remove a
  // record taken later.
  if (context == nullptr || context->program_headers.empty() ||
      &context->program_headers.back() != record)
    return elf_fail(error, OBJLIB_ERR_INTERNAL);
  context->program_headers.pop_back();
  return 0;
}

uint32_t elf_record_set_word3(uint32_t* record, uint32_t value) {
  if (record != nullptr) record[3] = value;
  return value;
}

void elf_list_free(IosCountedList* list) {
  if (list == nullptr) return;
  IosListNode* node = list->head;
  while (node != nullptr) {
    // The link is read before the node goes back to its pool, since the node may not be touched
    // after that.
    IosListNode* next = node->next;
    pool_free(node, sizeof(IosListNode));
    node = next;
  }
  pool_free(list, sizeof(IosCountedList));
}

int elf_section_image_entry(uint32_t file_id, uint32_t section_id, uint32_t table,
                            uint32_t index, uint32_t* offset, uint32_t* units,
                            ExprNode** expression, int64_t* addend, uint32_t* type,
                            IosErrorCode* error) {
  IosSection* record = nullptr;
  if (sectionOf(file_id, section_id, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  // Starts cleared, so an expression entry, which fills only three fields, reports type 0 and no
  // addend. The outs are written after the last check, so a failure leaves them unchanged.
  IosRelocEntry entry{};
  if (table == ELF_IMAGE_RELOCATIONS) {
    if (ios_image_get_entry(record->image, index, &entry, error) != 0) return 1;
  } else if (table == ELF_IMAGE_EXPRESSIONS) {
    IosExprEntry found{};
    if (ios_image_get_entry_a(record->image, index, &found, error) != 0) return 1;
    entry.offset = found.offset;
    entry.units = found.units;
    entry.expression = found.expression;
  } else {
    return ios_fail(error, IOS_ERR_INTERNAL);
  }
  // The term alone would read as the whole value.
  if (expression != nullptr && addend == nullptr && entry.has_addend != 0) return ios_fail(error, IOS_ERR_INTERNAL);
  if (offset != nullptr) *offset = entry.offset;
  if (units != nullptr) *units = entry.units;
  if (expression != nullptr) *expression = entry.expression;
  if (addend != nullptr) *addend = entry.has_addend != 0 ? entry.addend : 0;
  if (type != nullptr) *type = entry.type;
  return 0;
}

int elf_section_image_count(uint32_t file_id, uint32_t section_id, uint32_t* count,
                            IosErrorCode* error) {
  return ios_section_image_count_b(IosHandle{file_id, section_id}, count, error);
}

int elf_section_get_number(uint32_t file_id, uint32_t section_id, uint32_t* number,
                           IosErrorCode* error) {
  // The unset mark here is not 0, so a section numbered 0 is reported as having a number.
  return sectionWord(file_id, section_id, &IosSection::number, IOS_NUMBER_UNSET, number, error);
}

int elf_section_get_info_word(uint32_t file_id, uint32_t section_id, uint32_t* word,
                              IosErrorCode* error) {
  // The info word is the section's alignment field, with 0 read as unset.
  return sectionWord(file_id, section_id, &IosSection::alignment, 0, word, error);
}

int elf_section_get_attr_word(uint32_t file_id, uint32_t section_id, uint32_t* word,
                              IosErrorCode* error) {
  return sectionWord(file_id, section_id, &IosSection::attributes, 0, word, error);
}

int elf_section_get_marker(uint32_t file_id, uint32_t section_id, uint32_t* marker,
                           IosErrorCode* error) {
  return ios_section_get_marker_flag(IosHandle{file_id, section_id}, marker, error);
}

int elf_file_get_misrac(uint32_t file_id, const char** text, IosErrorCode* error) {
  return ios_file_get_misrac_text(file_id, text, error);
}

int elf_symbol_by_index(IosHandle* symbol, IosErrorCode* error, uint32_t file_id,
                        uint32_t index) {
  IosHandle entered{};
  // Preset so that a lookup failing without a code of its own is reported as an internal error,
  // not as a missing symbol.
  IosErrorCode code = IOS_ERR_INTERNAL;
  if (ios_symbol_find_by_slot(file_id, index, &entered, &code) != 0) {
    if (code != IOS_ERR_NO_EXPRESSION_SYMBOL) return ios_fail(error, code);
    return ios_unset(error);
  }
  IosSymbol* record = nullptr;
  if (ios_get_symbol(entered, &record, nullptr) != 0) return ios_unset(error);
  // The ids come from the record that was reached, not from the handle that was entered, so an
  // alias yields its target.
  if (symbol != nullptr) *symbol = IosHandle{record->file_id, record->symbol_id};
  return 0;
}
