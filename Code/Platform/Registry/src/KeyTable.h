// The process's key handles: handle values to views, plus the per-process overrides of predefined keys.
// Thread-safe; views are shared, so a handle closed on one thread stays valid for a call already running.
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class KeyView;

class KeyTable {
 public:
  static KeyTable& Instance();

  // 0..3 for HKEY_CLASSES_ROOT..HKEY_USERS (sign- or zero-extended), else -1.
  static int PredefinedIndex(HKEY key);

  // The view behind a handle or a predefined key. ERROR_INVALID_HANDLE for anything else.
  LONG Resolve(HKEY key, std::shared_ptr<const KeyView>* out);
  // A new handle owning the view.
  HKEY Add(std::shared_ptr<const KeyView> view);
  LONG Close(HKEY key);
  // The view a predefined key is mapped to for this process, or null (not mapped, or not a predefined key).
  // *serial (when given) tells this mapping from every other one made in the process; 0 when not mapped.
  std::shared_ptr<const KeyView> Overridden(HKEY predefined, uint64_t* serial = nullptr);
  // Maps a predefined key to view for this process (null restores it).
  LONG Override(HKEY predefined, std::shared_ptr<const KeyView> view);

 private:
  std::mutex mutex_;  // guards the members below
  std::unordered_map<uintptr_t, std::shared_ptr<const KeyView>> handles_;
  std::shared_ptr<const KeyView> overrides_[4];
  uint64_t overrideSerials_[4] = {};  // two mappings may read the same hives: only this tells them apart
  uint64_t lastOverride_ = 0;
  uintptr_t next_ = 0x1000;
};
