// Making and deleting users and groups: the names an administrator types, New User and Delete in the console
// against a running vault server, the group dialog and the group selection dialog over the user database. Every
// change is read back through the user database's own interface.
#include "UserDatabaseTest.h"

#include "CDlgNewGroup.h"
#include "CUMSelectGroupDlg.h"
#include "NewNames.h"
#include "SnapinMessageBox.h"
#include "UserInputBox.h"
#include "UserObjects.h"

#include <Ccl/CcPropertySheet.h>
#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/CcRichMsgBox.h>
#include <Ccl/DialogApi.h>
#include <Ksl/UserTables.h>

#include <Com/BStr.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace {

const QString kUserManagement = QStringLiteral("Corvana Users and Groups");

QString Q(const CString& text) { return QString::fromUtf16(text.GetString()); }

QAction* FindAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (QString(action->text()).remove(QLatin1Char('&')) == text) return action;
    if (action->menu())
      if (QAction* inner = FindAction(action->menu(), text)) return inner;
  }
  return nullptr;
}

QTreeWidgetItem* RowNamed(QTreeWidget* list, int column, const QString& text) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(column) == text) return list->topLevelItem(i);
  return nullptr;
}

void Click(CcDialog& dialog, int id) { QTest::mouseClick(static_cast<QAbstractButton*>(dialog.item(id)), Qt::LeftButton); }

QStringList Texts(QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

void SelectTexts(QListWidget* list, const QStringList& texts) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (texts.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}

// Answers what the module the console loaded shows, from the event loop of each box or sheet: an input box with
// the next typed text (Cancel when none is left), a question with answer, any other box with OK, a property
// sheet with OK. The texts of the boxes are kept.
class ModalAnswerer {
 public:
  ModalAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerShown(); });
    timer_.start(0);
  }

  QStringList typed;
  int answer = kIdYes;
  QStringList messages;
  int sheets = 0;
  // Answers a dialog of another kind (true when it did).
  std::function<bool(CcDialog&)> dialog;

 private:
  void AnswerShown() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* other = qobject_cast<CcDialog*>(modal); other && !dynamic_cast<CcRichMsgBox*>(other) &&
                                                      !qobject_cast<CcPropertySheet*>(other) && dialog &&
                                                      dialog(*other))
      return;
    if (auto* sheet = qobject_cast<CcPropertySheet*>(modal)) {
      ++sheets;
      Click(*sheet, IDOK);
      return;
    }
    auto* box = dynamic_cast<CcRichMsgBox*>(modal);
    if (!box) {
      if (modal) modal->close();  // never left waiting
      return;
    }
    if (box->Flags() & CcRichMsgBox::kInputBox) {
      const bool ok = !typed.isEmpty();
      if (ok) {
        const QString text = typed.takeFirst();
        box->SetInputText(text);
        if (auto* edit = qobject_cast<QLineEdit*>(box->item(CcRichMsgBox::kInputId))) edit->setText(text);
      }
      box->sendCommand(ok ? IDOK : IDCANCEL, BN_CLICKED, nullptr);
      return;
    }
    messages << (box->TextControl() ? box->TextControl()->toPlainText() : QString());
    box->sendCommand((box->Flags() & 0xF) == kMbYesNo ? answer : IDOK, BN_CLICKED, nullptr);
  }

  QTimer timer_;
};

// The group as the user database has it now.
struct StoredGroup {
  bool exists = false;
  QString displayName;
  QString description;
  QStringList members;
};

StoredGroup ReadGroup(IICUserDB* database, const char16_t* name) {
  StoredGroup stored;
  ComPtr<IICGroup3> group;
  if (FAILED(KsGetGroup(database, CString(name), &group))) return stored;
  stored.exists = true;
  BStr displayName, description;
  group->get_DisplayName(&displayName);
  group->get_Description(&description);
  stored.displayName = QString::fromUtf16(displayName.Get() ? displayName.Get() : u"");
  stored.description = QString::fromUtf16(description.Get() ? description.Get() : u"");
  ComPtr<IICUsers> users;
  if (SUCCEEDED(group->get_Users(&users)))
    KsForEachItem<IICUser>(users.Get(), [&](IICUser* user) {
      BStr member;
      user->get_Name(&member);
      stored.members << QString::fromUtf16(member.Get() ? member.Get() : u"");
      return S_OK;
    });
  stored.members.sort();
  return stored;
}

