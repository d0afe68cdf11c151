// The folder's own security data and the defaults documents created in it (and their redlining) start with, the
// caller's rights from each, the folder's global ID, and the child found by its display name.
//
// Who may change security data is the object layer's to decide: its descriptor writes refuse a caller without
// the right to change them (E_ACCESSDENIED), and the folder passes that on.
#include "folder/CKSFolder.h"

#include "document/KsDocumentStorages.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsFirstChildNamed.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kFolderSet[] = u"KSFolderPropertySet";
constexpr OLECHAR kGlobalId[] = u"_PET0_LOCAL_GLOBALID";
// Element flags: documents, folders, both; 4 and 5 as 1 and 3 with the object layer's lookup switch.
constexpr LONG kDocuments = 1;
constexpr LONG kFolders = 2;
constexpr LONG kBoth = 3;
constexpr LONG kDocumentsWide = 4;
constexpr LONG kBothWide = 5;

}  // namespace

HRESULT CKSFolder::SetSecurityData(VARIANT data) {
  return Error().Guard([&] {
    if (!Bound()) return NotBound();
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = security->PutObjectDescriptor(&data);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

HRESULT CKSFolder::get_AccessRights(LONG *rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_POINTER);
    *rights = 0;
    if (!Bound()) return NotBound();
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = security->GetObjectAccessMask(rights);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

// The defaults are kept under the key of the folder's document link. With applyToExisting the documents already
// in the folder get the data as their own too; a refusal of the folder's defaults is then no failure as long as
// the documents took it (S_FALSE tells so). A document that refuses it gives up the section's work.
HRESULT CKSFolder::SetDefaultDocumentSecurityData(VARIANT data, VARIANT_BOOL applyToExisting) {
  return Error().Guard([&] {
    if (!Bound()) return NotBound();
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = security->PutSecurityDescriptor(kKsDocumentContainmentLink, &data);
    return ApplyDefaultsToDocuments(hr, security.Get(), applyToExisting,
                                    [&](IKSExtendedObjectSecurity *byId, const GUID &child) {
                                      return byId->PutObjectDescriptorByID(child, &data);
                                    });
  });
}

HRESULT CKSFolder::ApplyDefaultsToDocuments(
    HRESULT hr, IUnknown *writer, VARIANT_BOOL applyToExisting,
    const std::function<HRESULT(IKSExtendedObjectSecurity *, const GUID &)> &putOne) {
  bool refused = false;
  if (hr == E_ACCESSDENIED && applyToExisting) {
    Error().ClearErrorInfo();
    refused = true;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, writer);
  }
  if (!applyToExisting) return S_OK;
  ComPtr<IKSExtendedObjectSecurity> byId;
  if (FAILED(hr = Error().Ask(PersistentObject(), IID_IKSExtendedObjectSecurity, byId.ReleaseAndGetAddressOf()))) return hr;
  std::vector<GUID> children;
  if (FAILED(hr = DocumentChildIds(&children))) return hr;
  for (const GUID &child : children) {
    if (FAILED(hr = putOne(byId.Get(), child))) {
      Error().TakeOver(hr, byId.Get());
      GetSection()->Abort();  // the defaults and the documents done so far are not kept half-applied
      return hr;
    }
  }
  return refused ? S_FALSE : S_OK;
}

HRESULT CKSFolder::DocumentChildIds(std::vector<GUID> *ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = PersistentObject()->EnumChildren(kKsDocumentContainmentLink, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &record, &fetched))) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) return S_OK;
    ids->push_back(record.childId);
  }
}

HRESULT CKSFolder::get_DefaultDocumentAccessRights(LONG *rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_POINTER);
    *rights = 0;
    if (!Bound()) return NotBound();
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = security->GetAccessMask(kKsDocumentContainmentLink, rights);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

// ---- Defaults for the redlining of new documents, kept under the key of the redlining storage

