#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quendrile {

// The child list of a sequence or mapping node: a vector of elements each
// kept in its own allocation. Inserting or removing in the middle moves
// pointers (a memmove: the slots are plain pointers the list owns), never
// the (large) elements, and an element keeps its address for as long as it
// is in the list, whatever happens to its neighbours. The interface is the
// part of std::vector the trees use; iterators and indexing give the
// elements themselves.
template <class T>
class NodeList {
  using Slots = std::vector<T*>;

  template <class Base, class Element>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Element>;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    Iterator() = default;
    explicit Iterator(Base at) : at_(at) {}
    template <class OtherBase, class OtherElement>
    Iterator(const Iterator<OtherBase, OtherElement>& other) : at_(other.base()) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    Iterator& operator++() { ++at_; return *this; }
    Iterator operator++(int) { return Iterator(at_++); }
    Iterator& operator--() { --at_; return *this; }
    Iterator operator--(int) { return Iterator(at_--); }
    Iterator& operator+=(difference_type n) { at_ += n; return *this; }
    Iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

    Base base() const { return at_; }

   private:
    Base at_{};
  };

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = Iterator<typename Slots::iterator, T>;
  using const_iterator = Iterator<typename Slots::const_iterator, const T>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  NodeList() = default;
  NodeList(NodeList&& other) noexcept : slots_(std::move(other.slots_)) { other.slots_.clear(); }
  NodeList& operator=(NodeList&& other) noexcept {
    if (this != &other) {
      clear();
      slots_.swap(other.slots_);
    }
    return *this;
  }
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  ~NodeList() { clear(); }
  // Boxes each element of `elements`.
  NodeList(std::vector<T>&& elements) {  // NOLINT: converting, as assignment from a built vector reads
    slots_.reserve(elements.size());
    for (T& element : elements) emplace_back(std::move(element));
    elements.clear();
  }

  size_type size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }
  void reserve(size_type n) { slots_.reserve(n); }
  // Releases the elements and the slot storage.
  void clear() noexcept {
    for (T* slot : slots_) delete slot;
    Slots().swap(slots_);
  }

  T& operator[](size_type i) { return *slots_[i]; }
  const T& operator[](size_type i) const { return *slots_[i]; }
  T& at(size_type i) { return *slots_.at(i); }
  const T& at(size_type i) const { return *slots_.at(i); }
  T& front() { return *slots_.front(); }
  const T& front() const { return *slots_.front(); }
  T& back() { return *slots_.back(); }
  const T& back() const { return *slots_.back(); }

  iterator begin() noexcept { return iterator(slots_.begin()); }
  iterator end() noexcept { return iterator(slots_.end()); }
  const_iterator begin() const noexcept { return const_iterator(slots_.begin()); }
  const_iterator end() const noexcept { return const_iterator(slots_.end()); }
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
  void pop_back() {
    delete slots_.back();
    slots_.pop_back();
  }
  // Shrinking releases the elements past `n`; growing default-constructs.
  void resize(size_type n) {
    while (slots_.size() > n) pop_back();
    slots_.reserve(n);
    while (slots_.size() < n) emplace_back();
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    for (auto it = first.base(); it != last.base(); ++it) delete *it;
    return iterator(slots_.erase(first.base(), last.base()));
  }

  // Moves the elements out (the list is left empty).
  std::vector<T> take_all() {
    std::vector<T> elements;
    elements.reserve(slots_.size());
    for (T* slot : slots_) elements.push_back(std::move(*slot));
    clear();
    return elements;
  }

 private:
  Slots slots_;
};

}  // namespace quendrile
