/*
 * Reports references that expansion could not resolve, secrets before variables. Both lists go
 * through one delivery loop that differs only in callback, warn bit and wording. Python code runs
 * inside the loop, so the interpreter lock must be held.
 */
#include "ffi/directives/unresolved.hpp"

#include <utility>
#include <vector>

#include "core/utf8_check.hpp"
#include "ffi/errors/warnings.hpp"

namespace quendrile::ffi {
namespace {

struct ReferenceDelivery {
  // Null when the caller gave no callback; log lines may still be written.
  PyObject* callback;
  bool warn;
  const char* message_start;  // "secret '" or "environment variable '"
  const char* message_middle;  // what follows the name, up to " at "
};

PyResult<void> deliver(const std::vector<UnresolvedReference>& references, const ReferenceDelivery& delivery) {
  for (const UnresolvedReference& reference : references) {
    // The "s#" format decodes strictly, so a path with invalid UTF-8 would make the call fail.
    const std::string file = utf8_lossy(reference.file);
    const std::uint64_t line = std::uint64_t{reference.line} + 1;
    if (delivery.callback != nullptr) {
      Ref result = Ref::steal(PyObject_CallFunction(delivery.callback, "s#s#K", reference.name.data(),
                                                    static_cast<Py_ssize_t>(reference.name.size()), file.data(),
                                                    static_cast<Py_ssize_t>(file.size()),
                                                    static_cast<unsigned long long>(line)));
      // The callback's return value is dropped. If it raises, this reference's log line is not
      // written either.
      if (!result) return python_error();
    }
    if (delivery.warn) {
      log_warning(delivery.message_start + reference.name + delivery.message_middle + " at " + file + ":" +
                  std::to_string(line));
    }
  }
  return {};
}

}  // namespace

PyResult<void> report_unresolved_references(IncludeContext& context, const WarningSink& sink) {
  // Both lists are emptied before any callback runs, so a failure among the secrets also discards
  // the variables undelivered.
  const std::vector<UnresolvedReference> secrets = std::exchange(context.missing_secrets, {});
  const std::vector<UnresolvedReference> variables = std::exchange(context.missing_env_vars, {});
  PyResult<void> delivered =
      deliver(secrets, {sink.on_missing_secret, sink.secret_warn, "secret '", "' is not defined in any secrets.yaml"});
  if (!delivered) return delivered;
  return deliver(variables,
                 {sink.on_missing_env_var, sink.env_var_warn, "environment variable '", "' is not defined"});
}

}  // namespace quendrile::ffi
