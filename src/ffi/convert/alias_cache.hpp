#pragma once

#include "core/hash.hpp"
#include "ffi/binding/ref.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

// The Python objects one conversion made for anchored nodes, by definition
// (the node that bears the anchor, as AnchorIndex binds aliases to it): every
// alias of one definition yields the same object, and the content behind an
// anchor is converted at most once however many aliases name it, as a value
// and as a key. Holds strong references; the definitions are borrowed from
// trees that outlive it.
class AliasObjectCache {
 public:
  // The object made for `definition`, or nullptr.
  PyObject* object(const YamlNode* definition) const { return find(objects_, definition); }
  // Replaces (and releases) an earlier entry.
  void store(const YamlNode* definition, const Ref& object) { objects_.insert_or_assign(definition, object.clone()); }

  // The hashable key form made for `definition` (a tuple for a collection),
  // or nullptr.
  PyObject* key_form(const YamlNode* definition) const { return find(key_forms_, definition); }
  void store_key_form(const YamlNode* definition, const Ref& form) {
    key_forms_.insert_or_assign(definition, form.clone());
  }

 private:
  using Map = HashMap<const YamlNode*, Ref>;
  static PyObject* find(const Map& map, const YamlNode* definition) {
    auto found = map.find(definition);
    return found == map.end() ? nullptr : found->second.get();
  }

  Map objects_;
  Map key_forms_;
};

}  // namespace quendrile::ffi
