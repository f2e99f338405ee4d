#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encode/dump_settings.hpp"
#include "resolver/value.hpp"

// The plain YAML writer: one Value tree to block (or flow) YAML text with the
// quoting rules of plain_safety. It touches no Python object, so dumps runs
// it with the interpreter lock released, and it cannot fail.
namespace quendrile::encode {

class DumpWriter {
 public:
  explicit DumpWriter(const DumpSettings& settings);

  // The whole document: optional "---", the root, optional "...".
  void write_document(const Value& root);

  void write_flow_value(const Value& value, bool in_flow);
  // What follows a block key's colon or a dash, through the final line feed.
  void write_block_value(const Value& value, std::uint32_t column);
  void write_block_mapping(const Mapping& entries, std::uint32_t column);
  void write_block_sequence(const Sequence& items, std::uint32_t column);
  void write_string_scalar(std::string_view text, bool in_flow);

  std::string take_output() { return std::move(out_); }

 private:
  void write_block_entry(const ValuePair& entry, std::uint32_t column, bool not_first);
  void write_block_sequence_item(const Value& item, std::uint32_t column);
  void write_key(const Value& key, bool in_flow);
  void write_quoted_string(std::string_view text);
  void write_flow_separator(std::uint32_t continuation_indent);
  void write_literal(std::string_view text, std::uint32_t indent);
  bool fits_literal(const Value& value) const;
  bool is_block_collection(const Value& value) const;
  std::uint32_t flow_continuation_indent() const;

  std::string out_;
  const DumpSettings& settings_;
  bool in_key_ = false;
};

// Convenience for tests and callers that want the text at once.
std::string dump_yaml(const Value& root, const DumpSettings& settings);

}  // namespace quendrile::encode
