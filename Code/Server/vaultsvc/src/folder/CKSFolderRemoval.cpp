// Children leaving a folder: the rules that decide whether a document or folder may be removed, and the deletion
// of a child, which leaves it in the vault as a deleted object (a purge destroys it, an undelete brings it back).
#include "folder/CKSFolder.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsObjectSecurityFaces.h"
#include "KsFilingRights.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "folder/KsRemovalCleanup.h"
#include "waitinglist/KsWaitingListRemoval.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsVersionable.h>

namespace edm {

namespace {

constexpr char16_t kDeletePrivilege[] = u"_DOCUMENT_TYPE_DELETE";

// The display name a refusal names ("???" when it cannot be read).
BStr NameOf(IKSObject* object) {
  BStr name;
  if (FAILED(object->GetDisplayName(&name)) || !name.Get()) return BStr(u"???");
  return name;
}

// Whether object has an earlier revision than the one it shows.
HRESULT HasOlderRevisions(CKSError& error, IKSObject* object, bool* older) {
  *older = false;
  ComPtr<IEnumKSLINK> revisions;
  HRESULT hr = object->EnumRevisions(&revisions);
  if (FAILED(hr)) return error.TakeOver(hr, object);
  if (!revisions) return S_OK;
  KSLINK records[2];
  ULONG fetched = 0;
  hr = revisions->Next(2, records, &fetched);
  if (FAILED(hr)) return error.TakeOver(hr, revisions.Get());
  *older = fetched > 1;
  return S_OK;
}

// The document type that qualifies a document's privileges: the type its class belongs to, or none.
ComPtr<IKSObject> DocumentTypeOf(CKSEDMBase* wrapper, IKSObject* document) {
  ComPtr<IKSClass> cls;
  ComPtr<IKSObject> classObject, type;
  if (SUCCEEDED(document->GetClass(&cls)) && cls &&
      SUCCEEDED(KsGetPersistentObjectInterface(wrapper, cls.Get(), &classObject)) &&
      SUCCEEDED(classObject->GetUniqueParent(kKsDocumentClassLink, &type))) {
    return type;
  }
  wrapper->Error().ClearErrorInfo();  // a document of the plain document class
  return nullptr;
}

}  // namespace

// The revision rules of a document child; exempt children skip those that keep history and the privilege.
HRESULT CKSFolder::CheckDocumentRemoval(IKSObject* child, IKSVersionable* versionable, bool exempt) {
  VARIANT_BOOL underRevision = VARIANT_FALSE, mine = VARIANT_FALSE;
  HRESULT hr = versionable->get_IsUnderRevision(&underRevision);
  if (SUCCEEDED(hr)) hr = versionable->get_IsUnderRevisionByMe(&mine);
  if (FAILED(hr)) return Error().TakeOver(hr, versionable);
  const BStr name = NameOf(child);
  if (!exempt) {
    bool older = false;
    if (FAILED(hr = HasOlderRevisions(Error(), child, &older))) return hr;
    if (older && !underRevision) {
      VARIANT_BOOL inWorkArea = VARIANT_FALSE;
      if (FAILED(hr = versionable->get_IsInWorkArea(&inWorkArea))) return Error().TakeOver(hr, versionable);
      return Error().Raise(inWorkArea ? KSEDM_E_INPARENTWORKPACKAGE : KSEDM_E_RELEASEDVERSIONEXISTS, 0, name.Get());
    }
    if (older && mine) return Error().Raise(KSEDM_E_RELEASEDVERSIONEXISTS, 0, name.Get());
  }
  VARIANT_BOOL inSubContext = VARIANT_FALSE;
  if (FAILED(hr = versionable->get_IsInSubContext(&inSubContext))) return Error().TakeOver(hr, versionable);
  if (inSubContext) return Error().Raise(KSEDM_E_NOTINWORKPACKAGE, 0, name.Get());
  if (underRevision && !mine) {
    BStr holder;
    if (FAILED(versionable->get_UnderRevisionBy(&holder)) || !holder.Get()) holder = BStr(u"???");
    return Error().Raise(KSEDM_E_CURRENTLYUNDERREVISION, 0, name.Get(), holder.Get());
  }
  if (exempt) return S_OK;
  ComPtr<IKSObject> type = DocumentTypeOf(this, child);
  if (!type) return CheckPrivilegeOn(child, kDeletePrivilege, 0, E_ACCESSDENIED);
  return CheckPrivilegeOnSectionObject(child, kDeletePrivilege, 0, type.Get(), E_ACCESSDENIED);
}

// A folder leaves only empty, counting every child whether the caller sees it or not.
HRESULT CKSFolder::CheckFolderRemoval(IKSObject* child) {
  for (const GUID* link : {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}) {
    LONG count = 0;
    HRESULT hr = child->GetChildCount(*link, &count);
    if (FAILED(hr)) return Error().TakeOver(hr, child);
    if (count > 0) return Error().Raise(KSEDM_E_FOLDERNOTEMPTY);
  }
  return S_OK;
}

HRESULT CKSFolder::CheckChildRemoval(IKSObject* parentHint, IUnknown* child, bool exempt) {
  if (!child) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> childObject;
  HRESULT hr = KsGetPersistentObjectInterface(this, child, &childObject);
  if (FAILED(hr)) return hr;
  // The model object answers whether the child is a document (its versionable part) or a folder.
  ComPtr<IUnknown> model;
  if (FAILED(child->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&model)))) {
    ComPtr<IDispatch> typed;
    if (FAILED(hr = childObject->GetTypedObject(&typed))) return Error().TakeOver(hr, childObject.Get());
    model = typed;
  }
  ComPtr<IKSVersionable> versionable;
  hr = model->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  const GUID* link = &kKsDocumentContainmentLink;
  if (SUCCEEDED(hr)) {
    hr = CheckDocumentRemoval(childObject.Get(), versionable.Get(), exempt);
  } else if (hr == E_NOINTERFACE) {
    link = &kKsFolderContainmentLink;
    hr = exempt ? S_OK : CheckFolderRemoval(childObject.Get());
  } else {
    hr = Error().TakeOver(hr, model.Get());
  }
  if (FAILED(hr)) return hr;
  // Removing any child changes its parent: the caller needs the right to edit the folder it leaves, or in a
  // folder it may add to, the right to edit the child (KsFilingRights.h).
  ComPtr<IKSObject> parent;
  hr = childObject->GetUniqueParent(*link, &parent);
  if (hr == E_KSCI_NOTUNIQUE && parentHint) {
    Error().ClearErrorInfo();
    parent = parentHint;
    hr = S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, childObject.Get());
  LONG mask = 0, childMask = 0;
  if (FAILED(hr = KsReadAccessRights(Error(), parent.Get(), &mask))) return hr;
  if (FAILED(hr = KsReadAccessRights(Error(), childObject.Get(), &childMask))) return hr;
  return KsMayTakeOut(static_cast<DWORD>(mask), static_cast<DWORD>(childMask)) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

