#include "decode/merge.hpp"

#include <bit>

namespace quendrile {
namespace {

// Identity text of the string "<<", the key under which unmerged sources
// gather.
const std::string& merge_slot_identity() {
  static const std::string text = [] {
    std::string out;
    merge_key_text(out, Value::string("<<"));
    return out;
  }();
  return text;
}

void append_identity(std::string& out, const Value& value, bool markers_as_strings);

// The identity of a key as if its merge markers were the strings "<<" they
// become: markers inside a key are rewritten only after the merge, since
// nodes may still refer to them while the document is decoded.
std::string identity_of(const Value& value) {
  std::string text;
  append_identity(text, value, true);
  return text;
}

// Appends a source mapping's entries that the mapping being rebuilt does not
// hold yet. Repeats inside the source collapse (first position, last value):
// a key already appended by this source only takes the later value.
void merge_mapping(Mapping source, Mapping& pairs, MergeIdentityMap& identities) {
  const std::size_t first_merged = pairs.size();
  for (ValuePair& pair : source) {
    auto [it, added] = identities.try_emplace(identity_of(pair.key), pairs.size());
    if (added) {
      pairs.push_back(std::move(pair));
    } else if (it->second >= first_merged) {
      pairs[it->second].value = std::move(pair.value);
    }  // else what the mapping holds wins
  }
}

// Rebuilds a mapping that holds merge markers as keys (its values are
// already complete). With `retired`, sources are merged from copies and
// whatever the mapping drops is kept there (merge_finished_mapping). Gives
// the entries before and after.
std::uint64_t rebuild_mapping(Mapping& mapping, std::vector<Value>* retired) {
  Mapping old = std::move(mapping);
  Mapping pairs;
  pairs.reserve(old.size());
  MergeIdentityMap identities;
  const auto retire = [&](Value& dropped) {
    if (retired != nullptr) retired->push_back(std::move(dropped));
  };
  constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  std::size_t slot = kNoSlot;  // position of the "<<" entry gathering unmerged sources
  for (ValuePair& pair : old) {
    if (!is_merge_marker(pair.key)) {
      std::string text = identity_of(pair.key);
      if (const auto it = identities.find(text); it != identities.end()) {
        retire(pairs[it->second].value);
        retire(pair.key);
        pairs[it->second].value = std::move(pair.value);  // explicit keys win
        if (slot == it->second) slot = kNoSlot;
      } else {
        identities.emplace(std::move(text), pairs.size());
        pairs.push_back(std::move(pair));
      }
      continue;
    }
    std::optional<Value> rest;
    if (retired != nullptr) {
      rest = merge_source_into(clone_value(pair.value), pairs, identities);
      retire(pair.key);
      retire(pair.value);
    } else {
      rest = merge_source_into(std::move(pair.value), pairs, identities);
    }
    if (!rest) continue;
    if (slot != kNoSlot) {
      Value& held = pairs[slot].value;
      Sequence gathered;
      if (Sequence* items = held.as_sequence()) {
        gathered = std::move(*items);
      } else {
        gathered.push_back(std::move(held));
      }
      if (Sequence* more = rest->as_sequence()) {
        for (Value& item : *more) gathered.push_back(std::move(item));
      } else {
        gathered.push_back(std::move(*rest));
      }
      held = Value::sequence(std::move(gathered));
    } else if (!identities.contains(merge_slot_identity())) {
      identities.emplace(merge_slot_identity(), pairs.size());
      slot = pairs.size();
      pairs.push_back(ValuePair{Value::string("<<"), std::move(*rest)});
    }
  }
  const std::uint64_t work = old.size() + pairs.size();
  mapping = std::move(pairs);
  return work;
}

}  // namespace

Value merge_marker() { return Value::tagged(std::string(kMergeTag), Value::string("<<")); }

bool is_merge_marker(const Value& value) noexcept {
  const Tagged* tagged = value.as_tagged();
  return tagged != nullptr && tagged->tag == kMergeTag;
}

void merge_key_text(std::string& out, const Value& value) { append_identity(out, value, false); }

namespace {

void append_identity(std::string& out, const Value& value, bool markers_as_strings) {
  std::vector<const Value*> work{&value};
  while (!work.empty()) {
    const Value& v = *work.back();
    work.pop_back();
    switch (v.kind()) {
      case ValueKind::Null:
        out += '0';
        break;
      case ValueKind::Bool:
        out += *v.as_bool() ? "11" : "10";
        break;
      case ValueKind::Int:
        out += "2:";
        out += std::to_string(*v.as_int());
        out += ';';
        break;
      case ValueKind::BigInt:
        out += "3:";
        out += v.as_big_int()->text;
        out += ';';
        break;
      case ValueKind::Float:
        out += "4:";
        out += std::to_string(std::bit_cast<std::uint64_t>(*v.as_float()));
        out += ';';
        break;
      case ValueKind::String:
      case ValueKind::BorrowedString: {
        const std::string_view text = *v.string_text();
        out += "5:";
        out += std::to_string(text.size());
        out += ':';
        out += text;
        break;
      }
      case ValueKind::Tagged: {
        const Tagged& tagged = *v.as_tagged();
        if (markers_as_strings && tagged.tag == kMergeTag) {
          out += merge_slot_identity();
          break;
        }
        out += "6:";
        out += std::to_string(tagged.tag.size());
        out += ':';
        out += tagged.tag;
        if (tagged.value) work.push_back(tagged.value.get());
        break;
      }
      case ValueKind::Sequence: {
        const Sequence& items = *v.as_sequence();
        out += "7:";
        out += std::to_string(items.size());
        out += ':';
        for (std::size_t i = items.size(); i-- > 0;) work.push_back(&items[i]);
        break;
      }
      case ValueKind::Mapping: {
        const Mapping& pairs = *v.as_mapping();
        out += "8:";
        out += std::to_string(pairs.size());
        out += ':';
        for (std::size_t i = pairs.size(); i-- > 0;) {
          work.push_back(&pairs[i].value);
          work.push_back(&pairs[i].key);
        }
        break;
      }
      case ValueKind::Timestamp:
        out += "9:";
        append_timestamp(out, *v.as_timestamp());
        out += ';';
        break;
    }
  }
}

}  // namespace

void unmark_merge_keys(Value& key) {
  std::vector<Value*> work{&key};
  while (!work.empty()) {
    Value& v = *work.back();
    work.pop_back();
    if (is_merge_marker(v)) {
      v = Value::string("<<");
    } else if (Tagged* tagged = v.as_tagged()) {
      if (tagged->value) work.push_back(tagged->value.get());
    } else if (Sequence* items = v.as_sequence()) {
      for (Value& item : *items) work.push_back(&item);
    } else if (Mapping* pairs = v.as_mapping()) {
      for (ValuePair& pair : *pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    }
  }
}

std::optional<Value> merge_source_into(Value source, Mapping& pairs, MergeIdentityMap& identities) {
  // Lists nest to any depth (aliases paste copies), so they are walked with
  // an explicit stack. Each frame collects the rests of its own items; a
  // finished list hands its rests, as one Sequence, to the list above.
  struct Frame {
    Sequence items;
    std::size_t next = 0;
    Sequence rests;
  };
  // Merges a non-list source; returns it when it cannot be merged.
  const auto merge_leaf = [&](Value& leaf) -> std::optional<Value> {
    if (leaf.is_null()) return std::nullopt;
    if (Mapping* source_pairs = leaf.as_mapping()) {
      merge_mapping(std::move(*source_pairs), pairs, identities);
      return std::nullopt;
    }
    return std::move(leaf);
  };

  Sequence* top_items = source.as_sequence();
  if (top_items == nullptr) return merge_leaf(source);
  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(*top_items), 0, {}});
  while (true) {
    Frame& frame = stack.back();
    if (frame.next < frame.items.size()) {
      Value& item = frame.items[frame.next++];
      if (Sequence* nested = item.as_sequence()) {
        Sequence moved = std::move(*nested);
        stack.push_back(Frame{std::move(moved), 0, {}});
      } else if (auto rest = merge_leaf(item)) {
        frame.rests.push_back(std::move(*rest));
      }
      continue;
    }
    std::optional<Value> finished;
    if (!frame.rests.empty()) finished = Value::sequence(std::move(frame.rests));
    stack.pop_back();
    if (stack.empty()) return finished;
    if (finished) stack.back().rests.push_back(std::move(*finished));
  }
}

