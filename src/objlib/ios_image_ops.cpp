/*
 * Creates, resizes, fills, hashes and deletes section images, and reads their entry tables. A call
 * first resolves a section or image id to its record, either with ios_get_section or, in the raw
 * variants, straight from the file's id table, and then works on the image's segments or tables.
 * Segments hold 2^21 units except for a shorter last one, and they go without a buffer until
 * something needs it, so sizing an image costs little memory. Growing and shrinking keep the
 * segments contiguous from unit 0. Failures return nonzero and put a code in the optional error
 * argument.
 */
#include "objlib/ios_image_ops.h"

#include <cstdlib>
#include <cstring>

#include "objlib/expr_eval.h"
#include "objlib/exprlib.h"
#include "objlib/ios_admin.h"
#include "objlib/ios_idtable.h"
#include "objlib/ios_pool.h"
#include "objlib/ios_section.h"
#include "objlib/ios_segment_units.h"

namespace {


// Segments needed for a size: the last one holds ((size - 1) mod 2^21) + 1 units,
// never 0, so a size that is a multiple of 2^21 keeps its full last segment.
uint32_t segmentsFor(uint32_t size) {
  // The size 0 is tested first because size - 1 would wrap. A size of 2^21 gives 1 segment and
  // 2^21 + 1 gives 2.
  return size == 0 ? 0 : ((size - 1) >> IOS_SEGMENT_SHIFT) + 1;
}
// The size must not be 0, which would come out as a full segment. For 2^21 + 5 the result is 5.
uint32_t lastSegmentUnits(uint32_t size) { return ((size - 1) & IOS_SEGMENT_MASK) + 1; }


int imageOfSection(IosHandle section, IosImage** image, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  return ios_get_image(record->image, image, error);
}

// Like imageOfSection, but takes the section record straight from the id table.
int imageOfSectionRaw(uint32_t file_id, uint32_t section_id, IosImage** image,
                      IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_section_lookup_raw(file_id, section_id, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  return ios_get_image(record->image, image, error);
}

// Copies one entry out of the table that the member pointer selects. Entry must be the type stored
// there, because its size is the step between entries. The copy takes no reference on an
// expression it names, so it is borrowed from the image. With a null entry the call just checks
// the index.
template <typename Entry>
int entryAt(IosImage* image, IosArray IosImage::*table, uint32_t index, Entry* entry,
            IosErrorCode* error) {
  auto* found = static_cast<Entry*>(ios_array_at(&(image->*table), sizeof(Entry), index));
  if (found == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  if (entry != nullptr) *entry = *found;
  return 0;
}

// The image pointer is read only after the lookup has run.
int countOf(int found, IosImage* const* image, IosArray IosImage::*table, uint32_t* count) {
  // The compiler may evaluate the arguments of a call in either order, so a record passed by value
  // could be read while still null. Passing its address puts the read here, after the status is
  // known to be 0.
  if (found != 0) return 1;
  if (count != nullptr) *count = ((*image)->*table).count;
  return 0;
}

// Releases what the image owns but not its record, which the caller gives back to the pool. The
// expression references have to go before the arrays that hold them.
void freeImage(IosImage* image) {
  for (uint32_t index = 0; index < image->segments.count; ++index)
    std::free(ios_segment_at(image, index)->buffer);
  for (uint32_t index = 0; index < image->expressions.count; ++index)
    expr_release(static_cast<IosExprEntry*>(
                     ios_array_at(&image->expressions, sizeof(IosExprEntry), index))
                     ->expression);
  for (uint32_t index = 0; index < image->relocations.count; ++index)
    expr_release(static_cast<IosRelocEntry*>(
                     ios_array_at(&image->relocations, sizeof(IosRelocEntry), index))
                     ->expression);
  // The term table holds references of its own besides those of the relocation entries, so it is
  // released separately.
  ios_image_release_terms(image);
  IosArray* arrays[] = {&image->segments, &image->expressions, &image->relocations,
                        &image->pairs_b,  &image->pairs_c,     &image->zero_ranges,
                        &image->plain_ranges};
  for (IosArray* array : arrays) ios_array_free(array);
}

// Appends segments of the width covering [from, to), reading as 0 until written.
int appendSegments(IosImage* image, uint32_t mau_size, uint64_t from, uint64_t to,
                   IosErrorCode* error) {
  // Callers pass from as a multiple of 2^21. Covering 0 to 2^21 + 5 makes one segment of 2^21
  // units and one of 5. The counter has 64 bits so that stepping past the last segment cannot
  // wrap. After a failed push, the segments already added stay in the array.
  for (uint64_t first = from; first < to; first += IOS_SEGMENT_UNITS) {
    auto* segment = static_cast<IosSegment*>(ios_array_push(&image->segments, sizeof(IosSegment)));
    if (segment == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
    uint64_t left = to - first;
    *segment = IosSegment{static_cast<uint32_t>(first),
                          static_cast<uint32_t>(left < IOS_SEGMENT_UNITS ? left : IOS_SEGMENT_UNITS),
                          static_cast<uint8_t>(mau_size), nullptr};
  }
  return 0;
}

}  // namespace

// Finds a section record by its plain ids, without going through ios_get_section. A file without a
// section table gives the same error as an unknown id.
int ios_section_lookup_raw(uint32_t file_id, uint32_t section_id, IosSection** record,
                           IosErrorCode* error) {
  IosFile* file = nullptr;
  if (ios_get_file(file_id, &file, error) != 0) return 1;
  if (file->sections == nullptr) return ios_fail(error, IOS_ERR_NO_SECTION);
  // Ids count from 1 and table slots from 0, so section 5 sits in slot 4.
  auto* found = static_cast<IosSection*>(idtab_get(file->sections->sections, section_id - 1));
  if (found == nullptr) return ios_fail(error, IOS_ERR_NO_SECTION);
  if (record != nullptr) *record = found;
  return 0;
}

// The triples counted here are the entries of the expressions table: offset, units and expression.
int ios_image_count_triples(IosHandle image, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(ios_get_image(image, &record, error), &record, &IosImage::expressions, count);
}
int ios_section_count_triples(IosHandle section, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(imageOfSection(section, &record, error), &record, &IosImage::expressions, count);
}
int ios_section_count_triples_raw(uint32_t file_id, uint32_t section_id, uint32_t* count,
                                  IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(imageOfSectionRaw(file_id, section_id, &record, error), &record,
                 &IosImage::expressions, count);
}
int ios_image_count_relocations(IosHandle image, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(ios_get_image(image, &record, error), &record, &IosImage::relocations, count);
}
int ios_section_count_relocations_raw(uint32_t file_id, uint32_t section_id, uint32_t* count,
                                      IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(imageOfSectionRaw(file_id, section_id, &record, error), &record,
                 &IosImage::relocations, count);
}
// Fill ranges are the ranges recorded as zero data; the plain ranges are counted by
// ios_image_count_ranges.
int ios_image_count_fill_ranges(IosHandle image, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(ios_get_image(image, &record, error), &record, &IosImage::zero_ranges, count);
}
int ios_section_count_fill_ranges(IosHandle section, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(imageOfSection(section, &record, error), &record, &IosImage::zero_ranges, count);
}
int ios_image_count_ranges(IosHandle image, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(ios_get_image(image, &record, error), &record, &IosImage::plain_ranges, count);
}
int ios_section_count_ranges(IosHandle section, uint32_t* count, IosErrorCode* error) {
  IosImage* record = nullptr;
  return countOf(imageOfSection(section, &record, error), &record, &IosImage::plain_ranges,
                 count);
}

// The expression in the returned entry stays owned by the image, so a caller that keeps it longer
// needs a reference of its own.
int ios_section_get_triple(IosHandle section, uint32_t index, IosExprEntry* entry,
                           IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSection(section, &image, error) != 0) return 1;
  return entryAt(image, &IosImage::expressions, index, entry, error);
}
int ios_section_get_triple_raw(uint32_t file_id, uint32_t section_id, uint32_t index,
                               IosExprEntry* entry, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSectionRaw(file_id, section_id, &image, error) != 0) return 1;
  return entryAt(image, &IosImage::expressions, index, entry, error);
}
int ios_section_get_relocation_raw(uint32_t file_id, uint32_t section_id, uint32_t index,
                                   IosRelocEntry* entry, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSectionRaw(file_id, section_id, &image, error) != 0) return 1;
  return entryAt(image, &IosImage::relocations, index, entry, error);
}
int ios_section_get_fill_range(IosHandle section, uint32_t index, uint32_t* start,
                               uint32_t* length, IosErrorCode* error) {
  IosImage* image = nullptr;
  // Reads into a local so that start and length are written just when the lookup succeeds.
  IosRange range{};
  if (imageOfSection(section, &image, error) != 0 ||
      entryAt(image, &IosImage::zero_ranges, index, &range, error) != 0)
    return 1;
  if (start != nullptr) *start = range.start;
  if (length != nullptr) *length = range.count;
  return 0;
}
int ios_section_get_range(IosHandle section, uint32_t index, uint32_t* start, uint32_t* length,
                          IosErrorCode* error) {
  IosImage* image = nullptr;
  IosRange range{};
  if (imageOfSection(section, &image, error) != 0 ||
      entryAt(image, &IosImage::plain_ranges, index, &range, error) != 0)
    return 1;
  if (start != nullptr) *start = range.start;
  // The length comes from the count field, since ios_image_add_range stores plain ranges with
  // their length field at 0.
  if (length != nullptr) *length = range.count;
  return 0;
}

