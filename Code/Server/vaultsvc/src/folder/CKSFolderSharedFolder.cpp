// The folder's shared-workspace settings: a folder whose location is neither
// empty nor "LWS" is a shared folder, which the repository's workspace lookups
// and the folder-type change go by. The switches and the automatic document
// type are what clients of the workspace read for the documents they make
// there.
#include "folder/CKSFolder.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>

#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kLocation[] = u"TWSharedFolderPropertySet._WSLOCATION";
constexpr OLECHAR kAutoSync[] = u"TWSharedFolderPropertySet._AUTOSYNC";
constexpr OLECHAR kShowWizard[] =
    u"TWSharedFolderPropertySet._SHOW_UI_ON_NEWDOCUMENT";
constexpr OLECHAR kDeleteWhenReleased[] =
    u"TWSharedFolderPropertySet._DELETEWS_WHEN_RELEASEDWF";

// The settings belong to the folder as a whole, not to one context level, and
// to the folder's own object.
constexpr LONG kWholeObject = 0;
constexpr LONG kOwnObject = 1;

// The object's state flag for an object not present in its context.
constexpr LONG kNotPresent = 0x20;

} // namespace

HRESULT CKSFolder::NeedSharedSettings() {
  return Bound() && fileSystem_ ? S_OK : NotBound();
}

HRESULT CKSFolder::ReadSharedSwitch(const OLECHAR *name, VARIANT_BOOL *value) {
  if (!value)
    return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  HRESULT hr = NeedSharedSettings();
  return FAILED(hr) ? hr : GetNamedBoolProperty(name, value);
}

