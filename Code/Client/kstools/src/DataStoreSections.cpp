// The sections (vaults) of a data store.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include "DataStoreOpening.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

namespace {

bool IsList(const VARIANT& list) {
  return list.vt == (VT_ARRAY | VT_VARIANT) && list.parray && SafeArrayGetDim(list.parray) == 1;
}

// Element index of a one-dimensional VARIANT array as a copy of its string, or null.
BSTR StringAt(SAFEARRAY* array, LONG index) {
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return nullptr;
  if (lower + index > upper) return nullptr;
  VARIANT element;
  VariantInit(&element);
  const LONG at = lower + index;
  LONG position = at;
  if (FAILED(SafeArrayGetElement(array, &position, &element))) return nullptr;
  BSTR text = element.vt == VT_BSTR ? SysAllocString(element.bstrVal) : nullptr;
  VariantClear(&element);
  return text;
}

}  // namespace

HRESULT KsToolsGetInstalledSections(LPCWSTR computer, LPCWSTR dataStore, VARIANT* sections, IErrorInfo** error) {
  if (!sections) return E_POINTER;
  VariantInit(sections);
  ComPtr<DKSDataStore> store;
  HRESULT hr = KsToolsOpenDataStore(computer, dataStore, &store, error);
  if (FAILED(hr)) return hr;
  hr = store->get_Sections(sections);
  // A transport that lost the answer on its way is asked once more.
  if (hr == HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA)) {
    VariantClear(sections);
    hr = store->get_Sections(sections);
  }
  KsToolsCheckError(store.Get(), IID_DKSDataStore, hr, error);
  if (SUCCEEDED(hr) && !IsList(*sections)) {
    VariantClear(sections);
    return E_UNEXPECTED;
  }
  return hr;
}

HRESULT KsToolsGetFirstSection(LPCWSTR computer, LPCWSTR dataStore, BSTR* name, BSTR* displayName) {
  if (name) *name = nullptr;
  if (displayName) *displayName = nullptr;
  if (!name) return E_POINTER;
  VARIANT list;
  VariantInit(&list);
  const HRESULT hr = KsToolsGetInstalledSections(computer, dataStore, &list, nullptr);
  if (FAILED(hr)) return hr;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(list.parray, 1, &lower);
  SafeArrayGetUBound(list.parray, 1, &upper);
  if (upper >= lower) {
    VARIANT first;
    VariantInit(&first);
    if (SUCCEEDED(SafeArrayGetElement(list.parray, &lower, &first)) && IsList(first)) {
      *name = StringAt(first.parray, 0);
      if (displayName && *name) {
        *displayName = StringAt(first.parray, 1);
        if (!*displayName) *displayName = SysAllocString(*name);
      }
    }
    VariantClear(&first);
  }
  VariantClear(&list);
  return *name ? S_OK : S_FALSE;
}
