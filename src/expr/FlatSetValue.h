// The value a .SET stores: one symbol plus a number kept flat, however the line
// reaches it, so that a counter over a label never deepens.
#pragma once

#include <cstdint>

class OrbaExpression;
struct LineInfo;

// A .SET value that names its own symbol takes a copy of the value before in its place
// (makeSymbolReference), so a counter `P .SET P+4` over a label would grow one level at
// every update, past the parser's bound at the 256th. A sum or difference of numbers
// that names one symbol once, taken once, is that symbol plus a number: it comes back
// as `symbol + number` (`symbol - number`, `symbol`), or as `number + symbol` where the
// value begins with a number, so that its memory class and unit, which its first
// operand gives, stay what they were. A local equate of a number (`SIZE .EQU 4`) counts
// as that number, except in front. A sum that names a symbol more than once, whatever
// the symbol stands for (`P .SET P+SZ` with `SZ .EQU L2-L`), keeps each symbol once
// times its count after the leftmost leaf (`base + SZ*300`), so that such a counter
// keeps one depth too, as long as it names at most kKeptSetDepth symbols: a sum of
// more is not made anew at each update, which would cost its length each time, but
// deepens until keptSetValue keeps it. Any other value, and one that is not nested
// (written flat already), comes back as it is. New nodes come from the pool in force.
OrbaExpression* flatSetValue(OrbaExpression* value);

// A counter that adds different terms at each update (`T .SET T+(f1_e-f1)`, then f2 and
// so on) has no flat form of bounded size: its value holds every term. Nor has one whose
// step is no plain sum (`P .SET P+@his(X)`, `P .SET P|0`, `P .SET P+"a"`, `P .SET ~P`):
// its value holds an operator per update. Copied in place at each reference, either
// would deepen by a level per update, past the parser's bound, and cost its whole length
// to copy. Where a value is deeper than kKeptSetDepth, whatever its operators, it goes
// into an equate of its own that no source names (made here, in no table, from the pools
// in force) and the .SET stores a reference to that equate: the next update names the
// equate, one leaf, and adds its step beside it. So does a value that holds an operator
// under two parents (a counter that names itself twice, `P .SET @his(P)+@his(P)`, whose
// copies in place share the operators of the value before): kept in place, each walk
// of a use would enter those copies as one tree, where the same .EQU chain's walks
// keep an answer per equate. From then on each update whose value has an operator over
// an operator and names such an equate is kept so as well, so that the counter is a
// chain of equates, one per update, and costs what the same .EQU chain costs, read once
// or at every update. The equate is read through as any equate is, so
// that every use sees what the same .EQU chain gives (value, bytes, records, message),
// measured at the final layout. Any other value comes back as it is. `name` and `scope`
// are the .SET symbol's, `line` its defining line, `memoryClass` what the value's first
// operand gives (the equate's own, so that a value beginning with it keeps the class).
inline constexpr int kKeptSetDepth = 16;
OrbaExpression* keptSetValue(OrbaExpression* value, const char* name, int16_t scope, LineInfo* line,
                             int32_t memoryClass);

// The preprocessor only ever evaluates its values (E152 for any error), and a sum of
// terms one of whose leaves is an error (the location counter, which it cannot read)
// evaluates to an error, whatever else it holds: such a value comes back as that leaf,
// so that a counter over `*` keeps one node however often it is updated. Any other
// value comes back as it is.
OrbaExpression* preprocessorSetValue(OrbaExpression* value);
