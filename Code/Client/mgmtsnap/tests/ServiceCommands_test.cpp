// Start, stop and restart of a service with the services that depend on it, under the platform's service manager
// on the test's state root.
#include "SnapinFixture.h"
#include "ServiceManagerRun.h"

#include "DependentServicesDialog.h"
#include "MgmtsnapResIds.h"
#include "ServiceCommands.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsUtilities.h>
#include <Services/Services.h>
#include <TestSupport/LoggedProcess.h>

#include <Base/Utf.h>
#include <Ccl/DialogApi.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class ServiceCommandsTest : public SnapinTest {
 protected:
  void SetUp() override {
    SnapinTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(services_.Start());
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT) {
      asked_.push_back(QString::fromUtf16(text.GetString()).toStdString());
      return kIdOk;
    });
    DependentServicesDialog::SetAnswer([this](bool restart, const std::vector<CString>& names) {
      std::string shown = restart ? "restart:" : "stop:";
      for (const CString& name : names) shown += " " + QString::fromUtf16(name.GetString()).toStdString();
      asked_.push_back(shown);
      return answer_ == kIdYes;
    });
  }
  void TearDown() override {
    SnapinMessageBox::SetAnswer(nullptr);
    DependentServicesDialog::SetAnswer(nullptr);
    services_.Stop();
    SnapinTest::TearDown();
  }

  void Create(const std::u16string& name, const std::u16string& dependsOn = u"") {
    const std::u16string command = Utf8ToWide(std::string(MGMTSNAP_TEST_SERVICE) + " normal");
    std::u16string dependencies = dependsOn;
    dependencies.push_back(u'\0');
    SC_HANDLE service = CreateServiceW(services_.handle(), name.c_str(), nullptr, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                       dependsOn.empty() ? nullptr : dependencies.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, service) << GetLastError();
    CloseServiceHandle(service);
  }
  DWORD State(const char16_t* name) {
    DWORD state = 0;
    KsToolsGetServiceState(nullptr, name, &state);
    return state;
  }
  DWORD ProcessId(const char16_t* name) {
    SC_HANDLE service = OpenServiceW(services_.handle(), name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status, &needed);
    CloseServiceHandle(service);
    return status.dwProcessId;
  }
  HRESULT Command(LONG command, const char16_t* service) {
    bool handled = false;
    const HRESULT hr = ServiceCommands::Run(command, &handled, nullptr, nullptr, service);
    EXPECT_TRUE(handled);
    return hr;
  }

  ServiceManagerRun services_;
  std::vector<std::string> asked_;
  int answer_ = kIdYes;
};

TEST_F(ServiceCommandsTest, StartAndStopAServiceAndKeepItsDependentsWhenTheUserSaysNo) {
  ASSERT_NO_FATAL_FAILURE(Create(u"DAV_Service"));
  ASSERT_NO_FATAL_FAILURE(Create(u"Indexer", u"DAV_Service"));
  ASSERT_NO_FATAL_FAILURE(Create(u"W3SVC"));
  ASSERT_EQ(S_OK, Command(kCmdStartService, u"DAV_Service"));
  ASSERT_EQ(S_OK, Command(kCmdStartService, u"Indexer"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State(u"Indexer"));

  // Declining to stop the dependents leaves everything running and says nothing more.
  answer_ = kIdNo;
  EXPECT_EQ(E_ABORT, Command(kCmdStopService, u"DAV_Service"));
  ASSERT_EQ(1u, asked_.size());
  EXPECT_EQ("stop: Indexer", asked_[0]);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State(u"DAV_Service"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State(u"Indexer"));

  // A service without dependents stops without a question.
  EXPECT_EQ(S_OK, Command(kCmdStartService, u"W3SVC"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State(u"W3SVC"));
  EXPECT_EQ(S_OK, Command(kCmdStopService, u"W3SVC"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), State(u"W3SVC"));
  EXPECT_EQ(1u, asked_.size()) << asked_.back();
}

TEST_F(ServiceCommandsTest, RestartStopsTheDependentsFirstAndStartsAllAgain) {
  ASSERT_NO_FATAL_FAILURE(Create(u"DAV_Service"));
  ASSERT_NO_FATAL_FAILURE(Create(u"Indexer", u"DAV_Service"));
  ASSERT_NO_FATAL_FAILURE(Create(u"Mailer", u"DAV_Service"));
  for (const char16_t* name : {u"DAV_Service", u"Indexer", u"Mailer"}) ASSERT_EQ(S_OK, Command(kCmdStartService, name));
  std::vector<DWORD> before;
  for (const char16_t* name : {u"DAV_Service", u"Indexer", u"Mailer"}) before.push_back(ProcessId(name));

  EXPECT_EQ(S_OK, Command(kCmdRestartService, u"DAV_Service"));
  ASSERT_EQ(1u, asked_.size()) << asked_.back();
  EXPECT_EQ(0u, asked_[0].find("restart: ")) << asked_[0];
  EXPECT_NE(std::string::npos, asked_[0].find("Indexer")) << asked_[0];
  EXPECT_NE(std::string::npos, asked_[0].find("Mailer")) << asked_[0];
  int index = 0;
  for (const char16_t* name : {u"DAV_Service", u"Indexer", u"Mailer"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), State(name));
    // Each runs in a new process: it was stopped and started again.
    EXPECT_NE(before[index++], ProcessId(name));
  }
}

TEST(DependentServicesDialog, ListsTheDependentsAndAnswersYesOrNo) {
  CvTempStateRoot root;  // what the dialogs read and write goes to a root of the test's own
  for (int button : {IDOK, IDCANCEL}) {
    QTimer::singleShot(0, [button] {
      auto* dialog = dynamic_cast<CcDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, dialog);
      EXPECT_EQ(2, SendDlgItemMessageW(dialog->handle(), DependentServicesDialog::kListId, LB_GETCOUNT, 0, 0));
      EXPECT_EQ(QStringLiteral("Restart Other Services"), dialog->windowTitle());
      dialog->sendCommand(button, BN_CLICKED, nullptr);
    });
    EXPECT_EQ(button == IDOK, DependentServicesDialog::Ask(true, nullptr, {CString(u"Indexer"), CString(u"Mailer")}));
  }
}

// The failure is the command's result; without a console there is no window to say it over, so nothing is shown.
TEST_F(ServiceCommandsTest, AServiceThatCannotBeStartedIsReported) {
  EXPECT_TRUE(FAILED(Command(kCmdStartService, u"NoSuchService")));
  EXPECT_TRUE(asked_.empty()) << asked_[0];
  bool handled = true;
  EXPECT_EQ(S_OK, ServiceCommands::Run(kCmdNewVault, &handled, nullptr, nullptr, u"DAV_Service"));
  EXPECT_FALSE(handled);
}

}  // namespace
