#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "expr/OrbaExpression.h"
#include "expr/TEInteger.h"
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

class LineStreamTest : public PreprocTest {
 protected:
  // A run of its own for one source, until the next; gives the source's path.
  std::string startRun(const std::string& source) {
    run_.reset();
    run_.emplace(ScopedManagers::kAll);
    delete runState().lineState;
    runState().lineState = new LineState();
    return writeFile("t.asm", source);
  }

  struct Read {
    int lines = 0;
    int inactive = 0;  // lines of an inactive region, but the conditional directives
  };
  static Read readAll(LineStream& stream) {
    Read read;
    for (LineInfo* line = stream.lineAfter(nullptr); line; line = stream.lineAfter(line)) {
      ++read.lines;
      uint8_t flags = line->flags[0];
      if (line->text && (flags & lineflag::kInactiveRegion) && !(flags & lineflag::kConditionalDirective))
        ++read.inactive;
    }
    return read;
  }

 private:
  std::optional<ScopedManagers> run_;
};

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
    std::string path = startRun(c.source);
    MacroPreprocessor preprocessor;
    size_t before = runSymbolBytes();
    Read read;
    {
      LineStream stream(preprocessor, path.c_str());
      read = readAll(stream);
      EXPECT_GT(read.lines, 300);
      EXPECT_EQ(runSymbolBytes(), before);
      EXPECT_NE(MemoryPools::instance().find("PreprocessorSymbol"), nullptr);
      stream.finish();
      EXPECT_EQ(MemoryPools::instance().find("PreprocessorSymbol"), nullptr);
    }
    EXPECT_EQ(read.inactive, c.inactiveLines);
    EXPECT_EQ(runSymbolBytes(), before);
    EXPECT_TRUE(recordedTexts().empty());
  }
}

size_t runExpressionBytes() { return expressionPool() ? expressionPool()->inUse : 0; }

// The values the preprocessor keeps for its equates and .SET symbols are trees that go
// with its table: they take room in a pool of their own, given back whole when the input
// is done, and none in the run's expression pool but for the numbers they bring: those
// are shared with the rest of the run and stay valid after the preprocessor's pool went.
TEST_F(LineStreamTest, PreprocessorValuesTakeNoRoomInTheRunPool) {
  std::string chain = "E0 .EQU 987654321\n";
  std::string counter = "lab:\n";
  char line[64];
  for (int i = 1; i < 300; ++i) {
    std::snprintf(line, sizeof line, "E%d .EQU E%d+%d\n", i, i - 1, i % 5 + 1);
    chain += line;
    std::snprintf(line, sizeof line, "cnt .SET lab+%d\n", i % 5 + 1);
    counter += line;
  }
  // E299 is 987654321 plus 899, E298 five less; cnt is lab+5 at the end: each condition
// is 0.
  const std::string conditionals =
      " .IF E299-987654321-899\n nop\n .ENDIF\n .IF cnt-lab-5\n nop\n .ENDIF\n .IF E299-E298-5\n nop\n .ENDIF\n";
  struct Case {
    const char* what;
    std::string source;
    size_t sharedBytes;  // the nodes of numbers that the run did not have yet; SIZE_MAX:
                         // conditionals evaluate, and keep what their walks found
    int inactiveLines;
  } cases[] = {
      {"a chain of equates", chain, 16, 0},
      {"a counter", counter, 0, 0},
      {"conditionals read both", chain + counter + conditionals, SIZE_MAX, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = startRun(c.source);
    MacroPreprocessor preprocessor;
    for (int64_t small = 0; small <= 6; ++small) TEInteger::create(small);
    size_t before = runExpressionBytes();
    {
      LineStream stream(preprocessor, path.c_str());
      Read read = readAll(stream);
      EXPECT_GE(read.lines, 300);
      EXPECT_EQ(read.inactive, c.inactiveLines);
      if (c.sharedBytes != SIZE_MAX) {
        EXPECT_EQ(runExpressionBytes() - before, c.sharedBytes);
      }
      MemPool* values = MemoryPools::instance().find("PreprocessorValue");
      ASSERT_NE(values, nullptr);
      EXPECT_GE(values->inUse, 299u * 48);
      stream.finish();
      EXPECT_EQ(MemoryPools::instance().find("PreprocessorValue"), nullptr);
      EXPECT_EQ(sideExpressionPool(), nullptr);
    }
    if (c.sharedBytes != SIZE_MAX) {
      EXPECT_EQ(runExpressionBytes() - before, c.sharedBytes);
    }
    EXPECT_EQ(TEInteger::create(987654321)->getInteger(), 987654321);
    EXPECT_TRUE(recordedTexts().empty());
  }
}

}  // namespace
