// libFuzzer harness for the composer: any valid UTF-8 input either fails on both
// readings with the same error, or composes into trees whose scalar end
// positions agree with the text, which hold every collected comment exactly once,
// and whose copies print the same. Built with clang and libFuzzer like the
// other targets of this directory.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <utf8proc.h>

#include "roundtrip/compose/composer.hpp"

namespace {

using namespace quendrile;

void check(bool condition) {
  if (!condition) std::abort();
}

// Texts reach the composer as valid UTF-8 (the module decodes and checks
// its input first), so only those are composed.
bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t code_point;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
    if (length <= 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether a line that begins with `rest` leaves directives allowed after it:
// only a document-end marker allows them, and only content forbids them
// (blank and comment lines, and directives, change nothing).
bool allows_directives_after(std::string_view rest, bool allowed) {
  const std::size_t first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos || rest[first] == '#' || rest[first] == '\n' || rest[first] == '\r') {
    return allowed;
  }
  if (first == 0 && rest.starts_with("...") && (rest.size() == 3 || std::string_view(" \t\r\n").contains(rest[3]))) {
    return true;
  }
  return allowed && first == 0 && rest[0] == '%';
}

// The line and character column of a byte offset, read from the text's
// start: the reference the composer's counting must agree with. As the
// scanner does, a byte order mark takes no column where it opens a document:
// at the start of a line while directives are allowed (the text's start, or
// after a document-end marker until content).
LineColumn position_of(std::string_view text, std::uint32_t offset) {
  LineColumn at;
  bool directives_allowed = true;
  bool line_start = true;
  for (std::size_t i = 0; i < offset;) {
    if (line_start) {
      while (directives_allowed && i < offset && text.substr(i).starts_with(kByteOrderMark)) i += kByteOrderMark.size();
      directives_allowed = allows_directives_after(text.substr(i), directives_allowed);
      line_start = false;
      continue;
    }
    const char c = text[i++];
    if (c == '\n' || (c == '\r' && (i >= text.size() || text[i] != '\n'))) {
      ++at.line;
      at.column = 0;
      line_start = true;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

std::size_t count_comments(const YamlNode& node, std::string_view text) {
  check(node.span.offset <= text.size() && node.end_offset <= text.size());
  // A scalar's end is counted by the composer itself; other nodes take
  // their ends from children or from token positions.
  if (node.as_scalar()) {
    const LineColumn end = position_of(text, node.end_offset);
    check(end.line == node.end_line && end.column == node.end_column);
  }
  const Comments& c = node.comments;
  std::size_t count = c.head().size() + c.foot().size() + (c.inline_comment() ? 1 : 0);
  if (const auto* seq = node.as_sequence()) {
    for (const YamlNode& item : seq->items) count += count_comments(item, text);
  } else if (const auto* map = node.as_mapping()) {
    for (const NodePair& pair : map->pairs) count += count_comments(pair.key, text) + count_comments(pair.value, text);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(input)) return 0;
  PaddedText text(input);
  auto all = compose_all_with_comments(text);
  auto loads = compose_with_comments(text);
  check(all.has_value() == loads.has_value());
  if (!all) {
    check(!all.error().message.empty() && all.error().span.offset <= size);
    check(all.error().message == loads.error().message && all.error().span == loads.error().span);
    return 0;
  }
  check(all->document_starts.size() == all->roots.size());
  check(loads->size() <= all->roots.size());
  auto scanned = scan_tokens(text.view(), ScanOptions{.keep_comments = true});
  check(scanned.has_value());
  std::size_t landed = 0;
  for (const YamlNode& root : all->roots) {
    landed += count_comments(root, input);
    check(debug_yaml_node(clone_yaml_node(root)) == debug_yaml_node(root));
  }
  check(all->roots.empty() ? landed == 0 : landed == scanned->comments.size());
  return 0;
}
