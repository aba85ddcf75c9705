// Assembler symbols into the object store: which symbols reach the object file, with
// which binding, and the symbol a relocation is expressed against.
#include <cstdint>
#include <cstring>

#include "expr/ObjectExpr.h"
#include "expr/SymbolValueMemo.h"
#include "expr/SymbolVersions.h"
#include "expr/OrbaExpression.h"
#include "expr/TEBinary.h"
#include "expr/TEInteger.h"
#include "expr/TESymbol.h"
#include "expr/LinearValue.h"
#include "expr/ValuePlace.h"
#include "flow/DataEncoder.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "objlib/elf_reloc.h"
#include "objlib/ios_callgraph.h"
#include "objlib/ios_debug.h"
#include "objlib/ios_section.h"
#include "objlib/ios_strtab.h"
#include "objlib/ios_symbol.h"
#include "output/ObjectFile.h"
#include "util/RunState.h"
#include "util/ControlState.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/OrbaState.h"
#include "util/RunSettings.h"

namespace {

// Flags of the object-file view of a symbol, under the names this file uses.
constexpr uint8_t kNeedsRelocatable = Symbol::kBinding0;       // first byte
constexpr uint8_t kSuppressed = Symbol::kInternal | Symbol::kBinding6;  // first byte
constexpr uint8_t kGlobalKinds = Symbol::kExternal | Symbol::kGlobal;   // first byte
constexpr uint8_t kNoObject = Symbol::kSet;                    // second byte
constexpr uint8_t kNoType = Symbol::kExpansion;                // second byte
constexpr uint8_t kAlias = Symbol::kSectionByValue;            // second byte

// Local names that start with '.' are the assembler's own, except the compiler's
// ".cocofun" function labels.
bool emittableLocalName(const char* name) {
  return name && (name[0] != '.' || std::strncmp(name, ".cocofun", 8) == 0);
}

// A .SET symbol goes out only where a binding directive made it global or weak before
// its first .SET (not the default scope, which leaves it local as it does an equate);
// it then goes out as an equate of its last value does.
bool boundSetSymbol(const Symbol* symbol) {
  return symbol->isSet() && symbol->bindingLine && (symbol->isGlobal() || symbol->hasWeakBinding());
}
bool writtenAsEquate(const Symbol* symbol) { return symbol->isEquate() || boundSetSymbol(symbol); }

bool isRelocatableSymbol(const Symbol* symbol) {
  if (symbol->isRelocatable()) return true;
  return symbol->valueExpression && symbol->valueExpression->isRelocatable();
}

// A weak equate or alias that a value names: a term of the value wherever it is used,
// since another module may define it instead.
bool isWeakValueSymbol(const Symbol* symbol) {
  return symbol->isWeak() && (isPlacedByValue(symbol) || symbol->isSectionByValue()) && symbol->valueExpression;
}

// A symbol's own value as a row reads it: a weak equate or alias's from its text (it is
// a term of its own only where it is named), any other's the reading its uses read,
// kept with the symbol, so that a chain's links are not each read anew.
LinearValue ownReading(Symbol* symbol) {
  return symbol->isWeak() ? readingOf(symbol->valueExpression) : readingOfSymbol(symbol);
}

// The reading a symbol's row is written from when its value names a weak equate or
// alias: each such symbol taken at its definition here, as its own row is, so that the
// row says where the value lies in this module (`E .EQU W` with `W .EQU 0x40` is the
// number 0x40, not a place in the section E's line stood in). False when the value
// names none, or one whose value leads back to itself.
bool expandRowThroughWeak(Symbol* symbol, LinearValue& row) {
  row = ownReading(symbol);
  // A long value kept as a sum of parts is merged only where it may name a weak equate:
  // each row of a chain merging its link's terms would keep the square of the chain.
  if (row.sum) {
    if (!mayHoldOtherTerm(row, isWeakValueSymbol)) return false;
    LinearValue merged = row.flat();
    row = std::move(merged);
  }
  bool expanded = false;
  // Each weak symbol read through is one whose value does not lead back to itself, so
  // that the expansion ends; the bound keeps it finite all the same.
  std::vector<int> candidates;
  for (int round = 0; row.status == LinearValue::kLinear && round < 4096; ++round) {
    const LinearValue& read = row;
    const int end = row.end();
    int found = end;
    // A long row's weak labels are no weak equates: its other terms are looked at only.
    if (!expanded && termsBesideWeakLabels(read, candidates)) {
      for (int index : candidates)
        if (isWeakValueSymbol(read.terms[index].atom)) {
          found = index;
          break;
        }
    } else {
      found = 0;
      while (found < end && !(read.terms[found].atom && isWeakValueSymbol(read.terms[found].atom))) ++found;
    }
    if (found == end) return expanded && !row.cycle;
    Symbol* weak = read.terms[found].atom;
    if (weakEquateCycles(weak) || weak->valueVisit) return false;
    LinearValue::Coefficient coefficient = read.terms[found].coefficient;
    if (!row.add(LinearValue::of(weak), -coefficient) || !row.add(linearValueOf(weak->valueExpression), coefficient))
      return false;
    expanded = true;
  }
  return false;
}

// A symbol's section and its value are written one after the other: the row read for
// the one serves the other while no symbol changes.
struct RunLastRow {
  const Symbol* symbol = nullptr;
  uint32_t generation = 0;
  uint32_t change = 0;
  bool expanded = false;
  LinearValue row;
};

bool rowReadingThroughWeak(Symbol* symbol, LinearValue& row) {
  if (!isPlacedByValue(symbol) || !symbol->valueExpression || symbol->valueVisit) return false;
  RunLastRow& last = runPart<RunLastRow>();
  SymbolVersions& versions = symbolVersions();
  if (last.symbol != symbol || last.generation != versions.generation() || last.change != versions.changeCount()) {
    last.expanded = expandRowThroughWeak(symbol, last.row);
    last.symbol = symbol;
    last.generation = versions.generation();
    last.change = versions.changeCount();
  }
  row = last.row;
  return last.expanded;
}

// The reading a symbol's row is written from: through the weak equates its value names
// (expandRowThroughWeak), else its own, a weak symbol's value taken here. False for a
// value that is no sum of terms.
bool rowReading(Symbol* symbol, LinearValue& row) {
  if (rowReadingThroughWeak(symbol, row)) return true;
  if (!isPlacedByValue(symbol) || !symbol->valueExpression || symbol->valueVisit) return false;
  row = ownReading(symbol);
  return row.status == LinearValue::kLinear;
}

// The section a written symbol belongs to: a label's own; for an equate, the section its
// value lies in and none for a number, whichever section was current on its line. A
// value that lies in no one section by its shape may still fold to a number (a function
// of an address in a placed section, a difference of two placed sections): it is a
// number then. Any other such value (a cycle, a value only a linker can form) keeps its
// line's section.
Section* homeSection(Symbol* symbol) {
  if (!isPlacedByValue(symbol)) return symbol->section;
  LinearValue row;
  if (rowReading(symbol, row)) {
    ValueUse use = useOf(row);
    if (use.kind == ValueUse::kNumber) return nullptr;
    if (use.kind == ValueUse::kOneTerm) {
      if (Section* section = termSection(use.term.atom)) return section;
      if (isDefinedWeakLabel(use.term.atom)) return use.term.atom->section;
    }
  } else {
    // What is no sum is taken node by node.
    ValuePlace place = symbolPlace(symbol);
    if (place.kind == ValuePlace::kSection) return place.section;
    if (place.kind == ValuePlace::kNumber) return nullptr;
  }
  if (!symbol->isWeak() && symbol->valueExpression && !symbol->valueVisit &&
      isConstantValue(symbol->valueExpression->evaluate()))
    return nullptr;
  return symbol->section;
}

// The value a symbol goes out with: an equate's as what it comes to, a number or one
// symbol plus a number (plab2 - 2 as plab2 + (-2)), wherever its line stands. So is an
// equate of another equate, through every link (`X .EQU E1` with `E1 .EQU plab2-1`),
// and one whose other terms are labels of sections placed at addresses, which are
// numbers (`rlab2 - (plab - tlab2)`).
OrbaExpression* outgoingValue(Symbol* symbol) {
  OrbaExpression* value = symbol->valueExpression;
  if (!value || !isPlacedByValue(symbol)) return value;
  LinearValue row;
  if (rowReading(symbol, row))
    if (OrbaExpression* plain = writtenForm(row)) return plain;
  return value;
}

// The offset of a value that reads S + constant with S the section's own base symbol:
// a label's value. False for any other shape, and for an offset that the store's
// unsigned 32-bit pair cannot hold as the converted sum would.
bool sectionOffsetValue(OrbaExpression* value, const Section* section, uint32_t* offset) {
  // The section's symbol alone goes out as its tree: only the sum becomes a pair.
  int64_t constant = 0;
  if (!section || !section->sectionSymbol || value->getKind() != EK_binary ||
      !sectionOffsetOfValue(value, section->sectionSymbol, constant))
    return false;
  if (constant < 0 || constant > static_cast<int64_t>(UINT32_MAX)) return false;
  *offset = static_cast<uint32_t>(constant);
  return true;
}

}  // namespace

