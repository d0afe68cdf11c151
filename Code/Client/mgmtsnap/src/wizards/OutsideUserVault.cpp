#include "OutsideUserVault.h"

#include <KsTools/KsToolsConnection.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr LONG kOutsideUserMode = 2;

}  // namespace

OutsideUserVault::~OutsideUserVault() {
  if (repository_) repository_->CloseRepository(VARIANT_FALSE);
}

HRESULT OutsideUserVault::Open(const char16_t* computer, const char16_t* dataStore, const char16_t* vault) {
  ComPtr<IKSDocumentRepository> repository;
  HRESULT hr = KsToolsCreateObjectOnComputer(computer, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) return hr;
  VARIANT now;  // empty: the present state
  VariantInit(&now);
  hr = repository->OpenRepository(BStr(dataStore).Get(), BStr(vault).Get(), &now, nullptr, VARIANT_FALSE, nullptr,
                                  kOutsideUserMode, nullptr);
  if (SUCCEEDED(hr)) repository_ = repository;
  return hr;
}
