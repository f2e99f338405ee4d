#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quendrile {

// The child list of a sequence or mapping node: the part of std::vector the
// trees use, over elements that never move, so that an element keeps its
// address for as long as it is in the list. The list itself is one pointer,
// which sets the size of every node.
//
// A list built from a vector (as the composer builds them) is its block: one
// allocation of a small header and the elements, with no slot table, since
// the slot of an element is its place in the block. The first change after
// that (an addition or removal) gives the list a slot table of element
// pointers, built once; elements added later get an allocation each. Most
// lists of a loaded tree are never changed, and pay for no table. A long
// list may be built in several blocks (append_block), so that the vector it
// is built in stays small; it has its slot table from the second block on.
//
// Removal from the middle leaves a hole (a null slot) instead of moving
// what follows; holes are squeezed out once they make up an eighth of the
// slots, so a removal costs a constant amount on average. Iteration steps
// over holes; position i is found past the holes before it by a binary
// search over their sorted slot numbers (direct while there are none). The
// last slot is never a hole.
template <class T>
class NodeList {

  // Walks the block of an unchanged list element by element (`at_` null),
  // or the slot table of a changed one.
  template <class Element>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Element>;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    Iterator() = default;
    explicit Iterator(T* element) : element_(element) {}
    Iterator(T* const* at, T* const* end) : at_(at), end_(end) { skip_holes(); }
    template <class Other>
    Iterator(const Iterator<Other>& other) : element_(other.element_), at_(other.at_), end_(other.end_) {}

