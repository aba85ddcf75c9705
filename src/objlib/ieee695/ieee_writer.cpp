/*
 * Writes one object file from the store as an IEEE-695 module. Preparation opens the stream and
 * gives sections, call graph roots and names their dense indexes; the part writers then walk those
 * tables and pass records through ieee_emit_record, which has the scratch record filled and
 * transfers it to the stream. A filler receives only the writer, so state such as current_section,
 * letter_cache and next_count must be set before the emission that depends on it. Part offsets are
 * noted on the way, and the W variables are emitted both before and after the parts.
 */
#include "objlib/ieee695/ieee_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "objlib/exprlib.h"
#include "objlib/ieee695/ieee_state.h"
#include "objlib/ios_admin.h"
#include "objlib/ios_callgraph.h"
#include "objlib/ios_debug.h"
#include "objlib/ios_idtable.h"
#include "objlib/ios_image.h"
#include "objlib/ios_pool.h"
#include "objlib/ios_section.h"
#include "objlib/ios_strtab.h"
#include "objlib/ios_symbol.h"

namespace {

// Each code is the ASCII letter with its top bit set: G is 0x47, which gives 0xC7.
constexpr uint32_t LETTER_G = 0xC7;
constexpr uint32_t LETTER_I = 0xC9;
constexpr uint32_t LETTER_L = 0xCC;
constexpr uint32_t LETTER_N = 0xCE;
constexpr uint32_t LETTER_O = 0xCF;
constexpr uint32_t LETTER_P = 0xD0;
constexpr uint32_t LETTER_R = 0xD2;
constexpr uint32_t LETTER_S = 0xD3;
constexpr uint32_t LETTER_W = 0xD7;
constexpr uint32_t LETTER_X = 0xD8;

// Packs the letter into the top 8 bits and the index into the low 56, so L with index 1 becomes
// 0xCC00000000000001. Indexes must fit in 56 bits to keep their keys distinct.
uint64_t letter_key(uint32_t letter, uint64_t index) {
  return (uint64_t{letter & 0xFF} << 56) | (index & 0x00FFFFFFFFFFFFFFu);
}

// Stream positions enter the part slots as their low 32 bits, signed.
int64_t slot_position(const IeeeStream* stream) {
  // The -1 marks a missing stream. From 2 GiB on a real position turns negative as well:
  // 0x80000000 becomes -2147483648.
  if (stream == nullptr) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(stream->position));
}

// Emits with the common filler. A 0 means success but also comes back when output is off, so
// callers that wait for progress must check the state they expect to change.
int emit(IeeeWriter* writer, uint32_t type, const void* source, uint32_t* error) {
  return ieee_emit_record(writer, type, source, ieee_fill_record, error);
}

// The variable lives only for this call. For AS, NN and AT, ieee_emit_record uses it to put the
// matching letter record into letter_cache before the filler runs.
int emit_variable(IeeeWriter* writer, uint32_t type, uint32_t letter, uint64_t index,
                  uint32_t* error) {
  IeeeVariable variable{letter, index};
  return emit(writer, type, &variable, error);
}

int emit_comment(IeeeWriter* writer, int32_t number, uint32_t* error) {
  return emit(writer, IEEE_CO, &number, error);
}

// Clears the error code so that whatever a part leaves there is its own. The offset is left to the
// part writer, because a part that turns out empty keeps 0 in its slot.
void start_part(IeeeWriter* writer, uint32_t part, uint32_t* error) {
  writer->current_part = part;
  *error = 0;
}

void add_scope_names(IeeeWriter* writer, IosHandle scope, bool global) {
  uint32_t count = 0;
  if (ios_scope_count_symbols(scope, &count, nullptr) != 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    IosHandle symbol{0, 0};
    if (ios_scope_get_symbol(scope, i, &symbol, nullptr) != 0) continue;
    IosSymbol* record = nullptr;
    if (ios_get_symbol(symbol, &record, nullptr) != 0 || record == nullptr) continue;
    if (writer->names_by_symbol.count(symbol.object_id) != 0) continue;
    uint32_t letter = LETTER_N;
    if (global) letter = record->section.object_id != 0 || record->slot.index == 0 ? LETTER_I : LETTER_X;
    // A global without a section but with a value (an equate) is defined here too.
    if (global && record->section.object_id == 0) {
      ExprNode* value = nullptr;
      bool defined = ios_symbol_get_section_expr(symbol, &value, nullptr) == 0 && value != nullptr;
      letter = defined ? LETTER_I : LETTER_X;
    }
    // The call advances next_name_index itself, and only on success, so a symbol that fails leaves
    // no hole in the indexes.
    ieee_new_name_entry(writer, letter, writer->next_name_index, symbol);
  }
}

// A section counts as sized only when it has a size expression; the number is fetched after that
// test. On false the output may be unset, which is why callers start it at 0.
bool section_size(IeeeSectionEntry* entry, uint32_t* size) {
  ExprNode* expression = nullptr;
  if (ios_section_get_size_expr(entry->section, &expression, nullptr) != 0 || expression == nullptr) {
    return false;
  }
  return ios_section_get_size(entry->section, size, nullptr) == 0;
}

// Frees what deleting the writer would not: the contents of the letter values, the scratch record
// and the module name, which do not come from new.
void release_writer_contents(IeeeWriter* writer) {
  for (auto& record : writer->letter_records) ios_value_clear(&record->value);
  if (writer->scratch != nullptr) {
    ieee_record_clear(writer->scratch);
    pool_free(writer->scratch, sizeof(IeeeRecord));
    writer->scratch = nullptr;
  }
  ieee_buf_free(writer->module_name);
  writer->module_name = nullptr;
}

}  // namespace

