// The user's property sheet over the user database: showing it and pressing OK changes nothing; a rename and
// a lock are stored and read back through the user database; a name the database refuses, or an empty one, keeps
// the sheet open and changes nothing.
#include "UserDatabaseTest.h"

#include "CUserPP_Worklist.h"
#include "CUserPS.h"
#include "SnapinMessageBox.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>
#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>


namespace {

constexpr int kLockedBox = 1102;
constexpr int kNameEdit = 1092;
constexpr int kGroupList = 1099;
constexpr int kMemberOfPage = 2;
constexpr int kToDoListPage = 5;


// The user's name and locked flag as the user database has them now.
struct Stored {
  QString name;
  bool locked = false;
};

Stored Read(IICUserDB* database, const char16_t* account) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(account);
  ComPtr<IICUser> user;
  ComPtr<IICUser4> lockable;
  Stored stored;
  if (SUCCEEDED(database->GetUser(key, &user)) &&
      SUCCEEDED(user->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&lockable)))) {
    BStr name;
    VARIANT_BOOL locked = VARIANT_FALSE;
    lockable->get_Name(&name);
    lockable->get_Locked(&locked);
    stored.name = QString::fromUtf16(name.Get() ? name.Get() : u"");
    stored.locked = locked != VARIANT_FALSE;
  }
  VariantClear(&key);
  return stored;
}

QAbstractButton* Button(CcDialog& dialog, int id) { return static_cast<QAbstractButton*>(dialog.item(id)); }

class UserSheetTest : public UserDatabaseTest {
 protected:
  void SetUp() override {
    UserDatabaseTest::SetUp();
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT) {
      messages_ << QString::fromUtf16(text.GetString());
      return 1;
    });
  }
  void TearDown() override {
    SnapinMessageBox::SetAnswer({});
    UserDatabaseTest::TearDown();
  }
  void OpenDatabase() {
    WriteAccounts(
        "user:alice:{0}:{0}:Alice Archer:x\n"
        "user:bob:{1}:{1}:Bob Baker:x\n"
        "group:designers:{2}:alice,bob\n");
    database_ = LocalUserDatabase();
    ASSERT_TRUE(database_);
  }
  std::unique_ptr<CUserPS> Open(const char16_t* account) {
    std::unique_ptr<CUserPS> sheet = CUserPS::Create(database_.Get(), CString(account), nullptr);
    if (sheet) {
      sheet->show();
      QApplication::processEvents();
    }
    return sheet;
  }

  ComPtr<IICUserDB> database_;
  QStringList messages_;
};

}  // namespace

