/*
 * Builds the symbol table and string tables of an ELF output in stages that share ElfContext.
 * elf_build_symtab collects records in memory, locals before globals, and fills the maps by which
 * relocation records find symbol indexes; the symbol name table must already have its header by
 * then. Once the sections have header indexes and addresses, elf_resolve_symbol_sections turns the
 * store's section ids into st_shndx values, and elf_write_symtab puts the entries out.
 * elf_write_string_tables comes after that, because the earlier stages still add names. Names are
 * shared through a hash table of offsets into the string bytes.
 */
#include "objlib/elf_symtab.h"

#include <cstring>

#include "objlib/elf_reloc.h"
#include "objlib/elf_utilities.h"
#include "objlib/elf_writer.h"
#include "objlib/exprlib.h"
#include "objlib/ios_admin.h"
#include "objlib/ios_machine.h"
#include "objlib/ios_section.h"
#include "objlib/ios_strtab.h"
#include "objlib/ios_symbol.h"

namespace {

constexpr size_t kFirstTableCapacity = 10000;
// Bucket counts must be powers of two, since probing masks the hash with count - 1; growth only
// doubles, which keeps that true.
constexpr uint32_t kFirstBucketCount = 1024;

// FNV-1a with a final mix: the table probes linearly over the low bits, and names
// that differ only in their last digits (sym1, sym2, ...) must not pile up in runs.
uint32_t nameHash(uint32_t prefix_length, const char* name) {
  // Only the prefix's length enters the hash, not its bytes. Equal names behind different prefixes
  // of one length therefore share a hash, and nameMatches tells them apart.
  uint32_t hash = 2166136261u ^ prefix_length;
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(name); *byte != 0;
       ++byte)
    hash = (hash ^ *byte) * 16777619u;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash;
}

// The prefix is part of a name's identity: a name stored with one never answers a request without
// one, or the reverse. A caller that subtracts the prefix length from the offset can so rely on
// the prefix bytes being there, as elf_write_relocation_section does for ".rela".
bool nameMatches(const ElfStringTable& table, uint32_t name_offset, const char* prefix,
                 uint32_t prefix_length, const char* name) {
  auto stored_prefix = table.prefixed.find(name_offset);
  bool has_prefix = stored_prefix != table.prefixed.end();
  if (has_prefix != (prefix != nullptr)) return false;
  const char* stored = table.bytes.data() + name_offset;
  if (prefix != nullptr &&
      (stored_prefix->second != prefix_length ||
       std::memcmp(stored - prefix_length, prefix, prefix_length) != 0))
    return false;
  return std::strcmp(stored, name) == 0;
}

// Hash in the upper half, offset in the lower. The value is never 0, which marks a free bucket,
// because offset 0 is taken by the table's leading NUL and names start at 1 or later.
uint64_t bucketOf(uint32_t hash, uint32_t name_offset) { return (static_cast<uint64_t>(hash) << 32) | name_offset; }

// Places the entries again by their stored hashes, without reading the strings or comparing names,
// as they are already distinct. bucket_count must be a power of two above the number of names, or
// the search for a free bucket would not end.
void rehash(ElfStringTable* table, uint32_t bucket_count) {
  std::vector<uint64_t> old(bucket_count, 0);
  old.swap(table->buckets);
  uint32_t mask = bucket_count - 1;
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    uint32_t bucket = static_cast<uint32_t>(slot >> 32) & mask;
    while (table->buckets[bucket] != 0) bucket = (bucket + 1) & mask;
    table->buckets[bucket] = slot;
  }
}

}  // namespace

// Leaves header_index alone, so elf_new_string_table can set it first. The leading NUL makes
// offset 0 read as an empty name, which is what a zeroed st_name or sh_name refers to.
void elf_strtab_init(ElfStringTable* table) {
  table->bytes.clear();
  table->bytes.reserve(kFirstTableCapacity);
  table->bytes.push_back('\0');
  table->pending_prefix = nullptr;
  table->buckets.assign(kFirstBucketCount, 0);
  table->names = 0;
  table->prefixed.clear();
}

void elf_new_string_table(ElfContext* context, ElfStringTable* table) {
  elf_next_section_record(context, nullptr, &table->header_index);
  context->section_headers[table->header_index].sh_type = 3;
  elf_strtab_init(table);
}