IeeeSectionEntry* ieee_new_section_entry(IeeeWriter* writer, uint32_t index, IosHandle section) {
  // Indexes stay dense: a new entry takes the next index or replaces one.
  if (writer == nullptr || index < 1 || index > writer->sections.size() + 1) return nullptr;
  auto entry = std::make_unique<IeeeSectionEntry>();
  entry->index = index;
  entry->section = section;
  entry->load_address = 0;
  uint32_t bits = 0;
  IosFile* file = nullptr;
  // A section without a unit size of its own takes the one of its file. If neither is known the
  // entry keeps 0, and write_section_data later refuses to write data for it.
  if ((ios_section_get_mau_size(section, &bits, nullptr) != 0 || bits == 0) &&
      ios_get_file(section.file_id, &file, nullptr) == 0 && file != nullptr) {
    bits = file->mau_size;
  }
  entry->mau_bits = bits;
  const uint32_t letters[4] = {LETTER_L, LETTER_R, LETTER_P, LETTER_S};
  for (int i = 0; i < 4; ++i) {
    // Creates the section's four variables up front. The order matters, since the choice between L
    // and R below relies on them being records 0 and 1.
    entry->records[i] = ieee_letter_record(writer, letters[i], index);
    if (entry->records[i] == nullptr) return nullptr;
  }
  // The section's address slot is what a reference to the section names: its L
  // variable when the section has a fixed address, else its relocation base R.
  IosSection* record = nullptr;
  if (ios_get_section(section, &record, nullptr) == 0 && record != nullptr) {
    ExprNode* address = nullptr;
    bool fixed = ios_section_get_address_expr(section, &address, nullptr) == 0 && address != nullptr;
    IeeeLetterRecord* base = entry->records[fixed ? 0 : 1];
    base->reference = record->address_slot.index;
    // All four records learn the section's slot, but only the base is entered under it for lookups
    // by reference. Slot 0 means that there is nothing to refer to.
    for (IeeeLetterRecord* letter : entry->records) letter->reference_value = record->address_slot.index;
    if (base->reference != 0) writer->by_reference.emplace(base->reference, base);
  }
  IeeeSectionEntry* raw = entry.get();
  if (index > writer->sections.size()) writer->sections.push_back(std::move(entry));
  else writer->sections[index - 1] = std::move(entry);
  // The entry has its own heap block, so this raw pointer stays good when the section list grows
  // and moves its owning pointers.
  writer->sections_by_id[section.object_id] = raw;
  return raw;
}

// Creates the entry for one symbol at the given index and links it by symbol and by reference
// slot. Returns null, with nothing added to the list, when the index would leave a gap or the
// symbol cannot be found.
IeeeNameEntry* ieee_new_name_entry(IeeeWriter* writer, uint32_t letter, uint32_t index, IosHandle symbol) {
  IosSymbol* record = nullptr;
  // Indexes stay dense: a new entry takes the next index or replaces one.
  if (writer == nullptr || index < IEEE_FIRST_NAME_INDEX || index - IEEE_FIRST_NAME_INDEX > writer->names.size() ||
      ios_get_symbol(symbol, &record, nullptr) != 0 || record == nullptr) {
    return nullptr;
  }
  auto entry = std::make_unique<IeeeNameEntry>();
  entry->index = index;
  entry->record = ieee_letter_record(writer, letter, index);
  if (entry->record == nullptr) return nullptr;
  entry->symbol = symbol;
  // This looks among the existing section entries, so sections must be prepared before names. It
  // stays null for a symbol without a section and for one whose section was given no entry.
  entry->section = record->section.object_id != 0 ? ieee_find_cached_record(writer, record->section) : nullptr;
  entry->record->reference = record->slot.index;
  if (record->slot.index != 0) writer->by_reference.emplace(record->slot.index, entry->record);
  IeeeNameEntry* raw = entry.get();
  writer->names_by_symbol[symbol.object_id] = raw;
  size_t slot = index - IEEE_FIRST_NAME_INDEX;
  if (slot == writer->names.size()) writer->names.push_back(std::move(entry));
  else writer->names[slot] = std::move(entry);
  // Replacing an earlier entry must not pull the counter back; appending at index n moves it to n
  // + 1.
  writer->next_name_index = std::max(writer->next_name_index, index + 1);
  return raw;
}

IeeeWriter* ieee_writer_alloc() { return new (std::nothrow) IeeeWriter{}; }

// Sets up a writer for one file without opening a stream; ieee_prepare_module does that. The
// result can be non-null and still lack its scratch record, so the caller must check both.
IeeeWriter* ieee_writer_new(FILE* handle, const char* name, uint32_t file_id) {
  IeeeWriter* writer = ieee_writer_alloc();
  if (writer == nullptr) return nullptr;
  writer->handle = handle;
  writer->module_name = ieee_buf_from_string(name != nullptr ? name : "");
  writer->object_version = 12;
  writer->file_id = file_id;
  IosFile* file = nullptr;
  if (ios_get_file(file_id, &file, nullptr) == 0 && file != nullptr) {
    const char* version = nullptr;
    if (file->version_string.object_id > 0 &&
        ios_string_get_text(file->version_string, &version, nullptr) == 0 && version != nullptr) {
      // Only the exact text 1.1 selects 11; a missing, unreadable or different version keeps 12.
      if (std::strcmp(version, "1.1") == 0) writer->object_version = 11;
    }
    writer->expression_context = file->expr_context;
  }
  // Makes the writer reachable through the process state until ieee_writer_free takes it out
  // again.
  ieee_process_state().current_writer = writer;
  writer->current_part = IEEE_PART_HEAD;
  for (uint32_t n = 0; n < IEEE_PART_COUNT; ++n) writer->parts[n] = IeeePartSlot{n, 0};
  writer->scratch = ieee_record_scratch_alloc();
  writer->block_flag = 1;
  // Means that no block has been closed yet; ieee_emit_record replaces it at the first BE that has
  // a source.
  writer->last_block_end = -1;
  return writer;
}

