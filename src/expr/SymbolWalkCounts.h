// The counts the walks of a run keep: of symbol values entered, and of reads that make
// an answer depend on more than its own symbol or node. The symbol walks (SymbolWalk.h)
// and the walks of shared nodes (SharedNodeMemo.h) both read them, and neither needs the
// other for that.
#pragma once

#include <cstdint>

#include "util/RunState.h"

// Counts kept by the walks of a run: the symbol values entered (what a chain asked
// about at each of its links costs), and the reads of what an answer's symbol alone does
// not give (a symbol being walked, met again; a place the question was asked from).
struct SymbolWalkCounts {
  uint64_t valuesEntered = 0;
  uint64_t contextReads = 0;
  uint64_t walkedReads = 0;  // of a symbol being walked
  uint64_t costlyReads = 0;  // of readings whose terms lie in a tree (noteCostlyRead)
  // Operators entered by the walks of one tree (SharedNodeMemo), and links of chains of
  // renames followed (valueInPlace).
  uint64_t nodesEntered = 0;
  // Answers a walk's table of shared nodes took, and the buckets those tables went
  // through when cleared at a walk's end: the work of the table, beside the walk's own.
  uint64_t answersKept = 0;
  uint64_t bucketsCleared = 0;
  // Nodes of a value looked at one by one, before the rest is collected with each shared
  // node entered once, by the question whether it names a symbol being walked.
  uint64_t nodesLookedAt = 0;
};
// Makes the run's counts, at the first use.
SymbolWalkCounts& makeSymbolWalkCounts();
inline SymbolWalkCounts& symbolWalkCounts() {
  if (SymbolWalkCounts* counts = runState().symbolWalkCounts) return *counts;
  return makeSymbolWalkCounts();
}

// Tells the walks that the answer being formed read a long sum of terms: giving it again
// costs that reading, however few values it enters, so that it is kept as one that
// enters kKeepCost values would be.
inline void noteCostlyRead() { ++symbolWalkCounts().costlyReads; }

// Tells the walks that the answer being formed read something its symbol alone does not
// give, so that it is not kept beyond the walk.
inline void noteWalkContextRead() { ++symbolWalkCounts().contextReads; }
