#pragma once

#include <string_view>
#include <vector>

#include "ffi/convert/key_cache.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/tags/tag_hooks.hpp"
#include "resolver/value.hpp"

namespace quendrile::ffi {

// One document's tree as Python objects, with a key cache of its own.
PyResult<Ref> document_to_python(Value& document, const TagHooks& hooks);

// Every document of a stream, in order, as a list; one key cache serves all.
PyResult<Ref> documents_to_python(std::vector<Value>& documents, const TagHooks& hooks);

// One tree as Python objects: dicts, lists, str, int, float, bool, None,
// dates and date-times, and whatever the tag hooks return. Complex keys
// become tuples. The first failure ends the conversion and everything built
// for it is released. The tree is used up: each sequence and mapping is
// released as soon as its Python form is complete, while its memory is still
// in the caches, instead of in another walk afterwards.
PyResult<Ref> value_to_python(Value& value, const TagHooks& hooks, KeyInternCache& keys);

// A Python int from the decimal text of a big integer ("_" separators
// dropped); text that is not a base-10 integer comes back as a str. An
// integer longer than the interpreter's digit limit
// (sys.set_int_max_str_digits) raises its ValueError rather than turn into a
// str silently.
PyResult<Ref> bigint_to_python(std::string_view text);

}  // namespace quendrile::ffi
