// The file-system part's accessors: names, stamps, size, file type, archive flag, import source, parent folder,
// path and repository.
#include "document/CKSFSObject.h"

#include "edm/KsModelCreation.h"
#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectNames.h"
#include "KsFSObjectSwitches.h"
#include "KsFSObjectStrings.h"
#include "KsModelIds.h"
#include "edm/KsNowAsDate.h"

#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>

namespace edm {

CKSFSObject::CKSFSObject(IUnknown* owner, IUnknown* module, bool isFolder)
    : CKSEDMBase(kIdsFSObjectPropertySet, module), owner_(owner), isFolder_(isFolder) {
  InitModelClass(IID_IKSFSObject, static_cast<IKSFSObject*>(this));
}

void* CKSFSObject::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFSObject) return static_cast<IKSFSObject*>(this);
  if (iid == IID_IInternalKSFSObject) return static_cast<IInternalKSFSObject*>(this);
  if (iid == IID_IKSFSExtendedObject) return static_cast<IKSFSExtendedObject*>(this);
  return CKSEDMBase::GetInterface(iid);
}

REFGUID CKSFSObject::OwnLinkClass() const {
  return isFolder_ ? kKsFolderContainmentLink : kKsDocumentContainmentLink;
}

HRESULT CKSFSObject::NotBound() {
  return Error().Raise(isFolder_ ? KSEDM_E_FOLDERNOTINITIALIZED : KSEDM_E_DOCUMENTNOTINITIALIZED);
}

HRESULT CKSFSObject::Enter() { return Bound() ? S_OK : NotBound(); }

HRESULT CKSFSObject::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSFSObject::ParentObject(IKSObject** parent) {
  *parent = nullptr;
  const HRESULT hr = PersistentObject()->GetUniqueParent(OwnLinkClass(), parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

// ---- Names

HRESULT CKSFSObject::get_Name(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    HRESULT hr = Enter();
    return FAILED(hr) ? hr : Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  });
}

HRESULT CKSFSObject::get_DisplayName(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    HRESULT hr = Enter();
    return FAILED(hr) ? hr : Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  });
}

HRESULT CKSFSObject::get_IsFolder(VARIANT_BOOL* isFolder) {
  if (!isFolder) return Error().Raise(E_INVALIDARG);
  *isFolder = isFolder_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSFSObject::get_ID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_INVALIDARG);
    *id = nullptr;
    HRESULT hr = Enter();
    return FAILED(hr) ? hr : Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
  });
}

// ---- Stored values

#define KS_FS_GETTER(Method, Type, Reader, NameId)          \
  HRESULT CKSFSObject::Method(Type* value) {                \
    return Error().Guard([&] {                              \
      if (!value) return Error().Raise(E_INVALIDARG);       \
      HRESULT hr = Enter();                                 \
      return FAILED(hr) ? hr : Reader(NameId, value);       \
    });                                                     \
  }
KS_FS_GETTER(get_Created, DATE, GetPropertyDate, kIdsCreated)
KS_FS_GETTER(get_CreatedBy, BSTR, GetPropertyString, kIdsCreatedBy)
KS_FS_GETTER(get_Modified, DATE, GetPropertyDate, kIdsModified)
KS_FS_GETTER(get_ModifiedBy, BSTR, GetPropertyString, kIdsModifiedBy)
KS_FS_GETTER(get_Size, LONG, GetPropertyLong, kIdsSize)
KS_FS_GETTER(get_FileType, BSTR, GetPropertyString, kIdsFileType)
KS_FS_GETTER(get_Archive, VARIANT_BOOL, GetPropertyBool, kIdsArchive)
#undef KS_FS_GETTER

#define KS_FS_SETTER(Method, Type, Writer, NameId)          \
  HRESULT CKSFSObject::Method(Type value) {                 \
    return Error().Guard([&] {                              \
      HRESULT hr = Enter();                                 \
      return FAILED(hr) ? hr : Writer(NameId, value);       \
    });                                                     \
  }
KS_FS_SETTER(put_Size, LONG, PutPropertyLong, kIdsSize)
KS_FS_SETTER(put_FileType, BSTR, PutPropertyString, kIdsFileType)
KS_FS_SETTER(put_Archive, VARIANT_BOOL, PutPropertyBool, kIdsArchive)
#undef KS_FS_SETTER

