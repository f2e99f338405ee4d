/*
 * Runs directive expansion for a loads call in two phases. The first drops the interpreter lock,
 * builds an include context over a wrapped file system and expands the text into root nodes. The
 * second holds the lock again and turns a failure into a Python exception, or logs warnings and
 * reports unresolved references. The context outlives the first phase because the second reads its
 * file names, warnings and missing references, and finally moves its files and spans into the
 * result.
 */
#include "ffi/directives/expand_for_loads.hpp"

#include <optional>
#include <string>
#include <utility>

#include "directives/expand.hpp"
#include "ffi/binding/gil.hpp"
#include "ffi/directives/include_errors.hpp"
#include "ffi/directives/unresolved.hpp"
#include "ffi/errors/warnings.hpp"

namespace quendrile::ffi {
namespace {

// The process's file system for an expansion that runs without the lock.
// The environment is read with the lock held: Python code of other threads
// changes it (os.environ) under the lock, and reading it meanwhile would race.
class EnvironmentUnderLock final : public FileSystem {
 public:
  EnvironmentUnderLock(FileSystem& system, GilRelease& released) : system_(system), released_(released) {}

  std::expected<std::string, FileError> canonicalize(const std::string& path) override {
    return system_.canonicalize(path);
  }
  std::expected<UniqueFd, FileError> open_directory(const std::string& path) override {
    return system_.open_directory(path);
  }
  std::expected<UniqueFd, FileError> open_at(int directory, const std::string& name, OpenAs how) override {
    return system_.open_at(directory, name, how);
  }
  std::expected<std::string, FileError> read_link_at(int directory, const std::string& name) override {
    return system_.read_link_at(directory, name);
  }
  std::expected<FileStatus, FileError> status_of(int fd) override { return system_.status_of(fd); }
  std::expected<FileStatus, FileError> status_at(int directory, const std::string& name,
                                                 bool follow_links) override {
    return system_.status_at(directory, name, follow_links);
  }
  std::expected<DirectoryEntries, FileError> list_directory(const OpenEntry& directory) override {
    return system_.list_directory(directory);
  }
  std::expected<FileText, FileError> read_file(const OpenEntry& file, std::uint64_t limit) override {
    return system_.read_file(file, limit);
  }
  std::optional<std::string> current_directory() override { return system_.current_directory(); }
  std::optional<std::string> environment_variable(const std::string& name) override {
    // The guard lasts until the returned string is built, so the whole lookup happens under the
    // lock, which is dropped again on the way out.
    GilRelease::Reacquire locked(released_);
    return system_.environment_variable(name);
  }

 private:
  FileSystem& system_;
  GilRelease& released_;
};

}  // namespace

PyResult<ExpandedText> expand_for_loads(std::string_view text, const LoadOptions& options) {
  const OptionFlags option = options.flags();
  // A callback alone turns warn mode on for its kind, even with the flag clear.
  const DirectiveSwitches switches{
      .includes = (option & OPT_INCLUDES) != 0,
      .secrets = (option & OPT_SECRETS) != 0,
      .env_var = (option & OPT_ENV_VAR) != 0,
      .recursive = (option & OPT_INCLUDE_DIR_RECURSIVE) != 0,
      .secret_warn = options.on_missing_secret || (option & OPT_SECRET_NOT_FOUND_WARN) != 0,
      .env_var_warn = options.on_missing_env_var || (option & OPT_ENV_VAR_NOT_FOUND_WARN) != 0,
  };
  // Reading, composing and expanding are text and file work: done without
  // the lock. Warnings and callbacks come after, with it.
  std::optional<IncludeContext> context;
  // Locals are destroyed in reverse order, so the wrapper goes before `released` takes the lock
  // back. No Python object may be touched inside this lambda.
  auto roots = [&] {
    GilRelease released;
    EnvironmentUnderLock file_system(system_file_system(), released);
    context.emplace(include_context_new(file_system, options.include_dir.value_or("."), switches));
    auto expanded = load_with_includes(*context, text, options.root_path);
    // The context lives on after the lambda, and would otherwise keep a pointer to a destroyed
    // local.
    context->file_system = nullptr;  // the wrapper ends here
    return expanded;
  }();
  // This kind is located through the context's file table, which include_error_to_python does not
  // receive. Its position is read unchecked, so such an error must carry one.
  if (!roots && roots.error().kind == IncludeErrorKind::ExpansionBudget) {
    return std::unexpected(expansion_budget_error(*roots.error().position,
                                                  LoadFileNames{context->files, context->origins}, options.root_path));
  }
  if (!roots) return std::unexpected(include_error_to_python(roots.error()));
  // Reached only after a successful expansion: a failed one returns above without logging its
  // warnings.
  log_warnings(context->warnings);
  if (PyResult<void> reported = report_unresolved_references(*context, WarningSink::from(options)); !reported) {
    return std::unexpected(std::move(reported.error()));
  }
  // Taken out first, because the next statement moves the whole context away.
  DirectiveSpans directive_spans = std::move(context->directive_spans);
  return ExpandedText{std::move(*roots), include_context_into_files(std::move(*context)), std::move(directive_spans)};
}

}  // namespace quendrile::ffi
