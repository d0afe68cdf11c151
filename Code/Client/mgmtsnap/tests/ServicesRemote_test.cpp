// The service commands and the Service page against another computer: that computer ("VaultB", a state root of
// its own with its vault server listening on a loopback address) runs its own service manager with a small service
// program registered under the vault server's and the file service's names; this computer runs none. Every start,
// stop and setting reaches that computer's manager over the transport with the login stored for it; an account
// that is none of its administrators is refused with the manager's own code.
#include "VaultServerFixture.h"
#include "PageTest.h"
#include "ServiceManagerRun.h"
#include "VaultComputers.h"

#include "DependentServicesDialog.h"
#include "MgmtsnapResIds.h"
#include "PageCreators.h"
#include "ServiceCommands.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomServer.h>
#include <Services/Services.h>

#include <Base/Utf.h>
#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogApi.h>
#include <Com/ComPtr.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char16_t kOther[] = u"VaultB";

// What VaultB's own manager says of a service, asked there (not through the code under test).
struct Seen {
  DWORD state = 0;
  DWORD processId = 0;
  DWORD startType = 0;
  std::u16string displayName;
};

class ServicesRemoteTest : public PageTest<VaultServerTest> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    other_ = std::make_unique<kstools_test::OtherComputer>(root_->path(), "pw");
    ASSERT_TRUE(other_->ok()) << other_->Log();
    ASSERT_TRUE(other_->OnThisComputer([this] {
      StartServices();
      return !::testing::Test::HasFatalFailure();
    }));
    ASSERT_TRUE(kstools_test::StoreCredentials(kOther, u"dave", u"pw"));
    DependentServicesDialog::SetAnswer([this](bool restart, const std::vector<CString>& names) {
      std::string shown = restart ? "restart:" : "stop:";
      for (const CString& name : names) shown += " " + QString::fromUtf16(name.GetString()).toStdString();
      asked_.push_back(shown);
      return true;
    });
  }
  void TearDown() override {
    DependentServicesDialog::SetAnswer(nullptr);
    page_ = PageHandle();
    if (other_) other_->OnThisComputer([this] {
      services_.Stop();
      return true;
    });
    other_.reset();
    PageTest::TearDown();
  }

  // On VaultB: its manager, the vault server's service and the file service that depends on it.
  void StartServices() {
    ASSERT_NO_FATAL_FAILURE(services_.Start());
    const std::u16string command = Utf8ToWide(std::string(MGMTSNAP_TEST_SERVICE) + " normal");
    const std::u16string dependencies(u"DAV_Service\0", 13);
    for (const auto& [name, display, depends] :
         {std::tuple{u"DAV_Service", u"Vault Server of B", static_cast<const char16_t*>(nullptr)},
          std::tuple{u"ksfssvc", u"Vault File Service of B", dependencies.c_str()}}) {
      SC_HANDLE service = CreateServiceW(services_.handle(), name, display, SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                         command.c_str(), nullptr, nullptr, depends, nullptr, nullptr);
      ASSERT_NE(nullptr, service) << GetLastError();
      CloseServiceHandle(service);
    }
  }

  Seen OnVaultB(const char16_t* name) {
    Seen seen;
    other_->OnThisComputer([&] {
      SC_HANDLE service = OpenServiceW(services_.handle(), name, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
      SERVICE_STATUS_PROCESS status{};
      DWORD needed = 0;
      QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                           &needed);
      std::vector<BYTE> block(4096);
      auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
      if (QueryServiceConfigW(service, config, static_cast<DWORD>(block.size()), &needed)) {
        seen.startType = config->dwStartType;
        seen.displayName = config->lpDisplayName;
      }
      CloseServiceHandle(service);
      seen.state = status.dwCurrentState;
      seen.processId = status.dwProcessId;
      return true;
    });
    return seen;
  }

  HRESULT Command(LONG command, const char16_t* service) {
    bool handled = false;
    const HRESULT hr = ServiceCommands::Run(command, &handled, nullptr, kOther, service);
    EXPECT_TRUE(handled);
    return hr;
  }

  std::unique_ptr<kstools_test::OtherComputer> other_;
  ServiceManagerRun services_;
  std::vector<std::string> asked_;
};

