#pragma once

// The walk shared by every conversion of syntax trees to Python objects:
// plain or annotated, with the custom-tag hooks or without. Aliases follow
// the AnchorIndex to the definition they mean; the content behind an anchor
// is converted once per conversion (AliasObjectCache), whether an alias meets
// it before or after its own place in the tree, so no input can make the
// work or the result grow beyond the tree itself. In a mapping the value is
// converted before its key.

#include "decode/tags.hpp"
#include "directives/anchor_index.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/convert/alias_cache.hpp"
#include "ffi/convert/annotation_source.hpp"
#include "ffi/convert/converted_subtrees.hpp"
#include "ffi/tags/tag_hooks.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

struct NodeConversion {
  ResolverMode mode = ResolverMode::Yaml12;
  // Untagged plain scalars that read as a date or date-time become one.
  bool timestamps = false;
  // nullptr: the hook-free reading: no tag hooks, every key in key form, and
  // a timestamp the datetime module refuses stays a plain scalar.
  const TagHooks* hooks = nullptr;
  // nullptr: plain objects.
  const Annotator* annotator = nullptr;
  // The document's %TAG handles, through which tags are read as the plain
  // road reads them ("!!int" means another tag where "!!" is redefined);
  // nullptr or empty: tags as written.
  const TagHandles* handles = nullptr;
  // Where a collection's children go once its object is complete; nullptr:
  // the tree is left as it is.
  ConvertedSubtrees* release = nullptr;
};

// The hook-free reading of an untagged scalar, as NodeConverter gives it.
PyResult<Ref> untagged_scalar_to_python(const ScalarNode& scalar, ResolverMode mode, bool timestamps);

class NodeConverter {
 public:
  NodeConverter(const NodeConversion& how, const AnchorIndex& anchors, AliasObjectCache& cache)
      : how_(how), anchors_(anchors), cache_(cache) {}

  // The node and everything under it; the first failure ends the conversion
  // and releases what was built.
  PyResult<Ref> value(const YamlNode& node);

  // A hashable form of a key: collections become tuples (a mapping the tuple
  // of its (key, value) pairs), aliases the form of their definition,
  // scalars their plain value; a custom tag goes through the hooks with that
  // form. No merges.
  PyResult<Ref> key_form(const YamlNode& node);

 private:
  PyResult<Ref> convert(const YamlNode& node);
  PyResult<Ref> alias(const YamlNode& node);
  PyResult<Ref> content(const YamlNode& node);
  PyResult<Ref> sequence(const YamlNode& node, const SequenceNode& sequence);
  PyResult<Ref> mapping(const YamlNode& node, const MappingNode& mapping);
  PyResult<Ref> mapping_key(const YamlNode& key);
  PyResult<Ref> scalar(const YamlNode& node, const ScalarNode& scalar, bool annotate);
  PyResult<Ref> empty_node(const YamlNode& node) const;
  PyResult<Ref> key_form_here(const YamlNode& node);
  PyResult<Ref> untagged_key_form(const YamlNode& node);
  std::optional<std::string> tag_of(const YamlNode& node) const;
  bool is_merge_key(const YamlNode& key) const;
  bool is_collection_or_collection_alias(const YamlNode& key) const;

  const NodeConversion& how_;
  const AnchorIndex& anchors_;
  AliasObjectCache& cache_;
};

}  // namespace quendrile::ffi
