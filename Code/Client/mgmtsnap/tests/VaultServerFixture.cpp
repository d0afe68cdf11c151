#include "VaultServerFixture.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

bool RegisterModule(const char* path) {
  HMODULE module = LoadLibraryW(Utf8ToWide(path).c_str());
  if (!module) return false;
  auto registerServer =
      reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  return registerServer && registerServer() == S_OK;
}

int RunProgram(const char* program, const char* argument) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void VaultServerTest::SetUp() {
  SnapinTest::SetUp();
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(RegisterModule(MGMTSNAP_ENGINE_MODULE) && RegisterModule(MGMTSNAP_OBJSRV_MODULE) &&
              RegisterModule(MGMTSNAP_USERDB_MODULE));
  ASSERT_EQ(0, RunProgram(MGMTSNAP_VAULTSVC_PROGRAM, "-RegServer"));
  // Asked once per server otherwise; these tests answer it beforehand.
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"OML", &key));
  const DWORD zero = 0;
  RegSetValueExW(key, u"BrowseForGlobalGroups", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  RegCloseKey(key);
}

void VaultServerTest::TearDown() {
  server_.reset();
  SnapinTest::TearDown();
}

void VaultServerTest::StartServer() {
  server_ = std::make_unique<CvLoggedProcess>(
      MGMTSNAP_VAULTSVC_PROGRAM, std::vector<std::string>{"-foreground", "-apartments", "2", "-datastore", "Main",
                                                          "-datafolder", root_->path() + "/Main"});
  ASSERT_TRUE(server_->ReadLinesUntil("has started")) << server_->Log();
  // A new data store is listed once its vault has been opened: it is at the server's version from then on.
  ComPtr<IKSDocumentRepository> repository;
  ASSERT_EQ(S_OK, KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                                reinterpret_cast<void**>(&repository)));
  VARIANT now;
  VariantInit(&now);
  // Outside user mode: opening needs no account the server's directory knows.
  ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &now, nullptr, VARIANT_FALSE,
                                             nullptr, 2, nullptr));
  EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
}

QTreeWidgetItem* VaultServerTest::SelectBelowRoot(ConsoleWindow& console, const QStringList& path) {
  QTreeWidgetItem* item = RootItem(console);
  if (!item) return nullptr;
  item->setExpanded(true);
  for (const QString& name : path) {
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < item->childCount() && !found; ++i)
      if (item->child(i)->text(0) == name) found = item->child(i);
    if (!found) return nullptr;
    found->setExpanded(true);
    item = found;
  }
  console.scopeTree()->setCurrentItem(item);
  return item;
}
