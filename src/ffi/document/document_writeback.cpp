// Writing documents back to files: QuendrileDocument.save and the module
// functions dump_includes and dump_includes_map. The core settles every file
// and every refusal first (roundtrip/writeback.hpp), then every included
// file is found by the confined walk (files/write_target.hpp); only then is
// anything written, each file atomically.

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "directives/confinement.hpp"
#include "files/atomic_write.hpp"
#include "files/same_file.hpp"
#include "files/write_target.hpp"
#include "ffi/binding/args.hpp"
#include "ffi/binding/entry.hpp"
#include "ffi/directives/include_errors.hpp"
#include "ffi/document/document_object.hpp"
#include "ffi/document/document_writeback.hpp"
#include "ffi/errors/shown_text.hpp"
#include "ffi/loads/load_options.hpp"
#include "ffi/signatures.hpp"
#include "roundtrip/writeback.hpp"

namespace quendrile::ffi {
namespace {

std::unexpected<PendingException> raise_text(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  return python_error();
}

// A refusal is a ValueError (save included: nothing has been written); a
// conflict between two texts for one file is the include error of the
// write-back functions.
std::unexpected<PendingException> writeback_error_to_python(const WritebackError& error, bool as_include_error) {
  if (error.kind == WritebackError::Kind::Conflict && as_include_error) {
    return std::unexpected(
        include_error_to_python(IncludeError{std::nullopt, error.message, error.path, {}, IncludeErrorKind::Include}));
  }
  return raise_text(PyExc_ValueError, error.message);
}

// "cannot write {path}: {reason}" as the given exception class, the path
// shown whole (a NUL byte escaped, not ending the message).
std::unexpected<PendingException> write_failure(const std::string& path, const WriteError& error,
                                                PyObject* error_type) {
  return raise_text(error_type, "cannot write " + shown_text(path) + ": " + write_error_text(error));
}

std::unexpected<PendingException> confinement_failure(std::string message, const std::string& path) {
  return std::unexpected(include_error_to_python(
      IncludeError{std::nullopt, std::move(message), path, {}, IncludeErrorKind::IncludeConfinement}));
}

// The refusal of a document whose kept descriptor of the include
// directory was closed by the program, its number now another file's:
// whatever the walks would start from is not the directory the load read.
std::unexpected<PendingException> lost_directory_failure(const DocumentRecord& record) {
  const std::string directory = record.include_root.path.value_or(std::string());
  return confinement_failure("cannot write back into '" + directory +
                                 "': the descriptor this document kept of the include directory was closed, and its "
                                 "number now names another file",
                             directory);
}

// The include directory the load read, for one call's walks; refused
// when its descriptor is lost.
PyResult<ConfinedRoot> include_directory_for_writes(const DocumentRecord& record) {
  auto root = reopen_include_root(record.include_root);
  if (!root) return lost_directory_failure(record);
  return std::move(*root);
}

// Rule root-not-over-include, for plan_save: whether the root target is a
// file the load read besides the root text, found where write-back finds
// it now (walked from the kept descriptor: a directory renamed since the
// load moved its files with it) or at the name the load recorded.
class ReadFileCheck {
 public:
  explicit ReadFileCheck(const DocumentRecord& record) : record_(record) {}

  bool operator()(const std::string& target, const std::string& recorded) {
    if (!target_ || target_->first != target) target_.emplace(target, landing_by_name(target));
    if (same_landing(target_->second, landing_by_name(recorded))) return true;
    if (!root_) {
      auto root = reopen_include_root(record_.include_root);
      // Nothing is known of where the files went: refused, and reported
      // as the lost descriptor it is.
      if (!root) return lost_ = true;
      root_ = std::move(*root);
    }
    auto found = find_write_target(system_file_system(), *root_, recorded);
    return found && same_landing(target_->second, landing_at(*found));
  }

  bool lost() const { return lost_; }

