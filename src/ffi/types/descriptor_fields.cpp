/*
 * Reads and checks the text arguments that descriptor constructors take, and turns stored text
 * back into Python objects. The work runs in two stages: the read functions only convert slots,
 * and check_descriptor_comments() later judges the converted comments, so a constructor can
 * convert its other arguments in between. Each function that can refuse its input stops at the
 * first failure and returns that error.
 */
#include "ffi/types/descriptor_fields.hpp"

#include <tuple>
#include <utility>

#include "core/comment_text.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/text_args.hpp"

namespace quendrile::ffi {
namespace {

std::unexpected<PendingException> value_error(const CommentTextError& error) {
  const std::string message = error.message();
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

}  // namespace

PyResult<std::optional<std::string>> read_optional_text_argument(PyObject* slot, std::string_view name) {
  // An empty str is neither of these, so it goes on to read_str() and does not count as absent.
  if (slot == nullptr || slot == Py_None) return std::nullopt;
  PyResult<std::string> text = noting_argument(read_str(slot), name);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

PyResult<DescriptorComments> read_comment_arguments(PyObject* comment, PyObject* comment_before,
                                                    PyObject* comment_after) {
  DescriptorComments comments;
  // The order here decides which error wins: if comment and comment_after both fail to convert,
  // the error names comment.
  for (auto [slot, name, field] : {std::tuple{comment, "comment", &comments.comment},
                                   std::tuple{comment_before, "comment_before", &comments.comment_before},
                                   std::tuple{comment_after, "comment_after", &comments.comment_after}}) {
    auto text = read_optional_text_argument(slot, name);
    if (!text) return std::unexpected(std::move(text.error()));
    *field = std::move(*text);
  }
  return comments;
}

PyResult<DescriptorComments> check_descriptor_comments(DescriptorComments given) {
  // The inline comment has its own check because it may not span lines, while the two blocks may.
  auto comment = validate_inline_comment(std::move(given.comment));
  if (!comment) return value_error(comment.error());
  auto before = join_comment_lines(given.comment_before);
  if (!before) return value_error(before.error());
  auto after = join_comment_lines(given.comment_after);
  if (!after) return value_error(after.error());
  return DescriptorComments{std::move(*comment), std::move(*before), std::move(*after)};
}

PyObject* text_to_python(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* optional_text_to_python(const std::optional<std::string>& text) {
  return text ? text_to_python(*text) : Py_NewRef(Py_None);
}

}  // namespace quendrile::ffi
