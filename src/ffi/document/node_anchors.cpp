// The anchor and alias members of QuendrileNode. An alias means the latest
// definition of its name complete before it in its document, here as in
// every reader of the trees; edits that would leave an alias meaning nothing
// are refused (the alias guard).

#include <array>

#include <charconv>
#include "core/code_points.hpp"
#include "core/comment_text.hpp"
#include "directives/alias_guard.hpp"
#include "decode/decoder.hpp"
#include "directives/include_tag.hpp"
#include "directives/load_expansion.hpp"
#include "directives/unanchored_copy.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/document/copy_budget.hpp"
#include "ffi/document/item_access.hpp"
#include "ffi/document/node_object.hpp"
#include "roundtrip/compose/nesting_depth.hpp"

namespace quendrile::ffi {
namespace {

// Each part must be something std::string can append by itself, such as a string or a C string; a
// lone char does not compile.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string text;
  (text.append(parts), ...);
  return text;
}

// Eight digits hold any 32-bit value, so the conversion cannot run out of room. U+FEFF gives
// "feff", without prefix or padding.
std::string hex(char32_t c) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16).ptr;
  return std::string(digits, end);
}

// Sets the Python exception and takes it over at once as the error value, so the GIL must be held.
std::unexpected<PendingException> value_error(const std::string& message) {
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return python_error();
}

// Invisible, and outside YAML 1.2's anchor characters.
constexpr char32_t kByteOrderMark = 0xFEFF;

bool forbidden_in_anchor(char32_t c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case ',': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// The character written for a message: the usual escapes, \u{hex} for
// characters that cannot be shown.
std::string escaped(char32_t c, char quote) {
  switch (c) {
    case 0: return "\\0";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    default: break;
  }
  // Only the quote that surrounds the text is escaped; the other kind is shown as it is.
  if (c == static_cast<char32_t>(quote)) return std::string("\\") + quote;
  std::string text;
  append_utf8(text, c);
  if (c == kByteOrderMark || first_refused_character(text)) return cat("\\u{", hex(c), "}");
  return text;
}

// Decodes UTF-8 without validating it, so the input must be well formed; a character cut short
// ends with the text. The bytes C3 A9 have length 2: the lead masked with 1F gives 3, and 3
// shifted by 6 bits with 29 added gives E9.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    points.push_back(c);
    i += length;
  }
  return points;
}

// Empty names, whitespace, breaks, flow indicators and characters the
// scanner rejects cannot be written as an anchor that loads back.
PyResult<void> check_anchor_name(std::string_view name) {
  if (name.empty()) return value_error("anchor name cannot be empty");
  const std::vector<char32_t> points = code_points(name);
  for (const char32_t c : points) {
    std::string one;
    append_utf8(one, c);
    if (!forbidden_in_anchor(c) && !first_refused_character(one) && c != kByteOrderMark) continue;
    std::string shown = "\"";
    for (const char32_t d : points) shown += d == ' ' ? std::string(" ") : escaped(d, '"');
    shown += '"';
    if (c == kByteOrderMark) {
      return value_error(cat("invalid anchor name ", shown, ": cannot contain the byte order mark U+FEFF"));
    }
    return value_error(cat("invalid anchor name ", shown,
                                    ": cannot contain whitespace, line breaks, or flow indicators (found '",
                                    escaped(c, '\''), "')"));
  }
  return {};
}

PyResult<std::string> name_argument(PyObject* value) {
  // None is refused here along with other types, so the optional read below holds a text when it
  // is dereferenced.
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "argument 'name' must be str, not %.200s", Py_TYPE(value)->tp_name);
    return python_error();
  }
  PyResult<std::optional<std::string>> text = optional_text_argument(value, "name");
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(**text);
}

// The index is not checked, so the handle's path must have been resolved by a read or an edit
// before this is called.
const YamlNode& handle_root(PyObject* self, DocumentObject& owner) {
  return owner.record.documents[handle_of(self).path.document];
}

// A directive's anchor is written with the directive, in the file that
// holds it, so the edit marks the parent there: a marked directive node
// would mean its content changed (an included file to write again, or an
// edit below a secret that no save can store). A directive standing as a
// whole document has no parent and is marked itself.
void mark_anchor_edit(DocumentObject& owner, const HandlePath& path, YamlNode& node) {
  YamlNode* marked = &node;
  if (node.source() && !path.steps.empty()) {
    HandlePath parent = path;
    parent.steps.pop_back();
    // If the parent cannot be found, the node itself stays the one that is marked.
    if (YamlNode* holder = resolve_path(std::span<YamlNode>(owner.record.documents), parent)) marked = holder;
  }
  marked->comments.modified = true;
}