 private:
  const DocumentRecord& record_;
  std::optional<std::pair<std::string, Landing>> target_;
  std::optional<ConfinedRoot> root_;
  bool lost_ = false;
};

// Where each included file goes, found before anything is written: the
// confined walk of reads, from the include directory the load read (its
// kept descriptor, never its name), so that a link planted since the load
// refuses the whole write. Rule one-text-per-file holds for where the
// writes land, not only for their recorded paths: two files the tree now
// leads to one entry (a directory swapped for a link to its sibling) may
// not get two texts. The root text has no entry here: it goes where the
// caller named it.
PyResult<std::vector<std::optional<WriteTarget>>> included_file_targets(const DocumentRecord& record,
                                                                       const std::vector<FileWrite>& files,
                                                                       PyObject* error_type, bool as_include_error) {
  std::vector<std::optional<WriteTarget>> targets;
  std::vector<std::pair<Landing, const FileWrite*>> landings;
  std::optional<ConfinedRoot> root;
  for (const FileWrite& file : files) {
    if (file.is_root) {
      targets.emplace_back();
      continue;
    }
    if (!root) {
      PyResult<ConfinedRoot> reopened = include_directory_for_writes(record);
      if (!reopened) return std::unexpected(std::move(reopened.error()));
      root = std::move(*reopened);
    }
    auto found = find_write_target(system_file_system(), *root, file.path);
    if (!found) {
      switch (found.error().kind) {
        case WriteTargetError::Kind::Outside:
          return confinement_failure(outside_message(file.path), file.path);
        case WriteTargetError::Kind::TooManyLinks:
          return confinement_failure(too_many_links_message(file.path), file.path);
        case WriteTargetError::Kind::Unwritable:
          break;
      }
      return write_failure(file.path, found.error().error, error_type);
    }
    Landing landing = landing_at(*found);
    for (const auto& [earlier, earlier_file] : landings) {
      if (earlier_file->text != file.text && same_landing(earlier, landing)) {
        return writeback_error_to_python(conflict_error(earlier_file->path), as_include_error);
      }
    }
    landings.emplace_back(std::move(landing), &file);
    targets.emplace_back(std::move(*found));
  }
  return targets;
}

// Writes the files in order, each atomically, appending each path written
// to `written` when given; the first failure ends the writes.
PyResult<void> write_files(const DocumentRecord& record, const std::vector<FileWrite>& files, PyObject* error_type,
                           bool as_include_error, PyObject* written) {
  auto targets = included_file_targets(record, files, error_type, as_include_error);
  if (!targets) return std::unexpected(std::move(targets.error()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileWrite& file = files[i];
    const std::optional<WriteTarget>& target = (*targets)[i];
    auto stored = target ? atomic_write_at(target->directory.get(), target->name, file.text)
                         : atomic_write(file.path, file.text);
    if (!stored) return write_failure(file.path, stored.error(), error_type);
    if (written == nullptr) continue;
    PyResult<Ref> name = path_to_str(file.path);
    if (!name) return std::unexpected(std::move(name.error()));
    if (PyList_Append(written, name->get()) < 0) return python_error();
  }
  return {};
}

PyResult<DocumentObject*> read_document_argument(PyObject* object) {
  if (DocumentObject* document = as_document(object)) return document;
  PyErr_Format(PyExc_TypeError, "'%.200s' object is not an instance of 'QuendrileDocument'", Py_TYPE(object)->tp_name);
  return noting_argument(PyResult<DocumentObject*>(python_error()), "doc");
}

constexpr std::array<Parameter, 1> kSavePath = {{{"path", false}}};
constexpr ArgumentSpec kSaveArguments{"save", kSavePath, 0, {}};

PyResult<Ref> save_body(DocumentObject& document, PyObject* path_argument) {
  PyResult<SharedBorrow> borrow = document.borrow.try_share();
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  std::optional<std::string> path;
  if (path_argument != nullptr && path_argument != Py_None) {
    PyResult<std::string> converted = read_os_path_argument(path_argument, "path");
    if (!converted) return std::unexpected(std::move(converted.error()));
    path = std::move(*converted);
  }
  ReadFileCheck read_file(document.record);
  auto files = plan_save(document.record, path, std::ref(read_file));
  if (read_file.lost()) return lost_directory_failure(document.record);
  if (!files) return writeback_error_to_python(files.error(), false);
  PyResult<Ref> written = checked(PyList_New(0));
  if (!written) return written;
  if (PyResult<void> ok = write_files(document.record, *files, PyExc_OSError, false, written->get()); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return written;
}

PyResult<Ref> dump_includes_body(std::span<PyObject* const> slots) {
  PyResult<DocumentObject*> document = read_document_argument(slots[DumpIncludesSlot::doc]);
  if (!document) return std::unexpected(std::move(document.error()));
  // Every file goes to the path its load recorded; the directory is only
  // checked to be a path.
  PyResult<std::optional<std::string>> include_dir =
      read_path_argument(slots[DumpIncludesSlot::include_dir], "include_dir");
  if (!include_dir) return std::unexpected(std::move(include_dir.error()));
  PyResult<SharedBorrow> borrow = (*document)->borrow.try_share();
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  auto files = plan_include_writeback((*document)->record);
  if (!files) return writeback_error_to_python(files.error(), true);
  if (PyResult<void> ok = write_files((*document)->record, *files, PyExc_ValueError, true, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return Ref::borrow(Py_None);
}

PyResult<Ref> dump_includes_map_body(std::span<PyObject* const> slots) {
  PyResult<DocumentObject*> document = read_document_argument(slots[0]);
  if (!document) return std::unexpected(std::move(document.error()));
  PyResult<SharedBorrow> borrow = (*document)->borrow.try_share();
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  auto files = plan_include_writeback((*document)->record);
  if (!files) return writeback_error_to_python(files.error(), true);
  PyResult<Ref> map = checked(PyDict_New());
  if (!map) return map;
  for (const FileWrite& file : *files) {
    PyResult<Ref> key = path_to_str(file.path);
    if (!key) return key;
    PyResult<Ref> text =
        checked(PyBytes_FromStringAndSize(file.text.data(), static_cast<Py_ssize_t>(file.text.size())));
    if (!text) return text;
    if (PyDict_SetItem(map->get(), key->get(), text->get()) < 0) return python_error();
  }
  return map;
}

}  // namespace

PyObject* document_save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_entry([&]() -> PyResult<Ref> {
    std::array<PyObject*, 1> slots{};
    if (PyResult<void> bound = bind_arguments(kSaveArguments, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    return save_body(*reinterpret_cast<DocumentObject*>(self), slots[0]);
  });
}

PyMethodDef dump_includes_function =
    module_function<kDumpIncludesArguments, dump_includes_body>("dump_includes", kDumpIncludesSignature);
PyMethodDef dump_includes_map_function =
    module_function<kDumpIncludesMapArguments, dump_includes_map_body>("dump_includes_map",
                                                                       kDumpIncludesMapSignature);

}  // namespace quendrile::ffi