void ieee_writer_free(IeeeWriter* writer) {
  if (writer == nullptr) return;
  ieee_stream_close(&writer->stream);
  ieee_stream_close(&writer->trial);
  release_writer_contents(writer);
  // Only the registered writer is unhooked, so freeing an older one does not disturb a newer one.
  if (ieee_process_state().current_writer == writer) ieee_process_state().current_writer = nullptr;
  delete writer;
}

// Runs the whole job: prepare, head records, seven parts, end record, then the W variables once
// more. The first failure stops the steps after it, and the writer is freed on every path. Returns
// 0 with the error cleared, or 1 with a nonzero code.
int ieee_write_module(const char* name, FILE* handle, uint32_t file_id, uint32_t* error) {
  *error = 0;
  IeeeWriter* writer = ieee_writer_new(handle, name, file_id);
  if (writer == nullptr || writer->scratch == nullptr) {
    ieee_writer_free(writer);
    *error = 5;
    return 1;
  }
  // Must come before the first emission, as it opens the stream and builds the tables that the
  // part writers walk.
  ieee_prepare_module(writer);
  writer->current_part = IEEE_PART_HEAD;
  writer->parts[8].offset = 0;
  int result = emit(writer, IEEE_MB, nullptr, error);
  if (result == 0) result = emit(writer, IEEE_AD, nullptr, error);
  // No part has been reached yet, so the part slots still hold their starting offsets of 0 during
  // this first pass.
  for (uint32_t n = 0; n < 8 && result == 0; ++n) result = emit_variable(writer, IEEE_AS, LETTER_W, n, error);
  using Part = int (*)(IeeeWriter*, uint32_t*);
  // The order here is the order in the module, and the debug writer takes the place of part 4.
  const Part parts[] = {ieee_write_part0, ieee_write_part1, ieee_write_part2, ieee_write_part3,
                        ieee_write_debug_part, ieee_write_part5, ieee_write_part6};
  for (uint32_t n = 0; n < 7 && result == 0; ++n) result = parts[n](writer, error);
  if (result == 0) {
    start_part(writer, IEEE_PART_END, error);
    writer->parts[IEEE_PART_END].offset = slot_position(writer->stream);
    result = emit(writer, IEEE_ME, nullptr, error);
  }
  writer->current_part = IEEE_PART_HEAD;
  // The close reports failure as 0, the opposite of the emit functions. An earlier failure keeps
  // its own code instead of being replaced by 2.
  if (ieee_stream_close(&writer->stream) == 0 && result == 0) {
    *error = 2;
    result = 1;
  }
  if (result == 0 && writer->output_off == 0) {
    // The part slots now hold the offsets noted along the way, so the same eight variables go
    // through the filler again with the final values.
    for (uint32_t n = 0; n < 8 && result == 0; ++n) {
      result = emit_variable(writer, IEEE_AS, LETTER_W, n, error);
    }
    // Output still held by the C library can fail as late as this flush, and such a failure must
    // not be reported as success.
    if (result == 0 && std::fflush(handle) != 0) {
      *error = 2;
      result = 1;
    }
  }
  // Some steps can fail without setting a code; this keeps a failure from being returned with
  // error 0.
  if (result != 0 && *error == 0) *error = 5;
  ieee_writer_free(writer);
  if (result != 0) return 1;
  *error = 0;
  return 0;
}

