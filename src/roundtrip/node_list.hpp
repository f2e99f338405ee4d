#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quendrile {

// The child list of a sequence or mapping node: the part of std::vector the
// trees use, over elements that never move, so that an element keeps its
// address for as long as it is in the list. A list built from a vector (as
// the composer builds them) holds its elements in one block, freed with the
// list; elements added later get an allocation each.
//
// Removal from the middle leaves a hole (a null slot) instead of moving
// what follows; holes are squeezed out once they make up an eighth of the
// slots, so a removal costs a constant amount on average. Iteration steps
// over holes; position i is found past the holes before it by a binary
// search over their sorted slot numbers (direct while there are none). The
// last slot is never a hole.
template <class T>
class NodeList {
  using Slots = std::vector<T*>;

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

  size_type size() const noexcept { return slots_.size() - hole_count(); }
  bool empty() const noexcept { return slots_.empty(); }
  void reserve(size_type n) { slots_.reserve(n); }
  // Releases the elements and the slot storage.
  void clear() noexcept {
    for (T* slot : slots_) release(slot);
    Slots().swap(slots_);
    extra_.reset();
  }

  T& operator[](size_type i) { return *slots_[slot_of(i)]; }
  const T& operator[](size_type i) const { return *slots_[slot_of(i)]; }
  T& at(size_type i) { return (*this)[checked(i)]; }
  const T& at(size_type i) const { return (*this)[checked(i)]; }
  T& front() { return *begin(); }
  const T& front() const { return *begin(); }
  T& back() { return *slots_.back(); }
  const T& back() const { return *slots_.back(); }

  iterator begin() noexcept { return iterator(slots_.data(), slots_.data() + slots_.size()); }
  iterator end() noexcept { return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
  const_iterator begin() const noexcept { return const_iterator(slots_.data(), slots_.data() + slots_.size()); }
  const_iterator end() const noexcept {
    return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
  }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  void push_back(T&& element) { emplace_back(std::move(element)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    auto element = std::make_unique<T>(std::forward<Args>(args)...);
    slots_.push_back(element.get());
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
    release(slots_[slot]);
    if (slot + 1 == slots_.size()) {
      slots_.pop_back();
      while (hole_count() > 0 && extra_->holes.back() + 1 == slots_.size()) {  // keep the last slot filled
        extra_->holes.pop_back();
        slots_.pop_back();
      }
      return;
    }
    slots_[slot] = nullptr;
    if (!extra_) extra_ = make_extra(0);
    std::vector<std::uint32_t>& holes = extra_->holes;
    holes.insert(std::upper_bound(holes.begin(), holes.end(), slot), static_cast<std::uint32_t>(slot));
    if (holes.size() > kFewHoles && holes.size() * 8 > slots_.size()) squeeze();
  }

  // Slots number the elements with the holes between them: an element's
  // slot holds while others are removed, and falls when holes are squeezed
  // out, never rises.
  size_type slot_count() const noexcept { return slots_.size(); }
  // The element in a slot; null for a hole.
  const T* in_slot(size_type slot) const noexcept { return slots_[slot]; }
  // holes[j] - j grows with j: the holes before the slot of position i are
  // those with holes[j] - j <= i.
  size_type slot_of(size_type position) const {
    if (hole_count() == 0) return position;
    const std::vector<std::uint32_t>& holes = extra_->holes;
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
    size_type slot = std::min(hint, slots_.size() - 1);
    while (slots_[slot] != element) {
      if (slot == 0) {  // not where the hint said: look everywhere
        slot = static_cast<size_type>(std::find(slots_.begin(), slots_.end(), element) - slots_.begin());
        break;
      }
      --slot;
    }
    if (hole_count() == 0) return {slot, slot};
    const std::vector<std::uint32_t>& holes = extra_->holes;
    const auto holes_before = std::lower_bound(holes.begin(), holes.end(), slot) - holes.begin();
    return {slot - static_cast<size_type>(holes_before), slot};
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

  void swap(NodeList& other) noexcept {
    slots_.swap(other.slots_);
    extra_.swap(other.extra_);
  }

  void take_elements(std::vector<T>& elements) {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if (elements.empty()) return;
    slots_.reserve(elements.size());
    extra_ = make_extra(elements.size());
    T* block = extra_->block;
    for (std::size_t i = 0; i < elements.size(); ++i) slots_.push_back(new (block + i) T(std::move(elements[i])));
    elements.clear();
  }

  // Destroys an element (a null slot is a hole) and frees its memory.
  void release(T* element) noexcept {
    if (element == nullptr) return;
    const std::less<const T*> before;
    if (extra_ && !before(element, extra_->block) && before(element, extra_->block + extra_->block_size)) {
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
    std::erase(slots_, nullptr);
    extra_->holes.clear();
  }

  size_type hole_count() const noexcept { return extra_ ? extra_->holes.size() : 0; }

  // Out of line, so that a list costs a node no more than a vector would;
  // one allocation with the block that follows it.
  struct Extra {
    std::vector<std::uint32_t> holes;  // slots of removed elements, ascending
    T* block = nullptr;                // where the elements the list was built from live
    size_type block_size = 0;
  };
  static constexpr size_type kBlockOffset = (sizeof(Extra) + alignof(T) - 1) / alignof(T) * alignof(T);
  struct ExtraRelease {
    void operator()(Extra* extra) const noexcept {
      extra->~Extra();
      ::operator delete(static_cast<void*>(extra));
    }
  };
  // Bookkeeping with room for `count` elements after it.
  static std::unique_ptr<Extra, ExtraRelease> make_extra(size_type count) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* memory = ::operator new(kBlockOffset + count * sizeof(T));
    Extra* extra = new (memory) Extra();
    extra->block = reinterpret_cast<T*>(static_cast<char*>(memory) + kBlockOffset);
    extra->block_size = count;
    return std::unique_ptr<Extra, ExtraRelease>(extra);
  }

  Slots slots_;
  std::unique_ptr<Extra, ExtraRelease> extra_;  // for lists with a block or holes
};

}  // namespace quendrile
