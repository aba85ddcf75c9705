/*
 * Keeps the assembler's symbols in scopes that nest: a lookup starts in one scope and goes outward
 * through the enclosing ones, while a new symbol is entered in the scope that was asked. Two kinds
 * of label definition reach the scopes late, the deferred ones and the left-out ones. Lookups,
 * definitions and references therefore enter those labels before they probe, and the methods with
 * Entered in their names rely on their caller for that. Symbols and scope records share Symbol's
 * allocator, so teardown and reset must run their destructors before the pool is destroyed.
 */
#include "flow/SymbolTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "util/ErrorHandler.h"
#include "util/RunSettings.h"
#include "util/OrbaState.h"
#include "flow/FLabel.h"
#include "flow/Section.h"
#include "flow/Symbol.h"
#include "util/LineInfo.h"
#include "util/MemoryPools.h"
#include "util/StringBuffer.h"

size_t SymbolTable::NameHash::operator()(const char* name) const { return SymbolNames::hashName(name); }

bool SymbolTable::NameEqual::operator()(const char* a, const char* b) const {
  return SymbolNames::sameName(a, b, exact);
}

void* SymbolTable::allocateNode(size_t size) { return Symbol::operator new(size); }

void SymbolTable::freeNode(void* block, size_t size) { Symbol::operator delete(block, size); }

// The flag is read once, when a scope is made. A scope made exact stays exact, while one made
// without it still follows the current caseSensitive option through sameName.
SymbolTable::NameEqual SymbolTable::nameEqual() {
  NameEqual equal;
  equal.exact = orbaOptions()->caseSensitiveFast;
  return equal;
}

// Maps start without buckets: most scopes hold a handful of names, and the module
// scope grows by doubling as the source fills it.
SymbolTable::LocalSymbolTable::LocalSymbolTable(SymbolTable* owner, uint16_t scopeId,
                                                LocalSymbolTable* enclosing)
    : owner(owner),
      scopeId(scopeId),
      enclosing(enclosing),
      symbols(nameEqual().exact),
      localLabelCounts(0, NameHash(), nameEqual()) {}

void* SymbolTable::LocalSymbolTable::operator new(size_t size) noexcept {
  return Symbol::operator new(size);
}

void SymbolTable::LocalSymbolTable::operator delete(void* block, size_t size) {
  Symbol::operator delete(block, size);
}

// The late labels come first: a held label of this scope would otherwise be missed, and an outer
// symbol of the same name returned in its place.
Symbol* SymbolTable::LocalSymbolTable::lookup(const char* name) const {
  owner->enterDeferredLabels();
  owner->enterLeftOutLabels(name);
  // This scope is searched first: the symbol it found or entered last, named again, is
  // the answer without a hash.
  if (Symbol* recent = symbols.recentNamed(name)) return recent;
  return lookupEntered(name, SymbolNames::hashName(name));
}

// The hash must be the one hashName gives for this name, since it selects the slot in every scope
// searched.
Symbol* SymbolTable::LocalSymbolTable::lookup(const char* name, uint32_t hash) const {
  owner->enterDeferredLabels();
  owner->enterLeftOutLabels(name);
  return lookupEntered(name, hash);
}

// An inner symbol hides an outer one of the same name. One hash serves all the scopes because it
// does not depend on their case rules.
Symbol* SymbolTable::LocalSymbolTable::lookupEntered(const char* name, uint32_t hash) const {
  for (const LocalSymbolTable* scope = this; scope; scope = scope->enclosing)
    if (Symbol* symbol = scope->symbols.find(name, hash)) return symbol;
  return nullptr;
}

uint32_t SymbolTable::LocalSymbolTable::localLabelCount(const char* digits) const {
  owner->enterDeferredLabels();
  auto found = localLabelCounts.find(digits);
  return found == localLabelCounts.end() ? 0 : found->second;
}

