/*
 * Merges the converted source of a merge key into a dict under construction and gathers whatever
 * is not a mapping. collect_merge_pairs sends dicts to merge_dict and lists to merge_list, which
 * calls back into it for each item, and it returns the part that could not be merged. The caller
 * passes that rest to append_to_merge_slot, carrying the same `slot_open` flag from one merge key
 * of a mapping to the next.
 */
#include "ffi/convert/node_merge.hpp"

#include "core/stack_guard.hpp"

namespace quendrile::ffi {
namespace {

// Sets each entry of `source` whose key `dict` lacks. The entries are taken
// first: comparing keys runs Python code that may change the source.
PyResult<void> merge_dict(PyObject* dict, PyObject* source) {
  PyResult<Ref> entries = checked(PyDict_Items(source));
  if (!entries) return std::unexpected(std::move(entries.error()));
  const Py_ssize_t count = PyList_GET_SIZE(entries->get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* entry = PyList_GET_ITEM(entries->get(), i);
    PyObject* key = PyTuple_GET_ITEM(entry, 0);
    int present = PyDict_Contains(dict, key);
    if (present < 0) return python_error();
    if (present == 0 && PyDict_SetItem(dict, key, PyTuple_GET_ITEM(entry, 1)) < 0) return python_error();
  }
  return {};
}

// Leaves the interpreter's recursion count as it found it.
class RecursionScope {
 public:
  // On failure Py_EnterRecursiveCall has already set RecursionError and must not be paired with a
  // leave call, which is why the outcome is remembered. Users have to test entered() before going
  // on.
  RecursionScope() : entered_(Py_EnterRecursiveCall(" while applying a merge key") == 0) {}
  RecursionScope(const RecursionScope&) = delete;
  RecursionScope& operator=(const RecursionScope&) = delete;
  ~RecursionScope() {
    if (entered_) Py_LeaveRecursiveCall();
  }
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

PyResult<std::optional<Ref>> merge_list(PyObject* dict, PyObject* source) {
  RecursionScope scope;
  if (!scope.entered()) return python_error();
  PyResult<Ref> rest = checked(PyList_New(0));
  if (!rest) return std::unexpected(std::move(rest.error()));
  // The length is read anew each time: merging runs Python code that may
  // change the list.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(source); ++i) {
    // Holds its own reference, because Python code run during the merge may remove the item from
    // the list.
    Ref item = Ref::borrow(PyList_GET_ITEM(source, i));
    PyResult<std::optional<Ref>> left = collect_merge_pairs(dict, item.get());
    if (!left) return left;
    // For [{a: 1}, 5, [6]] the dict takes a=1 and the rest is [5, [6]]: an inner list's rest stays
    // one nested item. If nothing is left over, the result is empty and not an empty list.
    if (*left && PyList_Append(rest->get(), (*left)->get()) < 0) return python_error();
  }
  if (PyList_GET_SIZE(rest->get()) == 0) return std::optional<Ref>();
  return std::optional<Ref>(std::move(*rest));
}

}  // namespace

PyResult<std::optional<Ref>> collect_merge_pairs(PyObject* dict, PyObject* source) {
  if (source == Py_None) return std::optional<Ref>();
  if (PyDict_Check(source)) {
    if (PyResult<void> merged = merge_dict(dict, source); !merged) return std::unexpected(std::move(merged.error()));
    return std::optional<Ref>();
  }
  if (PyList_Check(source)) return with_stack_guard([&] { return merge_list(dict, source); });
  return std::optional<Ref>(Ref::borrow(source));
}

PyResult<void> append_to_merge_slot(PyObject* dict, PyObject* key, Ref rest, bool& slot_open) {
  PyObject* current = nullptr;
  if (slot_open) {
    if (PyDict_GetItemRef(dict, key, &current) < 0) return python_error();
    slot_open = current != nullptr;
  }
  if (!slot_open) {
    int present = PyDict_Contains(dict, key);
    if (present < 0) return python_error();
    if (present) return {};  // an explicit "<<" entry wins over the rest
    if (PyDict_SetItem(dict, key, rest.get()) < 0) return python_error();
    slot_open = true;
    return {};
  }
  // Reached only with the slot open and an entry found, so `current` is a new reference that is
  // owned from here on.
  Ref gathered = Ref::steal(current);
  if (!PyList_Check(gathered.get())) {
    PyResult<Ref> list = checked(PyList_New(0));
    if (!list) return std::unexpected(std::move(list.error()));
    if (PyList_Append(list->get(), gathered.get()) < 0) return python_error();
    if (PyDict_SetItem(dict, key, list->get()) < 0) return python_error();
    // The dict now holds the new list as well, so the appends below show up in its entry without
    // another assignment.
    gathered = std::move(*list);
  }
  if (PyList_Check(rest.get())) {
    // Both bounds are clipped to the list's length, so this slice assignment extends the list at
    // its end. A slot holding 5 that receives the rest [6, 7] becomes [5] above and [5, 6, 7]
    // here.
    if (PyList_SetSlice(gathered.get(), PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, rest.get()) < 0) return python_error();
  } else if (PyList_Append(gathered.get(), rest.get()) < 0) {
    return python_error();
  }
  return {};
}

}  // namespace quendrile::ffi
