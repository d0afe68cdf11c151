// CKSObject: the version relation between successive hybrid documents: linking a newer version to an older one,
// how many newer versions an object has, which version it came from, and the removal of the relation to one of
// them. A hybrid part answers for its main document.
#include "CKSObject.h"

#include <Base/WideString.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <algorithm>

namespace {

constexpr LONG kStateVersioned = 0x10;
constexpr OLECHAR kDisplayNamePath[] = u"CommonPropertySet._DISPLAYNAME";
constexpr LONG kMarkPart = 2;

// The location code of name in the sorted table, or -1 when it is not there.
LONG LocationOf(const KSLOCALATTRIBUTE* table, LONG count, const OLECHAR* name) {
  const KSLOCALATTRIBUTE* end = table + count;
  const KSLOCALATTRIBUTE* found = std::lower_bound(table, end, name, [](const KSLOCALATTRIBUTE& entry, const OLECHAR* n) {
    return CvICompare(entry.name ? entry.name : u"", n) < 0;
  });
  if (found == end || CvICompare(found->name ? found->name : u"", name) != 0) return -1;
  return found->kinds;
}

// The write of a location code: whether it is inherited and whether it goes to every level of the path.
// false for a code that is not written.
bool WriteOfLocation(LONG code, LONG* mode, bool* allLevels) {
  switch (code) {
    case 0:
    case 4:
      *mode = 0, *allLevels = false;
      return true;
    case 3:
      *mode = 1, *allLevels = false;
      return true;
    case 5:
      *mode = 0, *allLevels = true;
      return true;
    case 1:
    case 2:
      *mode = 1, *allLevels = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT CKSObject::GetHybridPartCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  if (isHybridPart_) {
    if (!mainObject_) return Error().Raise(E_UNEXPECTED);
    return Error().TakeOverFailure(mainObject_->GetHybridPartCount(count), mainObject_.Get());
  }
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  GUID role = kKsRelatedItemLink;
  hr = engineItem_->CountChildLinks(&role, 1, 1, contextPath_.GetLevelCount(), PathIds(), count);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::GetUniqueParentID(BSTR* idText) {
  if (!idText) return Error().Raise(E_INVALIDARG);
  *idText = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  // A part's links are its main document's, so asking them would name the document's parent: the part's own
  // parent over the hybrid link is the document itself.
  if (isHybridPart_ && mainObject_) return Error().TakeOverFailure(mainObject_->GetIDText(idText), mainObject_.Get());
  ComPtr<IKSObject> parent;
  hr = GetUniqueParent(kKsRelatedItemLink, &parent);
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = parent->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  hr = GetSection()->IdToString(id, idText);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::DetachHybridPart(BSTR idText) {
  if (!idText) return Error().Raise(E_INVALIDARG);
  if (isHybridPart_) {
    if (!mainObject_) return Error().Raise(E_UNEXPECTED);
    return Error().TakeOverFailure(mainObject_->DetachHybridPart(idText), mainObject_.Get());
  }
  LONG flags = 0;
  HRESULT hr = GetStateFlags(&flags);
  if (FAILED(hr)) return hr;
  if (!(flags & kStateVersioned)) return Error().Raise(E_UNEXPECTED);
  hr = CheckWritable();
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = GetSection()->IdFromString(idText, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = DeleteRelationByID(GUID{}, id, kKsRelatedItemLink, 0);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_CANNOTDELETERELATION) Error().Raise(KSOM_E_CANNOTDELETERELATION, 1);
  return KSOM_E_CANNOTDELETERELATION;
}

// ---- Linking versions

HRESULT CKSObject::CopyPropertiesByLocation(IKSItem* target, IKSItem* source, DATE since, bool skipDisplayName) {
  if (!target || !source || !GetSection()) return Error().Raise(E_INVALIDARG);
  LONG count = 0;
  KSLOCALATTRIBUTE* table = nullptr;  // the section's: neither freed nor changed here
  ComPtr<ILocalAttributesCache> locations;
  HRESULT hr = Error().Ask(GetSection(), IID_ILocalAttributesCache, &locations);
  if (FAILED(hr)) return hr;
  hr = locations->GetLocalAttributes(&count, &table);
  if (hr == E_UNEXPECTED) {
    Error().ClearErrorInfo();  // a vault without local attributes: no name is in the table, nothing is copied
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, locations.Get());
  ComPtr<IEnumKSAttribute> changed;
  hr = source->EnumChangedSince(since, contextPath_.GetLevelCount(), PathIds(), &changed);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  for (;;) {
    KSATTRIBUTE record{};
    ULONG fetched = 0;
    hr = changed->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, changed.Get());
    if (fetched == 0) return S_OK;
    BStr name(record.name);
    CoTaskMemFree(record.name);
    VariantValue value;
    value.Attach(&record.value);
    if (!record.name || !*name.Get()) return Error().Raise(E_UNEXPECTED);
    if (skipDisplayName && CvIEquals(name.Get(), kDisplayNamePath)) continue;
    LONG mode = 0;
    bool allLevels = false;
    if (!WriteOfLocation(LocationOf(table, count, name.Get()), &mode, &allLevels)) continue;
    hr = target->SetAttribute(name, mode, allLevels ? contextPath_.GetLevelCount() : 0, PathIds(), value.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, target);
  }
}

HRESULT CKSObject::CheckVersionLevels(IKSObject* document, LONG direction) {
  LONG own = 0, other = 0;
  GUID id{};
  HRESULT hr = GetID(&id);
  if (FAILED(hr)) return hr;
  hr = GetContextLevel(nullptr, static_cast<IInternalKSObject2*>(this), nullptr, id, 0, &own, nullptr, true);
  if (FAILED(hr)) return hr;
  hr = document->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, document);
  hr = GetContextLevel(nullptr, document, nullptr, id, 0, &other, nullptr, true);
  if (FAILED(hr)) return hr;
  // The newer version sits in the older one's level or the one below it.
  const LONG older = direction == 0 ? own : other, newer = direction == 0 ? other : own;
  if (newer < older || newer > older + 1 || newer > contextPath_.GetLevelCount()) {
    return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  }
  return S_OK;
}

HRESULT CKSObject::HybridVersionPair(const VARIANT& value, IKSObject* document, LONG direction, GUID* olderId,
                                     GUID* newerId) {
  ComPtr<IInternalKSObject2> other;
  HRESULT hr = InternalOf(document, other);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckVersionedClass(this, E_UNEXPECTED)) || FAILED(hr = CheckVersionedClass(other.Get(), E_UNEXPECTED))) {
    return hr;
  }
  GUID otherId{};
  if (FAILED(hr = other->GetID(&otherId))) return Error().TakeOver(hr, other.Get());
  if (direction == 0) {
    if (FAILED(hr = GetSection()->IdFromString(value.bstrVal, olderId))) return Error().TakeOver(hr, GetSection());
    *newerId = otherId;
    CKSObject* newer = KsObjectOf(other.Get());
    if (!newer) return Error().Raise(E_INVALIDARG);
    if (FAILED(hr = newer->CheckWritable())) return Error().TakeOver(hr, other.Get());
  } else {
    ComPtr<IInternalKSObject2> newer;
    if (FAILED(hr = InternalOf(value.punkVal, newer))) return hr;
    if (FAILED(hr = newer->GetID(newerId))) return Error().TakeOver(hr, newer.Get());
    *olderId = otherId;
    if (FAILED(hr = CheckWritable())) return hr;
  }
  if (*olderId == *newerId) return Error().Raise(E_INVALIDARG);  // a version is never its own successor
  if (FAILED(hr = CheckVersionLevels(document, direction))) return hr;
  // The version this context links must be this context's: one with a revision in progress in a context above
  // belongs to that revision.
  IInternalKSObject2* placed = direction == 0 ? static_cast<IInternalKSObject2*>(this) : other.Get();
  LONG inProgress = 0;
  if (FAILED(hr = placed->IsRevisionInProgress(&inProgress))) return Error().TakeOver(hr, placed);
  if (inProgress != 0) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  LONG mark = 0;
  if (FAILED(hr = ReadHybridMark(other.Get(), &mark))) return hr;
  if (mark == kMarkPart) return Error().Raise(KSOM_E_NOTONSUBOBJECT);
  if (direction != 0) {
    LONG newerVersions = 0;
    if (FAILED(hr = other->GetHybridPartCount(&newerVersions))) return Error().TakeOver(hr, other.Get());
    if (newerVersions != 0) return Error().Raise(KSOM_E_CANNOTATTACHHYBRID);
  }
  return S_OK;
}

