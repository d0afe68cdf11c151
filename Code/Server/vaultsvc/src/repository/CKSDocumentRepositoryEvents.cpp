// The section's events as the repository answers them: display names of documents and folders stay unique within
// their folder, a new unnamed document or folder filed into a folder gets a free default name there, and a move
// into a folder that already holds the name is refused. Every other event is accepted without action. A failure
// returned here refuses the object layer's change.
#include "repository/CKSDocumentRepository.h"
#include "KsModelIds.h"

#include "edm/KsPersistentObjects.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsFirstChildNamed.h"
#include "edm/KsObjectLinks.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsDocument.h>

#include <string>

namespace {

// The model classes whose display names the rule keeps unique: documents, folders and configurable folders.
constexpr CLSID kNamedModelClasses[] = {
    kKsDocumentClassId,
    kKsFolderClassId,
    kKsConfigurableFolderClassId,
};
constexpr UINT kIdsDisplayName = 504;  // "_DISPLAYNAME"
constexpr UINT kIdsNewDocument = 1017;
constexpr UINT kIdsNewFolder = 1018;

bool IsNamedModelClass(REFCLSID id) {
  for (const CLSID& named : kNamedModelClasses) {
    if (named == id) return true;
  }
  return false;
}

bool IsFileLink(REFGUID link) { return link == kKsFolderContainmentLink || link == kKsDocumentContainmentLink; }

}  // namespace

// The model class of object's meta class, by the class text the meta class keeps for its wrappers. *named is
// false for a text that names no class.
HRESULT CKSDocumentRepository::IsNamedModelObject(IKSObject* object, bool* named) {
  CLSID id{};
  const HRESULT hr = edm::KsModelClassOf(Error(), object, &id);
  *named = SUCCEEDED(hr) && IsNamedModelClass(id);
  return hr;
}

HRESULT CKSDocumentRepository::BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) {
  return Error().Guard([&] {
    if (!value || value->vt != VT_BSTR || !value->bstrVal || !object || !name) return S_OK;
    bool named = false;
    if (HRESULT hr = IsNamedModelObject(object, &named); FAILED(hr) || !named) return hr;
    const OLECHAR* set = edm::KsLoadStringCached(edm::kIdsCommonPropertySet);
    const OLECHAR* property = edm::KsLoadStringCached(kIdsDisplayName);
    if (!set || !property) return Error().Raise(E_UNEXPECTED);
    const std::u16string displayName = std::u16string(set) + u"." + property;
    if (CvICompare(displayName.c_str(), name) != 0) return S_OK;
    const GUID links[] = {kKsFolderContainmentLink, kKsDocumentContainmentLink};
    return CheckNameUnique(object, 2, links, value->bstrVal, KSEDM_E_FSOBJECTALREADYEXISTS);
  });
}

// Whether parent holds a sub-folder or document other than childId named name (of several of that name, the first
// filed is asked).
HRESULT CKSDocumentRepository::CheckNameFreeIn(IKSObject* parent, const OLECHAR* name, REFGUID childId) {
  for (const GUID& link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
    ComPtr<IKSObject> holder;
    const HRESULT hr =
        edm::KsFindChildByDisplayName(Error(), Section(), parent, link, const_cast<BSTR>(name), &holder);
    if (FAILED(hr)) return hr;
    if (!holder) continue;
    GUID holderId{};
    if (FAILED(holder->GetID(&holderId)) || holderId != childId) {
      BStr folder;
      parent->GetDisplayName(&folder);
      return Error().Raise(KSEDM_E_FSOBJECTALREADYEXISTS, 0, folder.Get() ? folder.Get() : u"", name);
    }
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::BeforeAddRelationByID(IKSObject* parent, REFGUID, REFGUID childId,
                                                     REFGUID linkClass, LONG) {
  return Error().Guard([&] {
    if (!IsFileLink(linkClass)) return S_OK;
    if (!parent || !GetSection()) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSObject> child;
    HRESULT hr = Section()->OpenObject(childId, &child);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    ComPtr<IKSObject> current;
    hr = child->GetUniqueParent(linkClass, &current);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().Clear();
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, child.Get());
    }
    BStr name;
    if (FAILED(hr = child->GetDisplayName(&name))) return Error().TakeOver(hr, child.Get());
    if (!current && name.Length() == 0) {
      // A new object filed for the first time: the first free default name under its new folder.
      const bool folder = linkClass == kKsFolderContainmentLink;
      const edm::KsDisplayNameLinks links{kKsFolderContainmentLink, kKsDocumentContainmentLink, kIdsNewFolder, kIdsNewDocument,
                                          folder ? 1 : 0};
      return edm::KsMakeUniqueDisplayName(this, child.Get(), parent, links, nullptr, nullptr);
    }
    if (FAILED(hr = CheckNameFreeIn(parent, name.Get(), childId))) return hr;
    // A named new object filed for the first time (a document its folder makes) has no data elsewhere to move.
    if (!current) return S_OK;
    return MoveFileObject(child.Get(), parent);
  });
}