bool ObjectFile::holdsOwnValue(Symbol* symbol) {
  SymbolRecord& record = recordOf(symbol);
  if (record.ownValue != SymbolRecord::kOwnValueUnknown) return record.ownValue == SymbolRecord::kOwnValue;
  auto fits = [](const OrbaExpression* number) {
    if (!number || (number->getKind() != EK_integer && number->getKind() != EK_string)) return false;
    bool tooLong = false;
    int64_t integer = stringToInteger(number, number->getKind(), tooLong);
    return !tooLong && integer >= INT32_MIN && integer <= static_cast<int64_t>(UINT32_MAX);
  };
  SymbolQuestionMemos::Use use(symbolQuestions);
  bool holds = false;
  // Measured in the form the symbol goes out in: a difference inside the chain may
  // leave one label plus a number.
  OrbaExpression* value = outgoingValue(symbol);
  // An external, places in two sections or a value that leads back to itself: none.
  ValuePlace place = symbolPlace(symbol);
  if (place.kind == ValuePlace::kNumber) {
    holds = fits(evaluateSymbolValue(symbol));
  } else if (place.kind == ValuePlace::kSection && value) {
    // As the conversion writes it: the number beside the one term of its record;
    // without one, the value itself.
    int64_t addend = 0;
    if (recordSymbolOf(value, 1, addend))
      holds = fits(TEInteger::create(addend));
    else
      holds = fits(evaluateSymbolValue(symbol));
  }
  record.ownValue = holds ? SymbolRecord::kOwnValue : SymbolRecord::kNoOwnValue;
  return holds;
}

