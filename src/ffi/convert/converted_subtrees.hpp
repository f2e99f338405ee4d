#pragma once

// The child lists of a syntax tree that its conversion has finished with,
// released in batches while the conversion goes on. A tree and the Python
// objects made from it are otherwise both alive at the end of the
// conversion: the objects come from the interpreter's own arenas and never
// reuse the tree's freed blocks, and glibc keeps freed blocks in the middle
// of its heap. A batch is therefore freed and the heap trimmed, so that its
// pages go back to the system before the objects need new ones; both
// without the interpreter lock. Only a conversion that runs alone trims.
//
// Only for a tree no later step reads again: no alias may lead back into a
// converted node (the caller checks that the tree binds none).

#include <cstddef>
#include <vector>

#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

class ConvertedSubtrees {
 public:
  ConvertedSubtrees();
  ConvertedSubtrees(const ConvertedSubtrees&) = delete;
  ConvertedSubtrees& operator=(const ConvertedSubtrees&) = delete;
  ~ConvertedSubtrees();

  // Takes the children of a converted collection node (its own slot and
  // properties stay, still readable); a batch is released once full.
  void take(const YamlNode& node);

  // Frees what was taken; a full batch also trims the heap. The rest goes
  // when the conversion ends, when the peak is past and a trim would only
  // cost a small load its walk over a large process's heap.
  void release(bool trim) noexcept;

 private:
  std::vector<NodeKind> taken_;
  std::size_t taken_nodes_ = 0;
};

}  // namespace quendrile::ffi
