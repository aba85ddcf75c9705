/*
 * Takes data directives from operand text to the results a user sees: image bytes, relocation
 * records, listing bytes and diagnostics. A typical test makes a section and a source line,
 * creates a node, gives it parsed operands and adds it to the section. It then lays the section
 * out and emits it through the fixture's writer, in that order, because the image is allocated
 * from the size the layout counted. Tables of cases run inside one fixture instance, so the loops
 * reset the error handler or the store's records wherever a row would otherwise see what the row
 * before it left. A few tests go below the directives and call the relocation check or the
 * constant encoder directly.
 */
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataFixture.h"
#include "flow/DataEncoder.h"
#include "flow/FAlign.h"
#include "flow/FConstant.h"
#include "flow/FFloatData.h"
#include "expr/TEFunction.h"
#include "expr/TEInteger.h"
#include "expr/functions.h"

namespace {

using Make = std::function<FDataNode*(LineInfo*)>;

// The line is left as a parameter because a row of a case table is built before its section and
// line exist. The directive is captured by value, so the returned function can outlive this call.
Make constant(FConstant::Directive directive) {
  return [directive](LineInfo* line) -> FDataNode* { return FConstant::create(directive, line); };
}
// In the tables below kFloat fills 4 bytes and kDouble 8, so the directive alone decides how wide
// the same operand text becomes.
Make floating(FFloat::Directive directive) {
  return [directive](LineInfo* line) -> FDataNode* { return FFloat::create(directive, line); };
}
// Fixed point values are the operand scaled by a power of two. By the expected bytes, 0.5 as
// kSfract is 0.5 * 2^15 = 0x4000, -0.5 as kFract is -0.5 * 2^31 = 0xC0000000, and 2.0 as kAccum is
// 2 * 2^46 = 2^47 in 8 bytes.
Make fraction(FFract::Directive directive) {
  return [directive](LineInfo* line) -> FDataNode* { return FFract::create(directive, line); };
}

// One directive line at line 3 of a fresh data section, written; the image starts
// as 0xEE bytes so that a byte nobody wrote shows.
class DataDirectiveTest : public DataNodeTest {
 protected:
  // Operands go in before the layout, since the node's size comes from its values, and the node
  // joins the section before the layout, which walks the section's list. The node is returned so
  // that a caller can ask for its size again after emission.
  FDataNode* write(const Make& make, const std::vector<const char*>& operands) {
    Section* data = dataSection();
    LineInfo* statement = at(3, data);
    FDataNode* node = make(statement);
    addOperands(node, operands, statement);
    data->addNode(node, true);
    layOutAndWrite(data, 0xEE);
    return node;
  }
};

// A value out of range is reported and still takes up its full width, so the bytes after it do not
// move. What is stored depends on the kind of directive: integers keep their low bits, the float
// cases give zero, and the fixed point cases stop at the largest value.
TEST_F(DataDirectiveTest, ValuesBecomeImageBytesInLittleEndianOrder) {
  // The integer rows show the wrap: 256 is 0x100 and leaves 00, -129 ends in 0x7F, and -32769 ends
  // in 0x7FFF, stored as "ff 7f". Both the signed minimum and the unsigned maximum of a width are
  // accepted, which is why .BYTE takes -128 as well as 255.
  struct Case {
    const char* name;
    Make make;
    std::vector<const char*> operands;
    // Lowest byte first: 1.0 in single precision is 0x3F800000, written "00 00 80 3f". 1e39 is
    // above the single precision maximum of about 3.4e38 but fits a double, and 1e-39 lies below
    // the smallest normal float, about 1.18e-38, so it is reported and becomes zero. For kAccum
    // 2^17 * 2^46 would be 2^63, one more than a signed 64-bit value holds, hence seven ff bytes
    // and 7f.
    const char* bytes;
    // Each text ends in "@" and the line number of the statement, which is 3 because write() puts
    // the directive there.
    std::vector<std::string> messages;
  } cases[] = {
      {".WORD", constant(FConstant::kWord), {"0x11223344"}, "44 33 22 11", {}},
      {".HALF", constant(FConstant::kHalf), {"0x1234"}, "34 12", {}},
      {".BYTE list", constant(FConstant::kByte), {"1", "2", "3"}, "01 02 03", {}},
      {".BYTE bounds", constant(FConstant::kByte), {"255", "-128"}, "ff 80", {}},
      {".BYTE 256", constant(FConstant::kByte), {"256"}, "00",
       {"E218: expression out of range (-128 and 255 decimal)@3"}},
      {".BYTE -129", constant(FConstant::kByte), {"-129"}, "7f",
       {"E218: expression out of range (-128 and 255 decimal)@3"}},
      {".HALF bounds", constant(FConstant::kHalf), {"65535", "-32768"}, "ff ff 00 80", {}},
      {".HALF -32769", constant(FConstant::kHalf), {"-32769"}, "ff 7f",
       {"E218: expression out of range (-32768 and 65535 decimal)@3"}},
      {".WORD bounds", constant(FConstant::kWord), {"4294967295", "-2147483648"},
       "ff ff ff ff 00 00 00 80", {}},
      {".WORD 2^32", constant(FConstant::kWord), {"4294967296"}, "00 00 00 00",
       {"E218: expression out of range (-2147483648 and 4294967295 decimal)@3"}},
      {".WORD a float", constant(FConstant::kWord), {"1.5"}, "00 00 00 00",
       {"E239: integer or string value expected@3"}},
      {".ASCIIZ", constant(FConstant::kAsciiz), {"\"AB\""}, "41 42 00", {}},
      {".ASCIIZ two strings", constant(FConstant::kAsciiz), {"\"A\"", "\"\""}, "41 00 00 00", {}},
      {".ASCII empty string", constant(FConstant::kAscii), {"\"\""}, "00", {}},
      {".ASCII not a string", constant(FConstant::kAscii), {"7", "\"B\""}, "00 42",
       {"E238: string value expected@3"}},
      {".BYTE string", constant(FConstant::kByte), {"\"AB\""}, "41 42", {}},
      {".WORD string", constant(FConstant::kWord), {"\"AB\""}, "41 00 00 00 42 00 00 00", {}},
      {".FLOAT 1", floating(FFloat::kFloat), {"1"}, "00 00 80 3f", {}},
      {".FLOAT 0", floating(FFloat::kFloat), {"0"}, "00 00 00 00", {}},
      {".FLOAT -2.5", floating(FFloat::kFloat), {"-2.5"}, "00 00 20 c0", {}},
      {".FLOAT 1e39", floating(FFloat::kFloat), {"1e39"}, "00 00 00 00",
       {"E217: expression out of range@3"}},
      {".FLOAT denormal", floating(FFloat::kFloat), {"1e-39"}, "00 00 00 00",
       {"E217: expression out of range@3"}},
      {".FLOAT string", floating(FFloat::kFloat), {"\"A\""}, "00 00 00 00",
       {"E236: single precision floating point value expected@3"}},
      {".DOUBLE 1", floating(FFloat::kDouble), {"1"}, "00 00 00 00 00 00 f0 3f", {}},
      {".DOUBLE 3", floating(FFloat::kDouble), {"3"}, "00 00 00 00 00 00 08 40", {}},
      {".DOUBLE 1e39 fits", floating(FFloat::kDouble), {"1e39"}, "1d 4a 9c f4 87 82 07 48", {}},
      {".DOUBLE string", floating(FFloat::kDouble), {"\"A\""}, "00 00 00 00 00 00 00 00",
       {"E235: double precision floating point value expected@3"}},
      {".SFRACT 0.5", fraction(FFract::kSfract), {"0.5"}, "00 40", {}},
      {".SFRACT 1.0", fraction(FFract::kSfract), {"1.0"}, "ff 7f", {"E217: expression out of range@3"}},
      {".SFRACT -1.0", fraction(FFract::kSfract), {"-1.0"}, "00 80", {}},
      {".SFRACT integer 0", fraction(FFract::kSfract), {"0"}, "00 00", {}},
      {".SFRACT string", fraction(FFract::kSfract), {"\"x\""}, "00 00",
       {"E237: fractional fixed point value expected@3"}},
      {".FRACT -0.5", fraction(FFract::kFract), {"-0.5"}, "00 00 00 c0", {}},
      {".ACCUM 2.0", fraction(FFract::kAccum), {"2.0"}, "00 00 00 00 00 80 00 00", {}},
      {".ACCUM 2^17", fraction(FFract::kAccum), {"131072.0"}, "ff ff ff ff ff ff ff 7f",
       {"E217: expression out of range@3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FDataNode* node = write(c.make, c.operands);
    EXPECT_EQ(imageBytes(), c.bytes);
    // What the layout counted is what was written.
    EXPECT_EQ(writer_.section->locationCounter, static_cast<int32_t>(image_.size()));
    // Sizing again at offset 0 repeats the layout's question, as the node is the first in its
    // section. Emission must not have changed the answer.
    EXPECT_EQ(node->computeSize(writer_.section, 0), static_cast<int32_t>(image_.size()));
    EXPECT_EQ(diagnostics(), c.messages);
    // Messages pile up in the handler, so without a new one the E218 of one row would also turn up
    // in the comparison of the next. The handler is owned through a plain pointer and has to be
    // deleted before it is replaced.
    delete runState().errorHandler;
    runState().errorHandler = new ErrorHandler();
  }
}

// The directives of a small data block one after the other, the alignment padding
// included.
TEST_F(DataNodeTest, MixedDirectivesFillOneImage) {
  // Expected offsets: the word takes 0 to 3, the half word 4 and 5, the string with its terminator
  // 6 to 8, and the byte 9. Aligning 10 to a multiple of 4 gives 12, where the float starts, and
  // the section ends at 16.
  Section* data = dataSection();
  struct Statement {
    Make make;
    const char* operand;
  } statements[] = {
      {constant(FConstant::kWord), "0x11223344"}, {constant(FConstant::kHalf), "0x1234"},
      {constant(FConstant::kAsciiz), "\"AB\""},   {constant(FConstant::kByte), "1"},
      {nullptr, "4"},                             {floating(FFloat::kFloat), "1"},
  };
  uint32_t number = 1;
  for (const Statement& statement : statements) {
    LineInfo* statementLine = at(number++, data);
    // An empty Make marks the alignment row. FAlign has no factory of that shape: it takes its
    // operand and the section in the constructor, and it is no FDataNode for addOperands to fill.
    if (!statement.make) {
      data->addNode(new FAlign(statementLine, parse(statement.operand, statementLine), data), true);
      continue;
    }
    FDataNode* node = statement.make(statementLine);
    addOperands(node, {statement.operand}, statementLine);
    data->addNode(node, true);
  }
  // The image starts as zeros here, so the two padding bytes would read 00 even if nothing had
  // written them. The checks on the store's zero records are what show that the padding was really
  // emitted.
  layOutAndWrite(data);
  // The size is the layout's count and the location counter is the writing pass's count. They are
  // reached separately and have to agree.
  EXPECT_EQ(data->size, 16u);
  EXPECT_EQ(data->locationCounter, 16);
  EXPECT_EQ(imageBytes(), "44 33 22 11 34 12 41 42 00 01 00 00 00 00 80 3f");
  // The padding is zero data of the object store.
  ASSERT_EQ(writer_.store_.zeros.size(), 1u);
  EXPECT_EQ(writer_.store_.zeros[0].offset, 10u);
  EXPECT_EQ(writer_.store_.zeros[0].count, 2u);
  EXPECT_TRUE(diagnostics().empty());
}

// The listing buffer holds the values first and their markers behind them, starting at the byte
// count rounded up to a multiple of 8. For 20 bytes the markers start at index 24, so growing the
// buffer also has to move the markers already stored.
TEST_F(DataNodeTest, ListedBytesFollowTheImage) {
  Section* data = dataSection();
  LineInfo* statement = at(2, data);
  FConstant* node = FConstant::create(FConstant::kByte, statement);
  // Enough values that the line's buffer grows several times.
  for (int value = 1; value <= 20; ++value)
    node->addOperand(parse(std::to_string(value).c_str(), statement));
  data->addNode(node, true);
  LineInfo* unlisted = at(3, data);
  // The line keeps a pointer to this object, so it has to stay alive until the section has been
  // written. With the list counter at 0 the node is still laid out and emitted, but its line
  // collects no listing bytes.
  ControlState quiet;
  quiet.listCounter = 0;
  unlisted->controlState = &quiet;
  FConstant* silent = FConstant::create(FConstant::kHalf, unlisted);
  silent->addOperand(parse("0x0102", unlisted));
  data->addNode(silent, true);
  layOutAndWrite(data);

  EXPECT_EQ(statement->extras().codeByteCount, 20u);
  EXPECT_EQ(listing(statement),
            "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14|"
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_TRUE(statement->flags[3] & 0x40);
  EXPECT_EQ(unlisted->extras().codeByteCount, 0u);
  EXPECT_EQ(unlisted->extra(1), 0u);
}

// One external symbol, taken once with a plus sign, and an added number make a word relocation,
// and "4+ext" gives the same record as "ext+4". A difference of two externals, a negated or a
// multiplied one, and an external in a half word give E139 and the value 0 instead.
TEST_F(DataNodeTest, ValuesKnownOnlyToTheLinkerBecomeRelocations) {
  struct Case {
    const char* name;
    FConstant::Directive directive;
    const char* operand;
    std::vector<std::string> records;
    // Values, then "|" and markers. A marker of ff means the linker will supply the byte; a value
    // replaced after E139 is an ordinary known zero, so its markers are 00.
    const char* listed;
    std::vector<std::string> messages;
  } cases[] = {
      {".WORD ext+4", FConstant::kWord, "ext+4", {"relocation @0+4 (add (slot 5) (int 4)) type 2"},
       "00 00 00 00|ff ff ff ff", {}},
      {".WORD ext", FConstant::kWord, "ext", {"relocation @0+4 (slot 5) type 2"},
       "00 00 00 00|ff ff ff ff", {}},
      {".WORD ext-4", FConstant::kWord, "ext-4", {"relocation @0+4 (add (slot 5) (int -4)) type 2"},
       "00 00 00 00|ff ff ff ff", {}},
      {".WORD 4+ext", FConstant::kWord, "4+ext", {"relocation @0+4 (add (slot 5) (int 4)) type 2"},
       "00 00 00 00|ff ff ff ff", {}},
      {".HALF ext", FConstant::kHalf, "ext", {}, "00 00|00 00",
       {"E139: cannot emit expression in object file, replaced with integral value '0'@4"}},
      {".WORD ext-other", FConstant::kWord, "ext-other", {}, "00 00 00 00|00 00 00 00",
       {"E139: cannot emit expression in object file, replaced with integral value '0'@4"}},
      {".WORD 4-ext", FConstant::kWord, "4-ext", {}, "00 00 00 00|00 00 00 00",
       {"E139: cannot emit expression in object file, replaced with integral value '0'@4"}},
      {".WORD ext*2", FConstant::kWord, "ext*2", {}, "00 00 00 00|00 00 00 00",
       {"E139: cannot emit expression in object file, replaced with integral value '0'@4"}},
  };
  // The symbols must exist before the loop parses operands that name them. Their ids come back as
  // "slot 5" and "slot 6" in the printed records.
  external("ext", 5);
  external("other", 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store belongs to the fixture and keeps records from row to row, while the section is new
    // each time, so the expected offset is 0 in every record.
    writer_.store_.records.clear();
    Section* data = dataSection();
    LineInfo* statement = at(4, data);
    FConstant* node = FConstant::create(c.directive, statement);
    node->addOperand(parse(c.operand, statement));
    data->addNode(node, true);
    layOutAndWrite(data, 0xEE);
    EXPECT_EQ(writer_.store_.records, c.records);
    EXPECT_EQ(listing(statement), c.listed);
    // The location moves by the directive's width whether the value became a relocation or was
    // replaced by 0; otherwise a following node would land on the wrong offset.
    EXPECT_EQ(data->locationCounter, static_cast<int32_t>(image_.size()));
    EXPECT_EQ(diagnostics(), c.messages);
    delete runState().errorHandler;
    runState().errorHandler = new ErrorHandler();
  }
}

// The operand checks that the instruction encoder wraps around a value are looked
// through: @RANGE or @WRANGE, and inside it @INPAGE, @PAGESIZE or @PCREL.
TEST_F(DataNodeTest, RelocationFormTest) {
  // The same value can be judged differently by place: "ext*2" is refused on an ordinary line and
  // accepted on a line of a debug section. The section is therefore reached through the line,
  // which is passed along with the value.
  external("ext", 5);
  external("other", 6);
  Section* debug = dataSection();
  debug->type = Section::kDebug;
  struct Case {
    const char* text;
    std::vector<int32_t> checks;  // outermost first
    bool inDebugSection;
    bool simple;
  } cases[] = {
      {"12", {}, false, true},
      {"ext", {}, false, true},
      {"ext+4", {}, false, true},
      {"4+ext", {}, false, true},
      {"(ext+4)+8", {}, false, true},
      {"8+(ext-4)", {}, false, true},
      {"ext-4", {}, false, true},
      {"4-ext", {}, false, false},
      {"ext-other", {}, false, false},
      {"ext+other", {}, false, false},
      {"-ext", {}, false, false},
      {"ext*2", {}, false, false},
      {"ext+4", {FN_RANGE}, false, true},
      {"ext+4", {FN_WRANGE, FN_PCREL}, false, true},
      {"ext", {FN_RANGE, FN_INPAGE}, false, true},
      {"ext*2", {FN_RANGE, FN_PAGESIZE}, false, false},
      {"ext", {FN_INPAGE}, false, false},  // only under @RANGE or @WRANGE
      {"ext", {FN_RANGE, FN_RANGE}, false, false},
      {"ext*2", {}, true, true},
      {"ext-other", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LineInfo* statement = at(1, c.inDebugSection ? debug : nullptr);
    OrbaExpression* value = parse(c.text, statement);
    // Wrapping runs from the innermost check outwards, so the list is walked backwards. {FN_RANGE,
    // FN_INPAGE} first wraps the value in FN_INPAGE and then wraps that in FN_RANGE, which ends up
    // as the root.
    for (auto check = c.checks.rbegin(); check != c.checks.rend(); ++check) {
      // The limits 0 and 100 are the same for all the checks, whatever they mean to a given
      // function, since the answer expected here depends on the shape of the tree.
      OrbaExpression* arguments[] = {value, TEInteger::create(0), TEInteger::create(100)};
      value = TEFunction::create(*check, arguments, 3);
    }
    // Several rows share the same text, so the trace alone would not tell them apart. The printed
    // tree shows which checks were wrapped around it.
    EXPECT_EQ(isSimpleRelocation(value, statement), c.simple) << value->toString(0);
  }
}

// A value that is one term plus a number goes out as one record of that term and the
// number it comes to: through a local equate the record names what the equate names;
// a weak equate is a term of its own and keeps its name, whatever it stands for here.
TEST_F(DataNodeTest, RecordNamesTheOneTermOfTheValue) {
  // Declared first because both equates below are parsed from text that names it.
  Symbol* start = external("start", 8);
  Symbol* table = symbol("table");
  table->flags[0] |= Symbol::kEquate | Symbol::kDefined;
  table->flags[1] |= Symbol::kLocal;
  table->valueExpression = parse("start+16", at(1, nullptr));
  Symbol* weak = symbol("weak");
  // Same value as table, but with the weak flag and a slot of its own. That difference alone makes
  // the records name slot 9 instead of slot 8.
  weak->flags[0] |= Symbol::kEquate | Symbol::kDefined;
  weak->flags[1] |= Symbol::kLocal | Symbol::kWeak;
  weak->objectSymbolId = 9;
  weak->valueExpression = parse("start+16", at(1, nullptr));
  ASSERT_NE(start, nullptr);
  // With table standing for start+16, "table+4" is start+20, and "table-16" is start+0, where the
  // addition disappears from the record. In "2+table-start+start" one start cancels and 2+16 = 18
  // remains. In "weak-table+table" the two table terms cancel and the weak symbol is left by
  // itself.
  struct Case {
    const char* operand;
    const char* record;
  } cases[] = {
      {"table+4", "relocation @0+4 (add (slot 8) (int 20)) type 2"},
      {"table-16", "relocation @0+4 (slot 8) type 2"},
      {"2+table-start+start", "relocation @0+4 (add (slot 8) (int 18)) type 2"},
      {"weak", "relocation @0+4 (slot 9) type 2"},
      {"weak-4", "relocation @0+4 (add (slot 9) (int -4)) type 2"},
      {"weak-table+table", "relocation @0+4 (slot 9) type 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    writer_.store_.records.clear();
    Section* data = dataSection();
    LineInfo* statement = at(2, data);
    FConstant* node = FConstant::create(FConstant::kWord, statement);
    node->addOperand(parse(c.operand, statement));
    data->addNode(node, true);
    layOutAndWrite(data);
    EXPECT_EQ(writer_.store_.records, std::vector<std::string>{c.record});
  }
  EXPECT_TRUE(diagnostics().empty());
}

// Without a relocation type a value the linker finishes is an expression of the
// image; in a little-endian section its bytes are exchanged by the expression.
TEST_F(DataNodeTest, ExpressionsWithoutRelocationTypeAreByteReversed) {
  // The encoder is called without a layout, so the test sets up by hand what writeLaidOut would:
  // size, image, writing state, location and the writer's section.
  Section* data = dataSection();
  LineInfo* statement = at(2, data);
  external("ext", 5);
  // Lives on the stack and is not added to the section, so neither the layout nor the writing loop
  // visits it; it is just passed to the encoder.
  FConstant node(statement, "Note", 0, 32, 0, 0);
  data->size = 8;
  image_.assign(8, 0xEE);
  data->image = image_.data();
  data->writing = 1;
  // Starting at 4 instead of 0 shows that the record's offset is taken from the location counter.
  data->locationCounter = 4;
  writer_.section = data;
  encodeDataConstant(writer_, node, parse("ext+1", statement), 32, false, 0, 0);
  // The masks are 0xFF, 0xFF00, 0xFF0000 and 0xFF000000. Each picks one byte, which is shifted by
  // 24 or 8 bits to its mirrored place: 0x11223344 would become 0x44332211.
  EXPECT_EQ(writer_.store_.records,
            std::vector<std::string>{
                "expression @4+4 (or (or (or (shl (and (add (slot 5) (int 1)) (int 255)) (int 24)) "
                "(shl (and (add (slot 5) (int 1)) (int 65280)) (int 8))) "
                "(shr (and (add (slot 5) (int 1)) (int 16711680)) (int 8))) "
                "(shr (and (add (slot 5) (int 1)) (int 4278190080)) (int 24)))"});
  EXPECT_EQ(data->locationCounter, 8);
  EXPECT_EQ(listing(statement), "00 00 00 00|ff ff ff ff");
  // The fill bytes are untouched, because the value went to the store as an expression and nothing
  // was written into the image for it.
  EXPECT_EQ(imageBytes(), "ee ee ee ee ee ee ee ee");

  // A big-endian section takes the value as it is; one unit is never exchanged.
  writer_.store_.records.clear();
  data->byteOrder = Section::kBigEndian;
  data->locationCounter = 0;
  encodeDataConstant(writer_, node, parse("ext", statement), 32, false, 0, 0);
  // The order goes back to little-endian before the 8-bit call, so that call shows a single byte
  // left alone even where wider values are exchanged. Its offset of 4 follows from the 4 bytes of
  // the call before.
  data->byteOrder = Section::kLittleEndian;
  encodeDataConstant(writer_, node, parse("ext", statement), 8, false, 0, 0);
  EXPECT_EQ(writer_.store_.records,
            (std::vector<std::string>{"expression @0+4 (slot 5)", "expression @4+1 (slot 5)"}));
  EXPECT_TRUE(diagnostics().empty());
}

// E252 comes once per directive, not once per value, and the location still advances by the full
// size: two words move it to 8, and "AB" with its terminator to 3. An empty .BYTE adds the warning
// W242, while an empty .SFRACT does not.
TEST_F(DataNodeTest, SectionWithoutImageOnlyMovesTheLocation) {
  struct Case {
    const char* name;
    Make make;
    std::vector<const char*> operands;
    int32_t location;
    std::vector<std::string> messages;
  } cases[] = {
      {".WORD", constant(FConstant::kWord), {"1", "2"}, 8,
       {"E252: \".WORD\" cannot be encoded in uninitialized or cleared section@5"}},
      {".BYTE no values", constant(FConstant::kByte), {}, 0,
       {"E252: \".BYTE\" cannot be encoded in uninitialized or cleared section@5",
        "W242: no storage allocated for \".BYTE\"@5"}},
      {".ASCIIZ", constant(FConstant::kAsciiz), {"\"AB\""}, 3,
       {"E252: \".ASCIIZ\" cannot be encoded in uninitialized or cleared section@5"}},
      {".FLOAT", floating(FFloat::kFloat), {"1", "2"}, 8,
       {"E252: \".FLOAT\" cannot be encoded in uninitialized or cleared section@5"}},
      {".SFRACT no values", fraction(FFract::kSfract), {}, 0,
       {"E252: \".SFRACT\" cannot be encoded in uninitialized or cleared section@5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cleared flag is kept in the fixture as well, and that makes the writing pass hand the
    // section a null image.
    Section* bss = dataSection(true);
    LineInfo* statement = at(5, bss);
    FDataNode* node = c.make(statement);
    addOperands(node, c.operands, statement);
    bss->addNode(node, true);
    layOutAndWrite(bss);
    EXPECT_EQ(bss->locationCounter, c.location);
    EXPECT_EQ(statement->extra(0), static_cast<uint16_t>(c.location));
    // The line is listed, yet it gets no bytes, since none were encoded.
    EXPECT_EQ(statement->extras().codeByteCount, 0u);
    EXPECT_TRUE(writer_.store_.records.empty());
    EXPECT_EQ(diagnostics(), c.messages);
    delete runState().errorHandler;
    runState().errorHandler = new ErrorHandler();
  }
}

using DataNodeDeathTest = DataNodeTest;

// The statement runs in a child process, so the altered size and location do not reach this one.
// The first pass succeeds; then the size is cut to 3 and the same 4-byte word is emitted again at
// 0. It no longer fits the section's size, although the image buffer still has 4 bytes, and the
// process ends with code 2.
TEST_F(DataNodeDeathTest, ImageSmallerThanTheLayoutIsFatal) {
  Section* data = dataSection();
  LineInfo* statement = at(2, data);
  FConstant* node = FConstant::create(FConstant::kWord, statement);
  node->addOperand(parse("1", statement));
  data->addNode(node, true);
  EXPECT_EXIT(
      {
        layOutAndWrite(data);
        data->size = 3;
        data->locationCounter = 0;
        node->emit(writer_);
      },
      testing::ExitedWithCode(2), "F008: object store error: size of data appears to be too large");
}

// A value whose size turns on what emission reads (an equate whose value changed after
// the layout sized its line) is kept to the room the layout gave: what would not fit is
// E173 at the line, the values before it stay, and the rest of the room is zeros, so
// that the byte after the line stays where the layout put it.
TEST_F(DataNodeTest, ValuesThatNoLongerFillTheirRoomKeepIt) {
  // In "word grows" the room is 3 * 4 = 12 bytes; after the 1, "abc" needs 12 more, so it is
  // dropped and 8 zeros follow. In "word shrinks" the room is 4 + 12 + 4 = 20, the values now take
  // 12, and 8 zeros fill up. In the third row 1 + 3 bytes use up the room of 4 and the last value
  // finds no place. Equal lengths raise no message, even though the text differs.
  struct Case {
    const char* name;
    FConstant::Directive directive;
    const char* laidOut;  // the equate's value when the line is sized
    const char* written;  // its value when the line is written
    const char* bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"word grows", FConstant::kWord, "7", "\"abc\"", "01 00 00 00 00 00 00 00 00 00 00 00 55",
       {"E173: expression does not allow forward references@3"}},
      {"word shrinks", FConstant::kWord, "\"abc\"", "7",
       "01 00 00 00 07 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 55",
       {"E173: expression does not allow forward references@3"}},
      {"byte grows past the last value", FConstant::kByte, "\"ab\"", "\"abc\"", "01 61 62 63 55",
       {"E173: expression does not allow forward references@3"}},
      {"byte keeps its length", FConstant::kByte, "\"ab\"", "\"cd\"", "01 63 64 02 55", {}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete runState().errorHandler;
    runState().errorHandler = new ErrorHandler();
    // An equate of its own per case: the symbol table keeps the ones before.
    const std::string name = "C" + std::to_string(run++);
    Symbol* equate = localEquate(name, c.laidOut);
    Section* data = dataSection();
    LineInfo* statement = at(3, data);
    FConstant* node = FConstant::create(c.directive, statement);
    // The parser helper keeps its own copy of each operand text, so the name may go away at the
    // end of the pass.
    addOperands(node, {"1", name.c_str(), "2"}, statement);
    data->addNode(node, true);
    // A marker byte on the next line: if the room before it were not kept exactly, 55 would appear
    // at another offset.
    FConstant* after = FConstant::create(FConstant::kByte, at(4, data));
    addOperands(after, {"0x55"}, after->line);
    data->addNode(after, true);
    // Layout and writing are called separately so that the equate can change between them. Changed
    // before the layout, the new value would simply be sized correctly and no mismatch would
    // arise.
    layOut(data);
    changeValue(equate, c.written);
    writeLaidOut(data, 0xEE);
    EXPECT_EQ(imageBytes(), c.bytes);
    EXPECT_EQ(diagnostics(), c.messages);
  }
}

// The lists hold pointers, so comparing them as equal shows that both nodes refer to the same
// expression objects, not to equal copies.
TEST_F(DataNodeTest, ClonesShareTheValuesButNotTheList) {
  LineInfo* statement = at(2, nullptr);
  FConstant* original = FConstant::create(FConstant::kWord, statement);
  original->addOperand(parse("1", statement));
  // Set by hand to values other than zero, so that a copy which skipped these fields would show.
  original->size = 4;
  original->cycles = 2;
  std::unique_ptr<FlowNode> copy(original->clone());
  auto* constantCopy = dynamic_cast<FConstant*>(copy.get());
  ASSERT_NE(constantCopy, nullptr);
  EXPECT_EQ(constantCopy->line, statement);
  EXPECT_EQ(constantCopy->values, original->values);
  EXPECT_EQ(constantCopy->size, 4);
  EXPECT_EQ(constantCopy->cycles, 2);
  EXPECT_EQ(constantCopy->width, 32);
  EXPECT_EQ(constantCopy->relocationType, FConstant::kWordRelocation);
  EXPECT_STREQ(constantCopy->directiveName(), ".WORD");
  EXPECT_EQ(constantCopy->directiveCode(), FConstant::kWordCode);
  // Added after cloning: the copy still has one value, so its list is separate even though the
  // first expression is shared.
  original->addValue(parse("2", statement));
  EXPECT_EQ(constantCopy->values.size(), 1u);

  // Begins as a byte directive on another line, so the width of 32 seen after the assignment can
  // only have come from the source node.
  FConstant* other = FConstant::create(FConstant::kByte, at(9, nullptr));
  other->assign(*original);
  EXPECT_EQ(other->line->lineNumber, 9u);  // the line is not assigned
  EXPECT_EQ(other->values, original->values);
  EXPECT_EQ(other->width, 32);
  // Assigning a node to itself must keep both values; clearing the list before copying from it
  // would lose them.
  other->assign(*other);
  EXPECT_EQ(other->values.size(), 2u);
  // Empties this node's list alone. The dump below still prints both values of the source node, so
  // the shared expressions have to survive the release.
  other->releaseData();
  EXPECT_TRUE(other->values.empty());

  std::ostringstream dump;
  original->dump(dump);
  EXPECT_EQ(dump.str(), "FConstant(\n\texpr = 1\n\texpr = 2\n)\n");
  delete original;
  delete other;
}

}  // namespace
