/*
 * Converts the argument slots of a load call into C++ values. The readers named for an argument
 * treat an empty slot and None alike as absent, and pass other values to read_option_word or
 * read_path, or keep them as a reference. read_load_options runs them in a fixed order and returns
 * the first failure, so that order decides which error a caller sees when several arguments are
 * bad.
 */
#include "ffi/loads/load_options.hpp"

#include "ffi/binding/args.hpp"
#include "ffi/signatures.hpp"

namespace quendrile::ffi {
namespace {

bool absent(PyObject* slot) { return slot == nullptr || slot == Py_None; }

}  // namespace

PyResult<std::uint64_t> read_unsigned_64(PyObject* object) {
  // PyNumber_Index returns a new reference to steal, while an int is borrowed; either way number
  // owns what it holds until the value is read.
  Ref number = PyLong_Check(object) ? Ref::borrow(object) : Ref::steal(PyNumber_Index(object));
  if (!number) return python_error();
  std::uint64_t value = 0;
  if (PyLong_AsUInt64(number.get(), &value) < 0) return python_error();
  return value;
}

PyResult<OptionFlags> read_option_word(PyObject* object) { return read_unsigned_64(object); }

PyResult<std::string> read_path(PyObject* object) {
  Ref path = Ref::steal(PyOS_FSPath(object));
  if (!path) return python_error();
  // os.fspath also lets bytes through, so the type has to be tested after the call.
  if (!PyUnicode_Check(path.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'str'", Py_TYPE(path.get())->tp_name);
    return python_error();
  }
  Ref encoded = Ref::steal(PyUnicode_EncodeFSDefault(path.get()));
  if (!encoded) return python_error();
  // Built with an explicit length so that an embedded NUL is kept for the test below; a plain C
  // string would end before it.
  std::string bytes(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
  // A system call would see the path cut at the NUL: a different, possibly
  // unconfined, path. Refused as Python's own file functions do.
  if (bytes.find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return python_error();
  }
  return bytes;
}

PyResult<std::optional<OptionFlags>> read_option_argument(PyObject* slot) {
  if (absent(slot)) return std::nullopt;
  PyResult<OptionFlags> word = noting_argument(read_option_word(slot), "option");
  if (!word) return std::unexpected(std::move(word.error()));
  return *word;
}

PyResult<std::optional<std::string>> read_path_argument(PyObject* slot, std::string_view name) {
  if (absent(slot)) return std::nullopt;
  PyResult<std::string> path = noting_argument(read_path(slot), name);
  if (!path) return std::unexpected(std::move(path.error()));
  return std::move(*path);
}

Ref read_object_argument(PyObject* slot) { return absent(slot) ? Ref() : Ref::borrow(slot); }

// Slots must reach every LoadsSlot index, as no bounds are checked. If both include_dir and
// root_path are invalid, the include_dir error is the one returned.
PyResult<LoadOptions> read_load_options(std::span<PyObject* const> slots) {
  LoadOptions options;
  options.data = slots[LoadsSlot::data];
  PyResult<std::optional<OptionFlags>> option = read_option_argument(slots[LoadsSlot::option]);
  if (!option) return std::unexpected(std::move(option.error()));
  options.option = *option;
  PyResult<std::optional<std::string>> include_dir =
      read_path_argument(slots[LoadsSlot::include_dir], "include_dir");
  if (!include_dir) return std::unexpected(std::move(include_dir.error()));
  options.include_dir = std::move(*include_dir);
  options.schema = read_object_argument(slots[LoadsSlot::schema]);
  options.schema_resolver = read_object_argument(slots[LoadsSlot::schema_resolver]);
  options.tag_handler = read_object_argument(slots[LoadsSlot::tag_handler]);
  options.tags = read_object_argument(slots[LoadsSlot::tags]);
  PyResult<std::optional<std::string>> root_path = read_path_argument(slots[LoadsSlot::root_path], "root_path");
  if (!root_path) return std::unexpected(std::move(root_path.error()));
  options.root_path = std::move(*root_path);
  options.on_missing_secret = read_object_argument(slots[LoadsSlot::on_missing_secret]);
  options.on_missing_env_var = read_object_argument(slots[LoadsSlot::on_missing_env_var]);
  return options;
}

}  // namespace quendrile::ffi
