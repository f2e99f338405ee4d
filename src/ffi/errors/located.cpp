/*
 * Turns failures of reading and dumping into Python exceptions. Reading errors pass through
 * located_error, which writes the position into the message and then has set_error_location repeat
 * it as attributes. Dumping errors carry their message alone. file_of_failure supplies the file
 * name and the choice of showing it for loads with includes.
 */
#include "ffi/errors/located.hpp"

#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/shown_text.hpp"

namespace quendrile::ffi {

void set_error_location(PendingException& error, std::optional<std::string_view> file, std::uint64_t line,
                        std::uint64_t column) {
  // Attributes can only be set on a real object, so a deferred exception is created first.
  error.object();
  Ref file_value = file ? Ref::steal(PyUnicode_DecodeUTF8(file->data(), static_cast<Py_ssize_t>(file->size()),
                                                          "replace"))
                        : Ref::borrow(Py_None);
  if (file_value) {
    error.set_attribute("file", file_value.get());
  } else {
    // A failure to build the attribute's value is dropped, so that it does not take the place of
    // the error being reported.
    PyErr_Clear();
  }
  for (auto [name, value] : {std::pair{"line", line}, std::pair{"column", column}}) {
    Ref number = Ref::steal(PyLong_FromUnsignedLongLong(value + 1));
    if (number) {
      error.set_attribute(name, number.get());
    } else {
      PyErr_Clear();
    }
  }
}

PendingException located_error(PendingException (*make_error)(std::string), std::string_view message,
                               const Span& span, std::optional<std::string_view> file, FileInMessage naming) {
  const std::uint64_t line = span.line;
  const std::uint64_t column = span.column;
  std::string text = std::string(message) + " at line " + std::to_string(line + 1) + ", column " +
                     std::to_string(column + 1);
  if (file && naming == FileInMessage::Yes) text += " in " + shown_text(*file);
  PendingException error = make_error(std::move(text));
  set_error_location(error, file, line, column);
  return error;
}

PendingException scan_error_to_python(const ScanError& error, std::optional<std::string_view> file) {
  return located_error(lazy_parse_error, error.message, error.span, file);
}

PendingException load_error_to_python(const LoadError& error, std::optional<std::string_view> file,
                                      FileInMessage naming) {
  // Parse keeps this default, and the other two kinds replace it.
  PendingException (*make_error)(std::string) = lazy_parse_error;
  switch (error.kind) {
    case LoadErrorKind::Parse: break;
    case LoadErrorKind::DuplicateKey: make_error = lazy_duplicate_key_error; break;
    case LoadErrorKind::ComplexKey: make_error = lazy_complex_key_error; break;
  }
  return located_error(make_error, error.message, error.span, file, naming);
}

PendingException encode_error_to_python(std::string message) { return lazy_encode_error(std::move(message)); }

PendingException unserializable_error_to_python(std::string message) {
  return lazy_unserializable_error(std::move(message));
}

FileOfFailure file_of_failure(const Span& span, std::span<const std::string> files,
                              const std::optional<std::string>& root_path) {
  // Id 0 is the text the load was given. With two entries in files, id 1 names the second, while
  // id 2 is out of range and falls back to root_path.
  if (span.file_id != 0 && span.file_id < files.size()) return {files[span.file_id], FileInMessage::Yes};
  return {root_path, FileInMessage::No};
}

}  // namespace quendrile::ffi
