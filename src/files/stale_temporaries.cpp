#include "files/stale_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <memory>

namespace quendrile {
namespace {

constexpr std::string_view kTemporaryMark = ".quendrile-tmp.";

// A decimal number without sign or leading zeros, as temporary names write
// them.
template <class Number>
std::optional<Number> canonical_decimal(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// kill with no signal: ESRCH means no such process; EPERM means one runs
// that we may not signal.
bool process_runs(pid_t process) { return ::kill(process, 0) == 0 || errno != ESRCH; }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<pid_t> temporary_file_owner(std::string_view entry, std::string_view file_name) {
  if (!entry.starts_with(file_name)) return std::nullopt;
  entry.remove_prefix(file_name.size());
  if (!entry.starts_with(kTemporaryMark)) return std::nullopt;
  entry.remove_prefix(kTemporaryMark.size());
  const std::size_t dot = entry.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::optional<pid_t> process = canonical_decimal<pid_t>(entry.substr(0, dot));
  if (!process || *process <= 0 || !canonical_decimal<std::uint64_t>(entry.substr(dot + 1))) return std::nullopt;
  return process;
}

void remove_stale_temporary_files(int directory, std::string_view file_name, pid_t own_process) {
  // A descriptor of its own to list with: the directory may be held for
  // searching only.
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const std::unique_ptr<DIR, DirCloser> listing(::fdopendir(fd));
  if (!listing) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::optional<pid_t> owner = temporary_file_owner(entry->d_name, file_name);
    if (!owner || *owner == own_process || process_runs(*owner)) continue;
    struct stat info;
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
}

}  // namespace quendrile
