/*
 * Gives out names for labels the assembler makes, defines them as symbols and keeps source lines
 * from using the same spelling. One counter per run feeds the names: writing a name takes the
 * number and steps the counter down. The label is then defined in the current scope, given its
 * line's section and placed there as a node. Names for kept equates are numbered apart from this,
 * by how many equates have one.
 */
#include "flow/TempLabels.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/OrbaState.h"
#include "flow/FLabel.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "flow/SymbolTable.h"
#include "util/ErrorHandler.h"
#include "util/LineInfo.h"
#include "util/StringBuffer.h"
#include "util/RunState.h"

namespace {

// Shared with generic instruction expansion, which numbers its labels the same way.
struct TempLabelCounter {
  unsigned long tempLabelCounter = 4294967295UL;
  bool takenEarly = false;
};
TempLabelCounter& tempLabelCounterState() { return runPart<TempLabelCounter>(); }

}  // namespace

void writeTempLabelName(char* out) {
  unsigned long number = tempLabelCounterState().tempLabelCounter--;
  char digits[24];
  int count = 0;
  do {
    // Digits come out lowest first, so 120 is stored as 0, 2, 1 and the loop below copies them
    // from the back. The do-while gives a zero its one digit.
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  char* p = out;
  *p++ = '_';
  *p++ = '_';
  *p++ = 'T';
  while (count > 0) *p++ = digits[--count];
  *p = '\0';
}

const char* makeTempLabelName() {
  char name[kTempLabelNameRoom];
  writeTempLabelName(name);
  return stringBuffer()->intern(name);
}

void noteSymbolName(const char* name) {
  // The names compare ignoring letter case, so the letter counts in either case.
  if (!name || name[0] != '_' || name[1] != '_' || (name[2] != 'T' && name[2] != 't')) return;
  // The counter runs down, so numbers at or below it are still to come: with it at 4294967290,
  // __T4294967295 passes as already given out, while __T7 sets the flag for the rest of the run.
  TempLabelCounter& state = tempLabelCounterState();
  if (state.takenEarly) return;
  const char* digits = name + 3;
  if (*digits < '0' || *digits > '9') return;
  unsigned long long number = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return;
    // A number longer than any given out is no generated label's.
    if (p - digits >= 10) return;
    number = number * 10 + static_cast<unsigned long long>(*p - '0');
  }
  // A leading zero spells no name that is given out; counting it keeps the answer safe.
  if (number <= state.tempLabelCounter || digits[0] == '0') state.takenEarly = true;
}

bool isTempLabelName(const char* name) {
  if (!name || name[0] != '_' || name[1] != '_' || (name[2] != 'T' && name[2] != 't')) return false;
  const char* digits = name + 3;
  if (*digits < '0' || *digits > '9') return false;
  while (*digits >= '0' && *digits <= '9') ++digits;
  return *digits == '\0';
}

namespace {

struct KeptValueNames {
  std::unordered_map<const Symbol*, const char*> names;
  std::unordered_map<std::string_view, Symbol*> equates;  // by the interned names above
};

}  // namespace

const char* keptValueName(Symbol* kept) {
  KeptValueNames& run = runPart<KeptValueNames>();
  auto [place, added] = run.names.try_emplace(kept, nullptr);
  if (!added) return place->second;
  // The new entry is in names already but not yet in equates, so the count starts at one: the
  // first equate gets __T01, the tenth __T010.
  const std::string name = "__T0" + std::to_string(run.equates.size() + 1);
  place->second = stringBuffer()->intern(name.c_str());
  // The key is a view of the interned text, not a copy, so that text must outlive the map.
  run.equates.emplace(place->second, kept);
  return place->second;
}

Symbol* keptValueNamed(const char* name, const LineInfo* line) {
  // Asked of every name a line references: the spelling is looked at before the line.
  if (!name || name[0] != '_' || name[1] != '_' || name[2] != 'T' || name[3] != '0' || !line || line->variant() < 0)
    return nullptr;
  const auto& equates = runPart<KeptValueNames>().equates;
  const auto found = equates.find(name);
  return found == equates.end() ? nullptr : found->second;
}

bool refuseTempLabelName(const char* name, const LineInfo* line) {
  // Only a line with a variant of zero or more is let through; a null line is treated like source.
  if ((line && line->variant() >= 0) || !isTempLabelName(name)) return false;
  std::string text = std::string("\"") + name + "\" is reserved for labels the assembler generates";
  errorHandler()->report(E_error, line, text.c_str());
  return true;
}

bool tempLabelNameTakenEarly() { return tempLabelCounterState().takenEarly; }

unsigned long* freeTempLabelNumber() {
  TempLabelCounter& state = tempLabelCounterState();
  // The caller must step the number down itself for each name it takes, or the next name repeats
  // it.
  return state.takenEarly ? nullptr : &state.tempLabelCounter;
}

unsigned long nextTempLabelNumber() { return tempLabelCounterState().tempLabelCounter; }

void setNextTempLabelNumber(unsigned long number) { tempLabelCounterState().tempLabelCounter = number; }

Symbol* defineTempLabel(const char* name, LineInfo* line) {
  SymbolTable::LocalSymbolTable* scope = symbolTable()->current;
  if (!scope) return nullptr;
  Symbol* symbol = scope->defineSymbol(name, line);
  if (symbol && line) {
    symbol->section = line->section;
    noteSymbolValueChange(symbol);
  }
  return symbol;
}

Symbol* makeGeneratedLabel(LineInfo* line) {
  Symbol* symbol = defineTempLabel(makeTempLabelName(), line);
  if (!symbol) return nullptr;
  symbol->flags[0] = static_cast<uint8_t>((symbol->flags[0] | Symbol::kInternal) & ~Symbol::kGlobal);
  symbol->flags[1] |= Symbol::kLocal;
  noteSymbolValueChange(symbol);
  // Without a line or a section the symbol is still returned, but no node places it.
  if (line && line->section) line->section->addNode(new FLabel(line, symbol), true);
  return symbol;
}

Symbol* makeLocationCounterLabel(LineInfo* line) {
  Symbol* symbol = makeGeneratedLabel(line);
  if (symbol) symbol->addReference(line);
  return symbol;
}
