/*
 * Turns the constructs the expression parser recognises into expression nodes, reading the current
 * token and the parse's shared state through exprParseState(). Literal makers convert the token's
 * text, reference makers resolve names to symbols or copied values, and operator makers wrap or
 * fold the operands given to them. Calls need an order: beginArguments opens a list, pushArgument
 * fills it and makeFunction closes it, so nested calls can share one vector. A problem becomes a
 * stored message or an error node, and a node is still returned where possible so that the parser
 * can go on.
 */
#include "expr/ExprActions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/ErrorHandler.h"
#include "util/RunSettings.h"
#include "util/OrbaState.h"
#include "expr/ExprParser.h"
#include "expr/TEBinary.h"
#include "expr/TEDouble.h"
#include "expr/TEError.h"
#include "expr/TEFunction.h"
#include "expr/TEInteger.h"
#include "expr/TEString.h"
#include "expr/TESymbol.h"
#include "expr/TEUnary.h"
#include "expr/lex_util.h"
#include "flow/Symbol.h"
#include "flow/SymbolTable.h"
#include "flow/TempLabels.h"
#include "util/ControlState.h"
#include "util/LineInfo.h"
#include "util/StringBuffer.h"
#include "util/c-memory.h"
#include "util/RunState.h"

namespace {

constexpr const char* kIllegalInteger = "illegal integer constant";
constexpr const char* kIntegerRange = "integer constant out of range";
constexpr const char* kIllegalFloat = "illegal float constant";
constexpr const char* kFloatRange = "floating point constant out of range";
constexpr const char* kExpectedCpuName = "expected CPU name";

struct ActionState {
  LocationLabelMaker locationLabelMaker = makeLocationCounterLabel;
  char* scratch = nullptr;
  size_t scratchCapacity = 0;
  ~ActionState() { std::free(scratch); }
};
ActionState& actionState() { return runPart<ActionState>(); }

// One growable scratch buffer for decoded literals and generated names.

char* scratchOf(size_t size) {
  // Grows to twice the request, so a request for 10 bytes leaves room for 20 and the next growth
  // comes at 21. Growing may move the buffer, so a pointer from an earlier call must not be used
  // after this one.
  if (size > actionState().scratchCapacity) {
    actionState().scratchCapacity = size * 2;
    actionState().scratch = static_cast<char*>(xrealloc(actionState().scratch, actionState().scratchCapacity));
  }
  return actionState().scratch;
}

void internalCheck(bool holds, int line, const char* text) {
  if (!holds) errorHandler()->reportWithoutLocation(S_should_not_happen, "lex_util", line, text);
}

// Whether the text names the processor selected for this run; an unknown name maps
// to id 0, which no selection has.
bool isSelectedCpu(const char* name) {
  int32_t id = cpuNameToId(name);
  return id != 0 && id == orbaOptions()->cpuId;
}

int32_t listLevelOf(const LineInfo* line) {
  // A line without a control state has the initial listing level.
  if (line == nullptr || line->controlState == nullptr) return ControlState().listCounter;
  return line->controlState->listCounter;
}

OrbaExpression* listLevelFunction() {
  return TEInteger::create(listLevelOf(exprParseState().scanner->line));
}

// Takes over the argument and releases it on both paths. A wrong argument stores the message
// without the error flag: scanning goes on to the closing parenthesis, and the 0 returned only
// keeps the parser supplied with a node.
OrbaExpression* cpuFunction(OrbaExpression* argument) {
  if (argument != nullptr && argument->getKind() == EK_string && argument->getString() != nullptr) {
    // Compared before the release, because the name belongs to the argument.
    bool selected = isSelectedCpu(argument->getString());
    releaseTempExpression(argument);
    return TEInteger::create(selected ? 1 : 0);
  }
  releaseTempExpression(argument);
  exprStoreMessage(kExpectedCpuName, false);
  return TEInteger::create(0);
}

}  // namespace

void setLocationLabelMaker(LocationLabelMaker maker) {
  actionState().locationLabelMaker = maker ? maker : makeLocationCounterLabel;
}

void exprStoreMessage(const char* text, bool setErrorFlag) {
  // The first message wins, since later ones tend to follow from it. Only the pointer is kept, so
  // the text must outlive the parse.
  if (exprParseState().message == nullptr) exprParseState().message = text;
  if (setErrorFlag) exprParseState().errorFlag = true;
}