    reference operator*() const { return *operator->(); }
    pointer operator->() const { return at_ ? *at_ : element_; }
    Iterator& operator++() {
      if (at_) {
        ++at_;
        skip_holes();
      } else {
        ++element_;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    Iterator& operator--() {
      if (at_) {
        do --at_;
        while (*at_ == nullptr);
      } else {
        --element_;
      }
      return *this;
    }
    Iterator operator--(int) {
      Iterator was = *this;
      --*this;
      return was;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.element_ == b.element_ && a.at_ == b.at_;
    }

   private:
    template <class>
    friend class Iterator;
    void skip_holes() {
      while (at_ != end_ && *at_ == nullptr) ++at_;
    }
    T* element_ = nullptr;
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
  NodeList(NodeList&& other) noexcept : storage_(std::exchange(other.storage_, nullptr)) {}
  NodeList& operator=(NodeList&& other) noexcept {
    if (this != &other) {
      clear();
      storage_ = std::exchange(other.storage_, nullptr);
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
  // Moves the elements behind the list's as one more block, leaving
  // `elements` empty but with its storage.
  void append_block(std::vector<T>& elements) {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if (elements.empty()) return;
    if (!storage_) {
      take_elements(elements);
      return;
    }
    const size_type count = elements.size();
    if (count > std::numeric_limits<size_type>::max() / sizeof(T)) throw std::length_error("NodeList");
    Slots& table = edit();
    reserve_more(table.slots, count);
    reserve_more(table.blocks, 1);
    T* added = static_cast<T*>(::operator new(count * sizeof(T)));
    std::uninitialized_move(elements.begin(), elements.end(), added);
    for (size_type i = 0; i < count; ++i) table.slots.push_back(added + i);
    table.blocks.insert(first_block_after(table.blocks, added), Block{added, count});
    elements.clear();
  }

  size_type size() const noexcept { return slot_count() - hole_count(); }
  bool empty() const noexcept { return slot_count() == 0; }
  // Room in the slot table for `n` elements; a list without elements gets
  // its table now.
  void reserve(size_type n) {
    if (n > 0) edit().slots.reserve(n);
  }
  // Releases the elements and the storage.
  void clear() noexcept {
    if (!storage_) return;
    if (Slots* slots = storage_->slots) {
      for (T* element : slots->slots) release(element);
      for (const Block& block : slots->blocks) ::operator delete(static_cast<void*>(block.first));
      delete slots;
    } else {
      std::destroy_n(block(), storage_->block_size);
    }
    ::operator delete(static_cast<void*>(std::exchange(storage_, nullptr)));
  }

  // Positions below size() only, as with a vector: the storage is there.
  T& operator[](size_type i) { return *in_slot_of_nonempty(slot_of(i)); }
  const T& operator[](size_type i) const { return *in_slot_of_nonempty(slot_of(i)); }
  T& at(size_type i) { return (*this)[checked(i)]; }
  const T& at(size_type i) const { return (*this)[checked(i)]; }
  T& front() { return *begin(); }
  const T& front() const { return *begin(); }
  T& back() { return *in_slot_of_nonempty(slot_count() - 1); }
  const T& back() const { return *in_slot_of_nonempty(slot_count() - 1); }

  iterator begin() noexcept { return make_begin(); }
  iterator end() noexcept { return make_end(); }
  const_iterator begin() const noexcept { return make_begin(); }
  const_iterator end() const noexcept { return make_end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  void push_back(T&& element) { emplace_back(std::move(element)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    auto element = std::make_unique<T>(std::forward<Args>(args)...);
    edit().slots.push_back(element.get());
    return *element.release();
  }
  void pop_back() { erase_at(size() - 1); }
  // Shrinking releases the elements past `n`; growing default-constructs,
  // into one block when the list is empty and has no storage yet.
  void resize(size_type n) {
    if (!storage_ && n > 0) {
      static_assert(std::is_nothrow_default_constructible_v<T>);
      storage_ = allocate(n);
      std::uninitialized_value_construct_n(block(), n);
      return;
    }
    while (size() > n) pop_back();
    while (size() < n) emplace_back();
  }

  // Removes and releases the element at position i.
  void erase_at(size_type i) {
    Slots& table = edit();
    std::vector<T*>& slots = table.slots;
    std::vector<std::uint32_t>& holes = table.holes;
    const size_type slot = slot_of(i);
    if (slot + 1 == slots.size()) {
      release(slots.back());
      slots.pop_back();
      while (!holes.empty() && holes.back() + 1 == slots.size()) {  // keep the last slot filled
        holes.pop_back();
        slots.pop_back();
      }
      return;
    }
    holes.insert(std::upper_bound(holes.begin(), holes.end(), slot), static_cast<std::uint32_t>(slot));
    release(std::exchange(slots[slot], nullptr));
    if (holes.size() > kFewHoles && holes.size() * 8 > slots.size()) squeeze();
  }

  // Slots number the elements with the holes between them: an element's
  // slot holds while others are removed, and falls when holes are squeezed
  // out, never rises.
  size_type slot_count() const noexcept {
    if (!storage_) return 0;
    return storage_->slots ? storage_->slots->slots.size() : storage_->block_size;
  }
  // The element in a slot; null for a hole.
  const T* in_slot(size_type slot) const noexcept { return in_slot_of_nonempty(slot); }
  // holes[j] - j grows with j: the holes before the slot of position i are
  // those with holes[j] - j <= i.
  size_type slot_of(size_type position) const {
    if (hole_count() == 0) return position;
    const std::vector<std::uint32_t>& holes = storage_->slots->holes;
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
  // slot `hint` or later when last seen: a search back from there (in an
  // unchanged list, its place in the block).
  std::pair<size_type, size_type> locate(const T* element, size_type hint) const {
    if (!storage_->slots) {
      const auto slot = static_cast<size_type>(element - block());
      return {slot, slot};
    }
    const std::vector<T*>& slots = storage_->slots->slots;
    size_type slot = std::min(hint, slots.size() - 1);
    while (slots[slot] != element) {
      if (slot == 0) {  // not where the hint said: look everywhere
        slot = static_cast<size_type>(std::find(slots.begin(), slots.end(), element) - slots.begin());
        break;
      }
      --slot;
    }
    const std::vector<std::uint32_t>& holes = storage_->slots->holes;
    const auto holes_before = std::lower_bound(holes.begin(), holes.end(), slot) - holes.begin();
    return {slot - static_cast<size_type>(holes_before), slot};
  }

  // The last element that `wanted` picks, or nullptr.
  template <class Predicate>
  const T* find_last(Predicate wanted) const {
    for (size_type slot = slot_count(); slot-- > 0;) {
      const T* element = in_slot_of_nonempty(slot);
      if (element != nullptr && wanted(*element)) return element;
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

  // Where a block's elements begin, and how many it holds.
  using Block = std::pair<T*, size_type>;
  // The slot table of a changed list.
  struct Slots {
    std::vector<T*> slots;             // null: a hole
    std::vector<std::uint32_t> holes;  // slots of removed elements, ascending
    std::vector<Block> blocks;         // the blocks after the first, by address
  };
  // The storage: this header, then the block of `block_size` elements.
  struct Header {
    Slots* slots = nullptr;  // null while the list is its block
    size_type block_size = 0;
  };

  // Storage for a block of `count` elements, not yet constructed.
  static Header* allocate(size_type count) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && sizeof(Header) % alignof(T) == 0);
    if (count > (std::numeric_limits<size_type>::max() - sizeof(Header)) / sizeof(T)) {
      throw std::length_error("NodeList");
    }
    return new (::operator new(sizeof(Header) + count * sizeof(T))) Header{nullptr, count};
  }

  void take_elements(std::vector<T>& elements) {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if (elements.empty()) return;
    storage_ = allocate(elements.size());
    std::uninitialized_move(elements.begin(), elements.end(), block());
    elements.clear();
  }

  T* block() const noexcept { return reinterpret_cast<T*>(storage_ + 1); }

  // The element in `slot` (null for a hole) of a list that has storage.
  T* in_slot_of_nonempty(size_type slot) const noexcept {
    return storage_->slots ? storage_->slots->slots[slot] : block() + slot;
  }

  // The slot table, built on the first change.
  Slots& edit() {
    if (!storage_) storage_ = allocate(0);
    if (!storage_->slots) {
      auto table = std::make_unique<Slots>();
      const size_type count = storage_->block_size;
      table->slots.reserve(count + 1);  // the common change: one more element
      for (size_type i = 0; i < count; ++i) table->slots.push_back(block() + i);
      storage_->slots = table.release();
    }
    return *storage_->slots;
  }

  iterator make_begin() const noexcept {
    if (!storage_) return iterator(nullptr);
    if (Slots* table = storage_->slots) return iterator(table->slots.data(), table->slots.data() + table->slots.size());
    return iterator(block());
  }
  iterator make_end() const noexcept {
    if (!storage_) return iterator(nullptr);
    if (Slots* table = storage_->slots) {
      T* const* end = table->slots.data() + table->slots.size();
      return iterator(end, end);
    }
    return iterator(block() + storage_->block_size);
  }

  static bool before(const T* a, const T* b) noexcept { return std::less<const T*>()(a, b); }
  static bool in_block(const T* element, const T* begin, size_type count) noexcept {
    return !before(element, begin) && before(element, begin + count);
  }
  // The first of the blocks (by address) that begins after `element`.
  static typename std::vector<Block>::const_iterator first_block_after(const std::vector<Block>& blocks,
                                                                       const T* element) noexcept {
    return std::upper_bound(blocks.begin(), blocks.end(), element,
                            [](const T* e, const Block& block) { return before(e, block.first); });
  }
  // Grows by half at least, so that repeated additions cost a constant
  // amount each.
  template <class Vector>
  static void reserve_more(Vector& vector, size_type more) {
    const size_type wanted = vector.size() + more;
    if (wanted > vector.capacity()) vector.reserve(std::max(wanted, vector.capacity() + vector.capacity() / 2));
  }

  // Destroys an element (a null slot is a hole) and frees its memory unless
  // it lies in a block, which goes with the list.
  void release(T* element) noexcept {
    if (element == nullptr) return;
    if (in_block(element, block(), storage_->block_size)) {
      element->~T();
      return;
    }
    if (const Slots* table = storage_->slots; table && !table->blocks.empty()) {
      const auto after = first_block_after(table->blocks, element);
      if (after != table->blocks.begin() && in_block(element, std::prev(after)->first, std::prev(after)->second)) {
        element->~T();
        return;
      }
    }
    delete element;
  }

  size_type checked(size_type i) const {
    if (i >= size()) throw std::out_of_range("NodeList::at");
    return i;
  }

  void squeeze() {
    std::vector<T*>& slots = storage_->slots->slots;
    slots.erase(std::remove(slots.begin(), slots.end(), nullptr), slots.end());
    storage_->slots->holes.clear();
  }

  size_type hole_count() const noexcept { return storage_ && storage_->slots ? storage_->slots->holes.size() : 0; }

  Header* storage_ = nullptr;
};

}  // namespace quendrile