TEST_F(ServicesRemoteTest, CommandsStartStopAndRestartTheOtherComputersServicesWithTheirDependents) {
  struct Step {
    const char* what;
    LONG command;
    const char16_t* service;
    DWORD server, fileService;  // their states on VaultB afterwards
    const char* asked;          // the question about the dependents; null: none
  };
  const Step steps[] = {
      {"start the vault server", kCmdStartService, u"DAV_Service", SERVICE_RUNNING, SERVICE_STOPPED, nullptr},
      {"start the file service", kCmdStartService, u"ksfssvc", SERVICE_RUNNING, SERVICE_RUNNING, nullptr},
      {"restart the vault server", kCmdRestartService, u"DAV_Service", SERVICE_RUNNING, SERVICE_RUNNING,
       "restart: Vault File Service of B"},
      {"stop the vault server", kCmdStopService, u"DAV_Service", SERVICE_STOPPED, SERVICE_STOPPED,
       "stop: Vault File Service of B"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    asked_.clear();
    shown_.clear();
    const DWORD before = OnVaultB(u"ksfssvc").processId;
    EXPECT_EQ(S_OK, Command(step.command, step.service)) << (shown_.empty() ? "" : shown_[0]);
    EXPECT_EQ(step.server, OnVaultB(u"DAV_Service").state);
    EXPECT_EQ(step.fileService, OnVaultB(u"ksfssvc").state);
    EXPECT_EQ(step.asked ? std::vector<std::string>{step.asked} : std::vector<std::string>{}, asked_);
    // A restart runs the dependent in a new process: it was stopped and started again there.
    if (step.command == kCmdRestartService) EXPECT_NE(before, OnVaultB(u"ksfssvc").processId);
  }
  // This computer has no manager that could have done any of it.
  DWORD state = 0;
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), KsToolsGetServiceState(nullptr, u"DAV_Service", &state));

  // An account of VaultB that is none of its administrators is refused there: the refusal is the command's result
  // (without a console there is no window to say it over, so nothing is shown).
  ASSERT_TRUE(kstools_test::StoreCredentials(kOther, u"alice", u"pw"));
  shown_.clear();
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Command(kCmdStartService, u"DAV_Service"));
  EXPECT_TRUE(shown_.empty()) << shown_[0];
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), OnVaultB(u"DAV_Service").state);
}

TEST_F(ServicesRemoteTest, TheServicePageShowsAndWritesTheOtherComputersServiceAndServerSwitch) {
  enum : int { kDisplayName = 808, kPath = 811, kStatus = 812, kStartType = 814, kHide = 1149, kStart = 32790 };
  // dave manages that computer's vault server, as its administrator configures it there.
  ASSERT_TRUE(other_->NameServerManager(u"dave"));
  ComPtr<DKSServer> connected;
  ComPtr<DKSServer6> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(kOther, &connected)) << other_->Log();
  ASSERT_EQ(S_OK, connected.As(&server));
  ASSERT_EQ(S_OK, server->put_HideVaultIfUserHasNoAccess(VARIANT_TRUE));

  CcPropertyPage* page = Show(KsCreateServicePage(kOther, u"DAV_Service", nullptr, 0, false));
  ASSERT_TRUE(page);
  EXPECT_EQ(u"Vault Server of B", Text(kDisplayName));
  EXPECT_NE(std::u16string::npos, Text(kPath).find(u"kstools_test_service"));
  EXPECT_EQ(1, SendDlgItemMessageW(page->handle(), kStartType, CB_GETCURSEL, 0, 0));
  EXPECT_EQ(u"Stopped", Text(kStatus));
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(page->handle(), kHide));
  EXPECT_FALSE(page->IsModified());

  // Start acts at once there.
  page->dialog()->sendCommand(kStart, BN_CLICKED, nullptr);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), OnVaultB(u"DAV_Service").state);
  EXPECT_EQ(u"Running", Text(kStatus));

  // Apply writes the start type, the display name and the server's switch there.
  SendDlgItemMessageW(page->handle(), kStartType, CB_SETCURSEL, 0, 0);
  page->dialog()->sendCommand(kStartType, CBN_SELCHANGE, nullptr);
  SetDlgItemTextW(page->handle(), kDisplayName, u"Vault Server of VaultB");
  CheckDlgButton(page->handle(), kHide, BST_UNCHECKED);
  page->dialog()->sendCommand(kHide, BN_CLICKED, nullptr);
  EXPECT_EQ(S_OK, page_->Apply()) << (shown_.empty() ? "" : shown_[0]);
  const Seen seen = OnVaultB(u"DAV_Service");
  EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), seen.startType);
  EXPECT_EQ(u"Vault Server of VaultB", seen.displayName);
  VARIANT_BOOL hide = VARIANT_TRUE;
  ASSERT_EQ(S_OK, server->get_HideVaultIfUserHasNoAccess(&hide));
  EXPECT_FALSE(hide);
  EXPECT_TRUE(shown_.empty()) << shown_[0];

  // An account of VaultB that is none of its administrators is told the change was refused; the page stays open
  // with what was typed, and nothing changes there.
  ASSERT_TRUE(kstools_test::StoreCredentials(kOther, u"alice", u"pw"));
  SetDlgItemTextW(page->handle(), kDisplayName, u"Renamed by Alice");
  EXPECT_EQ(S_FALSE, page_->Apply());
  EXPECT_EQ(1u, shown_.size());
  EXPECT_EQ(u"Renamed by Alice", Text(kDisplayName));
  EXPECT_EQ(u"Vault Server of VaultB", OnVaultB(u"DAV_Service").displayName);
}

}  // namespace
