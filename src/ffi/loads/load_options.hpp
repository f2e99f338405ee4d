#pragma once

// The arguments of the load functions as their bodies receive them: the
// option word read as an unsigned 64-bit integer, paths through os.fspath,
// and the other keywords as optional references, None meaning absent.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/option_flags.hpp"

namespace quendrile::ffi {

// An unsigned 64-bit integer: an int (bool included) directly, any other
// object through __index__. Negative or wider values raise OverflowError, an
// object without __index__ TypeError (the interpreter's messages).
PyResult<std::uint64_t> read_unsigned_64(PyObject* object);

// The option word: read_unsigned_64, every bit accepted.
PyResult<OptionFlags> read_option_word(PyObject* object);

// A path argument: a str, or an object whose __fspath__ gives a str, encoded
// with the file-system encoding. Bytes (also from __fspath__) raise TypeError
// "'bytes' object is not an instance of 'str'"; a path holding U+0000 raises
// ValueError "embedded null byte".
PyResult<std::string> read_path(PyObject* object);

// A keyword slot: empty or None gives nothing, anything else the conversion,
// whose failure carries the note "while processing '{name}'".
PyResult<std::optional<OptionFlags>> read_option_argument(PyObject* slot);
PyResult<std::optional<std::string>> read_path_argument(PyObject* slot, std::string_view name);
// An object keyword held as it is: empty or None gives an empty reference.
Ref read_object_argument(PyObject* slot);

// The arguments of one loads call.
struct LoadOptions {
  PyObject* data = nullptr;  // borrowed from the call, read later as input text
  std::optional<OptionFlags> option;
  std::optional<std::string> include_dir;
  Ref schema;
  Ref schema_resolver;
  Ref tag_handler;
  Ref tags;
  std::optional<std::string> root_path;
  Ref on_missing_secret;
  Ref on_missing_env_var;

  // The option word, 0 when absent.
  OptionFlags flags() const { return option.value_or(0); }
};

// Reads the slots of loads (in the order of its signature) into LoadOptions,
// stopping at the first failing conversion. Nothing is read from `data` here.
PyResult<LoadOptions> read_load_options(std::span<PyObject* const> slots);

// Where an include-enabled load reports the secrets and environment variables
// that stayed unresolved. Borrows from the LoadOptions it was made from.
struct WarningSink {
  PyObject* on_missing_secret = nullptr;
  bool secret_warn = false;
  PyObject* on_missing_env_var = nullptr;
  bool env_var_warn = false;

  static WarningSink from(const LoadOptions& options) {
    return {options.on_missing_secret.get(), (options.flags() & OPT_SECRET_NOT_FOUND_WARN) != 0,
            options.on_missing_env_var.get(), (options.flags() & OPT_ENV_VAR_NOT_FOUND_WARN) != 0};
  }
};

}  // namespace quendrile::ffi
