#pragma once

// Python values assigned into round-trip documents, as syntax nodes: no
// positions, comments, anchor or tag of their own, block collections, and
// scalars in the style they will be written with.

#include <cstdint>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/document.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

// Where a converted value goes: a str with line breaks is a literal block
// as a value, but stays quoted on a key's line.
enum class Place : unsigned char { Value, Key };

// None, bool, int, float, str, list and dict (subclasses too, objects with
// __index__ or __float__), and views and node handles as the values they
// read, their tags kept (copied_tags.hpp) and their secrets kept as
// directives (copied_directives.hpp; reading borrows their documents:
// convert before an edit takes its own); anything else is a TypeError.
// Scalars take the styles the document `into` writes them in; 1000 levels
// are refused (self-reference), and so is a value that builds more nodes or
// text than the load's alias budget (an object held many times is built
// each time: ValueError). `compared` is set to
// what the same-value rule compares: the value itself, or what a view or
// node handle read.
PyResult<YamlNode> python_to_node(PyObject* value, const DocumentRecord& into, Ref& compared);

// The key of an item assignment, as a value in a key's place: a str stays
// on its line. A view or node handle as the key itself is refused as values
// of no key type are (TypeError): lookups compare keys by Python equality,
// which it never meets, so every assignment under it would add one more
// entry. (Inside a list or dict key it is copied as its value.)
PyResult<YamlNode> key_to_node(PyObject* key, const DocumentRecord& into);

// Plain when the text reads back as itself, else quoted: double quotes when
// preferred, when the text holds an apostrophe or cannot be written on one
// printable line; single quotes otherwise.
ScalarStyle assigned_string_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode);

// The style of a str assigned over a scalar written in `replaced`: that
// style where the text can be written in it (quotes stay quotes, blocks stay
// blocks); lines of text over a plain scalar become a literal block.
ScalarStyle replacing_string_style(std::string_view text, ScalarStyle replaced, bool prefer_double_quotes,
                                   ResolverMode mode);

}  // namespace quendrile::ffi