// Gives the offset of the name itself, behind any prefix. In a fresh table, ".text" with the
// pending prefix ".rela" puts the prefix at 1 to 5 and returns 6; 6 - 5 = 1 then reads as
// ".rela.text". A repeated request returns the first offset and adds no bytes.
int elf_strtab_add(ElfStringTable* table, const char* name, uint32_t* offset) {
  const char* prefix = table->pending_prefix;
  // A pending prefix serves one call only. It is cleared before the search, so the early return
  // for a known name cannot leave it to the next name.
  table->pending_prefix = nullptr;
  uint32_t prefix_length = prefix != nullptr ? static_cast<uint32_t>(std::strlen(prefix)) : 0;
  uint32_t hash = nameHash(prefix_length, name);
  uint32_t mask = static_cast<uint32_t>(table->buckets.size()) - 1;
  uint32_t bucket = hash & mask;
  // Ends at a match or at a free bucket, which exists because the table is at most half full. On a
  // miss, bucket stays at that free place and takes the new entry below.
  for (; table->buckets[bucket] != 0; bucket = (bucket + 1) & mask) {
    uint64_t slot = table->buckets[bucket];
    if (static_cast<uint32_t>(slot >> 32) != hash) continue;
    uint32_t stored = static_cast<uint32_t>(slot);
    if (nameMatches(*table, stored, prefix, prefix_length, name)) {
      *offset = stored;
      return 0;
    }
  }
  // The prefix gets no terminator, so it runs on into the name and the two also read as one
  // string.
  if (prefix != nullptr) table->bytes.insert(table->bytes.end(), prefix, prefix + prefix_length);
  uint32_t name_offset = static_cast<uint32_t>(table->bytes.size());
  table->bytes.insert(table->bytes.end(), name, name + std::strlen(name) + 1);
  if (prefix != nullptr) table->prefixed.emplace(name_offset, prefix_length);
  table->buckets[bucket] = bucketOf(hash, name_offset);
  // Kept at most half full, so that probe runs stay short.
  if (++table->names * 2 > table->buckets.size())
    rehash(table, static_cast<uint32_t>(table->buckets.size()) * 2);
  *offset = name_offset;
  return 0;
}

// Sizes the buckets ahead so that adding the names does not rehash step by step. For 3000 names in
// an empty table wanted is 6000, and 1024 buckets double to 8192.
void elf_strtab_expect(ElfStringTable* table, uint32_t names) {
  uint64_t wanted = (static_cast<uint64_t>(table->names) + names) * 2;
  // Up to this bound the doubling stops at 2^31 at the latest; for much larger requests count
  // would wrap to 0 and the loop would not end. Skipping is harmless, as elf_strtab_add grows the
  // table itself.
  if (wanted > UINT32_MAX / 2) return;
  uint32_t count = static_cast<uint32_t>(table->buckets.size());
  // A table not yet initialised has no buckets, and doubling 0 would loop for ever.
  if (count == 0) return;
  while (count < wanted) count *= 2;
  if (count != table->buckets.size()) rehash(table, count);
}

// out needs 16 bytes, or 20 when extended, matching the sh_entsize set in elf_build_symtab.
// st_info and st_other are single bytes and have no byte order.
void elf_swap_symbol(uint32_t selector, const ElfSymbolRecord& symbol, bool extended,
                     unsigned char* out) {
  elf_swap_field(selector, symbol.st_name, 4, out);
  elf_swap_field(selector, symbol.st_value, 4, out + 4);
  elf_swap_field(selector, symbol.st_size, 4, out + 8);
  out[12] = symbol.st_info;
  out[13] = symbol.st_other;
  elf_swap_field(selector, symbol.st_shndx, 2, out + 14);
  if (extended) elf_swap_field(selector, symbol.st_number, 4, out + 16);
}

// Both table names go into section_names before either table is written, so its size and bytes
// include them. A section name added after this would not reach the output.
int elf_write_string_tables(ElfContext* context, ObjLibErrorClass* error) {
  ElfStringTable* tables[] = {&context->symbol_names, &context->section_names};
  uint32_t strtab_name = 0;
  uint32_t shstrtab_name = 0;
  elf_strtab_add(&context->section_names, ".strtab", &strtab_name);
  elf_strtab_add(&context->section_names, ".shstrtab", &shstrtab_name);
  context->section_headers[context->symbol_names.header_index].sh_name = strtab_name;
  context->section_headers[context->section_names.header_index].sh_name = shstrtab_name;
  for (ElfStringTable* table : tables) {
    ElfSectionHeader& header = context->section_headers[table->header_index];
    if (elf_tell(context, &header.sh_offset, error) != 0) return 1;
    header.sh_size = static_cast<uint32_t>(table->bytes.size());
    if (elf_write_string_table(context, table, error) != 0) return 1;
  }
  return 0;
}