// Only this scope is probed, so a definition here hides an outer symbol of the same name. Null
// means that the definition was refused and reported, or that no symbol could be created.
Symbol* SymbolTable::LocalSymbolTable::defineSymbol(const char* name, LineInfo* line, bool interned) {
  owner->enterDeferredLabels();
  owner->enterLeftOutLabels(name);
  bool numberedLocal = std::isdigit(static_cast<unsigned char>(name[0]));
  std::string localName;
  if (numberedLocal) {
    auto counter = localLabelCounts.find(name);
    if (counter == localLabelCounts.end())
      counter = localLabelCounts.emplace(stringBuffer()->intern(name), 0);
    // Raised before use, so the first definition is number 1. The second definition of "7" becomes
    // "__NL000002_7".
    uint32_t definition = ++counter->second;
    // Each definition gets a name of its own that no source name can spell.
    int length = static_cast<int>(std::char_traits<char>::length(name));
    // The prefix, at most ten digits, the underscore and the terminator need 16 bytes beside the
    // label's own text, so 32 leaves room for any count.
    localName.resize(32 + static_cast<size_t>(length));
    int written = std::snprintf(localName.data(), localName.size(), "__NL%06u_%*.*s", definition,
                                length, length, name);
    localName.resize(static_cast<size_t>(written));
    // The name now points into a local buffer that ends with this call, so it must be interned
    // before a symbol keeps it.
    name = localName.c_str();
    interned = false;
  }

  // One probe finds the name or the slot a new symbol takes.
  SymbolNames::Probe probe = symbols.probeForInsert(name, SymbolNames::hashName(name));
  if (Symbol* symbol = probe.found) {
    if (symbol->isDefined()) {
      if (symbol->isSpecialFunctionRegister()) {
        const char* fileName =
            line ? sourceFileName(static_cast<int32_t>(line->sourceFile)) : nullptr;
        errorHandler()->reportWithoutLocation(E_sfr_defined_symbol, fileName ? fileName : "",
                                              line ? line->lineNumberSigned() : -1, name);
      } else {
        int earlier = symbol->definitionLine ? symbol->definitionLine->lineNumberSigned() : 0;
        errorHandler()->report(E_multiple_defined_symbol, line, name, earlier);
      }
      return nullptr;
    }
    if (symbol->isExternal()) {
      errorHandler()->report(E_symbol_defined_external, line, name);
      return nullptr;
    }
    // The symbol was declared or referenced earlier. Its other flags stay, so a binding given
    // before the definition still holds.
    symbol->flags[0] |= Symbol::kDefined;
    symbol->setDefinitionLine(line);
    noteSymbolValueChange(symbol);
    return symbol;
  }

  // Scope ids above 32767 turn negative here: 40000 is kept as -25536, and casting back to
  // uint16_t, as the symbol checks do, gives 40000 again.
  Symbol* symbol = Symbol::create(interned ? name : stringBuffer()->intern(name), static_cast<int16_t>(scopeId));
  if (!symbol) return nullptr;
  symbol->flags[0] |= Symbol::kDefined;
  if (numberedLocal) symbol->flags[0] |= Symbol::kInternal;
  symbol->setDefinitionLine(line);
  symbols.insert(probe, symbol);
  return symbol;
}

// Makes no check for an earlier symbol, so the caller must know that the name is not in this scope
// yet.
Symbol* SymbolTable::LocalSymbolTable::defineNewSymbol(const char* name, LineInfo* line) {
  owner->enterDeferredLabels();
  owner->enterLeftOutLabels(name);
  Symbol* symbol = Symbol::create(stringBuffer()->intern(name), static_cast<int16_t>(scopeId));
  if (!symbol) return nullptr;
  symbol->flags[0] |= Symbol::kDefined;
  symbol->setDefinitionLine(line);
  symbols.add(symbol);
  return symbol;
}

// Unlike defineSymbol, this also accepts a symbol of an enclosing scope and reports no second
// definition: a symbol already defined comes back unchanged.
Symbol* SymbolTable::LocalSymbolTable::defineUnlessDefined(const char* name, LineInfo* line) {
  owner->enterDeferredLabels();
  owner->enterLeftOutLabels(name);
  return defineUnlessDefinedEntered(name, line);
}

