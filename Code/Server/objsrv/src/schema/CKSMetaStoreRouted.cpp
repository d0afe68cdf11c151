// Routed properties: a property of a class seen through the two document links of a direction. Its path is a
// fixed prefix naming the direction, the class entry's ID and the property's full name:
//   <prefix of the direction> ".?%" X<32 hex digits of the class entry> "*." <set>.<property>
#include "CKSMetaStore.h"

#include "KsObjectId.h"
#include "KsSchemaRules.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view kPrefixes[] = {
    u"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%",
    u"*XC4800880716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%",
};
constexpr size_t kPrefixLength = 72;
constexpr size_t kIdStart = kPrefixLength + 3;                 // after ".?%"
constexpr size_t kNameStart = kIdStart + KS_OBJECT_ID_TEXT_LENGTH + 2;  // after "*."
constexpr size_t kPathLimit = 623;                             // characters of a routed path
constexpr size_t kReferenceLimit = 513;                        // characters of "class:set.property"

}  // namespace

HRESULT CKSMetaStore::GetRoutedPropertyDef(BSTR reference, LONG direction, DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_POINTER);
  *def = nullptr;
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  if (!reference) return Error().Raise(E_POINTER);
  if (direction != 0 && direction != 1) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    ComPtr<IKSClass> cls;
    ComPtr<DKSPropertyDef> source;
    HRESULT hr = KsResolvePropertyReference(Error(), static_cast<IKSMetaStore5*>(this), reference, &cls, &source);
    if (FAILED(hr)) return hr;
    if (!source) return Error().Raise(E_INVALIDARG);
    ComPtr<IInternalKSPropertyDef> internal;
    if (FAILED(source->QueryInterface(IID_IInternalKSPropertyDef, reinterpret_cast<void**>(&internal)))) {
      return Error().Raise(E_INVALIDARG);
    }
    BStr fullName;
    hr = internal->GetFullName(&fullName);
    if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
    if (!fullName.Get()) return Error().Raise(E_POINTER);
    ComPtr<IKSObject> entry;
    hr = FindClassEntry(reference, &entry);
    GUID entryId{};
    if (SUCCEEDED(hr) && FAILED(hr = entry->GetID(&entryId))) Error().TakeOver(hr, entry.Get());
    if (FAILED(hr)) return hr;
    OLECHAR idText[KS_OBJECT_ID_TEXT_LENGTH + 1];
    KsFormatObjectIdText(entryId, idText);
    std::u16string path(kPrefixes[direction]);
    path += u".?%";
    path += idText;
    path += u"*.";
    path += fullName.View();
    if (path.size() > kPathLimit) return Error().Raise(E_UNEXPECTED);
    ComPtr<DKSPropertyDef> routed;
    hr = KsGetRoutedPropertyDef(Error(), GetSection(), static_cast<IKSMetaStore5*>(this), source.Get(),
                                path.c_str(), &routed);
    if (FAILED(hr)) return hr;
    hr = routed->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(def));
    return FAILED(hr) ? Error().TakeOver(hr, routed.Get()) : S_OK;
  });
}

// The class entry below the meta store named by the class part of "class:set.property".
HRESULT CKSMetaStore::FindClassEntry(const std::u16string& reference, IKSObject** entry) {
  BStr className(std::u16string_view(reference).substr(0, reference.find(u':')));
  HRESULT hr = PersistentObject()->FindChildByInternalName(kKsClassEntryKind, className, entry);
  if (SUCCEEDED(hr) && !*entry) hr = KSOM_E_OBJECTNOTFOUND;
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSMetaStore::ParseRoutedPropertyPath(BSTR path, LONG* direction, BSTR* reference) {
  if (direction) *direction = 0;
  if (reference) *reference = nullptr;
  if (!direction || !reference) return Error().Raise(E_POINTER);
  if (!PersistentObject() || !ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  if (!path) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    std::u16string_view text(path, SysStringLen(path));
    LONG found = -1;
    for (LONG d = 0; d < 2 && found < 0; ++d) {
      if (text.size() >= kPrefixLength && CvIEquals(text.substr(0, kPrefixLength), kPrefixes[d])) found = d;
    }
    if (found < 0 || text.size() <= kNameStart - 1) return Error().Raise(E_INVALIDARG);
    *direction = found;
    std::u16string idText(text.substr(kIdStart, KS_OBJECT_ID_TEXT_LENGTH));
    GUID id{};
    if (FAILED(KsParseObjectId(idText.c_str(), &id))) return Error().Raise(E_FAIL);
    ComPtr<IKSObject> entry;
    HRESULT hr = ExtendedSection()->OpenObject(id, &entry);
    if (FAILED(hr)) {
      Error().TakeOver(hr, ExtendedSection());
      Error().Raise(E_INVALIDARG, 1);
      return E_INVALIDARG;
    }
    if (text.size() <= kNameStart) return Error().Raise(E_INVALIDARG);
    std::u16string name(text.substr(kNameStart));
    return ReadRoutedReference(entry.Get(), name.c_str(), reference);
  });
}

// "<entry's internal name>:<full name>" once the entry is known to lead to its class.
HRESULT CKSMetaStore::ReadRoutedReference(IKSObject* entry, const OLECHAR* fullName, BSTR* reference) {
  ComPtr<IKSObject> cls;
  HRESULT hr = entry->GetUniqueChild(kKsClassOfEntryKind, &cls);
  if (SUCCEEDED(hr) && !cls) hr = KSOM_E_CANNOTGETUNIQUECHILD;
  if (FAILED(hr)) {
    Error().TakeOver(hr, entry);
    Error().Raise(E_INVALIDARG, 1);
    return E_INVALIDARG;
  }
  BStr className;
  hr = entry->GetInternalName(&className);
  if (FAILED(hr)) return Error().TakeOver(hr, entry);
  std::u16string text(className.View());
  text += u':';
  text += fullName;
  if (text.size() > kReferenceLimit) return Error().Raise(E_UNEXPECTED);
  *reference = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *reference ? S_OK : Error().Raise(E_OUTOFMEMORY);
}
