/*
 * Turns one file of the object store into a 32-bit ELF file. The public entry points all lead to
 * elf_write_object_with, which sets up an ElfContext that every step shares, selects the machine
 * row, reserves room for the leading headers and then writes the contents in a fixed order. Each
 * store section passes through writeSection, which fills a section header and a program header and
 * records the header index in section_map. Offsets become known only as contents are written, so
 * the file header is patched in near the end, just before elf_emit_output.
 */
#include "objlib/elf_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "objlib/elf_context.h"
#include "objlib/elf_extra.h"
#include "objlib/elf_phdr.h"
#include "objlib/elf_reloc.h"
#include "objlib/elf_symtab.h"
#include "objlib/elf_utilities.h"
#include "objlib/expr_eval.h"
#include "objlib/exprlib.h"
#include "objlib/ios_admin.h"
#include "objlib/ios_image.h"
#include "objlib/ios_machine.h"
#include "objlib/ios_section.h"
#include "objlib/ios_strtab.h"

namespace {

// The 16 identification bytes plus 36 bytes of fields, as writeHeader lays them out.
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHT_NOBITS = 8;
constexpr uint32_t SHT_NOTE = 7;
constexpr uint32_t SHF_WRITE = 0x1;
constexpr uint32_t SHF_ALLOC = 0x2;
constexpr uint32_t SHF_EXECINSTR = 0x4;
constexpr uint32_t PF_X = 0x1;
constexpr uint32_t PF_W = 0x2;
constexpr uint32_t PF_R = 0x4;
// Start of ELF's reserved section indexes; a count from here on cannot be stored in e_shnum.
constexpr uint32_t kExtendedIndexFrom = 0xff00;

// Address and entry values: integers whose bytes past the eighth are zero. An
// expression that is not a value yet (a section placed at an address the layout
// could not settle) is evaluated first.
int addressValue(ElfContext* context, ExprNode* node, uint32_t* value,
                 ObjLibErrorClass* error) {
  // The kind is tested again after evaluation, because a successful evaluation need not leave a
  // plain value.
  if (node->kind != EXPR_VALUE && (expr_evaluate(node) != 0 || node->kind != EXPR_VALUE))
    return elf_fail(error, OBJLIB_ERR_EXPRESSION_LIBRARY);
  const unsigned char* bytes = expr_value_bytes(node);
  for (uint32_t index = 8; index < context->expr_context->int_width; ++index) {
    if (bytes[index] != 0) {
      context->expr_context->error = EXPR_ERR_OPERAND_TRUNCATED;
      return elf_fail(error, OBJLIB_ERR_EXPRESSION_LIBRARY);
    }
  }
  *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return 0;
}

// Must run before prepareHeader, since addressValue reads the integer width from the expression
// context set here.
int initContext(ElfContext* context, ObjLibErrorClass* error) {
  if (ios_get_file(context->file_id, &context->file, nullptr) != 0 ||
      context->file->expr_context == nullptr)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  context->expr_context = context->file->expr_context;
  return 0;
}

// Fills the header fields that do not depend on file positions. The machine must already be
// chosen: it decides the record sizes, which in turn size the placeholder, and it supplies the
// flags.
int prepareHeader(ElfContext* context, ObjLibErrorClass* error) {
  static const unsigned char magic[4] = {0x7F, 'E', 'L', 'F'};
  std::memcpy(context->e_ident, magic, sizeof magic);
  context->e_ident[4] = 1;  // ELFCLASS32
  // Stored unchanged as ELF's data-encoding byte, so byte_order has to use ELF's own codes, 1 for
  // little-endian and 2 for big-endian.
  context->e_ident[5] = static_cast<unsigned char>(context->byte_order);
  context->e_ident[6] = 1;  // EV_CURRENT
  if (context->file->entry_expr != nullptr &&
      addressValue(context, context->file->entry_expr, &context->e_entry, error) != 0)
    return 1;
  // Extended records carry one more 4-byte word, the section number, which makes 36 and 44 bytes
  // out of the standard 32 and 40.
  context->e_phentsize = context->extended() ? 36 : 32;
  context->e_shentsize = context->extended() ? 44 : 40;
  context->e_phoff = 0;
  context->e_phnum = 0;
  context->e_flags = 0;
  const char* core = elf_file_string(context->file, 6);
  if (core == nullptr) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  if (context->machine->describe_flags(context, core, error) != 0) return 1;
  context->e_ehsize = kHeaderSize;
  return 0;
}

int allocHeaders(ElfContext* context, ObjLibErrorClass* error) {
  uint32_t live = 0;
  if (ios_file_count_sections(context->file_id, &live, nullptr) != 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // A first guess only: the array grows when relocation sections add more.
  context->section_headers.reserve(2 * static_cast<size_t>(live) + 8);
  // ELF keeps header 0 as a null entry. This lets 0 in section_map mean that a section has no
  // header, and the entry also carries the section count when that is too large for e_shnum.
  context->section_headers.push_back(ElfSectionHeader{});
  // A section takes at most one program header, so the live count is an upper limit. It also fixes
  // the gap left in the file for these headers, including those that are later dropped.
  context->program_headers.reserve(live);
  context->program_header_reserved = live;
  return 0;
}

void mapSection(ElfContext* context, uint32_t section_id, uint32_t header_index) {
  // Ids skipped so far get 0. Mapping id 7 in an empty map makes 8 entries, with 0 to 6 zero.
  if (context->section_map.size() <= section_id) context->section_map.resize(section_id + 1, 0);
  context->section_map[section_id] = header_index;
}

// Flags of the section and program header from the store's attribute fields.
int sectionFlags(ElfContext* context, IosHandle section, uint32_t type, ElfSectionHeader& header,
                 ElfProgramHeader& program) {
  const MachineEntry* row = context->machine;
  int32_t access = 0;
  // The getters here return 0 for a set property and 1 for a failure; any other status means
  // unset, and the flags tied to that property are then left alone.
  int status = ios_section_get_access(section, &access, nullptr);
  if (status == 1) return 1;
  if (status == 0) {
    // Bit 0 grants writing and bit 1 reading. Access 3 gives SHF_WRITE with PF_R and PF_W, access
    // 2 gives no section flag and PF_R, and access 1 gives 0x801 with PF_W alone. sh_flags is
    // assigned here, not extended, so this step has to come before the others.
    if ((access & 1) != 0) {
      header.sh_flags = SHF_WRITE;
      program.p_flags |= PF_W;
    } else {
      header.sh_flags = 0;
    }
    if ((access & 2) != 0)
      program.p_flags |= PF_R;
    else
      header.sh_flags |= 0x800;
  }
  uint32_t content = 0;
  status = ios_section_get_content(section, &content, nullptr);
  if (status == 1) return 1;
  if (status == 0 && content == IOS_CONTENT_CODE) {
    header.sh_flags |= SHF_EXECINSTR;
    program.p_flags |= PF_X;
  }
  if (status == 0 && content == IOS_CONTENT_KIND4) header.sh_flags |= row->flag_content4;
  // Special and note sections stay unallocated, which later makes writeSection give their program
  // header back.
  if (type != IOS_SECTION_TYPE_SPECIAL && type != IOS_SECTION_TYPE_NOTE)
    header.sh_flags |= SHF_ALLOC;
  uint32_t section_class = 0;
  status = ios_section_get_class(section, &section_class, nullptr);
  if (status == 1) return 1;
  if (status == 0) {
    // Classes 3 and 6 and the marker take their bits from the machine row, so a row holding 0
    // there adds nothing.
    if (section_class == 4) {
      header.sh_flags |= 0x10;
      header.sh_entsize = 0;
    } else if (section_class == 3) {
      header.sh_flags |= row->flag_class3;
    } else if (section_class == 6) {
      header.sh_flags |= row->flag_class6;
    }
  }
  uint32_t marker = 0;
  if (ios_section_get_marker_flag(section, &marker, nullptr) != 0) return 1;
  if (marker != 0) header.sh_flags |= row->flag_marker;
  return 0;
}

// Builds the section header in a local copy and the program header in place, then writes the
// contents and any relocations. The order matters: flags and address come before alignment
// padding, and the padding comes before the offsets are stored.
int writeSection(ElfContext* context, IosHandle section, ObjLibErrorClass* error) {
  const MachineEntry* row = context->machine;
  uint32_t type = 0;
  if (ios_section_get_type(section, &type, nullptr) != 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // Sections of this type leave before any record is taken, so they get neither a header nor a map
  // entry.
  if (type == 5) return 0;
  uint32_t index = 0;
  elf_next_section_record(context, nullptr, &index);
  ElfProgramHeader* taken = nullptr;
  elf_next_program_record(context, &taken, nullptr);
  mapSection(context, section.object_id, index);
  ElfSectionHeader header{};
  // The reference has to survive until the end of the function; allocHeaders reserved a record for
  // each live section, so taking one per section does not move the array.
  ElfProgramHeader& program = *taken;

  IosHandle name{};
  const char* name_text = nullptr;
  if (ios_section_get_name(section, &name, nullptr) != 0 ||
      ios_string_get_text(name, &name_text, nullptr) != 0 || name_text == nullptr)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // The table stores the name with the prefix in front, while sh_name gets the offset of the name
  // itself. If ".rela.text" starts at 20, the section ".text" gets 25 and a relocation section can
  // use 20.
  context->section_names.pending_prefix = ".rela";
  elf_strtab_add(&context->section_names, name_text, &header.sh_name);

  uint32_t has_image = 0;
  ios_section_has_image(section, &has_image, nullptr);
  // A note keeps its type with or without an image. Other sections without an image become
  // SHT_NOBITS and take no space in the file.
  if (type == IOS_SECTION_TYPE_NOTE)
    header.sh_type = SHT_NOTE;
  else
    header.sh_type = has_image != 0 ? SHT_PROGBITS : SHT_NOBITS;
  program.p_type = 1;
  if (sectionFlags(context, section, type, header, program) != 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);

  ExprNode* address = nullptr;
  int status = ios_section_get_address_expr(section, &address, nullptr);
  if (status == 1) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // An unset address leaves sh_addr at 0. The machine's address-expression flag is added only in
  // relocatable output.
  if (status == 0) {
    if (addressValue(context, address, &header.sh_addr, error) != 0) return 1;
    if (context->relocatable()) header.sh_flags |= row->flag_address_expression;
  }
  uint32_t number = 0;
  // An unset number and the number 0 both mean that the address is not translated.
  bool numbered = ios_section_get_number(section, &number, nullptr) == 0 && number != 0;
  if (context->translating() && numbered &&
      elf_translate_address(context, &header.sh_addr, number, error) != 0)
    return 1;
  // Copied after the translation, so that the program header carries the translated address too.
  program.p_vaddr = program.p_paddr = header.sh_addr;
  uint32_t fixed = 0;
  if (context->relocatable() && ios_section_get_fixed_address(section, &fixed, nullptr) == 0 &&
      fixed != 0) {
    header.sh_flags |= row->flag_fixed_address;
    // An address expression takes precedence over a fixed address, and a machine without a flag
    // for fixed addresses does not get the value at all.
    if (row->flag_fixed_address != 0 && (header.sh_flags & row->flag_address_expression) == 0)
      header.sh_addr = fixed;
  }

  uint32_t alignment = 0;
  if (ios_section_get_alignment(section, &alignment, nullptr) != 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  header.sh_addralign = alignment;
  // The segment alignment of the machine is a lower limit for p_align, while sh_addralign keeps
  // the section's own value. With a machine value of 32, an alignment of 4 gives p_align 32 and an
  // alignment of 64 stays 64.
  program.p_align = alignment != 0 ? alignment : row->segment_alignment;
  if (row->segment_alignment > 1 && row->segment_alignment > program.p_align)
    program.p_align = row->segment_alignment;

  uint32_t mau_bits = 0;
  if (ios_section_get_mau_size(section, &mau_bits, nullptr) != 0 || mau_bits == 0)
    return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  // Rounds a unit up to whole bytes, so 20-bit units take 3 bytes each and 10 of them make sh_size
  // 30.
  uint32_t bytes_per_unit = (mau_bits + 7) / 8;
  uint32_t units = 0;
  status = ios_section_get_size(section, &units, nullptr);
  if (status == 1) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  if (status != 0) units = 0;
  header.sh_size = program.p_memsz = bytes_per_unit * units;

  if (context->extended()) {
    if (ios_section_get_number(section, &number, nullptr) != 0) number = 0;
    // The program header keeps the section's own number even where the translating case below
    // replaces the one in the section header.
    header.sh_number = program.p_number = number;
    // A translating writer tells the reader which address space the headers use.
    if (context->translating())
      header.sh_number = static_cast<uint32_t>(row->address_callback_argument);
  }
  // Runs before the file position is chosen, so a change the hook makes to the type, the flags or
  // p_align takes effect below. Link, info and entry size are cleared after it.
  if (row->section_hook != nullptr &&
      row->section_hook(context, &header, &program, section.file_id, section.object_id, error) !=
          0)
    return 1;
  header.sh_link = header.sh_info = header.sh_entsize = 0;

  uint32_t position = 0;
  if (elf_tell(context, &position, error) != 0) return 1;
  if (header.sh_type == SHT_NOBITS) {
    header.sh_offset = 0;
    program.p_filesz = 0;
    // No bytes are written, but the offset must still agree with the address modulo p_align. At
    // position 340 with address 0x1000 and alignment 16, 12 is added and the offset becomes 352.
    // The unsigned difference may wrap, which relies on p_align being a power of two.
    program.p_offset = position;
    if (program.p_align != 0)
      program.p_offset += (program.p_vaddr - position) % program.p_align;
  } else {
    program.p_filesz = program.p_memsz;
    // An empty section gets no padding and keeps offset 0 in both headers.
    if (header.sh_size > 0) {
      // In a loadable file the contents have to sit at an offset that matches their address modulo
      // p_align, so real zeros fill the gap. Position 100 with address 0x2000 and alignment 32
      // needs 28 zeros and starts at 128. Relocatable output skips this, as its sections have no
      // final load address.
      if (!context->relocatable() && (header.sh_flags & SHF_ALLOC) != 0 && program.p_align != 0) {
        uint32_t gap = (program.p_vaddr - position) % program.p_align;
        if (elf_write_zeros(context, gap, error) != 0) return 1;
        position += gap;
      }
      header.sh_offset = program.p_offset = position;
      if (elf_write_image(context, section, bytes_per_unit, units, error) != 0) return 1;
    }
  }
  // Stored by index and before the relocations are written, since those may add headers and move
  // the array.
  context->section_headers[index] = header;
  if (elf_write_relocation_section(context, section.object_id, index, mau_bits, error) != 0)
    return 1;
  // Content of this kind keeps its section header but gets no program header, even when it is
  // allocated.
  uint32_t content = 0;
  bool content4 = ios_section_get_content(section, &content, nullptr) == 0 &&
                  content == IOS_CONTENT_KIND4;
  // Only allocated contents are loaded.
  if ((header.sh_flags & SHF_ALLOC) == 0 || content4)
    return elf_drop_last_program_record(context, &program, error);
  return 0;
}

int writeSections(ElfContext* context, ObjLibErrorClass* error) {
  uint32_t cursor = 0;
  for (;;) {
    IosSection* section = nullptr;
    if (elf_next_section(context, &cursor, &section, error) != 0) return 1;
    if (section == nullptr) return 0;
    // Takes the handle from the record found, so the ids that reach section_map are those of the
    // section itself.
    if (writeSection(context, section->handle, error) != 0) return 1;
  }
}

void swapSectionHeader(ElfContext* context, const ElfSectionHeader& header, unsigned char* out) {
  // The array follows the order of the fields in the file, with the extra word last so that
  // standard records simply stop before it.
  const uint32_t words[] = {header.sh_name,   header.sh_type,   header.sh_flags,
                            header.sh_addr,   header.sh_offset, header.sh_size,
                            header.sh_link,   header.sh_info,   header.sh_addralign,
                            header.sh_entsize, header.sh_number};
  uint32_t count = context->extended() ? 11 : 10;
  for (uint32_t index = 0; index < count; ++index)
    elf_swap_field(context->byte_order, words[index], 4, out + 4 * index);
}

int writeSectionHeaderTable(ElfContext* context, ObjLibErrorClass* error) {
  size_t count = context->section_headers.size();
  // ELF's rule for large counts: e_shnum is 0 and header 0 holds the real number in sh_size. This
  // has to be set before the headers are converted below.
  if (count >= kExtendedIndexFrom) {
    context->e_shnum = 0;
    context->section_headers[0].sh_size = static_cast<uint32_t>(count);
  } else {
    context->e_shnum = static_cast<uint16_t>(count);
  }
  std::vector<unsigned char> table(count * context->e_shentsize);
  for (size_t index = 0; index < count; ++index)
    swapSectionHeader(context, context->section_headers[index],
                      table.data() + index * context->e_shentsize);
  uint32_t position = 0;
  // Padding comes first so that e_shoff is the aligned start of the table; a position of 102
  // becomes 104.
  if (elf_pad_to_4(context, &position, error) != 0) return 1;
  context->e_shoff = position;
  return elf_write_bytes(context, table.data(), table.size(), error);
}

// Filled in last, over the placeholder at the start of the file: it holds the offset
// of the section header table.
int writeHeader(ElfContext* context, ObjLibErrorClass* error) {
  unsigned char header[kHeaderSize];
  std::memcpy(header, context->e_ident, 16);
  uint32_t order = context->byte_order;
  // Each field goes to an explicit offset, independent of how the compiler lays out a struct. The
  // last one ends at 50 + 2 = 52, the full header size.
  elf_swap_field(order, context->e_type, 2, header + 16);
  elf_swap_field(order, context->e_machine, 2, header + 18);
  elf_swap_field(order, context->e_version, 4, header + 20);
  elf_swap_field(order, context->e_entry, 4, header + 24);
  elf_swap_field(order, context->e_phoff, 4, header + 28);
  elf_swap_field(order, context->e_shoff, 4, header + 32);
  elf_swap_field(order, context->e_flags, 4, header + 36);
  elf_swap_field(order, context->e_ehsize, 2, header + 40);
  elf_swap_field(order, context->e_phentsize, 2, header + 42);
  elf_swap_field(order, context->e_phnum, 2, header + 44);
  elf_swap_field(order, context->e_shentsize, 2, header + 46);
  elf_swap_field(order, context->e_shnum, 2, header + 48);
  elf_swap_field(order, context->e_shstrndx, 2, header + 50);
  return elf_patch_bytes(context, 0, header, sizeof header, error);
}

// Swapping with an empty vector gives the memory back, which clear() does not.
template <typename Item>
void releaseVector(std::vector<Item>& items) {
  std::vector<Item>().swap(items);
}

}  // namespace

// The answer depends on the machine and the file type, so neither may change once prepareHeader
// has derived the record sizes from it.
bool ElfContext::extended() const {
  return machine != nullptr && machine->extended_records != 0 &&
         (machine->extended_relocatable_only == 0 || relocatable());
}

// Gives the memory back early, while the context itself lives on; its destructor then finds the
// vectors empty.
void elf_free_context(ElfContext* context) {
  if (context == nullptr) return;
  releaseVector(context->section_headers);
  releaseVector(context->section_map);
  releaseVector(context->program_headers);
  releaseVector(context->symbols);
  releaseVector(context->symbol_map);
  releaseVector(context->section_symbol_map);
  releaseVector(context->extended_index);
  releaseVector(context->output.pieces);
  context->output.bytes.release();
  for (ElfStringTable* table : {&context->section_names, &context->symbol_names}) {
    releaseVector(table->bytes);
    releaseVector(table->buckets);
    std::unordered_map<uint32_t, uint32_t>().swap(table->prefixed);
  }
}

// Success with a null section means that the walk is over, so callers have to test both the status
// and the pointer. The cursor starts at 0 and belongs to the store's iteration.
int elf_next_section(ElfContext* context, uint32_t* cursor, IosSection** section, ObjLibErrorClass* error) {
  *section = nullptr;
  IosHandle handle{};
  if (ios_section_next(context->file_id, cursor, &handle, nullptr) != 0) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  if (handle.object_id == 0) return 0;
  if (ios_get_section(handle, section, nullptr) != 0) return elf_fail(error, OBJLIB_ERR_OBJECT_STORE);
  return 0;
}

// Writes the low size bytes of the value. 0x1234 in 2 bytes becomes 12 34 for ELF_DATA_MSB and 34
// 12 for any other selector; higher bits are dropped.
void elf_swap_field(uint32_t selector, uint32_t value, uint32_t size, unsigned char* out) {
  for (uint32_t index = 0; index < size; ++index) {
    uint32_t shift = selector == ELF_DATA_MSB ? 8 * (size - 1 - index) : 8 * index;
    out[index] = static_cast<unsigned char>(value >> shift);
  }
}

int elf_write_object(const char* output_name, std::FILE* stream, uint32_t file_id,
                     ObjLibErrorClass* error) {
  return elf_write_object_with(output_name, stream, file_id, nullptr, nullptr, nullptr, error);
}

int elf_write_object_ex(const char* output_name, std::FILE* stream, uint32_t file_id,
                        ElfAddressTranslator translator, void* argument,
                        ObjLibErrorClass* error) {
  return elf_write_object_with(output_name, stream, file_id, translator, argument, nullptr, error);
}

// Rounds each unit before multiplying, so three 12-bit units take 6 bytes, not the 5 that 36
// packed bits would need.
uint32_t elf_bytes_for_bits(uint32_t bits, uint32_t count) { return count * ((bits + 7) / 8); }

// Relocatable output is never translated, even when a translator is given.
bool ElfContext::translating() const {
  return translator != nullptr && !relocatable() && machine != nullptr &&
         machine->address_callback_argument != 0;
}

// Calls the translator without testing it, so translating() must hold first. The moved value
// starts as the old address, so a callback that succeeds without storing a result changes nothing,
// and a failing one leaves the address as it was.
int elf_translate_address(ElfContext* context, uint32_t* address, uint32_t section_number,
                          ObjLibErrorClass* error) {
  uint64_t moved = *address;
  if (context->translator(*address, 0, section_number,
                          static_cast<uint32_t>(context->machine->address_callback_argument),
                          context->translator_argument, &moved) != 0)
    return elf_fail(error, OBJLIB_ERR_ADDRESS_OVERFLOW);
  *address = static_cast<uint32_t>(moved);
  return 0;
}

int elf_write_object_with(const char* output_name, std::FILE* stream, uint32_t file_id,
                          ElfAddressTranslator translator, void* argument,
                          const MachineEntry* machine, ObjLibErrorClass* error) {
  ElfContext context;
  context.stream = stream;
  context.output_name = output_name;
  context.file_id = file_id;
  context.translator = translator;
  context.translator_argument = argument;
  if (stream == nullptr) return elf_fail(error, OBJLIB_ERR_FILE_IO);
  if (initContext(&context, error) != 0 || elf_select_machine(&context, error) != 0) return 1;
  // A given machine row replaces the selected one before prepareHeader, because record sizes and
  // flags are taken from it.
  if (machine != nullptr) {
    context.machine = machine;
    context.e_machine = static_cast<uint16_t>(machine->elf_machine);
  }
  if (prepareHeader(&context, error) != 0 || allocHeaders(&context, error) != 0)
    return 1;
  // Placeholders for the file header and the program headers, filled in once the
  // offsets they hold are known.
  std::vector<unsigned char> placeholder(
      kHeaderSize + static_cast<size_t>(context.program_header_reserved) * context.e_phentsize);
  if (elf_write_bytes(&context, placeholder.data(), placeholder.size(), error) != 0) return 1;
  std::vector<unsigned char>().swap(placeholder);
  // The chain stops at the first step that fails. Symbols are built before the sections and tied
  // to header indexes after them, once section_map is filled. The section header table follows the
  // string tables, whose headers it must include, and the file header follows that table because
  // it holds its offset.
  if (elf_create_string_tables(&context, error) != 0 || elf_build_symtab(&context, error) != 0 ||
      writeSections(&context, error) != 0 ||
      elf_write_groups(&context, error) != 0 || elf_resolve_symbol_sections(&context, error) != 0 ||
      elf_write_symtab(&context, error) != 0 || elf_write_symtab_shndx(&context, error) != 0 ||
      elf_write_attributes(&context, error) != 0 || elf_write_callinfo(&context, error) != 0 ||
      elf_write_misrac(&context, error) != 0 || elf_write_string_tables(&context, error) != 0 ||
      elf_write_program_headers(&context, error) != 0 ||
      writeSectionHeaderTable(&context, error) != 0 || writeHeader(&context, error) != 0 ||
      elf_emit_output(&context, error) != 0)
    return 1;  // the context's destructor gives back what a failed write leaves
  elf_free_context(&context);
  // Buffered data may fail to reach the file only now, so the flush decides the final result. The
  // stream stays open for the caller.
  if (std::fflush(stream) != 0) {
    // Ensures that a caller who reads errno after the failure finds a nonzero reason.
    if (errno == 0) errno = EIO;
    return elf_fail(error, OBJLIB_ERR_FILE_IO);
  }
  return 0;
}
