#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/span.hpp"

namespace quendrile {

// One level of an include chain: while expanding, the file entered and the
// 0-based line, in the including file, of the directive that entered it.
// In an error that leaves the load each frame is paired instead: a file and
// the line, in that same file, of the directive that went on from it.
struct IncludeFrame {
  std::string path;
  std::uint32_t line = 0;
};

// Outermost first; the root text's chain is empty.
using IncludeChain = std::vector<IncludeFrame>;

// How an included file was reached: the file holding the directive that
// read it, and that directive's 0-based line.
struct IncludedFrom {
  std::uint32_t file_id = 0;
  std::uint32_t line = 0;
};

// The files of a load with directives as its errors name them, by file id:
// each path, and how each file was reached (none for the text itself and
// for a secrets.yaml, which no directive includes).
struct LoadFileNames {
  std::span<const std::string> paths;
  std::span<const std::optional<IncludedFrom>> origins;
};

// The chain of the file `file_id` as an error leaving the load carries it:
// each file from the text itself on, paired with the line, in it, of the
// directive that went on towards `file_id`. Empty for a file no directive
// included.
IncludeChain include_chain_of(const LoadFileNames& files, std::uint32_t file_id);

// A secret or variable not found while its warn switch is on.
struct UnresolvedReference {
  std::string name;
  std::string file;
  std::uint32_t line = 0;  // 0-based
};

// In this order; each selects the exception class of the same name.
enum class IncludeErrorKind : std::uint8_t {
  IncludeNotFound,
  CircularInclude,
  IncludeDepth,
  IncludeConfinement,
  SecretNotFound,
  EnvVar,
  Parse,
  Include,
  // The load's copies passed the alias budget there: an alias bomb, as
  // decoding reports one.
  ExpansionBudget,
};

// The failure of directive expansion; the first one ends the load. The
// position lies in `file`: the directive's own, or the failing token of a
// text that does not parse.
struct IncludeError {
  std::optional<Span> position;
  std::string message;
  std::string file;  // path bytes
  IncludeChain chain;
  IncludeErrorKind kind = IncludeErrorKind::Include;
};

}  // namespace quendrile
