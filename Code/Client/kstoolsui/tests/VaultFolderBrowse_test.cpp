// The vault folder browser against the vault server as a real process serving the data store "Main" on this
// computer ("VaultA") of a temporary state root: the tree shows the vault's folders and the chosen one comes back
// as its path; the vault address dialog finds the path of a chosen object. The browser opens the vault in user mode, which needs a caller the vault knows as a user; root
// calls as the system, so under root each test runs again as an account of the state root, in a new process of
// this program on the same state root and server.
#include "Dialogs.h"
#include "TestRegistry.h"

#include <KsToolsUi/KsOpenVault.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <KsTools/KsToolsConnection.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/LoggedProcess.h>
#include <TestSupport/ModuleRegistration.h>
#include <TestSupport/TestAccountIds.h>

#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kstoolsui_test {
namespace {

constexpr char kAsAccount[] = "KSTOOLSUI_TEST_AS_ACCOUNT";
constexpr char16_t kStore[] = u"Drawings";

constexpr CLSID kDocumentRepository = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class VaultFolderBrowse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    if (!std::getenv(kAsAccount)) {
      root_.emplace();
      // The accounts the vault knows as users: the runner, or the account the test runs again as under root.
      std::string accounts = CvWithTestAccountIds("user:second:{0}:{0}:Second:x\ngroup:second:{0}:\n");
      if (geteuid() != 0) {
        accounts += "user:runner:" + std::to_string(geteuid()) + ":" + std::to_string(getegid()) + ":Runner:x\n";
        accounts += "group:runner:" + std::to_string(getegid()) + ":\n";
      }
      std::ofstream(root_->path() + "/accounts") << accounts;
      ASSERT_EQ(0, chmod(root_->path().c_str(), 0711));  // passable by every account, as an installation lays it out
      ASSERT_TRUE(NameThisComputer(u"VaultA"));
      ASSERT_TRUE(CvRegisterModule(KSTOOLSUI_ENGINE_MODULE) && CvRegisterModule(KSTOOLSUI_OBJSRV_MODULE) &&
                  CvRegisterModule(KSTOOLSUI_USERDB_MODULE));
      ASSERT_EQ(0, CvRunProgram(KSTOOLSUI_VAULTSVC_PROGRAM, "-RegServer"));
    }
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    joined_ = true;
    if (!root_) return;
    server_ = std::make_unique<CvLoggedProcess>(
        KSTOOLSUI_VAULTSVC_PROGRAM,
        std::vector<std::string>{"-foreground", "-apartments", "2", "-datastore", "Main", "-datafolder",
                                 root_->path() + "/Main"});
    ASSERT_TRUE(server_->ReadLinesUntil("has started")) << server_->Log();
    ASSERT_NO_FATAL_FAILURE(CreateVault());
    ASSERT_NO_FATAL_FAILURE(MakeFolders());
  }
  void TearDown() override {
    server_.reset();
    if (joined_) CoUninitialize();
  }

  // Under root: runs this test again as an account of the state root and expects it to pass; true when it ran.
  bool RanAsAccount() {
    if (std::getenv(kAsAccount) || geteuid() != 0) return false;
    const uid_t account = CvTestAccountId(0);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0) _exit(126);
      setenv(kAsAccount, "1", 1);
      char self[] = "/proc/self/exe";
      char* argv[] = {self, filter.data(), nullptr};
      execv(self, argv);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test as an account failed; " << server_->Log();
    return true;
  }

  // The data store "Drawings" made through the server, with the document model's schema registered into its vault
  // (in a section of its own); its first repository stamps it with this server's schema version.
  void CreateVault() {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    const std::u16string folder = Utf8ToWide(root_->path() + "/Drawings");
    ASSERT_EQ(S_OK, server->CreateDataStore(BStr(kStore).Get(), BStr(folder + u"/streams").Get(),
                                            BStr(folder + u"/data").Get(), BStr(u"").Get()));
    ComPtr<IDispatch> found, opened, metaStore;
    ComPtr<DKSDataStore> store;
    ComPtr<DKSSection> section;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(kStore).Get(), &found));
    ASSERT_EQ(S_OK, found.As(&store));
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ASSERT_EQ(S_OK, opened.As(&section));
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ASSERT_EQ(S_OK, section->Commit());
  }

  // \Plans\Site and \Reports.
  void MakeFolders() {
    ComPtr<IKSDocumentRepository> repository;
    ASSERT_EQ(S_OK, KsToolsCreateObjectOnComputer(nullptr, kDocumentRepository, IID_IKSDocumentRepository,
                                                  reinterpret_cast<void**>(&repository)));
    VARIANT now;
    VariantInit(&now);
    // Out of user mode: the folders are made whoever runs the test.
    ASSERT_EQ(S_OK, repository->OpenRepository(BStr(kStore).Get(), nullptr, &now, nullptr, VARIANT_FALSE, nullptr,
                                               2, nullptr));
    ComPtr<IDispatch> rootObject;
    ComPtr<IKSFolder> root, plans, site, reports;
    ASSERT_EQ(S_OK, repository->get_Root(&rootObject));
    ASSERT_EQ(S_OK, rootObject.As(&root));
    ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"Plans").Get(), &plans));
    ASSERT_EQ(S_OK, plans->NewFolderWithName(BStr(u"Site").Get(), &site));
    ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"Reports").Get(), &reports));
    // The vault keeps its changes only when nothing of it is held any more.
    reports.Reset();
    site.Reset();
    plans.Reset();
    root.Reset();
    rootObject.Reset();
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  }

  std::optional<CvTempStateRoot> root_;  // none in the process that runs as an account: its parent's
  bool joined_ = false;
  std::unique_ptr<CvLoggedProcess> server_;
};

