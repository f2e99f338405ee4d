#pragma once

#include "core/span.hpp"
#include "directives/include_context.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// Where a directive's failures and unresolved references are placed: its
// content or, for a directive written with nothing after it, its tag. Such
// a node is empty and has no text of its own: the composer gives it the
// position of whatever follows, which may lie lines further on.
Span directive_position(const IncludeContext& context, const YamlNode& node);

}  // namespace quendrile
