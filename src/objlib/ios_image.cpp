/*
 * Stores the contents of sections as images cut into segments, and lends out parts of them as
 * windows of 32-bit words for editing. A segment gets its buffer only when one is needed, and a
 * missing buffer stands for zeros. Data flows from segments into a window when it is placed and
 * back when it is merged, which also ends the window; removing it drops the edits. Beside the
 * units, an image keeps lists of expressions, relocations and ranges whose entries own references
 * to their expression nodes. Windows share one scratch word array, so words must be released
 * through the helpers here.
 */
#include "objlib/ios_image.h"

#include <cstdlib>
#include <cstring>

#include "objlib/exprlib.h"
#include "objlib/ios_admin.h"
#include "objlib/ios_avl.h"
#include "objlib/ios_idtable.h"
#include "objlib/ios_image_ops.h"
#include "objlib/ios_pool.h"
#include "objlib/ios_section.h"
#include "util/RunState.h"

namespace {

// The word array that consecutive windows of one length share, so filling section
// after section does not allocate a word array each time.
struct ScratchArray {
  uint32_t* words;
  // Counted in 32-bit words, not bytes; a request must match it exactly to get the array.
  uint32_t length;
  // True while no window holds the array. It is also true when there is no array at all, so users
  // of words test the pointer as well.
  bool free;
};
struct ScratchState {
  ScratchArray scratch{nullptr, 0, true};
  // A lent array belongs to its window, which frees it.
  ~ScratchState() {
    if (scratch.free) std::free(scratch.words);
  }
};
ScratchState& scratchState() { return runPart<ScratchState>(); }

// The widest buffer element is a uint64_t. unitBytes answers 8 for anything wider, so widths have
// to be checked against this limit before a buffer is sized.
constexpr uint32_t kLargestUnitBits = 64;

// Bytes a unit of the width takes in a buffer; widths of 0 count as bytes.
uint32_t unitBytes(uint32_t bits) {
  // Widths round up to the next element type: a 12-bit unit takes 2 bytes and a 24-bit unit takes
  // 4.
  if (bits <= 8) return 1;
  if (bits <= 16) return 2;
  if (bits <= 32) return 4;
  return 8;
}

// Orders windows by object id alone, which is enough because each file has its own tree. The ids
// are unsigned, so they are compared rather than subtracted; a difference could wrap and give the
// wrong sign.
int compareDataIds(const void* a, const void* b) {
  uint32_t left = static_cast<const IosData*>(a)->handle.object_id;
  uint32_t right = static_cast<const IosData*>(b)->handle.object_id;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// Callers that take an index from outside must test for null, as findUnit does. Segments are
// pushed only while an image is being created, so the address stays good for the image's lifetime.
IosSegment* segmentAt(IosImage* image, uint32_t index) {
  return static_cast<IosSegment*>(ios_array_at(&image->segments, sizeof(IosSegment), index));
}

// Gives a segment its buffer on first need. The new buffer is zeroed, so the segment reads the
// same before and after, and a second call changes nothing.
int ensureBuffer(IosSegment* segment, IosErrorCode* error) {
  if (segment->buffer != nullptr) return 0;
  return ios_alloc_mau_buffer(segment->units, segment->mau_size, &segment->buffer, error);
}

// Clears count units from offset in whichever segments they fall. A segment without
// buffer holds zeros already and gets none: a large reserved range costs no memory.
int clearUnits(IosImage* image, uint32_t offset, uint32_t count, IosErrorCode*) {
  // The end is kept in 64 bits because offset plus count can pass the 32-bit range.
  uint64_t end = uint64_t{offset} + count;
  // The shift finds the first segment directly. This relies on every segment but the last holding
  // exactly IOS_SEGMENT_UNITS units, as ios_section_create_image lays them out.
  for (uint32_t index = offset >> IOS_SEGMENT_SHIFT; index < image->segments.count; ++index) {
    IosSegment* segment = segmentAt(image, index);
    if (segment->first_unit >= end) break;
    if (segment->buffer == nullptr) continue;
    uint64_t from = offset > segment->first_unit ? offset : segment->first_unit;
    uint64_t segmentEnd = uint64_t{segment->first_unit} + segment->units;
    uint64_t to = end < segmentEnd ? end : segmentEnd;
    // Nothing overlaps when count is 0, or when the offset lies past the end of a short last
    // segment. Without this test the unsigned length below would wrap to a huge value.
    if (from >= to) continue;
    uint32_t bytes = unitBytes(segment->mau_size);
    std::memset(static_cast<unsigned char*>(segment->buffer) + (from - segment->first_unit) * bytes,
                0, (to - from) * bytes);
  }
  return 0;
}

// The section, its image and its size, with the offset + count check of every
// operation that records data.
int imageOfSection(IosHandle section, uint32_t offset, uint32_t count, IosSection** sectionRecord,
                   IosImage** image, IosErrorCode* error) {
  // Checks run from section to image to size, and the output section is set only when all of them
  // pass. A negative status from the size query is turned into 1 here, so callers see one kind of
  // failure.
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  uint32_t size = 0;
  int sized = ios_section_get_size(record->handle, &size, error);
  if (sized != 0) return sized < 0 ? 1 : sized;
  if (ios_get_image(record->image, image, error) != 0) return 1;
  // The sum is made in 64 bits so it cannot wrap. With a size of 100, offset 90 and count 10 pass,
  // while count 11 fails. A size of 2^31 or more turns negative in the cast, so every request
  // against it is refused.
  if (int64_t{offset} + int64_t{count} > int64_t{static_cast<int32_t>(size)})
    return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  if (sectionRecord != nullptr) *sectionRecord = record;
  return 0;
}

// Gives back an array that a window held. The scratch array is only marked free, so the next
// window of the same length can take it without allocating.
void releaseWords(uint32_t* words) {
  if (words == nullptr) return;
  if (words == scratchState().scratch.words) {
    scratchState().scratch.free = true;
    return;
  }
  std::free(words);
  // Releasing any other array also drops an idle scratch array. An array still lent to a window is
  // left alone.
  if (scratchState().scratch.free && scratchState().scratch.words != nullptr) {
    std::free(scratchState().scratch.words);
    scratchState().scratch = ScratchArray{nullptr, 0, true};
  }
}

// The window takes words in place of its own array; the scratch array handed in
// counts as lent, so no later window is given it while this one holds it.
void handWords(IosData* window, uint32_t* words) {
  // Handing a window the array it already has must do nothing, since releasing it would leave the
  // window with a dead pointer.
  if (words == window->words) return;
  // This has to come before the release below. If the scratch array still counted as free,
  // releaseWords could free it while dropping the window's old array, and the window would then
  // hold freed memory.
  if (words != nullptr && words == scratchState().scratch.words) scratchState().scratch.free = false;
  releaseWords(window->words);
  window->words = words;
}

// Word array for a window of length units, from the scratch array when it fits.
uint32_t* takeWords(uint32_t length) {
  // Only an equal length is reused: with 100 idle words, a request for 50 allocates anew. A reused
  // array still holds the last window's words, and a new one is uninitialised, so the caller must
  // fill every word.
  if (scratchState().scratch.free && scratchState().scratch.words != nullptr && scratchState().scratch.length == length) {
    scratchState().scratch.free = false;
    return scratchState().scratch.words;
  }
  auto* words = static_cast<uint32_t*>(std::malloc(size_t{length} * sizeof(uint32_t)));
  if (words == nullptr) return nullptr;
  // An idle array of another length is known only to this record, so it has to be freed before the
  // record is overwritten.
  if (scratchState().scratch.free) std::free(scratchState().scratch.words);
  // A scratch array lent to an open window stays with that window.
  scratchState().scratch = ScratchArray{words, length, false};
  return words;
}

IosDataAdmin* dataAdminOf(uint32_t file_id, IosErrorCode* error) {
  IosFile* file = nullptr;
  if (ios_get_file(file_id, &file, error) != 0) return nullptr;
  if (file->data == nullptr) ios_fail(error, IOS_ERR_INTERNAL);
  return file->data;
}

// Tree callback that frees only the words. The window record itself belongs to the pool, which is
// destroyed after the tree.
void destroyWindow(void* data, void*) { releaseWords(static_cast<IosData*>(data)->words); }

}  // namespace

IosImageAdmin* ios_image_admin_new() {
  auto* admin = static_cast<IosImageAdmin*>(std::calloc(1, sizeof(IosImageAdmin)));
  if (admin == nullptr) return nullptr;
  // The struct was zeroed first, so if either allocation fails, the delete function can tell which
  // parts exist and the ranges table is empty.
  admin->pool = pool_create(sizeof(IosImage));
  admin->images = idtab_new();
  if (admin->pool == nullptr || admin->images == nullptr) {
    ios_image_admin_delete(admin);
    return nullptr;
  }
  return admin;
}

// Tears down from the inside out: buffers, expression references and lists of each image first,
// then the id table, then the pool. The image records live in the pool, so destroying it earlier
// would leave the loop reading freed memory.
void ios_image_admin_delete(IosImageAdmin* admin) {
  if (admin == nullptr) return;
  if (admin->images != nullptr) {
    // Ids start at 1 and table places at 0, hence id - 1. Places without an image are skipped.
    for (uint32_t id = 1; id <= admin->images->highest_id; ++id) {
      auto* image = static_cast<IosImage*>(idtab_get(admin->images, id - 1));
      if (image == nullptr) continue;
      for (uint32_t index = 0; index < image->segments.count; ++index)
        std::free(segmentAt(image, index)->buffer);
      for (uint32_t index = 0; index < image->expressions.count; ++index) {
        // Drops the reference that ios_image_add_expression took for this entry.
        expr_release(static_cast<IosExprEntry*>(
                         ios_array_at(&image->expressions, sizeof(IosExprEntry), index))
                         ->expression);
      }
      for (uint32_t index = 0; index < image->relocations.count; ++index) {
        expr_release(static_cast<IosRelocEntry*>(
                         ios_array_at(&image->relocations, sizeof(IosRelocEntry), index))
                         ->expression);
      }
      // The term table holds references of its own, apart from those of the relocation entries, so
      // both have to be released.
      ios_image_release_terms(image);
      IosArray* arrays[] = {&image->segments, &image->expressions, &image->relocations,
                            &image->pairs_b,  &image->pairs_c,     &image->zero_ranges,
                            &image->plain_ranges};
      for (IosArray* array : arrays) ios_array_free(array);
    }
    idtab_delete(admin->images);
  }
  ios_array_free(&admin->ranges);
  pool_destroy(admin->pool);
  std::free(admin);
}

IosDataAdmin* ios_data_admin_new() {
  auto* admin = static_cast<IosDataAdmin*>(std::calloc(1, sizeof(IosDataAdmin)));
  if (admin == nullptr) return nullptr;
  admin->pool = pool_create(sizeof(IosData));
  if (admin->pool == nullptr) {
    std::free(admin);
    return nullptr;
  }
  return admin;
}

void ios_data_admin_delete(IosDataAdmin* admin) {
  if (admin == nullptr) return;
  // The tree points at records inside the pool, so it must go first. Scratch words held by a
  // window are only marked free here; ios_scratch_release gives that memory back.
  admin->tree = avl_free_tree(admin->tree, destroyWindow, nullptr);
  pool_destroy(admin->pool);
  std::free(admin);
}

// Frees the idle scratch array. While a window still holds it this does nothing, as that window
// goes on using the words.
void ios_scratch_release() {
  if (!scratchState().scratch.free) return;
  std::free(scratchState().scratch.words);
  scratchState().scratch = ScratchArray{nullptr, 0, true};
}

int ios_alloc_mau_buffer(uint32_t units, uint32_t bits, void** buffer, IosErrorCode* error) {
  if (bits > kLargestUnitBits) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  if (buffer == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  // Zeroed memory is required, because a segment without a buffer already counts as zeros. At
  // least one element is requested, since calloc may answer null for a size of zero and that would
  // look like running out of memory.
  void* made = std::calloc(units == 0 ? 1 : units, unitBytes(bits));
  if (made == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  *buffer = made;
  return 0;
}

// Builds an image whose segments cover the section's current size, without allocating any unit
// buffers. The section is linked to the image as the last step, so a failure on the way leaves the
// section without one. A section that already has an image is refused.
int ios_section_create_image(IosHandle section, IosHandle* image, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id >= 1) return ios_fail(error, IOS_ERR_VALUE_EXISTS);
  uint32_t size = 0;
  int sized = ios_section_get_size(record->handle, &size, error);
  if (sized != 0) return sized;
  if (record->mau_size > kLargestUnitBits) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  // Sizes are signed 32-bit numbers to the producer; 2^31 units or more cannot be
  // written.
  if (static_cast<int32_t>(size) < 0) return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  IosFile* file = nullptr;
  if (ios_get_file(record->handle.file_id, &file, error) != 0) return 1;
  IosImageAdmin* admin = file->images;
  if (admin == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  auto* made = static_cast<IosImage*>(pool_alloc_block(admin->pool));
  if (made == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  std::memset(made, 0, sizeof *made);
  uint32_t id = idtab_next_id(admin->images);
  made->handle = IosHandle{record->handle.file_id, id};
  made->section = record->handle;
  // Cuts the size into full segments and a remainder: IOS_SEGMENT_UNITS + 5 units give a full
  // segment and then one of 5 units starting at IOS_SEGMENT_UNITS. A size of 0 gives no segments.
  for (uint32_t first = 0; first < size; first += IOS_SEGMENT_UNITS) {
    auto* segment = static_cast<IosSegment*>(ios_array_push(&made->segments, sizeof(IosSegment)));
    if (segment == nullptr) {
      ios_array_free(&made->segments);
      pool_free_block(made, admin->pool);
      return ios_fail(error, IOS_ERR_NO_MEMORY);
    }
    uint32_t left = size - first;
    *segment = IosSegment{first, left < IOS_SEGMENT_UNITS ? left : IOS_SEGMENT_UNITS,
                          record->mau_size, nullptr};
  }
  // Until the table holds the record nothing else points to it, so the failure path can undo
  // everything by freeing the segment list and the pool block.
  if (idtab_set(admin->images, id - 1, made) != 0) {
    ios_array_free(&made->segments);
    pool_free_block(made, admin->pool);
    return ios_fail(error, IOS_ERR_NO_MEMORY);
  }
  record->image = made->handle;
  if (image != nullptr) *image = made->handle;
  return 0;
}

// Finds an image through its file's table. The record handed out is the live one, not a copy, so
// changes through it change the image.
int ios_get_image(IosHandle image, IosImage** record, IosErrorCode* error) {
  IosFile* file = nullptr;
  if (ios_get_file(image.file_id, &file, error) != 0) return 1;
  if (file->images == nullptr) return ios_fail(error, IOS_ERR_NO_IMAGE);
  auto* found = static_cast<IosImage*>(idtab_get(file->images->images, image.object_id - 1));
  if (found == nullptr) return ios_fail(error, IOS_ERR_NO_IMAGE);
  if (record != nullptr) *record = found;
  return 0;
}

namespace {

// Goes from a section to its image without the size and range checks of imageOfSection, for
// callers that record no data.
int imageOfSectionOnly(IosHandle section, IosImage** image, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  return ios_get_image(record->image, image, error);
}

// Shared by the entry getters, which differ only in the table they name. The entry is copied out,
// but an expression pointer in the copy is borrowed: no reference is added, so a caller that keeps
// it must take one.
template <typename Entry>
int getEntry(IosHandle image, IosArray IosImage::*table, uint32_t index, Entry* entry,
             IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  auto* found = static_cast<Entry*>(ios_array_at(&(record->*table), sizeof(Entry), index));
  if (found == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  if (entry != nullptr) *entry = *found;
  return 0;
}

}  // namespace

// Gives the bound for the index of ios_image_get_entry_a.
int ios_section_image_count_a(IosHandle section, uint32_t* count, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSectionOnly(section, &image, error) != 0) return 1;
  if (count != nullptr) *count = image->expressions.count;
  return 0;
}

// Counts relocations, so it is the bound for ios_image_get_entry and not for
// ios_image_get_entry_b, which reads another table.
int ios_section_image_count_b(IosHandle section, uint32_t* count, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSectionOnly(section, &image, error) != 0) return 1;
  if (count != nullptr) *count = image->relocations.count;
  return 0;
}

int ios_image_get_entry_a(IosHandle image, uint32_t index, IosExprEntry* entry,
                          IosErrorCode* error) {
  return getEntry(image, &IosImage::expressions, index, entry, error);
}

int ios_image_get_entry(IosHandle image, uint32_t index, IosRelocEntry* entry,
                        IosErrorCode* error) {
  return getEntry(image, &IosImage::relocations, index, entry, error);
}

int ios_image_get_entry_b(IosHandle image, uint32_t index, IosPairEntry* entry,
                          IosErrorCode* error) {
  return getEntry(image, &IosImage::pairs_b, index, entry, error);
}

int ios_image_get_entry_c(IosHandle image, uint32_t index, IosPairEntry* entry,
                          IosErrorCode* error) {
  return getEntry(image, &IosImage::pairs_c, index, entry, error);
}

namespace {

// The segment that holds the unit and the unit's place in it.
int findUnit(IosHandle image, uint32_t unit, IosSegment** segment, uint32_t* element,
             IosErrorCode* error) {
  // The high bits of the unit choose the segment and the low bits the place in it: unit
  // IOS_SEGMENT_UNITS + 3 is element 3 of segment 1. The last segment may be short, so the element
  // is checked against its own unit count too.
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  *segment = segmentAt(record, unit >> IOS_SEGMENT_SHIFT);
  *element = unit & IOS_SEGMENT_MASK;
  if (*segment == nullptr || *element >= (*segment)->units)
    return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  return 0;
}

}  // namespace

// Gives a writable address for a unit and allocates the segment's buffer if it has none. Memory is
// contiguous only within one segment, so a caller walking a longer range must ask again after
// units_left units.
int ios_image_get_data_entry(IosHandle image, uint32_t unit, void** storage,
                             uint32_t* units_left, IosErrorCode* error) {
  IosSegment* segment = nullptr;
  uint32_t element = 0;
  if (findUnit(image, unit, &segment, &element, error) != 0) return 1;
  if (ensureBuffer(segment, error) != 0) return 1;
  if (storage != nullptr)
    *storage = static_cast<unsigned char*>(segment->buffer) + size_t{element} *
                                                                  unitBytes(segment->mau_size);
  if (units_left != nullptr) *units_left = segment->units - element;
  return 0;
}

// The reading counterpart of ios_image_get_data_entry, which never allocates. Success with a null
// storage address means that the units up to the end of the segment are all zero; units_left is
// set even then, so a reader can skip over them.
int ios_image_peek_data_entry(IosHandle image, uint32_t unit, const void** storage,
                              uint32_t* units_left, IosErrorCode* error) {
  IosSegment* segment = nullptr;
  uint32_t element = 0;
  if (findUnit(image, unit, &segment, &element, error) != 0) return 1;
  if (storage != nullptr)
    *storage = segment->buffer == nullptr
                   ? nullptr
                   : static_cast<const unsigned char*>(segment->buffer) +
                         size_t{element} * unitBytes(segment->mau_size);
  if (units_left != nullptr) *units_left = segment->units - element;
  return 0;
}

// Makes the caller's buffer the contents of segment 0 and frees the old one. On success the image
// owns the buffer and later frees it with std::free, so it must come from the malloc family; on
// failure it stays with the caller.
int ios_image_adopt_first_segment(IosHandle image, void* buffer, size_t bytes, IosErrorCode* error) {
  IosImage* record = nullptr;
  if (ios_get_image(image, &record, error) != 0) return 1;
  IosSegment* segment = segmentAt(record, 0);
  if (segment == nullptr || buffer == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  // The buffer must cover the whole segment, as later accesses check only unit counts: 100 units
  // of 16 bits need 200 bytes.
  if (bytes < size_t{segment->units} * unitBytes(segment->mau_size)) return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  std::free(segment->buffer);
  segment->buffer = buffer;
  return 0;
}

// Records a range of zeros both in the file-wide table and in the image, then clears the units. A
// count of 0 is still recorded but clears nothing.
int ios_image_add_zeros(uint32_t file_id, uint32_t section_id, uint32_t offset, uint32_t count,
                        IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSection(IosHandle{file_id, section_id}, offset, count, nullptr, &image, error) != 0)
    return 1;
  IosFile* file = nullptr;
  if (ios_get_file(file_id, &file, error) != 0) return 1;
  IosRange* record = nullptr;
  if (file->images != nullptr &&
      objsec_add_range(file->images, INT32_MAX, offset, count, &record, error) != 0)
    return 1;
  // Must follow the add at once, since the record's address holds only until the next range is
  // pushed.
  if (record != nullptr) record->length = count;
  auto* range = static_cast<IosRange*>(ios_array_push(&image->zero_ranges, sizeof(IosRange)));
  if (range == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  *range = IosRange{offset, count, count};
  if (count == 0) return 0;
  return clearUnits(image, offset, count, error);
}

int ios_section_add_plain_range(uint32_t file_id, uint32_t section_id, uint32_t offset,
                                uint32_t count, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSection(IosHandle{file_id, section_id}, offset, count, nullptr, &image, error) != 0)
    return 1;
  // Only notes the range and leaves the units as they are. The last field is 0 here, while a zero
  // range repeats its count there.
  auto* range = static_cast<IosRange*>(ios_array_push(&image->plain_ranges, sizeof(IosRange)));
  if (range == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  *range = IosRange{offset, count, 0};
  return 0;
}

int ios_image_add_expression(IosHandle section, uint32_t offset, uint32_t units,
                             ExprNode* expression, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSection(section, offset, units, nullptr, &image, error) != 0) return 1;
  if (expression == nullptr) return ios_fail(error, IOS_ERR_NO_EXPRESSION);
  auto* entry =
      static_cast<IosExprEntry*>(ios_array_push(&image->expressions, sizeof(IosExprEntry)));
  if (entry == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  // The entry's own reference, taken only after the push succeeded so that a failed call leaves
  // the count unchanged. It is dropped in ios_image_admin_delete.
  ++expression->ref_count;
  *entry = IosExprEntry{offset, units, expression};
  // The units under the expression are set to zero, discarding what they held. Relocations differ
  // here: they leave the units alone.
  return clearUnits(image, offset, units, error);
}

namespace {

// The term and the number of a sum `term + number` whose nodes ios_reloc_entry_value
// makes again exactly as they are: the sum as objexpr_make_operator_n makes it, the
// number as objexpr_make_integer does, all of one context.
bool splitSum(const ExprNode* sum, ExprNode** term, int64_t* number) {
  if (sum->kind != EXPR_ADD || sum->flag != 0 || sum->width != 0) return false;
  const ExprLink* first = sum->payload.operands.head;
  // Exactly two operands are accepted, and the number has to be the second. A sum such as 16 +
  // slot is kept whole, because rebuilding it would swap its operands.
  if (first == nullptr || first->next == nullptr || first->next->next != nullptr) return false;
  ExprNode* left = first->operand;
  const ExprNode* right = first->next->operand;
  const ExprLibContext* context = sum->context;
  if (left == nullptr || right == nullptr || left->context != context || right->context != context ||
      sum->value_type != left->value_type)
    return false;
  if (right->kind != EXPR_VALUE || right->value_type != EXPR_TYPE_SIGNED || right->width != 64 || right->flag != 0)
    return false;
  const unsigned char* bytes = expr_value_bytes(right);
  uint64_t bits = 0;
  // The value is stored lowest byte first, so it is put together from byte 7 down: FE followed by
  // seven FF bytes gives -2.
  for (int index = 7; index >= 0; --index) bits = bits << 8 | bytes[index];
  // Bytes beyond the eighth must only repeat the sign. Otherwise the value does not fit in 64
  // bits, and splitting the sum would lose part of it.
  unsigned char fill = static_cast<int64_t>(bits) < 0 ? 0xFF : 0x00;
  for (uint32_t index = 8; index < context->int_width; ++index)
    if (bytes[index] != fill) return false;
  *term = left;
  *number = static_cast<int64_t>(bits);
  return true;
}

// A bare slot reference as objexpr_make_slot_ref makes it: one node can stand for
// every such reference to its slot, since relocation entries only read their values.
bool plainSlotReference(const ExprNode* node) {
  return node->kind == EXPR_SLOT_REF && node->flag == 0 && node->width == 0 &&
         node->value_type == EXPR_TYPE_UNTYPED;
}

// Reads the slot payload without looking at the node kind, so both nodes must already have passed
// plainSlotReference.
bool sameSlotReference(const ExprNode* a, const ExprNode* b) {
  return a->context == b->context && a->payload.slot.index == b->payload.slot.index &&
         a->payload.slot.context == b->payload.slot.context;
}

// Hashes the slot's context address and index to a starting place. The mask works only if capacity
// is a power of two. Since an address takes part, places can differ between runs and nothing may
// depend on the table's order.
size_t termHome(const ExprNode* node, uint32_t capacity) {
  uint64_t key = reinterpret_cast<uintptr_t>(node->payload.slot.context) ^
                 (uint64_t{node->payload.slot.index} * 0x9E3779B97F4A7C15ull);
  key ^= key >> 29;
  return static_cast<size_t>(key * 0xBF58476D1CE4E5B9ull >> 32) & (capacity - 1);
}

// The image's node for the slot the reference names, entered when new; the reference
// itself when the table cannot grow.
ExprNode* sharedTerm(IosTermTable& table, ExprNode* term) {
  // Keeps the table at most half full, so a probe always meets an empty slot and ends. A table of
  // 16 takes 8 entries, and the ninth doubles it to 32, even if that term turns out to be present.
  if ((size_t{table.count} + 1) * 2 > table.capacity) {
    uint32_t capacity = table.capacity == 0 ? 16 : table.capacity * 2;
    // Doubling past 32 bits wraps to 0, which this catches. Not sharing is harmless: the
    // relocation then refers to its own node.
    if (capacity <= table.capacity) return term;
    auto* slots = static_cast<ExprNode**>(std::calloc(capacity, sizeof(ExprNode*)));
    if (slots == nullptr) return term;
    for (uint32_t index = 0; index < table.capacity; ++index) {
      ExprNode* kept = table.slots[index];
      if (kept == nullptr) continue;
      // Places depend on the capacity, so each node is placed again. The kept nodes all differ, so
      // no comparison is needed, and their references simply move along.
      size_t slot = termHome(kept, capacity);
      while (slots[slot] != nullptr) slot = (slot + 1) & (capacity - 1);
      slots[slot] = kept;
    }
    std::free(table.slots);
    table.slots = slots;
    table.capacity = capacity;
  }
  size_t slot = termHome(term, table.capacity);
  for (; table.slots[slot] != nullptr; slot = (slot + 1) & (table.capacity - 1))
    if (sameSlotReference(table.slots[slot], term)) return table.slots[slot];
  // This reference belongs to the table and keeps the node alive for later matches. The caller
  // still has to add one for its own entry.
  ++term->ref_count;
  table.slots[slot] = term;
  ++table.count;
  return term;
}

}  // namespace

// Drops the table's one reference to each shared node. Relocation entries hold their own, so nodes
// they use live on. The table is left empty, so it can be filled again or released twice.
void ios_image_release_terms(IosImage* image) {
  IosTermTable& table = image->terms;
  for (uint32_t index = 0; index < table.capacity; ++index) expr_release(table.slots[index]);
  std::free(table.slots);
  table = IosTermTable{0, 0, nullptr};
}

// Stores a relocation in a compact form: slot + 16 is kept as the term slot with addend 16, and
// the sum node is not referenced. Relocations on one slot with addends 4 and 8 then share a single
// node, held once by the table and once by each entry.
int ios_image_add_relocation(IosHandle section, uint32_t offset, uint32_t units,
                             ExprNode* expression, uint32_t type, uint32_t word1,
                             uint32_t word2, IosErrorCode* error) {
  IosImage* image = nullptr;
  if (imageOfSection(section, offset, units, nullptr, &image, error) != 0) return 1;
  if (expression == nullptr) return ios_fail(error, IOS_ERR_NO_EXPRESSION);
  auto* entry =
      static_cast<IosRelocEntry*>(ios_array_push(&image->relocations, sizeof(IosRelocEntry)));
  if (entry == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  ExprNode* term = nullptr;
  int64_t addend = 0;
  bool split = splitSum(expression, &term, &addend);
  // The order matters: only after the number is split off can the remaining term be seen as a
  // plain slot reference and shared.
  if (split) expression = term;
  if (plainSlotReference(expression)) expression = sharedTerm(image->terms, expression);
  ++expression->ref_count;
  *entry = IosRelocEntry{offset, units, type, split ? 1u : 0u, expression, word1, word2, addend};
  return 0;
}

// Turns a stored entry back into a full expression, making the sum again when an addend was split
// off. The result carries a reference that the caller must release; null means the entry has no
// expression or a node could not be made.
ExprNode* ios_reloc_entry_value(const IosRelocEntry& entry) {
  ExprNode* term = entry.expression;
  if (term == nullptr) return nullptr;
  if (entry.has_addend == 0) {
    ++term->ref_count;
    return term;
  }
  ExprLibContext* context = term->context;
  ExprNode* number = nullptr;
  if (objexpr_make_integer(context, &number, entry.addend) != 0) return nullptr;
  ExprNode* operands[2] = {term, number};
  ExprNode* sum = nullptr;
  int status = objexpr_make_operator_n(context, &sum, EXPR_ADD, 2, operands);
  // The local reference to the number is dropped whether or not the sum was made.
  expr_release(number);
  return status == 0 ? sum : nullptr;
}

// Appends a range to the file-wide table if its end stays within the limit. Only start and count
// are set here; length is left to the caller.
int objsec_add_range(IosImageAdmin* admin, int32_t limit, uint32_t start, uint32_t size,
                     IosRange** record, IosErrorCode* error) {
  if (admin == nullptr) return ios_fail(error, IOS_ERR_INTERNAL);
  // Adding in 64 bits keeps the check exact: start 2147483000 with size 1000 gives 2147484000,
  // which exceeds a limit of INT32_MAX instead of wrapping.
  if (int64_t{static_cast<int32_t>(start)} + int64_t{static_cast<int32_t>(size)} > limit)
    return ios_fail(error, IOS_ERR_DATA_TOO_LARGE);
  auto* made = static_cast<IosRange*>(ios_array_push(&admin->ranges, sizeof(IosRange)));
  if (made == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  made->start = start;
  made->count = size;
  // The record lives in a growable table, so its address holds only until the next
  // range is added.
  if (record != nullptr) *record = made;
  return 0;
}

int ios_section_add_data(IosHandle section, uint32_t start, uint32_t units, IosHandle* data,
                         IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  if (record->image.object_id == 0) return ios_fail(error, IOS_ERR_NO_IMAGE);
  // Zero units ask for as many as the section holds, whatever the start. For a size of 100 and
  // start 20 the window still has 100 words, and the last 20 lie past the end and read as zero.
  if (units == 0) {
    int sized = ios_section_get_size(record->handle, &units, error);
    if (sized != 0) return sized;
  }
  return ios_data_place(record->image, record->mau_size, start, units, data, error);
}

// Opens a window by copying units of an image into an array of words, one word per unit. It is a
// snapshot: later changes to the image do not show in it, and edits reach the image only through a
// merge.
int ios_data_place(IosHandle image, uint32_t mau_size, uint32_t first_unit, uint32_t units,
                   IosHandle* data, IosErrorCode* error) {
  IosImage* imageRecord = nullptr;
  if (ios_get_image(image, &imageRecord, error) != 0) return 1;
  if (mau_size > kLargestUnitBits) return ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
  IosDataAdmin* admin = dataAdminOf(image.file_id, error);
  if (admin == nullptr) return 1;
  auto* window = static_cast<IosData*>(pool_alloc_block(admin->pool));
  if (window == nullptr) return ios_fail(error, IOS_ERR_NO_MEMORY);
  std::memset(window, 0, sizeof *window);
  // The counter moves on only after the insert succeeds, so a failed call uses up no id.
  window->handle = IosHandle{image.file_id, admin->counter + 1};
  // With zero units the window gets neither words nor an image, and it cannot be merged until
  // ios_data_set_fields supplies them.
  if (units != 0) {
    window->words = takeWords(units);
    if (window->words == nullptr) {
      pool_free_block(window, admin->pool);
      return ios_fail(error, IOS_ERR_NO_MEMORY);
    }
    uint64_t end = uint64_t{first_unit} + units;
    for (uint32_t index = first_unit >> IOS_SEGMENT_SHIFT; index < imageRecord->segments.count;
         ++index) {
      IosSegment* segment = segmentAt(imageRecord, index);
      if (segment->first_unit >= end) break;
      if (ensureBuffer(segment, error) != 0) {
        releaseWords(window->words);
        pool_free_block(window, admin->pool);
        return 1;
      }
      uint64_t from = first_unit > segment->first_unit ? first_unit : segment->first_unit;
      uint64_t segmentEnd = uint64_t{segment->first_unit} + segment->units;
      uint64_t to = end < segmentEnd ? end : segmentEnd;
      // Each segment fills its own stretch of the window. A window of 30 units starting 10 before
      // a segment boundary takes words 0 to 9 from the first segment and words 10 to 29 from the
      // next.
      uint32_t* word = window->words + (from - first_unit);
      uint32_t element = static_cast<uint32_t>(from - segment->first_unit);
      uint32_t count = static_cast<uint32_t>(to > from ? to - from : 0);
      switch (unitBytes(segment->mau_size)) {
        case 1: {
          auto* source = static_cast<const uint8_t*>(segment->buffer) + element;
          for (uint32_t i = 0; i < count; ++i) word[i] = source[i];
          break;
        }
        case 2: {
          auto* source = static_cast<const uint16_t*>(segment->buffer) + element;
          for (uint32_t i = 0; i < count; ++i) word[i] = source[i];
          break;
        }
        case 4: std::memcpy(word, static_cast<const uint32_t*>(segment->buffer) + element,
                            size_t{count} * 4);
          break;
        default: {
          auto* source = static_cast<const uint64_t*>(segment->buffer) + element;
          for (uint32_t i = 0; i < count; ++i) word[i] = static_cast<uint32_t>(source[i]);
          break;
        }
      }
    }
    // Words past the image's end (a window longer than the section) start as zero.
    uint64_t imageEnd = 0;
    if (imageRecord->segments.count != 0) {
      IosSegment* last = segmentAt(imageRecord, imageRecord->segments.count - 1);
      imageEnd = uint64_t{last->first_unit} + last->units;
    }
    // For an image of 100 units and a window of 20 from unit 90, words 10 to 19 are cleared here.
    // This is needed because the array may still hold an earlier window's words.
    if (end > imageEnd) {
      uint64_t from = first_unit > imageEnd ? first_unit : imageEnd;
      std::memset(window->words + (from - first_unit), 0, (end - from) * sizeof(uint32_t));
    }
    window->image = image;
    window->first_unit = first_unit;
    window->units = units;
  }
  int inserted = 0;
  admin->tree = avl_insert(admin->tree, window, compareDataIds, &inserted);
  // No node was added, so the window is reachable from nowhere and has to be undone here.
  if (inserted == 0) {
    releaseWords(window->words);
    pool_free_block(window, admin->pool);
    return ios_fail(error, IOS_ERR_NO_MEMORY);
  }
  ++admin->counter;
  if (data != nullptr) *data = window->handle;
  return 0;
}

// Looks a window up with a key that has only its handle filled in, which suffices as the
// comparison reads nothing else. The record found stays valid until the window is deleted or
// merged.
int ios_get_data(IosHandle data, IosData** record, IosErrorCode* error) {
  IosDataAdmin* admin = dataAdminOf(data.file_id, error);
  if (admin == nullptr) return 1;
  IosData key{};
  key.handle = data;
  auto* found = static_cast<IosData*>(avl_find(admin->tree, &key, compareDataIds));
  if (found == nullptr) return ios_fail(error, IOS_ERR_NO_DATA);
  if (record != nullptr) *record = found;
  return 0;
}

// The window becomes owner of the buffer and releases its old words, so pointers fetched earlier
// with ios_data_get_buffer go stale. The buffer must come from malloc or be the scratch array.
int ios_data_set_buffer(uint32_t file_id, uint32_t data_id, uint32_t* buffer,
                        IosErrorCode* error) {
  IosData* record = nullptr;
  if (ios_get_data(IosHandle{file_id, data_id}, &record, error) != 0) return 1;
  handWords(record, buffer);
  return 0;
}

// Sets a window's buffer and position together. Nothing is checked against the image here, and a
// merge reads as many words as units says, so the buffer must hold at least that many.
int ios_data_set_fields(uint32_t file_id, uint32_t data_id, uint32_t* buffer,
                        uint32_t image_file_id, uint32_t image_id, uint32_t first_unit,
                        uint32_t units, IosErrorCode* error) {
  IosData* record = nullptr;
  if (ios_get_data(IosHandle{file_id, data_id}, &record, error) != 0) return 1;
  handWords(record, buffer);
  record->image = IosHandle{image_file_id, image_id};
  record->first_unit = first_unit;
  record->units = units;
  return 0;
}

// The words stay owned by the window: the caller may edit them but not free them, and they are
// gone after a merge, a delete or a change of buffer.
int ios_data_get_buffer(IosHandle data, uint32_t** words, IosErrorCode* error) {
  IosData* record = nullptr;
  if (ios_get_data(data, &record, error) != 0) return 1;
  if (words != nullptr) *words = record->words;
  return 0;
}

namespace {

int windowOfRecord(const IosSection* record, IosHandle data, IosData** window, IosImage** image,
                   IosErrorCode* error) {
  if (ios_get_data(data, window, error) != 0) return 1;
  // A window may only be used with the section whose image it was placed on; otherwise its units
  // would be written into unrelated data. A window without an image fails here too.
  if (record->image.object_id == 0 || (*window)->image.file_id != record->image.file_id ||
      (*window)->image.object_id != record->image.object_id)
    return ios_fail(error, IOS_ERR_NO_IMAGE);
  return ios_get_image(record->image, image, error);
}

int windowOfSection(IosHandle section, IosHandle data, IosData** window, IosImage** image,
                    IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  return windowOfRecord(record, data, window, image, error);
}

// Writes the window's words back to the segments they came from, then deletes the window. Once the
// window has been matched to the section it is deleted even if copying fails, so its handle must
// not be used again. Segments copied before a failure keep their new contents.
int mergeWindow(const IosSection* record, IosHandle data, IosErrorCode* error) {
  IosData* window = nullptr;
  IosImage* image = nullptr;
  if (windowOfRecord(record, data, &window, &image, error) != 0) return 1;
  int status = 0;
  uint64_t end = uint64_t{window->first_unit} + window->units;
  for (uint32_t index = window->first_unit >> IOS_SEGMENT_SHIFT; index < image->segments.count;
       ++index) {
    IosSegment* segment = segmentAt(image, index);
    if (segment->first_unit > end) break;
    if (segment->mau_size > kLargestUnitBits) {
      status = ios_fail(error, IOS_ERR_MAU_SIZE_RANGE);
      break;
    }
    if (ensureBuffer(segment, error) != 0) {
      status = 1;
      break;
    }
    uint64_t from =
        window->first_unit > segment->first_unit ? window->first_unit : segment->first_unit;
    uint64_t segmentEnd = uint64_t{segment->first_unit} + segment->units;
    uint64_t to = end < segmentEnd ? end : segmentEnd;
    // Also skips the part of a window that runs past the end of the image, so those words are
    // dropped.
    if (from >= to) continue;
    const uint32_t* word = window->words + (from - window->first_unit);
    uint32_t element = static_cast<uint32_t>(from - segment->first_unit);
    uint32_t count = static_cast<uint32_t>(to - from);
    switch (unitBytes(segment->mau_size)) {
      case 1: {
        auto* target = static_cast<uint8_t*>(segment->buffer) + element;
        // Only the low bits that fit the unit are stored: the word 0x1234 becomes 0x34 in an 8-bit
        // unit.
        for (uint32_t i = 0; i < count; ++i) target[i] = static_cast<uint8_t>(word[i]);
        break;
      }
      case 2: {
        auto* target = static_cast<uint16_t*>(segment->buffer) + element;
        for (uint32_t i = 0; i < count; ++i) target[i] = static_cast<uint16_t>(word[i]);
        break;
      }
      case 4:
        std::memcpy(static_cast<uint32_t*>(segment->buffer) + element, word, size_t{count} * 4);
        break;
      default: {
        auto* target = static_cast<uint64_t*>(segment->buffer) + element;
        for (uint32_t i = 0; i < count; ++i) target[i] = word[i];
        break;
      }
    }
  }
  // If copying failed, error already holds the reason, so the delete reports into a spare variable
  // instead of overwriting it.
  IosErrorCode ignored = IOS_ERR_NO_MEMORY;
  ios_data_delete(data, status != 0 ? &ignored : error);
  return status;
}

}  // namespace

// The same merge as ios_section_merge_data, but with the section found by its bare ids through
// ios_section_lookup_raw.
int ios_section_merge_data_raw(uint32_t file_id, uint32_t section_id, uint32_t data_file_id,
                               uint32_t data_id, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_section_lookup_raw(file_id, section_id, &record, error) != 0) return 1;
  return mergeWindow(record, IosHandle{data_file_id, data_id}, error);
}

int ios_section_merge_data(IosHandle section, IosHandle data, IosErrorCode* error) {
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, error) != 0) return 1;
  return mergeWindow(record, data, error);
}

// Ends a window without writing it back, so its edits are lost. The window must belong to the
// section's image, or it is left in place.
int ios_section_remove_data(IosHandle section, IosHandle data, IosErrorCode* error) {
  IosData* window = nullptr;
  IosImage* image = nullptr;
  if (windowOfSection(section, data, &window, &image, error) != 0) return 1;
  return ios_data_delete(data, error);
}

// Unlinks the window, releases its words and returns the record to the pool. Ids come from a
// counter that only goes up, so a stale handle is reported as having no data and does not reach a
// newer window.
int ios_data_delete(IosHandle data, IosErrorCode* error) {
  IosDataAdmin* admin = dataAdminOf(data.file_id, error);
  if (admin == nullptr) return 1;
  IosData key{};
  key.handle = data;
  auto* window = static_cast<IosData*>(avl_find(admin->tree, &key, compareDataIds));
  if (window == nullptr) return ios_fail(error, IOS_ERR_NO_DATA);
  int found = 0;
  // The tree compares ids stored in the record itself, so the window has to leave the tree before
  // its block goes back to the pool.
  admin->tree = avl_delete(admin->tree, window, compareDataIds, nullptr, nullptr, &found);
  releaseWords(window->words);
  window->words = nullptr;
  pool_free_block(window, admin->pool);
  return 0;
}
