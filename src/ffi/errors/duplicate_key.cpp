#include "ffi/errors/duplicate_key.hpp"

#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"

namespace quendrile::ffi {

PendingException duplicate_key_error_to_python(const DuplicateKeyFinding& finding,
                                               std::optional<std::string_view> file) {
  return located_error(lazy_duplicate_key_error, finding.message, finding.span, file);
}

}  // namespace quendrile::ffi
