/*
 * Turns expansion and decoding failures into Python exceptions that say where the failure lies and
 * how its file was reached. Each path first makes the exception with its message, then attaches
 * location and include stack as attributes. Attributes are best effort: if building one fails,
 * that second Python error is cleared and the original exception still goes out. Positions and
 * frame lines are 0-based inside and gain 1 when shown.
 */
#include "ffi/directives/include_errors.hpp"

#include "decode/decoder.hpp"
#include "ffi/errors/exception_classes.hpp"
#include "ffi/errors/located.hpp"
#include "ffi/errors/shown_text.hpp"

namespace quendrile::ffi {
namespace {

using ExceptionMaker = PendingException (*)(std::string);

// Include leaves the switch for the general include error at the end, which a value matching no
// case would get as well.
ExceptionMaker maker_for(IncludeErrorKind kind) {
  switch (kind) {
    case IncludeErrorKind::IncludeNotFound: return lazy_include_not_found_error;
    case IncludeErrorKind::CircularInclude: return lazy_circular_include_error;
    case IncludeErrorKind::IncludeDepth: return lazy_include_depth_error;
    case IncludeErrorKind::IncludeConfinement: return lazy_include_confinement_error;
    case IncludeErrorKind::SecretNotFound: return lazy_secret_not_found_error;
    case IncludeErrorKind::EnvVar: return lazy_env_var_error;
    case IncludeErrorKind::Parse:
    case IncludeErrorKind::ExpansionBudget: return lazy_parse_error;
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
    // A Python error left set here would surface later in unrelated calls.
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

std::string format_include_error(const IncludeError& error) {
  std::string text = shown_text(error.message) + " in " + shown_text(error.file);
  if (error.position) {
    text += ", line " + std::to_string(std::uint64_t{error.position->line} + 1) + ", column " +
            std::to_string(std::uint64_t{error.position->column} + 1);
  }
  for (const IncludeFrame& frame : error.chain) {
    text += "\n  included from " + shown_text(frame.path) + ", line " + std::to_string(std::uint64_t{frame.line} + 1);
  }
  return text;
}

PendingException include_error_to_python(const IncludeError& error) {
  if (error.kind == IncludeErrorKind::Parse) {
    // Without a position the error still reads line 1, column 1. A text
    // reached through an include is named in the message too; the root
    // text (no chain) only in `file`.
    const Span at = error.position.value_or(Span{});
    const FileInMessage naming = error.chain.empty() ? FileInMessage::No : FileInMessage::Yes;
    PendingException exception = located_error(lazy_parse_error, shown_text(error.message), at, error.file, naming);
    set_include_stack(exception, error.chain);
    return exception;
  }
  PendingException exception = maker_for(error.kind)(format_include_error(error));
  // The exception object has to exist before the attributes below are set on it.
  exception.object();
  if (error.position) {
    set_error_location(exception, error.file, error.position->line, error.position->column);
  } else {
    // With no position only `file` is set, rather than a made-up line and column.
    set_file(exception, error.file);
  }
  // Missing secrets and environment variables get no include_stack attribute, though their message
  // still lists the frames.
  const bool has_stack = error.kind != IncludeErrorKind::SecretNotFound && error.kind != IncludeErrorKind::EnvVar;
  if (has_stack) set_include_stack(exception, error.chain);
  return exception;
}

void set_include_stack_of_file(PendingException& exception, const LoadFileNames& files, std::uint32_t file_id) {
  exception.object();
  set_include_stack(exception, include_chain_of(files, file_id));
}

// `file_id` must be a valid index into files.paths; it is not checked here.
PendingException load_error_in_file(const LoadError& error, const LoadFileNames& files, std::uint32_t file_id) {
  PendingException exception = load_error_to_python(error, files.paths[file_id], FileInMessage::Yes);
  set_include_stack_of_file(exception, files, file_id);
  return exception;
}

// file_of_failure picks the file name and whether the message shows it, while the include stack is
// looked up by the file id stored in `place`.
PendingException expansion_budget_error(const Span& place, const LoadFileNames& files,
                                        const std::optional<std::string>& root_path) {
  const FileOfFailure named = file_of_failure(place, files.paths, root_path);
  PendingException exception =
      load_error_to_python(LoadError{std::string(kAliasBombMessage), place}, named.file, named.naming);
  set_include_stack_of_file(exception, files, place.file_id);
  return exception;
}

}  // namespace quendrile::ffi
