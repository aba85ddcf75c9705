// Questions about a value's one reading (LinearValue.h) that a few of its terms can
// answer, asked where settling the whole reading would cost its length at each use.
#pragma once

struct LinearValue;
class Symbol;

// Whether a use of the reading surely keeps a symbol, so that it is no number: one of its
// first few terms is neither a section's own symbol nor a defined weak label, and no rule
// of useOf turns such a term into a number or moves it into another term. False where
// those terms leave it open, and for a reading that is no sum.
//
// A weak label that is not laid out yet has no place to settle to: a chain whose links
// each name one, asked at every link while the source is read, is answered from its
// first terms instead of settled anew.
bool keepsSymbolSurely(const LinearValue& reading);

// Whether an equate's value is a number where it is used (symbolPlace's kNumber), read
// from its one reading with the question above asked first.
bool equateIsNumber(Symbol* symbol);