TEST(UserSheet, TypedNamesKeepWhatANameMayHold) {
  struct Case {
    const char16_t* typed;
    const char16_t* kept;
  } cases[] = {{u"Jane Doe", u"Jane Doe"},       {u"1jane", u"jane"},        {u" jane", u"jane"},
               {u"ja!ne", u"jane"},              {u"j$ne@x.y-z", u"j$ne@x.y-z"}, {u"Zoë", u"Zoë"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
    EXPECT_EQ(QString::fromUtf16(c.kept),
              QString::fromUtf16(CUserPP_Worklist::FilterName(CString(c.typed)).GetString()));
  }
}

// The sheet's seven tabs all show in its tab row, none behind scroll arrows, and its buttons stay inside it.
TEST_F(UserSheetTest, EveryTabFitsTheSheet) {
  ASSERT_NO_FATAL_FAILURE(OpenDatabase());
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  QTabWidget* tabs = sheet->tabs();
  ASSERT_EQ(7, tabs->count());
  const QRect last = tabs->tabBar()->tabRect(tabs->count() - 1);
  EXPECT_LE(tabs->tabBar()->mapTo(tabs, last.topRight()).x(), tabs->width());
  EXPECT_FALSE(tabs->usesScrollButtons());
  EXPECT_LE(tabs->geometry().right(), sheet->width());
  for (int id : {IDOK, IDCANCEL})
    EXPECT_LE(sheet->item(id)->geometry().right(), sheet->width()) << id;
}

TEST_F(UserSheetTest, OkStoresOnlyWhatWasChangedAndRefusalsKeepTheSheetOpen) {
  ASSERT_NO_FATAL_FAILURE(OpenDatabase());
  EXPECT_EQ(nullptr, CUserPS::Create(database_.Get(), CString(u"mallory"), nullptr));
  ASSERT_EQ(1, messages_.size()) << "an unknown user is reported";
  messages_.clear();

  // Shown and closed with OK, every page visited: nothing changes.
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(QStringLiteral("Bob Baker (bob) Properties"), sheet->windowTitle());
  ASSERT_TRUE(sheet->SetActivePage(kMemberOfPage));
  QStringList groups;
  HWND page = sheet->GetPage(kMemberOfPage)->handle();
  for (LRESULT i = 0, count = SendDlgItemMessageW(page, kGroupList, LB_GETCOUNT, 0, 0); i < count; ++i) {
    char16_t text[64] = {};
    SendDlgItemMessageW(page, kGroupList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    groups << QString::fromUtf16(text);
  }
  EXPECT_TRUE(groups.contains(QStringLiteral("designers"))) << groups.join(u'|').toStdString();
  ASSERT_TRUE(sheet->SetActivePage(kToDoListPage));
  ASSERT_TRUE(sheet->SetActivePage(0));
  QTest::mouseClick(Button(*sheet, IDOK), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(sheet->IsChanged());
  EXPECT_EQ(QStringLiteral("bob"), Read(database_.Get(), u"bob").name);
  EXPECT_FALSE(Read(database_.Get(), u"bob").locked);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'|').toStdString();

  // Locked and renamed: both are stored; the sheet tells its new name.
  sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  QTest::mouseClick(Button(*sheet->GetPage(0)->dialog(), kLockedBox), Qt::LeftButton);
  ASSERT_TRUE(sheet->SetActivePage(kToDoListPage));
  SetDlgItemTextW(sheet->GetPage(kToDoListPage)->handle(), kNameEdit, u"Robert");
  EXPECT_TRUE(sheet->IsChanged());
  QTest::mouseClick(Button(*sheet, IDOK), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
  EXPECT_EQ(QStringLiteral("Robert"), QString::fromUtf16(sheet->userName().GetString()));
  EXPECT_EQ(QStringLiteral("Robert"), Read(database_.Get(), u"bob").name);
  EXPECT_TRUE(Read(database_.Get(), u"bob").locked);

  // A name another user has, and an empty name: the sheet stays open and the user keeps its name.
  sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->SetActivePage(kToDoListPage));
  for (const char16_t* name : {u"ALICE", u""}) {
    SCOPED_TRACE(QString::fromUtf16(name).toStdString());
    messages_.clear();
    SetDlgItemTextW(sheet->GetPage(kToDoListPage)->handle(), kNameEdit, name);
    QTest::mouseClick(Button(*sheet, IDOK), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(1, messages_.size());
    EXPECT_TRUE(messages_.front().contains(*name ? QStringLiteral("taken") : QStringLiteral("empty")))
        << messages_.front().toStdString();
    EXPECT_EQ(QStringLiteral("Robert"), Read(database_.Get(), u"bob").name);
  }

  // Unlocked: stored at OK, the name left as it is.
  QTest::mouseClick(Button(*sheet, IDCANCEL), Qt::LeftButton);
  sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  QTest::mouseClick(Button(*sheet->GetPage(0)->dialog(), kLockedBox), Qt::LeftButton);
  QTest::mouseClick(Button(*sheet, IDOK), Qt::LeftButton);
  EXPECT_FALSE(Read(database_.Get(), u"bob").locked);
  EXPECT_EQ(QStringLiteral("Robert"), Read(database_.Get(), u"bob").name);
}
