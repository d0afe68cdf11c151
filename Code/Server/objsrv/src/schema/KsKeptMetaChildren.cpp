#include "KsKeptMetaChildren.h"

#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomObject.h>

#include <algorithm>
#include <new>

void KsKeptMetaChildren::ForgetOnLink(IUnknown* section, IKSItem* parent) {
  if (!parent) return;
  ComPtr<KsKeptMetaChildren> kept = FoundIn(section);
  GUID id{};
  if (!kept || kept->lookups_.empty() || FAILED(parent->GetID(&id))) return;
  if (std::any_of(kept->lookups_.begin(), kept->lookups_.end(), [&](const Lookup& l) { return l.parent == id; })) {
    kept->lookups_.clear();
  }
}

void KsKeptMetaChildren::ForgetOnName(IUnknown* section, IKSItem* item, const OLECHAR* name, const VARIANT& value) {
  if (!item || !name || !CvIEquals(name, kKsInternalNamePath)) return;
  ComPtr<KsKeptMetaChildren> kept = FoundIn(section);
  if (!kept || kept->lookups_.empty()) return;
  GUID id{};
  const bool known = SUCCEEDED(item->GetID(&id));
  const std::u16string_view text =
      value.vt == VT_BSTR && value.bstrVal ? std::u16string_view(value.bstrVal) : std::u16string_view();
  // An item whose ID cannot be told could be a kept one: then everything goes.
  if (!known || std::any_of(kept->lookups_.begin(), kept->lookups_.end(), [&](const Lookup& l) {
        return l.childId == id || CvIEquals(l.name, text);
      })) {
    kept->lookups_.clear();
  }
}

IKSObject* KsKeptMetaChildren::Find(REFGUID parent, REFGUID linkClass, const OLECHAR* name) const {
  if (!name) return nullptr;
  const std::u16string_view wanted(name);
  for (const Lookup& lookup : lookups_) {
    if (lookup.parent == parent && lookup.linkClass == linkClass && lookup.name == wanted) return lookup.child.Get();
  }
  return nullptr;
}

void KsKeptMetaChildren::Keep(REFGUID parent, REFGUID linkClass, const OLECHAR* name, IKSObject* child) {
  GUID childId{};
  if (!name || !child || Find(parent, linkClass, name) || FAILED(child->GetID(&childId))) return;
  try {
    lookups_.push_back(Lookup{parent, linkClass, std::u16string(name), childId, ComPtr<IKSObject>(child)});
  } catch (const std::bad_alloc&) {
  }
}
