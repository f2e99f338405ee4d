#pragma once

#include <string>
#include <string_view>

#include "scanner/scanner.hpp"

namespace quendrile::testing {

// Compact form of a token list, StreamStart and StreamEnd left out. Block
// collections: MAP, SEQ and END; flow brackets as written; K / ?K for keys,
// ":" values, "-" entries, "," flow entries; scalars as P(..), S(..), D(..),
// L(..), F(..) by style with "\n" and "\t" shown escaped; &anchor, *alias,
// the tag as written, %(directive), --- and ....
std::string dump_tokens(const TokenList& list);

// Scans `text` (copied into a padded buffer) and dumps the result, or
// "error: <message> @line:column:offset".
std::string scan_dump(std::string_view text, const ScanOptions& options = {});

std::string escape_for_dump(std::string_view text);

}  // namespace quendrile::testing
