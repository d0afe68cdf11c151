// Copies of a folder into another folder.
#include "folder/CKSFolder.h"

#include "document/CKSFSObject.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <utility>

namespace edm {

// The copy is of this folder's class, so that a folder of a folder type is copied as one. A failure once the copy
// exists (its data, its name) revokes the section's transaction: no half-made copy can be committed.
HRESULT CKSFolder::MakeCopy(IKSFolder* target, BSTR name, VARIANT_BOOL makeUnique, VARIANT_BOOL withContents,
                            IKSFolder** copy) {
  return Error().Guard([&] {
    if (!copy) return Error().Raise(E_POINTER);
    *copy = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    if (!target) return Error().Raise(E_INVALIDARG);
    BStr copyName;
    HRESULT hr = S_OK;
    if (name && *name) {
      copyName = BStr(name);
      if (!copyName.Get()) return Error().Raise(E_OUTOFMEMORY);
    } else if (FAILED(hr = PersistentObject()->GetDisplayName(&copyName))) {
      return Error().TakeOver(hr, PersistentObject());
    }
    ComPtr<IKSObject> targetObject;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, target, &targetObject))) return hr;
    if (makeUnique == VARIANT_TRUE) {
      BStr unique;
      hr = targetObject->MakeUniqueDisplayName(kKsFolderContainmentLink, copyName.Get(), nullptr, &unique);
      if (FAILED(hr)) return Error().TakeOver(hr, targetObject.Get());
      copyName = std::move(unique);
    }
    ComPtr<IKSFolder> made;
    if (withContents == VARIANT_TRUE) {
      ComPtr<IDispatch> destination;
      if (FAILED(hr = Error().Ask(target, IID_IDispatch, destination.ReleaseAndGetAddressOf()))) return hr;
      ComPtr<IKSFSObject> copied;
      if (FAILED(hr = FromPart(fileSystem_->Copy(destination.Get(), &copied)))) return hr;
      hr = Error().Ask(copied.Get(), IID_IKSFolder, made.ReleaseAndGetAddressOf());
    } else {
      ComPtr<IKSClass> cls;
      if (FAILED(hr = PersistentObject()->GetClass(&cls))) return Error().TakeOver(hr, PersistentObject());
      if (FAILED(hr = CreateFolderUnder(targetObject.Get(), copyName.Get(), cls.Get(), &made))) return hr;
    }
    ComPtr<IKSObject> copyObject;
    if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, made.Get(), &copyObject);
    if (SUCCEEDED(hr)) {
      hr = copyObject->CopyAttributesFrom(PersistentObject());
      if (SUCCEEDED(hr)) hr = copyObject->PutDisplayName(copyName.Get());
      if (FAILED(hr)) Error().TakeOver(hr, copyObject.Get());
    }
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
    *copy = made.Detach();
    return S_OK;
  });
}

}  // namespace edm