ExprNode* ObjectFile::objectExpression(OrbaExpression* value, LineInfo* at) {
  if (!value) return nullptr;
  const LineInfo* previous = line;
  line = at;
  ExprNode* converted = value->toObject(this, true);
  line = const_cast<LineInfo*>(previous);
  return converted;
}

ExprNode* ObjectFile::symbolReference(ExprLibContext* context, Symbol* symbol) {
  ObjectFile* writer = activeWriter();
  if (!writer || !symbol) return nullptr;
  if (writer->namingLater_) {
    // The reference needs only the slot; the symbol itself is written once the value
    // that names it is converted.
    SymbolRecord& named = writer->reserveObjectSymbol(symbol);
    if (!named.emitted && !named.emitting) writer->namedLater_.push_back(symbol);
  } else {
    writer->emitObjectSymbol(symbol, 1);
  }
  SymbolRecord& record = writer->recordOf(symbol);
  if (!record.registered) return nullptr;
  ExprNode* node = nullptr;
  if (!objectNodeMade(context, objexpr_make_slot_ref(context, &node, record.slot, objectExprContext()))) return nullptr;
  return node;
}

const LineInfo* ObjectFile::conversionLine(const ObjectFile* writer) { return writer ? writer->line : nullptr; }

ObjectFile::SymbolRecord& ObjectFile::recordOf(Symbol* symbol) {
  uint32_t index = symbol->writerRecord;
  if (index != 0 && index <= symbolRecords_.size() && symbolRecords_[index - 1].symbol == symbol)
    return symbolRecords_[index - 1];
  SymbolRecord& record = symbolRecords_.emplace_back();
  record.symbol = symbol;
  symbol->writerRecord = static_cast<uint32_t>(symbolRecords_.size());
  return record;
}

