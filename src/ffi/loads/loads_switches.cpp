/*
 * Derives the reading switches of a load from its option word and the declared YAML version, which
 * outranks the 1.1 options but not PyYAML compatibility.
 */
#include "ffi/loads/loads_switches.hpp"

namespace quendrile::ffi {

ReadingSwitches reading_switches(OptionFlags option, std::optional<YamlVersion> declared) {
  auto has = [option](OptionFlags bits) { return (option & bits) != 0; };
  ReadingSwitches switches;
  // With OPT_YAML_1_1 set, a declared 1.2 still gives false and the mode keeps its default.
  switches.yaml11 = declared ? (declared->major == 1 && declared->minor == 1)
                             : has(OPT_YAML_1_1 | OPT_PYYAML_COMPAT | OPT_UPGRADE_1_1);
  // PyYAML compatibility reads strict 1.1 whatever the directive says.
  if (has(OPT_PYYAML_COMPAT)) {
    switches.mode = ResolverMode::Yaml11Strict;
  } else if (switches.yaml11) {
    switches.mode = ResolverMode::Yaml11;
  }
  switches.decode.duplicate_keys_error = has(OPT_DUPLICATE_KEYS_ERROR);
  // The error option wins when both are set.
  switches.decode.duplicate_keys_warn = has(OPT_DUPLICATE_KEYS_WARN) && !has(OPT_DUPLICATE_KEYS_ERROR);
  switches.decode.reject_complex_keys = has(OPT_REJECT_COMPLEX_KEYS);
  switches.decode.timestamps = has(OPT_TIMESTAMPS | OPT_PYYAML_COMPAT);
  switches.decode.warn_yaml11 = has(OPT_YAML_1_1_WARN) && switches.yaml11;
  return switches;
}

}  // namespace quendrile::ffi
