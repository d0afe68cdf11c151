#include "KsFieldPathPaths.h"

#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <string>

namespace {

std::u16string IdText(REFGUID id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

// The plain path of a field-path definition's object or values link role in the object layer's naming.
HRESULT LinkRolePath(CKSError& error, bool objectRole, std::u16string* path) {
  BStr plain;
  HRESULT hr = KsGetPropertyPathInSet(error, IDS_PN_COMPLEXLOOKUPLISTPROPERTYSET,
                                      objectRole ? IDS_PN_OBJECTLINKROLE : IDS_PN_VALUESLINKROLE, &plain);
  if (SUCCEEDED(hr)) *path = plain.View();
  return hr;
}

// The persistent object and ID of the subject, or none (*subject null).
HRESULT FindSubject(CKSError& error, IUnknown* object, IUnknown* section, const OLECHAR* idText,
                    IUnknown** subject, GUID* id) {
  *subject = nullptr;
  if (!object && !idText) return S_OK;
  if (!object) {
    if (!section) return error.Raise(E_INVALIDARG);
    ComPtr<IKSInternalSection> ksSection;
    HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&ksSection));
    if (FAILED(hr)) return error.TakeOver(hr, section);
    hr = ksSection->IdFromString(idText, id);
    ComPtr<IKSObject> opened;
    if (SUCCEEDED(hr)) hr = ksSection->OpenObject(*id, &opened);
    if (FAILED(hr)) error.TakeOver(hr, ksSection.Get());
    *subject = opened.Detach();  // handed to the caller
    return hr;
  }
  ComPtr<IUnknown> found;
  HRESULT hr = KsGetPersistentObjectOf(error, object, &found);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> internal;
  hr = found->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return error.TakeOver(hr, found.Get());
  hr = internal->GetID(id);
  if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
  *subject = found.Detach();  // handed to the caller
  return hr;
}

// The first parent of subject over linkKind into *parent, or none (null). A property stands for levels on
// several branches of one definition, so it may have several such parents; they all lead to that definition and
// any of them serves.
HRESULT FirstParentOrNone(CKSError& error, IUnknown* subject, REFGUID linkKind, IKSObject** parent) {
  *parent = nullptr;
  ComPtr<IKSObject> object;
  HRESULT hr = subject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return error.TakeOver(hr, subject);
  ComPtr<IEnumKSLINK> links;
  hr = object->EnumParents(linkKind, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, object.Get());
  KSLINK link{};
  ULONG fetched = 0;
  hr = links->Next(1, &link, &fetched);
  if (FAILED(hr)) return error.TakeOver(hr, links.Get());
  if (hr != S_OK || fetched == 0) return S_OK;
  ComPtr<IKSSection> section;
  hr = object->GetSectionInterface(IID_IKSSection, &section);
  if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, object.Get());
  hr = section->OpenObject(link.parentId, parent);
  if (SUCCEEDED(hr) && !*parent) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, section.Get()) : S_OK;
}

// The field-path prefix of a plain name of subject: empty when it has no field-path parent.
HRESULT FieldPathPrefix(CKSError& error, IUnknown* subject, REFGUID subjectId, std::u16string* prefix) {
  ComPtr<IUnknown> parent;
  HRESULT hr = KsGetUniqueParentOrNone(error, subject, kKsFieldPathParentLink, &parent);
  if (hr == E_KSCI_NOTUNIQUE) {
    error.ClearErrorInfo();  // several levels use the property: any of them serves
    ComPtr<IKSObject> first;
    hr = FirstParentOrNone(error, subject, kKsFieldPathParentLink, &first);
    parent = first;
  }
  if (FAILED(hr) || !parent) return hr;
  VariantValue valuesRole;
  VariantValue objectRole;
  hr = KsSetFieldPathPropertyPaths(error, parent.Get(), FALSE, nullptr, &valuesRole, &objectRole);
  BStr display;
  if (SUCCEEDED(hr)) hr = KsGetPropertyPathInSet(error, IDS_PN_COMMONPROPERTYSET, IDS_PN_DISPLAYNAME, &display);
  if (SUCCEEDED(hr)) {
    *prefix = u"*" + std::u16string(objectRole.Get().bstrVal) + u"%.!*" + std::u16string(valuesRole.Get().bstrVal) +
              u"%.?%" + IdText(subjectId) + u"*." + std::u16string(display.Get()) + u";";
  }
  return hr;
}

// *shared: whether subject's "_PROPERTY_LOCATION" reads as VT_I4 0 (an unset one reads VT_NULL). A failed read
// is taken over and returned: a path built without knowing the location would name the wrong place.
HRESULT ReadAtSharedLocation(CKSError& error, IUnknown* subject, bool* shared) {
  *shared = false;
  ComPtr<IKSExtendedObject> typed;
  HRESULT hr = subject->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return error.TakeOver(hr, subject);
  BStr name(u"_PROPERTY_LOCATION");
  if (!name.Get()) return error.Raise(E_OUTOFMEMORY);
  VariantValue value;
  hr = typed->GetAttribute(name.Get(), value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, typed.Get());
  *shared = value.Get().vt == VT_I4 && value.Get().lVal == 0;
  return S_OK;
}

}  // namespace

HRESULT KsSetFieldPathPropertyPaths(CKSError& error, IUnknown* object, BOOL isDefinition, IUnknown** definition,
                                    VARIANT* valuesRole, VARIANT* objectRole) {
  return KsReadLinkRoles(error, object, isDefinition, definition, valuesRole, objectRole, &LinkRolePath);
}

HRESULT KsBuildPropertyPathOf(CKSError& error, IUnknown* object, IUnknown* section, const OLECHAR* idText,
                              const OLECHAR* setName, const OLECHAR* name, BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  if (!name) return error.Raise(E_INVALIDARG);
  ComPtr<IUnknown> subject;
  GUID subjectId{};
  HRESULT hr = FindSubject(error, object, section, idText, &subject, &subjectId);
  if (FAILED(hr)) return hr;
  std::u16string text;
  bool plain = *name != u'%' && *name != u'&' && *name != u'*' && !(name[0] == u'_' && name[1] == u'_');
  if (setName && plain) {
    if (subject) hr = FieldPathPrefix(error, subject.Get(), subjectId, &text);
    text += setName;
    text += u'.';
  }
  text += name;
  bool shared = false;
  if (SUCCEEDED(hr) && subject) hr = ReadAtSharedLocation(error, subject.Get(), &shared);
  if (shared) text = text + u";*" + IdText(kKsRelatedItemLink) + u"%." + text;
  if (FAILED(hr)) return hr;
  *path = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *path ? S_OK : error.Raise(E_OUTOFMEMORY);
}

HRESULT KsGetParentOverLink(CKSError& error, IUnknown* wrapper, IUnknown** parent) {
  if (!parent) return error.Raise(E_POINTER);
  *parent = nullptr;
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, wrapper, &persistent);
  if (FAILED(hr)) return hr;
  return KsGetUniqueParentOrNone(error, persistent.Get(), kKsFieldPathParentLink, parent);
}
