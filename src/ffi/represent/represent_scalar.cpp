/*
 * Turns a scalar descriptor into a scalar node of the tree: the tag is normalized first, then a
 * style is settled, then text, style, tag and comments go into the node. Without an explicit
 * style, the text, the tag and the resolver mode decide. An explicit style is kept only if the
 * refusal checks find nothing in the text that it would lose on reload; otherwise a ValueError
 * names the reason. Inside flow collections and keys, block styles give way to double quotes on
 * both routes.
 */
#include "encode/dump_settings.hpp"
#include "encode/plain_safety.hpp"
#include "encode/scalar_writers.hpp"
#include "encode/utf8_step.hpp"
#include "ffi/represent/represent.hpp"
#include "ffi/document/python_to_node.hpp"
#include "ffi/types/scalar.hpp"

// QuendrileScalar descriptors: the style the writers choose ("auto"), the
// choice for tagged text, and the checks that an explicit style can carry
// its text unchanged through a reload.
namespace quendrile::ffi {
namespace {

// Control characters in the sense of the style checks: C0, DEL, C1 but NEL,
// U+FFFE and U+FFFF.
bool is_control(char32_t c) {
  return c <= 0x1F || c == 0x7F || encode::is_c1_control_except_nel(c) || c == 0xFFFE || c == 0xFFFF;
}

// The first control character of the text other than those allowed.
template <class Allowed>
bool has_control(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size();) {
    // Stepping by the decoded length keeps the bytes of a multi-byte character together, so U+0085
    // is tested once as a code point and not as the bytes C2 and 85.
    const encode::CodePoint cp = encode::decode_at(text, i);
    if (is_control(cp.value) && !allowed(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

// Covers only CR and LF; the Unicode separators count as breaks only in some modes and are tested
// by has_raw_separator_risk.
bool has_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The text must not be empty, since its first character is read unconditionally; plain_refusal
// returns early for that case.
bool is_plain_indicator(std::string_view text) {
  constexpr std::string_view kIndicators = "!\"#%&'*,>@[]`{|}";
  const char first = text.front();
  if (kIndicators.find(first) != std::string_view::npos) return true;
  // These three open a structure only when they stand alone or before a space: "-" and "- a" are
  // refused, while "-a" and "-1" pass.
  return (first == '-' || first == ':' || first == '?') && (text.size() == 1 || text[1] == ' ');
}

// Matches a marker alone or followed by a space: "---" and "--- a" count, "----" and "---a" do
// not.
bool is_document_marker(std::string_view text) {
  return text == "---" || text == "..." ||
         (text.size() >= 4 && (text.starts_with("--- ") || text.starts_with("... ")));
}

// The reason a plain scalar cannot carry the text, or nothing.
const char* plain_refusal(std::string_view text) {
  if (text.empty()) return "an empty string has no plain rendering";
  if (has_break(text)) return "a plain scalar cannot hold a line break";
  // Nothing is exempt here. Line breaks have already been reported with their own reason, so what
  // remains is a tab or another control character.
  if (has_control(text, [](char32_t) { return false; })) return "it contains a tab or control character";
  if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF"))
    return "a leading byte order mark would be stripped on reload";
  if (text.front() == ' ' || text.back() == ' ') return "leading or trailing spaces would be trimmed on reload";
  if (is_plain_indicator(text)) return "it begins with a YAML indicator";
  // The indicator check lets "---" through because its second character is not a space, so the
  // marker needs this test of its own.
  if (is_document_marker(text)) return "it re-reads as a document marker";
  // Starting at 1 keeps text[i - 1] in range; a leading '#' or ": " was already refused as an
  // indicator. "a: b", "a:" and "a #b" are refused, while "a:b" and "a#b" pass.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == ':' && (i + 1 == text.size() || text[i + 1] == ' ')) return "it contains a ':' mapping indicator";
    if (text[i] == '#' && text[i - 1] == ' ') return "it contains a ' #' comment starter";
  }
  return nullptr;
}

// Under the YAML 1.1 modes NEL, LS and PS are line breaks to the reader
// unless escaped, which only double quotes can do.
bool has_raw_separator_risk(std::string_view text, ResolverMode mode) {
  return encode::separators_for(mode) == encode::LineSeparators::Escaped && encode::has_unicode_line_separator(text);
}

// Judges literal and folded text alike, except that folded text may hold no newline at all, not
// even a final one.
const char* block_refusal(std::string_view text, ScalarStyle style) {
  if (text.find('\r') != std::string_view::npos) return "it contains a carriage return";
  if (has_control(text, [](char32_t c) { return c == '\t' || c == '\n'; }))
    return "it contains a non-printable control character";
  if (style == ScalarStyle::Folded && text.find('\n') != std::string_view::npos)
    return "folding would rewrite its line breaks";
  // Leading empty lines are skipped because a block scalar takes its indentation from the first
  // line with content. For "\n x" the search stops at index 1, finds the space and refuses; text
  // made of newlines alone passes this test.
  const std::size_t first = text.find_first_not_of('\n');
  if (first != std::string_view::npos && (text[first] == ' ' || text[first] == '\t'))
    return "its first line begins with whitespace";
  return nullptr;
}

// Returns a static reason that completes the caller's error message, or null when the style can
// carry the text.
const char* style_refusal(std::string_view text, ScalarStyle style, ResolverMode mode) {
  // Runs before the per-style checks because no style but double quotes has an escape for these
  // separators.
  if (style != ScalarStyle::DoubleQuoted && has_raw_separator_risk(text, mode))
    return "a YAML 1.1 reader takes U+0085, U+2028 and U+2029 for line breaks";
  switch (style) {
    case ScalarStyle::Plain:
      return plain_refusal(text);
    case ScalarStyle::SingleQuoted:
      if (has_break(text)) return "single quotes cannot hold a line break";
      if (has_control(text, [](char32_t c) { return c == '\t'; }))
        return "single quotes cannot escape a control character";
      return nullptr;
    // Double quotes can escape whatever the other styles are refused for, which is why the error
    // message recommends them.
    case ScalarStyle::DoubleQuoted:
      return nullptr;
    case ScalarStyle::Literal:
    case ScalarStyle::Folded:
      return block_refusal(text, style);
  }
  return nullptr;
}

// The user's quote preference plays no part here: single quotes are taken whenever the text is
// printable, on one line and free of risky separators, and double quotes otherwise.
ScalarStyle quoted_for_tag(std::string_view text, ResolverMode mode) {
  return encode::is_printable_single_line(text) && !has_raw_separator_risk(text, mode) ? ScalarStyle::SingleQuoted
                                                                                      : ScalarStyle::DoubleQuoted;
}

// Style "auto" with a tag: plain where the untagged reading already agrees
// with a core tag; quoted otherwise, so that the tag decides.
ScalarStyle tagged_auto_style(const RepresentState& state, std::string_view text, std::string_view tag,
                              bool position) {
  // Resolves the text as if it were written plain and untagged. With "!!int", the text "12" reads
  // as an int and stays plain, while "abc" reads as a string and is quoted.
  const ResolutionKind reading = resolve_scalar(state.mode, text, ScalarStyle::Plain, std::nullopt).kind;
  const bool agrees = (tag == "!!null" && reading == ResolutionKind::Null) ||
                      (tag == "!!bool" && reading == ResolutionKind::Bool) ||
                      (tag == "!!int" && (reading == ResolutionKind::Int || reading == ResolutionKind::BigInt)) ||
                      (tag == "!!float" && reading == ResolutionKind::Float);
  if (agrees) return ScalarStyle::Plain;
  // The text already reads as a string, so the untagged choice applies. "!!str" on "12" does not
  // get here, since 12 reads as an int; it ends up quoted below.
  if (tag == "!!str" && reading == ResolutionKind::Str) {
    const ScalarStyle style = auto_scalar_style(text, state.prefer_double_quotes, state.mode);
    // A literal block cannot stand in a flow collection or an inline key, so double quotes carry
    // the line breaks as escapes.
    return style == ScalarStyle::Literal && position ? ScalarStyle::DoubleQuoted : style;
  }
  return quoted_for_tag(text, state.mode);
}

}  // namespace

ScalarStyle auto_scalar_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode) {
  // Must precede the literal test: a block scalar would write the separators raw, and a YAML 1.1
  // reader would break the line there.
  if (has_raw_separator_risk(text, mode)) return ScalarStyle::DoubleQuoted;
  if (encode::fits_literal_block(text)) return ScalarStyle::Literal;
  return assigned_string_style(text, prefer_double_quotes, mode);
}

PyResult<void> scalar_descriptor_to_node(const RepresentState& state, PyObject* descriptor, std::uint32_t depth,
                                         bool in_flow, bool in_key, YamlNode& out) {
  // The result is dereferenced without a check, so the caller must already know that the object is
  // a scalar descriptor.
  const ScalarDescriptor& fields = *scalar_descriptor(descriptor);
  const bool position = in_flow || in_key;
  // A bad tag fails here, before anything is written to the output node.
  PyResult<std::optional<std::string>> tag = normalize_dump_tag(fields.tag);
  if (!tag) return std::unexpected(std::move(tag.error()));
  ScalarStyle style;
  if (!fields.style) {
    if (*tag) {
      style = tagged_auto_style(state, fields.value, **tag, position);
    } else {
      style = auto_scalar_style(fields.value, state.prefer_double_quotes, state.mode);
      if (style == ScalarStyle::Literal && position) style = ScalarStyle::DoubleQuoted;
    }
  } else {
    style = *fields.style;
    // Done before the refusal check, so a literal "a\nb" used as a key becomes double quoted
    // instead of raising an error about block styles.
    if (position && style != ScalarStyle::Plain && style != ScalarStyle::SingleQuoted)
      style = ScalarStyle::DoubleQuoted;
    if (const char* reason = style_refusal(fields.value, style, state.mode)) {
      const std::string message = "a " + std::string(scalar_style_name(style)) +
                                  " scalar cannot represent this value without changing it on reload (" + reason +
                                  "); use \"double\" or the default style";
      PyErr_SetString(PyExc_ValueError, message.c_str());
      return python_error();
    }
  }
  out.kind.emplace<ScalarNode>(fields.value, style);
  // The tag is moved away here, so this has to stay after the style choice, which reads it.
  out.set_tag(std::move(*tag));
  const DescriptorComments& c = fields.comments;
  // The last argument tells the comment step whether this scalar is the root of the document.
  return attach_descriptor_comments(out, c.comment_before, c.comment, c.comment_after, depth == 0);
}

}  // namespace quendrile::ffi
