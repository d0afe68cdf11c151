// The folder's sub-folders, the names and counts of its children, and the
// security data it hands on.
#include "folder/CKSFolder.h"

#include "document/CKSFSObject.h"
#include "edm/KsContainerLookups.h"
#include "edm/KsDiscardNewObject.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPrivilegedAccess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kFieldPathMark[] = u"__COMPLEXLOOKUPVALUELINKROLE";
// {0475073C-ED4F-11D0-B37E-000000000000}: a field-path definition, branch or
// level to the level that follows it.
constexpr GUID kNextLevelLink = {0x0475073C, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
constexpr LONG kNamesUnused = 2;     // the values no sub-folder stands for
constexpr LONG kNamesSubFolders = 3; // the sub-folders' own names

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
    HRESULT hr = GetChildPossibleNames(kNamesUnused, names.Ptr());
    if (FAILED(hr))
      return hr;
    // S_FALSE: no field path names the folder; the file-system part gives it
    // the default name. Otherwise it takes the first branch no sub-folder
    // stands for yet; with none left no folder can be made here.
    if (hr == S_OK) {
      if (names.Type() != (VT_ARRAY | VT_VARIANT))
        return Error().Raise(KSEDM_E_CANNOTCREATENEWBRANCH);
      SAFEARRAY *array = names.Get().parray;
      if (!array || SafeArrayGetDim(array) != 1)
        return Error().Raise(E_UNEXPECTED);
      LONG lower = 0, upper = -1;
      SafeArrayGetLBound(array, 1, &lower);
      SafeArrayGetUBound(array, 1, &upper);
      if (upper < lower)
        return Error().Raise(KSEDM_E_CANNOTCREATENEWBRANCH);
      VariantValue first;
      if (FAILED(hr = SafeArrayGetElement(array, &lower, first.Ptr())))
        return Error().Raise(hr);
      if (first.Type() != VT_BSTR)
        return Error().Raise(E_UNEXPECTED);
      chosen.Attach(SysAllocString(first.Get().bstrVal ? first.Get().bstrVal
                                                       : u""));
      if (!chosen.Get())
        return Error().Raise(E_OUTOFMEMORY);
    }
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
    KsDiscardNewObject(GetSection(), created.Get());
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
// the default security data of the documents made in it. A folder filed in the
// parent already has its own security data, which the object layer made from
// the parent's with its maker as owner: that one stays.
HRESULT CKSFolder::InheritSecurity(IKSObject *parent) {
  ComPtr<IKSObjectSecurity> from, to;
  HRESULT hr =
      Error().Ask(parent, IID_IKSObjectSecurity, from.ReleaseAndGetAddressOf());
  if (FAILED(hr))
    return hr;
  if (FAILED(hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity,
                              to.ReleaseAndGetAddressOf())))
    return hr;
  VariantValue own, made;
  if (FAILED(hr = from->GetObjectDescriptor(own.Ptr())))
    return Error().TakeOver(hr, from.Get());
  if (FAILED(hr = to->GetObjectDescriptor(made.Ptr())))
    return Error().TakeOver(hr, to.Get());
  if (!IsNull(own.Get()) && IsNull(made.Get()) &&
      FAILED(hr = to->PutObjectDescriptor(own.Ptr())))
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
      // Sections that each filed a child of one name commit both: the name is
      // taken all the same.
      if (hr == KSCI_E_VALUENOTUNIQUE) {
        Error().ClearErrorInfo();
        *has = VARIANT_TRUE;
        return S_OK;
      }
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

HRESULT CKSFolder::IsBranchPointLevel(IKSObject *level, bool *branchPoint) {
  *branchPoint = false;
  ComPtr<IDispatch> typed;
  HRESULT hr = level->GetTypedObject(&typed);
  if (SUCCEEDED(hr) && !typed)
    hr = E_UNEXPECTED;
  if (FAILED(hr))
    return Error().TakeOver(hr, level);
  ComPtr<IKSComplexLookupListLevel> mirror;
  if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSComplexLookupListLevel,
                              mirror.ReleaseAndGetAddressOf())))
    return hr;
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (FAILED(hr = mirror->get_IsBranchPoint(&flag)))
    return Error().TakeOver(hr, mirror.Get());
  *branchPoint = flag != VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSFolder::GetFieldPathBinding(LONG *kind, IKSObject **binding) {
  *kind = kNoBinding;
  *binding = nullptr;
  BStr role;
  HRESULT hr = GetNamedStringProperty(kFieldPathMark, &role);
  if (FAILED(hr))
    return hr;
  if (!role.Get() || !*role.Get())
    return S_OK;
  if (role.Get()[0] == u'*') {
    hr = PersistentObject()->GetUniqueParent(kKsRootFolderDefinitionLink,
                                             binding);
    if (FAILED(hr))
      return Error().TakeOver(hr, PersistentObject());
    *kind = kRootBinding;
    return S_OK;
  }
  GUID link{};
  if (FAILED(hr = GetSection()->IdFromString(role.Get(), &link)))
    return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObject> level;
  if (FAILED(hr = PersistentObject()->GetUniqueChild(link, &level)))
    return Error().TakeOver(hr, PersistentObject());
  bool branchPoint = false;
  if (FAILED(hr = IsBranchPointLevel(level.Get(), &branchPoint)))
    return hr;
  if (!branchPoint) {
    *kind = kLevelBinding;
    *binding = level.Detach();
    return S_OK;
  }
  if (FAILED(hr = PersistentObject()->GetUniqueChild(kKsFieldPathBranchLink,
                                                     binding)))
    return Error().TakeOver(hr, PersistentObject());
  *kind = kBranchBinding;
  return S_OK;
}