bool UserExists(IICUserDB* database, const char16_t* name) {
  ComPtr<IICUser5> user;
  return SUCCEEDED(KsGetUser(database, CString(name), &user));
}

class UserDialogsTest : public UserDatabaseTest {
 protected:
  void SetUp() override {
    UserDatabaseTest::SetUp();
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT style) {
      messages_ << Q(text);
      return (style & 0xF) == kMbYesNo ? answer_ : kIdOk;
    });
    UserInputBox::SetAnswer([this](const CString&, CString& text) {
      if (typed_.isEmpty()) return false;
      text = CString(reinterpret_cast<const char16_t*>(typed_.takeFirst().utf16()));
      return true;
    });
  }
  void TearDown() override {
    UserInputBox::SetAnswer({});
    SnapinMessageBox::SetAnswer({});
    UserDatabaseTest::TearDown();
  }
  void WriteTestAccounts() {
    WriteAccounts(
        "user:alice:{0}:{0}:Alice Archer:x\n"
        "user:bob:{1}:{1}:Bob Baker:x\n"
        "group:designers:{2}:alice,bob\n");
  }
  void OpenDatabase() {
    WriteTestAccounts();
    database_ = LocalUserDatabase();
    ASSERT_TRUE(database_);
    KSL::GetUsers(database_.Get(), nullptr, &users_, 0);
  }

  ComPtr<IICUserDB> database_;
  CcVariant users_;
  QStringList messages_;
  QStringList typed_;  // what the input boxes are answered with, in order; none left: Cancel
  int answer_ = kIdYes;
};

}  // namespace

TEST(UserNames, ANewUsersNameIsAskedUntilItIsOneAUserMayHave) {
  struct Case {
    std::vector<const char16_t*> answers;  // null: OK on the text offered
    std::optional<QString> made;
    QStringList offered;  // what each box showed
    int messages;
  } cases[] = {
      {{u"Jane Doe"}, QStringLiteral("Jane Doe"), {QString()}, 0},
      {{u"12jane", nullptr}, QStringLiteral("jane"), {QString(), QStringLiteral("jane")}, 0},
      {{u" ja!ne", nullptr}, QStringLiteral("jane"), {QString(), QStringLiteral("jane")}, 0},
      {{u"j$ne@x.y-z"}, QStringLiteral("j$ne@x.y-z"), {QString()}, 0},
      {{u"CON", u"con.txt"}, std::nullopt, {QString(), QStringLiteral("CON"), QStringLiteral("con.txt")}, 2},
      {{u"!!!"}, std::nullopt, {QString(), QString()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.answers.front()).toStdString());
    size_t next = 0;
    QStringList offered;
    int messages = 0;
    UserInputBox::SetAnswer([&](const CString&, CString& text) {
      offered << Q(text);
      if (next >= c.answers.size()) return false;
      if (const char16_t* typed = c.answers[next++]) text = CString(typed);
      return true;
    });
    SnapinMessageBox::SetAnswer([&](const CString&, UINT) {
      ++messages;
      return kIdOk;
    });
    CString name;
    const bool made = KsAskNewUserName(nullptr, &name);
    UserInputBox::SetAnswer({});
    SnapinMessageBox::SetAnswer({});
    EXPECT_EQ(c.made.has_value(), made);
    if (c.made) EXPECT_EQ(*c.made, Q(name));
    EXPECT_EQ(c.offered, offered);
    EXPECT_EQ(c.messages, messages);
  }
}

