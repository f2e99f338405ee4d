#pragma once

// The package's fourteen exception classes, each fetched from
// quendrile.exceptions the first time an exception of it is created and kept
// for the process. Each constructor gives a deferred exception Class(message).

#include <string>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

PendingException lazy_parse_error(std::string message);
PendingException lazy_duplicate_key_error(std::string message);
PendingException lazy_complex_key_error(std::string message);
PendingException lazy_decode_error(std::string message);
PendingException lazy_encode_error(std::string message);
PendingException lazy_unserializable_error(std::string message);
PendingException lazy_schema_error(std::string message);
PendingException lazy_include_not_found_error(std::string message);
PendingException lazy_circular_include_error(std::string message);
PendingException lazy_include_depth_error(std::string message);
PendingException lazy_include_confinement_error(std::string message);
PendingException lazy_secret_not_found_error(std::string message);
PendingException lazy_env_var_error(std::string message);
PendingException lazy_include_error(std::string message);

// A separate cell for QuendrileUnserializableError, used only to test whether
// an exception caught on the represent road of dumping is one of ours.
PyObject* unserializable_error_class_for_matching();

}  // namespace quendrile::ffi
