#pragma once

#include <string_view>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

// The custom-tag handling of one load: the checked `tags` dict, the
// `tag_handler` callable and OPT_PASSTHROUGH_TAG. Borrowed from the load's
// arguments, which outlive every conversion of the call; nullptr is absent.
struct TagHooks {
  PyObject* tags = nullptr;
  PyObject* tag_handler = nullptr;
  bool passthrough_tag = false;
};

// Applies the hooks to one converted value carrying `tag`: the `tags` entry
// for the tag, else `tag_handler`, else a QuendrileTag with passthrough, else
// the value itself (the tag is dropped). The hooks see a verbatim tag without
// its "!<" and ">"; a QuendrileTag keeps the tag exactly as given. `value` is
// consumed; exceptions of the hooks come back unchanged.
PyResult<Ref> apply_tag_hooks(std::string_view tag, Ref value, const TagHooks& hooks);

}  // namespace quendrile::ffi
