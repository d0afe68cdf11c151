// CKSObject: the children and parents of an object under a role, and the lookup of a child by an attribute value
// (the internal or display name, typically). Lookups run in the object's context path, or without context when
// the caller asks; the deep lookup also searches the versions of the children.
#include "CKSObject.h"

#include "CKSFilteredEnumLink.h"
#include "KsEngineFailure.h"
#include "KsObjectRoutines.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

const GUID* RoleOrAny(REFGUID role) { return role == GUID{} ? nullptr : &role; }

bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_BSTR: return std::u16string_view(a.bstrVal ? a.bstrVal : u"") == (b.bstrVal ? b.bstrVal : u"");
    case VT_I4: return a.lVal == b.lVal;
    case VT_I2: return a.iVal == b.iVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_DATE: return a.date == b.date;
    default: return false;
  }
}

}  // namespace

// ---- Enumerations

HRESULT CKSObject::WrapLinks(IEnumKSLINK* engineLinks, bool toChildren, REFGUID role, LONG filter,
                             IEnumKSLINK** links) {
  return CKSFilteredEnumLink::Create(Error(), nullptr, GetSection(), engineItem_.Get(), toChildren, role,
                                     contextPath_, engineLinks, filter, links);
}

HRESULT CKSObject::EnumChildren(REFGUID role, IEnumKSLINK** links) {
  if (!links) return Error().Raise(E_INVALIDARG);
  *links = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->EnumChildren(role, links), Forward());
  ComPtr<IEnumKSLINK> engineLinks;
  hr = engineItem_->EnumChildren(const_cast<GUID*>(RoleOrAny(role)), 1, 1, contextPath_.GetLevelCount(), PathIds(),
                                 &engineLinks);
  if (FAILED(hr)) KsTakeOverEngineFailure(Error(), hr, engineItem_.Get());
  if (SUCCEEDED(hr)) hr = WrapLinks(engineLinks.Get(), true, role, CKSFilteredEnumLink::kHideSystemKinds, links);
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTENUMCHILDREN, 1) : S_OK;
}

HRESULT CKSObject::EnumHybridPartLinks(IEnumKSLINK** links) {
  *links = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  GUID role = kKsRelatedItemLink;
  ComPtr<IEnumKSLINK> engineLinks;
  hr = engineItem_->EnumChildren(&role, 1, 1, contextPath_.GetLevelCount(), PathIds(), &engineLinks);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  return WrapLinks(engineLinks.Get(), true, role, 0, links);
}

HRESULT CKSObject::EnumParents(REFGUID role, IEnumKSLINK** links) {
  if (!links) return Error().Raise(E_INVALIDARG);
  *links = nullptr;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->EnumParents(role, links), Forward());
  ComPtr<IEnumKSLINK> engineLinks;
  hr = engineItem_->EnumParents(const_cast<GUID*>(RoleOrAny(role)), 1, 1, contextPath_.GetLevelCount(), PathIds(),
                                &engineLinks);
  if (FAILED(hr)) {
    Error().TakeOver(hr, engineItem_.Get(), hr == KSCI_E_NOOBJECT ? KsLogging::Never : KsLogging::IfListed);
  } else {
    hr = WrapLinks(engineLinks.Get(), false, role, CKSFilteredEnumLink::kHideSystemKinds, links);
  }
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTENUMPARENTS, 1) : S_OK;
}

HRESULT CKSObject::HasChild(IKSObject* child, REFGUID role, LONG* isChild) {
  if (!child || !isChild) return Error().Raise(E_INVALIDARG);
  *isChild = 0;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->HasChild(child, role, isChild), Forward());
  GUID childId{};
  hr = child->GetID(&childId);
  if (FAILED(hr)) return Error().TakeOver(hr, child);
  LONG present = 0;
  hr = engineItem_->HasLink(nullptr, childId, role, 1, 1, contextPath_.GetLevelCount(), PathIds(), &present);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  *isChild = present ? 1 : 0;
  return S_OK;
}

// ---- Lookup by value