// Emits one record: set up the scratch record, let the callback fill it, check that it can be
// written, transfer it and clear it. A filler may emit further records while its own is open; the
// outer record is set aside and put back on each way out. Returns 0 at once when output is off.
int ieee_emit_record(IeeeWriter* writer, uint32_t type, const void* source, IeeeFillCallback fill,
                     uint32_t* error) {
  if (writer == nullptr || writer->output_off != 0) return 0;
  bool saved = writer->current != nullptr;
  IeeeRecord outer{};
  // The inner emission may look up another variable, and the outer filler still needs its own
  // afterwards. At the outermost level the cache is deliberately left as the record set it.
  IeeeLetterRecord* outer_cache = writer->letter_cache;
  if (saved) outer = *writer->scratch;
  auto restore = [&]() {
    if (saved) {
      *writer->scratch = outer;
      writer->current = writer->scratch;
      writer->letter_cache = outer_cache;
    } else {
      writer->current = nullptr;
    }
  };
  // The contents of the outer record now belong to the copy, so the inner record must start from
  // an empty scratch rather than work on them.
  if (saved) std::memset(static_cast<void*>(writer->scratch), 0, sizeof(IeeeRecord));
  writer->current = ieee_record_init(writer->scratch, type);
  if (writer->current == nullptr) {
    restore();
    return 0;
  }
  if (source != nullptr) {
    switch (type) {
      case IEEE_AS:
      case IEEE_NN:
      case IEEE_AT: {
        const auto* variable = static_cast<const IeeeVariable*>(source);
        // Called for its side effect: the result is left in letter_cache, where the filler can
        // find the variable.
        ieee_letter_record(writer, variable->letter, variable->index);
        break;
      }
      case IEEE_CO:
        // The number is sign-extended, so -1 becomes 64 one bits and not 0x00000000FFFFFFFF.
        writer->current->body->co.number =
            static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int32_t*>(source)));
        break;
      case IEEE_BB:
        // A deeper nesting than the stack holds is refused rather than overrun.
        if (writer->block_depth >= IEEE_BLOCK_DEPTH) {
          ieee_record_clear(writer->scratch);
          restore();
          *error = 5;
          return 1;
        }
        // Notes the position before the BB record itself goes out, so the block's length will
        // include that record.
        writer->block_stack[writer->block_depth++] = ieee_stream_position(writer->stream);
        break;
      default:
        break;
    }
  }
  // A BE with a source closes a block and pops the stack. With none open the pop would run below
  // the start, so it is refused before anything is filled.
  if (type == IEEE_BE && source != nullptr && writer->block_depth == 0) {
    ieee_record_clear(writer->scratch);
    restore();
    *error = 5;
    return 1;
  }
  // The filler may set this to 1 to have its record dropped without an error. It is reset here so
  // that one record's choice does not carry over to the next.
  writer->skip = 0;
  if (fill == nullptr) {
    *error = 1;
    ieee_record_clear(writer->scratch);
    restore();
    return 1;
  }
  int result = static_cast<int>(fill(writer, error));
  if (result != 0) {
    ieee_record_clear(writer->scratch);
    restore();
    return result;
  }
  if (writer->stream != nullptr && writer->skip != 1) {
    // A record that cannot be written whole is refused before its first byte goes
    // out, so that a refused record leaves nothing behind in the module.
    bool writing = writer->stream->mode != 0;
    // The trial stream is opened on first need and then reused for later records.
    if (writing && writer->trial == nullptr) writer->trial = ieee_stream_open_discard();
    // Both calls report failure as 0. The dry run comes first, and the real transfer is not
    // attempted when it fails.
    if ((writing && ieee_record_writable(writer->current, writer->trial) == 0) ||
        ieee_record_transfer(writer->current, writer->stream) == 0) {
      result = 1;
      *error = 2;
    }
  }
  ieee_record_clear(writer->scratch);
  // Done after the transfer so that the end position lies behind the BE record. A block from 100
  // to 164 adds the pair 100, 64. Inner blocks close first, so their pairs stand before that of
  // the block around them.
  if (type == IEEE_BE && source != nullptr) {
    --writer->block_depth;
    writer->last_block_end = ieee_stream_position(writer->stream);
    int64_t start = writer->block_stack[writer->block_depth];
    writer->block_table.push_back(static_cast<uint32_t>(start));
    writer->block_table.push_back(static_cast<uint32_t>(writer->last_block_end - start));
  }
  restore();
  return result;
}

// Finds the record of a variable or creates it, trying the last one used, then the table. Whatever
// it returns also becomes letter_cache, so a lookup changes which variable the next filler sees.
// Records stay until the writer is freed, so their pointers may be kept. Only a null writer gives
// null.
IeeeLetterRecord* ieee_letter_record(IeeeWriter* writer, uint32_t letter, uint64_t index) {
  if (writer == nullptr) return nullptr;
  IeeeLetterRecord* cache = writer->letter_cache;
  if (cache != nullptr && cache->letter == letter && cache->index == index) return cache;
  uint64_t key = letter_key(letter, index);
  auto found = writer->letter_tables.find(key);
  if (found != writer->letter_tables.end()) return writer->letter_cache = found->second;
  auto record = std::make_unique<IeeeLetterRecord>();
  record->letter = letter;
  record->index = index;
  ios_value_init(&record->value);
  IeeeLetterRecord* raw = record.get();
  writer->letter_records.push_back(std::move(record));
  writer->letter_tables.emplace(key, raw);
  return writer->letter_cache = raw;
}

