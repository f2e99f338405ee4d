#include "ffi/convert/node_convert.hpp"

#include "decode/directive_block.hpp"
#include "ffi/convert/collector_pause.hpp"
#include "ffi/convert/node_converter.hpp"

namespace quendrile::ffi {

PyResult<Ref> node_tree_to_python(const YamlNode& root, ResolverMode mode, const TagHooks& hooks,
                                  const AnchorIndex& anchors) {
  CollectorPause pause(hooks);
  AliasObjectCache cache;
  const TagHandles handles = declared_tag_handles(root.directives());
  const NodeConversion how{mode, mode == ResolverMode::Yaml11Strict, &hooks, nullptr, &handles};
  return NodeConverter(how, anchors, cache).value(root);
}

PyResult<Ref> node_value_to_python(const YamlNode& node, ResolverMode mode, bool timestamps,
                                   const AnchorIndex& anchors, AliasObjectCache& cache, const TagHandles* handles) {
  // Most reads end at a plain scalar: it needs no walk. (An anchored one may
  // have an object in the cache already, which it must give again.)
  if (const ScalarNode* scalar = node.as_scalar(); scalar != nullptr && !node.tag() && !node.anchor()) {
    return untagged_scalar_to_python(*scalar, mode, timestamps);
  }
  const NodeConversion how{mode, timestamps, nullptr, nullptr, handles};
  return NodeConverter(how, anchors, cache).value(node);
}

PyResult<Ref> node_key_to_python(const YamlNode& node, ResolverMode mode, bool timestamps,
                                 const AnchorIndex& anchors, AliasObjectCache& cache) {
  const NodeConversion how{mode, timestamps, nullptr, nullptr};
  return NodeConverter(how, anchors, cache).key_form(node);
}

}  // namespace quendrile::ffi
