// libFuzzer harness for the decoder and the YAML writer: any input either
// fails with an error whose span lies inside the text, or gives documents
// that the writer writes, under every reading mode and several layouts, as
// text that reads back to the same documents.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/decoder.hpp"
#include "encode/dump_tag.hpp"
#include "encode/yaml_writer.hpp"
#include "fuzz_check.hpp"
#include "scanner/padded_text.hpp"

namespace {

using quendrile::fuzzing::check;
using namespace quendrile;

// Trees that aliases blow up are written too, but only up to this size, so
// that one input cannot hold a fuzzing run for minutes.
constexpr std::uint32_t kMaxWrittenNodes = 100'000;

// Equal as written and read back: floats by value with every NaN alike,
// everything else exactly (tags, key order, repeated keys).
bool same_tree(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->kind() != y->kind()) return false;
    if (const Sequence* items = x->as_sequence()) {
      const Sequence& other = *y->as_sequence();
      if (items->size() != other.size()) return false;
      for (std::size_t i = 0; i < items->size(); ++i) work.emplace_back(&(*items)[i], &other[i]);
    } else if (const Mapping* pairs = x->as_mapping()) {
      const Mapping& other = *y->as_mapping();
      if (pairs->size() != other.size()) return false;
      for (std::size_t i = 0; i < pairs->size(); ++i) {
        work.emplace_back(&(*pairs)[i].key, &other[i].key);
        work.emplace_back(&(*pairs)[i].value, &other[i].value);
      }
    } else if (const Tagged* tagged = x->as_tagged()) {
      if (tagged->tag != y->as_tagged()->tag) return false;
      work.emplace_back(tagged->value.get(), y->as_tagged()->value.get());
    } else if (const double* f = x->as_float()) {
      const double g = *y->as_float();
      if (!(std::isnan(*f) && std::isnan(g)) && (*f != g || std::signbit(*f) != std::signbit(g))) return false;
    } else if (!value_equals(*x, *y)) {
      return false;
    }
  }
  return true;
}

// dumps refuses tags the scanner would not read back as written (expanded
// %TAG prefixes, for one); documents holding such a tag are not written.
bool writable_tags(const Value& root) {
  std::vector<const Value*> work{&root};
  while (!work.empty()) {
    const Value* v = work.back();
    work.pop_back();
    if (const Sequence* items = v->as_sequence()) {
      for (const Value& item : *items) work.push_back(&item);
    } else if (const Mapping* pairs = v->as_mapping()) {
      for (const ValuePair& pair : *pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    } else if (const Tagged* tagged = v->as_tagged()) {
      if (!encode::validate_dump_tag(tagged->tag)) return false;
      work.push_back(tagged->value.get());
    }
  }
  return true;
}

// A layout picked from the input's size, so that every layout meets all
// kinds of input over a run.
encode::DumpSettings layout(ResolverMode mode, std::size_t size) {
  encode::DumpSettings settings;
  settings.mode = mode;
  settings.flow_style = (size & 1) != 0;
  settings.indent = (size & 2) != 0 ? 4 : 2;
  settings.indentless_sequences = (size & 4) != 0;
  settings.width = (size & 8) != 0 ? 20 : 0;
  settings.prefer_double_quotes = (size & 16) == 0;
  settings.null_style = static_cast<encode::NullStyle>(size / 32 % 3);
  return settings;
}

void round_trip(const Value& document, ResolverMode mode, std::size_t size) {
  if (count_value_nodes(document) > kMaxWrittenNodes || !writable_tags(document)) return;
  const std::string written = encode::dump_yaml(clone_value(document), layout(mode, size));
  auto read = decode_stream(PaddedText(written), mode, {});
  check(read.has_value());
  check(read->documents.size() == 1);
  check(same_tree(document, read->documents[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!quendrile::fuzzing::is_valid_utf8(data, size)) return 0;
  const PaddedText text(std::string_view(reinterpret_cast<const char*>(data), size));
  for (ResolverMode mode : {ResolverMode::Yaml12, ResolverMode::Yaml11, ResolverMode::Yaml11Strict}) {
    auto decoded = decode_stream(text, mode, {});
    if (!decoded) {
      check(decoded.error().span.offset <= size);
      check(!decoded.error().message.empty());
      continue;
    }
    for (const Value& document : decoded->documents) round_trip(document, mode, size);
  }
  return 0;
}