// Opens the stream and builds the tables in an order that later steps rely on: sections first,
// then call graph roots, then names, which look up their section entries.
void ieee_prepare_module(IeeeWriter* writer) {
  writer->stream = ieee_stream_open_write(writer->handle);
  // Without a stream the emissions become successful no-ops, so the rest of the writer needs no
  // test of its own.
  if (writer->stream == nullptr) writer->output_off = 1;
  writer->next_section_index = 1;
  writer->next_name_index = IEEE_FIRST_NAME_INDEX;
  writer->second_name_counter = IEEE_FIRST_NAME_INDEX;
  writer->next_type_index = 257;
  IosFile* file = nullptr;
  // Without the file the tables stay empty, and the writers for parts 2, 3, 5 and 6 then emit
  // nothing.
  if (ios_get_file(writer->file_id, &file, nullptr) != 0 || file == nullptr) return;
  writer->object_kind = file->kind_word;
  if (file->debug_root != nullptr) {
    // The debug part reads the debug root's modules and its first type table.
    IosDebugRoot* root = file->debug_root;
    writer->debug_root_file = root->file_id;
    writer->debug_root_id = root->root_id;
    writer->module_count = root->modules.table != nullptr ? root->modules.table->highest_id : 0;
    auto* first = root->typetables.table != nullptr
                      ? static_cast<IosTypeTable*>(idtab_get(root->typetables.table, 0))
                      : nullptr;
    if (first != nullptr) {
      writer->first_type_table = first->handle.record_id;
      // The flag is 1 only when the first type table has handed out an id above 0.
      writer->global_types = first->types != nullptr && first->types->highest_id > 0 ? 1 : 0;
    }
    ieee_prepare_types(writer);
  }
  uint32_t cursor = 0;
  IosHandle section{0, 0};
  // The walk ends with a handle of section id 0; deleted sections are passed over.
  while (ios_section_next(writer->file_id, &cursor, &section, nullptr) == 0 && section.object_id != 0) {
    IosSection* live = nullptr;
    if (ios_get_section(section, &live, nullptr) != 0 || live == nullptr) continue;
    uint32_t type = 0;
    // Sections of type 2 get an entry only in files of kind 5. Parts 2 and 5 walk the entries, so
    // a section dropped here appears in neither.
    if (ios_section_get_type(section, &type, nullptr) == 0 && type == 2 && writer->object_kind != 5) continue;
    // The index moves on only when an entry was made, which keeps the section indexes free of
    // gaps.
    if (ieee_new_section_entry(writer, writer->next_section_index, section) != nullptr) ++writer->next_section_index;
  }
  // Roots of the resolved call graph get the O variables that carry their calls.
  uint32_t roots = 0;
  if (writer->object_kind != 4 && writer->object_kind != 5 &&
      ios_callgraph_count(writer->file_id, &roots, nullptr) == 0) {
    for (uint32_t i = 0; i < roots; ++i) {
      IosCallGraphNode* node = nullptr;
      if (ios_callgraph_get_entry(writer->file_id, i, &node, nullptr) != 0 || node == nullptr) continue;
      auto entry = std::make_unique<IeeeContextEntry>();
      // Taken from the list and not from i, so a root that cannot be read leaves no gap. These
      // indexes start at 0, while section indexes start at 1.
      entry->index = static_cast<uint32_t>(writer->contexts.size());
      entry->record = ieee_letter_record(writer, LETTER_O, entry->index);
      entry->node = node->key;
      writer->contexts.push_back(std::move(entry));
    }
  }
  IosHandle global{0, 0};
  if (ios_scope_get_global_handle(writer->file_id, &global, nullptr) == 0) add_scope_names(writer, global, true);
  uint32_t scopes = 0;
  if (ios_scope_list_count(writer->file_id, &scopes, nullptr) == 0) {
    for (uint32_t i = 0; i < scopes; ++i) {
      IosHandle scope{0, 0};
      if (ios_scope_list_get(i, writer->file_id, &scope, nullptr) == 0) add_scope_names(writer, scope, false);
    }
  }
}

int ieee_write_part0(IeeeWriter* writer, uint32_t* error) {
  start_part(writer, 0, error);
  // The offset is noted before the first record, so it points at the start of the part; the other
  // part writers here do the same.
  writer->parts[0].offset = slot_position(writer->stream);
  int result = emit_comment(writer, 37, error);
  if (result == 0) result = emit_comment(writer, 38, error);
  if (result == 0) result = emit(writer, IEEE_DT, nullptr, error);
  return result;
}

int ieee_write_part1(IeeeWriter* writer, uint32_t* error) {
  start_part(writer, 1, error);
  writer->parts[1].offset = slot_position(writer->stream);
  int result = 0;
  for (int32_t number : {51, 53, 54}) {
    if (result == 0) result = emit_comment(writer, number, error);
  }
  IosFile* file = nullptr;
  if (result == 0 && ios_get_file(writer->file_id, &file, nullptr) == 0 && file != nullptr &&
      file->misrac_text != nullptr) {
    // This comment record is written only for a file that has a misrac_text.
    result = emit_comment(writer, 41, error);
  }
  return result;
}

// Writes the descriptive records of each section, then the O variables of the call graph roots.
// With no sections the part is left out altogether, roots included, and its slot keeps offset 0.
int ieee_write_part2(IeeeWriter* writer, uint32_t* error) {
  start_part(writer, 2, error);
  if (writer->sections.empty()) return 0;
  writer->parts[2].offset = slot_position(writer->stream);
  int result = 0;
  for (auto& entry : writer->sections) {
    // ST, FB and SA are emitted without a source, so the section they describe is passed through
    // this field.
    writer->current_section = entry.get();
    result = emit(writer, IEEE_ST, nullptr, error);
    // FB goes out only for a section whose unit size differs from the writer's bits_per_mau.
    if (result == 0 && entry->mau_bits != writer->bits_per_mau) result = emit(writer, IEEE_FB, nullptr, error);
    // The store keeps no page size beside a section's alignment (its attribute word
    // holds type and class bits, not a size), so SA carries the alignment alone, and
    // only when there is one: SA without an alignment is an incomplete record.
    IosSection* section = nullptr;
    if (result == 0 && ios_get_section(entry->section, &section, nullptr) == 0 && section != nullptr &&
        section->alignment != 0) {
      result = emit(writer, IEEE_SA, nullptr, error);
    }
    uint32_t size = 0;
    // The number is needed only for the test. A section of size 0 still gets its S variable; one
    // without a size expression does not.
    if (result == 0 && section_size(entry.get(), &size)) {
      result = emit_variable(writer, IEEE_AS, LETTER_S, entry->index, error);
    }
    ExprNode* address = nullptr;
    // Only a section with a fixed address gets an L value here. The others are reached through
    // their R base, matching the choice in ieee_new_section_entry.
    if (result == 0 && ios_section_get_address_expr(entry->section, &address, nullptr) == 0 &&
        address != nullptr) {
      result = emit_variable(writer, IEEE_AS, LETTER_L, entry->index, error);
    }
    if (result != 0) return result;
  }
  for (auto& context : writer->contexts) {
    writer->current_context = context.get();
    writer->call_index = context->index;
    result = emit_variable(writer, IEEE_AS, LETTER_O, context->index, error);
    if (result != 0) return result;
  }
  return result;
}

