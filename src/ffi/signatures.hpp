/*
 * Describes as compile-time tables how Python calls eight module functions. For each function an
 * ArgumentSpec joins its name, its positional parameter and its keyword-only list, and a separate
 * string states the same parameters for introspection. The Slot enums name the positions of the
 * bound arguments, so a keyword array and its enum must list the parameters in the same order.
 * Adding or moving a parameter therefore means changing the array, the enum and the text signature
 * together.
 */
#pragma once

// The Python signatures of the module functions: how each binds its
// arguments, the slot of each parameter, and its text signature (the docstring
// before "\n--\n\n", which Python shows as __text_signature__).

#include <array>

#include "ffi/binding/args.hpp"

namespace quendrile::ffi {

namespace detail {
// The `true` marks parameters that the text signatures show without a default. The keyword lists
// leave it out, and their parameters appear there with `=None`.
inline constexpr std::array<Parameter, 1> kData = {{{"data", true}}};
inline constexpr std::array<Parameter, 1> kObj = {{{"obj", true}}};
inline constexpr std::array<Parameter, 1> kDoc = {{{"doc", true}}};
// Position i here is slot i + 1, because the positional parameter takes slot 0: `schema` is at
// position 2 and LoadsSlot::schema is 3.
inline constexpr std::array<Parameter, 9> kLoadsKeywords = {{
    {"option"}, {"include_dir"}, {"schema"}, {"schema_resolver"}, {"tag_handler"}, {"tags"}, {"root_path"},
    {"on_missing_secret"}, {"on_missing_env_var"},
}};
inline constexpr std::array<Parameter, 3> kLoadsAllKeywords = {{{"option"}, {"tag_handler"}, {"tags"}}};
inline constexpr std::array<Parameter, 5> kDumpsKeywords = {
    {{"default"}, {"option"}, {"serializers"}, {"width"}, {"represent"}}};
inline constexpr std::array<Parameter, 2> kToJsonKeywords = {{{"default"}, {"option"}}};
inline constexpr std::array<Parameter, 1> kDumpIncludesKeywords = {{{"include_dir"}}};
}  // namespace detail

// Slot indices: the positional parameter first, then the keyword-only ones.
struct LoadsSlot {
  enum : std::size_t {
    data, option, include_dir, schema, schema_resolver, tag_handler, tags, root_path,
    on_missing_secret, on_missing_env_var
  };
};
struct LoadsAllSlot {
  enum : std::size_t { data, option, tag_handler, tags };
};
struct DumpsSlot {
  // `default` is a C++ keyword, hence the trailing underscore; the Python name in kDumpsKeywords
  // has none.
  enum : std::size_t { obj, default_, option, serializers, width, represent };
};
struct ToJsonSlot {
  enum : std::size_t { obj, default_, option };
};
struct DumpIncludesSlot {
  enum : std::size_t { doc, include_dir };
};

// The 1 goes with the `/` after the first parameter in the text signature, which makes that
// parameter positional-only.
inline constexpr ArgumentSpec kLoadsArguments{"loads", detail::kData, 1, detail::kLoadsKeywords};
inline constexpr ArgumentSpec kLoadsAllArguments{"loads_all", detail::kData, 1, detail::kLoadsAllKeywords};
inline constexpr ArgumentSpec kDumpsArguments{"dumps", detail::kObj, 1, detail::kDumpsKeywords};
inline constexpr ArgumentSpec kToJsonArguments{"to_json", detail::kObj, 1, detail::kToJsonKeywords};
// With no keyword-only parameters there is just slot 0, so this function has no Slot struct.
inline constexpr ArgumentSpec kSchemaRefArguments{"schema_ref", detail::kData, 1, {}};
inline constexpr ArgumentSpec kYamlVersionArguments{"yaml_version", detail::kData, 1, {}};
inline constexpr ArgumentSpec kDumpIncludesArguments{"dump_includes", detail::kDoc, 1,
                                                     detail::kDumpIncludesKeywords};
inline constexpr ArgumentSpec kDumpIncludesMapArguments{"dump_includes_map", detail::kDoc, 1, {}};

inline constexpr const char kLoadsSignature[] =
    "loads(data, /, *, option=None, include_dir=None, schema=None, schema_resolver=None, "
    "tag_handler=None, tags=None, root_path=None, on_missing_secret=None, on_missing_env_var=None)\n--\n\n";
inline constexpr const char kLoadsAllSignature[] =
    "loads_all(data, /, *, option=None, tag_handler=None, tags=None)\n--\n\n";
inline constexpr const char kDumpsSignature[] =
    "dumps(obj, /, *, default=None, option=None, serializers=None, width=None, represent=None)\n--\n\n";
inline constexpr const char kToJsonSignature[] = "to_json(obj, /, *, default=None, option=None)\n--\n\n";
inline constexpr const char kSchemaRefSignature[] = "schema_ref(data, /)\n--\n\n";
inline constexpr const char kYamlVersionSignature[] = "yaml_version(data, /)\n--\n\n";
inline constexpr const char kDumpIncludesSignature[] = "dump_includes(doc, /, *, include_dir=None)\n--\n\n";
inline constexpr const char kDumpIncludesMapSignature[] = "dump_includes_map(doc, /)\n--\n\n";

}  // namespace quendrile::ffi
