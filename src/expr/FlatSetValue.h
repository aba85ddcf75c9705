// The value a .SET stores: one symbol plus a number kept flat, however the line
// reaches it, so that a counter over a label never deepens.
#pragma once

class OrbaExpression;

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
// keeps one depth too. Any other value, and one that is not nested (written flat
// already), comes back as it is. New nodes come from the pool in force.
OrbaExpression* flatSetValue(OrbaExpression* value);
