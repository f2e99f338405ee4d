#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quendrile {

// The child list of a sequence or mapping node: the part of std::vector the
// trees use, over elements that never move, so that an element keeps its
// address for as long as it is in the list. A list built from a vector (as
// the composer builds them) holds its elements in one block, freed with the
// list; elements added later get an allocation each. The list itself is one
// pointer (to its slots, which begin with the list's bookkeeping): it sets
// the size of every node.
//
// Removal from the middle leaves a hole (a null slot) instead of moving
// what follows; holes are squeezed out once they make up an eighth of the
// slots, so a removal costs a constant amount on average. Iteration steps
// over holes; position i is found past the holes before it by a binary
// search over their sorted slot numbers (direct while there are none). The
// last slot is never a hole.
template <class T>
class NodeList {

  template <class Element>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Element>;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    Iterator() = default;
    Iterator(T* const* at, T* const* end) : at_(at), end_(end) { skip_holes(); }
    template <class Other>
    Iterator(const Iterator<Other>& other) : at_(other.at_), end_(other.end_) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    Iterator& operator++() {
      ++at_;
      skip_holes();
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    Iterator& operator--() {
      do --at_;
      while (*at_ == nullptr);
      return *this;
    }
    Iterator operator--(int) {
      Iterator was = *this;
      --*this;
      return was;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    template <class>
    friend class Iterator;
    void skip_holes() {
      while (at_ != end_ && *at_ == nullptr) ++at_;
    }
    T* const* at_ = nullptr;
    T* const* end_ = nullptr;
  };

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = Iterator<T>;
  using const_iterator = Iterator<const T>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  NodeList() = default;
  NodeList(NodeList&& other) noexcept { swap(other); }
  NodeList& operator=(NodeList&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  ~NodeList() { clear(); }
  // Moves the elements into one block.
  NodeList(std::vector<T>&& elements) {  // NOLINT: converting, as assignment from a built vector reads
    take_elements(elements);
  }
  // The same, leaving `elements` empty but with its storage.
  static NodeList moving_elements_of(std::vector<T>& elements) {
    NodeList list;
    list.take_elements(elements);
    return list;
  }

  size_type size() const noexcept { return slot_count() - hole_count(); }
  bool empty() const noexcept { return slot_count() == 0; }
  void reserve(size_type n) {
    if (n > capacity()) grow_to(n);
  }
  // Releases the elements and the slot storage.
  void clear() noexcept {
    if (!slots_) return;
    for (T* slot : slot_range()) release(slot);
    Extra* extra = slots_->extra;
    ::operator delete(static_cast<void*>(std::exchange(slots_, nullptr)));
    if (extra) destroy_extra(extra);
  }

  T& operator[](size_type i) { return *slot_data()[slot_of(i)]; }
  const T& operator[](size_type i) const { return *slot_data()[slot_of(i)]; }
  T& at(size_type i) { return (*this)[checked(i)]; }
  const T& at(size_type i) const { return (*this)[checked(i)]; }
  T& front() { return *begin(); }
  const T& front() const { return *begin(); }
  T& back() { return *slot_data()[slot_count() - 1]; }
  const T& back() const { return *slot_data()[slot_count() - 1]; }

  iterator begin() noexcept { return iterator(slot_data(), slot_data() + slot_count()); }
  iterator end() noexcept { return iterator(slot_data() + slot_count(), slot_data() + slot_count()); }
  const_iterator begin() const noexcept { return const_iterator(slot_data(), slot_data() + slot_count()); }
  const_iterator end() const noexcept {
    return const_iterator(slot_data() + slot_count(), slot_data() + slot_count());
  }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  void push_back(T&& element) { emplace_back(std::move(element)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    auto element = std::make_unique<T>(std::forward<Args>(args)...);
    if (slot_count() == capacity()) grow_to(std::max<size_type>(4, capacity() * 2));
    slot_data()[slots_->count++] = element.get();
    return *element.release();
  }
  void pop_back() { erase_at(size() - 1); }
  // Shrinking releases the elements past `n`; growing default-constructs.
  void resize(size_type n) {
    while (size() > n) pop_back();
    while (size() < n) emplace_back();
  }

  // Removes and releases the element at position i.
  void erase_at(size_type i) {
    const size_type slot = slot_of(i);
    release(slot_data()[slot]);
    if (slot + 1 == slot_count()) {
      --slots_->count;
      while (hole_count() > 0 && extra()->holes.back() + 1 == slot_count()) {  // keep the last slot filled
        extra()->holes.pop_back();
        --slots_->count;
      }
      return;
    }
    slot_data()[slot] = nullptr;
    if (!extra()) slots_->extra = make_extra(0);
    std::vector<std::uint32_t>& holes = extra()->holes;
    holes.insert(std::upper_bound(holes.begin(), holes.end(), slot), static_cast<std::uint32_t>(slot));
    if (holes.size() > kFewHoles && holes.size() * 8 > slot_count()) squeeze();
  }

  // Slots number the elements with the holes between them: an element's
  // slot holds while others are removed, and falls when holes are squeezed
  // out, never rises.
  size_type slot_count() const noexcept { return slots_ ? slots_->count : 0; }
  // The element in a slot; null for a hole.
  const T* in_slot(size_type slot) const noexcept { return slot_data()[slot]; }
  // holes[j] - j grows with j: the holes before the slot of position i are
  // those with holes[j] - j <= i.
  size_type slot_of(size_type position) const {
    if (hole_count() == 0) return position;
    const std::vector<std::uint32_t>& holes = extra()->holes;
    size_type low = 0;
    size_type high = holes.size();
    while (low < high) {
      const size_type middle = (low + high) / 2;
      if (holes[middle] - middle <= position) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return position + low;
  }

  // The position and slot of `element`, which is in the list and was in
  // slot `hint` or later when last seen: a search back from there.
  std::pair<size_type, size_type> locate(const T* element, size_type hint) const {
    T* const* slots = slot_data();
    size_type slot = std::min(hint, slot_count() - 1);
    while (slots[slot] != element) {
      if (slot == 0) {  // not where the hint said: look everywhere
        slot = static_cast<size_type>(std::find(slots, slots + slot_count(), element) - slots);
        break;
      }
      --slot;
    }
    if (hole_count() == 0) return {slot, slot};
    const std::vector<std::uint32_t>& holes = extra()->holes;
    const auto holes_before = std::lower_bound(holes.begin(), holes.end(), slot) - holes.begin();
    return {slot - static_cast<size_type>(holes_before), slot};
  }

  // The last element that `wanted` picks, or nullptr.
  template <class Predicate>
  const T* find_last(Predicate wanted) const {
    T* const* slots = slot_data();
    for (size_type slot = slot_count(); slot-- > 0;) {
      if (slots[slot] != nullptr && wanted(*slots[slot])) return slots[slot];
    }
    return nullptr;
  }

  // Moves the elements out (the list is left empty).
  std::vector<T> take_all() {
    std::vector<T> elements;
    elements.reserve(size());
    for (T& element : *this) elements.push_back(std::move(element));
    clear();
    return elements;
  }

 private:
  static constexpr std::size_t kFewHoles = 16;

  void swap(NodeList& other) noexcept { std::swap(slots_, other.slots_); }

  void take_elements(std::vector<T>& elements) {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if (elements.empty()) return;
    grow_to(elements.size());
    slots_->extra = make_extra(elements.size());
    T* block = extra()->block;
    T** slots = slot_data();
    for (std::size_t i = 0; i < elements.size(); ++i) slots[i] = new (block + i) T(std::move(elements[i]));
    slots_->count = elements.size();
    elements.clear();
  }

  // Destroys an element (a null slot is a hole) and frees its memory.
  void release(T* element) noexcept {
    if (element == nullptr) return;
    const std::less<const T*> before;
    const Extra* extra = this->extra();
    if (extra && !before(element, extra->block) && before(element, extra->block + extra->block_size)) {
      element->~T();  // the block's memory goes with the list
    } else {
      delete element;
    }
  }

  size_type checked(size_type i) const {
    if (i >= size()) throw std::out_of_range("NodeList::at");
    return i;
  }

  void squeeze() {
    T** slots = slot_data();
    slots_->count = static_cast<size_type>(std::remove(slots, slots + slot_count(), nullptr) - slots);
    extra()->holes.clear();
  }

  size_type hole_count() const noexcept { return extra() ? extra()->holes.size() : 0; }

  // Out of line, so that a list costs a node no more than a vector would;
  // one allocation with the block that follows it.
  struct Extra {
    std::vector<std::uint32_t> holes;  // slots of removed elements, ascending
    T* block = nullptr;                // where the elements the list was built from live
    size_type block_size = 0;
  };
  static constexpr size_type kBlockOffset = (sizeof(Extra) + alignof(T) - 1) / alignof(T) * alignof(T);
  // Bookkeeping with room for `count` elements after it.
  static Extra* make_extra(size_type count) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* memory = ::operator new(kBlockOffset + count * sizeof(T));
    Extra* extra = new (memory) Extra();
    extra->block = reinterpret_cast<T*>(static_cast<char*>(memory) + kBlockOffset);
    extra->block_size = count;
    return extra;
  }
  // Frees the bookkeeping and the block's memory; the block's elements are
  // destroyed by then.
  static void destroy_extra(Extra* extra) noexcept {
    extra->~Extra();
    ::operator delete(static_cast<void*>(extra));
  }

  // The slot storage: this header, then `capacity` slots.
  struct SlotHeader {
    size_type count = 0;
    size_type capacity = 0;
    Extra* extra = nullptr;  // for lists with a block or holes
  };
  static_assert(alignof(SlotHeader) >= alignof(T*) && sizeof(SlotHeader) % alignof(T*) == 0);

  size_type capacity() const noexcept { return slots_ ? slots_->capacity : 0; }
  T** slot_data() noexcept { return slots_ ? reinterpret_cast<T**>(slots_ + 1) : nullptr; }
  T* const* slot_data() const noexcept { return slots_ ? reinterpret_cast<T* const*>(slots_ + 1) : nullptr; }
  Extra* extra() noexcept { return slots_ ? slots_->extra : nullptr; }
  const Extra* extra() const noexcept { return slots_ ? slots_->extra : nullptr; }
  std::span<T* const> slot_range() const noexcept { return {slot_data(), slot_count()}; }

  // Moves the slots into storage for `n`, n >= slot_count().
  void grow_to(size_type n) {
    if (n > std::numeric_limits<size_type>::max() / sizeof(T*) - 1) throw std::length_error("NodeList");
    auto* grown = static_cast<SlotHeader*>(::operator new(sizeof(SlotHeader) + n * sizeof(T*)));
    new (grown) SlotHeader{slot_count(), n, extra()};
    if (slots_) {
      std::copy_n(slot_data(), slot_count(), reinterpret_cast<T**>(grown + 1));
      ::operator delete(static_cast<void*>(slots_));
    }
    slots_ = grown;
  }

  SlotHeader* slots_ = nullptr;
};

}  // namespace quendrile
