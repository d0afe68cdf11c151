// Whether a user holds one privilege on an object of the vault. The object layer makes the test on the persistent
// object; the repository chooses the object, turns a catalogue code into its key and works out the check mode.
// A code that names no privilege of the catalogue is a privilege nobody holds: the answer is FALSE, never TRUE.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsPrivilegeCatalogue.h"
#include "KsPrivilegeCheckMode.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsDocument.h>

#include <string_view>

using repository::KsPrivilegeCheck;
using repository::KsPrivilegeQuestion;
using repository::KsPrivilegeScope;

namespace {

constexpr LONG kObjectFlags = repository::kKsPrivilegeOnGivenObject | repository::kKsPrivilegeOnObject |
                              repository::kKsPrivilegeFolderAware;

const VARIANT* Dereferenced(const VARIANT* value) {
  return (value->vt == (VT_VARIANT | VT_BYREF) && value->pvarVal) ? value->pvarVal : value;
}

bool ScopeGiven(const VARIANT& scope) { return scope.vt != VT_EMPTY && scope.vt != VT_NULL; }

// Granted without a test while the vault has no document-type security: creating and deleting documents of a
// type are then not governed per type.
bool IsDocumentTypeCreateOrDelete(const OLECHAR* key) {
  const std::u16string_view text(key ? key : u"");
  return text == u"_DOCUMENT_TYPE_CREATE" || text == u"_DOCUMENT_TYPE_DELETE";
}

}  // namespace

HRESULT CKSDocumentRepository::GetRootWorkArea(IKSObject** workArea) {
  *workArea = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSObject> root;
  HRESULT hr = Section()->get_RootObject(&root);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  return Error().TakeOverFailure(root->GetUniqueChild(kKsSubContextLink, workArea), root.Get());
}

// The switch is an attribute of the meta store's persistent object; the section's own reader of it asks the meta
// store's client face, which does not carry attributes, so the repository reads the attribute itself.
HRESULT CKSDocumentRepository::UsesDocumentTypeSecurity(bool* use) {
  *use = false;
  ComPtr<IUnknown> metaStore;
  HRESULT hr = GetMetaStoreObject(&metaStore);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> object;
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IKSExtendedObject, &object))) return hr;
  VariantValue value;
  hr = object->GetAttribute(BStr(u"_USE_DOCUMENTTYPE_SECURITY").Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (value.Type() == VT_BOOL) {
    *use = value.Get().boolVal != VARIANT_FALSE;
  } else if (value.Type() != VT_NULL && value.Type() != VT_EMPTY) {
    return Error().Raise(E_UNEXPECTED);
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::ResolvePrivilegeObject(LONG flags, const VARIANT& object,
                                                      IInternalKSObject** resolved) {
  *resolved = nullptr;
  if (flags & kObjectFlags) {
    const VARIANT* given = Dereferenced(&object);
    if (given->vt != VT_BSTR && given->vt != VT_DISPATCH) return Error().Raise(E_INVALIDARG);
    ComPtr<IUnknown> persistent;
    HRESULT hr = edm::KsGetPersistentObjectOfVariant(this, given, &persistent);
    if (FAILED(hr)) return Error().Raise(hr);
    return Error().Ask(persistent.Get(), IID_IInternalKSObject, resolved);
  }
  // This server opens no vault inside a work package, so the current work package is always the root work area.
  if (flags & (repository::kKsPrivilegeOnRootWorkArea | repository::kKsPrivilegeOnWorkPackage)) {
    ComPtr<IKSObject> workArea;
    HRESULT hr = GetRootWorkArea(&workArea);
    return FAILED(hr) ? hr : Error().Ask(workArea.Get(), IID_IInternalKSObject, resolved);
  }
  return Error().Raise(E_INVALIDARG);
}

HRESULT CKSDocumentRepository::IsFolderObject(IKSObject* object, bool* folder) {
  *folder = false;
  ComPtr<IDispatch> wrapper;
  HRESULT hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  ComPtr<IKSFSObject> fsObject;
  // Objects outside the folder tree are no folders.
  if (FAILED(wrapper->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&fsObject)))) return S_OK;
  VARIANT_BOOL isFolder = VARIANT_FALSE;
  if (FAILED(hr = fsObject->get_IsFolder(&isFolder))) return Error().TakeOver(hr, fsObject.Get());
  *folder = isFolder != VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::FolderTypeObject(IKSObject* folder, IKSObject** type) {
  *type = nullptr;
  ComPtr<IUnknown> related;
  HRESULT hr = edm::KsGetRelatedWrapperObject(this, folder, &related);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IKSObject> classObject;
  if (FAILED(hr = Error().Ask(related.Get(), IID_IKSObject, &classObject))) return hr;
  hr = classObject->GetUniqueParent(kKsTypeClassLink, type);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().Clear();  // a plain folder's class belongs to no folder type
    return S_OK;
  }
  return Error().TakeOverFailure(hr, classObject.Get());
}