HRESULT CKSFolder::GetControllingLevel(IKSObject **level) {
  *level = nullptr;
  LONG kind = kNoBinding;
  ComPtr<IKSObject> binding;
  HRESULT hr = GetFieldPathBinding(&kind, &binding);
  if (FAILED(hr) || !binding)
    return hr;
  hr = binding->GetUniqueChild(kNextLevelLink, level);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    if (*level)
      (*level)->Release();
    *level = nullptr;
    Error().ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? Error().TakeOver(hr, binding.Get()) : S_OK;
}

// A folder whose sub-folders a branch point names offers the branches' names:
// all of them, those no sub-folder stands for yet, or the sub-folders' own.
HRESULT CKSFolder::GetChildPossibleNames(LONG flags, VARIANT *names) {
  return Error().Guard([&] {
    if (!names || names->vt != VT_EMPTY)
      return Error().Raise(E_INVALIDARG);
    if (!Bound())
      return NotBound();
    ComPtr<IKSObject> level;
    HRESULT hr = GetControllingLevel(&level);
    if (FAILED(hr))
      return hr;
    bool branchPoint = false;
    if (level && FAILED(hr = IsBranchPointLevel(level.Get(), &branchPoint)))
      return hr;
    if (!branchPoint)
      return S_FALSE;
    auto children = [&](IKSObject *owner, REFGUID link,
                        std::vector<GUID> *ids) {
      ComPtr<IEnumKSLINK> links;
      HRESULT result = owner->EnumChildren(link, &links);
      if (SUCCEEDED(result) && !links)
        result = E_UNEXPECTED;
      if (FAILED(result))
        return Error().TakeOver(result, owner);
      KSLINK record{};
      ULONG got = 0;
      while ((result = links->Next(1, &record, &got)) == S_OK && got == 1)
        ids->push_back(record.childId);
      return FAILED(result) ? Error().TakeOver(result, links.Get()) : S_OK;
    };
    std::vector<GUID> chosen;
    if (flags == kNamesSubFolders) {
      hr = children(PersistentObject(), kKsFolderContainmentLink, &chosen);
    } else {
      hr = children(level.Get(), kKsFieldPathValueParentLink, &chosen);
    }
    if (SUCCEEDED(hr) && flags == kNamesUnused) {
      std::vector<GUID> subFolders, used;
      hr = children(PersistentObject(), kKsFolderContainmentLink, &subFolders);
      for (size_t i = 0; SUCCEEDED(hr) && i < subFolders.size(); ++i) {
        ComPtr<IKSObject> subFolder;
        if (FAILED(hr = GetSection()->OpenObject(subFolders[i], &subFolder)))
          return Error().TakeOver(hr, GetSection());
        hr = children(subFolder.Get(), kKsFieldPathBranchLink, &used);
      }
      std::vector<GUID> unused;
      for (const GUID &id : chosen) {
        if (std::find(used.begin(), used.end(), id) == used.end())
          unused.push_back(id);
      }
      chosen = std::move(unused);
    }
    if (FAILED(hr))
      return hr;
    SAFEARRAY *array =
        SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(chosen.size()));
    if (!array)
      return Error().Raise(E_OUTOFMEMORY);
    for (LONG i = 0; SUCCEEDED(hr) && i < static_cast<LONG>(chosen.size());
         ++i) {
      ComPtr<IKSObject> object;
      BStr name;
      hr = GetSection()->OpenObject(chosen[static_cast<size_t>(i)], &object);
      if (FAILED(hr)) {
        Error().TakeOver(hr, GetSection());
        break;
      }
      if (FAILED(hr = object->GetDisplayName(&name))) {
        Error().TakeOver(hr, object.Get());
        break;
      }
      VariantValue text(name.Get() ? name.Get() : u"");
      if (FAILED(hr = SafeArrayPutElement(array, &i, text.Ptr())))
        Error().Raise(hr);
    }
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
    names->vt = VT_ARRAY | VT_VARIANT;
    names->parray = array;
    return S_OK;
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
