#pragma once

#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile {

// Rewrites a document loaded under YAML 1.1 rules so that YAML 1.2 reads
// every plain scalar as 1.1 did: a null, boolean or number whose 1.1 text
// means something else under 1.2 gets the 1.2 text of its value ("yes" ->
// "true", "012" -> "10"), and a string that 1.2 would read as something else
// ("0o17", "1e3") is quoted. Rewritten scalars are marked modified. Below a
// !secret, !env_var or !include_dir_* directive the values are rewritten the
// same way but not marked: no file write-back could store them, and their
// own files are read again at the next load. Iterative.
void upgrade_to_yaml12(YamlNode& root, ResolverMode mode);

}  // namespace quendrile
