/*
 * Builds the state one annotated conversion shares, then has a NodeConverter walk the tree from
 * its root.
 */
#include "ffi/convert/annotate.hpp"

#include "decode/directive_block.hpp"
#include "ffi/convert/annotation_source.hpp"
#include "ffi/convert/collector_pause.hpp"
#include "ffi/convert/node_converter.hpp"

namespace quendrile::ffi {

PyResult<Ref> node_tree_to_annotated(const YamlNode& root, std::vector<std::string> file_names, ResolverMode mode,
                                     const TagHooks& hooks, const AnchorIndex& anchors, bool annotate_numbers,
                                     ConvertedSubtrees* release) {
  PyResult<Annotator> annotator = Annotator::create(std::move(file_names), annotate_numbers);
  if (!annotator) return std::unexpected(std::move(annotator.error()));
  // Declared before the cache, so the cache drops its references before the pause ends.
  CollectorPause pause(hooks);
  AliasObjectCache cache;
  const TagHandles handles = declared_tag_handles(root.directives());
  // Holds the addresses of the local annotator and handles, so both must outlive the value() call
  // below.
  const NodeConversion how{mode, mode == ResolverMode::Yaml11Strict, &hooks, &*annotator, &handles, release};
  return NodeConverter(how, anchors, cache).value(root);
}

}  // namespace quendrile::ffi