// The first version item (below a child of role, over the version-holder link) whose attribute equals value in
// the levels given; *matches counts them all.
HRESULT CKSObject::SearchVersions(IKSItem* item, REFGUID role, BSTR attribute, const VARIANT& value,
                                  LONG levelCount, GUID* levelIds, GUID* versionId, LONG* matches) {
  *versionId = GUID{};
  *matches = 0;
  // The engine finds them without reading every child where it can; an engine that cannot is walked here.
  GUID holderRole = kKsRelatedItemLink;
  HRESULT found = item->FindVersionByValue(const_cast<GUID*>(RoleOrAny(role)), holderRole, attribute, value,
                                           levelCount, levelIds, versionId, matches);
  if (found != E_NOTIMPL) return FAILED(found) ? Error().TakeOver(found, item) : S_OK;
  *versionId = GUID{};
  *matches = 0;
  ComPtr<IEnumKSLINK> children;
  HRESULT hr = item->EnumChildren(const_cast<GUID*>(RoleOrAny(role)), 1, 1, levelCount, levelIds, &children);
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  KSLINK child{};
  ULONG got = 0;
  while ((hr = children->Next(1, &child, &got)) == S_OK && got == 1) {
    ComPtr<IKSItem> childItem;
    hr = OpenItemById(child.childId, childItem);
    if (FAILED(hr)) return hr;
    GUID holderLink = kKsRelatedItemLink;
    ComPtr<IEnumKSLINK> versions;
    hr = childItem->EnumChildren(&holderLink, 1, 1, 0, nullptr, &versions);
    if (FAILED(hr)) return Error().TakeOver(hr, childItem.Get());
    KSLINK version{};
    while ((hr = versions->Next(1, &version, &got)) == S_OK && got == 1) {
      ComPtr<IKSItem> versionItem;
      hr = OpenItemById(version.childId, versionItem);
      if (FAILED(hr)) return hr;
      VariantValue seen;
      hr = versionItem->GetAttribute(attribute, levelCount, levelIds, &seen);
      if (FAILED(hr)) return Error().TakeOver(hr, versionItem.Get());
      if (!SameValue(seen.Get(), value)) continue;
      if ((*matches)++ == 0) *versionId = version.childId;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, versions.Get());
  }
  return FAILED(hr) ? Error().TakeOver(hr, children.Get()) : S_OK;
}

// Walks from a found version to the objects that hold it and on along their newer hybrid versions: the excluded
// object holding it means "not found"; a walk that ends without holder keeps the found ID (S_FALSE).
HRESULT CKSObject::WalkVersionHolders(const GUID& excludedId, LONG matches, GUID* childId) {
  GUID current = *childId;
  bool compared = false;
  for (;;) {
    ComPtr<IKSItem> item;
    HRESULT hr = OpenItemById(current, item);
    if (FAILED(hr)) return hr == KSCI_E_NOOBJECT && compared ? (Error().ClearErrorInfo(), S_OK) : hr;
    GUID holderLink = kKsRelatedItemLink;
    GUID holder{};
    hr = item->UniqueParent(&holderLink, 0, 1, 0, nullptr, &holder);
    if (hr == KSCI_E_NOOBJECT || (SUCCEEDED(hr) && holder == GUID{})) {
      Error().ClearErrorInfo();
      return S_FALSE;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    if (holder == excludedId) return Error().Raise(KSOM_E_OBJECTNOTFOUND);
    compared = true;
    ComPtr<IKSItem> holderItem;
    hr = OpenItemById(holder, holderItem);
    if (FAILED(hr)) return hr == KSCI_E_NOOBJECT ? (Error().ClearErrorInfo(), S_OK) : hr;
    GUID next{};
    hr = GetHybridVersionLink(Error(), holderItem.Get(), contextRootId_, &next, true);
    if (FAILED(hr) || hr == S_FALSE) {
      if (matches > 1) return Error().Raise(KSCI_E_VALUENOTUNIQUE);
      return hr == KSCI_E_NOOBJECT ? (Error().ClearErrorInfo(), S_OK) : hr;
    }
    current = next;
  }
}

HRESULT CKSObject::FindChildByValue(REFGUID role, const OLECHAR* attribute, const VARIANT& value, LONG contextFlag,
                                    const GUID* excludedId, GUID* childId, bool deep) {
  *childId = GUID{};
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  const LONG levelCount = contextFlag ? 0 : contextPath_.GetLevelCount();
  GUID* levelIds = contextFlag ? nullptr : PathIds();
  IKSItem* item = EffectiveItem();
  BStr name(attribute);
  hr = item->FindChildByValue(const_cast<GUID*>(RoleOrAny(role)), name, value, contextFlag ? 1 : 0, levelCount,
                              levelIds, childId);
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  bool searchedVersions = false;
  LONG matches = 0;
  if (*childId == GUID{}) {
    if (!deep) return Error().Raise(KSOM_E_OBJECTNOTFOUND);
    hr = SearchVersions(item, role, name, value, levelCount, levelIds, childId, &matches);
    if (FAILED(hr)) return hr;
    if (*childId == GUID{}) return Error().Raise(KSOM_E_OBJECTNOTFOUND);
    searchedVersions = true;
  }
  if (!excludedId) return S_OK;
  if (*childId == *excludedId) return Error().Raise(KSOM_E_OBJECTNOTFOUND);
  return searchedVersions ? WalkVersionHolders(*excludedId, matches, childId) : S_OK;
}

HRESULT CKSObject::FindChild(REFGUID role, BSTR attribute, VARIANT value, IKSObject** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  if (!attribute) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->FindChild(role, attribute, value, child), Forward());
  GUID id{};
  hr = FindChildByValue(role, attribute, value, 0, nullptr, &id, true);
  if (FAILED(hr)) return hr;
  return OpenById(id, child);
}

HRESULT CKSObject::FindChildWithName(REFGUID role, const OLECHAR* attribute, BSTR name, IKSObject** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = name;  // borrowed for the call
  return FindChild(role, BStr(attribute), value, child);
}

HRESULT CKSObject::FindChildByInternalName(REFGUID role, BSTR name, IKSObject** child) {
  return FindChildWithName(role, kKsInternalNamePath, name, child);
}