TEST_F(UserDialogsTest, UsersAreMadeAndDeletedInTheConsole) {
  WriteTestAccounts();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ComPtr<IICUserDB> database = LocalUserDatabase();
  ASSERT_TRUE(database);
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* users = SelectBelowRoot(*console, {kUserManagement, QStringLiteral("Users")});
  ASSERT_NE(nullptr, users);
  ASSERT_EQ(2, console->resultList()->topLevelItemCount());
  ModalAnswerer answers;

  // New User: the name, then the new user's sheet, closed with OK; the list shows the user.
  answers.typed = {QStringLiteral("zed")};
  std::unique_ptr<QMenu> menu(console->contextMenuFor(users, true));
  ASSERT_NE(nullptr, FindAction(menu.get(), QStringLiteral("User...")));
  FindAction(menu.get(), QStringLiteral("User..."))->trigger();
  EXPECT_EQ(1, answers.sheets);
  EXPECT_TRUE(UserExists(database.Get(), u"zed"));
  EXPECT_NE(nullptr, RowNamed(console->resultList(), 1, QStringLiteral("zed")));
  EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'|').toStdString();

  // A name a user has already: the database's refusal is shown, no sheet opens, nothing is made.
  answers.typed = {QStringLiteral("ALICE")};
  menu.reset(console->contextMenuFor(users, true));
  FindAction(menu.get(), QStringLiteral("User..."))->trigger();
  EXPECT_EQ(1, answers.sheets);
  ASSERT_EQ(1, answers.messages.size());
  EXPECT_EQ(3, console->resultList()->topLevelItemCount());
  answers.messages.clear();

  // Delete: No keeps the user; Yes deletes it from the database and the list.
  for (int answer : {kIdNo, kIdYes}) {
    SCOPED_TRACE(answer);
    answers.answer = answer;
    QTreeWidgetItem* zed = RowNamed(console->resultList(), 1, QStringLiteral("zed"));
    ASSERT_NE(nullptr, zed);
    menu.reset(console->contextMenuFor(zed, false));
    ASSERT_NE(nullptr, FindAction(menu.get(), QStringLiteral("Delete")));
    FindAction(menu.get(), QStringLiteral("Delete"))->trigger();
    ASSERT_EQ(1, answers.messages.size());
    EXPECT_TRUE(answers.messages.front().contains(QStringLiteral("delete user")))
        << answers.messages.front().toStdString();
    answers.messages.clear();
    EXPECT_EQ(answer == kIdNo, UserExists(database.Get(), u"zed"));
    EXPECT_EQ(answer == kIdNo, RowNamed(console->resultList(), 1, QStringLiteral("zed")) != nullptr);
  }

  // A user of the computer's accounts cannot be deleted here: the database's message, then which user on which
  // computer; the item stays.
  QTreeWidgetItem* alice = RowNamed(console->resultList(), 1, QStringLiteral("alice"));
  ASSERT_NE(nullptr, alice);
  menu.reset(console->contextMenuFor(alice, false));
  FindAction(menu.get(), QStringLiteral("Delete"))->trigger();
  ASSERT_EQ(3, answers.messages.size()) << answers.messages.join(u'|').toStdString();
  EXPECT_TRUE(answers.messages[2].contains(QStringLiteral("Cannot delete user 'alice'")))
      << answers.messages[2].toStdString();
  EXPECT_TRUE(UserExists(database.Get(), u"alice"));
  EXPECT_NE(nullptr, RowNamed(console->resultList(), 1, QStringLiteral("alice")));
}

TEST_F(UserDialogsTest, GroupsAreMadeAndDeletedInTheConsole) {
  WriteTestAccounts();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ComPtr<IICUserDB> database = LocalUserDatabase();
  ASSERT_TRUE(database);
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* groups = SelectBelowRoot(*console, {kUserManagement, QStringLiteral("Groups")});
  ASSERT_NE(nullptr, groups);
  ModalAnswerer answers;
  answers.dialog = [](CcDialog& dialog) {
    if (!dialog.item(CDlgNewGroup::kName)) return false;
    SetDlgItemTextW(dialog.handle(), CDlgNewGroup::kName, u"Reviewers");
    SetDlgItemTextW(dialog.handle(), CDlgNewGroup::kDescription, u"Check drawings");
    Click(dialog, IDOK);
    return true;
  };

  // New Group: the dialog makes the group, and the list shows it.
  std::unique_ptr<QMenu> menu(console->contextMenuFor(groups, true));
  ASSERT_NE(nullptr, FindAction(menu.get(), QStringLiteral("Group...")));
  FindAction(menu.get(), QStringLiteral("Group..."))->trigger();
  EXPECT_TRUE(ReadGroup(database.Get(), u"Reviewers").exists);
  QTreeWidgetItem* reviewers = RowNamed(console->resultList(), 0, QStringLiteral("Reviewers"));
  ASSERT_NE(nullptr, reviewers);
  EXPECT_EQ(QStringLiteral("Check drawings"), reviewers->text(1));

  // Delete asks first, then deletes the group from the database and the list; a group of the computer's stays,
  // with the database's message and which group on which computer.
  menu.reset(console->contextMenuFor(reviewers, false));
  FindAction(menu.get(), QStringLiteral("Delete"))->trigger();
  EXPECT_EQ(1, answers.messages.size());
  EXPECT_FALSE(ReadGroup(database.Get(), u"Reviewers").exists);
  EXPECT_EQ(nullptr, RowNamed(console->resultList(), 0, QStringLiteral("Reviewers")));
  answers.messages.clear();
  QTreeWidgetItem* designers = RowNamed(console->resultList(), 0, QStringLiteral("designers"));
  ASSERT_NE(nullptr, designers);
  menu.reset(console->contextMenuFor(designers, false));
  FindAction(menu.get(), QStringLiteral("Delete"))->trigger();
  ASSERT_EQ(3, answers.messages.size()) << answers.messages.join(u'|').toStdString();
  EXPECT_TRUE(answers.messages[2].contains(QStringLiteral("Cannot delete group 'designers'")))
      << answers.messages[2].toStdString();
  EXPECT_TRUE(ReadGroup(database.Get(), u"designers").exists);
}

