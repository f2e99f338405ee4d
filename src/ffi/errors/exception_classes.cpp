/*
 * Keeps a cell for each exception class and wraps it in a function that pairs the cell with a
 * message. The class is found by its name in the Python module, so the strings here must match the
 * names defined there. The wrappers share one signature because located_error takes any of them as
 * a function pointer.
 */
#include "ffi/errors/exception_classes.hpp"

namespace quendrile::ffi {
namespace {

constexpr const char* kModule = "quendrile.exceptions";

// Fifteen cells serve fourteen classes, as the last one repeats a name. They have static storage,
// so they are there for as long as exceptions are made from them.
ExceptionClassCell parse_error{kModule, "QuendrileParseError"};
ExceptionClassCell duplicate_key_error{kModule, "QuendrileDuplicateKeyError"};
ExceptionClassCell complex_key_error{kModule, "QuendrileComplexKeyError"};
ExceptionClassCell decode_error{kModule, "QuendrileDecodeError"};
ExceptionClassCell encode_error{kModule, "QuendrileEncodeError"};
ExceptionClassCell unserializable_error{kModule, "QuendrileUnserializableError"};
ExceptionClassCell schema_error{kModule, "QuendrileSchemaError"};
ExceptionClassCell include_not_found_error{kModule, "QuendrileIncludeNotFoundError"};
ExceptionClassCell circular_include_error{kModule, "QuendrileCircularIncludeError"};
ExceptionClassCell include_depth_error{kModule, "QuendrileIncludeDepthError"};
ExceptionClassCell include_confinement_error{kModule, "QuendrileIncludeConfinementError"};
ExceptionClassCell secret_not_found_error{kModule, "QuendrileSecretNotFoundError"};
ExceptionClassCell env_var_error{kModule, "QuendrileEnvVarError"};
ExceptionClassCell include_error{kModule, "QuendrileIncludeError"};
// Names the same class as unserializable_error, but a lookup through this cell leaves the other
// one as it was.
ExceptionClassCell unserializable_error_for_matching{kModule, "QuendrileUnserializableError"};

}  // namespace

// Nothing is created yet. set_error_location forces the exception object into being when it adds
// the location, while encode_error_to_python hands its exception on still deferred.
PendingException lazy_parse_error(std::string message) {
  return PendingException::deferred(parse_error, std::move(message));
}

// Both load_error_to_python and duplicate_key_error_to_python use this, so a repeated key raises
// the same class whether decoding or the later load checks found it.
PendingException lazy_duplicate_key_error(std::string message) {
  return PendingException::deferred(duplicate_key_error, std::move(message));
}

PendingException lazy_complex_key_error(std::string message) {
  return PendingException::deferred(complex_key_error, std::move(message));
}

PendingException lazy_decode_error(std::string message) {
  return PendingException::deferred(decode_error, std::move(message));
}

PendingException lazy_encode_error(std::string message) {
  return PendingException::deferred(encode_error, std::move(message));
}

PendingException lazy_unserializable_error(std::string message) {
  return PendingException::deferred(unserializable_error, std::move(message));
}

PendingException lazy_schema_error(std::string message) {
  return PendingException::deferred(schema_error, std::move(message));
}

PendingException lazy_include_not_found_error(std::string message) {
  return PendingException::deferred(include_not_found_error, std::move(message));
}

PendingException lazy_circular_include_error(std::string message) {
  return PendingException::deferred(circular_include_error, std::move(message));
}

PendingException lazy_include_depth_error(std::string message) {
  return PendingException::deferred(include_depth_error, std::move(message));
}

PendingException lazy_include_confinement_error(std::string message) {
  return PendingException::deferred(include_confinement_error, std::move(message));
}

PendingException lazy_secret_not_found_error(std::string message) {
  return PendingException::deferred(secret_not_found_error, std::move(message));
}

PendingException lazy_env_var_error(std::string message) {
  return PendingException::deferred(env_var_error, std::move(message));
}

PendingException lazy_include_error(std::string message) {
  return PendingException::deferred(include_error, std::move(message));
}

// Gives the class itself rather than an exception, since matching compares a caught exception with
// a class.
PyObject* unserializable_error_class_for_matching() { return unserializable_error_for_matching.get(); }

}  // namespace quendrile::ffi
