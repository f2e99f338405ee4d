#pragma once

#include <optional>

#include "decode/decoder.hpp"
#include "ffi/loads/yaml_directive.hpp"
#include "ffi/option_flags.hpp"
#include "resolver/resolve.hpp"

namespace quendrile::ffi {

// The reading decisions of one load, fixed from the option word and the
// text's first %YAML directive before anything is read.
struct ReadingSwitches {
  // Plain scalars are read by YAML 1.1 rules: the directive decides when
  // there is one (exactly version 1.1), else any of the 1.1 options.
  bool yaml11 = false;
  ResolverMode mode = ResolverMode::Yaml12;
  DecodeSwitches decode;
};

ReadingSwitches reading_switches(OptionFlags option, std::optional<YamlVersion> declared);

// Any of the options that expand directives (!include, !secret, !env_var).
inline bool includes_enabled(OptionFlags option) {
  return (option & (OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR)) != 0;
}

}  // namespace quendrile::ffi
