/*
 * Builds relocation expressions by hand, has the ELF producer write them, and compares the records
 * read back word by word. A sum of one symbol and a constant must come out as a single record,
 * while other expressions become a postfix run of pushes, operators and a closing record.
 * Expressions that have no such form must fail with a given error class. Two further tests skip
 * the file and call elfw_build_relocation directly, to see how it splits an expression and how it
 * follows slots that lead to other slots. Expression nodes belong to the current store, so they
 * are built after the store has been set up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ElfStoreFixture.h"
#include "SmallStack.h"
#include "objlib/elf_reloc.h"

namespace {

// One code section with two global symbols a (index 3) and b (index 4) in it, and the
// relocation under test at unit offset 6.
class ElfReloc : public ElfStore {
 public:
  // The base SetUp has to run first, since it provides the file_ that section and symbol work on.
  // The different offsets, 0 for a and 8 for b, let the substitution case tell the two apart by
  // their constants.
  void SetUp() override {
    ElfStore::SetUp();
    text_ = section(".text", 16, &bytes_, true);
    IosHandle globals = globalScope();
    a_ = symbol(globals, "a", &text_, 0);
    b_ = symbol(globals, "b", &text_, 8);
  }

  // Hands the expression over to relocate, which releases it, so a caller must not use it
  // afterwards. An empty result can mean a failed write or an absent .rela.text, which is why
  // failure is reported separately.
  std::vector<ReadRela> relocationsOf(ExprNode* expression, uint32_t type, uint32_t* failure) {
    relocate(text_, 6, expression, type);
    ElfImage elf;
    *failure = write(&elf);
    return *failure == 0 ? elf.relocations(".rela.text") : std::vector<ReadRela>{};
  }

  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(16, 0);
  IosHandle text_{}, a_{}, b_{};
};

// Symbol-table indexes as they appear in a record, where info is the index shifted left by 8 with
// the type in the low byte: a with type 2 gives 3 << 8 | 2 = 0x302. An extra symbol in the file
// could shift them.
constexpr uint32_t kText = 2, kA = 3, kB = 4;

// In a run, 0xFD pushes a symbol or a constant, 0xFE applies the operator given in its addend, and
// 0xFF closes with the type in its addend. The closing addend holds the whole type, so 0x1234
// survives there, while a single record has room for one byte and turns 0x10B into 0x0B.
TEST_F(ElfReloc, ExpressionsBecomeOneRecordOrAPostfixRun) {
  struct Case {
    const char* name;
    std::function<ExprNode*(ElfReloc*)> expression;
    uint32_t type;
    std::vector<ReadRela> records;
  };
  const Case cases[] = {
      {"symbol plus constant", [](ElfReloc* t) { return t->add(t->ref(t->a_), t->integer(4)); },
       2, {{6, kA << 8 | 2, 4}}},
      {"constants on both sides add up",
       [](ElfReloc* t) { return t->add(t->add(t->integer(4), t->ref(t->a_)), t->integer(8)); }, 2,
       {{6, kA << 8 | 2, 12}}},
      {"negative constant", [](ElfReloc* t) { return t->add(t->ref(t->b_), t->integer(-8)); }, 3,
       {{6, kB << 8 | 3, 0xFFFFFFF8u}}},
      {"type keeps its low byte", [](ElfReloc* t) { return t->ref(t->a_); }, 0x10B,
       {{6, kA << 8 | 0x0B, 0}}},
      {"two symbols make a run",
       [](ElfReloc* t) { return t->add(t->ref(t->a_), t->ref(t->b_)); }, 2,
       {{6, kA << 8 | 0xFD, 0}, {6, kB << 8 | 0xFD, 0}, {6, 0xFE, 0x7}, {6, 0xFF, 2}}},
      {"difference",
       [](ElfReloc* t) { return t->op(EXPR_SUB, {t->ref(t->a_), t->ref(t->b_)}); }, 2,
       {{6, kA << 8 | 0xFD, 0}, {6, kB << 8 | 0xFD, 0}, {6, 0xFE, 0x8}, {6, 0xFF, 2}}},
      {"constant alone", [](ElfReloc* t) { return t->integer(0x1234); }, 3,
       {{6, 0xFD, 0x1234}, {6, 0xFF, 3}}},
      {"closing record keeps the whole type",
       [](ElfReloc* t) { return t->op(EXPR_NEG, {t->ref(t->a_)}); }, 0x1234,
       {{6, kA << 8 | 0xFD, 0}, {6, 0xFE, 0x1}, {6, 0xFF, 0x1234}}},
      {"conditional takes three operands in order",
       [](ElfReloc* t) {
         return t->op(EXPR_COND, {t->ref(t->a_), t->integer(1), t->ref(t->b_)});
       },
       2,
       {{6, kA << 8 | 0xFD, 0},
        {6, 0xFD, 1},
        {6, kB << 8 | 0xFD, 0},
        {6, 0xFE, 0x403},
        {6, 0xFF, 2}}},
      {"pushed symbol carries its own addend",
       [](ElfReloc* t) {
         // Inside a run the inner sum is not folded into the addend of a: a is pushed with 0, then
         // 2 is pushed, then 0x7 adds them, the same operator word as for the sum of two symbols.
         return t->op(EXPR_SHR, {t->add(t->ref(t->a_), t->integer(2)), t->integer(16)});
       },
       2,
       {{6, kA << 8 | 0xFD, 0},
        {6, 0xFD, 2},
        {6, 0xFE, 0x7},
        {6, 0xFD, 16},
        {6, 0xFE, 0xA},
        {6, 0xFF, 2}}},
      {"section address resolves to the section symbol",
       [](ElfReloc* t) {
         // The slot belongs to the section and not to a symbol of the test, so the record has to
         // name the section's own symbol, index 2.
         ExprSlotRef slot{};
         EXPECT_EQ(ios_section_get_address_slot(t->text_, &slot, nullptr), 0);
         return t->add(t->slotRef(slot), t->integer(6));
       },
       2, {{6, kText << 8 | 2, 6}}},
  };
  for (const Case& c : cases) {
    // Each case needs an empty store: relocations left from the previous case would appear in
    // .rela.text too. The first pass discards the store that the framework has just set up.
    TearDown();
    SetUp();
    uint32_t failure = 0;
    std::vector<ReadRela> records = relocationsOf(c.expression(this), c.type, &failure);
    EXPECT_EQ(failure, 0u) << c.name;
    EXPECT_EQ(records, c.records) << c.name;
  }
}

TEST_F(ElfReloc, SymbolPlusConstantRecordHasTheBytesOfItsThreeWords) {
  relocate(text_, 6, add(ref(a_), integer(4)), 2);
  ElfImage elf;
  ASSERT_EQ(write(&elf), 0u);
  const ReadSection rela = elf.sections().at(5);
  ASSERT_EQ(rela.size, 12u);
  // Three little-endian words: offset 6, info 0x302 stored as 02 03 00 00, and addend 4. This pins
  // the raw layout without going through the reader's own decoding.
  const unsigned char expected[] = {6, 0, 0, 0, 0x02, kA, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(std::memcmp(elf.bytes.data() + rela.offset, expected, sizeof expected), 0);
}

TEST_F(ElfReloc, ExpressionsWithoutARecordFormFail) {
  struct Case {
    const char* name;
    std::function<ExprNode*(ElfReloc*)> expression;
    ObjLibErrorClass expected;
  };
  const Case cases[] = {
      {"true node",
       [](ElfReloc* t) {
         ExprNode* node = nullptr;
         EXPECT_EQ(expr_new_node(t->context_, &node), 0);
         // No fixture helper makes this kind of node, so a blank one is created and its kind set
         // by hand. The operator around it takes the node over and releases it.
         node->kind = EXPR_TRUE;
         return t->op(EXPR_BIT_OR, {t->ref(t->a_), node});
       },
       OBJLIB_ERR_SYNTAX},
      // A slot that no symbol and no section owns would otherwise bind the record to
      // the null symbol.
      {"reference to nothing",
       [](ElfReloc* t) {
         ExprSlotRef slot{};
         EXPECT_EQ(ios_entry_array_push(t->context_, &slot, nullptr), 0);
         return t->add(t->slotRef(slot), t->integer(1));
       },
       OBJLIB_ERR_OBJECT_STORE},
      {"run pushing a reference to nothing",
       [](ElfReloc* t) {
         // The same unowned slot as above, but below a subtraction, so that the check is also
         // exercised where a run is written.
         ExprSlotRef slot{};
         EXPECT_EQ(ios_entry_array_push(t->context_, &slot, nullptr), 0);
         return t->op(EXPR_SUB, {t->slotRef(slot), t->ref(t->a_)});
       },
       OBJLIB_ERR_OBJECT_STORE},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    uint32_t failure = 0;
    relocationsOf(c.expression(this), 2, &failure);
    EXPECT_EQ(failure, static_cast<uint32_t>(c.expected)) << c.name;
  }
}

TEST_F(ElfReloc, DecomposerSplitsAtMostOneReferencePlusAConstant) {
  // The slots are fetched before the table because its rows store their indexes as expected
  // values.
  ExprSlotRef slot_a{}, slot_b{};
  ASSERT_EQ(ios_symbol_get_slot(a_, &slot_a, nullptr), 0);
  ASSERT_EQ(ios_symbol_get_slot(b_, &slot_b, nullptr), 0);
  struct Case {
    const char* name;
    ExprNode* expression;
    bool substitute;
    int status;
    uint32_t slot;
    int64_t constant;
  };
  // Only sums are split: a - 1 is refused with status 1, although it equals a plus -1. In the
  // nested case 1 + (b + 2) the constants 1 and 2 collect to 3 and the slot is that of b.
  const Case cases[] = {
      {"value", integer(-5), false, 0, 0, -5},
      {"reference", ref(a_), false, 0, slot_a.index, 0},
      {"nested sums", add(integer(1), add(ref(b_), integer(2))), false, 0, slot_b.index, 3},
      {"two references", add(ref(a_), ref(b_)), false, 1, 0, 0},
      {"difference", op(EXPR_SUB, {ref(a_), integer(1)}), false, 1, 0, 0},
      // b's location is the section address plus 8: substitution reaches the section.
      {"substituted", add(ref(b_), integer(1)), true, 0, 0, 9},
  };
  ExprSlotRef section_slot{};
  ASSERT_EQ(ios_section_get_address_slot(text_, &section_slot, nullptr), 0);
  for (const Case& c : cases) {
    ElfReference reference{};
    int64_t constant = 0;
    EXPECT_EQ(elfw_build_relocation(c.expression, &reference, &constant, c.substitute), c.status)
        << c.name;
    if (c.status == 0) {
      // Substituting rows leave their slot column at 0, because the section's slot is fetched only
      // after the table is built.
      uint32_t slot = c.substitute ? section_slot.index : c.slot;
      EXPECT_EQ(reference.slot_index, slot) << c.name;
      EXPECT_EQ(constant, c.constant) << c.name;
    }
    expr_release(c.expression);
  }
}

// Runs the work on a thread whose stack is far too small for a frame per slot read.
void onSmallStack(const std::function<void()>& work) { runOnStack(64 * 1024, work); }

TEST_F(ElfReloc, SlotsThatLeadThroughEachOtherAreReadWithoutAFramePerSlot) {
  // Each slot holds the next one plus 1: a chain that ends at a, as deep as the reader
  // follows, and a cycle that runs past that depth and fails.
  struct Case {
    const char* name;
    uint32_t slots;
    bool cycle;
    int status;
    int64_t constant;
  };
  const Case cases[] = {
      {"chain ending at a symbol", 900, false, 0, 899},
      {"cycle", 5000, true, 1, 0},
  };
  ExprSlotRef section_slot{};
  // Both cases use the same store, so this slot is valid for each of them, and each case pushes
  // slots of its own.
  ASSERT_EQ(ios_section_get_address_slot(text_, &section_slot, nullptr), 0);
  for (const Case& c : cases) {
    std::vector<ExprSlotRef> slots(c.slots);
    // All slots have to exist before they are filled, since each one refers to its successor.
    for (ExprSlotRef& slot : slots) ASSERT_EQ(ios_entry_array_push(context_, &slot, nullptr), 0);
    for (uint32_t index = 0; index < c.slots; ++index) {
      // With 900 slots, the first 899 each add 1 and the last holds a, which lies at offset 0 of
      // the section, so the constant is 899. In the cycle the last slot refers back to the first.
      ExprNode* held = index + 1 < c.slots ? add(slotRef(slots[index + 1]), integer(1))
                       : c.cycle             ? add(slotRef(slots[0]), integer(1))
                                             : ref(a_);
      ASSERT_EQ(ios_location_set(slots[index], held, nullptr), 0);
      expr_release(held);
    }
    ExprNode* expression = slotRef(slots[0]);
    ElfReference reference{};
    int64_t constant = 0;
    // Neither 0 nor 1, so work that never ran cannot pass for an expected status.
    int status = -1;
    // Only the read runs on the small stack. Its 65536 bytes leave about 72 for each of 900 slots,
    // too little for a recursive call per slot.
    onSmallStack([&] { status = elfw_build_relocation(expression, &reference, &constant, true); });
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(reference.slot_index, section_slot.index) << c.name;
      EXPECT_EQ(constant, c.constant) << c.name;
    }
    expr_release(expression);
  }
}

}  // namespace