ObjectFile::SymbolRecord& ObjectFile::reserveObjectSymbol(Symbol* symbol) {
  // An absolute file has no relocations: a reference in a section's contents to a
  // symbol that only a linker could resolve (an external, or a label of a section not
  // placed at an address) would silently stay 0.
  if (line && writingContents && orbaOptions()->absoluteMode) {
    const Section* home = homeSection(symbol);
    if (symbol->isExternal() || (home && !home->hasAddress)) errorHandler()->report(E_unresolved_expression, line);
  }
  SymbolRecord& record = recordOf(symbol);
  if (!record.registered) {
    ExprSlotRef slot = {0, nullptr};
    IosErrorCode error = IOS_ERR_INTERNAL;
    check(ios_entry_array_push(objectExprContext(), &slot, &error), error);
    record.slot = slot.index;
    record.registered = true;
  }
  return record;
}

void ObjectFile::emitObjectSymbol(Symbol* symbol, int flag) {
  bool force = flag != 0;
  bool reserved = recordOf(symbol).registered;
  SymbolRecord& record = reserveObjectSymbol(symbol);
  if (reserved && (!force || record.emitted)) return;
  if (record.emitted || record.emitting) return;

  if ((symbol->flags[1] & kNoObject) && !boundSetSymbol(symbol)) {
    record.emitted = true;
    return;
  }
  const RunSettings* options = orbaOptions();
  int32_t debugMode = options->debugInfoMode;
  bool localDebug = options->localDebugSymbols;
  if (symbol->definitionLine && symbol->definitionLine->controlState) {
    debugMode = symbol->definitionLine->controlState->debugKind;
    localDebug = symbol->definitionLine->controlState->localSymbolDebug;
  }

  if (symbol->flags[0] & kSuppressed) return;
  if ((symbol->flags[0] & kNeedsRelocatable) && !isRelocatableSymbol(symbol)) return;

  bool equate = writtenAsEquate(symbol);
  if (!(symbol->flags[0] & Symbol::kExternal) && !equate) {
    if (symbol->isGlobal() && debugMode == 1 && options->asmDebugInfo) {
      emitToObject(symbol, record, !symbol->isLocal(), symbol->valueExpression);
      return;
    }
    if (symbol->isLocal() && localDebug) {
      emitToObject(symbol, record, false, symbol->valueExpression);
      return;
    }
  }
  if (symbol->flags[0] & kGlobalKinds) {
    emitToObject(symbol, record, true, nullptr);
    return;
  }
  if (!symbol->isLocal()) {
    // Nothing defines it here and something refers to it: it is external.
    if (force) emitToObject(symbol, record, true, nullptr);
    return;
  }
  bool wanted = force;
  if (!equate && options->emitLocalSymbols && emittableLocalName(symbol->name)) wanted = true;
  // A local equate without a value of its own is left out: asking for local equates
  // changes only which symbols are listed, never the run's outcome.
  if (equate && options->emitLocalEqus && !wanted) wanted = holdsOwnValue(symbol);
  if (wanted) emitToObject(symbol, record, false, nullptr);
}

namespace {

// Whether no value can be written for the symbol, so that it is refused at its own line.
bool valueRefused(Symbol* symbol) {
  if (!symbol->valueExpression) return false;
  // A weak equate whose value leads back to itself: refused as each use is.
  if (weakEquateCycles(symbol)) return true;
  // A sum no one record carries, refused as the same value written in place is rather
  // than written as a place that loses a term, read from its own value.
  return isPlacedByValue(symbol) && useOf(ownReading(symbol)).kind == ValueUse::kMore;
}

}  // namespace

