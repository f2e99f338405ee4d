/*
 * Settles what a value with a custom tag becomes by trying the caller's hooks in a fixed order and
 * stopping at the first that applies, with the tag string built only when there is a hook to
 * receive it.
 */
#include "ffi/tags/tag_hooks.hpp"

#include "ffi/tags/tag.hpp"

namespace quendrile::ffi {

namespace {

// What the hooks are keyed by: a verbatim tag loses its brackets, any other
// text (even "!<" without the closing ">") stays as written.
std::string_view hook_text(std::string_view tag) {
  if (tag.size() >= 3 && tag.starts_with("!<") && tag.ends_with(">")) {
    // `!<ab>` has 5 characters, so 5 - 3 = 2 are taken from index 2, giving `ab`.
    return tag.substr(2, tag.size() - 3);
  }
  return tag;
}

}  // namespace

PyResult<Ref> apply_tag_hooks(std::string_view tag, Ref value, const TagHooks& hooks) {
  if (hooks.tags == nullptr && hooks.tag_handler == nullptr) {
    if (!hooks.passthrough_tag) return value;
    return make_quendrile_tag(std::string(tag), std::move(value));
  }
  auto name = make_str(hook_text(tag));
  if (!name) return std::unexpected(std::move(name.error()));
  if (hooks.tags != nullptr) {
    PyObject* found = nullptr;
    int status = PyDict_GetItemRef(hooks.tags, name->get(), &found);
    if (status < 0) return python_error();
    if (status > 0) {
      // The lookup gave a new reference; holding it keeps the callable alive even if the call
      // changes the dict.
      Ref callable = Ref::steal(found);
      return checked(PyObject_CallOneArg(callable.get(), value.get()));
    }
  }
  if (hooks.tag_handler != nullptr) {
    PyObject* arguments[] = {name->get(), value.get()};
    return checked(PyObject_Vectorcall(hooks.tag_handler, arguments, 2, nullptr));
  }
  if (hooks.passthrough_tag) return make_quendrile_tag(std::string(tag), std::move(value));
  return value;
}

}  // namespace quendrile::ffi
