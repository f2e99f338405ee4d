/*
 * Gives each option one bit of a 64-bit word and lists the same constants with their names in a
 * table. Callers OR constants into one number, and a reader tests a bit with AND. A new option
 * needs two edits that must agree: a constant on the next free bit and a row at the end of the
 * table, whose size grows with it. The check at the end runs at compile time, so a gap, a swap or
 * a repeated bit in the table stops the build.
 */
#pragma once

#include <array>
#include <cstdint>

namespace quendrile::ffi {

// The option word: the OR of the OPT_* constants below. Bits without a
// constant are accepted and ignored.
using OptionFlags = std::uint64_t;

// The shifted 1 is an OptionFlags, so the shift is done in 64 bits; a 32-bit int would be too
// narrow for the bits from 32 up. Numbers stored by callers keep their meaning only while the bit
// positions stay as they are.
inline constexpr OptionFlags OPT_YAML_1_1 = OptionFlags{1} << 0;
inline constexpr OptionFlags OPT_PYYAML_COMPAT = OptionFlags{1} << 1;
inline constexpr OptionFlags OPT_UPGRADE_1_1 = OptionFlags{1} << 2;
inline constexpr OptionFlags OPT_YAML_1_1_WARN = OptionFlags{1} << 3;
inline constexpr OptionFlags OPT_ROUND_TRIP = OptionFlags{1} << 4;
inline constexpr OptionFlags OPT_ANNOTATED = OptionFlags{1} << 5;
inline constexpr OptionFlags OPT_ANNOTATE_NUMBERS = OptionFlags{1} << 6;
inline constexpr OptionFlags OPT_INCLUDES = OptionFlags{1} << 7;
inline constexpr OptionFlags OPT_INCLUDE_DIR_RECURSIVE = OptionFlags{1} << 8;
inline constexpr OptionFlags OPT_SECRETS = OptionFlags{1} << 9;
inline constexpr OptionFlags OPT_ENV_VAR = OptionFlags{1} << 10;
inline constexpr OptionFlags OPT_SECRET_NOT_FOUND_WARN = OptionFlags{1} << 11;
inline constexpr OptionFlags OPT_ENV_VAR_NOT_FOUND_WARN = OptionFlags{1} << 12;
inline constexpr OptionFlags OPT_PASSTHROUGH_TAG = OptionFlags{1} << 13;
inline constexpr OptionFlags OPT_DUPLICATE_KEYS_ERROR = OptionFlags{1} << 14;
inline constexpr OptionFlags OPT_DUPLICATE_KEYS_WARN = OptionFlags{1} << 15;
inline constexpr OptionFlags OPT_REJECT_COMPLEX_KEYS = OptionFlags{1} << 16;
// Flags combine by OR: OPT_INDENT_2 is 131072 and OPT_SORT_KEYS is 2097152, so both together make
// 2228224. Nothing in the word itself keeps this bit and the next from being set together.
inline constexpr OptionFlags OPT_INDENT_2 = OptionFlags{1} << 17;
inline constexpr OptionFlags OPT_INDENT_4 = OptionFlags{1} << 18;
inline constexpr OptionFlags OPT_INDENTLESS_SEQUENCES = OptionFlags{1} << 19;
inline constexpr OptionFlags OPT_FLOW_STYLE = OptionFlags{1} << 20;
inline constexpr OptionFlags OPT_SORT_KEYS = OptionFlags{1} << 21;
inline constexpr OptionFlags OPT_EXPLICIT_START = OptionFlags{1} << 22;
inline constexpr OptionFlags OPT_EXPLICIT_END = OptionFlags{1} << 23;
inline constexpr OptionFlags OPT_SINGLE_QUOTES = OptionFlags{1} << 24;
inline constexpr OptionFlags OPT_NULL_AS_KEYWORD = OptionFlags{1} << 25;
inline constexpr OptionFlags OPT_NULL_AS_TILDE = OptionFlags{1} << 26;
inline constexpr OptionFlags OPT_SERIALIZE_NUMPY = OptionFlags{1} << 27;
inline constexpr OptionFlags OPT_PASSTHROUGH_DATETIME = OptionFlags{1} << 28;
inline constexpr OptionFlags OPT_PASSTHROUGH_DATACLASS = OptionFlags{1} << 29;
inline constexpr OptionFlags OPT_OMIT_MICROSECONDS = OptionFlags{1} << 30;
inline constexpr OptionFlags OPT_NAIVE_UTC = OptionFlags{1} << 31;
// Bit 32 is 4294967296, the first value that no longer fits an unsigned 32-bit integer, so the
// word must not pass through a narrower type.
inline constexpr OptionFlags OPT_UTC_Z = OptionFlags{1} << 32;
// The highest bit in use. Another option would take bit 34 and make the table 35 rows long.
inline constexpr OptionFlags OPT_TIMESTAMPS = OptionFlags{1} << 33;

// One row of the table. The names are string literals, so they live as long as the program and are
// not to be freed.
struct OptionConstant {
  const char* name;
  OptionFlags value;
};

// The constants as the module exposes them, in ascending bit order.
inline constexpr std::array<OptionConstant, 34> kOptionConstants = {{
    {"OPT_YAML_1_1", OPT_YAML_1_1},
    {"OPT_PYYAML_COMPAT", OPT_PYYAML_COMPAT},
    {"OPT_UPGRADE_1_1", OPT_UPGRADE_1_1},
    {"OPT_YAML_1_1_WARN", OPT_YAML_1_1_WARN},
    {"OPT_ROUND_TRIP", OPT_ROUND_TRIP},
    {"OPT_ANNOTATED", OPT_ANNOTATED},
    {"OPT_ANNOTATE_NUMBERS", OPT_ANNOTATE_NUMBERS},
    {"OPT_INCLUDES", OPT_INCLUDES},
    {"OPT_INCLUDE_DIR_RECURSIVE", OPT_INCLUDE_DIR_RECURSIVE},
    {"OPT_SECRETS", OPT_SECRETS},
    {"OPT_ENV_VAR", OPT_ENV_VAR},
    {"OPT_SECRET_NOT_FOUND_WARN", OPT_SECRET_NOT_FOUND_WARN},
    {"OPT_ENV_VAR_NOT_FOUND_WARN", OPT_ENV_VAR_NOT_FOUND_WARN},
    {"OPT_PASSTHROUGH_TAG", OPT_PASSTHROUGH_TAG},
    {"OPT_DUPLICATE_KEYS_ERROR", OPT_DUPLICATE_KEYS_ERROR},
    {"OPT_DUPLICATE_KEYS_WARN", OPT_DUPLICATE_KEYS_WARN},
    {"OPT_REJECT_COMPLEX_KEYS", OPT_REJECT_COMPLEX_KEYS},
    {"OPT_INDENT_2", OPT_INDENT_2},
    {"OPT_INDENT_4", OPT_INDENT_4},
    {"OPT_INDENTLESS_SEQUENCES", OPT_INDENTLESS_SEQUENCES},
    {"OPT_FLOW_STYLE", OPT_FLOW_STYLE},
    {"OPT_SORT_KEYS", OPT_SORT_KEYS},
    {"OPT_EXPLICIT_START", OPT_EXPLICIT_START},
    {"OPT_EXPLICIT_END", OPT_EXPLICIT_END},
    {"OPT_SINGLE_QUOTES", OPT_SINGLE_QUOTES},
    {"OPT_NULL_AS_KEYWORD", OPT_NULL_AS_KEYWORD},
    {"OPT_NULL_AS_TILDE", OPT_NULL_AS_TILDE},
    {"OPT_SERIALIZE_NUMPY", OPT_SERIALIZE_NUMPY},
    {"OPT_PASSTHROUGH_DATETIME", OPT_PASSTHROUGH_DATETIME},
    {"OPT_PASSTHROUGH_DATACLASS", OPT_PASSTHROUGH_DATACLASS},
    {"OPT_OMIT_MICROSECONDS", OPT_OMIT_MICROSECONDS},
    {"OPT_NAIVE_UTC", OPT_NAIVE_UTC},
    {"OPT_UTC_Z", OPT_UTC_Z},
    {"OPT_TIMESTAMPS", OPT_TIMESTAMPS},
}};

// Every bit from 0 up has its constant, in order, with no gap.
static_assert([] {
  for (std::size_t i = 0; i < kOptionConstants.size(); ++i) {
    // The row index is the expected bit: row 17 must hold 1 << 17, which is 131072. If the size is
    // raised without a new row, the last row is zero-filled and fails too. Only values are
    // compared, so the name strings have to be matched by hand.
    if (kOptionConstants[i].value != OptionFlags{1} << i) return false;
  }
  return true;
}());

}  // namespace quendrile::ffi
