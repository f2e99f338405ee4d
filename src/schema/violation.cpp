/*
 * Turns the linked steps of a walk into path text: steps are collected from the leaf up to the
 * root, whose null parent ends the loop, then written in reverse.
 */
#include "schema/violation.hpp"

#include <vector>

namespace quendrile {

std::string render_path(const PathStep& step) {
  std::vector<const PathStep*> steps;
  for (const PathStep* at = &step; at->parent != nullptr; at = at->parent) steps.push_back(at);
  std::string out = "$";
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const PathStep& s = **it;
    if (s.is_index) {
      out += '[';
      out += std::to_string(s.index);
      out += ']';
    } else {
      out += '.';
      out += s.key;
    }
  }
  return out;
}

}  // namespace quendrile
