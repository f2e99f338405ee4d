/*
 * Builds the exception for a repeated key by settling which file its span belongs to and passing
 * that to located_error.
 */
#include "ffi/errors/duplicate_key.hpp"

#include "ffi/directives/include_errors.hpp"
#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"

namespace quendrile::ffi {

PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding, const LoadFileNames& files,
                                               const std::optional<std::string>& root_path) {
  // The name is a view into files or root_path, which must stay alive while it is used.
  const FileOfFailure named = file_of_failure(finding.span, files.paths, root_path);
  PendingException error =
      located_error(lazy_duplicate_key_error, finding.message, finding.span, named.file, named.naming);
  if (!files.paths.empty()) set_include_stack_of_file(error, files, finding.span.file_id);
  return error;
}

}  // namespace quendrile::ffi
