#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendrile {

// The schema reference a YAML text names for editors in a comment of its
// leading block of blank and comment lines:
//   # yaml-language-server: $schema=./schema.json
// The first such comment with a non-empty reference wins; the first line that
// is neither blank nor a comment ends the search. One leading byte order mark
// is skipped, so a file saved with one still gets validated.
std::optional<std::string> find_schema_ref(std::string_view text);

}  // namespace quendrile
