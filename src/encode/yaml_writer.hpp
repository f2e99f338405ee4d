#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encode/dump_settings.hpp"
#include "resolver/value.hpp"

// The plain YAML writer: one Value tree to block (or flow) YAML text with the
// quoting rules of plain_safety. It touches no Python object, so dumps runs
// it with the interpreter lock released, and it cannot fail. It releases the
// tree as it writes: each collection as soon as it is written (its children
// are empty by then), so that the tree is walked once rather than once to
// write and once to free.
namespace quendrile::encode {

class DumpWriter {
 public:
  explicit DumpWriter(const DumpSettings& settings);

  // The whole document: optional "---", the root, optional "...".
  void write_document(Value& root);

  void write_flow_value(Value& value, bool in_flow);
  // What follows a block key's colon or a dash, through the final line feed.
  void write_block_value(Value& value, std::uint32_t column);
  void write_block_mapping(Mapping& entries, std::uint32_t column);
  void write_block_sequence(Sequence& items, std::uint32_t column);
  void write_string_scalar(std::string_view text, bool in_flow);

  std::string take_output() { return std::move(out_); }

 private:
  void write_block_entry(ValuePair& entry, std::uint32_t column, bool not_first);
  void write_block_sequence_item(Value& item, std::uint32_t column);
  void write_key(Value& key, bool in_flow);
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

// The text of a whole document; the tree is released on the way.
std::string dump_yaml(Value root, const DumpSettings& settings);

}  // namespace quendrile::encode
