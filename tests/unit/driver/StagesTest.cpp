/*
 * Runs single stages of the assembler on a state built by hand and checks what they leave in the
 * sections, symbols, messages and printed output. The fixture starts an assembler on a fixed
 * argument list but never calls its run; a test fills the run's managers through the global
 * accessors, calls one stage and reads the same managers back. The assembler therefore has to
 * exist before a section, line or symbol is made, and pointers to them are of use only while it
 * lives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/OrbaAssembler.h"
#include "expr/TEInteger.h"
#include "flow/FLabel.h"
#include "flow/Section.h"
#include "flow/SectionAdmin.h"
#include "flow/Symbol.h"
#include "flow/SymbolTable.h"
#include "parser/FMacroCall.h"
#include "preproc/LineState.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaFactory.h"
#include "util/OrbaState.h"
#include "util/RunSettings.h"
#include "util/StringBuffer.h"

namespace {

// A started assembler whose stages the tests call one by one.
class StagesTest : public testing::Test {
 protected:
  // The assembler is made in the body, when factory_ and argv_, whose addresses it is given, are
  // already initialised.
  StagesTest() {
    assembler_ = std::make_unique<TriCoreAssembler>(2, argv_, &factory_);
    file_ = lineState()->sourceFileId("src/app/start.asm");
  }
  ~StagesTest() override {
    // Ends the run while the factory and the argument strings handed to it still exist.
    assembler_.reset();
  }

  // Makes a section defined at a fresh line and registers it, so that the stages find it. The
  // first flag byte is overwritten as a whole: the section has exactly the bits the caller passes
  // there.
  Section* section(const char* name, uint8_t firstFlags) {
    LineInfo* defined = lineState()->appendLine(nullptr, file_, ++lineNumber_, 0);
    Section* made = orbaFactory()->createSection(defined, stringBuffer()->intern(name));
    made->flags.bytes[0] = firstFlags;
    sectionAdmin()->registerSection(made);
    return made;
  }

  // Names in the order the administration lists them, so a comparison with an expected vector
  // checks the order as well as the set.
  std::vector<std::string> names() const {
    std::vector<std::string> listed;
    for (Section* s : sectionAdmin()->sections()) listed.emplace_back(s->getName());
    return listed;
  }

  TriCoreFactory factory_;
  // argv_ points into these arrays of the fixture itself. They are writable because argv takes
  // char*, and the closing nullptr is not counted in the argument count of 2.
  char program_[5] = "vekt";
  char input_[24] = "src/app/start.asm";
  char* argv_[3] = {program_, input_, nullptr};
  std::unique_ptr<TriCoreAssembler> assembler_;
  int32_t file_ = 0;
  int32_t lineNumber_ = 0;
};

constexpr uint8_t kCode = Section::SectionFlags::kCodeBit;
constexpr uint8_t kDebug = Section::SectionFlags::kDebugBit;

// Mode 4 is settled by what the source brings: with a ".debug_info" of its own the mode becomes 2
// and that section stays, without one it becomes 1 and the code section gets a closing label.
// Modes 0 and 1 drop the source's ".debug_info", while mode 2 keeps it.
TEST_F(StagesTest, AfterParseHandlesDebugSectionsByDebugMode) {
  struct Case {
    int32_t mode;
    bool asmDebugInfo;
    bool sourceDebugSection;  // a ".debug_info" of the source besides ".comment"
    std::vector<std::string> remaining;
    int32_t modeAfter;
    bool hllPresent;
    bool closingLabels;
  };
  const Case cases[] = {
      {0, false, true, {".text", ".comment"}, 0, false, false},
      {1, true, true, {".text", ".comment"}, 1, false, true},
      {2, false, true, {".text", ".debug_info", ".comment"}, 2, true, false},
      {2, false, false, {".text", ".comment"}, 2, false, false},
      {4, true, true, {".text", ".debug_info", ".comment"}, 2, true, false},
      {4, true, false, {".text", ".comment"}, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " source debug " << c.sourceDebugSection);
    // The old assembler must be gone before the next one starts. Assigning alone would build the
    // new one first and destroy the old one after it, while both work on the same global run
    // state.
    assembler_.reset();
    assembler_ = std::make_unique<TriCoreAssembler>(2, argv_, &factory_);
    // The new run has its own line state, so the file is registered again rather than keeping the
    // old number.
    file_ = lineState()->sourceFileId("src/app/start.asm");
    orbaOptions()->debugInfoMode = c.mode;
    orbaOptions()->asmDebugInfo = c.asmDebugInfo;
    Section* text = section(".text", kCode);
    text->addNode(new FLabel(lineState()->appendLine(nullptr, file_, ++lineNumber_, 0), nullptr), true);
    if (c.sourceDebugSection) section(".debug_info", kDebug);
    Section* comment = section(".comment", kDebug);
    comment->userSection = 0;  // as the assembler's own sections are

    assembler_->afterParse();
    EXPECT_EQ(names(), c.remaining);
    EXPECT_EQ(orbaOptions()->debugInfoMode, c.modeAfter);
    EXPECT_EQ(sectionAdmin()->hllDebugInfoPresent, c.hllPresent);
    // The text section starts with one label node, so a count of 2 means that afterParse added the
    // closing label.
    EXPECT_EQ(text->nodeCount(), c.closingLabels ? 2u : 1u);
    EXPECT_EQ(comment->nodeCount(), 0u);
  }
}

// The stage has to insert a line into the middle of the line list, not append one at its end. The
// new line repeats number 40 of the last statement, carries no text, and belongs to the section
// that it closes.
TEST_F(StagesTest, ClosingLabelStandsOnANewLineAfterTheSectionsLastNode) {
  orbaOptions()->debugInfoMode = 1;
  orbaOptions()->asmDebugInfo = true;
  Section* empty = section(".data", Section::SectionFlags::kDataBit);
  Section* callOnly = section(".data.call", Section::SectionFlags::kDataBit);
  callOnly->addNode(new FMacroCall(lineState()->appendLine(nullptr, file_, 30, 0), true, true), true);
  Section* text = section(".text", kCode);
  LineInfo* statement = lineState()->appendLine(stringBuffer()->intern(" nop"), file_, 40, 0);
  // Appended directly behind the statement, so that the test can see the closing label's line
  // slipped in between the two.
  LineInfo* after = lineState()->appendLine(nullptr, file_, 41, 0);
  text->addNode(new FLabel(statement, nullptr), true);

  assembler_->afterParse();
  ASSERT_EQ(text->nodeCount(), 2u);
  auto* closing = static_cast<FLabel*>(text->lastNode());
  EXPECT_EQ(closing->kind, FlowNode::kLabel);
  LineInfo* placed = closing->line;
  EXPECT_EQ(statement->next, placed);
  EXPECT_EQ(placed->next, after);
  EXPECT_EQ(placed->lineNumber, 40u);
  EXPECT_EQ(placed->text, nullptr);
  EXPECT_EQ(placed->section, text);
  Symbol* symbol = closing->symbol;
  ASSERT_NE(symbol, nullptr);
  // rfind with position 0 matches at the start only, which makes this a test for the prefix; the
  // rest of the generated name is left open.
  EXPECT_EQ(std::string(symbol->name).rfind("__T", 0), 0u);
  EXPECT_EQ(symbol->section, text);
  EXPECT_TRUE(symbol->isLocal());
  EXPECT_TRUE(symbol->isUsed());
  EXPECT_FALSE(symbol->isRelocatable());

  // A section that holds nothing gets no label, which would put it in the object:
  // neither one without nodes nor one with only the node of a macro call.
  EXPECT_EQ(empty->nodeCount(), 0u);
  EXPECT_EQ(callOnly->nodeCount(), 1u);
}

// One symbol is prepared for each check: the weak one must come out global, and the local one that
// nothing uses must be reported.
TEST_F(StagesTest, CheckSymbolsRunsBothChecksOverEverySymbol) {
  LineInfo* at = lineState()->appendLine(nullptr, file_, 7, 0);
  SymbolTable* table = symbolTable();
  Symbol* weak = table->current->defineSymbol(stringBuffer()->intern("weakly"), at);
  Symbol* unused = table->current->defineSymbol(stringBuffer()->intern("unused"), at);
  ASSERT_NE(weak, nullptr);
  ASSERT_NE(unused, nullptr);
  weak->flags[1] |= Symbol::kWeak;
  unused->flags[1] |= Symbol::kLocal;
  // The complement is computed as an int, so it is cast back to the width of the flag byte.
  unused->flags[0] &= static_cast<uint8_t>(~Symbol::kInternal);
  assembler_->checkSymbols();
  EXPECT_TRUE(weak->isGlobal());
  EXPECT_FALSE(weak->isLocal());
  int w202 = 0;
  // Counts exact matches over all records: other messages may be present, but this warning must
  // appear exactly once.
  for (ErrorHandler::ErrorIter it(*errorHandler()); !it.isDone(); it.next())
    if (std::string(it.current()->text) == "W202: symbol \"unused\" defined but not used") ++w202;
  EXPECT_EQ(w202, 1);
}

// Three sections each show one effect: a link-once key builds a new object name while the display
// name stays, a name with "@part@2" is cut to what precedes it, and an absolute section is checked
// against its page size.
TEST_F(StagesTest, FinishSectionsNamesAndChecksEverySection) {
  Section* once = section("helper@x", kCode);
  once->linkOnceKey = stringBuffer()->intern("k");
  Section* parted = section("code@part@2", kCode);
  Section* placed = section("fixed", kCode);
  // Two bytes from 0x1FF occupy 0x1FF and 0x200. With pages of 256 bytes, the first lies in page 1
  // and the second in page 2, so the boundary is crossed by a single byte.
  placed->hasAddress = 1;
  placed->setBaseExpression(TEInteger::create(0x1FF));
  placed->pageSize = 256;
  placed->size = 2;
  assembler_->finishSections();
  EXPECT_STREQ(once->getName(), ".zelkova.linkonce.helper@x.k");
  EXPECT_STREQ(once->getDisplayName(), "helper@x");
  EXPECT_STREQ(parted->getName(), "code");
  std::vector<std::string> texts;
  for (ErrorHandler::ErrorIter it(*errorHandler()); !it.isDone(); it.next()) texts.emplace_back(it.current()->text);
  // Comparing the whole list also shows that the other two sections cause no message.
  EXPECT_EQ(texts, std::vector<std::string>{"E223: section \"fixed\": page boundary crossed"});
}

TEST_F(StagesTest, StatisticsNameIsTheFileNameWithoutItsLastExtension) {
  struct Case {
    const char* input;
    const char* name;
  };
  // The last dot counts only within the file name: "a.b.asm" loses just ".asm", ".hidden" becomes
  // empty because its only dot comes first, and the dot in "dir.d" is ignored.
  const Case cases[] = {
      {"src/app/start.asm", "start"}, {"start", "start"}, {"a.b.asm", "a.b"}, {"/x/y/.hidden", ""},
      {"dir.d/file", "file"},
  };
  for (const Case& c : cases) EXPECT_EQ(OrbaAssembler::statisticsName(c.input), c.name) << c.input;
}

// The sizes give 0x10 + 6 = 22 and the cycles 4294967296 + 5 = 4294967301, a sum that needs more
// than 32 bits. The data section must not enter either sum.
TEST_F(StagesTest, SectionStatisticsAddUpCodeSectionsOnly) {
  Section* first = section(".text", kCode);
  first->size = 0x10;
  first->cycles = 0x100000000ULL;
  Section* second = section(".text.b", kCode);
  second->size = 6;
  second->cycles = 5;
  Section* data = section(".data", Section::SectionFlags::kDataBit);
  data->size = 100;
  data->cycles = 100;
  Section* placeholder = section("", kCode);
  placeholder->size = 1000;
  // The placeholder carries the code flag too, so it is left out for being this section and not
  // for its flags; counted in, it would raise the size to 1022.
  runState().placeholderSection = placeholder;

  testing::internal::CaptureStdout();
  assembler_->writeSectionStatistics("start");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "# cs.as.start=22\n# estcy.as.start=4294967301\n");
}

TEST_F(StagesTest, StatisticsWithoutCodeSectionsAreZero) {
  testing::internal::CaptureStdout();
  assembler_->writeStatistics();
  std::string out = testing::internal::GetCapturedStdout();
  // The processor time differs from run to run, so only its label is compared; the two lines after
  // it are compared in full.
  EXPECT_EQ(out.rfind("# cpu.as.start=", 0), 0u);
  EXPECT_NE(out.find("\n# cs.as.start=0\n# estcy.as.start=0\n"), std::string::npos);
}

}  // namespace