// The ID text of the object at path in the vault.
std::u16string IdOf(const char16_t* path) {
  KsOpenVault vault;
  BStr id;
  if (SUCCEEDED(vault.Open(nullptr, kStore, nullptr, KsOpenVault::Access::kOutsideUsers)))
    vault.Repository()->PathToID(BStr(path).Get(), &id);
  return BStrText(id.Get());
}

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& name) {
  parent->setExpanded(true);  // a level is read when it is first opened
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == name) return parent->child(i);
  }
  return nullptr;
}

QStringList ChildNames(QTreeWidgetItem* parent) {
  parent->setExpanded(true);
  QStringList names;
  for (int i = 0; i < parent->childCount(); ++i) names << parent->child(i)->text(0);
  return names;
}

TEST_F(VaultFolderBrowse, TheChosenFolderComesBackAsItsPath) {
  if (RanAsAccount()) return;
  QStringList top, below;
  WhenShown<QDialog>([&](QDialog* dialog) {
    auto* tree = Part<QTreeWidget>(dialog, "folders");
    QTreeWidgetItem* root = tree->topLevelItemCount() == 1 ? tree->topLevelItem(0) : nullptr;
    if (root) top = ChildNames(root);
    QTreeWidgetItem* plans = root ? ChildNamed(root, QStringLiteral("Plans")) : nullptr;
    if (plans) below = ChildNames(plans);
    QTreeWidgetItem* site = plans ? ChildNamed(plans, QStringLiteral("Site")) : nullptr;
    if (!site) return dialog->reject();
    tree->setCurrentItem(site);
    dialog->accept();
  });
  BSTR path = SysAllocString(u"\\before");
  EXPECT_TRUE(KsBrowseVaultFolder(nullptr, nullptr, kStore, nullptr, 0, u"Where should it go?", &path));
  EXPECT_EQ((QStringList{"Plans", "Reports"}), top);
  EXPECT_EQ((QStringList{"Site"}), below);
  EXPECT_EQ(u"\\Plans\\Site", BStrText(path));
  SysFreeString(path);
}

TEST_F(VaultFolderBrowse, ACancelOrAMissingDataStoreKeepsThePath) {
  if (RanAsAccount()) return;
  WhenShown<QDialog>([](QDialog* dialog) { dialog->reject(); });
  BSTR path = SysAllocString(u"\\before");
  const BSTR before = path;
  // The steps that ran succeeded: only the choice is missing.
  EXPECT_TRUE(KsBrowseVaultFolder(nullptr, nullptr, kStore, nullptr, 0, nullptr, &path));
  EXPECT_EQ(before, path);
  EXPECT_FALSE(KsBrowseVaultFolder(nullptr, nullptr, nullptr, nullptr, 0, nullptr, &path));
  EXPECT_FALSE(KsBrowseVaultFolder(nullptr, nullptr, u"", nullptr, 0, nullptr, &path));
  EXPECT_FALSE(KsBrowseVaultFolder(nullptr, nullptr, u"Missing", nullptr, 0, nullptr, &path));
  EXPECT_EQ(before, path);
  EXPECT_EQ(u"\\before", BStrText(path));
  SysFreeString(path);
}

// The vault address dialog finds the path of the object whose ID it was given (or that the administrator entered).
TEST_F(VaultFolderBrowse, TheAddressDialogFindsTheChosenObjectsPath) {
  if (RanAsAccount()) return;
  const std::u16string site = IdOf(u"\\Plans\\Site");
  ASSERT_FALSE(site.empty());
  QString shown;
  WhenShown<QDialog>([&](QDialog* dialog) {
    shown = Part<QLineEdit>(dialog, "object")->text();
    dialog->accept();
  });
  BSTR values[] = {SysAllocString(kStore), SysAllocString(site.c_str()), nullptr, nullptr};
  EXPECT_TRUE(KsShowVaultAddressDialog(nullptr, nullptr, nullptr, &values[0], nullptr, &values[3], &values[1],
                                       &values[2], nullptr, nullptr));
  EXPECT_EQ(QString::fromStdU16String(site), shown);
  EXPECT_EQ(site, BStrText(values[1]));
  EXPECT_EQ(u"\\Plans\\Site", BStrText(values[2]));
  EXPECT_EQ(u"Drawings", BStrText(values[3]));  // the address as the pickers show it
  for (BSTR value : values) SysFreeString(value);
}

// Opening a data store the server lacks fails, as a user or as the manager, and holds no repository.
TEST_F(VaultFolderBrowse, OpeningAMissingDataStoreFailsAndHoldsNothing) {
  if (RanAsAccount()) return;
  for (KsOpenVault::Access access : {KsOpenVault::Access::kUser, KsOpenVault::Access::kOutsideUsers}) {
    KsOpenVault vault;
    EXPECT_TRUE(FAILED(vault.Open(nullptr, u"Missing", nullptr, access)));
    EXPECT_EQ(nullptr, vault.Repository());
  }
}

}  // namespace
}  // namespace kstoolsui_test