namespace {

constexpr uint8_t STB_LOCAL = 0;
constexpr uint8_t STB_GLOBAL = 1;
constexpr uint8_t STB_WEAK = 2;
constexpr uint8_t STT_SECTION = 3;
constexpr uint8_t STT_FILE = 4;
constexpr uint16_t SHN_ABS = 0xfff1;
constexpr uint16_t SHN_XINDEX = 0xffff;
// ELF reserves section indexes from 0xff00 up for special meanings such as SHN_ABS, so a real
// header index that high cannot stand in st_shndx.
constexpr uint32_t kExtendedIndexFrom = 0xff00;

// Indexed by the store's type: 1 becomes STT_FUNC (2) and 2 becomes STT_OBJECT (1). Types past the
// table become STT_NOTYPE (0).
uint8_t symbolType(uint32_t store_type) {
  static constexpr uint8_t kTypes[] = {0, 2, 1, 4, 3};
  return store_type < sizeof kTypes ? kTypes[store_type] : 0;
}

uint32_t addSymbolRecord(ElfContext* context, const ElfSymbolRecord& record) {
  context->symbols.push_back(record);
  return static_cast<uint32_t>(context->symbols.size() - 1);
}

// Gaps are filled with 0, which means "no symbol": index 0 is the null symbol, and lookupIndex in
// the relocation code treats it as absent.
void mapSymbol(std::vector<uint32_t>& map, uint32_t key, uint32_t index) {
  if (map.size() <= key) map.resize(key + 1, 0);
  map[key] = index;
}

int addFileSymbol(ElfContext* context, const char* name) {
  ElfSymbolRecord record{};
  elf_strtab_add(&context->symbol_names, name, &record.st_name);
  record.st_info = STB_LOCAL << 4 | STT_FILE;
  record.st_shndx = SHN_ABS;
  addSymbolRecord(context, record);
  return 0;
}

// Value and section of a store symbol from its location: the section and offset it
// holds, or its expression.
int symbolValue(ElfContext* context, IosHandle symbol, const IosSymbol& store, uint8_t binding,
                ElfSymbolRecord& record, ObjLibErrorClass* error) {
  const IosHandle section = store.section;
  if (section.object_id != 0) {
    IosSection* placed = nullptr;
    if (ios_get_section(section, &placed, nullptr) != 0)
      return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
    // Only the store's id is recorded here; elf_resolve_symbol_sections replaces it with a header
    // index.
    record.section_relative = true;
    record.section_id = placed->handle.object_id;
  }
  ElfReference reference{};
  int64_t constant = 0;
  uint32_t offset = 0;
  uint32_t base = 0;
  // A located symbol needs no expression tree. Offsets add up along the chain of slots: offset 4
  // from a slot that itself lies 0x20 past its base gives 0x24. The reference found is dropped,
  // since the section comes from the store symbol.
  if (ios_location_get_located(store.slot, &base, &offset, nullptr) == 0) {
    if (elfw_build_located_relocation(ExprSlotRef{base, store.slot.context}, offset, &reference, &constant, true) != 0)
      return elf_fail(error, OBJLIB_ERR_EXPRESSION_LIBRARY);
    record.st_value = static_cast<uint32_t>(constant);
    return 0;
  }
  ExprNode* location = nullptr;
  int status = ios_location_get(store.slot, &location, nullptr);
  if (status == 1) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // No location means an undefined symbol, which a global or weak one may be; a local one has
  // nowhere else to be defined. Clearing section_relative keeps the resolve step from replacing
  // st_shndx 0.
  if (status != 0 || location == nullptr) {
    if (binding == STB_LOCAL) return elf_fail(error, OBJLIB_ERR_INTERNAL);
    record.section_relative = false;
    record.st_value = 0;
    record.st_shndx = 0;
    return 0;
  }
  if (location->kind == EXPR_VALUE &&
      (location->value_type == EXPR_TYPE_SIGNED || location->value_type == EXPR_TYPE_UNSIGNED)) {
    const unsigned char* bytes = expr_value_bytes(location);
    for (uint32_t index = 8; index < location->context->int_width; ++index) {
      if (bytes[index] != 0) {
        location->context->error = EXPR_ERR_OPERAND_TRUNCATED;
        return elf_fail(error, OBJLIB_ERR_EXPRESSION_LIBRARY);
      }
    }
    // The value bytes run from low to high, so 78 56 34 12 gives 0x12345678 on any host.
    record.st_value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                      static_cast<uint32_t>(bytes[2]) << 16 |
                      static_cast<uint32_t>(bytes[3]) << 24;
    // A plain number is an absolute symbol, except in a file of kind 5 where the symbol has a
    // section. section_relative must be cleared along with setting SHN_ABS, or the resolve step
    // would overwrite the index and might add a load address.
    if (!(context->kind_word == 5 && record.section_relative)) {
      record.section_relative = false;
      record.st_shndx = SHN_ABS;
      uint32_t number = 0;
      if (context->translating() &&
          ios_symbol_get_section_number(symbol, &number, nullptr) == 0 && number != 0 &&
          elf_translate_address(context, &record.st_value, number, error) != 0)
        return 1;
    }
    return 0;
  }
  // Any other location must come down to one reference plus a constant; a difference of two
  // symbols, for instance, fails here.
  if (elfw_build_relocation(location, &reference, &constant, true) != 0)
    return elf_fail(error, OBJLIB_ERR_EXPRESSION_LIBRARY);
  record.st_value = static_cast<uint32_t>(constant);
  return 0;
}

int addStoreSymbol(ElfContext* context, IosHandle symbol, uint8_t binding,
                   ObjLibErrorClass* error) {
  // One lookup for all the fields the entry reads (the alias followed, as every
  // getter would).
  IosSymbol* store = nullptr;
  const char* text = nullptr;
  if (ios_get_symbol(symbol, &store, nullptr) != 0 || store->name.object_id == 0 ||
      ios_string_get_text(store->name, &text, nullptr) != 0 || text == nullptr)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // Weakness applies only outside local scopes. A weak function ends with st_info 0x22: binding 2
  // in the high half, type 2 in the low.
  if (binding != STB_LOCAL && (store->flags & IOS_SYMBOL_WEAK_BIT) != 0) binding = STB_WEAK;
  ElfSymbolRecord record{};
  elf_strtab_add(&context->symbol_names, text, &record.st_name);
  record.st_info = static_cast<uint8_t>(binding << 4 | symbolType(store->flags & IOS_SYMBOL_TYPE_MASK));
  record.st_size = store->size;
  if (symbolValue(context, symbol, *store, binding, record, error) != 0) return 1;
  uint32_t index = addSymbolRecord(context, record);
  mapSymbol(context->symbol_map, store->symbol_id, index);
  return 0;
}

int addScope(ElfContext* context, IosHandle scope_handle, uint8_t binding,
             ObjLibErrorClass* error) {
  IosScope* scope = nullptr;
  uint32_t count = 0;
  if (ios_get_scope(scope_handle, &scope, nullptr) != 0 ||
      ios_scope_count_symbols(scope_handle, &count, nullptr) != 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // Tested before the file symbol is added, so an empty scope leaves no trace in the table.
  if (count == 0) return 0;
  // In ELF a file symbol precedes the local symbols that belong to it, so a named local scope
  // opens with one.
  if (binding == STB_LOCAL && scope->name.object_id >= 1) {
    const char* name = nullptr;
    if (ios_string_get_text(scope->name, &name, nullptr) != 0 || name == nullptr)
      return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
    addFileSymbol(context, name);
  }
  for (uint32_t position = 0; position < count; ++position) {
    IosHandle symbol{};
    if (ios_scope_get_symbol(scope_handle, position, &symbol, nullptr) != 0)
      return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
    if (addStoreSymbol(context, symbol, binding, error) != 0) return 1;
  }
  return 0;
}

int addSectionSymbols(ElfContext* context, ObjLibErrorClass* error) {
  uint32_t cursor = 0;
  for (;;) {
    IosSection* section = nullptr;
    if (elf_next_section(context, &cursor, &section, error) != 0) return 1;
    if (section == nullptr) return 0;
    uint32_t type = 0;
    if (ios_section_get_type(section->handle, &type, nullptr) != 0) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
    // Sections of these types get no symbol and no entry in section_symbol_map, so a relocation
    // cannot reach them through that map.
    if (type == 2 || type == 5) continue;
    IosHandle name{};
    const char* text = nullptr;
    if (ios_section_get_name(section->handle, &name, nullptr) != 0 ||
        ios_string_get_text(name, &text, nullptr) != 0 || text == nullptr)
      return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
    ElfSymbolRecord record{};
    elf_strtab_add(&context->symbol_names, text, &record.st_name);
    record.st_info = STB_LOCAL << 4 | STT_SECTION;
    record.section_relative = true;
    record.section_id = section->handle.object_id;
    if (context->extended() &&
        ios_section_get_number(section->handle, &record.st_number, nullptr) != 0)
      record.st_number = 0;
    uint32_t index = addSymbolRecord(context, record);
    // Keyed by the address slot, not the section id, because a relocation expression refers to a
    // section through that slot.
    mapSymbol(context->section_symbol_map, section->address_slot.index, index);
  }
}

}  // namespace

int elf_build_symtab(ElfContext* context, ObjLibErrorClass* error) {
  elf_next_section_record(context, nullptr, &context->symtab_index);
  {
    ElfSectionHeader& symtab = context->section_headers[context->symtab_index];
    symtab.sh_type = 2;
    symtab.sh_link = context->symbol_names.header_index;
    symtab.sh_entsize = context->extended() ? 20 : 16;
  }
  uint32_t symbol_count = 0;
  uint32_t section_count = 0;
  uint32_t scope_count = 0;
  if (ios_file_count_symbols(context->file_id, &symbol_count, nullptr) != 0 ||
      ios_file_count_sections(context->file_id, &section_count, nullptr) != 0 ||
      ios_scope_list_count(context->file_id, &scope_count, nullptr) != 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // Room for a file symbol per scope plus the null and output file symbols. With 100 symbols, 5
  // sections and 3 scopes that is 110 records but 109 names, as the null symbol has none.
  context->symbols.reserve(static_cast<size_t>(symbol_count) + section_count + scope_count + 2);
  elf_strtab_expect(&context->symbol_names, symbol_count + section_count + scope_count + 1);
  context->symbol_map.assign(static_cast<size_t>(symbol_count) + 1, 0);

  context->symbols.push_back(ElfSymbolRecord{});
  const char* file_name = nullptr;
  if (context->file->strings[2].object_id >= 1) {
    file_name = elf_file_string(context->file, 3);
    if (file_name == nullptr) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  } else {
    file_name = context->output_name != nullptr ? context->output_name : "";
  }
  addFileSymbol(context, file_name);

  for (uint32_t position = 0; position < scope_count; ++position) {
    IosHandle scope{};
    if (ios_scope_list_get(position, context->file_id, &scope, nullptr) != 0)
      return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
    if (addScope(context, scope, STB_LOCAL, error) != 0) return 1;
  }
  if (addSectionSymbols(context, error) != 0) return 1;
  // ELF wants sh_info to be the index of the first non-local symbol. Everything added so far is
  // local, so the current count is that index; adding a local symbol after this point would break
  // it.
  context->section_headers[context->symtab_index].sh_info =
      static_cast<uint32_t>(context->symbols.size());

  IosHandle global{};
  int status = ios_scope_get_global_handle(context->file_id, &global, nullptr);
  // Status 1 is a store failure; any other non-zero status leaves the table without global symbols
  // and is no error.
  if (status == 1) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  if (status == 0 && addScope(context, global, STB_GLOBAL, error) != 0) return 1;
  ElfSectionHeader& symtab = context->section_headers[context->symtab_index];
  symtab.sh_size = symtab.sh_entsize * static_cast<uint32_t>(context->symbols.size());
  return 0;
}

// Needs section_map and the sh_addr fields filled in, and must run only once, since it adds to
// st_value in place: offset 0x10 in a section loaded at 0x8000 becomes 0x8010.
int elf_resolve_symbol_sections(ElfContext* context, ObjLibErrorClass* error) {
  (void)error;
  for (size_t index = 0; index < context->symbols.size(); ++index) {
    ElfSymbolRecord& record = context->symbols[index];
    if (!record.section_relative) continue;
    uint32_t header = record.section_id < context->section_map.size()
                          ? context->section_map[record.section_id]
                          : 0;
    // An executable's symbol values are addresses: the offset in the section plus
    // where the section is loaded (0 for a section placed nowhere).
    if (!context->relocatable() && header != 0 && header < context->section_headers.size())
      record.st_value += context->section_headers[header].sh_addr;
    if (header < kExtendedIndexFrom) {
      record.st_shndx = static_cast<uint16_t>(header);
      continue;
    }
    // The real index goes into a parallel table with one entry per symbol, created at first need.
    // Header 0xff05 gives st_shndx 0xffff and extended_index 0xff05; symbols with ordinary indexes
    // keep 0 there.
    record.st_shndx = SHN_XINDEX;
    if (context->extended_index.empty()) context->extended_index.assign(context->symbols.size(), 0);
    context->extended_index[index] = header;
  }
  return 0;
}

int elf_write_symtab(ElfContext* context, ObjLibErrorClass* error) {
  uint32_t offset = 0;
  if (elf_pad_to_4(context, &offset, error) != 0) return 1;
  uint32_t name = 0;
  // Adds to section_names, so this has to run before elf_write_string_tables.
  elf_strtab_add(&context->section_names, ".symtab", &name);
  {
    ElfSectionHeader& symtab = context->section_headers[context->symtab_index];
    symtab.sh_offset = offset;
    symtab.sh_name = name;
  }
  return elf_write_symbol_entries(context, error);
}
