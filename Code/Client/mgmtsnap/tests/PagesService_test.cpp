// The Service page against the platform's service manager on the test's state root, with a small service program
// of the tools library's tests.
#include "SnapinFixture.h"
#include "PageTest.h"
#include "ServiceManagerRun.h"

#include "PageCreators.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsUtilities.h>
#include <Services/Services.h>
#include <TestSupport/LoggedProcess.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Base/Utf.h>

#include <QLabel>
#include <QWidget>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

enum : int { kDisplayName = 808, kServiceName = 809, kPath = 811, kStatus = 812, kStartType = 814, kHide = 1149 };

class ServicePageTest : public PageTest<SnapinTest> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(services_.Start());
  }
  void TearDown() override {
    page_ = PageHandle();
    services_.Stop();
    PageTest::TearDown();
  }

  void Create(const char16_t* name, DWORD startType, const char16_t* displayName = u"Page Service") {
    const std::u16string command = Utf8ToWide(std::string(MGMTSNAP_TEST_SERVICE) + " normal");
    SC_HANDLE service = CreateServiceW(services_.handle(), name, displayName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(nullptr, service) << GetLastError();
    CloseServiceHandle(service);
  }
  // The page of service, made and filled as the sheet does.
  CcPropertyPage* Open(const char16_t* service) {
    return Show(KsCreateServicePage(nullptr, service, nullptr, 0, false));
  }
  QUERY_SERVICE_CONFIGW* Configuration(const char16_t* name) {
    SC_HANDLE service = OpenServiceW(services_.handle(), name, SERVICE_QUERY_CONFIG);
    DWORD needed = 0;
    config_.resize(4096);
    const BOOL read = QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config_.data()),
                                          static_cast<DWORD>(config_.size()), &needed);
    CloseServiceHandle(service);
    return read ? reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config_.data()) : nullptr;
  }

  ServiceManagerRun services_;
  std::vector<BYTE> config_;
};

TEST_F(ServicePageTest, ThePageShowsTheServiceWithoutMarkingItselfChanged) {
  ASSERT_NO_FATAL_FAILURE(Create(u"PageSvc", SERVICE_DEMAND_START));
  ASSERT_TRUE(Open(u"PageSvc"));
  EXPECT_EQ(u"PageSvc", Text(kServiceName));
  EXPECT_EQ(u"Page Service", Text(kDisplayName));
  EXPECT_NE(std::u16string::npos, Text(kPath).find(u"kstools_test_service"));
  EXPECT_EQ(1, SendDlgItemMessageW(Page()->handle(), kStartType, CB_GETCURSEL, 0, 0));
  EXPECT_EQ(u"Stopped", Text(kStatus));
  EXPECT_TRUE(CcDialog::WidgetOf(GetDlgItem(Page()->handle(), kHide))->isHidden());
  EXPECT_FALSE(Page()->IsModified());

  // Start acts at once and the page shows the new state.
  Page()->dialog()->sendCommand(32790, BN_CLICKED, nullptr);
  DWORD state = 0;
  ASSERT_EQ(S_OK, KsToolsGetServiceState(nullptr, u"PageSvc", &state));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), state);
  EXPECT_EQ(u"Running", Text(kStatus));
  Page()->dialog()->sendCommand(32791, BN_CLICKED, nullptr);
  EXPECT_TRUE(shown_.empty());
}

// A label that names a field shows only with its field: each visible one has a visible control beside or below it.
TEST_F(ServicePageTest, NoLabelShowsWithoutItsField) {
  ASSERT_NO_FATAL_FAILURE(Create(u"PageSvc", SERVICE_DEMAND_START));
  ASSERT_TRUE(Open(u"PageSvc"));
  QWidget* dialog = Page()->dialog();
  const QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QLabel* label : dialog->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->isHidden() || !label->text().endsWith(u':')) continue;
    SCOPED_TRACE(label->text().toStdString());
    const QRect band(0, label->y() - 8, dialog->width(), label->height() + 30);
    const bool field = std::any_of(controls.begin(), controls.end(), [&](const QWidget* control) {
      const auto* other = qobject_cast<const QLabel*>(control);
      const bool isField = !other || !other->text().endsWith(u':');  // a text field is a label too
      return control != label && isField && !control->isHidden() && band.intersects(control->geometry());
    });
    EXPECT_TRUE(field);
  }
}

TEST_F(ServicePageTest, ApplyWritesTheChosenStartTypeAndANewDisplayNameOnly) {
  struct Case {
    DWORD created;
    int selected;  // -1: left as shown
    bool typeLowerCase;  // else the name is cleared
    DWORD startType;
    bool renamed;
  } cases[] = {
      {SERVICE_DEMAND_START, -1, false, SERVICE_DEMAND_START, false},
      {SERVICE_DEMAND_START, 0, false, SERVICE_AUTO_START, false},
      {SERVICE_AUTO_START, 2, true, SERVICE_DISABLED, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::u16string name = u"PageSvc" + std::u16string(1, u'0' + n);
    const std::u16string display = u"Page Service " + std::u16string(1, u'0' + n++);
    const std::u16string lower = QString::fromStdU16String(display).toLower().toStdU16String();
    ASSERT_NO_FATAL_FAILURE(Create(name.c_str(), c.created, display.c_str()));
    ASSERT_TRUE(Open(name.c_str()));
    EXPECT_EQ(static_cast<int>(c.created) - 2, SendDlgItemMessageW(Page()->handle(), kStartType, CB_GETCURSEL, 0, 0));
    if (c.selected >= 0) {
      SendDlgItemMessageW(Page()->handle(), kStartType, CB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
      Page()->dialog()->sendCommand(kStartType, CBN_SELCHANGE, nullptr);
    }
    SetDlgItemTextW(Page()->handle(), kDisplayName, c.typeLowerCase ? lower.c_str() : u"");
    EXPECT_TRUE(Page()->IsModified());
    EXPECT_EQ(S_OK, page_->Apply());
    QUERY_SERVICE_CONFIGW* config = Configuration(name.c_str());
    ASSERT_TRUE(config);
    EXPECT_EQ(c.startType, config->dwStartType);
    EXPECT_EQ(c.renamed ? lower : display, config->lpDisplayName);
    EXPECT_EQ(c.renamed ? lower : display, Text(kDisplayName));
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(ServicePageTest, APageWithoutAServiceShowsNotAvailableAndWritesNothing) {
  for (const char16_t* service : {static_cast<const char16_t*>(nullptr), u"NoSuchService"}) {
    ASSERT_TRUE(Open(service));
    EXPECT_EQ(u"Not available", Text(kStatus));
    EXPECT_EQ(u"", Text(kPath));
    EXPECT_EQ(S_OK, page_->Apply());
  }
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