// Removes one relocation and keeps the others in emission order. Later entries move down by one
// index, so a loop that removes while walking must look at the same index again.
int ios_image_remove_relocation(IosHandle image, uint32_t index, IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  IosArray& table = record->relocations;
  if (index >= table.count) return ios_fail(error, IOS_ERR_INTERNAL);
  auto* entries = static_cast<IosRelocEntry*>(table.items);
  // Gives back the entry's reference before the move overwrites the pointer. The image's term
  // table keeps its own reference to a shared term.
  expr_release(entries[index].expression);
  // Source and destination overlap, hence memmove. Removing index 1 of 5 moves entries 2 to 4 into
  // slots 1 to 3, and slot 4 is then cleared so that no second copy of an owned pointer remains.
  std::memmove(entries + index, entries + index + 1,
               size_t{table.count - index - 1} * sizeof(IosRelocEntry));
  --table.count;
  std::memset(entries + table.count, 0, sizeof(IosRelocEntry));
  return 0;
}

// A section without an image is an answer here, not a failure: the call returns 0 with has at 0,
// and the error code is set to IOS_ERR_NO_IMAGE all the same. Callers must go by the status and
// has, not by the error code.
int ios_section_has_image_raw(uint32_t file_id, uint32_t section_id, uint32_t* has,
                              IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_section_lookup_raw(file_id, section_id, &record, error) != 0) return 1;
  uint32_t found = record->image.object_id != 0 ? 1 : 0;
  if (found == 0 && error != nullptr) *error = IOS_ERR_NO_IMAGE;
  if (has != nullptr) *has = found;
  return 0;
}