HRESULT CKSFolder::WriteSharedSwitch(const OLECHAR *name, VARIANT_BOOL value) {
  HRESULT hr = NeedSharedSettings();
  if (SUCCEEDED(hr))
    hr = SetNamedBoolProperty(name, value, kWholeObject, kOwnObject);
  if (SUCCEEDED(hr))
    hr = Error().TakeOverFailure(PersistentObject()->MarkFullTextUpdated(),
                                 PersistentObject());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CKSFolder::WriteSharedText(const OLECHAR *name, const OLECHAR *text) {
  HRESULT hr = NeedSharedSettings();
  if (SUCCEEDED(hr))
    hr = SetNamedStringProperty(name, text, kWholeObject, kOwnObject);
  if (SUCCEEDED(hr))
    hr = Error().TakeOverFailure(PersistentObject()->MarkFullTextUpdated(),
                                 PersistentObject());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CKSFolder::get_WorkspaceID(BSTR *location) {
  return Error().Guard([&] {
    if (!location)
      return Error().Raise(E_POINTER);
    *location = nullptr;
    HRESULT hr = NeedSharedSettings();
    return FAILED(hr) ? hr : GetNamedStringProperty(kLocation, location);
  });
}

HRESULT CKSFolder::put_WorkspaceID(BSTR location) {
  return Error().Guard([&] { return WriteSharedText(kLocation, location); });
}

HRESULT CKSFolder::get_EnableAutoSync(VARIANT_BOOL *enabled) {
  return Error().Guard([&] { return ReadSharedSwitch(kAutoSync, enabled); });
}

HRESULT CKSFolder::put_EnableAutoSync(VARIANT_BOOL enabled) {
  return Error().Guard([&] { return WriteSharedSwitch(kAutoSync, enabled); });
}

HRESULT CKSFolder::get_ShowWizardOnNewDocument(VARIANT_BOOL *show) {
  return Error().Guard([&] { return ReadSharedSwitch(kShowWizard, show); });
}

HRESULT CKSFolder::put_ShowWizardOnNewDocument(VARIANT_BOOL show) {
  return Error().Guard([&] { return WriteSharedSwitch(kShowWizard, show); });
}

HRESULT CKSFolder::get_DeleteFromWSWhenReleasedFromWF(VARIANT_BOOL *remove) {
  return Error().Guard(
      [&] { return ReadSharedSwitch(kDeleteWhenReleased, remove); });
}

HRESULT CKSFolder::put_DeleteFromWSWhenReleasedFromWF(VARIANT_BOOL remove) {
  return Error().Guard(
      [&] { return WriteSharedSwitch(kDeleteWhenReleased, remove); });
}

// ---- The automatic document type

HRESULT CKSFolder::get_AutoDocumentType(IKSDocumentType **type) {
  return Error().Guard([&] {
    if (!type)
      return Error().Raise(E_POINTER);
    *type = nullptr;
    HRESULT hr = NeedSharedSettings();
    if (FAILED(hr))
      return hr;
    ComPtr<IKSObject> child;
    hr = PersistentObject()->GetUniqueChild(kKsAutoDocumentTypeLink, &child);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      return Error().Raise(KSEDM_E_NOAUTODOCTYPE);
    }
    if (FAILED(hr))
      return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> wrapper;
    if (FAILED(hr = child->GetTypedObject(&wrapper)))
      return Error().TakeOver(hr, child.Get());
    return Error().Ask(wrapper.Get(), IID_IKSDocumentType, type);
  });
}

// The link goes to the type as this vault holds it: a link to an object the
// vault does not have, or to one that is no document type, would be a link
// nothing could follow.
HRESULT CKSFolder::OpenVaultDocumentType(IKSDocumentType *type,
                                         IKSObject **object) {
  ComPtr<IKSObject> given;
  HRESULT hr = KsGetPersistentObjectInterface(this, type, &given);
  if (FAILED(hr))
    return hr;
  GUID id{};
  if (FAILED(hr = given->GetID(&id)))
    return Error().TakeOver(hr, given.Get());
  ComPtr<IKSObject> own;
  hr = GetSection()->OpenObject(id, &own);
  if (hr == KSOM_E_OBJECTNOTFOUND || hr == KSOM_E_OBJECTWASDELETED ||
      (SUCCEEDED(hr) && !own)) {
    Error().ClearErrorInfo();
    return Error().Raise(E_INVALIDARG);
  }
  if (FAILED(hr))
    return Error().TakeOver(hr, GetSection());
  LONG state = 0, holders = 0;
  if (FAILED(hr = own->GetStateFlags(&state)))
    return Error().TakeOver(hr, own.Get());
  if (FAILED(hr = own->GetParentCount(kKsDocumentTypesLink, &holders)))
    return Error().TakeOver(hr, own.Get());
  if ((state & kNotPresent) || holders == 0)
    return Error().Raise(E_INVALIDARG);
  *object = own.Detach();
  return S_OK;
}

// The former type is given up first; when the new one cannot be linked after
// that, the section's work is revoked, so that the folder is not left without
// the type it had.
HRESULT CKSFolder::putref_AutoDocumentType(IKSDocumentType *type) {
  return Error().Guard([&] {
    HRESULT hr = NeedSharedSettings();
    if (FAILED(hr))
      return hr;
    ComPtr<IKSObject> typeObject;
    if (type && FAILED(hr = OpenVaultDocumentType(type, &typeObject)))
      return hr;
    std::vector<GUID> former;
    if (FAILED(hr = KsLinkedIds(Error(), PersistentObject(),
                                kKsAutoDocumentTypeLink, false, &former)))
      return hr;
    bool changed = false;
    for (const GUID &id : former) {
      hr = PersistentObject()->RemoveChildByID(id, kKsAutoDocumentTypeLink);
      if (FAILED(hr))
        break;
      changed = true;
    }
    if (SUCCEEDED(hr) && typeObject)
      hr = PersistentObject()->AddRelation(nullptr, typeObject.Get(),
                                           kKsAutoDocumentTypeLink, 0);
    if (FAILED(hr)) {
      Error().TakeOver(hr, PersistentObject());
      if (changed)
        GetSection()->Abort();
    }
    return hr;
  });
}

} // namespace edm
