#include "VaultServerProcess.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <TestSupport/ModuleRegistration.h>

#include <vector>

namespace {

// Asked once per server otherwise; the tests and pictures answer it beforehand.
void AnswerGlobalGroupsQuestion() {
  HKEY key = nullptr;
  if (FAILED(KsToolsOpenProductKey(nullptr, FALSE, u"OML", &key))) return;
  const DWORD zero = 0;
  RegSetValueExW(key, u"BrowseForGlobalGroups", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  RegCloseKey(key);
}

}  // namespace

bool VaultServerProcess::Register(std::string* error) {
  if (!CvRegisterModule(MGMTSNAP_ENGINE_MODULE) || !CvRegisterModule(MGMTSNAP_OBJSRV_MODULE) ||
      !CvRegisterModule(MGMTSNAP_USERDB_MODULE)) {
    *error = "a module of the vault server cannot be registered";
    return false;
  }
  if (CvRunProgram(MGMTSNAP_VAULTSVC_PROGRAM, "-RegServer") != 0) {
    *error = "the vault server cannot be registered";
    return false;
  }
  AnswerGlobalGroupsQuestion();
  return true;
}

std::unique_ptr<CvLoggedProcess> VaultServerProcess::Start(const std::string& rootPath, std::string* error,
                                                          bool openVault) {
  auto server = std::make_unique<CvLoggedProcess>(
      MGMTSNAP_VAULTSVC_PROGRAM, std::vector<std::string>{"-foreground", "-apartments", "2", "-datastore", "Main",
                                                          "-datafolder", rootPath + "/Main"});
  if (!server->ReadLinesUntil("has started")) {
    *error = server->Log();
    return nullptr;
  }
  if (!openVault) return server;
  ComPtr<IKSDocumentRepository> repository;
  HRESULT hr = KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository));
  VARIANT now;
  VariantInit(&now);
  // Outside user mode: opening needs no account the server's directory knows.
  if (SUCCEEDED(hr))
    hr = repository->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &now, nullptr, VARIANT_FALSE, nullptr,
                                    2, nullptr);
  if (FAILED(hr)) {
    *error = "the vault Main cannot be opened\n" + server->Log();
    return nullptr;
  }
  repository->CloseRepository(VARIANT_FALSE);
  return server;
}