// Gives direct access to a unit's storage. The image makes the segment's buffer if there is none,
// so even a call meant for reading can allocate.
int ios_section_get_data_entry(IosHandle section, uint32_t unit, void** storage,
                               uint32_t* units_left, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  uint32_t bits = 0;
  // Units wider than 8 bits are refused. If the width cannot be read, the check is skipped.
  if (ios_section_get_mau_size(section, &bits, nullptr) == 0 && bits > 8)
    return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  uint32_t size = 0;
  // A size that cannot be read is reported with the same code as a unit past the end.
  if (ios_section_get_size(section, &size, error) != 0 || unit >= size)
    return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_PROPERTY);
  return ios_image_get_data_entry(record->image, unit, storage, units_left, error);
}

// The size is kept as an expression node, which is evaluated in place if it is not yet a value.
// Returns 1 when the section is not found and -1 when no size node can be had.
int ios_section_get_size_raw(uint32_t file_id, uint32_t section_id, uint32_t* size,
                             IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_section_lookup_raw(file_id, section_id, &record, error) != 0) return 1;
  ExprNode* node = nullptr;
  if (ios_location_get(record->size_slot, &node, error) != 0) return -1;
  if (node->kind != EXPR_VALUE) expr_evaluate(node);
  // A node that is still no integer value after evaluation leaves the size at 0, and the call
  // succeeds.
  uint32_t value = 0;
  if (node->kind == EXPR_VALUE && (node->value_type == EXPR_TYPE_SIGNED ||
                                   node->value_type == EXPR_TYPE_UNSIGNED)) {
    const unsigned char* bytes = expr_value_bytes(node);
    // The value's bytes are stored low byte first: 00 01 00 00 reads as 256.
    value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
            uint32_t{bytes[3]} << 24;
    // A nonzero byte above the low four means that the value does not fit 32 bits. The call still
    // returns 0 with the low part, so 2^32 + 16 comes out as 16, and the truncation shows just in
    // the expression context's error field.
    for (uint32_t index = 4; index < node->context->int_width; ++index) {
      if (bytes[index] != 0) {
        node->context->error = EXPR_ERR_OPERAND_TRUNCATED;
        if (size != nullptr) *size = value;
        return 0;
      }
    }
  }
  if (size != nullptr) *size = value;
  return 0;
}

