// The folder's sub-folders, the names and counts of its children, and the
// security data it hands on.
#include "CKSFolder.h"

#include "CKSFSObject.h"
#include "KsContainerLookups.h"
#include "KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsPrivilegedAccess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <memory>

namespace edm {

namespace {

constexpr UINT kIdsFolderClass = 1601; // "KSFolder"
constexpr LONG kCountAllContexts = 0x1;
constexpr LONG kCountWithoutHybridParts = 0x2;
constexpr LONG kCountSubtree = 0x4;
constexpr HRESULT kInvalidBranchName =
    CV_HR(0x800410AB); // the object layer's KSOM_E_INVALIDBRANCHNAME

bool IsNull(const VARIANT &value) {
  return value.vt == VT_NULL || value.vt == VT_EMPTY;
}

} // namespace

// ---- Sub-folders

HRESULT CKSFolder::NewFolder(IKSFolder **folder) {
  return NewFolderWithName(nullptr, folder);
}

HRESULT CKSFolder::NewFolderWithName(BSTR name, IKSFolder **folder) {
  return Error().Guard([&] {
    if (!folder)
      return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound())
      return NotBound();
    ComPtr<IKSClass> cls;
    HRESULT hr = GetMetaClass(kIdsFolderClass, &cls);
    if (FAILED(hr))
      return hr;
    return CreateSubFolder(name, cls.Get(), folder);
  });
}

// The new object is made and initialised; its file-system part files it here. A
// step that fails once the object exists removes it again, so that no folder
// outside the tree is left in the transaction.
HRESULT CKSFolder::CreateSubFolder(const OLECHAR *name, IKSClass *cls,
                                   IKSFolder **folder) {
  if (!folder)
    return Error().Raise(E_POINTER);
  *folder = nullptr;
  if (!Bound() || !fileSystem_)
    return NotBound();
  if (!cls)
    return Error().Raise(E_INVALIDARG);
  BStr chosen;
  if (name) {
    chosen.Attach(SysAllocString(name));
    if (!chosen.Get())
      return Error().Raise(E_OUTOFMEMORY);
  } else {
    VariantValue names;
    HRESULT hr = GetChildPossibleNames(2, names.Ptr());
    if (FAILED(hr))
      return hr;
    // S_FALSE: no field path names the folder; the file-system part gives it
    // the default name.
  }
  return CreateFolderUnder(PersistentObject(), chosen.Get(), cls, folder);
}

HRESULT CKSFolder::CreateFolderUnder(IKSObject *parent, const OLECHAR *name,
                                     IKSClass *cls, IKSFolder **folder) {
  *folder = nullptr;
  ComPtr<IKSObject> created;
  HRESULT hr = GetSection()->CreateObject(cls, 0, &created);
  if (FAILED(hr))
    return Error().TakeOver(hr, GetSection());
  ComPtr<IKSFolder> made;
  hr = CreateNew(Error(), Module(), created.Get(), parent, name, &made);
  if (FAILED(hr)) {
    made.Reset();
    GUID id{};
    // The section forgets the object again; when even that fails, the
    // transaction must not commit it.
    if (FAILED(created->GetID(&id)) || FAILED(GetSection()->PurgeObject(id)))
      GetSection()->Abort();
    return hr == kInvalidBranchName
               ? Error().Raise(KSEDM_E_CANNOTCREATENEWBRANCH)
               : hr;
  }
  *folder = made.Detach();
  return S_OK;
}

HRESULT CKSFolder::InitializeNew(IUnknown *parent, const OLECHAR *name) {
  if (!fileSystem_)
    return Error().Raise(E_UNEXPECTED);
  HRESULT hr = fileSystem_->InitializeNewFSObject(parent, name, nullptr);
  if (FAILED(hr))
    return FromPart(hr);
  if (!parent)
    return S_OK;
  ComPtr<IKSObject> parentObject;
  if (FAILED(hr = Error().Ask(parent, IID_IKSObject,
                              parentObject.ReleaseAndGetAddressOf())))
    return hr;
  std::unique_ptr<CKSPrivilegedAccess> privileged;
  if (FAILED(hr = KsBeginPrivilegedAccess(*this, GetSection(),
                                          PersistentObject(), &privileged)))
    return hr;
  hr = InheritSecurity(parentObject.Get());
  KsEndPrivilegedAccess(&privileged);
  return hr;
}