HRESULT CKSFSObject::put_Modified(DATE modified) {
  return Error().Guard([&] {
    HRESULT hr = Enter();
    return FAILED(hr) ? hr : PutPropertyDate(kIdsModified, modified == 0.0 ? KsNowAsDate() : modified);
  });
}

// Writes the section's user name to nameId.
HRESULT CKSFSObject::StampUser(UINT nameId) {
  BStr user;
  HRESULT hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return PutPropertyString(nameId, user.Get() ? user.Get() : u"");
}

HRESULT CKSFSObject::put_ModifiedBy(BSTR user) {
  return Error().Guard([&] {
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    return user && *user ? PutPropertyString(kIdsModifiedBy, user) : StampUser(kIdsModifiedBy);
  });
}

// ---- Import source

HRESULT CKSFSObject::put_ImportedFrom(BSTR path) {
  return Error().Guard([&] {
    HRESULT hr = Enter();
    if (FAILED(hr) || !path || !KsIsImportedFromUsed()) return hr;
    const std::u16string text(path);
    const size_t split = text.rfind(u'\\');
    if (split == std::u16string::npos) return PutPropertyString(kIdsImportedFrom, text.c_str());
    hr = PutPropertyString(kIdsImportedFrom, text.substr(split + 1).c_str());
    return FAILED(hr) ? hr : PutPropertyString(kIdsImportedFromPath, text.substr(0, split + 1).c_str());
  });
}

HRESULT CKSFSObject::get_ImportedFrom(BSTR* path) {
  return Error().Guard([&] {
    if (!path) return Error().Raise(E_POINTER);
    *path = nullptr;
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    BStr name, folder;
    if (FAILED(hr = GetPropertyString(kIdsImportedFrom, &name))) return hr;
    if (FAILED(GetPropertyString(kIdsImportedFromPath, &folder))) {
      Error().ClearErrorInfo();  // no stored path: the name alone
      *path = name.Detach();
      return S_OK;
    }
    const std::u16string joined = std::u16string(folder.Get() ? folder.Get() : u"") + (name.Get() ? name.Get() : u"");
    *path = SysAllocString(joined.c_str());
    return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

// ---- Place in the tree

HRESULT CKSFSObject::get_ParentFolder(IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_INVALIDARG);
    *folder = nullptr;
    HRESULT hr = Enter();
    ComPtr<IKSObject> parent;
    if (SUCCEEDED(hr)) hr = ParentObject(&parent);
    if (FAILED(hr) || !parent) return hr;
    hr = parent->GetTypedObject(folder);
    return FAILED(hr) ? Error().TakeOver(hr, parent.Get()) : hr;
  });
}

HRESULT CKSFSObject::get_Repository(IDispatch** repository) {
  return Error().Guard([&] {
    if (!repository) return Error().Raise(E_INVALIDARG);
    *repository = nullptr;
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    return KsRepositoryForSection(Error(), GetSection(), repository);
  });
}

HRESULT CKSFSObject::get_Path(BSTR* path) {
  return Error().Guard([&] {
    if (!path) return Error().Raise(E_INVALIDARG);
    *path = nullptr;
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    if (!isFolder_) {
      ComPtr<IKSObject> parent;
      if (FAILED(hr = ParentObject(&parent))) return hr;
      if (!parent) return Error().TakeOverFailure(PersistentObject()->GetDisplayName(path), PersistentObject());
    }
    return KsPathOfNames(*this, PersistentObject(), OwnLinkClass(), path);
  });
}

// ---- Deletion

// The folder's removal rules answer as for a deletion. A refusal is the answer, not a failure of the question, so
// its error information goes; an object without a folder has none to be deleted from.
HRESULT CKSFSObject::get_CanDelete(VARIANT_BOOL* canDelete) {
  return Error().Guard([&] {
    if (!canDelete) return Error().Raise(E_INVALIDARG);
    *canDelete = VARIANT_FALSE;
    HRESULT hr = Enter();
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> parent;
    if (SUCCEEDED(ParentObject(&parent)) && parent && SUCCEEDED(CheckLeavingParent(parent.Get(), false))) {
      *canDelete = VARIANT_TRUE;
    }
    Error().ClearErrorInfo();
    return S_OK;
  });
}

}  // namespace edm