uint64_t convertIntegerLiteral() {
  if (exprParseState().message != nullptr) return 0;
  uint32_t length = 0;
  const char* text = tokenText(exprParseState().scanner, &length);
  const char* end = text;
  bool overflow = false;
  uint64_t value = parseUnsigned64(text, &end, exprParseState().scanner->radix, &overflow);
  const char* message = nullptr;
  // The conversion must use up the whole token; stopping early means a character that is no digit
  // in this radix.
  if (end != text + length) {
    value = 0;
    message = kIllegalInteger;
  }
  // Tested last, so the range message replaces the other when both apply.
  if (overflow) message = kIntegerRange;
  if (message != nullptr) exprStoreMessage(message, true);
  return value;
}

double convertFloatLiteral() {
  uint32_t length = 0;
  const char* text = tokenText(exprParseState().scanner, &length);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise count against this literal.
  errno = 0;
  double value = std::strtod(text, &end);
  const char* message = nullptr;
  if (end != text + length) message = kIllegalFloat;
  // Subnormal results are refused even if the library leaves errno alone: 1e-310 is out of range
  // as 1e400 is, while 0.0 passes.
  if (errno == ERANGE || std::fpclassify(value) == FP_SUBNORMAL) message = kFloatRange;
  if (message != nullptr) exprStoreMessage(message, true);
  return value;
}

const char* convertStringLiteral(uint32_t* length) {
  const ExprScanner* scanner = exprParseState().scanner;
  const char* start = scanner->tokenStart;
  const char* end = scanner->tokenEnd;
  internalCheck(start != nullptr, __LINE__, "start");
  internalCheck(end != nullptr, __LINE__, "end");
  internalCheck(end >= start, __LINE__, "end >= start");
  // The token starts just behind its opening quote, so the byte before it tells which quote the
  // decoder has to deal with.
  auto quote = static_cast<uint8_t>(start[-1]);
  char* decoded = scratchOf(static_cast<size_t>(end - start) + 1);
  uint32_t count = 0;
  // The decoder gets the position's address and can step over a sequence of several characters;
  // the loop then steps past the last one. One byte is written per pass, so the source length plus
  // the terminator is room enough.
  for (const char* position = start; position < end; ++position)
    decoded[count++] = static_cast<char>(decodeLiteralChar(scanner, &position, end, quote));
  decoded[count] = '\0';
  *length = count;
  return decoded;
}

OrbaExpression* makeIntegerLiteral() {
  // Literals above the signed maximum wrap: 0xFFFFFFFFFFFFFFFF becomes -1.
  return TEInteger::create(static_cast<int64_t>(convertIntegerLiteral()));
}

OrbaExpression* makeFloatLiteral() { return TEDouble::create(convertFloatLiteral()); }

OrbaExpression* makeStringLiteral() {
  uint32_t length = 0;
  const char* text = convertStringLiteral(&length);
  return TEString::create(text, length);
}

OrbaExpression* makeSymbolReference() {
  const ExprScanner* scanner = exprParseState().scanner;
  const char* name = stringBuffer()->internRange(scanner->tokenStart, scanner->cursor);
  if (Symbol* kept = keptValueNamed(name, scanner->line)) return TESymbol::create(kept);
  // A source name spelt like a generated label would later be taken for that label or
  // collide with it; it makes no symbol.
  if (refuseTempLabelName(name, scanner->line)) return TEError::create(ERR_generic);
  Symbol* symbol = symbolTable()->referenceSymbol(name, scanner->line);
  // A set symbol is replaced by a copy of its present value, so setting it again later does not
  // change this expression.
  if (symbol->isSet() && symbol->valueExpression != nullptr) {
    // Copied values can share operands, so makeBinary must not release what it folds for the rest
    // of this parse.
    exprParseState().keep = true;
    return symbol->valueExpression->clone();
  }
  return TESymbol::create(symbol);
}

OrbaExpression* makeLocalLabelReference() {
  const ExprScanner* scanner = exprParseState().scanner;
  const char* start = scanner->tokenStart;
  const char* letter = scanner->cursor - 1;
  const char* digits = stringBuffer()->internRange(start, letter);
  uint32_t count = symbolTable()->localLabelCount(digits);
  // With a count of 2 for the digits 3, "3n" gives number 3 and the name __NL000003_3, while
  // another letter gives number 2. With a count of 0 either form gives 1.
  uint32_t number = count;
  if (count == 0)
    number = 1;
  else if (*letter == 'n' || *letter == 'N')
    number = count + 1;

  int digitCount = static_cast<int>(letter - start);
  // Besides the digits, the name needs 4 characters for the prefix, up to 10 for a 32-bit number,
  // the underscore and the terminator: 16 in all.
  size_t size = static_cast<size_t>(digitCount) + 16;
  char* name = scratchOf(size);
  // The precision stops the copy in front of the letter, as the token text is not terminated
  // there.
  std::snprintf(name, size, "__NL%06u_%*.*s", number, digitCount, digitCount, start);
  Symbol* symbol = symbolTable()->referenceSymbol(stringBuffer()->intern(name), scanner->line);
  if (!symbol->isInternal()) {
    symbol->flags[0] |= Symbol::kInternal;
    noteSymbolValueChange(symbol);
  }
  return TESymbol::create(symbol);
}

