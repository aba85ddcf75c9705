/*
 * Exercises the helpers that an ELF writer rests on: sorting an id table, handing out cleared
 * header records, interning names, freeing lists and contexts, and reading section, file and
 * symbol properties from an object store. The tests are mostly table driven, with a local Case
 * struct holding inputs and expected results and a loop running them. The first groups work on
 * plain in-memory structures, while those derived from OneStoreFile read back what they first
 * stored through the ios_ functions. In the store reads, 0 means a value was delivered, -1 that
 * nothing is set, and 1 a failure with an error code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objlib/StoreFileFixture.h"
#include "objlib/elf_context.h"
#include "objlib/elf_symtab.h"
#include "objlib/elf_utilities.h"
#include "objlib/ios_file_props.h"
#include "objlib/ios_idtable.h"
#include "objlib/ios_pool.h"
#include "objlib/ios_section_ops.h"
#include "objlib/ios_symbol.h"

namespace {

// Each argument is read as the address of an int, so the sort must pass the table entries
// themselves, not pointers to the slots that hold them. Comparing instead of subtracting keeps the
// result right for values far apart, where a difference would overflow.
int compareInts(const void* left, const void* right) {
  int a = *static_cast<const int*>(left), b = *static_cast<const int*>(right);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Runs one comparator over tables of 14, 15, 60 and 100 entries plus an empty and a single one,
// and checks each against std::sort, so a sort that treats short and long tables differently still
// has to give one answer.
TEST(ElfTableSort, ShortAndLongTablesSortAlike) {
  struct Case {
    std::vector<int> keys;
  };
  std::vector<int> fifteen, fourteen, descending, sixty;
  // The multiplier shares no factor with the modulus, so the keys are distinct and shuffled: 0, 7,
  // 14, 6, 13 and so on through all of 0 to 14.
  for (int i = 0; i < 15; ++i) fifteen.push_back((i * 7) % 15);
  for (int i = 0; i < 14; ++i) fourteen.push_back((i * 5) % 14);
  for (int i = 100; i > 0; --i) descending.push_back(i);
  // 61 is prime, so the 60 keys are distinct values below 61; the value left out is 24, which i =
  // 60 would have given.
  for (int i = 0; i < 60; ++i) sixty.push_back((i * 37) % 61);
  const Case cases[] = {{fourteen}, {fifteen}, {descending}, {sixty}, {{}}, {{3}}};
  for (const Case& c : cases) {
    // The table is given addresses into this copy, so the vector must neither grow nor be
    // reordered while the table is in use. c.keys stays untouched as the source of the expected
    // order.
    std::vector<int> keys = c.keys;
    IdTable* table = idtab_new();
    for (int& key : keys) ASSERT_EQ(idtab_append(table, &key), 0);
    elf_table_sort(table, compareInts);
    std::vector<int> sorted;
    // highest_id counts from one while idtab_get is called with a zero-based position: three keys
    // have ids 1 to 3 and are read at 0 to 2. An empty table has highest_id 0 and skips the loop.
    for (uint32_t id = 1; id <= table->highest_id; ++id)
      sorted.push_back(*static_cast<int*>(idtab_get(table, id - 1)));
    std::vector<int> expected = c.keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << c.keys.size();
    idtab_delete(table);
  }
}

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so the derived class
// gives these tests a name of their own.
class ValueToU64 : public OneStoreFile {};

TEST_F(ValueToU64, GivesTheLowEightBytes) {
  struct Case {
    int64_t value;
    uint64_t expected;
  };
  // 0x123456789A needs more than 32 bits, so a result cut to four bytes would fail, and -1 has to
  // arrive as its bit pattern, 64 ones.
  const Case cases[] = {{0, 0}, {0x123456789A, 0x123456789A}, {-1, ~uint64_t{0}}};
  for (const Case& c : cases) {
    ExprNode* node = integer(c.value);
    // The start value 7 matches no expected result, so a call that returned 0 without storing
    // anything would show.
    uint64_t value = 7;
    EXPECT_EQ(expr_value_to_u64(node, &value), 0);
    EXPECT_EQ(value, c.expected);
    expr_release(node);
  }
}

// An error code that no operation stores: a getter that leaves it shows it gave none.
constexpr IosErrorCode kNoCode = static_cast<IosErrorCode>(IOS_ERROR_CODE_COUNT);

// Both record arrays hand out cleared records at consecutive indexes whose addresses
// lie one entry size apart while the array has room.
TEST(ElfWriterRecords, NextRecordsStepByTheEntrySize) {
  // The two record types differ, so the callbacks reduce both to byte pointers and one loop can
  // check addresses and contents for either array. None of the lambdas captures anything, which
  // lets them convert to plain function pointers.
  struct Case {
    const char* name;
    void (*reserve)(ElfContext*);
    int (*take)(ElfContext*, unsigned char**, uint32_t*);
    unsigned char* (*start)(ElfContext*);
    size_t entrySize;
  };
  const Case cases[] = {
      {"section headers", [](ElfContext* c) { c->section_headers.reserve(8); },
       [](ElfContext* c, unsigned char** at, uint32_t* index) {
         ElfSectionHeader* record = nullptr;
         // The typed pointer is a local because the function wants the address of a pointer to its
         // own record type; the cast to bytes follows once it is filled.
         int status = elf_next_section_record(c, &record, index);
         *at = reinterpret_cast<unsigned char*>(record);
         return status;
       },
       [](ElfContext* c) { return reinterpret_cast<unsigned char*>(c->section_headers.data()); },
       sizeof(ElfSectionHeader)},
      {"program headers", [](ElfContext* c) { c->program_headers.reserve(8); },
       [](ElfContext* c, unsigned char** at, uint32_t* index) {
         ElfProgramHeader* record = nullptr;
         int status = elf_next_program_record(c, &record, index);
         *at = reinterpret_cast<unsigned char*>(record);
         return status;
       },
       [](ElfContext* c) { return reinterpret_cast<unsigned char*>(c->program_headers.data()); },
       sizeof(ElfProgramHeader)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElfContext context;
    // Room for eight records is made before five are taken, so the array does not move and the
    // pointer kept in previous stays valid for the subtraction below.
    c.reserve(&context);
    unsigned char* previous = nullptr;
    for (uint32_t expected = 0; expected < 5; ++expected) {
      unsigned char* at = nullptr;
      // 99 lies outside the expected indexes 0 to 4, so an index that was never stored cannot
      // pass.
      uint32_t index = 99;
      ASSERT_EQ(c.take(&context, &at, &index), 0);
      EXPECT_EQ(index, expected);
      // The start is fetched after the record was taken, so this comparison holds for the array's
      // current storage; the third record, index 2, must lie two entry sizes in.
      EXPECT_EQ(at, c.start(&context) + expected * c.entrySize);
      if (previous != nullptr) {
        EXPECT_EQ(at - previous, static_cast<ptrdiff_t>(c.entrySize));
      }
      EXPECT_TRUE(std::all_of(at, at + c.entrySize, [](unsigned char b) { return b == 0; }));
      // Dirty the record, so that the next one shows it is cleared on its own.
      std::fill(at, at + c.entrySize, 0xA5);
      previous = at;
    }
  }
  // A null context is refused with 1, and the null output pointers beside it must not be written
  // through.
  EXPECT_EQ(elf_next_section_record(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(elf_next_program_record(nullptr, nullptr, nullptr), 1);
}

// Dropping a record goes by its address, which has to be that of the last element. Otherwise the
// call fails with an internal error and the array keeps its size, so indexes already given out for
// earlier records stay valid.
TEST(ElfWriterRecords, OnlyTheLastProgramRecordCanBeTakenBack) {
  struct Case {
    const char* name;
    uint32_t taken;
    int dropIndex;  // -1: an address outside the array
    int result;
    ObjLibErrorClass error;
    size_t left;
  };
  // With three records taken, dropping index 2 leaves two, while dropping index 1 is refused and
  // leaves three. Dropping the single record of an array is allowed and empties it.
  const Case cases[] = {
      {"the last record", 3, 2, 0, OBJLIB_ERR_NONE, 2},
      {"an earlier record", 3, 1, 1, OBJLIB_ERR_INTERNAL, 3},
      {"the first of one", 1, 0, 0, OBJLIB_ERR_NONE, 0},
      {"a foreign address", 2, -1, 1, OBJLIB_ERR_INTERNAL, 2},
      {"an empty array", 0, -1, 1, OBJLIB_ERR_INTERNAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElfContext context;
    context.program_headers.reserve(4);
    for (uint32_t index = 0; index < c.taken; ++index)
      ASSERT_EQ(elf_next_program_record(&context, nullptr, nullptr), 0);
    // This record lives on the stack, so its address can never match an array element; it serves
    // the cases with dropIndex -1, including the one whose array has no element to point at.
    ElfProgramHeader foreign{};
    const ElfProgramHeader* record =
        c.dropIndex < 0 ? &foreign : &context.program_headers[static_cast<size_t>(c.dropIndex)];
    // Starts at the value expected on success, so the check also shows that a successful drop
    // reports no error.
    ObjLibErrorClass error = OBJLIB_ERR_NONE;
    EXPECT_EQ(elf_drop_last_program_record(&context, record, &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(context.program_headers.size(), c.left);
  }
  ObjLibErrorClass error = OBJLIB_ERR_NONE;
  EXPECT_EQ(elf_drop_last_program_record(nullptr, nullptr, &error), 1);
  EXPECT_EQ(error, OBJLIB_ERR_INTERNAL);
}

// After the null header, the section names come first and e_shstrndx names them.
TEST(ElfWriterRecords, StringTablesTakeTheNextTwoHeaders) {
  ElfContext context;
  // Takes index 0 for the null header. Without this call the string tables would land on 0 and 1,
  // and the indexes checked below would all be one too high.
  ASSERT_EQ(elf_next_section_record(&context, nullptr, nullptr), 0);
  ASSERT_EQ(elf_create_string_tables(&context, nullptr), 0);
  EXPECT_EQ(context.section_names.header_index, 1u);
  EXPECT_EQ(context.symbol_names.header_index, 2u);
  EXPECT_EQ(context.e_shstrndx, 1u);
  // The size is asserted before the loop uses header_index to subscript the array.
  ASSERT_EQ(context.section_headers.size(), 3u);
  for (const ElfStringTable* table : {&context.section_names, &context.symbol_names}) {
    // 3 is SHT_STRTAB, the ELF section type for string tables.
    EXPECT_EQ(context.section_headers[table->header_index].sh_type, 3u);
    // A fresh table already holds one zero byte, which makes offset 0 the empty name and gives the
    // first real name offset 1.
    EXPECT_EQ(table->bytes, std::vector<char>{'\0'});
  }
  ObjLibErrorClass error = OBJLIB_ERR_NONE;
  EXPECT_EQ(elf_create_string_tables(nullptr, &error), 1);
  EXPECT_EQ(error, OBJLIB_ERR_INTERNAL);
}

// Fills each array first, since one that never allocated would have capacity 0 anyway and prove
// nothing about the release.
TEST(ElfWriterRecords, FreeingTheContextGivesEveryArrayBack) {
  ElfContext context;
  ASSERT_EQ(elf_next_section_record(&context, nullptr, nullptr), 0);
  ASSERT_EQ(elf_create_string_tables(&context, nullptr), 0);
  ASSERT_EQ(elf_next_program_record(&context, nullptr, nullptr), 0);
  uint32_t offset = 0;
  ASSERT_EQ(elf_strtab_add(&context.symbol_names, "start", &offset), 0);
  context.section_map.assign(4, 1);
  context.symbols.resize(2);
  context.symbol_map.assign(3, 1);
  context.section_symbol_map.assign(3, 1);
  context.extended_index.assign(3, 1);
  elf_free_context(&context);
  // Capacity is checked instead of size because clearing a vector sets its size to zero yet keeps
  // the memory.
  EXPECT_EQ(context.section_headers.capacity(), 0u);
  EXPECT_EQ(context.section_map.capacity(), 0u);
  EXPECT_EQ(context.program_headers.capacity(), 0u);
  EXPECT_EQ(context.symbols.capacity(), 0u);
  EXPECT_EQ(context.symbol_map.capacity(), 0u);
  EXPECT_EQ(context.section_symbol_map.capacity(), 0u);
  EXPECT_EQ(context.extended_index.capacity(), 0u);
  for (const ElfStringTable* table : {&context.section_names, &context.symbol_names}) {
    EXPECT_EQ(table->bytes.capacity(), 0u);
    EXPECT_TRUE(table->prefixed.empty());
    EXPECT_EQ(table->buckets.capacity(), 0u);
  }
  // Freeing a null context has to be harmless; the test passes here by returning.
  elf_free_context(nullptr);
}

// A name added again gets the offset of its first copy, whether or not a prefix stands
// before it, and only the same prefix makes it the same entry; more names than the first
// index holds keep their offsets through its growth, made step by step or ahead.
TEST(ElfWriterRecords, StringTableStoresEachNameOnceByItsPrefix) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "room made ahead" : "grown step by step");
    struct Case {
      const char* prefix;
      const char* name;
      uint32_t offset;
    };
    // Byte 0 is the leading zero, so ".text" fills 1 to 6. ".rela.text" then starts at 7 and its
    // name part at 12, ".rel.text" at 18 with its name at 22, "text" at 28, and ".rela.data" at 33
    // with its name at 38. The plain ".data" gets a new copy at 44 although the same letters
    // already stand at 38, because its prefix differs.
    const Case cases[] = {
        {nullptr, ".text", 1}, {".rela", ".text", 12}, {nullptr, ".text", 1},   {".rela", ".text", 12},
        {".rel", ".text", 22}, {nullptr, "text", 28},  {".rela", ".data", 38}, {nullptr, ".data", 44},
    };
    ElfStringTable table{};
    elf_strtab_init(&table);
    for (const Case& c : cases) {
      // The prefix is passed through the table and not as an argument, so it has to be set before
      // each add. The last case sets it to null, and the numbered names below are added without
      // one.
      table.pending_prefix = c.prefix;
      uint32_t offset = 0;
      ASSERT_EQ(elf_strtab_add(&table, c.name, &offset), 0);
      EXPECT_EQ(offset, c.offset) << (c.prefix ? c.prefix : "") << c.name;
    }
    std::vector<uint32_t> offsets;
    // Announces the 5000 names in one of the two runs; the offsets have to behave alike in both,
    // so making room ahead may change the cost but not the result.
    if (ahead) elf_strtab_expect(&table, 5000);
    for (int index = 0; index < 5000; ++index) {
      uint32_t offset = 0;
      ASSERT_EQ(elf_strtab_add(&table, ("sym" + std::to_string(index)).c_str(), &offset), 0);
      offsets.push_back(offset);
    }
    size_t size = table.bytes.size();
    // Adds the same names a second time: each must return its first offset, and the byte count
    // taken just before must not change, which shows that no second copy was appended.
    for (int index = 0; index < 5000; ++index) {
      uint32_t offset = 0;
      ASSERT_EQ(elf_strtab_add(&table, ("sym" + std::to_string(index)).c_str(), &offset), 0);
      EXPECT_EQ(offset, offsets[index]) << index;
    }
    EXPECT_EQ(table.bytes.size(), size);
    uint32_t offset = 0;
    // An entry made before the index grew must still be found at its old offset, 1.
    ASSERT_EQ(elf_strtab_add(&table, ".text", &offset), 0);
    EXPECT_EQ(offset, 1u);
  }
}

// Words count from zero, so word three is the fourth element, the one holding 4. With a null
// record nothing is stored, yet the value is still returned, so a caller can use the result either
// way.
TEST(ElfWriterRecords, WordThreeIsStoredAndReturned) {
  struct Case {
    bool withRecord;
    uint32_t value;
  };
  const Case cases[] = {{true, 0x12345678}, {true, 0}, {false, 7}};
  for (const Case& c : cases) {
    uint32_t record[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(elf_record_set_word3(c.withRecord ? record : nullptr, c.value), c.value);
    // The neighbours 1, 2, 3 and 5 are part of the comparison, so a store at the wrong index or of
    // the wrong width would show.
    const uint32_t expected[5] = {1, 2, 3, c.withRecord ? c.value : 4, 5};
    EXPECT_TRUE(std::equal(record, record + 5, expected)) << c.value;
  }
}

// Nodes and head share a size class here, so the class's count of blocks in use
// shows that all of them went back.
TEST(ElfWriterRecords, ListFreeReturnsEveryNodeAndTheHead) {
  struct Case {
    uint32_t nodes;
  };
  const Case cases[] = {{0}, {1}, {3}};
  // The counting below looks at a single pool. If node and head had different sizes they could
  // come from different pools, and the expected numbers would no longer follow.
  ASSERT_EQ(sizeof(IosListNode), sizeof(IosCountedList));
  for (const Case& c : cases) {
    auto* list = static_cast<IosCountedList*>(pool_alloc(sizeof(IosCountedList)));
    ASSERT_NE(list, nullptr);
    BlockPool* pool = pool_find(sizeof(IosListNode));
    ASSERT_NE(pool, nullptr);
    // Read after the head was allocated, so the head is already counted. With three nodes the
    // count goes to inUse + 3 and, once the list is freed, to inUse - 1, because the head goes
    // back too.
    size_t inUse = pool->in_use;
    int payloads[3] = {10, 20, 30};
    for (uint32_t index = 0; index < c.nodes; ++index)
      ASSERT_NE(ios_alloc_link8(list, &payloads[index]), nullptr);
    EXPECT_EQ(pool->in_use, inUse + c.nodes);
    elf_list_free(list);
    EXPECT_EQ(pool->in_use, inUse - 1) << c.nodes;
    // The payloads are stack variables that the list merely refers to; freeing the list must leave
    // them alone.
    EXPECT_EQ(payloads[2], 30);
  }
  elf_list_free(nullptr);
}

class ElfStoreReads : public OneStoreFile {
 protected:
  static constexpr uint32_t kMissing = 40;  // a section id that names nothing
};

TEST_F(ElfStoreReads, SectionWordsReadBackOrAreUnset) {
  using Getter = int (*)(uint32_t, uint32_t, uint32_t*, IosErrorCode*);
  using Setter = void (*)(IosHandle);
  struct Case {
    const char* name;
    Setter set;
    Getter get;
    int result;
    uint32_t value;  // when the result is 0
  };
  // Zero is treated differently by each getter: a section number of 0 is a real value, an info or
  // attribute word of 0 reads as unset, and an unset marker is delivered as 0 with success. The
  // deleted bit shares the attribute word but is masked out of the result, so the bit together
  // with 3 reads as 3.
  const Case cases[] = {
      {"number unset", nullptr, elf_section_get_number, -1, 0},
      {"number 5", [](IosHandle s) { ios_section_set_number(s, 5, nullptr); },
       elf_section_get_number, 0, 5},
      {"number 0", [](IosHandle s) { ios_section_set_number(s, 0, nullptr); },
       elf_section_get_number, 0, 0},
      {"info word unset", nullptr, elf_section_get_info_word, -1, 0},
      {"info word 16", [](IosHandle s) { ios_section_set_info_word(s, 16, nullptr); },
       elf_section_get_info_word, 0, 16},
      {"info word 0", [](IosHandle s) { ios_section_set_info_word(s, 0, nullptr); },
       elf_section_get_info_word, -1, 0},
      {"attr word 0x8003", [](IosHandle s) { ios_section_set_attr_word(s, 0x8003, nullptr); },
       elf_section_get_attr_word, 0, 0x8003},
      {"attr word 0", [](IosHandle s) { ios_section_set_attr_word(s, 0, nullptr); },
       elf_section_get_attr_word, -1, 0},
      {"attr word with the deleted bit",
       [](IosHandle s) { ios_section_set_attr_word(s, IOS_SECTION_DELETED_BIT | 3, nullptr); },
       elf_section_get_attr_word, 0, 3},
      {"marker unset", nullptr, elf_section_get_marker, 0, 0},
      {"marker set", [](IosHandle s) { ios_section_set_marker_flag(s, nullptr); },
       elf_section_get_marker, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new section for each case keeps a value set by an earlier case from turning up in one that
    // expects it unset.
    IosHandle section = sectionOfSize(4, 8, false);
    if (c.set != nullptr) c.set(section);
    // A recognisable start value proves that a getter returning -1 leaves the output alone.
    uint32_t value = 0xDEADBEEF;
    IosErrorCode error = kNoCode;
    EXPECT_EQ(c.get(file_, section.object_id, &value, &error), c.result);
    EXPECT_EQ(error, kNoCode);
    EXPECT_EQ(value, c.result == 0 ? c.value : 0xDEADBEEF);
    error = kNoCode;
    // A section that does not exist is a failure, 1 with an error code, as opposed to the -1
    // above, which reports an unset value and stores no code.
    EXPECT_EQ(c.get(file_, kMissing, &value, &error), 1);
    EXPECT_EQ(error, IOS_ERR_NO_SECTION);
  }
}

// Reads back entries of the two tables a section image keeps, relocations and expressions. Each
// table has its own index starting at 0, so the expression added first does not shift the
// relocations. Cases without such an entry must fail with a code telling a missing section, a
// missing image and a bad table or index apart.
TEST_F(ElfStoreReads, ImageEntriesByTableAndIndex) {
  IosHandle section = sectionOfSize(12);
  IosHandle bare = sectionOfSize(8, 8, false);
  ExprNode* relocated = integer(0x40);
  ExprNode* filled = integer(0x41);
  // A term plus a number: the entry keeps the term and the number.
  ExprNode* term = nullptr;
  ASSERT_EQ(objexpr_make_slot_ref(context_, &term, 3, context_), 0);
  ExprNode* twelve = integer(12);
  ExprNode* parts[] = {term, twelve};
  ExprNode* sum = nullptr;
  // The sum of the slot reference and 12 is what the getter has to take apart again into
  // expression and addend.
  ASSERT_EQ(objexpr_make_operator_n(context_, &sum, EXPR_ADD, 2, parts), 0);
  ASSERT_EQ(ios_image_add_expression(section, 0, 2, filled, nullptr), 0);
  // The same node goes into two relocations, at offsets 2 and 6, so those two entries are told
  // apart by offset, units and type.
  ASSERT_EQ(ios_image_add_relocation(section, 2, 4, relocated, 17, 8, 9, nullptr), 0);
  ASSERT_EQ(ios_image_add_relocation(section, 6, 2, relocated, 18, 0, 0, nullptr), 0);
  ASSERT_EQ(ios_image_add_relocation(section, 8, 2, sum, 19, 0, 0, nullptr), 0);
  struct Case {
    const char* name;
    uint32_t section;
    uint32_t table;
    uint32_t index;
    int result;
    IosErrorCode error;
    uint32_t offset = 0, units = 0, type = 0;
    ExprNode* expression = nullptr;
    int64_t addend = 0;
    bool withoutAddend = false;  // the expression asked for without the addend
  };
  // The relocation at offset 8 returns the term with addend 12. Asked for without an addend, the
  // same entry fails, since dropping the 12 would lose part of the value. The entry at offset 6 is
  // a plain number that does not get split: the node itself comes back with addend 0, and it reads
  // equally well without one.
  const Case cases[] = {
      {"first relocation", section.object_id, ELF_IMAGE_RELOCATIONS, 0, 0, kNoCode, 2, 4, 17,
       relocated},
      {"second relocation", section.object_id, ELF_IMAGE_RELOCATIONS, 1, 0, kNoCode, 6, 2, 18,
       relocated},
      {"a term plus a number", section.object_id, ELF_IMAGE_RELOCATIONS, 2, 0, kNoCode, 8, 2, 19,
       term, 12},
      {"a term plus a number read as a whole", section.object_id, ELF_IMAGE_RELOCATIONS, 2, 1,
       IOS_ERR_INTERNAL, 0, 0, 0, nullptr, 0, true},
      {"a whole value read without the number", section.object_id, ELF_IMAGE_RELOCATIONS, 1, 0,
       kNoCode, 6, 2, 18, relocated, 0, true},
      {"expression entry", section.object_id, ELF_IMAGE_EXPRESSIONS, 0, 0, kNoCode, 0, 2, 0,
       filled},
      {"past the relocations", section.object_id, ELF_IMAGE_RELOCATIONS, 3, 1,
       IOS_ERR_INTERNAL},
      {"past the expressions", section.object_id, ELF_IMAGE_EXPRESSIONS, 1, 1,
       IOS_ERR_INTERNAL},
      {"unknown table", section.object_id, 2, 0, 1, IOS_ERR_INTERNAL},
      {"section without image", bare.object_id, ELF_IMAGE_RELOCATIONS, 0, 1, IOS_ERR_NO_IMAGE},
      {"no such section", kMissing, ELF_IMAGE_RELOCATIONS, 0, 1, IOS_ERR_NO_SECTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t offset = 99, units = 99, type = 99;
    ExprNode* expression = nullptr;
    int64_t addend = 99;
    IosErrorCode error = kNoCode;
    EXPECT_EQ(elf_section_image_entry(file_, c.section, c.table, c.index, &offset, &units,
                                      &expression, c.withoutAddend ? nullptr : &addend, &type, &error),
              c.result);
    EXPECT_EQ(error, c.error);
    // The outputs are compared on success alone; for a failed read just the result and the code
    // are fixed here.
    if (c.result == 0) {
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(units, c.units);
      EXPECT_EQ(type, c.type);
      // Compares addresses, so the getter must return the stored node itself and not an equal
      // copy.
      EXPECT_EQ(expression, c.expression);
      if (!c.withoutAddend) {
        EXPECT_EQ(addend, c.addend);
      }
    }
  }
  // The test holds its own reference to each node, the parts of the sum included, and gives each
  // up once, after the pointer comparisons that need the nodes alive.
  expr_release(relocated);
  expr_release(filled);
  expr_release(sum);
  expr_release(twelve);
  expr_release(term);

  struct CountCase {
    uint32_t section;
    int result;
    IosErrorCode error;
    uint32_t count;
  };
  // The count covers relocations alone: three were added, and the expression entry in the same
  // image is not included.
  const CountCase counts[] = {
      {section.object_id, 0, kNoCode, 3},
      {bare.object_id, 1, IOS_ERR_NO_IMAGE, 0},
      {kMissing, 1, IOS_ERR_NO_SECTION, 0},
  };
  for (const CountCase& c : counts) {
    uint32_t count = 0;
    IosErrorCode error = kNoCode;
    EXPECT_EQ(elf_section_image_count(file_, c.section, &count, &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(count, c.count) << c.section;
  }
}

TEST_F(ElfStoreReads, MisracTextOrError2) {
  struct Case {
    const char* stored;  // null: none
    uint32_t file;       // 0: the fixture's file
    int result;
    IosErrorCode error;
  };
  const Case cases[] = {
      {nullptr, 0, -1, IOS_ERR_NO_PROPERTY},
      {"MISRA-C:2004,1.1,1.2", 0, 0, kNoCode},
      {"3.1,2.1", 0, 0, kNoCode},
      {nullptr, 9, 1, IOS_ERR_NO_FILE},
  };
  for (const Case& c : cases) {
    // All cases share one file, so each stores its text first and replaces what the previous one
    // left. The last case looks up file 9, which does not exist, so its failure does not depend on
    // the stored text.
    ASSERT_EQ(ios_file_set_misrac_text(file_, c.stored, nullptr), 0);
    const char* text = nullptr;
    IosErrorCode error = kNoCode;
    EXPECT_EQ(elf_file_get_misrac(c.file != 0 ? c.file : file_, &text, &error), c.result);
    EXPECT_EQ(error, c.error);
    // Stored as given: only the writer reverses settings that do not start with 'M'.
    if (c.result == 0) {
      EXPECT_STREQ(text, c.stored);
    }
  }
}

// An expression names a symbol by slot index. The lookup must turn an alias into the symbol it
// stands for, and must report a deleted symbol as absent, not hand it out.
TEST_F(ElfStoreReads, SymbolBySlotIndexFollowsAliasesAndSkipsTheDead) {
  IosHandle scope{};
  ASSERT_EQ(ios_scope_get_global(file_, &scope, nullptr), 0);
  IosHandle symbols[3]{};
  uint32_t slots[3] = {};
  for (int index = 0; index < 3; ++index) {
    ASSERT_EQ(ios_symbol_create_with_slot(file_, scope, ExprSlotRef{}, &symbols[index], nullptr),
              0);
    ExprSlotRef slot{};
    ASSERT_EQ(ios_symbol_get_slot(symbols[index], &slot, nullptr), 0);
    // The slot numbers are taken from the store instead of being assumed, so the cases hold
    // whatever numbering it uses.
    slots[index] = slot.index;
  }
  // Symbol 1 now stands for symbol 0, so looking up either slot has to give the object id of
  // symbol 0.
  ASSERT_EQ(ios_symbol_set_alias(symbols[1], symbols[0].object_id, nullptr), 0);
  ASSERT_EQ(ios_symbol_set_deleted(symbols[2], nullptr), 0);
  struct Case {
    const char* name;
    uint32_t file;  // 0: the fixture's file
    uint32_t index;
    int result;
    IosErrorCode error;
    uint32_t symbol;
  };
  // Index 0, a deleted symbol and an index past the table all give -1 with the same code; a file
  // that does not exist gives 1 instead.
  const Case cases[] = {
      {"own symbol", 0, slots[0], 0, kNoCode, symbols[0].object_id},
      {"alias", 0, slots[1], 0, kNoCode, symbols[0].object_id},
      {"deleted symbol", 0, slots[2], -1, IOS_ERR_NO_PROPERTY, 0},
      {"index 0", 0, 0, -1, IOS_ERR_NO_PROPERTY, 0},
      {"past the table", 0, slots[2] + 100, -1, IOS_ERR_NO_PROPERTY, 0},
      {"no such file", 9, slots[0], 1, IOS_ERR_NO_FILE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 77 differs from what a successful lookup should deliver, so both fields must really be
    // filled in.
    IosHandle found{77, 77};
    IosErrorCode error = kNoCode;
    EXPECT_EQ(elf_symbol_by_index(&found, &error, c.file != 0 ? c.file : file_, c.index),
              c.result);
    EXPECT_EQ(error, c.error);
    if (c.result == 0) {
      EXPECT_EQ(found.file_id, file_);
      EXPECT_EQ(found.object_id, c.symbol);
    }
  }
}

}  // namespace
