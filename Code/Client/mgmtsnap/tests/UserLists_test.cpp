// The users and groups of the vault server in the console: what a user's state shows, and the user and group lists
// against a running vault server whose user database holds the test's accounts.
#include "UserDatabaseTest.h"

#include "UserIds.h"
#include "UserState.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Ccl/CcPropertySheet.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/DialogMessages.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <cstring>
#include <vector>

namespace {

const QString kUserManagement = QStringLiteral("Corvana Users and Groups");

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }


HRESULT SetLocked(IICUserDB* database, const char16_t* name, bool locked) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(name);
  ComPtr<IICUser> user;
  HRESULT hr = database->GetUser(key, &user);
  VariantClear(&key);
  ComPtr<IICUser4> lockable;
  if (SUCCEEDED(hr)) hr = user->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&lockable));
  if (SUCCEEDED(hr)) hr = lockable->put_Locked(locked ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}

bool LockedInDatabase(IICUserDB* database, const char16_t* name) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(name);
  ComPtr<IICUser> user;
  ComPtr<IICUser4> lockable;
  VARIANT_BOOL locked = VARIANT_FALSE;
  if (SUCCEEDED(database->GetUser(key, &user)) &&
      SUCCEEDED(user->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&lockable))))
    lockable->get_Locked(&locked);
  VariantClear(&key);
  return locked != VARIANT_FALSE;
}

QTreeWidgetItem* RowNamed(QTreeWidget* list, int column, const QString& text) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(column) == text) return list->topLevelItem(i);
  return nullptr;
}

QAction* FindAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (QString(action->text()).remove(QLatin1Char('&')) == text) return action;
    if (action->menu())
      if (QAction* inner = FindAction(action->menu(), text)) return inner;
  }
  return nullptr;
}

QString MessageViewText(ConsoleWindow& console) {
  QStringList texts;
  if (QWidget* view = console.messageView())
    for (QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
  return texts.join(u'|');
}

class UserListsTest : public UserDatabaseTest {
 protected:
  void WriteTestAccounts() {
    WriteAccounts(
        "user:alice:{0}:{0}:Alice Archer:x\n"
        "user:bob:{1}:{1}:Bob Baker:x\n"
        "user:carol:{2}:{2}:Carol:!x\n"
        "group:designers:{3}:alice,bob\n");
  }
};

}  // namespace

