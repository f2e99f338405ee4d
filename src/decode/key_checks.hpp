#pragma once

#include <expected>
#include <string>

#include "core/hash.hpp"
#include "decode/decoder_state.hpp"

namespace quendrile {

// The canonical text of a mapping key: two keys are duplicates exactly when
// their texts are equal, which follows how Python compares dict keys (True,
// 1, 1.0 and 1e0 are one key; "1" is another).
std::string duplicate_key_text(const Value& key);

// With `reject`, a sequence or mapping key fails (a tagged one passes).
[[nodiscard]] std::expected<void, LoadError> check_complex_key(bool reject, const Value& key,
                                                               const Span& span);

// Enters the key into its mapping's key set when a duplicate-key mode is on;
// a repeat adds a warning, or in error mode becomes the decoder's
// first_duplicate (later keys are then not checked). Merge keys are never
// checked.
void check_duplicate_key(Decoder& decoder, StringSet& seen, const Value& key, const Span& span);

}  // namespace quendrile
