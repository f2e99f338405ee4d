// The module's start-up: the entry hooks, the slot list, and the exec step
// that fills a fresh module with its functions, option constants and classes,
// each name also appended to __all__.

#include <vector>

#include "ffi/binding/entry.hpp"
#include "ffi/binding/pending_exception.hpp"
#include "ffi/document/document_object.hpp"
#include "ffi/document/document_writeback.hpp"
#include "ffi/document/node_object.hpp"
#include "ffi/document/tree_snapshot.hpp"
#include "ffi/document/view_object.hpp"
#include "ffi/dump/dump.hpp"
#include "ffi/option_flags.hpp"
#include "ffi/loads/loads.hpp"
#include "ffi/loads/prescan_functions.hpp"
#include "ffi/tags/tag.hpp"
#include "ffi/types/annotated.hpp"
#include "ffi/types/collection.hpp"
#include "ffi/types/scalar.hpp"

namespace quendrile::ffi {
namespace {

// The order of registration is the order of __all__. Each function's file
// defines its PyMethodDef, each class's file a getter that creates the type
// once; adding one is one line in the matching list.
const std::vector<PyMethodDef*>& module_functions() {
  static const std::vector<PyMethodDef*> functions = {
      &loads_function,
      &loads_all_function,
      &dumps_function,
      &to_json_function,
      &schema_ref_function,
      &yaml_version_function,
      &dump_includes_function,
      &dump_includes_map_function,
  };
  return functions;
}

using ClassGetter = PyResult<PyTypeObject*> (*)();
const std::vector<ClassGetter>& module_classes() {
  static const std::vector<ClassGetter> classes = {
      quendrile_document_class,
      quendrile_tree_node_class,
      quendrile_document_view_class,
      quendrile_node_class,
      quendrile_tag_class,
      quendrile_annotated_dict_class,
      quendrile_annotated_list_class,
      quendrile_scalar_class,
      quendrile_sequence_class,
      quendrile_mapping_class,
  };
  return classes;
}

// Appends `name` to the module's __all__ (created on first use) and sets the
// attribute. Steals nothing: `value` stays owned by the caller.
PyResult<void> add_item(PyObject* module, PyObject* name, PyObject* value) {
  PyObject* all_raw = nullptr;
  if (PyObject_GetOptionalAttrString(module, "__all__", &all_raw) < 0) return python_error();
  Ref all = Ref::steal(all_raw);
  if (!all) {
    all = Ref::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return python_error();
  }
  if (!PyList_Check(all.get()) || PyList_Append(all.get(), name) < 0) {
    PyErr_Clear();
    raise_panic("could not append __name__ to __all__");
    return python_error();
  }
  if (PyObject_SetAttr(module, name, value) < 0) return python_error();
  return {};
}

PyResult<void> add_function(PyObject* module, PyObject* module_name, PyMethodDef* def) {
  PyResult<Ref> function = checked(PyCMethod_New(def, module, module_name, nullptr));
  if (!function) return std::unexpected(std::move(function.error()));
  PyResult<Ref> name = checked(PyObject_GetAttrString(function->get(), "__name__"));
  if (!name) return std::unexpected(std::move(name.error()));
  return add_item(module, name->get(), function->get());
}

PyResult<void> add_option_constants(PyObject* module) {
  for (const OptionConstant& constant : kOptionConstants) {
    PyResult<Ref> name = checked(PyUnicode_FromString(constant.name));
    if (!name) return std::unexpected(std::move(name.error()));
    PyResult<Ref> value = checked(PyLong_FromUnsignedLongLong(constant.value));
    if (!value) return std::unexpected(std::move(value.error()));
    if (PyResult<void> added = add_item(module, name->get(), value->get()); !added) return added;
  }
  return {};
}

PyResult<void> add_class(PyObject* module, ClassGetter get_type) {
  PyResult<PyTypeObject*> type = get_type();
  if (!type) return std::unexpected(std::move(type.error()));
  PyResult<Ref> name = checked(PyType_GetName(*type));
  if (!name) return std::unexpected(std::move(name.error()));
  return add_item(module, name->get(), reinterpret_cast<PyObject*>(*type));
}

PyResult<void> fill_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "expected a module object");
    return python_error();
  }
  PyResult<Ref> module_name = checked(PyModule_GetNameObject(module));
  if (!module_name) return std::unexpected(std::move(module_name.error()));
  for (PyMethodDef* def : module_functions()) {
    if (PyResult<void> added = add_function(module, module_name->get(), def); !added) return added;
  }
  if (PyResult<void> added = add_option_constants(module); !added) return added;
  for (ClassGetter get_type : module_classes()) {
    if (PyResult<void> added = add_class(module, get_type); !added) return added;
  }
  return {};
}

int module_exec(PyObject* module) {
  return run_status_entry([module] { return fill_module(module); });
}

#if PY_VERSION_HEX >= 0x030F0000
// Version 1.0, flags 2 (a build with the interpreter lock), build and ABI
// version 0.
PyABIInfo abi_info = {1, 0, 2, 0, 0};
#endif

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
#if PY_VERSION_HEX >= 0x030F0000
    {Py_mod_abi, &abi_info},
    // The flag slot holds 1; the ABI record admits only builds with the
    // interpreter lock, and those ignore it.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {Py_mod_name, const_cast<char*>("_quendrile")},
    {Py_mod_doc, const_cast<char*>("")},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_quendrile",  // m_name
    "",            // m_doc
    0,             // m_size
    nullptr,       // m_methods: functions are added by the exec step
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace quendrile::ffi

PyMODINIT_FUNC PyInit__quendrile() { return PyModuleDef_Init(&quendrile::ffi::module_def); }

#if PY_VERSION_HEX >= 0x030F0000
PyMODEXPORT_FUNC PyModExport__quendrile() { return quendrile::ffi::module_slots; }
#endif
