#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flow/Symbol.h"
#include "flow/SymbolTable.h"
#include "parser/LineStream.h"
#include "preproc/LineState.h"
#include "preproc/MacroPreprocessor.h"
#include "preproc/PreprocFixture.h"
#include "util/LineInfo.h"
#include "util/MemoryPools.h"
#include "util/c-memory.h"

namespace {

class LineStreamTest : public PreprocTest {};

size_t runSymbolBytes() { return symbolPool() ? symbolPool()->inUse : 0; }

// The preprocessor defines every .EQU, .SET and label of the source in a table of its
// own. Those records must not take room in the run's symbol pool, where they would sit
// among the parser's until the run ends; their own pool goes whole when the input is
// done. What the preprocessor reads from its table stays as it was.
TEST_F(LineStreamTest, PreprocessorSymbolsTakeNoRoomInTheRunPool) {
  std::string equates, sets, labels;
  // snprintf: the Release build's string concatenation draws a false -Wrestrict warning.
  char line[64];
  for (int i = 0; i < 300; ++i) {
    std::snprintf(line, sizeof line, "E%d .EQU %d\n", i, i);
    equates += line;
    std::snprintf(line, sizeof line, "cnt .SET %d\n", i);
    sets += line;
    std::snprintf(line, sizeof line, "lab%d:\n", i);
    labels += line;
  }
  struct Case {
    const char* what;
    std::string source;
    int inactiveLines;  // lines skipped by a conditional that reads an equate
  };
  const Case cases[] = {
      {"equates", equates, 0},
      {"sets", sets, 0},
      {"labels", labels, 0},
      {"a conditional reads an equate",
       equates + " .IF E0\n nop\n nop\n .ENDIF\n .IF E2\n nop\n .ENDIF\n", 2},
      {"a conditional reads a set", sets + " .IF cnt-299\n nop\n .ENDIF\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedManagers fresh(ScopedManagers::kAll);
    delete runState().lineState;
    runState().lineState = new LineState();
    std::string path = writeFile("t.asm", c.source);
    MacroPreprocessor preprocessor;
    size_t before = runSymbolBytes();
    int lines = 0;
    int inactive = 0;
    {
      LineStream stream(preprocessor, path.c_str());
      for (LineInfo* line = stream.lineAfter(nullptr); line; line = stream.lineAfter(line)) {
        ++lines;
        uint8_t flags = line->flags[0];
        if (line->text && (flags & lineflag::kInactiveRegion) &&
            !(flags & lineflag::kConditionalDirective))
          ++inactive;
      }
      EXPECT_GT(lines, 300);
      EXPECT_EQ(runSymbolBytes(), before);
      EXPECT_NE(MemoryPools::instance().find("PreprocessorSymbol"), nullptr);
      stream.finish();
      EXPECT_EQ(MemoryPools::instance().find("PreprocessorSymbol"), nullptr);
    }
    EXPECT_EQ(inactive, c.inactiveLines);
    EXPECT_EQ(runSymbolBytes(), before);
    EXPECT_TRUE(recordedTexts().empty());
  }
}

}  // namespace