TEST_F(UserDialogsTest, TheGroupDialogMakesAndEditsGroupsWithTheirMembers) {
  ASSERT_NO_FATAL_FAILURE(OpenDatabase());

  // Create is offered only for a name a group may have.
  {
    CDlgNewGroup dialog(nullptr, database_.Get(), CString(), &users_);
    dialog.show();
    QApplication::processEvents();
    struct Case {
      const char16_t* name;
      bool enabled;
    } names[] = {{u"", false}, {u"   ", false}, {u"CON", false}, {u"a:b", false}, {u"Reviewers", true}};
    for (const Case& c : names) {
      SetDlgItemTextW(dialog.handle(), CDlgNewGroup::kName, c.name);
      EXPECT_EQ(c.enabled, dialog.item(IDOK)->isEnabled()) << QString::fromUtf16(c.name).toStdString();
    }
  }

  // A new group: its members are picked from the user table and written with the group.
  CDlgNewGroup created(nullptr, database_.Get(), CString(), &users_);
  created.show();
  QApplication::processEvents();
  SetDlgItemTextW(created.handle(), CDlgNewGroup::kName, u"Reviewers");
  SetDlgItemTextW(created.handle(), CDlgNewGroup::kDescription, u"  Read what others wrote ");
  QTimer::singleShot(0, [] {
    auto* picker = qobject_cast<CcDialog*>(QApplication::activeModalWidget());
    if (!picker) return;
    SelectTexts(qobject_cast<QListWidget*>(picker->item(1094)), {QStringLiteral("Alice Archer"), QStringLiteral("Bob Baker")});
    Click(*picker, IDOK);
  });
  Click(created, CDlgNewGroup::kAdd);
  auto* members = qobject_cast<QListWidget*>(created.item(CDlgNewGroup::kMembers));
  ASSERT_NE(nullptr, members);
  EXPECT_EQ((QStringList{QStringLiteral("Alice Archer"), QStringLiteral("Bob Baker")}), Texts(members));
  EXPECT_FALSE(ReadGroup(database_.Get(), u"Reviewers").exists) << "nothing is written before Create";
  Click(created, IDOK);
  EXPECT_EQ(QDialog::Accepted, created.result());
  StoredGroup stored = ReadGroup(database_.Get(), u"Reviewers");
  ASSERT_TRUE(stored.exists);
  EXPECT_EQ(QStringLiteral("Reviewers"), stored.displayName);
  EXPECT_EQ(QStringLiteral("Read what others wrote"), stored.description);
  EXPECT_EQ((QStringList{QStringLiteral("alice"), QStringLiteral("bob")}), stored.members);

  // Editing: a member removed after the question leaves at once; a rename and a new description are written
  // together at OK.
  CDlgNewGroup edited(nullptr, database_.Get(), CString(u"Reviewers"), &users_);
  edited.show();
  QApplication::processEvents();
  EXPECT_EQ(QStringLiteral("Reviewers Properties"), edited.windowTitle());
  members = qobject_cast<QListWidget*>(edited.item(CDlgNewGroup::kMembers));
  ASSERT_EQ(2, members->count());
  SelectTexts(members, {QStringLiteral("Bob Baker")});
  Click(edited, CDlgNewGroup::kRemove);
  ASSERT_EQ(1, messages_.size());
  EXPECT_TRUE(messages_.front().contains(QStringLiteral("remove user"))) << messages_.front().toStdString();
  EXPECT_EQ(QStringList{QStringLiteral("alice")}, ReadGroup(database_.Get(), u"Reviewers").members);
  SetDlgItemTextW(edited.handle(), CDlgNewGroup::kName, u"Checkers");
  SetDlgItemTextW(edited.handle(), CDlgNewGroup::kDescription, u"Check");
  Click(edited, IDOK);
  EXPECT_EQ(QDialog::Accepted, edited.result());
  EXPECT_FALSE(ReadGroup(database_.Get(), u"Reviewers").exists);
  stored = ReadGroup(database_.Get(), u"Checkers");
  EXPECT_EQ(QStringLiteral("Checkers"), stored.displayName);
  EXPECT_EQ(QStringLiteral("Check"), stored.description);
  EXPECT_EQ(QStringList{QStringLiteral("alice")}, stored.members);
  EXPECT_EQ(QStringLiteral("Checkers"), Q(edited.name()));

  // A name another group has: the refusal is shown, the dialog stays open and nothing is made; a second try
  // with another name makes the one group.
  messages_.clear();
  CDlgNewGroup taken(nullptr, database_.Get(), CString(), &users_);
  taken.show();
  QApplication::processEvents();
  SetDlgItemTextW(taken.handle(), CDlgNewGroup::kName, u"checkers");
  Click(taken, IDOK);
  EXPECT_TRUE(taken.isVisible());
  EXPECT_EQ(1, messages_.size());
  SetDlgItemTextW(taken.handle(), CDlgNewGroup::kName, u"Editors");
  Click(taken, IDOK);
  EXPECT_FALSE(taken.isVisible());
  EXPECT_TRUE(ReadGroup(database_.Get(), u"Editors").exists);
}

