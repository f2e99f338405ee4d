#include "ffi/errors/duplicate_key.hpp"

#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"

namespace quendrile::ffi {

PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding, LoadFilePaths files,
                                               const std::optional<std::string>& root_path) {
  const FileOfFailure named = file_of_failure(finding.span, files, root_path);
  return located_error(lazy_duplicate_key_error, finding.message, finding.span, named.file, named.naming);
}

}  // namespace quendrile::ffi
