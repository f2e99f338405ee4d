#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "roundtrip/tree/ast.hpp"
#include "scanner/padded_text.hpp"
#include "scanner/token.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile {

// Composing turns a YAML text into syntax trees, one root per document, with
// what the plain decoder throws away: comments, block scalar source text,
// styles, explicit keys, directives, "---" markers, a byte order mark and
// exact end positions. Tags stay as written and scalars unresolved; aliases
// are checked against the document's anchors but not expanded. The first
// failure (the scanner's or the composer's) discards everything built.
// Touches no Python object.

using ComposeResult = std::expected<std::vector<YamlNode>, ScanError>;

// The roots of a stream and where each document's text begins: 0 for the
// first, else the offset of its first directive, its "---" or its first
// token. The round-trip road of loads_all cuts each document's text there.
struct ComposedStream {
  std::vector<YamlNode> roots;
  std::vector<std::uint32_t> document_starts;  // one per root
};

// The reading of loads: empty explicit documents are dropped.
[[nodiscard]] ComposeResult compose_with_comments(const PaddedText& text);

// The reading of loads_all: an explicit document without content becomes a
// Null root.
[[nodiscard]] std::expected<ComposedStream, ScanError> compose_all_with_comments(const PaddedText& text);

// As compose_with_comments, for a registered file: every Span of the result,
// and of a failure, carries `file_id`.
[[nodiscard]] ComposeResult compose_file_with_comments(const PaddedText& text, std::uint32_t file_id);

// The same over a token list already scanned with its comments; the list is
// only read.
[[nodiscard]] std::expected<ComposedStream, ScanError> compose_token_list(const TokenList& list, bool keep_empty);

// The same over a stream scanned a window at a time as composing goes (what
// the entry points use); comments are attached when the stream keeps them.
[[nodiscard]] std::expected<ComposedStream, ScanError> compose_token_stream(TokenStream& tokens, bool keep_empty);

// The one routine behind the three entry points.
[[nodiscard]] std::expected<ComposedStream, ScanError> compose_stream(const PaddedText& text,
                                                                      std::uint32_t file_id,
                                                                      bool keep_empty);

}  // namespace quendrile
