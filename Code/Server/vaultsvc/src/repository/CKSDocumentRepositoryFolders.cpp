// The repository's hand-outs of the folder tree: the root folder, any document
// or folder by ID and new folders.
#include "repository/CKSDocumentRepository.h"

#include "folder/KsFolderMakers.h"
#include "KsModelIds.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsPersistentObjects.h"
#include "registration/KsVaultSecurityDefaults.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsFolder.h>

namespace {

constexpr UINT kIdsFolderClass = 1601; // "KSFolder"
constexpr LONG kMarkedDeleted =
    0x20; // the object's state flag of a deleted object

} // namespace

// A vault made without one gets its root folder at the first get_Root. Any number of sections may ask at once:
// the first makes it in a section of its own under the data store's first-use lock and commits it there; the
// others find it under the lock once it is committed. The asking section then reads it as every section does.
HRESULT CKSDocumentRepository::GetRootFolder(IKSObject **folder) {
  *folder = nullptr;
  ComPtr<IKSObject> root;
  HRESULT hr = Section()->get_RootObject(&root);
  if (FAILED(hr))
    return Error().TakeOver(hr, Section());
  hr = root->GetUniqueChild(kKsRootFolderLink, folder);
  if (hr != KSOM_E_CANNOTGETUNIQUECHILD)
    return Error().TakeOverFailure(hr, root.Get());
  Error().Clear();
  if (FAILED(hr = MakeRootFolderOnce()))
    return hr;
  return Error().TakeOverFailure(
      root->GetUniqueChild(kKsRootFolderLink, folder), root.Get());
}

HRESULT CKSDocumentRepository::MakeRootFolderOnce() {
  return InFirstUseSection([this](IKSSection *section) { return MakeRootFolderIn(section); });
}

HRESULT CKSDocumentRepository::MakeRootFolderIn(IKSSection *section) {
  ComPtr<IKSObject> root;
  HRESULT hr = section->get_RootObject(&root);
  if (FAILED(hr))
    return Error().TakeOver(hr, section);
  ComPtr<IKSObject> found;
  hr = root->GetUniqueChild(kKsRootFolderLink, &found);
  if (hr != KSOM_E_CANNOTGETUNIQUECHILD)
    return Error().TakeOverFailure(hr, root.Get());
  Error().Clear();
  ComPtr<IKSMetaStore> metaStore;
  if (FAILED(hr = section->get_MetaStore(&metaStore)))
    return Error().TakeOver(hr, section);
  ComPtr<IKSClass> cls;
  const OLECHAR *className = edm::KsLoadStringCached(kIdsFolderClass);
  if (!className)
    return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = edm::KsGetClassByName(this, metaStore.Get(), className,
                                        &cls)))
    return hr;
  ComPtr<IKSObject> created;
  if (FAILED(hr = section->CreateObject(cls.Get(), 0, &created)))
    return Error().TakeOver(hr, section);
  BStr internalName, displayName;
  if (FAILED(hr = root->GetInternalName(&internalName)) ||
      FAILED(hr = root->GetDisplayName(&displayName)))
    return Error().TakeOver(hr, root.Get());
  ComPtr<IKSFolder> made;
  if (FAILED(hr = edm::KsMakeFolder(Error(), Module(), created.Get(),
                                    nullptr, internalName.Get(),
                                    &made)))
    return hr;
  if (FAILED(hr = created->PutDisplayName(displayName.Get())))
    return Error().TakeOver(hr, created.Get());
  if (FAILED(hr = root->AddRelation(nullptr, created.Get(), kKsRootFolderLink,
                                    1)))
    return Error().TakeOver(hr, root.Get());
  return edm::KsSecureNewRootFolder(Error(), created.Get());
}

HRESULT CKSDocumentRepository::get_Root(IDispatch **folder) {
  return Error().Guard([&] {
    if (!folder)
      return Error().Raise(E_INVALIDARG);
    *folder = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr))
      return hr;
    ComPtr<IKSObject> rootFolder;
    HRESULT hr = GetRootFolder(&rootFolder);
    if (FAILED(hr))
      return hr;
    ComPtr<IDispatch> wrapper;
    if (FAILED(hr = rootFolder->GetTypedObject(&wrapper)))
      return Error().TakeOver(hr, rootFolder.Get());
    return Error().Ask(wrapper.Get(), IID_IKSFolder,
                       reinterpret_cast<IKSFolder **>(folder));
  });
}

HRESULT CKSDocumentRepository::GetFSObject(BSTR id, IDispatch **object) {
  return Error().Guard([&] {
    if (object)
      *object = nullptr;
    if (!object)
      return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr))
      return hr;
    if (!id)
      return Error().Raise(E_INVALIDARG);
    GUID objectId{};
    HRESULT hr = GetSection()->IdFromString(id, &objectId);
    if (FAILED(hr))
      return Error().TakeOver(hr, GetSection());
    ComPtr<IKSObject> found;
    if (FAILED(hr = GetSection()->OpenObject(objectId, &found)))
      return Error().TakeOver(hr, GetSection());
    LONG flags = 0;
    if (FAILED(hr = found->GetStateFlags(&flags)))
      return Error().TakeOver(hr, found.Get());
    if (flags & kMarkedDeleted)
      return Error().Raise(KSOM_E_OBJECTWASDELETED);
    // The document or folder as the model object its class names.
    ComPtr<IDispatch> wrapper;
    if (FAILED(hr = found->GetTypedObject(&wrapper)))
      return Error().TakeOver(hr, found.Get());
    return Error().Ask(wrapper.Get(), IID_IKSFSObject,
                       reinterpret_cast<IKSFSObject **>(object));
  });
}

HRESULT CKSDocumentRepository::NewFolder(IDispatch *parent,
                                         IDispatch **folder) {
  return Error().Guard([&] {
    if (folder)
      *folder = nullptr;
    if (!parent || !folder)
      return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr))
      return hr;
    ComPtr<IKSFolder> target;
    HRESULT hr =
        Error().Ask(parent, IID_IKSFolder, target.ReleaseAndGetAddressOf());
    if (FAILED(hr))
      return hr;
    ComPtr<IKSFolder> made;
    if (FAILED(hr = target->NewFolder(&made)))
      return Error().TakeOver(hr, target.Get());
    *folder = made.Detach();
    return S_OK;
  });
}
