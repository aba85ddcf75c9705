/*
 * Checks what ObjectFile puts into the store and the helper functions around it. Two plain tests
 * cover the texts for the tool's invocation and version. The fixture tests make sections with
 * chosen flag bytes, pass them to writeSection after writeFileRecords, and read the attributes
 * back through the handle that writing leaves in objectHandle. The last test builds symbols and
 * expressions by hand and asks recordSymbolOf which symbol, and which number beside it, a
 * relocatable value comes down to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/ObjectExpr.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "flow/DataEncoder.h"
#include "flow/FLabel.h"
#include "flow/FlowFixture.h"
#include "flow/Section.h"
#include "objlib/ios_admin.h"
#include "objlib/ios_image.h"
#include "objlib/ios_section.h"
#include "objlib/ios_strtab.h"
#include "objlib/ios_symbol.h"
#include "output/ObjectFile.h"
#include "output/ObjectOutputFixture.h"

namespace {

const char* codeText(int32_t) { return "store failure"; }

TEST(ToolRecordsTest, InvocationIsProgramNameAndWordsWithinTheLimit) {
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> words;
    size_t limit;
    std::string expected;
  };
  // The directory part ends at a backslash, a slash or a drive colon. The limit counts the whole
  // text: with 8, "vekt" and a blank take 5 characters, so "abcdef" is cut to "abc" and "later" is
  // left out. The program name itself is cut in the same way, "longprogram" to "long" at 4.
  const Case cases[] = {
      {"backslash path", "D:\\bin\\tool.exe", {"-o", "x.o"}, 1023, "tool.exe -o x.o"},
      {"drive-relative path", "D:tool.exe", {}, 1023, "tool.exe"},
      {"slash path", "/usr/bin/vekt", {"t.asm"}, 1023, "vekt t.asm"},
      {"bare name", "vekt", {}, 1023, "vekt"},
      {"the word that crosses the limit is cut", "vekt", {"abcdef", "later"}, 8, "vekt abc"},
      {"words after the limit are left out", "vekt", {"abc", "later"}, 8, "vekt abc"},
      {"a name longer than the limit is cut", "longprogram", {"x"}, 4, "long"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolInvocationText(c.path, c.words, c.limit), c.expected) << c.what;
}

TEST(ToolRecordsTest, VersionIsCutTo76WithItsLastLineFeedBlank) {
  struct Case {
    const char* what;
    std::string version;
    std::string expected;
  };
  const std::string longText(100, 'v');
  // Just a line feed that ends the text is replaced; the one inside "vekt\n1.0\n" stays. In the
  // last case the text has 77 characters, so the cut to 76 removes the line feed and the result
  // ends in an 'a' instead of a blank.
  const Case cases[] = {
      {"short text unchanged", "vekt 1.0", "vekt 1.0"},
      {"last line feed becomes a blank", "vekt\n1.0\n", "vekt\n1.0 "},
      {"cut to 76 characters", longText, std::string(76, 'v')},
      {"a line feed past 76 is cut away, none replaced", std::string(76, 'a') + "\n", std::string(76, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(toolVersionText(c.version), c.expected) << c.what;
}

// The writer over a store file, with sections made for each case.
class ObjectFileTest : public StoreFileTest {
 protected:

  // A section with the flag bytes and one label node, so that it is not empty.
  Section* filledSection(const char* name, uint8_t first, uint8_t second, uint32_t size) {
    // The size is set directly and does not come from the label node. The label's symbol takes the
    // section's name plus "_label", so sections with different names don't share a symbol.
    Section* made = section(name);
    made->flags.bytes[0] = first;
    made->flags.bytes[1] = second;
    made->size = size;
    made->addNode(new FLabel(line(2, made), symbol((std::string(name) + "_label").c_str())), true);
    return made;
  }

};

TEST_F(ObjectFileTest, SectionFlagsGiveContentAccessTypeAndImage) {
  using F = Section::SectionFlags;
  struct Case {
    const char* name;
    uint8_t first;
    uint8_t second;
    uint32_t content;
    int32_t access;  // -1: none set
    uint32_t type;
    bool image;
  };
  // The rows differ in one flag at a time. kInitialised raises the access of a code section from 2
  // to 3, and kReadOnly lowers that of data from 3 to 2. Data with neither of these flags gets
  // content 3 with kClearAtStartUp and 4 without, and in both cases no image, though the size is
  // still recorded. Type 14 depends on the exact name: ".note" gets it, ".note.x" does not.
  const Case cases[] = {
      {".text", F::kCodeBit, 0, 1, 2, 3, true},
      {".text.rw", F::kCodeBit | F::kInitialised, 0, 1, 3, 3, true},
      {".text.noread", F::kCodeBit, F::kNoRead, 1, -1, 3, true},
      {".data", F::kDataBit | F::kInitialised, 0, 2, 3, 3, true},
      {".rodata", F::kDataBit | F::kReadOnly, 0, 2, 2, 3, true},
      {".bss", F::kDataBit | F::kClearAtStartUp, 0, 3, 3, 3, false},
      {".noinit", F::kDataBit, 0, 4, 3, 3, false},
      {".debug_info", F::kDebugBit, 0, 2, 2, 1, true},
      {".note", F::kDebugBit, 0, 2, 2, 14, true},
      {".note.x", F::kDebugBit, 0, 2, 2, 1, true},
  };
  // All sections are made first and written by one writer, so the checks below also show that the
  // attributes of one section don't spill into another.
  std::vector<Section*> sections;
  for (const Case& c : cases) sections.push_back(filledSection(c.name, c.first, c.second, 4));
  ObjectFile writer(fileId_, codeText, codeText);
  writer.writeFileRecords("t.o");
  for (Section* made : sections) writer.writeSection(made);

  for (size_t index = 0; index < std::size(cases); ++index) {
    const Case& c = cases[index];
    IosHandle handle = {sections[index]->objectHandle[0], sections[index]->objectHandle[1]};
    ASSERT_NE(handle.object_id, 0u) << c.name;
    IosErrorCode error = IOS_ERR_INTERNAL;
    uint32_t content = 0, type = 0, hasImage = 0;
    int32_t access = 0;
    EXPECT_EQ(ios_section_get_content(handle, &content, &error), 0) << c.name;
    EXPECT_EQ(content, c.content) << c.name;
    // For a no-read section the access attribute is not set at all, and the getter reports that
    // with -1 instead of giving a value.
    if (c.access < 0) {
      EXPECT_EQ(ios_section_get_access(handle, &access, &error), -1) << c.name;
    } else {
      EXPECT_EQ(ios_section_get_access(handle, &access, &error), 0) << c.name;
      EXPECT_EQ(access, c.access) << c.name;
    }
    EXPECT_EQ(ios_section_get_type(handle, &type, &error), 0) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    ios_section_has_image(handle, &hasImage, &error);
    EXPECT_EQ(hasImage != 0, c.image) << c.name;
    // The section's own image buffer must exist exactly when the store's section has an image.
    EXPECT_EQ(sections[index]->image != nullptr, c.image) << c.name;
    uint32_t size = 0;
    EXPECT_EQ(ios_section_get_size(handle, &size, &error), 0) << c.name;
    EXPECT_EQ(size, 4u) << c.name;
  }
  EXPECT_TRUE(diagnostics().empty());
}

// A section without nodes is not written, so its handle stays zero. One with nodes but no kind
// flags is reported as E151 and still written, with content 1 and access 3. The second
// writeSection for it adds neither a section nor another message.
TEST_F(ObjectFileTest, EmptySectionAndSectionWithoutKindFlags) {
  Section* empty = section(".data.empty");
  empty->flags.bytes[0] = Section::SectionFlags::kDataBit;
  Section* plain = filledSection(".plain", 0, 0, 2);
  ObjectFile writer(fileId_, codeText, codeText);
  writer.writeFileRecords("t.o");
  writer.writeSection(empty);
  writer.writeSection(plain);
  writer.writeSection(plain);  // written once

  EXPECT_EQ(empty->objectHandle[1], 0u);
  uint32_t count = 0;
  IosErrorCode error = IOS_ERR_INTERNAL;
  ios_file_count_sections(fileId_, &count, &error);
  // One section counts for both rules: the empty one was left out and the repeated write made no
  // second one.
  EXPECT_EQ(count, 1u);
  uint32_t content = 0;
  int32_t access = 0;
  IosHandle handle = {plain->objectHandle[0], plain->objectHandle[1]};
  ios_section_get_content(handle, &content, &error);
  ios_section_get_access(handle, &access, &error);
  EXPECT_EQ(content, 1u);
  EXPECT_EQ(access, 3);
  EXPECT_EQ(diagnostics(), std::vector<std::string>{
                               "E151: missing section flag/type info for section \".plain\"@1"});
}

TEST_F(ObjectFileTest, ConcatenationOptionDecidesPlainSectionClass) {
  struct Case {
    int32_t concatenate;
    uint8_t second;
    uint32_t expected;
  };
  // With neither flag the option decides: 0 gives class 3 and 1 gives class 2. kConcat gives 2
  // even with the option off, and kMax gives 4 whatever the option says.
  const Case cases[] = {{0, 0, 3}, {1, 0, 2}, {0, Section::SectionFlags::kConcat, 2},
                        {1, Section::SectionFlags::kMax, 4}, {0, Section::SectionFlags::kMax, 4}};
  int index = 0;
  ObjectFile writer(fileId_, codeText, codeText);
  writer.writeFileRecords("t.o");
  for (const Case& c : cases) {
    // The option has to be in place before writeSection, which settles the class. All cases share
    // one writer, so each section gets its own name, ".data0", ".data1" and so on.
    runState().orbaOptions->concatenateSections = c.concatenate;
    Section* made = filledSection((".data" + std::to_string(index++)).c_str(),
                                  Section::SectionFlags::kDataBit | Section::SectionFlags::kInitialised,
                                  c.second, 1);
    writer.writeSection(made);
    uint32_t sectionClass = 0;
    IosErrorCode error = IOS_ERR_INTERNAL;
    ios_section_get_class({made->objectHandle[0], made->objectHandle[1]}, &sectionClass, &error);
    EXPECT_EQ(sectionClass, c.expected) << "concatenate " << c.concatenate << " flags " << int{c.second};
  }
  runState().orbaOptions->concatenateSections = 0;
}

TEST_F(ObjectFileTest, RecordNamesTheTermOfTheValuesOneReading) {
  // lab a local label and glab a global one of .text.r, ext an external, E an equate of
  // glab + 2, W a weak equate of lab + 2, and P and Q equates of each other.
  Section* text = section(".text.r");
  Symbol* start = text->sectionSymbol;
  ASSERT_NE(start, nullptr);
  auto sym = [](Symbol* symbol) { return TESymbol::create(symbol); };
  auto num = [](int64_t value) { return TEInteger::create(value); };
  auto op = [](int32_t code, OrbaExpression* left, OrbaExpression* right) {
    return new TEBinary(code, left, right);
  };
  // A label's value is its section's start symbol plus an offset, so lab is start + 8 and glab is
  // start + 16. The flags decide whether recordSymbolOf stops at the label or goes on to the
  // section.
  auto label = [&](const char* name, uint8_t first, uint8_t second, int64_t offset) {
    Symbol* made = symbol(name);
    made->flags[0] |= Symbol::kDefined | first;
    made->flags[1] |= second;
    made->section = text;
    made->valueExpression = op(OP_add, sym(start), num(offset));
    return made;
  };
  Symbol* lab = label("lab", 0, Symbol::kLocal, 8);
  Symbol* glab = label("glab", Symbol::kGlobal, 0, 16);
  Symbol* ext = symbol("ext");
  ext->flags[0] |= Symbol::kExternal | Symbol::kGlobal;
  // Equates differ from labels in having no section of their own; they are reached through their
  // value expression. All of them are local, so W keeps its name because of kWeak alone.
  auto equate = [&](const char* name, uint8_t second, OrbaExpression* value) {
    Symbol* made = symbol(name);
    made->flags[0] |= Symbol::kDefined | Symbol::kEquate;
    made->flags[1] |= Symbol::kLocal | second;
    made->valueExpression = value;
    return made;
  };
  Symbol* e = equate("E", 0, op(OP_add, sym(glab), num(2)));
  Symbol* w = equate("W", Symbol::kWeak, op(OP_add, sym(lab), num(2)));
  // P starts without a value because Q needs the symbol P to exist first; giving P its value
  // afterwards closes the cycle.
  Symbol* p = equate("P", 0, nullptr);
  Symbol* q = equate("Q", 0, sym(p));
  p->valueExpression = sym(q);

  struct Case {
    const char* what;
    OrbaExpression* expression;
    bool relaxed;
    Symbol* expected;
    int64_t addend;
  };
  // A local label is followed to its section, so lab + 4 is start + 8 + 4, giving 12. A global
  // label stops the search, so E, which is glab + 2, gives glab and 2. With relaxed set, glab
  // itself is followed too and gives start and 16. A weak symbol stops it in both modes: W + 1
  // gives W and 1, without the 2 inside W's value. The case with lab - lab + ext names none
  // although the two labels cancel out.
  const Case cases[] = {
      {"a number names none", num(5), false, nullptr, 0},
      {"an external plus a number", op(OP_add, num(4), sym(ext)), false, ext, 4},
      {"a number less an external names none", op(OP_subtract, num(5), sym(ext)), false, nullptr, 0},
      {"a local label is its section's place", op(OP_add, sym(lab), num(4)), false, start, 12},
      {"a global label is named", op(OP_subtract, sym(glab), num(4)), false, glab, -4},
      {"a symbol's own value names the section", sym(glab), true, start, 16},
      {"an equate names the label it leads to", sym(e), false, glab, 2},
      {"a weak equate keeps its name", op(OP_add, sym(w), num(1)), false, w, 1},
      {"also in a symbol's own value", sym(w), true, w, 0},
      {"two names are left to the written form", op(OP_add, op(OP_subtract, sym(lab), sym(lab)), sym(ext)),
       false, nullptr, 0},
      {"an equate cycle names none and ends", sym(p), false, nullptr, 0},
  };
  ObjectFile writer(fileId_, codeText, codeText);
  for (const Case& c : cases) {
    // The addend is compared only when a symbol is expected, so the zeros in the rows with a null
    // symbol are not requirements.
    int64_t addend = -1;
    EXPECT_EQ(recordSymbolOf(c.expression, c.relaxed ? 1 : 0, addend), c.expected) << c.what;
    if (c.expected) {
      EXPECT_EQ(addend, c.addend) << c.what;
    }
  }
}

}  // namespace
