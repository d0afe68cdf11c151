// Vault maintenance that runs through the vault's repository object on the server computer.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>

#include <Base/Errors.h>
#include <Com/ComPtr.h>
#include <Com/StdAutomation.h>

namespace {

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kDocumentRepositoryFace = {0x77CB6C00, 0xB4AD, 0x51D1, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// The repository of the server computer. This library has no face of it to open a vault through yet, so a
// repository that exists still gives E_NOTIMPL: maintenance is never reported done when it was not.
HRESULT RunThroughRepository(LPCWSTR computer) {
  ComPtr<IUnknown> repository;
  const HRESULT hr = KsToolsCreateObjectOnComputer(computer, kDocumentRepository, kDocumentRepositoryFace,
                                                   reinterpret_cast<void**>(&repository));
  return FAILED(hr) ? hr : E_NOTIMPL;
}

}  // namespace

HRESULT KsToolsCreateRecoveryLog(LPCWSTR computer, LPCWSTR, LPCWSTR, LPCWSTR file, LONG, LONG, IErrorInfo**) {
  if (!file || !*file) return E_INVALIDARG;
  return RunThroughRepository(computer);
}

HRESULT KsToolsRemoveHistory(LPCWSTR computer, LPCWSTR, LPCWSTR, const GUID*, DATE, LONG, IErrorInfo**) {
  return RunThroughRepository(computer);
}