HRESULT CKSObject::AttachHybridPart(VARIANT value, IKSObject* document, LONG direction) {
  if (!document) return Error().Raise(E_INVALIDARG);
  if (isHybridPart_) {
    if (!mainObject_) return Error().Raise(E_UNEXPECTED);
    return Error().TakeOverFailure(mainObject_->AttachHybridPart(value, document, direction), mainObject_.Get());
  }
  const bool textForm = direction == 0;
  if (textForm ? (value.vt != VT_BSTR || !value.bstrVal)
               : ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal)) {
    return Error().Raise(E_INVALIDARG);
  }
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  GUID olderId{}, newerId{};
  hr = HybridVersionPair(value, document, direction, &olderId, &newerId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  ComPtr<IKSItem> older, newer;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return hr;
  if (FAILED(hr = service->OpenItem(olderId, &older)) || FAILED(hr = service->OpenItem(newerId, &newer))) {
    return Error().TakeOver(hr, service.Get());
  }
  hr = RecordStreamVersionPair(older.Get(), newer.Get(), olderId, newerId);
  if (FAILED(hr)) return hr;
  hr = CopyPropertiesByLocation(newer.Get(), older.Get(), 0, textForm);
  if (FAILED(hr)) return hr;
  hr = newer->AddVersionRelation(olderId);
  if (hr == KSCI_E_LINKALREADYEXISTS) return Error().Raise(KSOM_E_CANNOTATTACHHYBRID);
  if (FAILED(hr)) return Error().TakeOver(hr, newer.Get());
  hr = SetHybridVersionLink(Error(), newerId, older.Get(), PathIds()[0], true);
  if (SUCCEEDED(hr)) hr = SetHybridVersionLink(Error(), olderId, newer.Get(), PathIds()[0], false);
  return hr;
}
