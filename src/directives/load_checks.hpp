#pragma once

// The checks the plain decoder makes while decoding, made on syntax trees
// before anything is converted: repeated mapping keys and plain scalars that
// YAML 1.1 and YAML 1.2 read differently. They only read the trees.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/span.hpp"
#include "directives/anchor_index.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// A repeated key: the message (without its position) and the span of the
// later occurrence.
struct DuplicateKeyFinding {
  std::string message;
  Span span;
};

// Keys count as repeated when Python would fold them into one dict key (see
// KeyIdentities); merge keys may repeat. `anchors` tells what the aliases
// mean. A duplicate in an outer mapping at a given pair is found before those
// nested inside that pair, after those nested inside earlier pairs.
std::optional<DuplicateKeyFinding> find_duplicate_key(const YamlNode& root, ResolverMode mode,
                                                      const AnchorIndex& anchors);

// find_duplicate_key on each root in order; the first finding.
std::optional<DuplicateKeyFinding> first_duplicate_key_in_documents(std::span<const YamlNode> roots,
                                                                    ResolverMode mode, const AnchorIndex& anchors);

// The paths of a load's files by file id, when it read included files.
using LoadFilePaths = std::span<const std::string>;

// The files the warnings name, " (in {path})" at their end: a node of an
// included file (file id 1 on) names its path in `included`; a node of the
// text itself names `root`, the path the caller gave that text, if any.
struct WarningFiles {
  LoadFilePaths included;
  std::optional<std::string_view> root;
};

// `warning` about a node of the file at `path`, naming it.
std::string warning_in_file(std::string warning, std::string_view path);

// Every repeated key of every root, as warning texts in the order found.
std::vector<std::string> duplicate_key_warnings(std::span<const YamlNode> roots, ResolverMode mode,
                                                const AnchorIndex& anchors, const WarningFiles& files = {});

// The YAML 1.1 warnings of one tree: every scalar, a key before its value.
// Nothing under YAML 1.2, and nothing inside a value that "!secret" gave.
void yaml11_warnings_inner(const YamlNode& node, ResolverMode mode, std::vector<std::string>& out,
                           const WarningFiles& files = {});

// yaml11_warnings_inner over each root in order, into one list.
std::vector<std::string> yaml11_warnings(std::span<const YamlNode> roots, ResolverMode mode,
                                         const WarningFiles& files = {});

}  // namespace quendrile
