#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "scanner/token.hpp"

namespace quendrile {

// Zero bytes the caller must provide after the end of the scanned text: the
// scanner's look-ahead reads up to this far past the end without checking.
inline constexpr std::size_t kScanPadding = 8;

struct ScanOptions {
  bool keep_comments = false;  // collect ScannedComment records
  std::uint32_t file_id = 0;   // copied into every Span
  // Nonzero when the list is read and emptied a window at a time
  // (TokenStream): room for at most this many tokens, grown by doubling,
  // instead of a guess for the whole text.
  std::size_t window_tokens = 0;
};

// Scans a whole UTF-8 text into a token list. Preconditions: `text` is valid
// UTF-8, at most kMaxTextBytes long, and at least kScanPadding zero bytes
// follow text.end() in the same allocation (see PaddedText). The list's texts
// point into `text`, so it must outlive the list. The first error ends
// scanning and no token is handed out. Touches no Python object.
[[nodiscard]] std::expected<TokenList, ScanError> scan_tokens(std::string_view text,
                                                              const ScanOptions& options = {});

}  // namespace quendrile
