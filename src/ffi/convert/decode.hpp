#pragma once

#include <string_view>
#include <vector>

#include "core/hash.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/tag_hooks.hpp"
#include "resolver/value.hpp"

namespace quendrile::ffi {

// Mapping-key text to the one interned str made for it, so equal keys across
// a document (a whole stream for loads_all) share one object and each
// distinct key is created once. The texts are borrowed from the Value trees
// being converted: a cache must not outlive them.
class KeyInternCache {
 public:
  KeyInternCache();

  // A new reference to the interned str for `text`.
  PyResult<Ref> get(std::string_view text);

 private:
  absl::flat_hash_map<std::string_view, Ref, SeededStringHash, StringEqual> strings_;
};

// One document's tree as Python objects, with a key cache of its own.
PyResult<Ref> document_to_python(const Value& document, const TagHooks& hooks);

// Every document of a stream, in order, as a list; one key cache serves all.
PyResult<Ref> documents_to_python(const std::vector<Value>& documents, const TagHooks& hooks);

// One tree as Python objects: dicts, lists, str, int, float, bool, None,
// dates and date-times, and whatever the tag hooks return. Complex keys
// become tuples. The first failure ends the conversion and everything built
// for it is released.
PyResult<Ref> value_to_python(const Value& value, const TagHooks& hooks, KeyInternCache& keys);

// A Python int from the decimal text of a big integer ("_" separators
// dropped); text that is not a base-10 integer comes back as a str. An
// integer longer than the interpreter's digit limit
// (sys.set_int_max_str_digits) raises its ValueError rather than turn into a
// str silently.
PyResult<Ref> bigint_to_python(std::string_view text);

}  // namespace quendrile::ffi
