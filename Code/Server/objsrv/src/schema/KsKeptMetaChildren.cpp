#include "KsKeptMetaChildren.h"

#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <new>

namespace {

// The object ID and key of the entry in the section's keyed cache, and the interface that finds this class
// behind the IUnknown the cache gives back.
constexpr GUID kKeptMetaChildren = {0x7A4E2C91, 0x3B6D, 0x4F18, {0x8C, 0x25, 0x6E, 0x1A, 0x9D, 0x47, 0xB3, 0x0F}};

ComPtr<KsKeptMetaChildren> Found(IKSExtendedSection* section) {
  ComPtr<IUnknown> entry;
  if (section->FindKeyedObject(kKeptMetaChildren, kKeptMetaChildren, &entry) != S_OK || !entry) return {};
  ComPtr<KsKeptMetaChildren> kept;
  entry->QueryInterface(kKeptMetaChildren, reinterpret_cast<void**>(&kept));
  return kept;
}

ComPtr<KsKeptMetaChildren> FoundIn(IUnknown* section) {
  ComPtr<IKSExtendedSection> extended;
  if (!section ||
      FAILED(section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)))) {
    return {};
  }
  return Found(extended.Get());
}

}  // namespace

ComPtr<KsKeptMetaChildren> KsKeptMetaChildren::Of(IKSExtendedSection* section) {
  if (!section) return {};
  if (ComPtr<KsKeptMetaChildren> kept = Found(section)) return kept;
  ComPtr<KsKeptMetaChildren> made;
  made.Attach(new (std::nothrow) KsKeptMetaChildren());
  if (!made) return {};
  // Entered only while the section caches objects; found again only then.
  if (FAILED(section->CacheKeyedObject(kKeptMetaChildren, kKeptMetaChildren, made.Get()))) {
    SetErrorInfo(0, nullptr);
    return {};
  }
  return Found(section);
}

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

HRESULT KsKeptMetaChildren::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != kKeptMetaChildren) return E_NOINTERFACE;
  *object = this;
  AddRef();
  return S_OK;
}

ULONG KsKeptMetaChildren::AddRef() { return ++refs_; }

ULONG KsKeptMetaChildren::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}