// Writes for each name its declaration, its AT record and, unless it is external, its value. The
// part is left out when there are no sections, even if there are names.
int ieee_write_part3(IeeeWriter* writer, uint32_t* error) {
  start_part(writer, 3, error);
  if (writer->sections.empty() || writer->names.empty()) return 0;
  writer->parts[3].offset = slot_position(writer->stream);
  int result = 0;
  for (uint32_t index = IEEE_FIRST_NAME_INDEX; index < writer->next_name_index && result == 0; ++index) {
    IeeeNameEntry* entry = ieee_find_name_entry(writer, index);
    if (entry == nullptr) continue;
    // NI and NX are emitted without a variable, so the letter record has to be in the cache
    // beforehand.
    writer->letter_cache = entry->record;
    // May be null, as for an equate or an external symbol.
    writer->current_section = entry->section;
    uint32_t letter = entry->record->letter;
    // Starts at 0 so that a symbol whose weak flag cannot be read counts as not weak.
    uint32_t weak = 0;
    ios_symbol_get_weak(entry->symbol, &weak, nullptr);
    uint32_t name_type = letter == LETTER_X ? IEEE_NX : letter == LETTER_I ? IEEE_NI : IEEE_NN;
    result = name_type == IEEE_NN ? emit_variable(writer, IEEE_NN, letter, index, error)
                                  : emit(writer, name_type, nullptr, error);
    if (result == 0) result = emit_variable(writer, IEEE_AT, letter, index, error);
    if (result != 0) break;
    if (letter == LETTER_X) {
      // An external has no value in this module, so it ends here without an AS record; a weak one
      // gets WX first.
      if (weak != 0) result = emit(writer, IEEE_WX, nullptr, error);
      continue;
    }
    if (letter == LETTER_I && weak != 0) result = emit(writer, IEEE_FC, nullptr, error);
    if (result == 0) result = emit_variable(writer, IEEE_AS, letter, index, error);
  }
  return result;
}

namespace {

// The fields of the image that the data part must load as expressions, by offset.
std::vector<IeeeRelocationPoint> relocation_points(IeeeSectionEntry* entry) {
  std::vector<IeeeRelocationPoint> points;
  IosHandle image_handle{0, 0};
  IosImage* image = nullptr;
  if (ios_section_get_image(entry->section, &image_handle, nullptr) != 0 ||
      ios_get_image(image_handle, &image, nullptr) != 0 || image == nullptr) {
    return points;
  }
  for (uint32_t i = 0; i < image->relocations.count; ++i) {
    const auto* reloc = static_cast<const IosRelocEntry*>(ios_array_at(&image->relocations, sizeof(IosRelocEntry), i));
    // The relocation entry is passed along only when it has an addend; write_section_data then
    // builds the value from it instead of using the bare expression.
    points.push_back({reloc->offset, reloc->units, reloc->expression, reloc->has_addend != 0 ? reloc : nullptr});
  }
  for (uint32_t i = 0; i < image->expressions.count; ++i) {
    const auto* field = static_cast<const IosExprEntry*>(ios_array_at(&image->expressions, sizeof(IosExprEntry), i));
    points.push_back({field->offset, field->units, field->expression});
  }
  // The walk needs ascending offsets. Stability settles ties: relocations were added before
  // expressions, so at an equal offset the relocation is loaded, and the expression is skipped
  // once the address has moved past it.
  std::stable_sort(points.begin(), points.end(),
                   [](const IeeeRelocationPoint& a, const IeeeRelocationPoint& b) { return a.offset < b.offset; });
  return points;
}

// Data runs of the image: its plain ranges, else one run over the whole section.
std::vector<IosRange> data_runs(IeeeSectionEntry* entry, uint32_t size) {
  std::vector<IosRange> runs;
  IosHandle image_handle{0, 0};
  IosImage* image = nullptr;
  if (ios_section_get_image(entry->section, &image_handle, nullptr) == 0 &&
      ios_get_image(image_handle, &image, nullptr) == 0 && image != nullptr) {
    for (uint32_t i = 0; i < image->plain_ranges.count; ++i) {
      runs.push_back(*static_cast<const IosRange*>(ios_array_at(&image->plain_ranges, sizeof(IosRange), i)));
    }
  }
  // An image without plain ranges is written whole, from 0 to the section's size.
  if (runs.empty()) runs.push_back(IosRange{0, size, size});
  std::stable_sort(runs.begin(), runs.end(), [](const IosRange& a, const IosRange& b) { return a.start < b.start; });
  return runs;
}

// Walks the section from its load address to its size, alternating LR records for relocated fields
// with LD records for plain data. With 8-bit units, size 300, one run over everything and a 4-unit
// field at 200, it writes data for 0 to 127 and 127 to 200, the field, then data for 204 to 300.
int write_section_data(IeeeWriter* writer, IeeeSectionEntry* entry, uint32_t size, uint32_t* error) {
  uint32_t bytes_per_mau = (entry->mau_bits + 7) / 8;
  // One record carries at most 127 bytes, counted in whole units: 16-bit units take 2 bytes each,
  // so the limit is 63 units. An unknown unit size of 0 gives limit 0, which is refused, since no
  // progress would be possible.
  uint32_t limit = bytes_per_mau == 0 ? 0 : 127 / bytes_per_mau;
  if (limit == 0) {
    *error = 5;
    return 1;
  }
  // The largest value stands for no further point, so it drops out of every minimum taken below.
  constexpr uint64_t NONE = ~uint64_t{0};
  std::vector<IeeeRelocationPoint> points = relocation_points(entry);
  std::vector<IosRange> runs = data_runs(entry, size);
  size_t point = 0;
  size_t run = 0;
  int result = 0;
  // Relocation points are loaded wherever they lie, in a run, in a gap between runs or
  // after the last one; plain data only inside the runs. Every round covers at least
  // one unit or moves the load address forward, so the walk ends whatever the tables
  // hold.
  while (entry->load_address < size && result == 0) {
    uint64_t address = entry->load_address;
    while (point < points.size() && (points[point].offset < address || points[point].units == 0)) ++point;
    while (run < runs.size() && uint64_t{runs[run].start} + runs[run].count <= address) ++run;
    uint64_t next_point = point < points.size() ? points[point].offset : NONE;
    if (next_point == address) {
      // Mode 3 goes with LR and 1 with LD; the mode returns to 0 once the walk is over.
      writer->data_mode = 3;
      const IeeeRelocationPoint& field = points[point];
      // A sum built here belongs to this function and is released after the emission. An
      // expression taken from the field is only borrowed, and made then stays null.
      ExprNode* made = field.sum != nullptr ? ios_reloc_entry_value(*field.sum) : nullptr;
      writer->next_relocation = field.sum != nullptr ? made : field.expression;
      writer->next_count = field.units;
      result = emit(writer, IEEE_LR, nullptr, error);
      // Cleared before the release so that the writer does not keep a pointer to an expression
      // that is gone.
      writer->next_relocation = nullptr;
      expr_release(made);
      ++point;
      // With output off nothing is filled and nothing advances.
      if (entry->load_address == address) break;
      continue;
    }
    if (run == runs.size() || runs[run].start > address) {
      // Nothing to load here: on to the next run or relocation point, if any lies
      // inside the section.
      uint64_t target = std::min<uint64_t>(run < runs.size() ? runs[run].start : NONE, next_point);
      // The rest of the section holds nothing to load, so no trailing address step is written.
      if (target >= size) break;
      result = ieee_set_load_address(writer, entry, target, error);
      if (entry->load_address == address) break;
      continue;
    }
    uint64_t end = uint64_t{runs[run].start} + runs[run].count;
    // The data stops at whichever comes first: the end of the run, the end of the section or the
    // next relocated field, which must not be covered by plain data.
    end = std::min<uint64_t>({end, size, next_point});
    uint64_t count = std::min<uint64_t>(end - address, limit);
    writer->data_mode = 1;
    writer->next_count = static_cast<uint32_t>(count);
    result = emit(writer, IEEE_LD, nullptr, error);
    // Also ends the walk after a failed emission or with output off; otherwise the same address
    // would come round again.
    if (entry->load_address == address) break;
  }
  writer->data_mode = 0;
  return result;
}

}  // namespace

