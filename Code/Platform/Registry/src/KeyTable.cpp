#include "KeyTable.h"

#include "HiveSet.h"
#include "KeyView.h"

#include <Base/Errors.h>

KeyTable& KeyTable::Instance() {
  static KeyTable* table = new KeyTable;  // never destroyed: handles may be used during process exit
  return *table;
}

int KeyTable::PredefinedIndex(HKEY key) {
  auto value = reinterpret_cast<uintptr_t>(key);
  uintptr_t high = value >> 32;
  if (high != 0 && high != 0xFFFFFFFFu) return -1;
  uint32_t low = static_cast<uint32_t>(value);
  return low >= 0x80000000u && low <= 0x80000003u ? static_cast<int>(low - 0x80000000u) : -1;
}

// A handle below HKEY_CLASSES_ROOT is looked up again at each call: the user's or the machine's class may
// have appeared or gone since it was opened.
LONG KeyTable::Resolve(HKEY key, std::shared_ptr<const KeyView>* out) {
  int index = PredefinedIndex(key);
  std::shared_ptr<const KeyView> held;
  {
    std::lock_guard lock(mutex_);
    if (index >= 0 && overrides_[index]) {
      *out = overrides_[index];
      return ERROR_SUCCESS;
    }
    if (index < 0) {
      auto it = handles_.find(reinterpret_cast<uintptr_t>(key));
      if (it == handles_.end()) return ERROR_INVALID_HANDLE;
      held = it->second;
    }
  }
  if (held) {
    if (held->classes) return held->Live(out);
    *out = std::move(held);
    return ERROR_SUCCESS;
  }
  LONG status = ERROR_SUCCESS;
  std::shared_ptr<HiveSet> set = HiveSet::Current(&status);
  if (!set) return status;
  return set->Predefined(index, out);
}

HKEY KeyTable::Add(std::shared_ptr<const KeyView> view) {
  std::lock_guard lock(mutex_);
  uintptr_t value = next_;
  next_ += 4;
  handles_.emplace(value, std::move(view));
  return reinterpret_cast<HKEY>(value);
}

LONG KeyTable::Close(HKEY key) {
  if (PredefinedIndex(key) >= 0) return ERROR_SUCCESS;
  std::shared_ptr<const KeyView> view;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = handles_.find(reinterpret_cast<uintptr_t>(key));
  if (it == handles_.end()) return ERROR_INVALID_HANDLE;
  view = std::move(it->second);
  handles_.erase(it);
  return ERROR_SUCCESS;
}

std::shared_ptr<const KeyView> KeyTable::Overridden(HKEY predefined, uint64_t* serial) {
  if (serial) *serial = 0;
  const int index = PredefinedIndex(predefined);
  if (index < 0) return nullptr;
  std::lock_guard lock(mutex_);
  if (serial) *serial = overrideSerials_[index];
  return overrides_[index];
}

LONG KeyTable::Override(HKEY predefined, std::shared_ptr<const KeyView> view) {
  int index = PredefinedIndex(predefined);
  if (index < 0) return ERROR_INVALID_HANDLE;
  std::lock_guard lock(mutex_);
  overrideSerials_[index] = view ? ++lastOverride_ : 0;
  overrides_[index] = std::move(view);
  return ERROR_SUCCESS;
}
