#include "ffi/directives/include_errors.hpp"

#include <cstdio>

#include "core/utf8_check.hpp"
#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"

namespace quendrile::ffi {
namespace {

using ExceptionMaker = PendingException (*)(std::string);

ExceptionMaker maker_for(IncludeErrorKind kind) {
  switch (kind) {
    case IncludeErrorKind::IncludeNotFound: return lazy_include_not_found_error;
    case IncludeErrorKind::CircularInclude: return lazy_circular_include_error;
    case IncludeErrorKind::IncludeDepth: return lazy_include_depth_error;
    case IncludeErrorKind::IncludeConfinement: return lazy_include_confinement_error;
    case IncludeErrorKind::SecretNotFound: return lazy_secret_not_found_error;
    case IncludeErrorKind::EnvVar: return lazy_env_var_error;
    case IncludeErrorKind::Parse: return lazy_parse_error;
    case IncludeErrorKind::Include: break;
  }
  return lazy_include_error;
}

PyResult<Ref> include_stack_of(const IncludeChain& chain) {
  PyResult<Ref> stack = checked(PyList_New(0));
  if (!stack) return stack;
  for (const IncludeFrame& frame : chain) {
    Ref path = Ref::steal(
        PyUnicode_DecodeUTF8(frame.path.data(), static_cast<Py_ssize_t>(frame.path.size()), "replace"));
    if (!path) return python_error();
    PyResult<Ref> entry = checked(Py_BuildValue("(OK)", path.get(), static_cast<unsigned long long>(frame.line) + 1));
    if (!entry) return entry;
    if (PyList_Append(stack->get(), entry->get()) != 0) return python_error();
  }
  return stack;
}

void set_include_stack(PendingException& exception, const IncludeChain& chain) {
  PyResult<Ref> stack = include_stack_of(chain);
  if (stack) {
    exception.set_attribute("include_stack", stack->get());
  } else {
    PyErr_Clear();
  }
}

void set_file(PendingException& exception, const std::string& file) {
  Ref value = Ref::steal(PyUnicode_DecodeUTF8(file.data(), static_cast<Py_ssize_t>(file.size()), "replace"));
  if (value) {
    exception.set_attribute("file", value.get());
  } else {
    PyErr_Clear();
  }
}

}  // namespace

std::string shown_in_message(std::string_view bytes) {
  std::string out;
  const std::string text = utf8_lossy(bytes);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    unsigned code = byte;
    std::size_t length = 1;
    if (byte == 0xC2 && i + 1 < text.size()) {  // U+0080 to U+009F, the C1 controls
      code = static_cast<unsigned char>(text[i + 1]);
      length = code >= 0x80 && code <= 0x9F ? 2 : 1;
      if (length == 1) code = byte;
    }
    const bool control = code < 0x20 || code == 0x7F || (length == 2);
    if (!control) {
      out.push_back(text[i]);
      continue;
    }
    switch (code) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
        out += buffer;
      }
    }
    i += length - 1;
  }
  return out;
}

std::string format_include_error(const IncludeError& error) {
  std::string text = shown_in_message(error.message) + " in " + shown_in_message(error.file);
  if (error.position) {
    text += ", line " + std::to_string(std::uint64_t{error.position->line} + 1) + ", column " +
            std::to_string(std::uint64_t{error.position->column} + 1);
  }
  for (const IncludeFrame& frame : error.chain) {
    text += "\n  included from " + shown_in_message(frame.path) + ", line " +
            std::to_string(std::uint64_t{frame.line} + 1);
  }
  return text;
}

PendingException include_error_to_python(const IncludeError& error) {
  if (error.kind == IncludeErrorKind::Parse) {
    // Without a position the error still reads line 1, column 1.
    const Span at = error.position.value_or(Span{});
    PendingException exception = located_error(lazy_parse_error, shown_in_message(error.message), at, error.file);
    set_include_stack(exception, error.chain);
    return exception;
  }
  PendingException exception = maker_for(error.kind)(format_include_error(error));
  exception.object();
  if (error.position) {
    set_error_location(exception, error.file, error.position->line, error.position->column);
  } else {
    set_file(exception, error.file);
  }
  const bool has_stack = error.kind != IncludeErrorKind::SecretNotFound && error.kind != IncludeErrorKind::EnvVar;
  if (has_stack) set_include_stack(exception, error.chain);
  return exception;
}

}  // namespace quendrile::ffi
