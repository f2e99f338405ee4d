#pragma once

// The directive step of an include-enabled loads call: an include context
// from the options, the text composed and expanded, then the warnings
// logged and the unresolved references reported.

#include <string_view>
#include <vector>

#include "directives/include_context.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/loads/load_options.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

struct ExpandedText {
  std::vector<YamlNode> roots;
  FileTable files;  // every text that took part, by file id
  DirectiveSpans directive_spans;
};

// Needs the interpreter lock; releases it while files are read, composed and
// expanded, and takes it back for each environment lookup. Warnings and
// callbacks run with it held.
PyResult<ExpandedText> expand_for_loads(std::string_view text, const LoadOptions& options);

}  // namespace quendrile::ffi