int ios_data_remove(uint32_t file_id, uint32_t data_id, IosErrorCode* error) {
  return ios_data_delete(IosHandle{file_id, data_id}, error);
}

int ios_data_get_image(uint32_t file_id, uint32_t data_id, IosHandle* image,
                       IosErrorCode* error) {
  IosData* record = nullptr;
  if (ios_get_data(IosHandle{file_id, data_id}, &record, error) != 0) return 1;
  if (image != nullptr) *image = record->image;
  return 0;
}

// Makes an image record of the given length for a section and enters it in the file's image table.
// The image names the section, but the section's record is not changed here, so linking the two is
// up to the caller.
int ios_image_create_for(uint32_t file_id, IosHandle section, uint32_t mau_size, uint32_t length,
                         IosHandle* image, IosErrorCode* error) {
  if (mau_size > IOS_LARGEST_UNIT_BITS) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  IosFile* file = nullptr;
  if (ios_get_file(file_id, &file, error) != 0) return 1;
  if (file->images == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  // A nonzero length must lie within the section's size. With length 0 the size is not asked for,
  // so the section need not have one yet.
  if (length > 0) {
    uint32_t size = 0;
    if (ios_section_get_size(section, &size, nullptr) != 0 || size < length)
      return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  }
  IosImageAdmin* admin = file->images;
  auto* made = static_cast<IosImage*>(pool_alloc_block(admin->pool));
  if (made == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  // The zeroed record is what makes its arrays and term table start out empty.
  std::memset(made, 0, sizeof *made);
  uint32_t id = idtab_next_id(admin->images);
  made->handle = IosHandle{file_id, id};
  made->section = section;
  if (appendSegments(made, mau_size, 0, length, error) != 0 ||
      idtab_set(admin->images, id - 1, made) != 0) {
    // At this point the segment array is the one thing the record can own, since new segments have
    // no buffers and the other tables are empty. Freeing it and returning the block undoes the
    // creation.
    ios_array_free(&made->segments);
    pool_free_block(made, admin->pool);
    return ios_fail(error, IOS_ERR_NO_MEMORY);
  }
  if (image != nullptr) *image = made->handle;
  return 0;
}

// Frees the image and its id. Section records that name it are not touched, so a caller must clear
// the section's handle, as ios_section_delete_image does.
int ios_image_delete(IosHandle image, IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  IosFile* file = nullptr;
  // The file is looked up before anything is freed, so a failure here leaves the image whole.
  if (ios_get_file(image.file_id, &file, error) != 0) return 1;
  freeImage(record);
  // The slot is emptied before the block returns to the pool; otherwise the id would lead to a
  // block that may be handed out again.
  idtab_set(file->images->images, image.object_id - 1, nullptr);
  pool_free_block(record, file->images->pool);
  return 0;
}

int ios_section_delete_image(IosHandle section, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  if (ios_image_delete(record->image, error) != 0) return 1;
  record->image.object_id = 0;
  return 0;
}

int ios_image_range_new(IosImageAdmin* admin, IosRange** record, int32_t limit, uint32_t start,
                        uint32_t length, IosErrorCode* error) {
  return objsec_add_range(admin, limit, start, length, record, error);
}

// Records a range twice, in the file-wide table of the image admin and in the image's own list of
// plain ranges. No unit is written.
int ios_image_add_range(IosHandle image, int32_t limit, uint32_t start, uint32_t length,
                        IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  IosFile* file = nullptr;
  if (ios_get_file(image.file_id, &file, error) != 0) return 1;
  // Goes first because it checks the limit: a refused range does not reach the image's list.
  if (ios_image_range_new(file->images, nullptr, limit, start, length, error) != 0) return 1;
  auto* range = static_cast<IosRange*>(ios_array_push(&record->plain_ranges, sizeof(IosRange)));
  if (range == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  *range = IosRange{start, length, 0};
  return 0;
}

// Writes one value into a run of units, segment by segment. Parts of the run outside the image are
// skipped without an error. The units are written in their segment's own width; mau_size is just
// compared with the largest width.
int ios_image_fill(IosHandle image, uint32_t mau_size, uint32_t start, uint64_t value,
                   uint32_t count, IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  // A width above the limit makes the call succeed without writing.
  if (mau_size > IOS_LARGEST_UNIT_BITS) return 0;
  // Kept in 64 bits so that start + count cannot wrap.
  uint64_t end = uint64_t{start} + count;
  for (uint32_t index = 0; index < record->segments.count; ++index) {
    IosSegment* segment = ios_segment_at(record, index);
    uint64_t segmentEnd = uint64_t{segment->first_unit} + segment->units;
    // Cuts the run down to this segment. With start 2^21 - 2 and count 4, the first segment gets
    // its last 2 units and the second its elements 0 and 1.
    uint64_t from = start > segment->first_unit ? start : segment->first_unit;
    uint64_t to = end < segmentEnd ? end : segmentEnd;
    if (from >= to) continue;
    // A new buffer is zero-filled, so units of the segment outside the run still read as 0.
    if (segment->buffer == nullptr &&
        ios_alloc_mau_buffer(segment->units, segment->mau_size, &segment->buffer, error) != 0)
      return 1;
    for (uint64_t unit = from; unit < to; ++unit)
      ios_segment_write_unit(segment, static_cast<uint32_t>(unit - segment->first_unit), value);
  }
  return 0;
}

int ios_section_fill(IosHandle section, uint32_t start, uint32_t count, uint64_t value,
                     IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  uint32_t bits = 0;
  // The status is not looked at: if the width cannot be read, bits stays 0, which passes the limit
  // check in ios_image_fill.
  ios_section_get_mau_size(section, &bits, nullptr);
  return ios_image_fill(record->image, bits, start, value, count, error);
}

// Changes the unit count of one segment and keeps the contents up to the smaller of the two
// lengths. The segment's unit width stays as it is.
int ios_data_chunk_realloc(IosSegment* segment, uint32_t units, uint32_t mau_size,
                           IosErrorCode* error) {
  uint32_t oldUnits = segment->units;
  segment->units = units;
  if (mau_size > IOS_LARGEST_UNIT_BITS) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  // A segment never written keeps no buffer: it reads as zeros whatever its length.
  if (segment->buffer == nullptr) return 0;
  // The byte count follows the width the segment was made with, not mau_size, because that is how
  // the existing buffer is laid out.
  uint32_t bytes = ios_unit_bytes(segment->mau_size);
  // A length of 0 still asks for one unit, since realloc with size 0 may free the block and return
  // null, which would look like a lack of memory.
  void* grown = std::realloc(segment->buffer, size_t{units == 0 ? 1 : units} * bytes);
  if (grown == nullptr) {
    // A failed realloc leaves the old block valid, so the old count is put back to match it.
    segment->units = oldUnits;
    return ios_fail(error, IOS_ERR_NO_MEMORY);
  }
  // realloc leaves the added bytes undefined, and new units must read as 0. Growing 100 units of 2
  // bytes to 150 clears 100 bytes from byte 200 on.
  if (units > oldUnits)
    std::memset(static_cast<unsigned char*>(grown) + size_t{oldUnits} * bytes, 0,
                size_t{units - oldUnits} * bytes);
  segment->buffer = grown;
  return 0;
}

// Changes an image's length in units while keeping the contents that remain. Segments that stay
// keep their unit width, and mau_size applies to segments added here. The entry tables are not
// adjusted.
int ios_image_resize(IosHandle image, uint32_t mau_size, uint32_t old_size, uint32_t new_size,
                     IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  if (mau_size > IOS_LARGEST_UNIT_BITS) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  uint32_t oldCount = segmentsFor(old_size);
  uint32_t newCount = segmentsFor(new_size);
  // The caller's old size must describe the image, or the segments past it would be
  // kept or dropped by a wrong count.
  if (oldCount != record->segments.count) return ios_fail(error, IOS_ERR_INTERNAL);
  // Covers shrinking and also growth within the last segment: from 100 to 200 units both counts
  // are 1, and that segment is lengthened in place.
  if (newCount <= oldCount) {
    if (newCount > 0 && ios_data_chunk_realloc(ios_segment_at(record, newCount - 1),
                                               lastSegmentUnits(new_size), mau_size, error) != 0)
      return 1;
    // Drops surplus segments from the end, freeing their buffers. A new size of 0 removes the
    // whole list.
    while (record->segments.count > newCount) {
      IosSegment* last = ios_segment_at(record, record->segments.count - 1);
      std::free(last->buffer);
      std::memset(last, 0, sizeof *last);
      --record->segments.count;
    }
    return 0;
  }
  // The old last segment must be full before others follow, or there would be a gap. From 2^21 + 5
  // to 2^22 + 7 units, the second segment grows from 5 to 2^21 units and a third starts at unit
  // 2^22 with 7.
  if (oldCount > 0 &&
      ios_data_chunk_realloc(ios_segment_at(record, oldCount - 1), IOS_SEGMENT_UNITS, mau_size,
                             error) != 0)
    return 1;
  return appendSegments(record, mau_size, uint64_t{oldCount} << IOS_SEGMENT_SHIFT, new_size,
                        error);
}

// Hashes the unit values in address order with the shift-and-fold scheme known from ELF symbol
// tables. Segment borders do not affect the result, and of a unit wider than 32 bits just the low
// 32 bits count.
int ios_image_hash(IosHandle image, uint32_t mau_size, uint32_t* hash, IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  if (mau_size > IOS_LARGEST_UNIT_BITS) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  uint32_t h = 0;
  for (uint32_t index = 0; index < record->segments.count; ++index) {
    const IosSegment* segment = ios_segment_at(record, index);
    for (uint32_t element = 0; element < segment->units; ++element) {
      h = (h << 4) + static_cast<uint32_t>(ios_segment_read_unit(segment, element));
      // The top four bits are folded back into bits 4 to 7 and then cleared, which keeps the hash
      // below 2^28. With h at 0x01234567 and a unit of 0x89, the sum is 0x123456F9, g is
      // 0x10000000, and h becomes 0x023456E9.
      uint32_t g = h & 0xF0000000u;
      if (g != 0) h ^= g >> 24;
      h &= ~g;
    }
  }
  if (hash != nullptr) *hash = h;
  return 0;
}

int ios_section_hash(IosHandle section, uint32_t* hash, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  // A section without an image succeeds and leaves hash unwritten, so the caller has to set a
  // starting value.
  if (record->image.object_id == 0) return 0;
  uint32_t bits = 0;
  ios_section_get_mau_size(section, &bits, nullptr);
  return ios_image_hash(record->image, bits, hash, error);
}

// Opens a window over part of a section's image, found by plain ids. The caller commits or deletes
// the window.
int ios_section_open_data(uint32_t file_id, uint32_t section_id, uint32_t offset, uint32_t count,
                          IosHandle* data, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_section_lookup_raw(file_id, section_id, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  // A count of 0 asks for as many units as the section's size; if that cannot be read, the count
  // is set back to 0.
  if (count == 0 && ios_section_get_size_raw(file_id, section_id, &count, nullptr) != 0) count = 0;
  uint32_t bits = record->mau_size;
  // A width of 0 means that the section has none of its own, so its file's default applies.
  if (bits == 0) {
    IosFile* file = nullptr;
    if (ios_get_file(file_id, &file, error) != 0) return 1;
    bits = file->mau_size;
  }
  return ios_data_place(record->image, bits, offset, count, data, error);
}
