/*
 * Matches the arguments of a Python call to the parameters of an ArgumentSpec and builds the
 * TypeError text when they do not fit. The work is done on the fast-call layout, positional values
 * followed by keyword values with their names in a tuple; the tuple-and-dict form is first
 * rearranged into that layout. Results are borrowed pointers in the caller's slots, which must all
 * be null beforehand, since null is how a parameter not given is recognised. A failed call may
 * leave some slots filled.
 */
#include "ffi/binding/args.hpp"

#include <string>
#include <vector>

namespace quendrile::ffi {
namespace {

// One name gives 'a', two give 'a' and 'b', three give 'a', 'b', and 'c'.
std::string quoted_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

std::unexpected<PendingException> type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return python_error();
}

std::string caller(const ArgumentSpec& spec) { return std::string(spec.function_name) + "()"; }

std::unexpected<PendingException> too_many_positional(const ArgumentSpec& spec, Py_ssize_t given) {
  std::size_t required = 0;
  // Each required flag adds 0 or 1. With three parameters, one of them required, and four values
  // given, the text reads "takes from 1 to 3 positional arguments but 4 were given"; the range is
  // left out when all are required.
  for (const Parameter& p : spec.positional) required += p.required;
  std::string message = caller(spec) + " takes ";
  if (required != spec.positional.size()) {
    message += "from " + std::to_string(required) + " to ";
  }
  message += std::to_string(spec.positional.size()) + " positional arguments but " + std::to_string(given) +
             (given == 1 ? " was" : " were") + " given";
  return type_error(message);
}

std::unexpected<PendingException> missing(const ArgumentSpec& spec, const char* kind,
                                          const std::vector<std::string_view>& names) {
  return type_error(caller(spec) + " missing " + std::to_string(names.size()) + " required " + kind +
                    (names.size() == 1 ? " argument: " : " arguments: ") + quoted_list(names));
}

// Index of `name` in `params` from `first` on, or -1.
std::ptrdiff_t find(std::span<const Parameter> params, std::size_t first, std::string_view name) {
  for (std::size_t i = first; i < params.size(); ++i) {
    if (params[i].name == name) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace

PyResult<void> bind_arguments(const ArgumentSpec& spec, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames, std::span<PyObject*> slots) {
  const std::size_t positional_count = spec.positional.size();
  // Checked before any slot is written, so that surplus values cannot run into the keyword-only
  // slots.
  if (static_cast<std::size_t>(nargs) > positional_count) return too_many_positional(spec, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];

  // These names are collected rather than reported at once, so that one message can list them all.
  // An unknown or repeated keyword found later in the loop is therefore reported first.
  std::vector<std::string_view> positional_only_by_keyword;
  const Py_ssize_t keyword_count = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keyword_count; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(key, &length);
    if (utf8 == nullptr) PyErr_Clear();  // a lone surrogate: no parameter has that name
    const std::string_view name = utf8 ? std::string_view(utf8, static_cast<std::size_t>(length)) : "";

    std::ptrdiff_t slot = -1;
    // Keyword-only slots follow the positional ones: with two positional parameters, keyword-only
    // index 1 is slot 3. In the next branch the index is the slot itself, as find counts from the
    // start of the span.
    if (std::ptrdiff_t j = find(spec.keyword_only, 0, name); j >= 0) {
      slot = static_cast<std::ptrdiff_t>(positional_count) + j;
    } else if (std::ptrdiff_t j = find(spec.positional, spec.positional_only, name); j >= 0) {
      slot = j;
    } else if (std::ptrdiff_t j = find(spec.positional.first(spec.positional_only), 0, name); j >= 0) {
      positional_only_by_keyword.push_back(spec.positional[j].name);
      continue;
    } else {
      // Formatted from the str itself: the name may hold U+0000 or surrogates.
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", caller(spec).c_str(), key);
      return python_error();
    }
    // The slot may have been filled by a positional value, as in f(1, a=2) where a comes first.
    if (slots[slot] != nullptr) {
      return type_error(caller(spec) + " got multiple values for argument '" + std::string(name) + "'");
    }
    slots[slot] = args[nargs + k];
  }
  // Must come before the search for absent parameters, because the slots of these names were left
  // empty and the required ones would be reported as missing.
  if (!positional_only_by_keyword.empty()) {
    return type_error(caller(spec) + " got some positional-only arguments passed as keyword arguments: " +
                      quoted_list(positional_only_by_keyword));
  }

  std::vector<std::string_view> absent;
  for (std::size_t i = 0; i < positional_count; ++i) {
    if (spec.positional[i].required && slots[i] == nullptr) absent.push_back(spec.positional[i].name);
  }
  if (!absent.empty()) return missing(spec, "positional", absent);
  // The list is known to be empty here, so it is reused. Missing positional parameters are
  // reported alone, before keyword-only ones are looked at.
  for (std::size_t i = 0; i < spec.keyword_only.size(); ++i) {
    if (spec.keyword_only[i].required && slots[positional_count + i] == nullptr) {
      absent.push_back(spec.keyword_only[i].name);
    }
  }
  if (!absent.empty()) return missing(spec, "keyword", absent);
  return {};
}

PyResult<void> bind_call_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs,
                                   std::span<PyObject*> slots) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  const Py_ssize_t keyword_count = kwargs ? PyDict_GET_SIZE(kwargs) : 0;
  // Laid out as a fast call: positionals, then the keyword values, whose
  // names go in a tuple of their own.
  std::vector<PyObject*> vector(static_cast<std::size_t>(nargs + keyword_count));
  for (Py_ssize_t i = 0; i < nargs; ++i) vector[i] = PyTuple_GET_ITEM(args, i);
  Ref kwnames;
  if (keyword_count > 0) {
    kwnames = Ref::steal(PyTuple_New(keyword_count));
    if (!kwnames) return python_error();
    Py_ssize_t position = 0;
    Py_ssize_t k = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      // PyTuple_SET_ITEM takes over a reference while PyDict_Next only lends the key, hence the
      // new reference. The values stay borrowed from the dict.
      PyTuple_SET_ITEM(kwnames.get(), k, Py_NewRef(key));
      vector[nargs + k] = value;
      ++k;
    }
  }
  // The vector and the name tuple die on return, but the slots hold copies of the pointers, valid
  // as long as args and kwargs keep their objects. Without keywords the name tuple stays null,
  // which counts as zero names.
  return bind_arguments(spec, vector.data(), nargs, kwnames.get(), slots);
}

void add_argument_note(PendingException& error, std::string_view name) {
  error.add_note("while processing '" + std::string(name) + "'");
}

}  // namespace quendrile::ffi