// Tells whether an alias to the name could stand at this node, and refuses with the most exact
// reason: no such anchor at all, an anchor that contains the node, one in another file, or one
// that comes too late. It changes nothing, so it can run before the edit.
PyResult<void> check_alias_place(const YamlNode& root, const YamlNode& node, const std::string& name,
                                 const HandlePath& path) {
  const AliasTarget target = alias_target_at(root, node, name);
  if (!target.any_definition) return value_error(cat("no anchor '&", name, "' is defined in this document"));
  const std::string before = cat("anchor '&", name, "' must be defined before the alias that references it");
  if (target.definition == nullptr) {
    if (target.inside_own) {
      return value_error(cat("anchor '&", name, "' contains the alias that would reference it, which is a cycle"));
    }
    if (target.only_in_other_scope) {
      return value_error(cat("an alias cannot refer to anchor '&", name, "' in another file"));
    }
    return value_error(before);
  }
  // An anchor on the key of an entry that holds the node shares its place.
  const YamlNode* container = &root;
  // Follows the path from the root and compares the key of each entry passed with the definition
  // found. In "&a k: v", an alias to a in the place of v would find its anchor on the key of its
  // own entry, and is refused.
  for (const PathStep& step : path.steps) {
    if (const MappingNode* mapping = container->as_mapping(); mapping && step.kind == PathStep::Kind::Key) {
      if (const NodePair* entry = entry_with_text(*mapping, step.text, step.index);
          entry != nullptr && &entry->key == target.definition) {
        return value_error(before);
      }
    }
    container = resolve_step(*container, step);
    if (container == nullptr) break;
  }
  return {};
}

}  // namespace

PyObject* node_get_anchor(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    if (!access->node->anchor()) return Ref::borrow(Py_None);
    return make_str(*access->node->anchor());
  });
}

// None removes the anchor. The new name passes its own checks first, then the change is made under
// the guard, which takes it back if an alias would lose its meaning.
int node_set_anchor(PyObject* self, PyObject* value, void*) {
  if (refuse_delete(value)) return -1;
  return run_status_entry([&]() -> PyResult<void> {
    PyResult<std::optional<std::string>> name = optional_text_argument(value, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    PyResult<HandleEdit> edit = edit_handle(self, false);
    if (!edit) return std::unexpected(std::move(edit.error()));
    if (*name) {
      if (PyResult<void> checked_name = check_anchor_name(**name); !checked_name) return checked_name;
    }
    // The lost node is looked at only now, so an invalid name is reported before a stale handle.
    if (edit->node == nullptr) return stale(false);
    YamlNode& node = *edit->node;
    // An equal assignment changes nothing, so it marks nothing.
    if (node.anchor() == *name) return {};
    if (*name) {
      // The search covers the handle's own document only, so two documents of a stream may use the
      // same name.
      const YamlNode* bearer = first_anchored(handle_root(self, edit->owner), **name);
      if (bearer != nullptr && bearer != &node) {
        return value_error(cat("anchor name '", **name, "' is already used by another node"));
      }
      if (node.as_alias()) return value_error("an anchor cannot be set on an alias node");
    }
    // Must exist before the change, since it compares the aliases before and after. Renaming &a
    // while *a still refers to it is undone and refused with the name that was lost.
    AliasGuard guard(edit->owner.record.documents, document_holds_aliases(edit->owner));
    node.set_anchor(std::move(*name));
    mark_anchor_edit(edit->owner, handle_of(self).path, node);
    if (std::optional<std::string> lost = guard.check_and_undo()) return anchor_still_referenced_error(*lost, false);
    return {};
  });
}

PyObject* node_get_is_alias(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    return Ref::borrow(access->node->as_alias() ? Py_True : Py_False);
  });
}

// None stands for three cases: the node is no alias, its name has no definition, or the definition
// has no path from the root. The index is built anew on each call, so the answer follows earlier
// edits at the price of a walk over the document.
PyObject* node_get_target(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    if (!access->node->as_alias()) return Ref::borrow(Py_None);
    const YamlNode& root = handle_root(self, access->owner);
    AnchorIndex index;
    index_anchors(root, index);
    const YamlNode* definition = index.definition_of(*access->node);
    if (definition == nullptr) return Ref::borrow(Py_None);
    // Handles hold a path and not a pointer, so the definition found has to be turned back into
    // steps from the root.
    std::optional<NodePath> steps = path_to_node(root, *definition);
    if (!steps) return Ref::borrow(Py_None);
    return make_node_handle(handle_of(self).document, HandlePath{handle_of(self).path.document, std::move(*steps)});
  });
}

