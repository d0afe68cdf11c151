// CKSObject: copying every attribute of one object onto another, and carrying attributes into a new revision.
// Where a value is written follows its property's effectivity (looked up in the schema by its qualified name):
// 1 and 2 up to the object's context level with mode 1, 3 context-free with mode 1, 5 up to the level with mode
// 0, 0 and 4 context-free with mode 0. A property the schema does not define stays at the context it was set at.
#include "CKSObject.h"

#include "KsChildNameClaims.h"
#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr LONG kStateVersioned = 0x10;
constexpr HRESULT kEngineNotVisibleAtLevel = CV_HR(0x8004042C);
// Never copied from another object.
constexpr const OLECHAR* kNotCopied[] = {u"CommonPropertySet._INTERNALNAME", u"__ACTIVE_ENCLOSURE",
                                         u"__COMPLEXLOOKUPVALUELINKROLE"};
// Never carried into a new revision.
constexpr const OLECHAR* kNotCarried[] = {u"__ACTIVE_ENCLOSURE", u"__WORKFLOW_STATE",
                                          u"KSVERSIONABLEPROPERTYSET._SUBMITRELEASECONTEXT",
                                          u"KSVERSIONABLEPROPERTYSET._SUBMITRELEASEDATETIME",
                                          u"KSVERSIONABLEPROPERTYSET._SUBMITRELEASEPERSON"};

template <size_t N>
bool IsOneOf(const OLECHAR* name, const OLECHAR* const (&names)[N]) {
  for (const OLECHAR* candidate : names) {
    if (CvIEquals(name, candidate)) return true;
  }
  return false;
}

// Takes the records' names and values back however the copy ends.
struct RecordGuard {
  KSATTRIBUTE& record;
  ~RecordGuard() {
    CoTaskMemFree(record.name);
    record.name = nullptr;
    VariantClear(&record.value);
  }
};

}  // namespace

HRESULT CKSObject::GetPropertyEffectivity(const OLECHAR* name, LONG* effectivity) {
  *effectivity = -1;
  const std::u16string full(name ? name : u"");
  for (const auto& [known, value] : effectivities_) {
    if (CvIEquals(known.c_str(), full.c_str())) {
      *effectivity = value;
      return S_OK;
    }
  }
  const size_t dot = full.find(u'.');
  if (dot == std::u16string::npos) return S_OK;
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> set;
  hr = metaStore->GetPropertySet(BStr(full.substr(0, dot)), &set);
  ComPtr<DKSPropertyDef2> definition;
  if (SUCCEEDED(hr) && set) hr = set->GetPropertyDef(BStr(full.substr(dot + 1)), &definition);
  if (FAILED(hr) || !definition) {
    Error().ClearErrorInfo();  // not in the schema: the caller keeps the value where it was
  } else if (FAILED(hr = definition->get_EffectivityTypes(effectivity))) {
    return Error().TakeOver(hr, definition.Get());
  }
  effectivities_.emplace_back(full, *effectivity);
  return S_OK;
}

HRESULT CKSObject::CopyWriteMode(LONG sourceState, const KSATTRIBUTE& record, LONG levelCount, LONG* mode,
                                 LONG* levels, bool* atOwnContext) {
  *atOwnContext = false;
  if (!(sourceState & kStateVersioned)) {
    *mode = record.mode != 0 ? 1 : 0;
    *levels = record.context != GUID{} ? 1 : 0;
    return S_OK;
  }
  LONG effectivity = -1;
  HRESULT hr = GetPropertyEffectivity(record.name, &effectivity);
  if (FAILED(hr)) return hr;
  switch (effectivity) {
    case 1:
    case 2: *mode = 1, *levels = levelCount; return S_OK;
    case 3: *mode = 1, *levels = 0; return S_OK;
    case 5: *mode = 0, *levels = levelCount; return S_OK;
    case 0:
    case 4: *mode = 0, *levels = 0; return S_OK;
    default: break;
  }
  const GUID* ids = contextPath_.GetLevelIds();
  const bool firstOrNone = record.context == GUID{} || (contextPath_.GetLevelCount() > 0 && record.context == ids[0]);
  if (firstOrNone && record.secondId == GUID{}) {
    *atOwnContext = true;
    *mode = 1;
    *levels = 1;
    return S_OK;
  }
  *mode = 0;
  *levels = levelCount;
  return S_OK;
}