OrbaExpression* makeLocationCounterReference() {
  if (exprParseState().preprocessor) return TEError::kind17();
  LineInfo* line = exprParseState().scanner->line;
  Symbol* label = actionState().locationLabelMaker(line);
  // Without a label the operand has no place to stand for.
  if (label == nullptr) return TEError::kind5();
  return TESymbol::create(label);
}

OrbaExpression* makeUnaryPlus(OrbaExpression* operand) { return new TEUnary(OP_plus, operand); }
OrbaExpression* makeLogicalNot(OrbaExpression* operand) {
  return new TEUnary(OP_logicalNot, operand);
}
OrbaExpression* makeNegate(OrbaExpression* operand) { return new TEUnary(OP_negate, operand); }
OrbaExpression* makeComplement(OrbaExpression* operand) {
  return new TEUnary(OP_complement, operand);
}

// Takes over both operands: they go into the new node, or are released once folded unless the
// parse keeps them. A null operand, left by a failed parse, is never folded.
OrbaExpression* makeBinary(int32_t op, OrbaExpression* left, OrbaExpression* right) {
  if (left != nullptr && right != nullptr) {
    if (OrbaExpression* folded = foldBinaryOperation(op, left, right)) {
      if (!exprParseState().keep) {
        releaseTempExpression(left);
        // One node may stand on both sides and must be released only once.
        if (right != left) releaseTempExpression(right);
      }
      return folded;
    }
  }
  return new TEBinary(op, left, right);
}

OrbaExpression* makeConditional(OrbaExpression* condition, OrbaExpression* ifTrue,
                                OrbaExpression* ifFalse) {
  OrbaExpression* arguments[3] = {condition, ifTrue, ifFalse};
  return TEFunction::create(FN_CONDITIONAL, arguments, 3);
}

void beginArguments() {
  // In f(a, g(b, c)) the outer base is 0 and the inner one 1. Closing g cuts the vector back to 1,
  // and g's node is then pushed there as f's second argument.
  exprParseState().argumentBases.push_back(exprParseState().arguments.size());
  ++exprParseState().scanner->callDepth;
}

void pushArgument(OrbaExpression* argument) {
  // Only a failed parse leaves an argument without a node, and then the message
  // is stored already.
  if (argument != nullptr) exprParseState().arguments.push_back(argument);
}

OrbaExpression* makeFunction(int32_t code, int32_t minArgs, int32_t maxArgs,
                             FunctionBuilder builder) {
  // Without an open list the base is the vector's end, which makes the count 0.
  size_t base = exprParseState().argumentBases.empty() ? exprParseState().arguments.size()
                                                 : exprParseState().argumentBases.back();
  // Points into the vector, so it holds only until something is pushed.
  OrbaExpression* const* arguments = exprParseState().arguments.data() + base;
  size_t count = exprParseState().arguments.size() - base;

  OrbaExpression* node = nullptr;
  if (count < static_cast<size_t>(minArgs)) {
    node = TEError::kind12();
  } else if (maxArgs != -1 && count > static_cast<size_t>(maxArgs)) {
    // A maximum of -1 means no upper limit.
    node = TEError::kind13();
  } else {
    switch (builder) {
      case FunctionBuilder::General:
        node = TEFunction::create(code, arguments, count);
        break;
      case FunctionBuilder::Target:
        node = TETricoreFunction::create(code, arguments, count);
        break;
      case FunctionBuilder::Cpu:
        node = cpuFunction(count > 0 ? arguments[0] : nullptr);
        break;
      case FunctionBuilder::ListLevel:
        node = listLevelFunction();
        break;
    }
  }
  // Cuts off this call's arguments only; those of the enclosing calls lie below the base and stay.
  exprParseState().arguments.resize(base);
  if (!exprParseState().argumentBases.empty()) exprParseState().argumentBases.pop_back();
  --exprParseState().scanner->callDepth;
  return node;
}
