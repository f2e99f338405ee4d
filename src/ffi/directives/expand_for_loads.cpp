#include "ffi/directives/expand_for_loads.hpp"

#include <utility>

#include "directives/expand.hpp"
#include "ffi/directives/include_errors.hpp"
#include "ffi/directives/unresolved.hpp"
#include "ffi/warnings.hpp"

namespace quendrile::ffi {

PyResult<ExpandedText> expand_for_loads(std::string_view text, const LoadOptions& options) {
  const OptionFlags option = options.flags();
  const DirectiveSwitches switches{
      .includes = (option & OPT_INCLUDES) != 0,
      .secrets = (option & OPT_SECRETS) != 0,
      .env_var = (option & OPT_ENV_VAR) != 0,
      .recursive = (option & OPT_INCLUDE_DIR_RECURSIVE) != 0,
      .secret_warn = options.on_missing_secret || (option & OPT_SECRET_NOT_FOUND_WARN) != 0,
      .env_var_warn = options.on_missing_env_var || (option & OPT_ENV_VAR_NOT_FOUND_WARN) != 0,
  };
  IncludeContext context = include_context_new(system_file_system(), options.include_dir.value_or("."), switches);
  auto roots = load_with_includes(context, text, options.root_path);
  if (!roots) return std::unexpected(include_error_to_python(roots.error()));
  log_warnings(context.warnings);
  if (PyResult<void> reported = report_unresolved_references(context, WarningSink::from(options)); !reported) {
    return std::unexpected(std::move(reported.error()));
  }
  return ExpandedText{std::move(*roots), include_context_into_files(std::move(context))};
}

}  // namespace quendrile::ffi
