#include "edm/KsPropertyPaths.h"
#include "KsLinkRoles.h"

#include "CKSError.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <string>

namespace edm {

namespace {

constexpr UINT kIdsLookupListPropertySet = 517;  // "KSComplexLookupListPropertySet"
constexpr UINT kIdsObjectLinkRole = 518;         // "_PET2_LOCAL_OBJECTLINKROLE"
constexpr UINT kIdsValuesLinkRole = 519;         // "_PET2_LOCAL_VALUESLINKROLE"
constexpr size_t kMaxLinkedPath = 623;

// The two link roads of linked properties: document side, folder side.
constexpr const char16_t* kLinkedPrefixes[] = {
    u"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%",
    u"*XC4800880716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%",
};

std::u16string IdText(REFGUID id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

bool IsPathExpression(const OLECHAR* name) { return *name == u'%' || *name == u'&' || *name == u'*'; }
bool IsPlainName(const OLECHAR* name) { return !IsPathExpression(name) && !(name[0] == u'_' && name[1] == u'_'); }

HRESULT MakeBstr(CKSError& error, const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

// The path of the model's property nameId in set setId, both string ids of the program's table.
HRESULT ModelPropertyPath(CKSError& error, UINT setId, UINT nameId, std::u16string* path) {
  BStr text;
  HRESULT hr = KsPropertyPathOfText(error, KsLoadStringCached(setId), KsLoadStringCached(nameId), &text, nullptr,
                                    nullptr);
  if (SUCCEEDED(hr)) *path = text.View();
  return hr;
}

// Reads path on object (VT_NULL when unset) into *value.
HRESULT ReadAttribute(CKSError& error, IUnknown* object, const std::u16string& path, VARIANT* value) {
  ComPtr<IKSExtendedObject> typed;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, typed.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr name(path);
  if (!name.Get()) return error.Raise(E_OUTOFMEMORY);
  hr = typed->GetAttribute(name.Get(), value);
  return FAILED(hr) ? error.TakeOver(hr, typed.Get()) : hr;
}

// The plain path of a field-path definition's object or values link role in the program's naming.
HRESULT LinkRolePath(CKSError& error, bool objectRole, std::u16string* path) {
  return ModelPropertyPath(error, kIdsLookupListPropertySet, objectRole ? kIdsObjectLinkRole : kIdsValuesLinkRole,
                           path);
}

// The first parent of object over link, or null. A definition may stand for several levels of one lookup list
// and then have several owners; they all lead to the same list, so any of them serves.
HRESULT FirstParentOrNone(CKSError& error, IUnknown* object, REFGUID link, IKSObject** parent) {
  *parent = nullptr;
  ComPtr<IKSObject> ksObject;
  HRESULT hr = error.Ask(object, IID_IKSObject, ksObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = ksObject->EnumParents(link, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, ksObject.Get());
  KSLINK record{};
  ULONG fetched = 0;
  hr = links->Next(1, &record, &fetched);
  if (FAILED(hr)) return error.TakeOver(hr, links.Get());
  if (hr != S_OK || fetched == 0) return S_OK;
  ComPtr<IKSSection> section;
  hr = ksObject->GetSectionInterface(IID_IKSSection, &section);
  if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, ksObject.Get());
  hr = section->OpenObject(record.parentId, parent);
  return FAILED(hr) ? error.TakeOver(hr, section.Get()) : hr;
}

// The persistent object of the definition and its ID, or none (*subject null).
HRESULT FindDefinition(CKSError& error, IUnknown* definition, IUnknown* section, const OLECHAR* definitionText,
                       IUnknown** subject, GUID* id) {
  *subject = nullptr;
  if (definition) {
    ComPtr<IPersistKSObject> persist;
    HRESULT hr = error.Ask(definition, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> persistent;
    hr = persist->GetPersistentObject(&persistent);
    if (FAILED(hr)) return error.TakeOver(hr, persist.Get());
    ComPtr<IKSObject> object;
    hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = object->GetID(id);
    if (FAILED(hr)) return error.TakeOver(hr, object.Get());
    *subject = persistent.Detach();  // handed to the caller
    return S_OK;
  }
  if (!definitionText) return S_OK;
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSSection> ksSection;
  HRESULT hr = error.Ask(section, IID_IKSSection, ksSection.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = ksSection->IdFromString(definitionText, id);
  ComPtr<IKSObject> opened;
  if (SUCCEEDED(hr)) hr = ksSection->OpenObject(*id, &opened);
  if (FAILED(hr)) return error.TakeOver(hr, ksSection.Get());
  *subject = opened.Detach();  // handed to the caller
  return S_OK;
}

// The prefix that reaches a property fed by a complex lookup list from the object that holds the value: empty
// when the definition has no owner.
HRESULT LookupListPrefix(CKSError& error, IUnknown* subject, REFGUID subjectId, std::u16string* prefix) {
  ComPtr<IUnknown> owner;
  HRESULT hr = KsGetUniqueParentOrNone(error, subject, kKsFieldPathParentLink, &owner);
  if (hr == E_KSCI_NOTUNIQUE) {
    error.ClearErrorInfo();
    ComPtr<IKSObject> first;
    hr = FirstParentOrNone(error, subject, kKsFieldPathParentLink, &first);
    owner = first;
  }
  if (FAILED(hr) || !owner) return hr;
  VariantValue valuesRole;
  VariantValue objectRole;
  hr = KsGetLookupListLinkRoles(error, owner.Get(), FALSE, nullptr, valuesRole.Ptr(), objectRole.Ptr());
  std::u16string display;
  if (SUCCEEDED(hr)) hr = ModelPropertyPath(error, kIdsCommonPropertySet, kIdsDisplayNameProperty, &display);
  if (FAILED(hr)) return hr;
  *prefix = u"*" + std::u16string(objectRole.Get().bstrVal) + u"%.!*" + std::u16string(valuesRole.Get().bstrVal) +
            u"%.?%" + IdText(subjectId) + u"*." + display + u";";
  return S_OK;
}

// Whether subject's "_PROPERTY_LOCATION" is the integer 0 (unset reads VT_NULL).
HRESULT AtSharedLocation(CKSError& error, IUnknown* subject, bool* shared) {
  *shared = false;
  VariantValue value;
  HRESULT hr = ReadAttribute(error, subject, u"_PROPERTY_LOCATION", value.Ptr());
  if (FAILED(hr)) return hr;
  *shared = value.Type() == VT_I4 && value.Get().lVal == 0;
  return S_OK;
}

}  // namespace

HRESULT KsBuildPropertyPathOf(CKSError& error, IUnknown* definition, IUnknown* section,
                              const OLECHAR* definitionText, const OLECHAR* setName, const OLECHAR* name,
                              BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (!name) return error.Raise(E_INVALIDARG);
  ComPtr<IUnknown> subject;
  GUID subjectId{};
  HRESULT hr = FindDefinition(error, definition, section, definitionText, &subject, &subjectId);
  if (FAILED(hr)) return hr;
  std::u16string text;
  if (setName && IsPlainName(name)) {
    if (subject && FAILED(hr = LookupListPrefix(error, subject.Get(), subjectId, &text))) return hr;
    text += setName;
    text += u'.';
  }
  text += name;
  bool shared = false;
  if (subject && FAILED(hr = AtSharedLocation(error, subject.Get(), &shared))) return hr;
  if (shared) text = text + u";*" + IdText(kKsRelatedItemLink) + u"%." + text;
  return MakeBstr(error, text, path);
}

HRESULT KsGetClassPropertyDef(CKSError& error, IUnknown* section, const OLECHAR* fullName, BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (!section) return error.Raise(E_UNEXPECTED);
  if (!fullName) return error.Raise(E_INVALIDARG);
  const std::u16string_view text(fullName);
  const size_t dot = text.find(u'.');
  if (IsPathExpression(fullName) || dot == std::u16string_view::npos ||
      text.find(u'.', dot + 1) != std::u16string_view::npos) {
    return MakeBstr(error, std::u16string(text), path);
  }
  BStr setName(text.substr(0, dot));
  BStr name(text.substr(dot + 1));
  if (!setName.Get() || !name.Get()) return error.Raise(E_OUTOFMEMORY);
  ComPtr<IKSSection> ksSection;
  HRESULT hr = error.Ask(section, IID_IKSSection, ksSection.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = ksSection->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, ksSection.Get());
  ComPtr<IKSPropertySet> set;
  hr = metaStore->GetPropertySet(setName.Get(), &set);
  if (FAILED(hr)) return error.TakeOver(hr, metaStore.Get());
  ComPtr<DKSPropertyDef2> definition;
  hr = set->GetPropertyDef(name.Get(), &definition);
  if (FAILED(hr)) return error.TakeOver(hr, set.Get());
  return KsBuildPropertyPathOf(error, definition.Get(), nullptr, nullptr, setName.Get(), name.Get(), path);
}

HRESULT KsBuildLinkedPropertyPath(CKSError& error, LONG selector, const GUID* id, const OLECHAR* name, BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (selector != 0 && selector != 1) return error.Raise(E_INVALIDARG);
  if (!id || !name) return error.Raise(E_POINTER);
  const std::u16string text = std::u16string(kLinkedPrefixes[selector]) + u".?%" + IdText(*id) + u"*." + name;
  if (text.size() > kMaxLinkedPath) return error.Raise(E_UNEXPECTED);
  return MakeBstr(error, text, path);
}

HRESULT KsGetLookupListLinkRoles(CKSError& error, IUnknown* object, BOOL isList, IUnknown** list,
                                 VARIANT* valuesRole, VARIANT* objectRole) {
  return KsReadLinkRoles(error, object, isList, list, valuesRole, objectRole, &LinkRolePath);
}

}  // namespace edm
