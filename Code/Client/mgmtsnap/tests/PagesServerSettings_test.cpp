// The vault server's Settings page against a running vault server: what apply writes is read back from the
// server and the registry, and the secrets never show in a control.
#include "VaultServerFixture.h"
#include "PageTest.h"

#include "MailParameterGrid.h"
#include "MailParameters.h"
#include "MailServerProperties.h"
#include "PageCreators.h"
#include "ServerSettingsPage.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcStaticLabel.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <TestSupport/TestComputer.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : int { kTaskServer = 820, kEnterprise = 824, kMail = 1092, kUseForUsers = 1146 };

std::string Narrow(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

class ServerSettingsPageTest : public PageTest<VaultServerTest> {
 protected:
  ServerSettingsPage* Open(const char16_t* computer = nullptr) {
    return static_cast<ServerSettingsPage*>(Show(KsCreateServerSettingsPage(computer, nullptr, 0, false)));
  }
  void Type(int id, const char16_t* text) {
    SetDlgItemTextW(static_cast<ServerSettingsPage*>(page_.Get())->handle(), id, text);
  }
  ComPtr<DKSServer6> Server() {
    ComPtr<DKSServer> server;
    ComPtr<DKSServer6> face;
    EXPECT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    if (server) EXPECT_EQ(S_OK, server.As(&face));
    return face;
  }
  std::u16string StoredMail() {
    BStr text;
    EXPECT_EQ(S_OK, Server()->get_ServerMailParameters(&text));
    return std::u16string(text.View());
  }
};

TEST_F(ServerSettingsPageTest, SecretsRoundTripThroughTheServerWithoutShowingInTheControls) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::u16string password = u"s;cr*t\"x";
  ServerSettingsPage* page = Open();
  EXPECT_EQ(u"", Text(kMail));

  // The editor gets the password typed into its grid; the page shows only the mask.
  QTimer::singleShot(0, [&] {
    auto* editor = dynamic_cast<MailServerProperties*>(QApplication::activeModalWidget());
    ASSERT_TRUE(editor);
    editor->grid()->Row(QStringLiteral("Host"))->setData(1, Qt::EditRole, QStringLiteral("smtp.example.com"));
    editor->grid()->Row(QStringLiteral("Password"))->setData(1, Qt::EditRole, QString::fromStdU16String(password));
    editor->sendCommand(1, BN_CLICKED, nullptr);
  });
  page->EditMailParameters();
  EXPECT_EQ(std::u16string::npos, Text(kMail).find(u"cr*t"));
  Type(kEnterprise, u"SERVER=es01;PASSWORD=\"pa;ss*\"");
  CheckDlgButton(page->handle(), kUseForUsers, BST_CHECKED);
  page->dialog()->sendCommand(kUseForUsers, BN_CLICKED, nullptr);
  ASSERT_EQ(S_OK, page_->Apply()) << (shown_.empty() ? "" : shown_[0]);
  EXPECT_EQ(Narrow(password), Narrow(MailParameters::ValueOf(StoredMail(), u"Password")));
  EXPECT_EQ("smtp.example.com", Narrow(MailParameters::ValueOf(StoredMail(), u"Host")));
  BStr address;
  ASSERT_EQ(S_OK, Server()->get_EnterpriseServerAddress(&address));
  EXPECT_EQ("SERVER=es01;PASSWORD=\"pa;ss*\"", Narrow(std::u16string(address.View())));
  VARIANT_BOOL users = VARIANT_FALSE;
  EXPECT_EQ(S_OK, Server()->get_UseEnterpriseServicesForUserManagement(&users));
  EXPECT_TRUE(users);
  // The address with a password is kept protected, not as text.
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, TRUE, u"Server", &key));
  DWORD type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"EnterpriseServerAddress", nullptr, &type, nullptr, nullptr));
  EXPECT_NE(static_cast<DWORD>(REG_SZ), type);
  RegCloseKey(key);

  // A page opened again shows masks; the untouched masks keep the secrets, a password typed in clear replaces it.
  page = Open();
  EXPECT_EQ(std::u16string::npos, Text(kMail).find(u"cr*t"));
  EXPECT_EQ(u"SERVER=es01;PASSWORD=********", Text(kEnterprise));
  EXPECT_TRUE(IsDlgButtonChecked(page->handle(), kUseForUsers));
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ(Narrow(password), Narrow(MailParameters::ValueOf(StoredMail(), u"Password")));
  ASSERT_EQ(S_OK, Server()->get_EnterpriseServerAddress(&address));
  EXPECT_EQ("SERVER=es01;PASSWORD=\"pa;ss*\"", Narrow(std::u16string(address.View())));
  Type(kMail, u"Host=smtp.example.com;Password=n*w;");
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ("n*w", Narrow(MailParameters::ValueOf(StoredMail(), u"Password")));

  // An empty Task Server field leaves the setting alone; a computer without a Task Server is refused.
  Type(kTaskServer, u"");
  EXPECT_EQ(S_OK, page_->Apply());
  Type(kTaskServer, u"127.0.0.1");
  EXPECT_EQ(S_FALSE, page_->Apply());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_NE(std::string::npos, shown_[0].find("Task Server is not available")) << shown_[0];
  BStr machine;
  EXPECT_EQ(S_FALSE, KsToolsGetTaskServerMachine(nullptr, &machine, nullptr));
}

// Without a server nothing can be written: the page says so and keeps the sheet open.
// The mail server's label shows its text and, clicked, opens the mail server editor; the restart note shows its text.
TEST_F(ServerSettingsPageTest, TheMailLabelOpensTheMailServerEditor) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ServerSettingsPage* page = Open();
  ASSERT_NE(nullptr, page);
  auto* note = dynamic_cast<CcStaticLabel*>(page->dialog()->item(1148));
  ASSERT_NE(nullptr, note);
  EXPECT_EQ(QStringLiteral("Restart the DAV Server service to effect changes to these options."), note->text());
  auto* link = dynamic_cast<CcStaticLabel*>(page->dialog()->item(1138));
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(QStringLiteral("SMTP parameters:"), link->text());
  bool opened = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    opened = dynamic_cast<MailServerProperties*>(modal) != nullptr;
    if (modal) modal->close();
  });
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_TRUE(opened);
}

TEST_F(ServerSettingsPageTest, AServerThatCannotBeReachedKeepsThePageOpen) {
  // A computer whose address answers nothing.
  ASSERT_TRUE(CvSetMachineString(u"SOFTWARE\\Corvana\\Computers\\Silent", u"Endpoint", "127.0.0.3:1"));
  ServerSettingsPage* page = Open(u"Silent");
  EXPECT_EQ(u"", Text(kMail));
  Type(kMail, u"Host=smtp.example.com;");
  EXPECT_EQ(S_FALSE, page_->Apply());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_EQ(0u, shown_[0].find("Unable to change the vault server's settings")) << shown_[0];
  EXPECT_TRUE(page->IsModified());
}

}  // namespace