void ObjectFile::emitToObject(Symbol* symbol, SymbolRecord& record, bool global, OrbaExpression* debugValue) {
  if (record.emitted || record.emitting) return;
  SymbolQuestionMemos::Use use(symbolQuestions);
  record.emitting = true;
  IosErrorCode error = IOS_ERR_INTERNAL;
  IosHandle scope = global ? globalScope_ : localScope_;
  IosHandle handle = {0, 0};
  check(ios_symbol_create_with_slot(fileId, scope, {record.slot, objectExprContext()}, &handle, &error), error);
  if (debugValue && module[2] > 0) emitDebugVariable(symbol, debugValue, handle.object_id);
  symbol->objectSymbolId = handle.object_id;

  check(ios_symbol_set_name(handle, {fileId, addSymbolName(symbol->name)}, &error), error);
  check(ios_symbol_init_other(handle, &error), error);
  if (symbol->hasWeakBinding()) check(ios_symbol_set_weak(handle, &error), error);

  bool alias = (symbol->flags[1] & kAlias) && symbol->valueExpression && symbol->valueExpression->getSymbol();
  PendingSymbol pending{symbol, handle, alias ? PendingSymbol::kTarget : PendingSymbol::kValue};
  if (askedLater_ == symbol) {
    askedLater_ = nullptr;
    pendingSymbols_.push_back(pending);
    return;
  }
  size_t outer = pendingSymbols_.size();
  pendingSymbols_.push_back(pending);
  completePendingSymbols(outer);
}

void ObjectFile::askLater(Symbol* symbol) {
  askedLater_ = symbol;
  emitObjectSymbol(symbol, 1);
  askedLater_ = nullptr;
}

void ObjectFile::completePendingSymbols(size_t outer) {
  // Each symbol goes through its stages as the calls of a recursion would, one call
  // per link, in the same order: store symbols are made in the order in which they
  // are first named, and a symbol is complete before the one whose value names it.
  // A symbol that is asked for here (askLater) only joins the stack.
  while (pendingSymbols_.size() > outer) {
    size_t index = pendingSymbols_.size() - 1;
    PendingSymbol& pending = pendingSymbols_[index];
    switch (pending.stage) {
      case PendingSymbol::kTarget:
        // The alias names its target in the object file too, so the target goes first.
        pending.stage = PendingSymbol::kValue;
        // An alias refused a value names no target: its one E139 is its own, as the
        // value written in place in one equate gives.
        if (!valueRefused(pending.symbol)) askLater(pending.symbol->valueExpression->getSymbol());
        break;
      case PendingSymbol::kValue: {
        PendingSymbol current = pending;
        current.stage = PendingSymbol::kNamed;
        convertSymbolValue(current);
        pendingSymbols_[index] = current;
        break;
      }
      case PendingSymbol::kNamed:
        if (pending.nextNamed < namedLater_.size()) {
          askLater(namedLater_[pending.nextNamed++]);
          break;
        }
        pending.stage = PendingSymbol::kComplete;
        break;
      case PendingSymbol::kComplete: {
        PendingSymbol done = pending;
        pendingSymbols_.pop_back();
        namedLater_.resize(done.firstNamed);
        finishObjectSymbol(done);
        break;
      }
    }
  }
}

