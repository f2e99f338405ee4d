#pragma once

// What the three descriptor classes of a represent callback (QuendrileScalar,
// QuendrileMapping, QuendrileSequence) share: optional text arguments and the
// three comments with their checks.

#include <optional>
#include <string>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// The comments of a descriptor node, already checked: `comment` holds no line
// break, the other two have their lines separated by LF.
struct DescriptorComments {
  std::optional<std::string> comment;
  std::optional<std::string> comment_before;
  std::optional<std::string> comment_after;
};

// A keyword slot that holds an optional str: empty or None gives nothing;
// anything else must be a str, and a failure carries the note naming `name`.
PyResult<std::optional<std::string>> read_optional_text_argument(PyObject* slot, std::string_view name);

// The three comment slots, each read like read_optional_text_argument;
// their contents are checked later by check_descriptor_comments.
PyResult<DescriptorComments> read_comment_arguments(PyObject* comment, PyObject* comment_before,
                                                    PyObject* comment_after);

// Checks the converted comment arguments (ValueError, without a note, on a
// refused line break or control character) and normalises the two blocks.
PyResult<DescriptorComments> check_descriptor_comments(DescriptorComments given);

// A new str of the text (it may hold U+0000).
PyObject* text_to_python(std::string_view text);
// None for an absent text, else a new str.
PyObject* optional_text_to_python(const std::optional<std::string>& text);

}  // namespace quendrile::ffi
