/*
 * Flattens a tree into a Python list of (path, value) pairs with an explicit stack in place of
 * recursion, so deep nesting costs heap and not call stack. The loop in run asks the top frame for
 * its next child through next_step, puts that child's element on path_, and then either descends
 * with a new frame or hands the leaf to add_leaf, which copies path_ into a tuple. Python objects
 * are built throughout, so the caller must hold the GIL.
 */
#include "ffi/document/leaf_walk.hpp"

#include <vector>

#include "ffi/convert/alias_cache.hpp"
#include "ffi/convert/node_convert.hpp"

namespace quendrile::ffi {
namespace {

bool is_collection(const YamlNode& node) { return node.as_sequence() != nullptr || node.as_mapping() != nullptr; }

class LeafWalk {
 public:
  LeafWalk(const AnchorIndex& anchors, ResolverMode mode, bool timestamps)
      : anchors_(anchors), mode_(mode), timestamps_(timestamps) {}

  PyResult<Ref> run(const YamlNode& start) {
    PyResult<Ref> list = checked(PyList_New(0));
    if (!list) return list;
    list_ = list->get();
    if (!is_collection(start)) {
      if (PyResult<void> added = add_leaf(start); !added) return std::unexpected(std::move(added.error()));
      return list;
    }
    frames_.push_back({&start});
    while (!frames_.empty()) {
      // Coming back to a frame means its last child is finished, leaf or whole subtree, so that
      // child's element leaves the path first.
      if (frames_.back().holds_step) {
        path_.pop_back();
        frames_.back().holds_step = false;
      }
      PyResult<Step> step = next_step(frames_.back());
      if (!step) return std::unexpected(std::move(step.error()));
      if (step->child == nullptr) {
        frames_.pop_back();
        continue;
      }
      path_.push_back(std::move(step->element));
      // Set before a child frame is pushed, because back() would then name the child. For {a: [5]}
      // the path grows to ('a',) and then ('a', 0), where the leaf 5 is added.
      frames_.back().holds_step = true;
      if (is_collection(*step->child)) {
        frames_.push_back({step->child});
      } else if (PyResult<void> added = add_leaf(*step->child); !added) {
        return std::unexpected(std::move(added.error()));
      }
    }
    return list;
  }

 private:
  struct Frame {
    const YamlNode* node;
    std::size_t next = 0;
    bool holds_step = false;  // the last element of the path is this frame's
  };
  struct Step {
    const YamlNode* child = nullptr;  // none: the frame is done
    Ref element;
  };

  PyResult<Ref> value_of(const YamlNode& node) {
    AliasObjectCache cache;  // fresh per conversion: two aliases give two equal objects
    return node_value_to_python(node, mode_, timestamps_, anchors_, cache);
  }

  // A null child is the end of the frame, not an error. The frame must hold a collection: whatever
  // is not a sequence is dereferenced as a mapping.
  PyResult<Step> next_step(Frame& frame) {
    if (const SequenceNode* sequence = frame.node->as_sequence()) {
      if (frame.next == sequence->items.size()) return Step{};
      PyResult<Ref> index = checked(PyLong_FromSize_t(frame.next));
      if (!index) return std::unexpected(std::move(index.error()));
      return Step{&sequence->items[frame.next++], std::move(*index)};
    }
    const MappingNode& mapping = *frame.node->as_mapping();
    while (frame.next < mapping.pairs.size() && mapping.pairs[frame.next].key.as_scalar() == nullptr) ++frame.next;
    if (frame.next == mapping.pairs.size()) return Step{};
    const NodePair& pair = mapping.pairs[frame.next++];
    PyResult<Ref> key = value_of(pair.key);
    if (!key) return std::unexpected(std::move(key.error()));
    return Step{&pair.value, std::move(*key)};
  }

  PyResult<void> add_leaf(const YamlNode& leaf) {
    PyResult<Ref> path = checked(PyTuple_New(static_cast<Py_ssize_t>(path_.size())));
    if (!path) return std::unexpected(std::move(path.error()));
    for (std::size_t i = 0; i < path_.size(); ++i) {
      // PyTuple_SET_ITEM steals a reference, so each element is cloned and path_ keeps its own for
      // the siblings still to come.
      PyTuple_SET_ITEM(path->get(), static_cast<Py_ssize_t>(i), path_[i].clone().release());
    }
    PyResult<Ref> value = value_of(leaf);
    if (!value) return std::unexpected(std::move(value.error()));
    PyResult<Ref> pair = checked(PyTuple_Pack(2, path->get(), value->get()));
    if (!pair) return std::unexpected(std::move(pair.error()));
    if (PyList_Append(list_, pair->get()) < 0) return python_error();
    return {};
  }

  const AnchorIndex& anchors_;
  ResolverMode mode_;
  bool timestamps_;
  // Borrowed from the list that run owns, so it is valid only while run is working.
  PyObject* list_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Ref> path_;
};

}  // namespace

PyResult<Ref> walk_leaves_to_list(const YamlNode& start, const AnchorIndex& anchors, ResolverMode mode,
                                  bool timestamps) {
  return LeafWalk(anchors, mode, timestamps).run(start);
}

}  // namespace quendrile::ffi