// The stored object an ID text names and its model object (the wrapper its class names).
HRESULT CKSFolder::OpenChild(const OLECHAR* id, IKSObject** object, IKSFSObject** model) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!id) return Error().Raise(E_INVALIDARG);
  GUID childId{};
  HRESULT hr = GetSection()->IdFromString(id, &childId);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = GetSection()->OpenObject(childId, object);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IDispatch> typed;
  hr = (*object)->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, *object);
  return Error().Ask(typed.Get(), IID_IKSFSObject, model);
}

// Only a child of this folder is deleted from it, checked before anything changes, and the rights are those on
// this folder. A document's references, selections and waiting list are cleaned up before its link goes; a failure
// once that began revokes the section's transaction, so that no document loses its references and stays.
HRESULT CKSFolder::DeleteFSObjectWithID(BSTR id) {
  return Error().Guard([&] {
    ComPtr<IKSObject> childObject;
    ComPtr<IKSFSObject> child;
    HRESULT hr = OpenChild(id, &childObject, &child);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL isFolder = VARIANT_FALSE;
    if (FAILED(hr = child->get_IsFolder(&isFolder))) return Error().TakeOver(hr, child.Get());
    const GUID& link = isFolder ? kKsFolderContainmentLink : kKsDocumentContainmentLink;
    const HRESULT cannotDelete = isFolder ? KSEDM_E_CANNOTDELETEFOLDER : KSEDM_E_CANNOTDELETEDOCUMENT;
    const BStr name = NameOf(childObject.Get());
    LONG isChild = 0;
    hr = PersistentObject()->HasChild(childObject.Get(), link, &isChild);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    if (!isChild) return Error().Raise(cannotDelete, 0, name.Get());
    if (FAILED(hr = CheckChildRemoval(PersistentObject(), child.Get(), false))) return hr;
    bool changed = false;
    if (!isFolder) {
      changed = true;
      hr = KsDeleteDocRefsOfObject(Error(), GetSection(), childObject.Get());
      if (SUCCEEDED(hr)) hr = KsRecordDocRefChange(Error(), GetSection(), childObject.Get());
      if (SUCCEEDED(hr)) hr = KsRemoveFromSelections(Error(), GetSection(), childObject.Get());
      if (SUCCEEDED(hr)) hr = KsRemoveFromWaitingList(*this, childObject.Get());
    }
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(PersistentObject()->RemoveChild(childObject.Get(), link), PersistentObject());
    }
    if (SUCCEEDED(hr)) return hr;
    if (changed) GetSection()->Abort();
    Error().Raise(cannotDelete, 1, name.Get());
    return hr;
  });
}

}  // namespace edm
