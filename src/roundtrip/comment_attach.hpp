#pragma once

#include <vector>

#include "roundtrip/ast.hpp"
#include "roundtrip/composer_state.hpp"
#include "roundtrip/source_lines.hpp"
#include "scanner/token.hpp"

namespace quendrile {

// Distributes the scanner's comments over the nodes of the documents, in
// place: heads, inline comments, blank lines above nodes, the spacing of
// values and inline comments, and the foot comments after the stream's last
// content. One forward-only cursor walks the comments in text order over
// all documents, so each lands in exactly one field while a document
// exists; with none they are dropped. The rules are named in
// docs/comments.md and cited below.
void attach_comments(std::vector<YamlNode>& roots, const std::vector<ScannedComment>& comments,
                     const SourceLines& lines, const DashLines& dash_lines);

}  // namespace quendrile
