// Runs the assembler inside the test process and collects what the run wrote, reaching the
// run's state while it exists: the memo tests switch one of the per-run memos on or off and
// compare the two runs byte for byte, the work tests read the run's counts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "driver/OrbaAssembler.h"
#include "util/OrbaFactory.h"

// What a run in this process wrote, and its status.
struct InProcessOutput {
  int status = 0;
  std::string object;
  std::string list;
  std::string errors;
};

// A memo test's run: what it wrote and what the memo served.
struct InProcessRun : InProcessOutput {
  uint64_t taken = 0;    // statements the memo served
  uint64_t emitted = 0;  // emissions it served, for a memo that counts them
  uint64_t entries = 0;  // jumps it wrote as run entries, for a memo that counts them
  uint64_t remade = 0;   // and of those, the ones made records again
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Assembles the source in this process with the options given, the diagnostics into a
// file and, unless the options ask for a check, the object and (unless `withList` is false)
// the list file alongside. The run's state is made with the assembler and goes with it:
// `prepare` is called once the assembler exists and before it runs (to switch what the run
// holds on or off), `collect` once it has run and before it goes (to read the run's counts).
template <class Prepare, class Collect>
InProcessOutput assembleInProcess(const std::string& source, const std::vector<std::string>& options, bool withList,
                                  Prepare&& prepare, Collect&& collect) {
  // Named for the process: test runs of other build trees share the temporary folder.
  const std::string base = testing::TempDir() + "in_process_" + std::to_string(getpid());
  const std::string input = base + ".asm";
  const std::string object = base + ".o";
  const std::string list = base + ".lst";
  const std::string errors = base + ".err";
  std::ofstream(input, std::ios::binary) << source;
  for (const std::string& path : {object, list, errors}) std::remove(path.c_str());
  std::vector<std::string> words = {"vekt", "--error-file=" + errors};
  words.insert(words.end(), options.begin(), options.end());
  bool check = false;
  for (const std::string& option : options) check = check || option == "--check";
  if (!check && withList) words.push_back("--list-file=" + list);
  if (!check) words.insert(words.end(), {"-o", object});
  words.push_back(input);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  InProcessOutput made;
  {
    TriCoreFactory factory;
    TriCoreAssembler assembler(static_cast<int>(words.size()), argv.data(), &factory);
    prepare();
    made.status = assembler.run();
    collect();
  }
  made.object = readWholeFile(object);
  made.list = readWholeFile(list);
  made.errors = readWholeFile(errors);
  for (const std::string& path : {input, object, list, errors}) std::remove(path.c_str());
  return made;
}

// Assembles the source as assembleInProcess does, with the memo that `memo` reaches (one
// with `enabled` and `taken`) switched on or off, and what the memo served.
template <class Memo>
InProcessRun runInProcess(const std::string& source, const std::vector<std::string>& options, Memo& (*memo)(),
                          bool enabled, bool withList = true) {
  InProcessRun made;
  InProcessOutput output = assembleInProcess(
      source, options, withList, [&] { memo().enabled = enabled; },
      [&] {
        made.taken = memo().taken;
        if constexpr (requires { memo().emitted; }) made.emitted = memo().emitted;
        if constexpr (requires { memo().entries; }) {
          made.entries = memo().entries;
          made.remade = memo().remade;
        }
      });
  static_cast<InProcessOutput&>(made) = std::move(output);
  return made;
}