// A document or folder filed under a new parent checks the names of its hybrid parts there (a copy filed into its
// source's own folder may rename them); other objects have nothing to check. The child carries the part-name mark
// while its parts are checked.
HRESULT CKSDocumentRepository::MoveFileObject(IKSObject* child, IKSObject* parent) {
  ComPtr<IDispatch> model;
  HRESULT hr = child->GetTypedObject(&model);
  if (FAILED(hr)) {
    // An object without a model class of its own is no document or folder.
    Error().Clear();
    return S_OK;
  }
  ComPtr<IInternalKSFSObject> fsObject;
  if (FAILED(model->QueryInterface(IID_IInternalKSFSObject, reinterpret_cast<void**>(&fsObject)))) return S_OK;
  constexpr LONG kCopiedIntoOwnFolder = 0x200;
  constexpr LONG kCheckingPartNames = 0x800;
  ComPtr<IKSInternalInfo> info;
  LONG flags = 0;
  if (SUCCEEDED(child->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info)))) {
    info->GetInternalFlags(&flags);
    info->SetInternalFlags(kCheckingPartNames);
  }
  hr = fsObject->CheckHybridPartNames(child, parent, (flags & kCopiedIntoOwnFolder) ? 1 : 0);
  if (info) info->ClearInternalFlags(kCheckingPartNames);
  return FAILED(hr) ? Error().TakeOver(hr, fsObject.Get()) : S_OK;
}

// The ten events the repository takes no action on.
HRESULT CKSDocumentRepository::AfterSetAttribute(IKSObject*, LONG, LPCOLESTR, VARIANT*) { return S_OK; }
HRESULT CKSDocumentRepository::AfterAddRelationByID(IKSObject*, REFGUID, REFGUID, REFGUID, LONG) { return S_OK; }
HRESULT CKSDocumentRepository::BeforeDeleteRelationByID(IKSObject*, REFGUID, REFGUID) { return S_OK; }
HRESULT CKSDocumentRepository::AfterDeleteRelationByID(IKSObject*, REFGUID, REFGUID) { return S_OK; }
HRESULT CKSDocumentRepository::BeforeCreateVersion(IKSObject*, GUID*) { return S_OK; }
HRESULT CKSDocumentRepository::AfterCreateVersion(IKSObject*, GUID*) { return S_OK; }
HRESULT CKSDocumentRepository::BeforeCreateRevision(IKSObject*, LONG) { return S_OK; }
HRESULT CKSDocumentRepository::AfterCreateRevision(IKSObject*, LONG) { return S_OK; }
HRESULT CKSDocumentRepository::BeforeRestoreVersion(IKSObject*, IUnknown*) { return S_OK; }
HRESULT CKSDocumentRepository::AfterRestoreVersion(IKSObject*, IUnknown*) { return S_OK; }
