#include "ffi/errors/duplicate_key.hpp"

#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"

namespace quendrile::ffi {

PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding, LoadFilePaths files,
                                               const std::optional<std::string>& root_path) {
  const std::uint32_t id = finding.span.file_id;
  if (id != 0 && id < files.size()) {
    return located_error(lazy_duplicate_key_error, finding.message, finding.span, files[id], FileInMessage::Yes);
  }
  return located_error(lazy_duplicate_key_error, finding.message, finding.span, root_path);
}

}  // namespace quendrile::ffi
