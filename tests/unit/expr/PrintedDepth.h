// How deep a printed tree nests: each operator prints its own parentheses.
#pragma once

#include <algorithm>
#include <string>

inline int parenthesesDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  for (char c : text) {
    if (c == '(') deepest = std::max(deepest, ++depth);
    if (c == ')') --depth;
  }
  return deepest;
}