// Each value the parent has (not VT_NULL) is copied: its own security data, and
// the default security data of the documents made in it.
HRESULT CKSFolder::InheritSecurity(IKSObject *parent) {
  ComPtr<IKSObjectSecurity> from, to;
  HRESULT hr =
      Error().Ask(parent, IID_IKSObjectSecurity, from.ReleaseAndGetAddressOf());
  if (FAILED(hr))
    return hr;
  if (FAILED(hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity,
                              to.ReleaseAndGetAddressOf())))
    return hr;
  VariantValue own;
  if (FAILED(hr = from->GetObjectDescriptor(own.Ptr())))
    return Error().TakeOver(hr, from.Get());
  if (!IsNull(own.Get()) && FAILED(hr = to->PutObjectDescriptor(own.Ptr())))
    return Error().TakeOver(hr, to.Get());
  VariantValue documents;
  hr = from->GetSecurityDescriptor(kKsDocumentContainmentLink, documents.Ptr());
  if (FAILED(hr))
    return Error().TakeOver(hr, from.Get());
  if (!IsNull(documents.Get()) &&
      FAILED(hr = to->PutSecurityDescriptor(kKsDocumentContainmentLink,
                                            documents.Ptr()))) {
    return Error().TakeOver(hr, to.Get());
  }
  return S_OK;
}

// ---- Names

HRESULT CKSFolder::HasChildWithDisplayName(BSTR name, VARIANT_BOOL *has) {
  return Error().Guard([&] {
    if (!name || !has)
      return Error().Raise(E_INVALIDARG);
    *has = VARIANT_FALSE;
    if (!Bound())
      return NotBound();
    for (const GUID *link :
         {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}) {
      ComPtr<IKSObject> child;
      HRESULT hr =
          PersistentObject()->FindChildByDisplayNameEx(*link, name, 1, &child);
      if (FAILED(hr))
        return Error().TakeOver(hr, PersistentObject());
      if (child) {
        *has = VARIANT_TRUE;
        return S_OK;
      }
    }
    return S_OK;
  });
}

// A folder whose children a field path governs keeps the link role of its
// level; the names of such a level come with the field paths.
HRESULT CKSFolder::GetChildPossibleNames(LONG /*flags*/, VARIANT *names) {
  return Error().Guard([&] {
    if (!names || names->vt != VT_EMPTY)
      return Error().Raise(E_INVALIDARG);
    if (!Bound())
      return NotBound();
    BStr role;
    HRESULT hr = GetNamedStringProperty(u"__COMPLEXLOOKUPVALUELINKROLE", &role);
    if (FAILED(hr))
      return hr;
    if (!role.Get() || !*role.Get())
      return S_FALSE;
    return Pending();
  });
}

// ---- Counts

HRESULT CKSFolder::GetDocumentCount(LONG flags, LONG *count) {
  return Error().Guard([&] {
    if (!count)
      return Error().Raise(E_POINTER);
    *count = 0;
    if (!Bound())
      return NotBound();
    ComPtr<IKSObjectQuery> documents;
    HRESULT hr = KsLookupInContainer(
        this, PersistentObject(), (flags & kCountSubtree) != 0,
        (flags & kCountAllContexts) != 0, &kKsFolderContainmentLink,
        &kKsDocumentContainmentLink,
        (flags & kCountWithoutHybridParts) ? nullptr : &kKsRelatedItemLink,
        &documents);
    if (FAILED(hr))
      return hr;
    hr = documents->get_Count(count);
    return FAILED(hr) ? Error().TakeOver(hr, documents.Get()) : hr;
  });
}

// The folders below are those the folder link reaches from this folder, over
// one step or (sub-tree) any number.
HRESULT CKSFolder::GetFolderCount(LONG flags, LONG *count) {
  return Error().Guard([&] {
    if (!count)
      return Error().Raise(E_POINTER);
    *count = 0;
    if (!Bound() || !fileSystem_)
      return NotBound();
    ComPtr<IKSObjectQuery> folders;
    HRESULT hr = KsLookupInContainer(
        this, PersistentObject(), (flags & kCountSubtree) != 0,
        (flags & kCountAllContexts) != 0, &kKsFolderContainmentLink,
        &kKsFolderContainmentLink, nullptr, &folders);
    if (FAILED(hr))
      return hr;
    hr = folders->get_Count(count);
    return FAILED(hr) ? Error().TakeOver(hr, folders.Get()) : hr;
  });
}

// ---- Security data

HRESULT CKSFolder::GetSecurityData(VARIANT *data) {
  return Error().Guard([&] {
    if (!data)
      return Error().Raise(E_POINTER);
    VariantInit(data);
    if (!Bound())
      return NotBound();
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity,
                             security.ReleaseAndGetAddressOf());
    if (FAILED(hr))
      return hr;
    hr = security->GetObjectDescriptor(data);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

HRESULT CKSFolder::GetDefaultDocumentSecurityData(VARIANT *data) {
  return Error().Guard([&] {
    if (!data)
      return Error().Raise(E_POINTER);
    VariantInit(data);
    if (!Bound())
      return NotBound();
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity,
                             security.ReleaseAndGetAddressOf());
    if (FAILED(hr))
      return hr;
    hr = security->GetSecurityDescriptor(kKsDocumentContainmentLink, data);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}



} // namespace edm