TEST_F(UserDialogsTest, TheGroupPickerFindsMakesAndDeletesGroups) {
  ASSERT_NO_FATAL_FAILURE(OpenDatabase());
  CUMSelectGroupDlg picker(nullptr, 0, database_.Get());
  picker.show();
  QApplication::processEvents();
  auto* list = qobject_cast<QListWidget*>(picker.item(1099));
  ASSERT_NE(nullptr, list);
  const int listed = list->count();
  ASSERT_TRUE(Texts(list).contains(QStringLiteral("designers"))) << Texts(list).join(u'|').toStdString();
  list->clearSelection();
  EXPECT_FALSE(picker.item(IDOK)->isEnabled());
  EXPECT_FALSE(picker.item(SelectionDialog::kRemove)->isEnabled());

  // A listed group is only selected; a missing one is made after the question, listed and selected.
  typed_ = {QStringLiteral("DESIGNERS")};
  Click(picker, SelectionDialog::kCreate);
  EXPECT_EQ(listed, list->count());
  ASSERT_EQ(1, list->selectedItems().size());
  EXPECT_EQ(QStringLiteral("designers"), list->selectedItems().front()->text());
  EXPECT_TRUE(messages_.isEmpty());
  typed_ = {QStringLiteral("Auditors")};
  Click(picker, SelectionDialog::kCreate);
  EXPECT_EQ(1, messages_.size());
  EXPECT_EQ(listed + 1, list->count());
  ASSERT_EQ(1, list->selectedItems().size());
  EXPECT_EQ(QStringLiteral("Auditors"), list->selectedItems().front()->text());
  EXPECT_TRUE(ReadGroup(database_.Get(), u"Auditors").exists);

  // Remove deletes the focused selected group after the question; OK hands back what is selected.
  Click(picker, SelectionDialog::kRemove);
  EXPECT_FALSE(ReadGroup(database_.Get(), u"Auditors").exists);
  EXPECT_EQ(listed, list->count());
  SelectTexts(list, {QStringLiteral("designers")});
  Click(picker, IDOK);
  ASSERT_EQ(1u, picker.selected().size());
  EXPECT_EQ(QStringLiteral("designers"), Q(picker.selected().front().name));
}
