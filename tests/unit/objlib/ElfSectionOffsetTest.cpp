// A symbol whose value the store holds as section + offset must come out of the
// producer byte for byte as one whose value is the expression tree of the same sum:
// its symbol-table entry, the relocations that name it, in every kind of output.
#include <gtest/gtest.h>

#include <vector>

#include "objlib/ElfStoreFixture.h"
#include "objlib/ios_file_props.h"

namespace {

class ElfSectionOffset : public ElfStore {
 public:
  struct Case {
    const char* name;
    bool absolute;           // program-header output, values translated
    int64_t sectionAddress;  // -1: the section has none
    uint32_t offset;
    bool referenced;         // a relocation names the symbol
  };

  // Writes a file with a global and a local symbol at the case's offset in ".text";
  // the pair holds their values when asked to, else trees.
  std::vector<unsigned char> written(const Case& c, bool pair) {
    TearDown();
    SetUp();
    if (c.absolute) {
      EXPECT_EQ(ios_file_set_flag_one(file_, nullptr), 0);
    }
    std::vector<uint8_t> code(16, 0);
    IosHandle code_section = section(".text", 16, &code, true);
    if (c.sectionAddress >= 0) {
      ExprNode* address = integer(c.sectionAddress);
      EXPECT_EQ(ios_section_set_address_expr(code_section, address, nullptr), 0);
      expr_release(address);
    }
    IosHandle locals = listScope("m.asm");
    IosHandle globals = globalScope();
    std::vector<IosHandle> made;
    for (IosHandle scope : {locals, globals}) {
      const char* name = scope.object_id == locals.object_id ? "local" : "global";
      if (pair) {
        IosHandle handle{};
        EXPECT_EQ(ios_symbol_create_with_slot(file_, scope, ExprSlotRef{0, nullptr}, &handle, nullptr), 0);
        EXPECT_EQ(ios_symbol_set_name(handle, text(name), nullptr), 0);
        EXPECT_EQ(ios_symbol_set_section(handle, code_section, nullptr), 0);
        EXPECT_EQ(ios_symbol_set_section_offset(handle, c.offset, nullptr), 0);
        made.push_back(handle);
      } else {
        made.push_back(symbol(scope, name, &code_section, c.offset));
      }
    }
    if (c.referenced) {
      relocate(code_section, 0, add(ref(made[1]), integer(4)), 2);
      relocate(code_section, 4, ref(made[0]), 2);
    }
    ElfImage image;
    EXPECT_EQ(write(&image), 0u);
    // The producer reads the pair as it stands: no tree is made for it.
    for (IosHandle handle : made) {
      uint32_t offset = 0;
      EXPECT_EQ(ios_symbol_get_section_offset(handle, &offset, nullptr, nullptr), pair ? 0 : -1) << c.name;
    }
    return image.bytes;
  }
};

TEST_F(ElfSectionOffset, PairWritesTheBytesOfItsSum) {
  const Case cases[] = {
      {"relocatable", false, -1, 6, true},
      {"relocatable at offset 0", false, -1, 0, false},
      {"relocatable, placed section", false, 0x80000000, 10, true},
      {"largest offset", false, -1, 0xFFFFFFFFu, true},
      {"absolute", true, 0x80000000, 12, false},
      {"absolute, section without address", true, -1, 12, false},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> tree = written(c, false);
    std::vector<unsigned char> pair = written(c, true);
    ASSERT_FALSE(tree.empty()) << c.name;
    EXPECT_EQ(pair, tree) << c.name;
  }
}

// An executable's symbol table holds addresses: in absolute output a symbol of a
// section is the section's address plus its offset, and the section's own symbol is its
// address; a section without one lies at 0. Relocatable output keeps offsets. Both ways
// of holding the value give the same.
TEST_F(ElfSectionOffset, AbsoluteOutputWritesAddresses) {
  struct ValueCase {
    Case file;
    uint32_t value;         // of both symbols at the offset
    uint32_t sectionValue;  // of the section's own symbol
  };
  const ValueCase cases[] = {
      {{"relocatable, placed section", false, 0x80000000, 10, true}, 10, 0},
      {{"absolute, placed section", true, 0x80000000, 12, false}, 0x8000000C, 0x80000000},
      {{"absolute, offset 0", true, 0x1000, 0, false}, 0x1000, 0x1000},
      {{"absolute, section without address", true, -1, 12, false}, 12, 0},
  };
  for (const ValueCase& c : cases) {
    for (bool pair : {false, true}) {
      ElfImage image;
      image.bytes = written(c.file, pair);
      int checked = 0;
      for (const ReadSymbol& symbol : image.symbols()) {
        if (symbol.name == "local" || symbol.name == "global") {
          EXPECT_EQ(symbol.value, c.value) << c.file.name << " " << symbol.name;
          ++checked;
        } else if (symbol.type() == 3) {
          EXPECT_EQ(symbol.value, c.sectionValue) << c.file.name;
          ++checked;
        }
      }
      EXPECT_EQ(checked, 3) << c.file.name;
    }
  }
}

}  // namespace
