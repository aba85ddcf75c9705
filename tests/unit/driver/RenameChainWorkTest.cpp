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
    std::string name = "H";
    name += std::to_string(link);
    text.append(name).append(" .EQU H").append(std::to_string(link - 1)).append("\n ").append(use).append(name).append("\n");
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

// A word of an equate whose value is no sum (a chain from `~X`, a cycle) is judged by
// the text its equates stand for in place, followed down the one reference: the answer
// is kept per equate, so that the chain used at each link walks each link a few times,
// not the rest of the chain at every word. Every word is refused, each at its line.
TEST(RenameChainWork, WordsOfAChainJudgedInPlaceAtEveryLinkEnterEachValueAFewTimes) {
  struct Row {
    const char* shape;
    const char* first;  // the value of link 0; null for a cycle through the last link
  };
  for (Row row : {Row{"chain from ~X", "~X"}, Row{"chain from X*2", "X*2"}, Row{"cycle", nullptr}}) {
    for (int links : {500, 8000}) {
      SCOPED_TRACE(testing::Message() << row.shape << " at " << links << " links");
      std::string text = " .sdecl \".d\",data\n .sect \".d\"\n .extern X\n";
      if (row.first) text.append("C0 .EQU ").append(row.first).append("\n");
      for (int link = row.first ? 1 : 0; link < links; ++link) {
        std::string name = "C";
        name += std::to_string(link);
        std::string next = "C";
        next += std::to_string(row.first ? link - 1 : (link + 1) % links);
        text.append(name).append(" .EQU ").append(next).append("+1\n .word ").append(name).append("\n");
      }
      const CountedRun run = assembleCounted(text, {"--error-limit=0"});
      EXPECT_EQ(run.status, 1);
      const size_t refused = static_cast<size_t>(links - (row.first ? 1 : 0));
      size_t messages = 0;
      for (size_t at = run.errors.find("E139"); at != std::string::npos; at = run.errors.find("E139", at + 1))
        ++messages;
      EXPECT_EQ(messages, refused) << run.errors.substr(0, 400);
      EXPECT_LE(run.walk.valuesEntered, 40u * static_cast<uint64_t>(links)) << run.walk.valuesEntered;
    }
  }
}

}  // namespace
