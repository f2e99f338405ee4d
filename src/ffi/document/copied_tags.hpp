#pragma once

// A view or node handle is copied as the value it reads (python_to_node),
// which holds no tags: the copy gets back the tags of the nodes it was read
// from, on values and keys, aliases followed to what they mean, so that
// `!x 2` stays `!x 2` and `!!binary` text stays bytes. A tag that uses a
// %TAG handle its document declares is written verbatim ("!<...>"): the
// copy may land in a document that declares another or none.

#include "decode/tags.hpp"
#include "directives/anchor_index.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

// Whether `converted`, the dict a mapping read as, holds `source`'s pairs
// one for one, in order: no key merges and no two keys load as one.
// `handles`: the %TAG handles of the source's document (a tagged key may
// merge through one).
bool pairs_match(const MappingNode& source, const MappingNode& converted, const TagHandles& handles);

// Puts the tags of `source` on `converted`, its value as python_to_node made
// it, where the two mirror each other (mappings whose pairs match, sequences
// of one length). A tagged plain word stays plain where python_to_node
// quoted it to read as a str: the tag says what it means. A mapping used as
// a key, which reads as a tuple of pairs, is made a mapping again.
void keep_copied_tags(const YamlNode& source, YamlNode& converted, const AnchorIndex& anchors,
                      const TagHandles& handles);

}  // namespace quendrile::ffi
