// The Advanced Features page of a vault against a running vault server: the connection strings it writes are read
// back through the tools library, their passwords never shown.
#include "VaultServerFixture.h"
#include "PageTest.h"

#include "AdvancedFeaturesPage.h"
#include "PageCreators.h"
#include "PasswordMask.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsParameters.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : int {
  kAssetManagement = 765,
  kPublisher = 766,
  kAudit = 1092,
  kNotifications = 1093,
  kPackages = 1133,
  kRepository = 1149,
};
constexpr LONG kGroups = 6;

class AdvancedFeaturesPageTest : public PageTest<VaultServerTest> {
 protected:
  HWND Open() {
    CcPropertyPage* page = Show(KsCreateAdvancedFeaturesPage(nullptr, u"Main", u"Main", nullptr, 0, false));
    return page ? page->handle() : nullptr;
  }
  void Type(int id, const std::u16string& text) {
    auto* page = static_cast<AdvancedFeaturesPage*>(page_.Get());
    SetDlgItemTextW(page->handle(), id, text.c_str());
    page->dialog()->sendCommand(id, EN_CHANGE, nullptr);
  }
  // The server's audit and notification settings, written the way the page writes them.
  void Store(LONG audit, const std::u16string& auditText, const std::u16string& notificationsText) {
    VariantValue parameters;
    ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kGroups, nullptr));
    KsToolsSetServiceParameter(parameters.Ptr(), u"EnableAudit", 4, &audit);
    KsToolsSetServiceParameter(parameters.Ptr(), u"AuditConnectionString", 1, auditText.c_str());
    KsToolsSetServiceParameter(parameters.Ptr(), u"NotificationsConnectionString", 1, notificationsText.c_str());
    ASSERT_EQ(S_OK, KsToolsSetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kGroups, nullptr));
  }
  struct Stored {
    LONG audit = -1;
    std::u16string auditText, notificationsText;
  };
  Stored Read() {
    Stored stored;
    VariantValue parameters;
    EXPECT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kGroups, nullptr));
    LONG type = 0;
    void* value = nullptr;
    if (KsToolsGetNamedServiceParameter(parameters.Ptr(), u"EnableAudit", &type, &value, nullptr) == 0 && value)
      stored.audit = *static_cast<LONG*>(value);
    for (auto [name, text] : {std::pair{u"AuditConnectionString", &stored.auditText},
                              std::pair{u"NotificationsConnectionString", &stored.notificationsText}}) {
      if (KsToolsGetNamedServiceParameter(parameters.Ptr(), name, &type, &value, nullptr) == 0 && value)
        *text = std::u16string(static_cast<BSTR>(value), SysStringLen(static_cast<BSTR>(value)));
    }
    return stored;
  }
};

// Each string keeps its own password: one left masked is written with the password the server held, one typed
// over the mask (stars included) is written as typed; the audit switch follows the audit string alone.
TEST_F(AdvancedFeaturesPageTest, EachConnectionStringIsWrittenWithItsOwnOrTheTypedPassword) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Store(1, u"Provider=A;Data Source=audit;Password=first", u"Provider=B;Password=second"));
  HWND page = Open();
  ASSERT_TRUE(page);
  const std::u16string audit = Text(kAudit), notifications = Text(kNotifications);
  EXPECT_EQ(std::u16string::npos, audit.find(u"first")) << QString::fromStdU16String(audit).toStdString();
  EXPECT_EQ(std::u16string::npos, notifications.find(u"second"));
  EXPECT_NE(std::u16string::npos, audit.find(PasswordMask::Mask()));

  Type(kAudit, u"  " + audit + u"  ");
  Type(kNotifications, u"Provider=B;Password=new*pass");
  EXPECT_EQ(S_OK, page_->Apply());
  Stored stored = Read();
  EXPECT_EQ(1, stored.audit);
  EXPECT_EQ(u"Provider=A;Data Source=audit;Password=first", stored.auditText);
  EXPECT_EQ(u"Provider=B;Password=new*pass", stored.notificationsText);
  EXPECT_TRUE(shown_.empty());
  // The page shows again what the server now holds, masked.
  EXPECT_EQ(std::u16string::npos, Text(kNotifications).find(u"new*pass"));

  Type(kAudit, u"");
  EXPECT_EQ(S_OK, page_->Apply());
  stored = Read();
  EXPECT_EQ(0, stored.audit);
  EXPECT_EQ(u"", stored.auditText);
  EXPECT_EQ(u"Provider=B;Password=new*pass", stored.notificationsText);
}

// No extension is installed here: their switches stay disabled and nothing pretends to register them. A data
// store the server does not hold gives no page.
TEST_F(AdvancedFeaturesPageTest, ExtensionsThatAreNotInstalledLeaveTheirSwitchesDisabled) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  EXPECT_FALSE(KsCreateAdvancedFeaturesPage(nullptr, u"Missing", u"Missing", nullptr, 0, false));
  HWND page = Open();
  ASSERT_TRUE(page);
  for (int id : {kAssetManagement, kPublisher, kPackages}) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    EXPECT_NE(BST_CHECKED, IsDlgButtonChecked(page, id)) << id;
  }
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRepository)));
  EXPECT_EQ(S_OK, page_->Apply());
  EXPECT_TRUE(shown_.empty());
}


}  // namespace
