#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile {

// Whether a tag names one of the include directives. Exact comparison: no
// trimming, no case folding; an absent tag is no include.
constexpr bool is_include_tag(std::optional<std::string_view> tag) {
  constexpr std::array<std::string_view, 5> kIncludeTags = {
      "!include", "!include_dir_list", "!include_dir_named", "!include_dir_merge_list",
      "!include_dir_merge_named"};
  if (!tag) return false;
  for (std::string_view name : kIncludeTags) {
    if (*tag == name) return true;
  }
  return false;
}

// The source tests of the node and annotated-object properties (is_include,
// is_secret, is_env_var), over a node's optional source tag.
inline bool is_include_source(const std::optional<std::string>& tag) { return is_include_tag(tag); }
inline bool is_secret_source(const std::optional<std::string>& tag) { return tag == "!secret"; }
inline bool is_env_var_source(const std::optional<std::string>& tag) { return tag == "!env_var"; }

// Whether a tag names a directive whose value comes from no file (a secret,
// an environment variable): written in its place, the value would stand in
// clear text.
constexpr bool is_clear_text_value_tag(std::string_view tag) { return tag == "!secret" || tag == "!env_var"; }

}  // namespace quendrile