PyObject* node_get_aliases(PyObject* self, void*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleRead> access = read_node(self);
    if (!access) return std::unexpected(std::move(access.error()));
    PyResult<Ref> list = checked(PyList_New(0));
    // A node without an anchor gives an empty list; a failure to make the list leaves by the same
    // line.
    if (!list || !access->node->anchor()) return list;
    const YamlNode& root = handle_root(self, access->owner);
    AnchorIndex index;
    index_anchors(root, index);
    const YamlNode* node = access->node;
    // Compares the node an alias means, not its name, because a name may be defined again. In [&a
    // 1, *a, &a 2, *a] the first item has only the first alias, and the third item only the last.
    const std::vector<NodePath> paths =
        collect_paths(root, [&](const YamlNode& alias) { return alias.as_alias() && index.definition_of(alias) == node; });
    for (const NodePath& steps : paths) {
      PyResult<Ref> handle = make_node_handle(handle_of(self).document, HandlePath{handle_of(self).path.document, steps});
      if (!handle) return handle;
      if (PyList_Append(list->get(), handle->get()) < 0) return python_error();
    }
    return list;
  });
}

constexpr std::array<Parameter, 1> kNameParameter = {{{"name", true}}};
constexpr ArgumentSpec kMakeAliasArguments{"make_alias", kNameParameter, 0, {}};

// Every refusal but the guard's comes before the node is touched, and the guard undoes the change
// itself, so a failed call leaves the content as it was.
PyObject* node_make_alias(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 1> slots{};
    if (PyResult<void> bound = bind_arguments(kMakeAliasArguments, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    // Converted before the edit takes the document, so a bad argument fails without an edit having
    // begun.
    PyResult<std::string> name = name_argument(slots[0]);
    if (!name) return std::unexpected(std::move(name.error()));
    PyResult<HandleEdit> edit = edit_node(self);
    if (!edit) return std::unexpected(std::move(edit.error()));
    YamlNode& node = *edit->node;
    const YamlNode& root = handle_root(self, edit->owner);
    if (PyResult<void> placed = check_alias_place(root, node, *name, handle_of(self).path); !placed) {
      return std::unexpected(std::move(placed.error()));
    }
    AliasGuard guard(edit->owner.record.documents, document_holds_aliases(edit->owner));
    // The old content disappears with any anchors inside it, so the guard is told while that
    // content is still there.
    guard.removing(node, handle_of(self).path.document);
    node.kind = AliasNode{std::move(*name)};
    // YAML allows neither an anchor nor a tag on an alias, so both are cleared along with the old
    // content.
    node.set_anchor(std::nullopt);
    node.set_tag(std::nullopt);
    // An include boundary turned alias is written in its parent's file; the
    // included file keeps its text.
    if (node.source() && is_include_tag(node.source()->tag)) node.edit_properties().source.reset();
    node.comments.modified = true;
    // The cache may still say that the document has no alias. Left that way, later edits would
    // build their guard on a wrong answer and could break this alias unnoticed.
    edit->owner.caches.holds_aliases = true;
    if (std::optional<std::string> lost = guard.check_and_undo()) return anchor_still_referenced_error(*lost, false);
    return Ref::borrow(Py_None);
  });
}

// Puts a copy of what the alias means in its place and returns a new handle to the same path. No
// alias guard is needed: an alias bears no anchor, so replacing it takes none away from others.
PyObject* node_detach(PyObject* self, PyObject*) {
  return run_entry([&]() -> PyResult<Ref> {
    PyResult<HandleEdit> edit = edit_node(self);
    if (!edit) return std::unexpected(std::move(edit.error()));
    YamlNode& node = *edit->node;
    const AliasNode* alias = node.as_alias();
    if (alias == nullptr) {
      PyErr_SetString(PyExc_TypeError, "detach() is only valid on an alias node");
      return python_error();
    }
    const AnchorIndex index = index_documents(edit->owner.record.documents);
    const YamlNode* definition = index.definition_of(node);
    if (definition == nullptr) {
      const std::string message = cat("alias *", alias->name, " has no anchor to detach");
      PyErr_SetString(PyExc_KeyError, message.c_str());
      return python_error();
    }
    // Measured before it is made: the copy is whole or not made at all.
    if (PyResult<void> fits = check_copy_budget(ExpandedCopyCost(index).of(*definition), cat("cannot detach *", alias->name));
        !fits) {
      return std::unexpected(std::move(fits.error()));
    }
    YamlNode copy = copy_unanchored(*definition, index);
    const HandlePath& path = handle_of(self).path;
    // An alias takes up one level, but its copy may be many levels deep, so the depth is checked
    // again at the place where it lands.
    const std::uint32_t parent_depth = parent_depth_in_file(edit->owner.record.documents[path.document], path.steps);
    if (PyResult<void> fits = check_nesting(parent_depth, {&copy}); !fits) return std::unexpected(std::move(fits.error()));
    copy.comments.modified = true;
    // The copy stands where the alias stood (docs/writeback.md).
    copy.span.file_id = node.span.file_id;
    copy.source_start = node.source_start;
    copy.source_end = node.source_end;
    // This destroys the alias content that the local pointer refers to, so alias must not be read
    // after it.
    node = std::move(copy);
    return make_node_handle(handle_of(self).document, handle_of(self).path);
  });
}

}  // namespace quendrile::ffi