std::uint64_t merge_mapping_keys(Mapping& mapping) { return rebuild_mapping(mapping, nullptr); }

std::uint64_t merge_finished_mapping(Mapping& mapping, std::vector<Value>& retired) {
  return rebuild_mapping(mapping, &retired);
}

std::uint64_t apply_value_merge_keys(Value& root) {
  // Post-order without recursion: a mapping is pushed back, marked for
  // rebuilding, below its values, so every merge source is complete before
  // the mapping that merges it is rebuilt.
  struct Step {
    Value* value;
    bool rebuild;
  };
  std::vector<Step> work{{&root, false}};
  std::uint64_t entries = 0;
  while (!work.empty()) {
    const Step step = work.back();
    work.pop_back();
    if (step.rebuild) {
      entries += rebuild_mapping(*step.value->as_mapping(), nullptr);
      continue;
    }
    Value* v = step.value;
    while (Tagged* tagged = v->as_tagged()) {
      if (tagged->tag == kMergeTag) {
        *v = Value::string("<<");
        break;
      }
      v = tagged->value.get();
      if (v == nullptr) break;
    }
    if (v == nullptr) continue;
    if (Sequence* items = v->as_sequence()) {
      for (Value& item : *items) work.push_back({&item, false});
    } else if (Mapping* pairs = v->as_mapping()) {
      bool has_merge_key = false;
      for (ValuePair& pair : *pairs) {
        if (is_merge_marker(pair.key)) {
          has_merge_key = true;
        } else {
          unmark_merge_keys(pair.key);
        }
      }
      if (has_merge_key) work.push_back({v, true});
      for (ValuePair& pair : *pairs) work.push_back({&pair.value, false});
    }
  }
  return entries;
}

}  // namespace quendrile
