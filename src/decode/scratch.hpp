#pragma once

#include <deque>
#include <memory>

#include "resolver/value.hpp"

namespace quendrile {

// Per nesting depth, the items or pairs of the collection being read there:
// a collection gets one buffer of exactly its size when it is complete,
// instead of growing its own and moving its values each time. A slot's
// address stays valid while deeper levels fill their own buffers, and a
// deque keeps each level's buffer in place when deeper levels are added.
struct DecodeScratch {
  std::deque<Sequence> items;
  std::deque<Mapping> pairs;
};

// Lends the thread's scratch buffers to one decoder at a time and keeps them,
// emptied, for the next one while they are small, so decoding many small
// documents allocates no scratch at all. A decoder that finds them lent out
// gets buffers of its own.
class ScratchLoan {
 public:
  ScratchLoan();
  ~ScratchLoan();
  ScratchLoan(const ScratchLoan&) = delete;
  ScratchLoan& operator=(const ScratchLoan&) = delete;

  DecodeScratch& get() { return own_ ? *own_ : *lent_; }

 private:
  DecodeScratch* lent_ = nullptr;
  std::unique_ptr<DecodeScratch> own_;
};

}  // namespace quendrile