int ieee_write_part5(IeeeWriter* writer, uint32_t* error) {
  start_part(writer, 5, error);
  // Stays 0 unless a section with data follows; the first such section sets it.
  writer->parts[5].offset = 0;
  bool first = true;
  int result = 0;
  for (auto& owned : writer->sections) {
    IeeeSectionEntry* entry = owned.get();
    writer->current_section = entry;
    uint32_t size = 0;
    uint32_t has_image = 0;
    // Sections without a size, of size 0 or without an image have no data to write and get no SB
    // record either.
    if (!section_size(entry, &size) || size == 0) continue;
    if (ios_section_has_image(entry->section, &has_image, nullptr) != 0 || has_image == 0) continue;
    if (first) writer->parts[5].offset = slot_position(writer->stream);
    first = false;
    result = emit(writer, IEEE_SB, nullptr, error);
    // The walk starts at the section's beginning, and this must hold before the P variable and the
    // data are emitted.
    entry->load_address = 0;
    if (result == 0) result = emit_variable(writer, IEEE_AS, LETTER_P, entry->index, error);
    if (result == 0) result = write_section_data(writer, entry, size, error);
    if (result != 0) return result;
  }
  if (writer->object_kind == 4) {
    for (auto& entry : writer->sections) {
      ExprNode* address = nullptr;
      // In files of kind 4, only sections without a fixed address get an R value, since the others
      // already have an L.
      if (ios_section_get_address_expr(entry->section, &address, nullptr) == 0 && address != nullptr) continue;
      writer->current_section = entry.get();
      result = emit_variable(writer, IEEE_AS, LETTER_R, entry->index, error);
      if (result != 0) return result;
    }
  }
  return result;
}

// Writes the file's entry expression as variable G with index 1. Without sections or an entry
// expression the part is left out and its slot keeps 0.
int ieee_write_part6(IeeeWriter* writer, uint32_t* error) {
  start_part(writer, 6, error);
  IosFile* file = nullptr;
  if (writer->sections.empty() || ios_get_file(writer->file_id, &file, nullptr) != 0 || file == nullptr ||
      file->entry_expr == nullptr) {
    return 0;
  }
  writer->parts[6].offset = slot_position(writer->stream);
  return emit_variable(writer, IEEE_AS, LETTER_G, 1, error);
}

// Gives the position at full width, unlike slot_position, which cuts it to 32 bits.
int64_t ieee_stream_position(const IeeeStream* stream) {
  return stream == nullptr ? -1 : static_cast<int64_t>(stream->position);
}

