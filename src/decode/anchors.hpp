#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/hash.hpp"
#include "resolver/value.hpp"

namespace quendrile {

// What one copy of a value costs the alias budget: its nodes, and the bytes
// of text it holds (a long text copied many times is an alias bomb too,
// however few nodes it has).
struct CopyCost {
  std::uint32_t nodes = 0;
  std::uint64_t text_bytes = 0;

  void add(const CopyCost& other);  // saturating
};

// What an alias of one anchor copies. Defining an anchor copies nothing: a
// finished collection is referred to through its item buffer, which stays put
// while the document is decoded (the Value holding it moves into its parent,
// the buffer does not), and a tagged value through its heap box. Only scalars
// are kept as copies, and those are no larger than their source text. So a
// text full of nested anchors costs no more memory than its tree; only alias
// uses copy, and those are charged to the alias budget.
// What merge keys did inside an anchored node, for its aliases: merge keys
// are applied as each mapping outside a key completes (decode/collections),
// so a copy may hold merged mappings or markers left for later.
struct AnchoredMerges {
  bool holds_markers = false;   // a merge marker was made or copied inside
  bool merged_inside = false;   // a merged mapping was built or copied inside
  bool defined_in_key = false;  // inside a key, where nothing is merged
};

class AnchoredNode {
 public:
  // `finished` must stay unmodified, and its buffers in place, for as long as
  // this entry is used (the decoder drops its anchors after each document).
  static AnchoredNode refer_to(const Value& finished);

  // The cost of one copy, measured on first use and kept.
  const CopyCost& cost();

  // A deep copy of the anchored value, tag wrapper included.
  Value copy() const;

  const AnchoredMerges& merges() const { return merges_; }
  void set_merges(const AnchoredMerges& merges) { merges_ = merges; }

 private:
  struct TaggedRef {
    std::string tag;
    const Value* inner;
  };
  using Target = std::variant<Value, TaggedRef, std::span<const Value>, std::span<const ValuePair>>;

  explicit AnchoredNode(Target target) : target_(std::move(target)) {}

  Target target_;
  std::optional<CopyCost> cost_;
  AnchoredMerges merges_;
};

// Anchor names of the current document to their newest definition. Names are
// views into the token list, which outlives the table.
using AnchorTable = HashMap<std::string_view, AnchoredNode>;

}  // namespace quendrile