HRESULT CKSObject::FindChildByDisplayName(REFGUID role, BSTR name, IKSObject** child) {
  return FindChildWithName(role, kKsDisplayNamePath, name, child);
}

HRESULT CKSObject::HasChildWithValue(REFGUID role, BSTR attribute, VARIANT value, LONG contextFlag,
                                     GUID* excludedId, LONG* found) {
  if (!found || !attribute) return Error().Raise(E_INVALIDARG);
  *found = 0;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) {
    hr = Forward()->HasChildWithValue(role, attribute, value, contextFlag, excludedId, found);
    return Error().TakeOverFailure(hr, Forward());
  }
  GUID id{};
  hr = FindChildByValue(role, attribute, value, contextFlag, excludedId, &id, true);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (hr == KSCI_E_VALUENOTUNIQUE) {
    Error().ClearErrorInfo();  // several versions carry the value: it is taken
    *found = 1;
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  *found = 1;
  return S_OK;
}

HRESULT CKSObject::HasChildWithName(REFGUID role, const OLECHAR* attribute, BSTR name, LONG contextFlag,
                                    GUID* excludedId, LONG* found) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = name;  // borrowed for the call
  return HasChildWithValue(role, BStr(attribute), value, contextFlag, excludedId, found);
}

HRESULT CKSObject::HasChildWithInternalName(REFGUID role, BSTR name, LONG contextFlag, GUID* excludedId,
                                            LONG* found) {
  return HasChildWithName(role, kKsInternalNamePath, name, contextFlag, excludedId, found);
}

HRESULT CKSObject::HasChildWithDisplayName(REFGUID role, BSTR name, LONG contextFlag, GUID* excludedId,
                                           LONG* found) {
  return HasChildWithName(role, kKsDisplayNamePath, name, contextFlag, excludedId, found);
}

// ---- The automation face of the lookups

HRESULT CKSObject::RoleFromText(BSTR text, GUID* role) {
  *role = GUID{};
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  HRESULT hr = GetSection()->GuidFromString(text ? text : u"", role);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::AsDispatch(HRESULT hr, ComPtr<IKSObject>& found, IDispatch** out) {
  if (FAILED(hr)) return hr;
  hr = found->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(out));
  return FAILED(hr) ? Error().TakeOver(hr, found.Get()) : S_OK;
}

HRESULT CKSObject::FindChild(BSTR role, BSTR attribute, VARIANT value, IDispatch** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> found;
  return AsDispatch(FindChild(id, attribute, value, &found), found, child);
}

HRESULT CKSObject::FindChildByInternalName(BSTR role, BSTR name, IDispatch** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> found;
  return AsDispatch(FindChildByInternalName(id, name, &found), found, child);
}

HRESULT CKSObject::FindChildByDisplayName(BSTR role, BSTR name, IDispatch** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> found;
  return AsDispatch(FindChildByDisplayName(id, name, &found), found, child);
}

HRESULT CKSObject::HasChildWithValue(BSTR role, BSTR attribute, VARIANT value, VARIANT_BOOL contextFlag,
                                     VARIANT_BOOL* exists) {
  if (!exists) return Error().Raise(E_INVALIDARG);
  *exists = VARIANT_FALSE;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  LONG found = 0;
  if (SUCCEEDED(hr)) hr = HasChildWithValue(id, attribute, value, contextFlag ? 1 : 0, nullptr, &found);
  if (SUCCEEDED(hr)) *exists = AsBool(found);
  return hr;
}

HRESULT CKSObject::HasChildWithInternalName(BSTR role, BSTR name, VARIANT_BOOL contextFlag, VARIANT_BOOL* exists) {
  if (!exists) return Error().Raise(E_INVALIDARG);
  *exists = VARIANT_FALSE;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  LONG found = 0;
  if (SUCCEEDED(hr)) hr = HasChildWithInternalName(id, name, contextFlag ? 1 : 0, nullptr, &found);
  if (SUCCEEDED(hr)) *exists = AsBool(found);
  return hr;
}

HRESULT CKSObject::HasChildWithDisplayName(BSTR role, BSTR name, VARIANT_BOOL contextFlag, VARIANT_BOOL* exists) {
  if (!exists) return Error().Raise(E_INVALIDARG);
  *exists = VARIANT_FALSE;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  LONG found = 0;
  if (SUCCEEDED(hr)) hr = HasChildWithDisplayName(id, name, contextFlag ? 1 : 0, nullptr, &found);
  if (SUCCEEDED(hr)) *exists = AsBool(found);
  return hr;
}

HRESULT CKSObject::HasChild(IUnknown* object, BSTR role, VARIANT_BOOL* isChild) {
  if (!object || !isChild) return Error().Raise(E_INVALIDARG);
  *isChild = VARIANT_FALSE;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> child;
  hr = Error().Ask(object, IID_IKSObject, &child);
  if (FAILED(hr)) return hr;
  LONG found = 0;
  hr = HasChild(child.Get(), id, &found);
  if (SUCCEEDED(hr)) *isChild = AsBool(found);
  return hr;
}
