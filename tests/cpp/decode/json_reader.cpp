/*
 * Parses JSON by recursive descent into the Value type the decoder also produces, and compares
 * such a tree with a decoded YAML one. One cursor, at_, moves forward over a borrowed text; read()
 * picks a branch from the next character, and a nullopt from any depth ends the whole parse. The
 * comparison peels tags off the YAML side, tries numbers first, and turns mappings into dicts
 * keyed by duplicate_key_text, so the order of pairs does not matter.
 */
#include "json_reader.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "core/code_points.hpp"
#include "decode/key_checks.hpp"
#include "resolver/numbers.hpp"

namespace quendrile::testing {

namespace {

class JsonReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<Value>> all() {
    std::vector<Value> values;
    // Space is skipped before each end test, so trailing white space ends the loop instead of
    // reaching read(), which fails at the end of the text. An empty text gives an empty vector,
    // not nullopt.
    for (skip_space(); at_ < text_.size(); skip_space()) {
      std::optional<Value> value = read();
      if (!value) return std::nullopt;
      values.push_back(std::move(*value));
    }
    return values;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips white space even when c does not follow, so a failed call may still move at_.
  bool eat(char c) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Moves at_ only on a match, which lets read() try several words in turn. Near the end of the
  // text substr gives a shorter piece, which does not match.
  bool eat_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<Value> read() {
    skip_space();
    if (at_ >= text_.size()) return std::nullopt;
    char c = text_[at_];
    if (c == '{') return read_object();
    if (c == '[') return read_array();
    if (c == '"') {
      auto text = read_string();
      if (!text) return std::nullopt;
      return Value::string(std::move(*text));
    }
    if (eat_word("null")) return Value::null();
    if (eat_word("true")) return Value::boolean(true);
    if (eat_word("false")) return Value::boolean(false);
    return read_number();
  }

  std::optional<Value> read_object() {
    ++at_;
    Mapping pairs;
    // The empty object is settled here because the loop demands a key each time round; a comma
    // must therefore be followed by another pair.
    if (eat('}')) return Value::mapping(std::move(pairs));
    do {
      skip_space();
      auto key = read_string();
      if (!key || !eat(':')) return std::nullopt;
      auto value = read();
      if (!value) return std::nullopt;
      // Repeated keys are kept in text order; as_dict later lets the last one win.
      pairs.push_back(ValuePair{Value::string(std::move(*key)), std::move(*value)});
    } while (eat(','));
    if (!eat('}')) return std::nullopt;
    return Value::mapping(std::move(pairs));
  }

  std::optional<Value> read_array() {
    ++at_;
    Sequence items;
    // As with objects, "[]" must be caught before the loop, which needs a value after the bracket
    // and after each comma.
    if (eat(']')) return Value::sequence(std::move(items));
    do {
      auto value = read();
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
    } while (eat(','));
    if (!eat(']')) return std::nullopt;
    return Value::sequence(std::move(items));
  }

  std::optional<Value> read_number() {
    std::size_t start = at_;
    bool integral = true;
    // Takes the longest run of number characters and leaves it to the conversions below to
    // interpret it. A point or exponent makes it a float, so "100" becomes Int(100) but "1e2" a
    // Float.
    while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
      if (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E') integral = false;
      ++at_;
    }
    std::string_view number = text_.substr(start, at_ - start);
    if (number.empty()) return std::nullopt;
    if (integral) {
      std::int64_t i = 0;
      // A whole number past 64 bits, such as 9223372036854775808, fails here as out of range and
      // is kept as its text.
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), i);
      if (ec == std::errc() && end == number.data() + number.size()) return Value::integer(i);
      return Value::big_int(std::string(number));
    }
    std::optional<double> x = parse_float_text(number);
    if (!x) return std::nullopt;
    return Value::floating(*x);
  }

  std::optional<char32_t> read_hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    // from_chars stops at the first character that is not a hex digit, so the end check is what
    // demands all four: "12G4" stops after two. at_ moves only on success.
    if (ec != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return static_cast<char32_t>(value);
  }

  // Expects at_ on the opening quote and does not skip space first; read_object does that before
  // each key. Bytes outside escapes are copied unchanged, so UTF-8 text passes through.
  std::optional<std::string> read_string() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      char e = text_[at_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          auto unit = read_hex4();
          if (!unit) return std::nullopt;
          char32_t c32 = *unit;
          if (c32 >= 0xD800 && c32 < 0xDC00 && eat_word("\\u")) {
            auto low = read_hex4();
            if (!low) return std::nullopt;
            c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, c32);
          break;
        }
        // Covers the quote, backslash and slash, which stand for themselves after a backslash.
        default: out += e; break;
      }
    }
    // The loop also stops at the end of the text, so this tells a closed string from one that is
    // cut off.
    if (!eat('"')) return std::nullopt;
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Peels nested tags too. The result refers into the argument's tree and lives no longer than it.
const Value& untagged(const Value& value) {
  const Value* v = &value;
  while (const Tagged* tagged = v->as_tagged()) v = tagged->value.get();
  return *v;
}

// Booleans give nothing here, so python_equal falls through to the kind check and keeps true apart
// from 1.
std::optional<long double> numeric(const Value& v) {
  if (const std::int64_t* i = v.as_int()) return static_cast<long double>(*i);
  if (const double* x = v.as_float()) return *x;
  if (const BigIntText* big = v.as_big_int()) return std::stold(big->text);
  return std::nullopt;
}

// Key text to the last value given for it.
std::map<std::string, const Value*> as_dict(const Mapping& pairs) {
  std::map<std::string, const Value*> dict;
  // Keys spelled differently but equal in Python, such as 1 and 1.0, share one entry. The stored
  // pointers borrow from pairs, which must outlive the dict.
  for (const ValuePair& pair : pairs) dict[duplicate_key_text(untagged(pair.key))] = &pair.value;
  return dict;
}

}  // namespace

std::optional<std::vector<Value>> read_json_values(std::string_view text) { return JsonReader(text).all(); }

bool python_equal(const Value& yaml_value, const Value& json) {
  const Value& yaml = untagged(yaml_value);
  // Must come before the kind check, or Int(1) and Float(1.0) would differ. NaN is unequal to
  // itself under ==, so two NaNs are matched explicitly.
  if (auto a = numeric(yaml), b = numeric(json); a && b) return *a == *b || (std::isnan(*a) && std::isnan(*b));
  if (yaml.kind() != json.kind()) return false;
  switch (yaml.kind()) {
    case ValueKind::Null:
      return true;
    case ValueKind::Bool:
      return *yaml.as_bool() == *json.as_bool();
    case ValueKind::String:
      return *yaml.as_string() == *json.as_string();
    case ValueKind::Sequence: {
      const Sequence& a = *yaml.as_sequence();
      const Sequence& b = *json.as_sequence();
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!python_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case ValueKind::Mapping: {
      auto a = as_dict(*yaml.as_mapping());
      auto b = as_dict(*json.as_mapping());
      // With equal sizes, finding each key of a in b is enough to show that the key sets are the
      // same.
      if (a.size() != b.size()) return false;
      for (const auto& [key, value] : a) {
        auto other = b.find(key);
        if (other == b.end() || !python_equal(*value, *other->second)) return false;
      }
      return true;
    }
    default:
      return value_equals(yaml, json);
  }
}

}  // namespace quendrile::testing