Symbol* SymbolTable::LocalSymbolTable::defineUnlessDefinedEntered(const char* name, LineInfo* line) {
  SymbolNames::Probe probe = symbols.probeForInsert(name, SymbolNames::hashName(name));
  Symbol* symbol = probe.found;
  // The probe has covered this scope, so the search goes on one level out. It enters nothing here,
  // which keeps the probe's slot good for the insert below.
  if (!symbol && enclosing) symbol = enclosing->lookupEntered(name, probe.hash);
  if (symbol) {
    if (!symbol->isDefined()) {
      symbol->flags[0] |= Symbol::kDefined;
      symbol->setDefinitionLine(line);
      noteSymbolValueChange(symbol);
    }
    return symbol;
  }
  symbol = Symbol::create(stringBuffer()->intern(name), static_cast<int16_t>(scopeId));
  if (!symbol) return nullptr;
  symbol->flags[0] |= Symbol::kDefined;
  symbol->setDefinitionLine(line);
  symbols.insert(probe, symbol);
  return symbol;
}

SymbolTable::SymbolIter::SymbolIter(const SymbolTable& table) : scopes_(table.scopes) {}

void SymbolTable::SymbolIter::start() const {
  started_ = true;
  scope_ = scopes_.begin();
  enterScope();
  skipEmptyScopes();
}

void SymbolTable::SymbolIter::enterScope() const {
  entry_ = 0;
  // The size is taken on entering the scope, so symbols added to it during the walk are not
  // visited.
  scopeEnd_ = scope_ == scopes_.end() ? 0 : scope_->second->symbols.size();
}

// Leaves the walk on a symbol or at the end. With scopes of 2, 0 and 1 symbols, the step past the
// second symbol lands on the third scope's only one.
void SymbolTable::SymbolIter::skipEmptyScopes() const {
  while (scope_ != scopes_.end() && entry_ >= scopeEnd_) {
    ++scope_;
    enterScope();
  }
}

void SymbolTable::SymbolIter::first() { start(); }

// On a walk not yet started, isDone starts it and the step then passes the first symbol, so read
// current() before calling this.
void SymbolTable::SymbolIter::next() {
  if (isDone()) return;
  ++entry_;
  skipEmptyScopes();
}

bool SymbolTable::SymbolIter::isDone() const {
  if (!started_) start();
  return scope_ == scopes_.end();
}

Symbol* SymbolTable::SymbolIter::current() const {
  return isDone() ? nullptr : scope_->second->symbols.symbols()[entry_];
}

// The name maps take their case flag from the options, so the options come first.
SymbolTable::SymbolTable() { makeModuleScope(); }

SymbolTable::~SymbolTable() { discardScopes(false); }

void SymbolTable::makeModuleScope() {
  currentScope = 0;
  current = new LocalSymbolTable(this, 0, nullptr);
  scopes[0] = current;
}

void SymbolTable::discardScopes(bool poolIsGoing) {
  // Each symbol sits in one scope. When the pool goes, it takes the records' memory;
  // only what they own on the heap is released here.
  for (const auto& scope : scopes) {
    for (Symbol* symbol : scope.second->symbols.symbols()) {
      if (poolIsGoing) symbol->~Symbol();
      else delete symbol;
    }
    // The scope's index is on the heap: the scope is taken down while its pool is
    // still there.
    delete scope.second;
  }
  scopes.clear();
  current = nullptr;
}

void SymbolTable::deferLabelDefinition(const char* name, LineInfo* line) {
  // The held labels all belong to one scope. Those of the previous scope must be entered before
  // deferredScope_ changes, as it decides where they go.
  if (current != deferredScope_) {
    enterDeferredLabels();
    deferredScope_ = current;
  }
  heldLabels_.add(name, line);
}

void SymbolTable::enterDeferredLabelsNow() {
  // Taken out first: entering a label goes through the scope, which asks for this.
  HeldLabels labels(std::move(heldLabels_));
  heldLabels_ = HeldLabels();
  labels.takeAll(
      [this](const char* name, LineInfo* line, uint32_t) { deferredScope_->defineUnlessDefinedEntered(name, line); });
}

