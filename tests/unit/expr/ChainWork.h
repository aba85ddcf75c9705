// The work tests of chains assemble the sources the chain benchmark writes
// (src/expr/bench/equ_chains.py --write): one generator of those shapes, so that what the
// benchmark times is what the tests count. Each run's reading work and walked values are
// counted in this process, never timed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/CountedRun.h"
#include "expr/LinearValue.h"
#include "expr/SymbolWalk.h"

namespace chainwork {

// The argument quoted for the shell.
inline std::string quoted(const std::string& word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Runs the generator with the arguments; what it printed, or a failure naming the command.
inline testing::AssertionResult runGenerator(const std::vector<std::string>& arguments, std::string& printed) {
  std::string command = quoted(VEKT_PYTHON) + " " + quoted(VEKT_CHAIN_GENERATOR);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += quoted(argument);
  }
  printed.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return testing::AssertionFailure() << "cannot run " << command;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, got);
  const int status = pclose(pipe);
  if (status != 0) return testing::AssertionFailure() << command << " ended with status " << status;
  return testing::AssertionSuccess();
}

// The sources of the cases (equ_chains.py --case names: mix-SEED, snap-..., sect-...) at
// each length, keyed "CASE-LINKS" as the generator names its files.
inline testing::AssertionResult chainSources(const std::vector<std::string>& cases, const std::vector<int>& links,
                                             std::map<std::string, std::string>& sources) {
  // Named for the process: test runs of other build trees share the temporary folder.
  const std::string folder = testing::TempDir() + "equ_chains_" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  std::vector<std::string> arguments = {"--write", folder};
  for (const std::string& name : cases) arguments.insert(arguments.end(), {"--case", name});
  for (int length : links) arguments.insert(arguments.end(), {"--links", std::to_string(length)});
  std::string printed;
  testing::AssertionResult ran = runGenerator(arguments, printed);
  if (ran) {
    for (const std::string& name : cases) {
      for (int length : links) {
        const std::string key = name + "-" + std::to_string(length);
        const std::string path = folder + "/" + key + ".asm";
        if (!std::filesystem::exists(path)) {
          ran = testing::AssertionFailure() << "the generator wrote no " << path;
          break;
        }
        sources[key] = readWholeFile(path);
      }
    }
  }
  std::filesystem::remove_all(folder);
  return ran;
}

using ::CountedRun;
using ::assembleCounted;

}  // namespace chainwork
