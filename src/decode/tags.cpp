/*
 * Tells custom tags from core ones and expands shorthand tags. expand_tag takes a named handle
 * from split_tag_handle, looks up its prefix among the document's handles and joins it to the rest
 * of the tag. A named handle without an entry is an error, while "!!" falls back to the core
 * prefix and "!" to the tag as written.
 */
#include "decode/tags.hpp"

namespace quendrile {

namespace {
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

std::string concat(std::string_view prefix, std::string_view suffix) {
  std::string out;
  out.reserve(prefix.size() + suffix.size());
  out.append(prefix).append(suffix);
  return out;
}
}  // namespace

bool is_custom_tag(std::string_view tag) noexcept {
  return !tag.starts_with("!!") && !tag.starts_with(kCoreTagPrefix);
}

// The search starts at 1 to pass the leading "!", so "!a!b!c" gives "!a!". The result is a view
// into the text behind tag and must not outlive it.
std::optional<std::string_view> split_tag_handle(std::string_view tag) noexcept {
  if (!tag.starts_with('!') || tag.starts_with("!!") || tag.starts_with("!<")) return std::nullopt;
  std::size_t second = tag.find('!', 1);
  if (second == std::string_view::npos) return std::nullopt;
  return tag.substr(0, second + 1);
}

std::expected<std::string, LoadError> expand_tag(std::string_view tag, const TagHandles& handles,
                                                 const Span& span) {
  std::optional<std::string_view> handle = split_tag_handle(tag);
  auto prefix = handle ? handles.find(*handle) : handles.end();
  if (handle && prefix == handles.end()) {
    return std::unexpected(LoadError{"undefined tag handle: " + std::string(*handle), span});
  }
  if (tag.starts_with("!<")) return std::string(tag);
  if (tag.starts_with("!!")) {
    auto secondary = handles.find(std::string_view("!!"));
    return concat(secondary != handles.end() ? std::string_view(secondary->second) : kCoreTagPrefix,
                  tag.substr(2));
  }
  // prefix is a real entry here, as an undefined handle has already returned. With "!e!" set to
  // "tag:e:", "!e!x" becomes "tag:e:x".
  if (handle) return concat(prefix->second, tag.substr(handle->size()));
  if (tag.starts_with('!')) {
    auto primary = handles.find(std::string_view("!"));
    if (primary != handles.end()) return concat(primary->second, tag.substr(1));
  }
  return std::string(tag);
}

}  // namespace quendrile
