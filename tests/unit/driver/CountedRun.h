// A run in this process whose work is counted: the reading and walk counts the run kept,
// read before it ends. The work tests count work, never time it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/InProcessRun.h"
#include "expr/LinearValue.h"
#include "expr/SymbolWalkCounts.h"
#include "isa/JumpRecord.h"
#include "util/MemoryPools.h"
#include "util/c-memory.h"

struct CountedRun {
  int status = 0;
  std::string errors;
  ReadingWorkCounts reading;
  SymbolWalkCounts walk;
  size_t jumpShapes = 0;  // shapes of generic jumps kept for the statements after
  // Bytes the readings' term trees and the sums kept with their nodes hold at the end.
  size_t treeBytesHeld = 0;

  // Terms copied, settled, kept and indexed, tree nodes copied and summed, and labels
  // gathered from the parts of a sum for a witness.
  uint64_t readingWork() const {
    return reading.termsCopied + reading.termsSettled + reading.termsKept + reading.termsIndexed +
           reading.nodesCopied + reading.nodesSummed + reading.labelsGathered + reading.runMembers +
           reading.runSteps + reading.nodesCompared;
  }
  // Sections' sums joined and decided, terms beside the labels looked at one by one, and
  // the parts' sums joined into sums of parts: the work of a value over many sections.
  uint64_t sectionWork() const {
    return reading.groupsSeen + reading.groupsDecided + reading.termsWritten + reading.partsJoined;
  }
};

// Assembles the source in this process into an object and counts the work the run did.
inline CountedRun assembleCounted(const std::string& source, const std::vector<std::string>& options = {}) {
  CountedRun made;
  const auto readCounts = [&] {
    made.reading = readingWorkCounts();
    made.walk = symbolWalkCounts();
    made.jumpShapes = isa::jumpShapesMade();
    for (const char* pool : {"term nodes", "kept sums"})
      if (const MemPool* held = MemoryPools::instance().find(pool)) made.treeBytesHeld += held->inUse;
  };
  InProcessOutput run = assembleInProcess(source, options, false, [] {}, readCounts);
  made.status = run.status;
  made.errors = std::move(run.errors);
  return made;
}