HRESULT CKSObject::CopyAttributesFrom(IKSObject* source) {
  if (!source) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckWritable())) return hr;
  ComPtr<IInternalKSObject2> other;
  if (FAILED(hr = Error().Ask(source, IID_IInternalKSObject2, &other))) return hr;
  ComPtr<IKSItem> sourceItem;
  if (FAILED(hr = other->GetOwnItem(&sourceItem))) return Error().TakeOver(hr, other.Get());
  LONG sourceState = 0;
  if (FAILED(hr = other->GetStateFlags(&sourceState))) return Error().TakeOver(hr, other.Get());
  const LONG n = contextPath_.GetLevelCount();
  ComPtr<IEnumKSAttribute> attributes;
  hr = sourceItem->EnumAttributes(n, PathIds(), 0, &attributes);
  if (FAILED(hr)) return Error().TakeOver(hr, sourceItem.Get());
  KSATTRIBUTE record{};
  ULONG got = 0;
  while ((hr = attributes->Next(1, &record, &got)) == S_OK && got == 1) {
    RecordGuard guard{record};
    if (!record.name) return Error().Raise(E_UNEXPECTED);
    if (IsOneOf(record.name, kNotCopied) || KsChildNameClaims::IsClaim(record.name)) continue;
    LONG mode = 0, levels = 0;
    bool atOwnContext = false;
    HRESULT decided = CopyWriteMode(sourceState, record, n, &mode, &levels, &atOwnContext);
    if (FAILED(decided)) {
      Error().ClearErrorInfo();  // a lookup that fails writes the value context-free
      mode = levels = 0;
    }
    BStr name(record.name);
    GUID own = record.context;
    hr = atOwnContext ? engineItem_->SetAttribute(name, mode, own == GUID{} ? 0 : 1, &own, record.value)
                      : engineItem_->SetAttribute(name, mode, levels, PathIds(), record.value);
    if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  }
  if (FAILED(hr)) return Error().TakeOver(hr, attributes.Get());
  ForgetStateFlags();
  return S_OK;
}

HRESULT CKSObject::CopyAttributesFrom(IUnknown* source) {
  if (!source) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> object;
  HRESULT hr = Error().Ask(source, IID_IKSObject, &object);
  return FAILED(hr) ? hr : CopyAttributesFrom(object.Get());
}

HRESULT CKSObject::CopyCarriedAttribute(IKSItem* target, LONG levelCount, LONG sourceState,
                                        const KSATTRIBUTE& record, const VARIANT& value) {
  if (!target || !record.name) return Error().Raise(E_INVALIDARG);
  if (IsOneOf(record.name, kNotCarried)) return S_OK;
  LONG mode = 0, levels = 0;
  bool atOwnContext = false;
  HRESULT hr = CopyWriteMode(sourceState, record, levelCount, &mode, &levels, &atOwnContext);
  if (FAILED(hr)) return hr;
  if (!(sourceState & kStateVersioned)) {
    levels = 1;
  } else if (!atOwnContext) {
    LONG effectivity = -1;
    if (FAILED(hr = GetPropertyEffectivity(record.name, &effectivity))) return hr;
    if (effectivity < 0 || effectivity > 5) mode = 1;  // an undefined property goes with the revision's level
  }
  BStr name(record.name);
  if (atOwnContext) {
    GUID own = record.context;
    hr = target->SetAttribute(name, mode, own == GUID{} ? 0 : 1, &own, value);
    if (hr != kEngineNotVisibleAtLevel) return FAILED(hr) ? Error().TakeOver(hr, target) : S_OK;
    Error().ClearErrorInfo();  // not writable at its own context here: it goes with the revision instead
    levels = levelCount;
  }
  hr = target->SetAttribute(name, mode, levels, PathIds(), value);
  return FAILED(hr) ? Error().TakeOver(hr, target) : S_OK;
}

HRESULT CKSObject::IsVersionOfThisTransaction(LONG* made) {
  if (!made) return Error().Raise(E_INVALIDARG);
  *made = 0;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return hr;
  ComPtr<IKSMomentService> moments;
  if (FAILED(hr = Error().Ask(service.Get(), IID_IKSMomentService, &moments))) return hr;
  DATE current = 0;
  if (FAILED(hr = moments->GetMoments(nullptr, &current))) return Error().TakeOver(hr, moments.Get());
  const LONG enclosing = contextPath_.GetLevelCount() - 1;
  GUID kind = kKsVersionLink, version{};
  DATE created = 0, seen = 0;
  hr = engineItem_->FindChildInContext(kind, 1, 1, enclosing < 0 ? 0 : enclosing, PathIds(), &version, &created, &seen);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();  // no version there: none made in this transaction
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  *made = created == current ? 1 : 0;
  return S_OK;
}

HRESULT CKSObject::CheckOneRevisionPerTransaction() {
  LONG made = 0;
  HRESULT hr = IsVersionOfThisTransaction(&made);
  if (FAILED(hr)) return hr;
  return made == 1 ? Error().Raise(KSOM_E_VERSIONALREADYCREATED) : S_OK;
}
