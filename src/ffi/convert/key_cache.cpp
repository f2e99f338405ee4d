#include "ffi/convert/key_cache.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "core/hash.hpp"

namespace quendrile::ffi {

namespace {

// 64 slots hold documents of up to 56 distinct keys without growing.
constexpr std::size_t kInitialSlots = 64;
// A thread keeps storage of up to this many slots for its next call.
constexpr std::size_t kSpareSlotLimit = 1024;

// The storage of the last finished cache of this thread, ready for the next
// one (empty while a cache uses it, so a nested call makes its own).
thread_local KeyInternCache::Storage spare_storage;

// Recent keys of every call, direct-mapped by hash: equal texts give the one
// interned str anyway, so an entry may be replaced at any time. Only short
// ASCII keys, whose str data is their UTF-8 text, so an entry is compared
// with the str itself. Touched only with the interpreter lock held.
constexpr std::size_t kRecentSlots = 4096;
constexpr std::size_t kRecentMaxSize = 64;
struct RecentKey {
  std::uint64_t hash = 0;
  PyObject* key = nullptr;  // owned for the life of the process
};
std::array<RecentKey, kRecentSlots> recent_keys;

bool str_has_text(PyObject* key, std::string_view text) {
  return PyUnicode_IS_ASCII(key) && static_cast<std::size_t>(PyUnicode_GET_LENGTH(key)) == text.size() &&
         std::memcmp(PyUnicode_DATA(key), text.data(), text.size()) == 0;
}

// The interned str for `text`, from the recent keys or made anew. Strings are
// interned per interpreter, so only the main interpreter uses the table.
PyResult<Ref> intern_key(std::string_view text, std::uint64_t hash) {
  bool recent = text.size() <= kRecentMaxSize && PyInterpreterState_Get() == PyInterpreterState_Main();
  RecentKey& entry = recent_keys[hash & (kRecentSlots - 1)];
  if (recent && entry.key != nullptr && entry.hash == hash && str_has_text(entry.key, text)) {
    return Ref::borrow(entry.key);
  }
  PyResult<Ref> made = make_str(text);
  if (!made) return made;
  PyObject* key = made->release();
  PyUnicode_InternInPlace(&key);
  if (recent && PyUnicode_IS_ASCII(key)) {
    Py_XSETREF(entry.key, Py_NewRef(key));
    entry.hash = hash;
  }
  return Ref::steal(key);
}

}  // namespace

KeyInternCache::KeyInternCache() : storage_(std::move(spare_storage)) {
  if (storage_.slots.empty()) storage_.slots.resize(kInitialSlots);
}

KeyInternCache::~KeyInternCache() {
  for (Slot& slot : storage_.slots) {
    if (slot.key != nullptr) {
      Py_DECREF(slot.key);
      slot.key = nullptr;
    }
  }
  if (storage_.slots.size() <= kSpareSlotLimit && spare_storage.slots.empty()) {
    storage_.texts.clear();
    spare_storage = std::move(storage_);
  }
}

PyResult<Ref> KeyInternCache::get(std::string_view text) {
  const std::uint64_t hash = hash_text(text, process_hash_seed());
  std::size_t mask = storage_.slots.size() - 1;
  std::size_t index = hash & mask;
  for (;; index = (index + 1) & mask) {
    const Slot& slot = storage_.slots[index];
    if (slot.key == nullptr) break;
    if (slot.hash == hash && text_of(slot) == text) return Ref::borrow(slot.key);
  }
  PyResult<Ref> key = intern_key(text, hash);
  if (!key) return key;
  storage_.texts.append(text);  // may throw; the slot is not taken yet
  storage_.slots[index] = Slot{hash, Py_NewRef(key->get()), storage_.texts.size() - text.size(), text.size()};
  if (++used_ * 8 > storage_.slots.size() * 7) grow();
  return key;
}

void KeyInternCache::grow() {
  std::vector<Slot> bigger(storage_.slots.size() * 2);
  std::size_t mask = bigger.size() - 1;
  for (const Slot& slot : storage_.slots) {
    if (slot.key == nullptr) continue;
    std::size_t index = slot.hash & mask;
    while (bigger[index].key != nullptr) index = (index + 1) & mask;
    bigger[index] = slot;
  }
  storage_.slots.swap(bigger);
}

}  // namespace quendrile::ffi