HRESULT CKSFolder::RedliningKey(BSTR *text, GUID *id) {
  ComPtr<IKSClass> cls;
  HRESULT hr = GetMetaClass(kIdsDocumentClass, &cls);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> found;
  if (FAILED(hr = cls->GetStorage(BStr(KsLoadStringCached(kIdsRedlineStorage)), &found))) {
    return Error().TakeOver(hr, cls.Get());
  }
  ComPtr<IKSStorage> storage;
  if (FAILED(hr = Error().Ask(found.Get(), IID_IKSStorage, storage.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = storage->get_ID(text))) return Error().TakeOver(hr, storage.Get());
  hr = GetSection()->IdFromString(*text, id);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSFolder::GetDefaultRedliningSecurityData(VARIANT *data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_POINTER);
    VariantInit(data);
    if (!Bound()) return NotBound();
    BStr key;
    GUID id{};
    ComPtr<DKSObjectSecurity> security;
    HRESULT hr = RedliningKey(&key, &id);
    if (FAILED(hr) || FAILED(hr = Error().Ask(PersistentObject(), IID_DKSObjectSecurity, security.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    hr = security->GetSecurityDescriptor(key.Get(), data);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

// As the defaults for documents: with applyToExisting the documents already in the folder take the data as their
// own redlining defaults; a refusal of the folder's is then no failure (S_FALSE), a document's gives up the
// section's work.
HRESULT CKSFolder::SetDefaultRedliningSecurityData(VARIANT data, VARIANT_BOOL applyToExisting) {
  return Error().Guard([&] {
    if (!Bound()) return NotBound();
    BStr key;
    GUID id{};
    ComPtr<DKSObjectSecurity> security;
    HRESULT hr = RedliningKey(&key, &id);
    if (FAILED(hr) || FAILED(hr = Error().Ask(PersistentObject(), IID_DKSObjectSecurity, security.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    hr = security->PutSecurityDescriptor(key.Get(), &data);
    return ApplyDefaultsToDocuments(hr, security.Get(), applyToExisting,
                                    [&](IKSExtendedObjectSecurity *byId, const GUID &child) {
                                      return byId->PutSecurityDescriptorByID(child, id, &data);
                                    });
  });
}

HRESULT CKSFolder::get_DefaultRedliningAccessRights(LONG *rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_POINTER);
    *rights = 0;
    if (!Bound()) return NotBound();
    BStr key;
    GUID id{};
    ComPtr<DKSObjectSecurity> security;
    HRESULT hr = RedliningKey(&key, &id);
    if (FAILED(hr) || FAILED(hr = Error().Ask(PersistentObject(), IID_DKSObjectSecurity, security.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    hr = security->GetAccessMask(key.Get(), rights);
    return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : hr;
  });
}

// ---- Global ID: set once; until then the folder's own ID stands for it

HRESULT CKSFolder::ReadGlobalId(VARIANT *value) {
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  BStr path;
  HRESULT hr = KsPropertyPathOfText(Error(), kFolderSet, kGlobalId, &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = PersistentObject()->GetAttributeEx(1, path.Get(), value))) {
    return Error().TakeOver(hr, PersistentObject());
  }
  if (value->vt == VT_EMPTY) value->vt = VT_NULL;
  if (value->vt != VT_NULL && value->vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  return S_OK;
}

HRESULT CKSFolder::get_GlobalID(BSTR *id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    VariantValue stored;
    HRESULT hr = ReadGlobalId(stored.Ptr());
    if (FAILED(hr)) return hr;
    if (stored.Type() != VT_BSTR) return get_ID(id);
    VARIANT text;
    stored.Detach(&text);
    *id = text.bstrVal;
    return S_OK;
  });
}

// A folder's global ID once set is refused again with the folder's own code (the document's names a document).
HRESULT CKSFolder::put_GlobalID(BSTR id) {
  return Error().Guard([&] {
    VariantValue stored;
    HRESULT hr = ReadGlobalId(stored.Ptr());
    if (FAILED(hr)) return hr;
    if (stored.Type() == VT_BSTR) return Error().Raise(KSEDM_E_GLOBALIDALREADYCREATED_FOLDER);
    return WriteGlobalId(id ? id : u"");
  });
}

// The folder's own ID becomes its global ID, once.
HRESULT CKSFolder::CreateGlobalID(BSTR *id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    VariantValue stored;
    HRESULT hr = ReadGlobalId(stored.Ptr());
    if (FAILED(hr)) return hr;
    if (stored.Type() == VT_BSTR) return Error().Raise(KSEDM_E_GLOBALIDALREADYCREATED_FOLDER);
    BStr own;
    if (FAILED(hr = get_ID(&own))) return hr;
    if (FAILED(hr = WriteGlobalId(own.Get()))) return hr;
    *id = own.Detach();
    return S_OK;
  });
}

HRESULT CKSFolder::WriteGlobalId(const OLECHAR *id) {
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  HRESULT hr = KsPropertyPathOfText(Error(), kFolderSet, kGlobalId, &path, &elementType, &local);
  if (FAILED(hr)) return hr;
  VariantValue text(id);
  if (FAILED(hr = PersistentObject()->SetAttribute(local, elementType, path.Get(), text.Get()))) {
    return Error().TakeOver(hr, PersistentObject());
  }
  hr = PersistentObject()->MarkFullTextUpdated();
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// ---- A child by its display name

HRESULT CKSFolder::get_FSObjectWithDisplayName(LONG flags, BSTR name, IKSFSObject **object) {
  return Error().Guard([&] {
    if (!object) return Error().Raise(E_INVALIDARG);
    *object = nullptr;
    if (!name) return Error().Raise(E_INVALIDARG);
    if (!Bound()) return NotBound();
    std::vector<const GUID *> links;
    switch (flags) {
      case kDocuments:
      case kDocumentsWide: links = {&kKsDocumentContainmentLink}; break;
      case kFolders: links = {&kKsFolderContainmentLink}; break;
      case kBoth:
      case kBothWide: links = {&kKsDocumentContainmentLink, &kKsFolderContainmentLink}; break;
      default: return Error().Raise(E_INVALIDARG);
    }
    // The object layer's lookup switch of flags 4 and 5 changes nothing in this store: they look as 1 and 3.
    for (const GUID *link : links) {
      ComPtr<IKSObject> child;
      HRESULT hr = KsFindChildByDisplayName(Error(), GetSection(), PersistentObject(), *link, name, &child);
      if (FAILED(hr)) return hr;
      if (!child) continue;
      ComPtr<IDispatch> typed;
      if (FAILED(hr = child->GetTypedObject(&typed))) return Error().TakeOver(hr, child.Get());
      if (!typed) return Error().Raise(E_UNEXPECTED);
      return Error().Ask(typed.Get(), IID_IKSFSObject, object);
    }
    return Error().Raise(KSOM_E_OBJECTNOTFOUND);
  });
}

}  // namespace edm
