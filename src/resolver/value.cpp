/*
 * Implements the operations on a value tree that must reach any depth without recursion:
 * releasing, counting, cloning and comparing. Each keeps its pending nodes in a vector used as a
 * stack, popping one, handling it and pushing its children. Releasing is entered from the
 * destructor and takes the tree apart; the others only read it through pointers to nodes the
 * caller owns, so the tree must not change while they run.
 */
#include "resolver/value.hpp"

#include <limits>

namespace quendrile {
namespace {

// Tells which values must go through the work list rather than be destroyed in place. A Tagged
// counts as soon as it holds an inner value, even a scalar, and one whose box was moved away does
// not.
bool has_children(const Value& value) noexcept {
  switch (value.kind()) {
    case ValueKind::Sequence:
      return !value.as_sequence()->empty();
    case ValueKind::Mapping:
      return !value.as_mapping()->empty();
    case ValueKind::Tagged: {
      const Tagged* tagged = value.as_tagged();
      return tagged != nullptr && tagged->value != nullptr;
    }
    default:
      return false;
  }
}

// Moves the children that have children of their own onto the work list
// and empties the container; leaves are released in place.
void detach_children(Value& value, std::vector<Value>& work) {
  if (auto* items = value.as_sequence()) {
    for (Value& item : *items) {
      // A moved-from container stays in its slot but is empty, so destroying that slot goes no
      // deeper. For [[1], 2] the inner [1] moves to the work list, while 2 is released with the
      // buffer.
      if (has_children(item)) work.push_back(std::move(item));
    }
    // The swap hands the buffer to a temporary that dies at the end of this statement, which
    // leaves the container empty.
    Sequence().swap(*items);
  } else if (auto* pairs = value.as_mapping()) {
    for (ValuePair& pair : *pairs) {
      if (has_children(pair.key)) work.push_back(std::move(pair.key));
      if (has_children(pair.value)) work.push_back(std::move(pair.value));
    }
    Mapping().swap(*pairs);
  } else if (auto* tagged = value.as_tagged()) {
    if (tagged->value && has_children(*tagged->value)) work.push_back(std::move(*tagged->value));
    tagged->value.reset();
  }
}

}  // namespace

void Value::release_children() noexcept {
  // Ends the recursion: the destructor calls this for each container, including those the loop
  // below has already emptied, and they return here.
  if (!has_children(*this)) return;
  std::vector<Value> work;  // grows only when a child has children itself
  detach_children(*this, work);
  while (!work.empty()) {
    // By the end of the pass `next` has lost its children, so its own destructor finds nothing to
    // release. Moving it out before the pop matters because detach_children pushes onto the same
    // vector.
    Value next = std::move(work.back());
    work.pop_back();
    detach_children(next, work);
  }
}

Value Value::tagged(std::string tag, Value inner) {
  return Value(Data(std::in_place_index<9>,
                    std::make_unique<Tagged>(Tagged{std::move(tag), std::make_unique<Value>(std::move(inner))})));
}

std::uint32_t count_value_nodes(const Value& value) {
  std::uint64_t count = 0;
  std::vector<const Value*> work{&value};
  while (!work.empty()) {
    const Value* v = work.back();
    work.pop_back();
    // Keys count as well as values: {a: [1, 2]} gives 5, for the mapping, the key, the sequence
    // and its two items.
    ++count;
    if (const auto* items = v->as_sequence()) {
      for (const Value& item : *items) work.push_back(&item);
    } else if (const auto* pairs = v->as_mapping()) {
      for (const ValuePair& pair : *pairs) {
        work.push_back(&pair.key);
        work.push_back(&pair.value);
      }
    } else if (const auto* tagged = v->as_tagged()) {
      if (tagged->value) work.push_back(tagged->value.get());
    }
  }
  // The count runs in 64 bits, so it is clamped here instead of wrapping round.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(count < kMax ? count : kMax);
}

Value clone_value(const Value& value) {
  // Each container is sized before its children are queued, so the
  // destination slots stay put while the copy proceeds.
  Value root;
  std::vector<std::pair<const Value*, Value*>> work{{&value, &root}};
  while (!work.empty()) {
    const auto [source, target] = work.back();
    work.pop_back();
    if (const auto* items = source->as_sequence()) {
      // Makes items->size() Null values, each a slot to be overwritten when its queued pair is
      // popped.
      Sequence copy(items->size());
      *target = Value::sequence(std::move(copy));
      // Fetched again from the target because `copy` was moved from. The queued pointers lead into
      // this vector, so it must not be resized before the work list is empty.
      Sequence& made = *target->as_sequence();
      for (std::size_t i = 0; i < items->size(); ++i) work.emplace_back(&(*items)[i], &made[i]);
    } else if (const auto* pairs = source->as_mapping()) {
      Mapping copy(pairs->size());
      *target = Value::mapping(std::move(copy));
      Mapping& made = *target->as_mapping();
      for (std::size_t i = 0; i < pairs->size(); ++i) {
        work.emplace_back(&(*pairs)[i].key, &made[i].key);
        work.emplace_back(&(*pairs)[i].value, &made[i].value);
      }
    } else if (const auto* tagged = source->as_tagged()) {
      *target = Value::tagged(tagged->tag, Value());
      if (tagged->value) {
        // Value::tagged has already boxed a Null as the inner value; that box is the destination
        // here.
        work.emplace_back(tagged->value.get(), target->as_tagged()->value.get());
      } else {
        // Drops the placeholder so that the copy has no inner value either, a state value_equals
        // tells apart from an inner Null.
        target->as_tagged()->value.reset();
      }
    } else if (const auto* big = source->as_big_int()) {
      *target = Value::big_int(big->text);
    } else if (const auto text = source->string_text()) {
      // A copy owns its text: it may outlive what a BorrowedString points at.
      *target = Value::string(std::string(*text));
    } else if (const auto* b = source->as_bool()) {
      *target = Value::boolean(*b);
    } else if (const auto* i = source->as_int()) {
      *target = Value::integer(*i);
    } else if (const auto* f = source->as_float()) {
      *target = Value::floating(*f);
    } else if (const auto* ts = source->as_timestamp()) {
      *target = Value::timestamp(*ts);
    }  // Null: the target already is one
  }
  return root;
}

bool value_equals(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    // Strings are settled before the kinds are compared, since a String and a BorrowedString with
    // the same text are equal though their kinds differ.
    if (x->is_string() && y->is_string()) {
      if (*x->string_text() != *y->string_text()) return false;
      continue;
    }
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case ValueKind::Null:
        break;
      case ValueKind::Bool:
        if (*x->as_bool() != *y->as_bool()) return false;
        break;
      case ValueKind::Int:
        if (*x->as_int() != *y->as_int()) return false;
        break;
      case ValueKind::BigInt:
        if (x->as_big_int()->text != y->as_big_int()->text) return false;
        break;
      case ValueKind::Float:
        if (!(*x->as_float() == *y->as_float())) return false;
        break;
      case ValueKind::String:
      case ValueKind::BorrowedString:
        break;  // compared above
      case ValueKind::Timestamp:
        // A Date never equals a DateTime, not even one at midnight of the same day, because the
        // variants hold different alternatives.
        if (!(*x->as_timestamp() == *y->as_timestamp())) return false;
        break;
      case ValueKind::Sequence: {
        const Sequence& xs = *x->as_sequence();
        const Sequence& ys = *y->as_sequence();
        if (xs.size() != ys.size()) return false;
        // Pushed last to first so that the first items are popped, and any difference in them
        // found, before later ones.
        for (std::size_t i = xs.size(); i-- > 0;) work.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case ValueKind::Mapping: {
        const Mapping& xs = *x->as_mapping();
        const Mapping& ys = *y->as_mapping();
        if (xs.size() != ys.size()) return false;
        for (std::size_t i = xs.size(); i-- > 0;) {
          // The value goes in before the key, so the key is compared first.
          work.emplace_back(&xs[i].value, &ys[i].value);
          work.emplace_back(&xs[i].key, &ys[i].key);
        }
        break;
      }
      case ValueKind::Tagged: {
        const Tagged& xt = *x->as_tagged();
        const Tagged& yt = *y->as_tagged();
        if (xt.tag != yt.tag) return false;
        if (!xt.value || !yt.value) {
          // At least one pointer is null here, so they are equal only when both are.
          if (xt.value != yt.value) return false;
          break;
        }
        work.emplace_back(xt.value.get(), yt.value.get());
        break;
      }
    }
  }
  return true;
}

}  // namespace quendrile
