// The link enumerator the test fakes hand out: the platform's snapshot enumerator over a fixed list of link
// records (a caller's Next takes as many as it asks for, Skip, Reset and Clone move cursors as every enumerator's
// do). KsTestLinks makes one; the caller owns the reference it gets.
#pragma once

#include <Engine/EngineCore.h>

#include <Com/SnapshotEnum.h>

#include <memory>
#include <vector>

struct KsTestLinkPolicy {
  using Item = KSLINK;
  using Out = KSLINK;
  static HRESULT CopyOut(const Item& item, KSLINK* out) {
    *out = item;
    return S_OK;
  }
  static void ClearOut(KSLINK* out) { *out = KSLINK{}; }
};

inline IEnumKSLINK* KsTestLinks(std::vector<KSLINK> records) {
  IEnumKSLINK* links = nullptr;
  SnapshotEnum<IEnumKSLINK, KsTestLinkPolicy>::Make(
      std::make_shared<const std::vector<KSLINK>>(std::move(records)), 0, &links);
  return links;
}
