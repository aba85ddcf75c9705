// A use is judged by the value its equates stand for in place: a relocation of a half
// written through `H .EQU @his(X)` is the half written in place. The end of a
// chain of renames is kept per symbol, so that a chain used at each of its links costs
// each link a few values, not its length: counted (symbol values entered), never timed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CountedRun.h"

namespace {

std::string renames(const std::string& first, const std::string& use, int links) {
  std::string text = " .sdecl \".t\",code\n .sect \".t\"\n .extern X\nH0 .EQU " + first + "\n";
  for (int link = 1; link < links; ++link) {
    std::string name = "H" + std::to_string(link);
    text += name + " .EQU H" + std::to_string(link - 1) + "\n " + use + name + "\n";
  }
  return text;
}

TEST(RenameChainWork, AChainOfRenamesUsedAtEveryLinkEntersEachValueAFewTimes) {
  struct Row {
    const char* first;
    const char* use;
    int status;
  };
  for (Row row : {Row{"@his(X)", "movh d1,#", 0}, Row{"@los(X)", "addi d1,d1,#", 0}, Row{"X+4", ".word ", 0}}) {
    for (int links : {500, 8000}) {
      SCOPED_TRACE(testing::Message() << row.first << " used by " << row.use << " at " << links << " links");
      const CountedRun run = assembleCounted(renames(row.first, row.use, links));
      const uint64_t entered = run.walk.valuesEntered;
      const uint64_t nodes = run.walk.nodesEntered;
      EXPECT_EQ(run.status, row.status) << run.errors.substr(0, 400);
      EXPECT_LE(entered, 40u * static_cast<uint64_t>(links)) << entered;
      EXPECT_LE(nodes, 40u * static_cast<uint64_t>(links)) << nodes;
    }
  }
}

}  // namespace