void ObjectFile::convertSymbolValue(PendingSymbol& pending) {
  Symbol* symbol = pending.symbol;
  IosErrorCode error = IOS_ERR_INTERNAL;
  if (pending.symbol->flags[1] & kAlias) {
    // The call graph folds calls recorded under the alias into its target.
    Symbol* aliased = symbol->valueExpression ? symbol->valueExpression->getSymbol() : nullptr;
    if (aliased && aliased->objectSymbolId != 0)
      check(ios_alias_add_record(fileId, pending.handle, {fileId, aliased->objectSymbolId}, &error), error);
  }
  pending.firstNamed = pending.nextNamed = static_cast<uint32_t>(namedLater_.size());
  bool outerNaming = namingLater_;
  namingLater_ = true;
  // The value may be converted inside the conversion of a reference that names the
  // symbol: it is a symbol table entry, not more contents.
  ContentsScope entry(*this, false);
  Section* section = homeSection(symbol);
  bool holdsSectionOffset = false;
  uint32_t sectionOffset = 0;
  ExprNode* converted = nullptr;
  if (valueRefused(symbol)) {
    errorHandler()->report(E_invalid_object_expression, symbol->definitionLine);
    section = nullptr;
    converted = objectInteger(0);
  } else if (symbol->valueExpression) {
    OrbaExpression* value = outgoingValue(symbol);
    bool equate = writtenAsEquate(symbol);
    // A number lies in no section, wherever the equate's line stands.
    if (value != symbol->valueExpression && value->getKind() == EK_integer) section = nullptr;
    // The record's term decides the section: an equate lies where its term does (none
    // for an external, which no row can hold), any other symbol where its own section
    // symbol puts it.
    int64_t addend = 0;
    Symbol* named = recordSymbolOf(value, equate ? 1 : 0, addend);
    if (named && (equate || termSection(named))) section = named->section;
    if (!section || section == placeholderSection()) {
      OrbaExpression* simplified = value->evaluate();
      if (simplified && isConstantValue(simplified)) {
        value = simplified;
      } else {
        errorHandler()->report(E_invalid_object_expression, symbol->definitionLine);
        value = TEInteger::create(0);
      }
      named = nullptr;
    }
    // A value written as its record's symbol plus a number goes out as it stands: the
    // general conversion would put the same sum together again, with new expressions
    // per label. When the symbol is the section's own the store keeps just the section
    // and the offset.
    bool relocationBase = named && writesSymbolPlus(value, named, addend);
    // Only a section with contents reaches the store, and with it the address slot it
    // shares with its base symbol: the pair is then the sum the conversion would make.
    if (relocationBase && !equate && section && section != placeholderSection() &&
        (section->objectHandle[1] != 0 || !section->holdsNothing()) &&
        sectionOffsetValue(value, section, &sectionOffset)) {
      holdsSectionOffset = true;
    } else if (relocationBase) {
      converted = objectExpression(value, symbol->definitionLine);
      if (!converted) {
        errorHandler()->report(E_invalid_object_expression, symbol->definitionLine);
        converted = objectInteger(0);
      }
    } else {
      converted = emitExpressionValue(value, *this, symbol->definitionLine, equate ? 1 : 0);
    }
  }
  namingLater_ = outerNaming;
  pending.section = section;
  pending.holdsSectionOffset = holdsSectionOffset;
  pending.sectionOffset = sectionOffset;
  pending.converted = converted;
}

void ObjectFile::finishObjectSymbol(PendingSymbol& pending) {
  Symbol* symbol = pending.symbol;
  SymbolRecord& record = recordOf(symbol);
  IosHandle handle = pending.handle;
  Section* section = pending.section;
  bool holdsSectionOffset = pending.holdsSectionOffset;
  uint32_t sectionOffset = pending.sectionOffset;
  IosErrorCode error = IOS_ERR_INTERNAL;
  if (symbol->valueExpression && !holdsSectionOffset) {
    ExprNode* converted = pending.converted;
    if (writtenAsEquate(symbol) && converted && converted->kind != EXPR_VALUE)
      equateValues_.emplace_back(symbol, handle);
    int failed = ios_symbol_set_value_expr(handle, converted, &error);
    expr_release(converted);
    check(failed, error);
  }

  if (section && section != placeholderSection()) {
    writeSection(section);
    if (section->objectHandle[1] != 0) {
      check(ios_symbol_set_section(handle, {section->objectHandle[0], section->objectHandle[1]}, &error), error);
      check(ios_symbol_set_section_number(handle, section->number, &error), error);
      check(ios_symbol_set_mau(handle, static_cast<uint32_t>(section->mauBits), &error), error);
    }
  }
  if (holdsSectionOffset) check(ios_symbol_set_section_offset(handle, sectionOffset, &error), error);

  if (symbol->sizeExpression) {
    OrbaExpression* size = symbol->sizeExpression->evaluate();
    if (!size || size->isError() || size->getKind() != EK_integer)
      errorHandler()->report(E_invalid_symbol_size, symbol->definitionLine);
    else
      check(ios_symbol_set_size(handle, static_cast<uint32_t>(size->getInteger()), &error), error);
  }

  if (symbol->type != Symbol::kNoType) {
    check(ios_symbol_set_type(handle, static_cast<uint32_t>(symbol->type), &error), error);
  } else if (symbol->section && !writtenAsEquate(symbol) && !(symbol->flags[0] & Symbol::kExternal) &&
             !(symbol->flags[1] & kNoType)) {
    const Section::SectionFlags& flags = symbol->section->flags;
    if (flags.isCode())
      check(ios_symbol_set_type(handle, Symbol::kFunc, &error), error);
    else if (flags.isData() && !flags.isDebug())
      check(ios_symbol_set_type(handle, Symbol::kObject, &error), error);
  }
  record.emitting = false;
  record.emitted = true;
}

