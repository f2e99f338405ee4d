#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"
#include "ffi/convert/encode.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

// The represent road of dumps: Python objects to a synthetic YamlNode tree,
// asking the caller's represent callable first for every object it meets.
// Runs with the interpreter lock held; the NodeEmitter writes the tree
// afterwards without it.
namespace quendrile::ffi {

// The state of one dumps(..., represent=...) call.
struct RepresentState {
  // Identities (addresses) of the tracked objects being represented on the
  // current path, and of those whose finished node carries their anchor.
  absl::flat_hash_set<std::uintptr_t> active;
  // Identities some Alias node of the tree names.
  absl::flat_hash_set<std::uintptr_t> aliased;
  PyObject* represent = nullptr;  // borrowed
  EncodeContext encode;           // depth stays 0 on this road
  // One reference to every object entered in `active`, so that no address
  // is reused while the walk and the renaming run.
  std::vector<Ref> held;
  ResolverMode mode = ResolverMode::Yaml12;
  bool sort_keys = false;
  bool flow_style = false;
  bool prefer_double_quotes = true;
  // Set by a step that represented another object in the current object's
  // place; read and cleared when the current object's node is complete.
  bool delegated = false;
  // The anchor each finished node carries, as the identity it names. Nodes
  // are built in place and never move during the walk, so their addresses
  // are stable keys; the anchor texts are written into the tree only when
  // some alias names them, which spares a walk over alias-free trees.
  absl::flat_hash_map<const YamlNode*, std::uintptr_t> anchor_of;
};

using ObjectPairs = std::vector<std::pair<Ref, Ref>>;

// The node of one object, built in `out` (a default node); `in_flow`: it
// stands inside a flow collection, `in_key`: it is a mapping key. Nodes are
// built in place, in their parent's child list, so that none is moved.
PyResult<void> represent_object(RepresentState& state, PyObject* obj, std::uint32_t depth, bool in_flow, bool in_key,
                                YamlNode& out);

// The callable's answer (a descriptor) as a node (represent_collections.cpp).
PyResult<void> represented_to_node(RepresentState& state, PyObject* result, std::uint32_t depth, bool in_flow,
                                   bool in_key, YamlNode& out);
PyResult<void> represent_sequence(RepresentState& state, std::vector<Ref> items, std::uint32_t depth,
                                  std::optional<std::string> tag, std::optional<bool> flow, bool in_flow, bool in_key,
                                  YamlNode& out);
PyResult<void> represent_mapping(RepresentState& state, ObjectPairs pairs, std::uint32_t depth,
                                 std::optional<std::string> tag, std::optional<bool> flow, bool in_flow, bool in_key,
                                 YamlNode& out);
// A converted scalar or tree as synthetic nodes; `position`: in a flow
// collection or a key.
YamlNode value_to_node(Value value, const RepresentState& state, bool position);
// A descriptor tag with the "tag:yaml.org,2002:" prefix shortened to "!!",
// checked and put in the form dumps writes (encode::dump_tag_form).
PyResult<std::optional<std::string>> normalize_dump_tag(std::optional<std::string> tag);
// The descriptor comments on the node; comment_after only where it can be
// written.
PyResult<void> attach_descriptor_comments(YamlNode& node, const std::optional<std::string>& comment_before,
                                          const std::optional<std::string>& comment,
                                          const std::optional<std::string>& comment_after, bool is_root);

// The QuendrileScalar branch of represented_to_node (represent_scalar.cpp).
PyResult<void> scalar_descriptor_to_node(const RepresentState& state, PyObject* descriptor, std::uint32_t depth,
                                         bool in_flow, bool in_key, YamlNode& out);
// The style the writers would choose for an untagged text.
ScalarStyle auto_scalar_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode);

// A node every field of which is what the represent road starts from.
YamlNode synthetic_node(NodeKind kind);

// The members of a list, tuple or set (or of any iterable), in iteration
// order, taken before any of them is represented.
PyResult<std::vector<Ref>> iterated_items(PyObject* iterable);

// A ValueError with the message.
std::unexpected<PendingException> value_error(const char* message);

// Puts the anchors some alias names on their nodes and gives them their
// final names id001, id002, ... in document order; the others are dropped.
void renumber_anchors(YamlNode& root, const RepresentState& state);

// The unserializable error for objects nested too deeply.
std::unexpected<PendingException> too_deeply_nested_error();

}  // namespace quendrile::ffi
