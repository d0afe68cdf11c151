#include <KsToolsUi/KsOpenVault.h>

#include <KsTools/KsToolsConnection.h>

#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr long kTransactionMode = 2;

}  // namespace

KsOpenVault::KsOpenVault() = default;

KsOpenVault::~KsOpenVault() {
  if (repository_) repository_->CloseRepository(access_ == Access::kUser ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT KsOpenVault::Open(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, Access access) {
  ComPtr<IKSDocumentRepository> repository;
  HRESULT hr = KsToolsCreateObjectOnComputer(computer, kDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) return hr;
  VARIANT now;  // empty: the current state
  VariantInit(&now);
  const VARIANT_BOOL userMode = access == Access::kUser ? VARIANT_TRUE : VARIANT_FALSE;
  hr = repository->OpenRepository(BStr(dataStore).Get(), BStr(vault && *vault ? vault : nullptr).Get(), &now,
                                  nullptr, userMode, nullptr, kTransactionMode, nullptr);
  if (FAILED(hr)) return hr;
  repository_ = repository;
  access_ = access;
  return hr;
}

HRESULT KsOpenVault::PathOf(LPCWSTR id, BSTR* path) const {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!repository_) return E_UNEXPECTED;
  return repository_->IDToPath(BStr(id).Get(), path);
}
