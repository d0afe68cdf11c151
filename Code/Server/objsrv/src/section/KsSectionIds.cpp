#include "KsSectionIds.h"

#include "KsVaultAddress.h"

#include <Com/ComPtr.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomSection.h>

#include <cstring>

GUID KsSectionScopedId(const GUID& firstHalf, const KSSectionNumber& number, const KSDataStoreId& store) {
  GUID id = firstHalf;
  BYTE* bytes = reinterpret_cast<BYTE*>(&id);
  std::memcpy(bytes + 8, number.bytes, 2);
  std::memcpy(bytes + 10, store.bytes, 6);
  return id;
}

GUID KsRootContextId(const KSSectionNumber& number, const KSDataStoreId& store) {
  return KsSectionScopedId({0x14DD99E0, 0, 0, {}}, number, store);
}

GUID KsSectionItemId(const KSSectionNumber& number, const KSDataStoreId& store) {
  return KsSectionScopedId(kKsVersionLink, number, store);
}

GUID KsSessionKindId(const KSDataStoreId& store) {
  return KsSectionScopedId(kKsDataStoreRootClass, KSSectionNumber{}, store);
}

std::u16string KsSectionNumberText(const KSSectionNumber& number) { return KsFormatHexId(number.bytes, 2); }

HRESULT KsGetRootContextId(CKSError& error, IUnknown* section, GUID* id) {
  if (!section || !id) return error.Raise(E_INVALIDARG);
  ComPtr<IKSCooperatingSection> cooperating;
  HRESULT hr = error.Ask(section, IID_IKSCooperatingSection, &cooperating);
  if (FAILED(hr)) return hr;
  SHORT value = 0;
  KSDataStoreId store{};
  hr = cooperating->GetIdPrefix(&value, store.bytes);
  if (FAILED(hr)) return error.TakeOver(hr, cooperating.Get());
  KSSectionNumber number{};
  std::memcpy(number.bytes, &value, 2);
  *id = KsRootContextId(number, store);
  return S_OK;
}
