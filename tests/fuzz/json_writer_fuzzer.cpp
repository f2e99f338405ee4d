// libFuzzer harness for the JSON writer, fed with the documents the decoder
// reads from the input: a tree fails exactly when a collection is a mapping
// key, and otherwise gives one JSON value that reads back as the tree's JSON
// image (tags dropped, non-finite floats null, keys strings).

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../cpp/decode/json_reader.hpp"
#include "decode/decoder.hpp"
#include "encode/json_writer.hpp"
#include "fuzz_check.hpp"
#include "scanner/padded_text.hpp"

namespace {

using quendrile::fuzzing::check;
using namespace quendrile;

constexpr std::uint32_t kMaxWrittenNodes = 100'000;

const Value& untagged(const Value& v) {
  const Value* inner = &v;
  while (const Tagged* tagged = inner->as_tagged()) inner = tagged->value.get();
  return *inner;
}

// A decimal literal the decoder kept as written ("+007..."), as a Python int
// gives its digits to the writer.
std::string canonical_digits(std::string_view text) {
  std::string sign = text.starts_with('-') ? "-" : "";
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return sign + std::string(text);
}

// Makes every big integer's text what the writer gets from Python; true when
// some mapping key is a collection, which the writer must refuse.
bool prepare(Value& root) {
  bool collection_key = false;
  std::vector<Value*> work{&root};
  while (!work.empty()) {
    Value* v = work.back();
    work.pop_back();
    if (BigIntText* big = v->as_big_int()) {
      big->text = canonical_digits(big->text);
    } else if (Sequence* items = v->as_sequence()) {
      for (Value& item : *items) work.push_back(&item);
    } else if (Mapping* pairs = v->as_mapping()) {
      for (ValuePair& pair : *pairs) {
        const Value& key = untagged(pair.key);
        collection_key |= key.as_sequence() != nullptr || key.as_mapping() != nullptr;
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    } else if (Tagged* tagged = v->as_tagged()) {
      work.push_back(tagged->value.get());
    }
  }
  return collection_key;
}

// `json` is what the writer made of `source`, read back.
bool is_json_image(const Value& source, const Value& json) {
  std::vector<std::pair<const Value*, const Value*>> work{{&source, &json}};
  while (!work.empty()) {
    auto [s, j] = work.back();
    work.pop_back();
    const Value& x = untagged(*s);
    if (const double* f = x.as_float(); f && !std::isfinite(*f)) {
      if (!j->is_null()) return false;
      continue;
    }
    if (x.kind() != j->kind()) return false;
    if (const Sequence* items = x.as_sequence()) {
      const Sequence& other = *j->as_sequence();
      if (items->size() != other.size()) return false;
      for (std::size_t i = 0; i < items->size(); ++i) work.emplace_back(&(*items)[i], &other[i]);
    } else if (const Mapping* pairs = x.as_mapping()) {
      const Mapping& other = *j->as_mapping();
      if (pairs->size() != other.size()) return false;
      for (std::size_t i = 0; i < pairs->size(); ++i) {
        const Value& key = untagged((*pairs)[i].key);
        if (!other[i].key.as_string()) return false;
        if (key.as_string() && *key.as_string() != *other[i].key.as_string()) return false;
        work.emplace_back(&(*pairs)[i].value, &other[i].value);
      }
    } else if (!value_equals(x, *j)) {
      return false;
    }
  }
  return true;
}

void write_and_read_back(Value document, std::size_t size) {
  if (count_value_nodes(document) > kMaxWrittenNodes) return;
  const bool collection_key = prepare(document);
  const encode::JsonSettings settings{.indent = (size & 1) != 0 ? 2u : 0u, .sort_keys = (size & 2) != 0};
  const Value source = clone_value(document);
  encode::OutputBuffer out;
  auto written = encode::write_json_value(out, std::move(document), settings);
  check(written.has_value() != collection_key);
  if (!written) {
    check(written.error() == encode::kJsonCollectionKeyError);
    return;
  }
  auto read = testing::read_json_values(out.view());
  check(read.has_value() && read->size() == 1);
  // Sorting reorders the keys; the image is checked in document order.
  if (!settings.sort_keys) check(is_json_image(source, (*read)[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!quendrile::fuzzing::is_valid_utf8(data, size)) return 0;
  auto decoded = decode_stream(PaddedText(std::string_view(reinterpret_cast<const char*>(data), size)),
                               ResolverMode::Yaml12, {});
  if (!decoded) return 0;
  for (Value& document : decoded->documents) write_and_read_back(std::move(document), size);
  return 0;
}