void ObjectFile::emitDebugVariable(Symbol* symbol, OrbaExpression* value, uint32_t /*storeSymbolId*/) {
  IosErrorCode error = IOS_ERR_INTERNAL;
  IosDebugHandle variable = {0, 0, 0};
  check(ios_module_add_variable({module[0], module[1], module[2]}, &variable, &error), error);
  check(ios_variable_set_name(variable, {fileId, addSymbolName(symbol->name)}, &error), error);
  Section* section = homeSection(symbol);
  if (section && section != placeholderSection()) {
    uint32_t word = (static_cast<uint32_t>(section->mauBits) << 4) | (section->number & 0xF);
    check(ios_variable_set_value(variable, word, &error), error);
  }
  if (symbol->isEquate())
    check(ios_variable_set_kind16(variable, &error), error);
  else
    check(ios_variable_set_kind32(variable, &error), error);
  if (value) {
    ContentsScope record(*this, false);
    ExprNode* converted = emitExpressionValue(value, *this, symbol->definitionLine, 0);
    int failed = ios_variable_set_expression(variable, converted, &error);
    expr_release(converted);
    check(failed, error);
  }
}

uint32_t ObjectFile::addSymbolName(const char* name) {
  // A symbol's name is interned for the whole run, longer than the store file lives:
  // the store refers to it instead of copying it.
  IosErrorCode error = IOS_ERR_INTERNAL;
  IosHandle string = {0, 0};
  check(ios_strtab_add_borrowed(fileId, name ? name : "", &string, &error), error);
  return string.object_id;
}

uint32_t ObjectFile::addString(const char* text) {
  IosErrorCode error = IOS_ERR_INTERNAL;
  IosHandle string = {0, 0};
  check(ios_strtab_add(fileId, text, &string, &error), error);
  return string.object_id;
}

void ObjectFile::checkEquateValues() {
  // As the producer reads a symbol's value: an integer, or one relocatable term and a
  // constant once the symbols it names stand for their values.
  for (auto& [symbol, handle] : equateValues_) {
    ExprNode* location = nullptr;
    if (ios_symbol_get_section_expr(handle, &location, nullptr) != 0 || location == nullptr) continue;
    if (location->kind == EXPR_VALUE &&
        (location->value_type == EXPR_TYPE_SIGNED || location->value_type == EXPR_TYPE_UNSIGNED))
      continue;
    ElfReference reference{};
    int64_t constant = 0;
    bool holds = elfw_build_relocation(location, &reference, &constant, true) == 0;
    if (!holds) errorHandler()->report(E_invalid_object_expression, symbol->definitionLine);
    IosErrorCode error = IOS_ERR_INTERNAL;
    ExprSlotRef slot = {0, nullptr};
    check(ios_symbol_get_slot(handle, &slot, &error), error);
    if (holds) {
      // The slot keeps the term and the constant its value came to. The equates are
      // checked after those their values name, so an equate of a long chain reads
      // the sum of the link before it rather than the rest of the chain again, which
      // the producer would read once per symbol too. A value without a term stays as
      // it is: a plain number in the slot would make the symbol absolute.
      if (reference.slot_index == 0) continue;
      ExprLibContext* context = objectExprContext();
      ExprNode* term = nullptr;
      if (!objectNodeMade(context, objexpr_make_slot_ref(context, &term, reference.slot_index,
                                                         reference.slot_context)))
        continue;
      ExprNode* sum = objectTake(OBJ_add, {term, objectInteger(constant)});
      int failed = ios_location_set(slot, sum, &error);
      expr_release(sum);
      check(failed, error);
      continue;
    }
    // The slot gives up the value it held for the 0.
    ExprNode* zero = objectInteger(0);
    int failed = ios_location_set(slot, zero, &error);
    expr_release(zero);
    check(failed, error);
  }
  equateValues_.clear();
}
