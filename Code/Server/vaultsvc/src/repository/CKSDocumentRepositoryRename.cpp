// Renaming the vault: its display name is shown to every user of every vault of the server, so it must be free
// among the vaults of all data stores of the server and it needs the vault's administration right. The new name
// is written to the root object, the vault's root folder, the meta store and the root work area; any failure
// discards the section's pending changes, so no half rename stays behind.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

namespace {

// The vault's root folder under the root object.

// The elements of a one-dimensional VT_ARRAY|VT_VARIANT value; false for any other shape.
bool VariantElements(const VARIANT& value, std::vector<VARIANT>* elements) {
  if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray || SafeArrayGetDim(value.parray) != 1) return false;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    if (FAILED(SafeArrayGetElement(value.parray, &i, &element))) return false;
    elements->push_back(element);  // the caller clears them
  }
  return true;
}

void ClearAll(std::vector<VARIANT>& elements) {
  for (VARIANT& v : elements) VariantClear(&v);
}

}  // namespace

HRESULT CKSDocumentRepository::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSObject> root;
  HRESULT hr = Section()->get_RootObject(&root);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  return Error().TakeOverFailure(root->GetDisplayName(name), root.Get());
}

// Whether a vault of a data store other than those named with "_" already bears name (ignoring case).
HRESULT CKSDocumentRepository::CheckVaultNameFree(const OLECHAR* name) {
  ComPtr<IKSExtendedDataStore2> own;
  HRESULT hr = Section()->get_DataStore(&own);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  ComPtr<IUnknown> serverUnknown;
  if (FAILED(hr = own->get_Server(&serverUnknown))) return Error().TakeOver(hr, own.Get());
  ComPtr<IKSServer> server;
  if (FAILED(hr = Error().Ask(serverUnknown.Get(), IID_IKSServer, &server))) return hr;
  VariantValue names;
  if (FAILED(hr = server->GetInstalledDataStores(names.Ptr()))) return Error().TakeOver(hr, server.Get());
  std::vector<VARIANT> stores;
  if (!VariantElements(names.Get(), &stores)) return Error().Raise(E_UNEXPECTED);
  hr = S_OK;
  for (const VARIANT& store : stores) {
    if (store.vt != VT_BSTR) {
      hr = Error().Raise(E_UNEXPECTED);
      break;
    }
    if (!store.bstrVal || store.bstrVal[0] == u'_') continue;
    if (FAILED(hr = CheckVaultNameFreeIn(server.Get(), store.bstrVal, name))) break;
  }
  ClearAll(stores);
  return hr;
}

HRESULT CKSDocumentRepository::CheckVaultNameFreeIn(IKSServer* server, BSTR storeName, const OLECHAR* name) {
  ComPtr<IKSDataStore> store;
  if (FAILED(server->GetDataStore(storeName, &store))) {
    Error().Clear();  // a data store that cannot be reached holds no vault to compare with
    return S_OK;
  }
  VariantValue sections;
  HRESULT hr = store->get_Sections(sections.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, store.Get());
  std::vector<VARIANT> pairs;
  if (!VariantElements(sections.Get(), &pairs)) return Error().Raise(E_UNEXPECTED);
  hr = S_OK;
  for (const VARIANT& pair : pairs) {
    std::vector<VARIANT> fields;
    if (!VariantElements(pair, &fields) || fields.size() != 2 || fields[1].vt != VT_BSTR) {
      ClearAll(fields);
      hr = Error().Raise(E_UNEXPECTED);
      break;
    }
    const bool taken = fields[1].bstrVal && CvICompare(fields[1].bstrVal, name) == 0;
    ClearAll(fields);
    if (taken) {
      hr = Error().Raise(KSEDM_E_SECTIONWITHDISPLAYNAMEEXISTS, 0, name, storeName);
      break;
    }
  }
  ClearAll(pairs);
  return hr;
}

HRESULT CKSDocumentRepository::WriteVaultName(BSTR name) {
  ComPtr<IKSObject> root;
  HRESULT hr = Section()->get_RootObject(&root);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = root->PutDisplayName(name))) return Error().TakeOver(hr, root.Get());
  // The root folder and the root work area exist once the document model set the vault up.
  for (const GUID& link : {kKsRootFolderLink, kKsSubContextLink}) {
    ComPtr<IKSObject> child;
    hr = root->GetUniqueChild(link, &child);
    if (hr == KSOM_E_OBJECTNOTFOUND || hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().Clear();
      continue;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, root.Get());
    if (FAILED(hr = child->PutDisplayName(name))) return Error().TakeOver(hr, child.Get());
  }
  ComPtr<IUnknown> metaStoreObject;
  if (FAILED(hr = GetMetaStoreObject(&metaStoreObject))) return hr;
  ComPtr<IKSObject> metaStore;
  if (FAILED(hr = Error().Ask(metaStoreObject.Get(), IID_IKSObject, &metaStore))) return hr;
  return Error().TakeOverFailure(metaStore->PutDisplayName(name), metaStore.Get());
}

HRESULT CKSDocumentRepository::put_DisplayName(BSTR name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    BStr current;
    HRESULT hr = get_DisplayName(&current);
    if (FAILED(hr)) return hr;
    // A change of case alone is no rename.
    if (current.Get() && CvICompare(current.Get(), name) == 0) return S_OK;
    hr = RequireAdministration();
    if (SUCCEEDED(hr)) hr = CheckVaultNameFree(name);
    if (SUCCEEDED(hr)) hr = WriteVaultName(name);
    if (FAILED(hr)) Section()->Abort();
    return hr;
  });
}
