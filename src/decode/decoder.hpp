#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/span.hpp"
#include "resolver/resolve.hpp"
#include "resolver/value.hpp"
#include "scanner/padded_text.hpp"
#include "scanner/token.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile {

// Selects the exception class the module surface raises.
enum class LoadErrorKind : std::uint8_t {
  Parse = 0,  // scanner errors, structure, directives, depth, alias budget, unknown aliases
  DuplicateKey = 1,
  ComplexKey = 2,
};

struct LoadError {
  std::string message;
  Span span;  // all zero when the failure has no position
  LoadErrorKind kind = LoadErrorKind::Parse;
};

// The behaviour switches of one decoding call, fixed for the whole stream.
struct DecodeSwitches {
  bool duplicate_keys_error = false;  // a repeated mapping key fails the load
  bool reject_complex_keys = false;   // a sequence or mapping used as a key fails the load
  bool timestamps = false;            // untagged plain strings are tried as timestamps
  bool duplicate_keys_warn = false;   // a repeated mapping key adds a warning
  bool warn_yaml11 = false;           // scalars read differently by YAML 1.1 and 1.2 add warnings
};

struct DecodeOutput {
  std::vector<Value> documents;       // one root per document, in stream order
  std::vector<std::string> warnings;  // in the order they arose
};

// Nodes, and bytes of text, one stream may copy through aliases before it
// counts as an alias bomb, and the deepest nesting of nodes a document may
// have.
inline constexpr std::uint32_t kAliasNodeBudget = 10'000'000;
inline constexpr std::uint64_t kAliasTextBudget = std::uint64_t{256} << 20;
inline constexpr std::uint32_t kMaxNestingDepth = 1000;
// The failure of copies past that budget.
inline constexpr std::string_view kAliasBombMessage = "document expands to too many nodes (possible alias bomb)";

// Scans and decodes a whole stream into one Value per document. The first
// failure ends the work and nothing else is returned. Pure text work: touches
// no Python object, so it may run with the interpreter lock released.
[[nodiscard]] std::expected<DecodeOutput, LoadError> decode_stream(const PaddedText& text,
                                                                   ResolverMode mode,
                                                                   const DecodeSwitches& switches);

// The same over a token stream (decode_stream makes one of the text); the
// stream's scan error, if any, comes before any decoding error.
[[nodiscard]] std::expected<DecodeOutput, LoadError> decode_token_stream(TokenStream& tokens, ResolverMode mode,
                                                                         const DecodeSwitches& switches);

// The same over a token list already scanned; the list is only read.
[[nodiscard]] std::expected<DecodeOutput, LoadError> decode_tokens(const TokenList& list,
                                                                   ResolverMode mode,
                                                                   const DecodeSwitches& switches);

}  // namespace quendrile