// Moves the load address of a section by emitting an AS record for its P variable. Going from 10
// to 4 with 16-bit units is 6 units back, carried as -12 bytes. A target equal to the current
// address writes nothing.
int ieee_set_load_address(IeeeWriter* writer, IeeeSectionEntry* entry, uint64_t address,
                          uint32_t* error) {
  if (writer == nullptr || entry == nullptr || address == entry->load_address) return 0;
  IeeeLetterRecord* record = ieee_letter_record(writer, LETTER_P, entry->index);
  if (record == nullptr) {
    *error = 5;
    return 1;
  }
  // The record carries the step from the current load address in bytes; the filler
  // writes it as P plus or minus that many units. The step in bytes must fit the
  // signed 64-bit number that carries it and that the number coder writes.
  bool forward = address > entry->load_address;
  // The distance is taken as a positive number first, because subtracting the larger unsigned
  // address would wrap.
  uint64_t units = forward ? address - entry->load_address : entry->load_address - address;
  // At least 1, so that an unknown unit size cannot cause a division by zero below.
  uint64_t bytes_per_mau = std::max<uint64_t>((uint64_t{entry->mau_bits} + 7) / 8, 1);
  if (units > static_cast<uint64_t>(INT64_MAX) / bytes_per_mau) {
    *error = 1;
    return 1;
  }
  auto bytes = static_cast<int64_t>(units * bytes_per_mau);
  // Releases what the value held from an earlier use before the plain number is stored over it.
  ios_value_clear(&record->value);
  ieee_value_set_number(&record->value, static_cast<uint64_t>(forward ? bytes : -bytes));
  // The step may be emitted in the middle of other work, so section and data mode are saved and
  // are put back whether or not the emission succeeds.
  IeeeSectionEntry* outer = writer->current_section;
  writer->current_section = entry;
  uint32_t mode = writer->data_mode;
  writer->data_mode = 0;
  // Tells the filler that this AS record is a step; it is lowered right after, so that an ordinary
  // P assignment is not taken for one.
  writer->moving_load_address = 1;
  IeeeVariable variable{LETTER_P, entry->index};
  int result = ieee_emit_record(writer, IEEE_AS, &variable, ieee_fill_record, error);
  writer->moving_load_address = 0;
  writer->data_mode = mode;
  writer->current_section = outer;
  // A step that was not written leaves the entry where the module stands.
  if (result == 0) entry->load_address = address;
  return result;
}

// Finds the entry of a section, trying the current one before the table. Unlike ieee_letter_record
// it leaves the current one alone, because fillers depend on that field.
IeeeSectionEntry* ieee_find_cached_record(IeeeWriter* writer, IosHandle section) {
  if (writer == nullptr) return nullptr;
  IeeeSectionEntry* cache = writer->current_section;
  if (cache != nullptr && cache->section.file_id == section.file_id &&
      cache->section.object_id == section.object_id) {
    return cache;
  }
  auto found = writer->sections_by_id.find(section.object_id);
  return found != writer->sections_by_id.end() ? found->second : nullptr;
}

// Does the same for a symbol, starting from the name that ieee_find_name_entry last selected.
IeeeNameEntry* ieee_find_cached_record_alt(IeeeWriter* writer, IosHandle symbol) {
  if (writer == nullptr) return nullptr;
  IeeeNameEntry* cache = writer->current_name;
  if (cache != nullptr && cache->symbol.object_id == symbol.object_id) return cache;
  auto found = writer->names_by_symbol.find(symbol.object_id);
  return found != writer->names_by_symbol.end() ? found->second : nullptr;
}

IeeeNameEntry* ieee_find_name_entry(IeeeWriter* writer, uint32_t index) {
  // Cleared first, so that a failed lookup does not leave the previous name selected.
  writer->current_name = nullptr;
  if (index < IEEE_FIRST_NAME_INDEX || index - IEEE_FIRST_NAME_INDEX >= writer->names.size()) return nullptr;
  // One index space serves X, I and N, so the entry at the index is the one.
  writer->current_name = writer->names[index - IEEE_FIRST_NAME_INDEX].get();
  return writer->current_name;
}

// Orders the slots with the head first, the end last and the others by offset. A part that was
// left out still has offset 0 and so sorts ahead of parts at higher offsets.
int ieee_part_compare(const IeeePartSlot& first, const IeeePartSlot& second) {
  // Symmetric in both rules, so that a sort sees one consistent order.
  if (first.part == second.part && (first.part == IEEE_PART_HEAD || first.part == IEEE_PART_END)) return 0;
  if (first.part == IEEE_PART_HEAD || second.part == IEEE_PART_END) return -1;
  if (first.part == IEEE_PART_END || second.part == IEEE_PART_HEAD) return 1;
  if (first.offset < second.offset) return -1;
  return first.offset > second.offset ? 1 : 0;
}

// Reads one number and returns how many bytes it took, or 0 with the value 0 when the input is
// empty, cut short or not a number. A first byte below 0x80 is the value itself. Otherwise the
// byte minus 0x80 counts the bytes that follow, high byte first: 0x82 0x01 0x2C gives 300 and
// returns 3.
uint32_t ieee_decode_number(const uint8_t* bytes, size_t size, uint64_t* value) {
  *value = 0;
  if (size == 0) return 0;
  if (bytes[0] < 0x80) {
    *value = bytes[0];
    return 1;
  }
  // A count of zero: the value stays 0, yet one byte was used, so this differs from failure.
  if (bytes[0] == 0x80) return 1;
  uint32_t count = bytes[0] - 0x80u;
  // More than 8 bytes would not fit the 64-bit result, and the announced bytes must all be
  // present.
  if (count > 8 || size < 1 + size_t{count}) return 0;
  for (uint32_t i = 1; i <= count; ++i) *value = (*value << 8) | bytes[i];
  return 1 + count;
}
