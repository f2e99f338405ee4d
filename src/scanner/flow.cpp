// Flow collections: "[", "{", their closing brackets and the "," entry.

#include <string>

#include "scanner/scanner_state.hpp"

namespace quendrile::scan {

namespace {

// The check runs before the level is raised, so 1000 collections may be open at once and the
// 1001st opening bracket is refused.
constexpr std::uint32_t kMaxFlowDepth = 1000;

char bracket(bool mapping, bool opening) {
  if (mapping) return opening ? '{' : '}';
  return opening ? '[' : ']';
}

}  // namespace

Step Scanner::fetch_flow_collection_start(bool mapping) {
  Span at = reader_.span();
  if (flow_level_ >= kMaxFlowDepth) {
    return fail("maximum nesting depth (" + std::to_string(kMaxFlowDepth) + ") exceeded", at);
  }
  // Only the outermost bracket sets these. The key must be saved before the level rises, because
  // save_simple_key does nothing inside a flow collection, and before the push, because it records
  // the index the start token will get.
  if (flow_level_ == 0) {
    flow_start_line_ = at.line;
    flow_start_indent_ = indent_;
    save_simple_key(at);
  }
  reader_.skip_ascii();
  ++flow_level_;
  // Opening a collection resets the state of the entry around it, so the two flags that closing
  // can't work out are stored here.
  flow_levels_.push_back({mapping, flow_explicit_key_, flow_entry_has_value_});
  simple_key_allowed_ = true;
  adjacent_value_allowed_ = false;
  flow_explicit_key_ = false;
  flow_entry_has_value_ = false;
  flow_entry_has_content_ = false;
  flow_entry_complete_ = false;
  push(mapping ? TokenKind::MappingStart : TokenKind::SequenceStart, at, true);
  return {};
}

Step Scanner::fetch_flow_collection_end(bool mapping) {
  Span at = reader_.span();
  if (flow_level_ == 0) {
    return fail(
        std::string("unexpected '") + bracket(mapping, false) + "' with no open flow collection", at);
  }
  reader_.skip_ascii();
  --flow_level_;
  FlowLevel opened = flow_levels_.back();
  flow_levels_.pop_back();
  if (opened.mapping != mapping) {
    return fail(std::string("mismatched flow collection: '") + bracket(mapping, false) + "' cannot close a '" +
                    bracket(opened.mapping, true) + "'",
                at);
  }
  // The closed collection is itself the content of the entry around it, so a "," may follow.
  flow_entry_has_content_ = true;
  flow_entry_complete_ = true;
  adjacent_value_allowed_ = true;
  flow_explicit_key_ = opened.outer_explicit_key;
  flow_entry_has_value_ = opened.outer_has_value;
  flow_entry_line_ = at.line;
  simple_key_allowed_ = false;
  push(mapping ? TokenKind::MappingEnd : TokenKind::SequenceEnd, at);
  // Back in block context, only a comment, a ":" or the end of the line may follow the bracket.
  if (flow_level_ == 0) {
    unsigned char after = reader_.peek_after_blanks();
    if (!(after == 0 || is_break(after) || after == '#' || after == ':')) {
      return fail("unexpected content after flow collection", reader_.span());
    }
    if (at.line != flow_start_line_ && after == ':') {
      return fail("a multiline flow collection cannot be an implicit mapping key", at);
    }
  }
  return {};
}

Step Scanner::fetch_flow_entry() {
  Span at = reader_.span();
  // In "[a,,b]" the first "," clears the flag and the second fails here. The closing bracket does
  // not test it, so "[a,]" passes.
  if (!flow_entry_has_content_) return fail("empty flow entry (stray ',')", at);
  reader_.skip_ascii();
  flow_explicit_key_ = false;
  flow_entry_has_value_ = false;
  flow_entry_has_content_ = false;
  flow_entry_complete_ = false;
  simple_key_allowed_ = true;
  push(TokenKind::FlowEntry, at);
  return {};
}

}  // namespace quendrile::scan
