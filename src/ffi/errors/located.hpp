#pragma once

// Records of the reading core turned into the package's exceptions, with the
// message "{message} at line {line}, column {column}" (1-based) and the
// attributes file, line and column.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/span.hpp"
#include "decode/decoder.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "scanner/token.hpp"

namespace quendrile::ffi {

// Whether the message names the file as well as `file` does: a text the
// load read besides the one it was given (an included file, a secrets.yaml)
// is named there, " in {path}" at its end, so that a logged message says
// which file failed.
enum class FileInMessage : bool { No, Yes };

// Creates the exception if still deferred and sets `file` (a str, or None
// without one; invalid UTF-8 replaced by U+FFFD), `line` and `column` (the
// 0-based values plus one). An assignment the class refuses is skipped.
void set_error_location(PendingException& error, std::optional<std::string_view> file, std::uint64_t line,
                        std::uint64_t column);

// The located exception of `make_error` (one of the lazy_*_error
// constructors) for a message found at `span`.
PendingException located_error(PendingException (*make_error)(std::string), std::string_view message,
                               const Span& span, std::optional<std::string_view> file = std::nullopt,
                               FileInMessage naming = FileInMessage::No);

// A scanner failure: QuendrileParseError, no file.
PendingException scan_error_to_python(const ScanError& error, std::optional<std::string_view> file = std::nullopt);

// A decoding failure: the class of its kind (parse, duplicate key, complex
// key); `file` names an included file whose text failed, else None.
PendingException load_error_to_python(const LoadError& error, std::optional<std::string_view> file = std::nullopt,
                                      FileInMessage naming = FileInMessage::No);

// The file a failure at `span` of a load with includes names: an included
// file (its file id indexes `files`) in `file` and in the message, the text
// itself as `root_path` (or None) in `file` only.
struct FileOfFailure {
  std::optional<std::string_view> file;
  FileInMessage naming = FileInMessage::No;
};
FileOfFailure file_of_failure(const Span& span, std::span<const std::string> files,
                              const std::optional<std::string>& root_path);

// Dumping's failures: their message only, no location attributes.
PendingException encode_error_to_python(std::string message);
PendingException unserializable_error_to_python(std::string message);

}  // namespace quendrile::ffi