VariantValue CKSDocumentRepository::ObjectScope(IUnknown* object) {
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = object;
  return VariantValue(unknown);
}

HRESULT CKSDocumentRepository::PrivilegeKey(const VARIANT& code, const VARIANT& maskOrKey, LONG flags, BSTR* key) {
  *key = nullptr;
  if (flags & repository::kKsPrivilegeByKey) {
    const VARIANT* given = &maskOrKey;
    if (given->vt == (VT_BSTR | VT_BYREF)) {
      if (!given->pbstrVal) return Error().Raise(E_INVALIDARG);
      *key = SysAllocStringLen(*given->pbstrVal, SysStringLen(*given->pbstrVal));
    } else if (given->vt == VT_BSTR) {
      *key = SysAllocStringLen(given->bstrVal, SysStringLen(given->bstrVal));
    } else {
      return Error().Raise(E_INVALIDARG);
    }
    return *key ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  // A code is read only together with its mask: a half-given pair names nothing.
  if (code.vt != VT_I4 || maskOrKey.vt != VT_I4) return Error().Raise(E_INVALIDARG);
  const HRESULT hr = edm::KsPrivilegeKeyFromCode(static_cast<uint32_t>(code.lVal),
                                                 static_cast<uint32_t>(maskOrKey.lVal), key);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CKSDocumentRepository::HasPrivilege(BSTR user, VARIANT object, VARIANT code, VARIANT mask, VARIANT scope,
                                            LONG flags, VARIANT_BOOL* granted) {
  return Error().Guard([&] {
    if (!granted) return Error().Raise(E_POINTER);
    *granted = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IInternalKSObject> target;
    HRESULT hr = ResolvePrivilegeObject(flags, object, &target);
    if (FAILED(hr)) return hr;
    BStr key;
    hr = PrivilegeKey(code, mask, flags, &key);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return S_FALSE;  // no such privilege: not held
    bool useTypeSecurity = false;
    if (FAILED(hr = UsesDocumentTypeSecurity(&useTypeSecurity))) return hr;
    if (!useTypeSecurity && IsDocumentTypeCreateOrDelete(key.Get())) {
      *granted = VARIANT_TRUE;
      return S_OK;
    }
    KsPrivilegeQuestion question{flags, edm::KsIsDocumentTypePrivilegeKey(key.Get()), useTypeSecurity,
                                 false, false, ScopeGiven(*Dereferenced(&scope))};
    ComPtr<IKSObject> folderType;
    if (flags & repository::kKsPrivilegeFolderAware) {
      if (FAILED(hr = IsFolderObject(target.Get(), &question.isFolder))) return hr;
      if (question.isFolder && (flags & repository::kKsPrivilegeFolderType)) {
        if (FAILED(hr = FolderTypeObject(target.Get(), &folderType))) return hr;
        question.hasFolderType = folderType != nullptr;
      }
    }
    const KsPrivilegeCheck check = repository::KsPrivilegeCheckMode(question);
    VariantValue checkScope;
    switch (check.scope) {
      case KsPrivilegeScope::kCaller: checkScope = VariantValue(*Dereferenced(&scope)); break;
      case KsPrivilegeScope::kObject:
      case KsPrivilegeScope::kFolder: checkScope = ObjectScope(target.Get()); break;
      case KsPrivilegeScope::kFolderType: checkScope = ObjectScope(folderType.Get()); break;
      case KsPrivilegeScope::kNone: break;
    }
    hr = target->CheckPrivilegeInContext(key.Get(), user, nullptr, checkScope.Get(), check.mode, granted);
    return Error().TakeOverFailure(hr, target.Get());
  });
}
