// The Accounts page asks the managed vault server, a process of its own, whether its computer knows an account:
// a known one is valid, an unknown one is not, and a server that cannot answer shows why instead of a verdict.
#include "UserDatabaseTest.h"

#include "CUserPP_Account.h"
#include "CUserPS.h"
#include "SnapinMessageBox.h"
#include "UserObjects.h"

#include <Ccl/CcDialog.h>
#include <KsTools/KsToolsConnection.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTest>

namespace {

class UserAccountCheckTest : public UserDatabaseTest {
 protected:
  static constexpr int kAccountsPage = 3;

  void SetUp() override {
    UserDatabaseTest::SetUp();
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT) {
      messages_ << QString::fromUtf16(text.GetString());
      return kIdOk;
    });
    WriteAccounts("user:alice:{0}:{0}:Alice Archer:x\nuser:bob:{1}:{1}:Bob Baker:x\n");
    database_ = LocalUserDatabase();
    ASSERT_TRUE(database_);
    // bob logs on as alice's computer account too, and with an account this computer does not know.
    ComPtr<IICUser5> bob;
    ASSERT_EQ(S_OK, KsGetUser(database_.Get(), CString(u"bob"), &bob));
    ASSERT_EQ(S_OK, bob->ClearAccounts());
    ASSERT_EQ(S_OK, bob->AddAccount(BStr(u"ghost").Get(), 0));
    ASSERT_EQ(S_OK, bob->AddAccount(BStr(u"bob").Get(), 0));
    ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE));
    ASSERT_NO_FATAL_FAILURE(StartServer(false));
    ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &connection_));
  }
  void TearDown() override {
    SnapinMessageBox::SetAnswer({});
    connection_.Reset();
    UserDatabaseTest::TearDown();
  }
  std::unique_ptr<CUserPS> Open(IUnknown* server) {
    std::unique_ptr<CUserPS> sheet = CUserPS::Create(database_.Get(), CString(u"bob"), nullptr, nullptr, server);
    if (sheet) {
      sheet->show();
      sheet->SetActivePage(kAccountsPage);
      QApplication::processEvents();
    }
    return sheet;
  }
  // Selects the account's row and presses Check Name; the messages it showed.
  QStringList Check(CcDialog& page, const QString& account) {
    messages_.clear();
    auto* list = qobject_cast<QListWidget*>(page.item(CUserPP_Account::kList));
    const QList<QListWidgetItem*> found = list->findItems(account, Qt::MatchExactly);
    if (found.size() != 1) return {QStringLiteral("no row ") + account};
    list->setCurrentItem(found.front());
    QTest::mouseClick(static_cast<QAbstractButton*>(page.item(CUserPP_Account::kCheckName)), Qt::LeftButton);
    return messages_;
  }

  ComPtr<IICUserDB> database_;
  ComPtr<DKSServer> connection_;
  QStringList messages_;
};

}  // namespace

TEST_F(UserAccountCheckTest, TheServerSaysWhetherItsComputerKnowsTheAccount) {
  ASSERT_TRUE(connection_);
  std::unique_ptr<CUserPS> sheet = Open(connection_.Get());
  ASSERT_TRUE(sheet);
  CcDialog& page = *sheet->GetPage(kAccountsPage)->dialog();
  QWidget* button = page.item(CUserPP_Account::kCheckName);
  ASSERT_TRUE(button->isVisible());
  const struct Case {
    QString account;
    QString verdict;
  } cases[] = {
      {QStringLiteral("bob"), QStringLiteral("$RTF+The account $B+bob$B- is valid.")},
      {QStringLiteral("ghost"), QStringLiteral("$RTF+The account $B+ghost$B- is $RED+NOT$AUTO valid.")},
  };
  for (const Case& c : cases) EXPECT_EQ(QStringList{c.verdict}, Check(page, c.account)) << c.account.toStdString();

  // Checking changes nothing: the sheet has nothing to save.
  EXPECT_EQ(0, sheet->GetPage(kAccountsPage)->SaveChanges(false));
}

TEST_F(UserAccountCheckTest, AFailedCheckShowsTheErrorNotAVerdict) {
  std::unique_ptr<CUserPS> sheet = Open(connection_.Get());
  ASSERT_TRUE(sheet);
  CcDialog& page = *sheet->GetPage(kAccountsPage)->dialog();
  ASSERT_EQ(QStringList{QStringLiteral("$RTF+The account $B+ghost$B- is $RED+NOT$AUTO valid.")},
            Check(page, QStringLiteral("ghost")));
  server_.reset();  // the server process ends: a failure is no verdict on the account
  const QStringList shown = Check(page, QStringLiteral("bob"));
  ASSERT_EQ(1, shown.size());
  EXPECT_FALSE(shown.front().contains(QStringLiteral("The account"))) << shown.front().toStdString();
  // What a check of an unknown account left behind is not shown as the reason.
  EXPECT_FALSE(shown.front().contains(QStringLiteral("No mapping"))) << shown.front().toStdString();
}