// The image indices are the snap-in's image list's: 17 an active user, 18 one without account, 19 an inactive one,
// 24 a locked one.
TEST(UserState, PictureAndStatusFollowTheFlags) {
  struct Case {
    LONG flags;
    int image;
    const char* text;
  } cases[] = {
      {kUserActive, 17, ""},
      {0, 19, "Inactive"},
      {kUserActive | kUserNoAccount, 18, "NoAccount "},
      {kUserLocked, 24, "Locked Inactive"},
      {kUserActive | kUserLocked | kUserNoAccount, 24, "Locked NoAccount "},
      // The tables' bit 4 means nothing to the lists.
      {kUserActive | 4, 17, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(c.image, KsUserStateImage(c.flags));
    EXPECT_EQ(c.text, Narrow(KsUserStateText(c.flags)));
  }
}

// The four states of a user are told apart by their pictures alone, each a real one.
TEST(UserState, EveryStateHasAPictureOfItsOwn) {
  const LONG states[] = {kUserActive, 0, kUserActive | kUserNoAccount, kUserActive | kUserLocked};
  std::vector<QImage> pictures;
  for (LONG flags : states) {
    SCOPED_TRACE(flags);
    const QImage picture = NodeImagePicture(KsUserStateImage(flags));
    ASSERT_FALSE(picture.isNull());
    for (const QImage& other : pictures) EXPECT_NE(other, picture);
    pictures.push_back(picture);
  }
}

// A user is shown as a person, not as the blank page of a document, also where the desktop has no icon theme.
TEST(UserState, AUserIsNotShownAsABlankPage) {
  QImage page(kNodeImageSize, kNodeImageSize, QImage::Format_ARGB32);
  page.fill(Qt::transparent);
  {
    QPainter painter(&page);
    QApplication::style()->standardIcon(QStyle::SP_FileIcon).paint(&painter, 0, 0, kNodeImageSize, kNodeImageSize);
  }
  EXPECT_NE(page, NodeImagePicture(KsUserStateImage(kUserActive)));
}

TEST_F(UserListsTest, UsersAndGroupsAreListedWithTheirStates) {
  WriteTestAccounts();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ComPtr<IICUserDB> database = LocalUserDatabase();
  ASSERT_TRUE(database);
  ASSERT_EQ(S_OK, SetLocked(database.Get(), u"bob", true));

  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* usersItem = SelectBelowRoot(*console, {kUserManagement, QStringLiteral("Users")});
  ASSERT_NE(nullptr, usersItem);
  // Users and groups are entries of the result pane: neither list offers to expand in the scope tree, also before
  // it was ever shown.
  QTreeWidgetItem* node = usersItem->parent();
  ASSERT_NE(nullptr, node);
  ASSERT_EQ(2, node->childCount());
  for (int i = 0; i < node->childCount(); ++i)
    EXPECT_EQ(QTreeWidgetItem::DontShowIndicator, node->child(i)->childIndicatorPolicy())
        << node->child(i)->text(0).toStdString();
  QTreeWidget* list = console->resultList();
  ASSERT_EQ(3, list->topLevelItemCount()) << MessageViewText(*console).toStdString() << server_->Log();
  EXPECT_EQ(QStringLiteral("Full Name"), list->headerItem()->text(0));
  EXPECT_EQ(QStringLiteral("Status"), list->headerItem()->text(6));
  // At the console's own size, and at the smaller one of the snap-in's pictures, every column is in view, the state
  // last among them.
  for (const QSize size : {console->size(), QSize(820, 460)}) {
    console->resize(size);
    QApplication::processEvents();
    EXPECT_LE(list->header()->sectionViewportPosition(6) + list->header()->sectionSize(6), list->viewport()->width())
        << size.width();
  }
  struct Row {
    const char* name;
    const char* fullName;
    const char* status;
  } rows[] = {{"alice", "Alice Archer", ""}, {"bob", "Bob Baker", "Locked "}, {"carol", "Carol", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTreeWidgetItem* item = RowNamed(list, 1, QString::fromUtf8(row.name));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(QString::fromUtf8(row.fullName), item->text(0));
    EXPECT_EQ(QString::fromUtf8(row.status), item->text(6));
  }

  ASSERT_NE(nullptr, SelectBelowRoot(*console, {kUserManagement, QStringLiteral("Groups")}));
  EXPECT_NE(nullptr, RowNamed(console->resultList(), 0, QStringLiteral("designers")))
      << MessageViewText(*console).toStdString();

  // A change made meanwhile shows once the list is refreshed: it is read anew from the server.
  ASSERT_EQ(S_OK, SetLocked(database.Get(), u"bob", false));
  QTreeWidgetItem* users = SelectBelowRoot(*console, {kUserManagement, QStringLiteral("Users")});
  ASSERT_NE(nullptr, users);
  EXPECT_EQ(QStringLiteral("Locked "), RowNamed(console->resultList(), 1, QStringLiteral("bob"))->text(6))
      << "the list is read once, not at every show";
  std::unique_ptr<QMenu> menu(console->contextMenuFor(users, true));
  ASSERT_NE(nullptr, FindAction(menu.get(), QStringLiteral("Refresh")));
  FindAction(menu.get(), QStringLiteral("Refresh"))->trigger();
  QTreeWidgetItem* bob = RowNamed(console->resultList(), 1, QStringLiteral("bob"));
  ASSERT_NE(nullptr, bob);
  EXPECT_EQ(QString(), bob->text(6));

  // The user's properties open the user's sheet; a lock made there shows in the list once the sheet is closed.
  bool sheetShown = false;
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<CcDialog*>(QApplication::activeModalWidget());
    if (!sheet) return;
    sheetShown = true;
    CcPropertySheet* userSheet = qobject_cast<CcPropertySheet*>(sheet);
    if (userSheet && userSheet->GetPage(0)->dialog())
      QTest::mouseClick(static_cast<QAbstractButton*>(userSheet->GetPage(0)->dialog()->item(1102)), Qt::LeftButton);
    QTest::mouseClick(static_cast<QAbstractButton*>(sheet->item(1)), Qt::LeftButton);
  });
  EXPECT_EQ(nullptr, console->openProperties(bob, false)) << "the sheet is the snap-in's own";
  EXPECT_TRUE(sheetShown);
  EXPECT_TRUE(LockedInDatabase(database.Get(), u"bob"));
  bob = RowNamed(console->resultList(), 1, QStringLiteral("bob"));
  ASSERT_NE(nullptr, bob);
  EXPECT_EQ(QStringLiteral("Locked "), bob->text(6));
}

