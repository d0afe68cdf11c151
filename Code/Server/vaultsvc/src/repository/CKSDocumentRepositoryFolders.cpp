// The repository's hand-outs of the folder tree: the root folder, any document
// or folder by ID and new folders.
#include "CKSDocumentRepository.h"

#include "CKSFolder.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsFolder.h>

namespace {

constexpr UINT kIdsFolderClass = 1601; // "KSFolder"
constexpr LONG kMarkedDeleted =
    0x20; // the object's state flag of a deleted object

} // namespace

// A vault made without one gets its root folder now: a folder named as the
// vault's root object and filed under it. A step that fails once the folder
// exists removes it again.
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
  ComPtr<IKSClass> cls;
  if (FAILED(hr = GetMetaClass(kIdsFolderClass, &cls)))
    return hr;
  ComPtr<IKSObject> created;
  if (FAILED(hr = GetSection()->CreateObject(cls.Get(), 0, &created)))
    return Error().TakeOver(hr, GetSection());
  BStr internalName, displayName;
  if (FAILED(hr = root->GetInternalName(&internalName)) ||
      FAILED(hr = root->GetDisplayName(&displayName))) {
    hr = Error().TakeOver(hr, root.Get());
  }
  ComPtr<IKSFolder> made;
  if (SUCCEEDED(hr)) {
    hr = edm::CKSFolder::CreateNew(Error(), Module(), created.Get(), nullptr,
                                   internalName.Get(), &made);
  }
  if (SUCCEEDED(hr) &&
      FAILED(hr = created->PutDisplayName(displayName.Get()))) {
    hr = Error().TakeOver(hr, created.Get());
  }
  if (SUCCEEDED(hr) && FAILED(hr = root->AddRelation(nullptr, created.Get(),
                                                     kKsRootFolderLink, 1))) {
    hr = Error().TakeOver(hr, root.Get());
  }
  if (FAILED(hr)) {
    made.Reset();
    GUID id{};
    if (FAILED(created->GetID(&id)) || FAILED(GetSection()->PurgeObject(id)))
      GetSection()->Abort();
    return hr;
  }
  *folder = created.Detach();
  return S_OK;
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