void SymbolTable::enterLeftOutLabelsNow(const char* name) {
  // Entering a label names it again.
  if (enteringLeftOut_) return;
  std::vector<LeftOutLabels::Label> labels = leftOutLabels_.takeNamed(name);
  if (labels.empty()) return;
  // defineSymbol asks for left-out labels again; the flag makes that nested call return at once.
  enteringLeftOut_ = true;
  for (const LeftOutLabels::Label& label : labels) {
    auto* scope = static_cast<LocalSymbolTable*>(label.place.scope);
    // A second definition in the scope was an error at a line whose diagnostics are
    // never printed: the symbol is the first one's.
    if (scope->symbols.find(label.name.c_str())) continue;
    Symbol* symbol = scope->defineSymbol(label.name.c_str(), label.line);
    if (!symbol) continue;
    applyLabelTraits(*symbol, label.place.section, label.place.traits);
    Symbol* anchor = label.place.anchor;
    if (anchor->valueExpression) {
      symbol->valueExpression = anchor->valueExpression;
      symbol->layoutBlock = anchor->layoutBlock;
      noteSymbolValueChange(symbol);
    }
    // Listed under its anchor whether or not the anchor had a value to pass on.
    labelsBeside_[anchor].push_back(symbol);
  }
  enteringLeftOut_ = false;
}

// A name found in no scope becomes an undefined symbol of the current scope. The name is not
// interned here, so it has to be interned text already.
Symbol* SymbolTable::referenceSymbol(const char* name, LineInfo* line) {
  enterDeferredLabels();
  enterLeftOutLabels(name);
  // The current scope is probed first, as lookup would, and its probe keeps the slot
  // for a new symbol.
  SymbolNames::Probe probe = current->symbols.probeForInsert(name, SymbolNames::hashName(name));
  Symbol* symbol = probe.found;
  if (!symbol && current->enclosing) symbol = current->enclosing->lookupEntered(name, probe.hash);
  if (!symbol) {
    symbol = Symbol::create(name, static_cast<int16_t>(current->scopeId));
    current->symbols.insert(probe, symbol);
  }
  referenceFound(symbol, line);
  return symbol;
}

void SymbolTable::referenceFound(Symbol* symbol, LineInfo* line) {
  symbol->flags[1] |= Symbol::kUsed;
  symbol->addReference(line);
  // A reference without a line or section counts as a program reference. The two flags add up, so
  // a symbol can carry both.
  bool debugSection = line && line->section && line->section->flags.isDebug();
  symbol->flags[2] |= debugSection ? Symbol::kDebugReferenced : Symbol::kProgramReferenced;
}

uint32_t SymbolTable::localLabelCount(const char* digits) const {
  const_cast<SymbolTable*>(this)->enterDeferredLabels();
  return current ? current->localLabelCount(digits) : 0;
}

SymbolTable::LocalSymbolTable* SymbolTable::openScope(uint16_t scopeId) {
  enterDeferredLabels();
  LocalSymbolTable*& scope = scopes[scopeId];
  // An id seen before gives back its old scope, symbols included, and keeps its first enclosing
  // scope; closeScope then returns there, wherever it was reopened from.
  if (!scope) scope = new LocalSymbolTable(this, scopeId, current);
  current = scope;
  currentScope = scopeId;
  return scope;
}

void SymbolTable::closeScope() {
  enterDeferredLabels();
  // The module scope encloses all others and is never closed.
  if (!current || !current->enclosing) return;
  current = current->enclosing;
  currentScope = current->scopeId;
}

void SymbolTable::reset() {
  // The labels held back would be discarded with everything else.
  heldLabels_ = HeldLabels();
  // These records point to scopes and symbols that are about to go, so they are dropped first.
  leftOutLabels_.clear();
  labelsBeside_.clear();
  deferredScope_ = nullptr;
  discardScopes(true);
  MemoryPools& pools = MemoryPools::instance();
  if (MemPool* old = pools.find("Symbol")) pools.destroyRegistered(old);
  // The new pool must be in place before makeModuleScope, whose scope record comes from Symbol's
  // allocator.
  symbolPool() = pools.registerPool("Symbol", &symbolPool());
  makeModuleScope();
}