TEST_F(UserListsTest, AnUnreachableServerLeavesTheListsEmptyAndTheNodeSaysWhy) {
  // A computer that this computer's table of computers does not know.
  QByteArray state(520, '\0');
  std::memcpy(state.data(), u"NOSUCHHOST", 20);
  ConsoleWindow console;
  ASSERT_EQ(S_OK, console.addSnapin(CLSID_KSTools, state));
  console.show();
  ASSERT_NE(nullptr, SelectBelowRoot(console, {kUserManagement, QStringLiteral("Users")}));
  EXPECT_EQ(0, console.resultList()->topLevelItemCount());
  ASSERT_NE(nullptr, SelectBelowRoot(console, {kUserManagement, QStringLiteral("Groups")}));
  EXPECT_TRUE(MessageViewText(console).contains(QStringLiteral("Unable to read groups on computer 'NOSUCHHOST'")))
      << MessageViewText(console).toStdString();
  ASSERT_NE(nullptr, SelectBelowRoot(console, {kUserManagement}));
  EXPECT_TRUE(MessageViewText(console).contains(
      QStringLiteral("Unable to connect to user management database on computer 'NOSUCHHOST'")))
      << MessageViewText(console).toStdString();
}

// One user in the console: the user's row shows the user's own toolbar, each command once and each with a picture of
// its own; a double click opens the user's sheet, which opens with nothing to apply; the user list's count in the
// status bar goes when the root is shown. The nodes' pictures are the image list's: 15 the users and groups node,
// 16 the users, 20 the groups.
TEST_F(UserListsTest, AUserRowShowsItsOwnToolbarAndOpensItsSheetOnDoubleClick) {
  EXPECT_EQ((std::vector<int>{15, 16, 20, 21}),
            (std::vector<int>{kImageUserManagementNode, kImageUserListNode, kImageGroupListNode, kImageGroupNode}));
  WriteTestAccounts();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  console->show();
  ASSERT_NE(nullptr, SelectBelowRoot(*console, {kUserManagement, QStringLiteral("Users")}));
  EXPECT_EQ(QStringLiteral("Items: 3"), console->statusText());
  QTreeWidget* list = console->resultList();
  QTreeWidgetItem* alice = RowNamed(list, 1, QStringLiteral("alice"));
  ASSERT_NE(nullptr, alice);
  list->setCurrentItem(alice);
  QApplication::processEvents();
  QStringList tips;
  std::vector<QImage> pictures;
  for (QToolBar* bar : console->findChildren<QToolBar*>(QStringLiteral("SnapinToolbar"))) {
    if (!bar->isVisible()) continue;
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      tips << action->toolTip();
      pictures.push_back(action->icon().pixmap(16, 16).toImage());
    }
  }
  // New User and Unlock Documents, once each.
  EXPECT_EQ((QStringList{QStringLiteral("Add new user"), QString()}), tips);
  ASSERT_EQ(2u, pictures.size());
  EXPECT_NE(pictures[0], pictures[1]);

  QString title;
  bool applyEnabled = true;
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<CcPropertySheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    title = sheet->windowTitle();
    applyEnabled = sheet->item(CcPropertySheet::kApplyId)->isEnabled();
    QTest::mouseClick(static_cast<QAbstractButton*>(sheet->item(IDCANCEL)), Qt::LeftButton);
  });
  emit list->itemActivated(alice, 0);
  EXPECT_EQ(QStringLiteral("Alice Archer (alice) Properties"), title);
  EXPECT_FALSE(applyEnabled);

  console->scopeTree()->setCurrentItem(console->scopeTree()->topLevelItem(0));
  QApplication::processEvents();
  EXPECT_FALSE(console->statusText().contains(QStringLiteral("Items"))) << console->statusText().toStdString();
}
