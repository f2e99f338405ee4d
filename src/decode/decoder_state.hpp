#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/anchors.hpp"
#include "decode/scratch.hpp"
#include "decode/decoder.hpp"
#include "decode/tags.hpp"
#include "scanner/token_stream.hpp"

namespace quendrile {

// The state of one decoding call, shared by the stream, node and collection
// decoders. The cursor `pos` numbers the tokens from the start of the text;
// they come from a whole token list, or from a TokenStream a window at a
// time, and always end with StreamEnd. A pull from the stream forgets the
// tokens before the cursor and may move the rest, so code that reads a token
// again after decoding further keeps a copy, not a reference.
struct Decoder {
  static constexpr std::size_t kFirstScratchSize = 16;

  ResolverMode mode;
  DecodeSwitches switches;

  std::uint32_t pos = 0;
  std::uint32_t depth = 0;
  CopyCost expanded;  // whole stream: the alias budget is never reset
  // Merge keys. A mapping outside any key is merged as it completes, so an
  // alias copies merged entries and no copy is merged again; what that
  // merge drops waits in `retired` until the document's anchors, which may
  // refer into it, are dropped. Where that order cannot give the result of
  // merging the finished documents (a key holding a copy of something
  // already merged), the decoding starts over with `late_merges`, merging
  // only the finished documents.
  bool late_merges = false;
  std::optional<Span> late_merges_needed;
  std::uint32_t key_depth = 0;     // keys being decoded around the cursor
  std::uint64_t markers_made = 0;  // merge markers made or copied so far
  std::uint64_t merges_made = 0;   // merged mappings built or copied so far
  std::uint64_t anchors_defined = 0;
  std::vector<Value> retired;
  bool directives_allowed = true;
  AnchorTable anchors;   // per document
  TagHandles tag_handles;  // per document
  std::vector<std::string> warnings;
  // The first repeated key in error mode. It fails the load only once the
  // whole stream has decoded, so that a syntax error anywhere comes first,
  // as on the syntax-tree roads, whose key checks run on complete trees.
  std::optional<LoadError> first_duplicate;
  // Scratch buffers for collections (decode/scratch.hpp).
  ScratchLoan scratch_loan;
  std::deque<Sequence>& item_scratch = scratch_loan.get().items;
  std::deque<Mapping>& pair_scratch = scratch_loan.get().pairs;

  Decoder(const TokenList& token_list, ResolverMode resolver_mode, const DecodeSwitches& sw)
      : mode(resolver_mode), switches(sw), list_(&token_list) {
    window_ = token_list.tokens.data();
    limit_ = static_cast<std::uint32_t>(token_list.tokens.size());
  }
  Decoder(TokenStream& token_stream, ResolverMode resolver_mode, const DecodeSwitches& sw)
      : mode(resolver_mode), switches(sw), stream_(&token_stream) {}

  bool at_end() { return pos >= limit_ && !pull(); }
  // The token at the cursor; callers test at_end() first.
  const Token& current() const { return window_[pos - base_]; }
  bool current_is(TokenKind kind) { return !at_end() && current().kind == kind; }
  // The token numbered `index` (at or after the cursor), or null past the end.
  const Token* peek(std::uint32_t index) {
    while (index >= limit_) {
      if (!pull()) return nullptr;
    }
    return &window_[index - base_];
  }
  std::string_view text(const Token& token) const { return list_ ? list_->text(token) : stream_->text(token); }
  template <class Collection>
  Collection& scratch(std::deque<Collection>& per_depth) {
    if (per_depth.size() <= depth) per_depth.resize(depth + 1);
    Collection& slots = per_depth[depth];
    slots.clear();
    if (slots.capacity() == 0) slots.reserve(kFirstScratchSize);  // skips the smallest regrowths
    return slots;
  }
  bool checks_duplicates() const {
    return switches.duplicate_keys_error || switches.duplicate_keys_warn;
  }

 private:
  // Brings more tokens from the stream; false when there are none.
  bool pull() {
    if (stream_ == nullptr || stream_->ended() || !stream_->advance(pos)) return false;
    std::span<const Token> window = stream_->window();
    window_ = window.data();
    base_ = stream_->base();
    limit_ = base_ + static_cast<std::uint32_t>(window.size());
    return pos < limit_;
  }

  const TokenList* list_ = nullptr;
  TokenStream* stream_ = nullptr;
  const Token* window_ = nullptr;
  std::uint32_t base_ = 0;
  std::uint32_t limit_ = 0;
};

// " at line {}, column {}" with the 1-based position of `span`.
inline void append_line_column(std::string& out, const Span& span) {
  out += " at line ";
  out += std::to_string(std::uint64_t{span.line} + 1);
  out += ", column ";
  out += std::to_string(std::uint64_t{span.column} + 1);
}

inline LoadError parse_error(std::string message, const Span& span) {
  return LoadError{std::move(message), span, LoadErrorKind::Parse};
}

// Adds copies to the alias budget; fails once it is spent, at `span`.
std::expected<void, LoadError> charge_copies(Decoder& d, const CopyCost& cost, const Span& span);

// The counts a mapping's merge compares with those when it began.
struct MergeMarks {
  std::uint64_t markers;
  std::uint64_t anchors;
};
inline MergeMarks merge_marks(const Decoder& d) { return {d.markers_made, d.anchors_defined}; }

// Merges a just completed mapping outside any key that holds merge markers
// as keys (some were made since it began), charging the work to the alias
// budget at `span`. Unless an anchor was defined inside it, nothing refers
// into it and the merge moves what it keeps.
std::expected<void, LoadError> merge_completed_mapping(Decoder& d, Mapping& pairs, const MergeMarks& began,
                                                       const Span& span);

// Inside a key: nothing completed there is merged until the document is.
struct InKey {
  explicit InKey(Decoder& decoder) : d(decoder) { ++d.key_depth; }
  ~InKey() { --d.key_depth; }
  InKey(const InKey&) = delete;
  InKey& operator=(const InKey&) = delete;
  Decoder& d;
};

// Decodes the node at the cursor into `out` (its final place in the tree, so
// nothing is moved again) and gives true; gives false, leaving `out` and the
// cursor alone, when the token there cannot start a node. `indentless_ok`: a
// SequenceEntry starts an indentless sequence (only where a mapping value is
// read).
using NodeResult = std::expected<bool, LoadError>;
[[nodiscard]] NodeResult decode_node(Decoder& decoder, bool indentless_ok, Value& out);

// Collections, with the cursor after their start token (on the first
// SequenceEntry for an indentless sequence).
[[nodiscard]] std::expected<Mapping, LoadError> decode_mapping(Decoder& decoder, bool flow);
[[nodiscard]] std::expected<Sequence, LoadError> decode_sequence(Decoder& decoder, bool flow);
[[nodiscard]] std::expected<Sequence, LoadError> decode_indentless_sequence(Decoder& decoder);

}  // namespace quendrile
