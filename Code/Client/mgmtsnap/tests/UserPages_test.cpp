// The pages of a user's sheet that keep the user's descriptive properties, accounts, e-mail addresses, recipient
// data, memberships and subordinates, over the user database: showing every page and pressing OK writes nothing;
// what an administrator changes is read back through the user database; a refused write keeps the sheet open and
// stores nothing.
#include "UserDatabaseTest.h"

#include "CUserPP_Account.h"
#include "CUserPP_EMail.h"
#include "CUserPP_General.h"
#include "CUserPP_Recipient.h"
#include "CUserPS.h"
#include "OrderedListPage.h"
#include "RelationPage.h"
#include "SnapinMessageBox.h"
#include "UserInputBox.h"
#include "UserObjects.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/DialogMessages.h>
#include <Ksl/UserTables.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <tuple>

namespace {

constexpr int kGeneralPage = 0, kRecipientPage = 1, kMemberOfPage = 2, kAccountsPage = 3, kEmailPage = 4,
              kManagerOfPage = 6;
constexpr int kPages = 7;

QString Q(const CString& text) { return QString::fromUtf16(text.GetString()); }

void Click(CcDialog& dialog, int id) {
  QTest::mouseClick(static_cast<QAbstractButton*>(dialog.item(id)), Qt::LeftButton);
}

QStringList Texts(QListWidget* list) {
  QStringList texts;
  for (int i = 0; list && i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QStringList Column0(const VARIANT& value) {
  QStringList texts;
  for (const CString& text : KsArrayTexts(value)) texts << Q(text);
  return texts;
}

// The General page's values of a user as the user database holds them.
struct General {
  QString fullName, description, initials, title, unit;
  LONG manager = -1;
  bool active = false;
  bool locked = false;
  bool operator==(const General& other) const {
    return std::tie(fullName, description, initials, title, unit, manager, active, locked) ==
           std::tie(other.fullName, other.description, other.initials, other.title, other.unit, other.manager,
                    other.active, other.locked);
  }
  friend std::ostream& operator<<(std::ostream& out, const General& g) {
    return out << g.fullName.toStdString() << '|' << g.description.toStdString() << '|' << g.initials.toStdString()
               << '|' << g.title.toStdString() << '|' << g.unit.toStdString() << "|manager " << g.manager
               << (g.active ? "|active" : "|inactive") << (g.locked ? "|locked" : "|unlocked");
  }
};

QString ReadText(IICUser5* user, HRESULT (IICUser5::*get)(BSTR*)) {
  BStr text;
  (user->*get)(&text);
  return QString::fromUtf16(text.Get() ? text.Get() : u"");
}

General ReadGeneral(IICUserDB* database, const char16_t* name) {
  General general;
  ComPtr<IICUser5> user;
  if (FAILED(KsGetUser(database, CString(name), &user))) return general;
  general.fullName = ReadText(user.Get(), &IICUser5::get_FullName);
  general.description = ReadText(user.Get(), &IICUser5::get_Description);
  general.initials = ReadText(user.Get(), &IICUser5::get_Initials);
  general.title = ReadText(user.Get(), &IICUser5::get_Title);
  general.unit = ReadText(user.Get(), &IICUser5::get_OrganizationalUnit);
  VARIANT manager;
  VariantInit(&manager);
  user->get_Manager(&manager);
  general.manager = V_VT(&manager) == VT_I4 ? V_I4(&manager) : -1;
  VariantClear(&manager);
  VARIANT_BOOL active = VARIANT_FALSE, locked = VARIANT_FALSE;
  user->get_Active(&active);
  user->get_Locked(&locked);
  general.active = active != VARIANT_FALSE;
  general.locked = locked != VARIANT_FALSE;
  return general;
}

// Stores the General page's values of a user as another program would, through the user database.
HRESULT WriteGeneral(IICUserDB* database, const char16_t* name, const General& general) {
  ComPtr<IICUser5> user;
  HRESULT hr = KsGetUser(database, CString(name), &user);
  auto text = [&](HRESULT (IICUser5::*put)(BSTR), const QString& value) {
    if (SUCCEEDED(hr)) hr = (user.Get()->*put)(BStr(reinterpret_cast<const char16_t*>(value.utf16())).Get());
  };
  text(&IICUser5::put_FullName, general.fullName);
  text(&IICUser5::put_Description, general.description);
  text(&IICUser5::put_Initials, general.initials);
  text(&IICUser5::put_Title, general.title);
  text(&IICUser5::put_OrganizationalUnit, general.unit);
  VARIANT manager;
  VariantInit(&manager);
  manager.vt = VT_I4;
  manager.lVal = general.manager;
  if (general.manager < 0) manager.vt = VT_NULL;
  if (SUCCEEDED(hr)) hr = user->put_Manager(manager);
  if (SUCCEEDED(hr)) hr = user->put_Active(general.active ? VARIANT_TRUE : VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = user->Update(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = user->put_Locked(general.locked ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}

// What the user database holds of a user, as the pages show it.
struct Stored {
  QStringList accounts;
  QStringList addresses;
  QString address;
  QString externalKey;
  bool external = false;
  LONG addedBy = -1;
  LONG manager = -1;
  DATE added = 0;
  DATE modified = 0;
  QStringList groups;
};

Stored Read(IICUserDB* database, const char16_t* name) {
  Stored stored;
  ComPtr<IICUser5> user;
  if (FAILED(KsGetUser(database, CString(name), &user))) return stored;
  VARIANT value;
  VariantInit(&value);
  user->get_Accounts(&value);
  stored.accounts = Column0(value);
  VariantClear(&value);
  user->get_EmailAddresses(&value);
  stored.addresses = Column0(value);
  VariantClear(&value);
  user->get_AddedBy(&value);
  stored.addedBy = V_VT(&value) == VT_I4 ? V_I4(&value) : -1;
  VariantClear(&value);
  user->get_Manager(&value);
  stored.manager = V_VT(&value) == VT_I4 ? V_I4(&value) : -1;
  VariantClear(&value);
  BStr address, key;
  VARIANT_BOOL external = VARIANT_FALSE;
  user->get_Address(&address);
  user->get_ExternalKey(&key);
  user->get_ExternalUser(&external);
  stored.address = QString::fromUtf16(address.Get() ? address.Get() : u"");
  stored.externalKey = QString::fromUtf16(key.Get() ? key.Get() : u"");
  stored.external = external != VARIANT_FALSE;
  user->get_DateAdded(&stored.added);
  user->get_DateModified(&stored.modified);
  ComPtr<IICGroups> groups;
  if (SUCCEEDED(user->get_Groups(&groups)))
    KsForEachItem<IICGroup>(groups.Get(), [&](IICGroup* group) {
      BStr groupName;
      group->get_Name(&groupName);
      stored.groups << QString::fromUtf16(groupName.Get() ? groupName.Get() : u"");
      return S_OK;
    });
  stored.groups.sort();
  return stored;
}

LONG IdOf(IICUserDB* database, const char16_t* name) {
  ComPtr<IICUser5> user;
  LONG id = -1;
  if (SUCCEEDED(KsGetUser(database, CString(name), &user))) user->get_Id(&id);
  return id;
}

HRESULT GiveAccount(IICUserDB* database, const char16_t* name, const char16_t* account) {
  ComPtr<IICUser5> user;
  HRESULT hr = KsGetUser(database, CString(name), &user);
  if (SUCCEEDED(hr)) hr = user->AddAccount(BStr(account).Get(), 0);
  if (SUCCEEDED(hr)) hr = user->Update(VARIANT_FALSE);
  return hr;
}

// Picks the entries of these texts in the picker the page opens, from the picker's own event loop.
class PickerAnswer {
 public:
  explicit PickerAnswer(QStringList texts) : texts_(std::move(texts)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* picker = qobject_cast<CcDialog*>(QApplication::activeModalWidget());
      if (!picker) return;
      QListWidget* list = picker->findChild<QListWidget*>();
      if (list) {
        offered = Texts(list);
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(texts_.contains(list->item(i)->text()));
      }
      Click(*picker, IDOK);
    });
    timer_.start(0);
  }
  QStringList offered;

 private:
  QStringList texts_;
  QTimer timer_;
};

class UserPagesTest : public UserDatabaseTest {
 protected:
  void SetUp() override {
    UserDatabaseTest::SetUp();
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT) {
      messages_ << Q(text);
      return kIdYes;
    });
    UserInputBox::SetAnswer([this](const CString&, CString& text) {
      if (typed_.isEmpty()) return false;
      text = CString(reinterpret_cast<const char16_t*>(typed_.takeFirst().utf16()));
      return true;
    });
    WriteAccounts(
        "user:alice:{0}:{0}:Alice Archer:x\n"
        "user:bob:{1}:{1}:Bob Baker:x\n"
        "user:carol:{2}:{2}:Carol Chen:x\n");
    database_ = LocalUserDatabase();
    ASSERT_TRUE(database_);
    KSL::GetUsers(database_.Get(), nullptr, &users_, 0);
  }
  void TearDown() override {
    UserInputBox::SetAnswer({});
    SnapinMessageBox::SetAnswer({});
    UserDatabaseTest::TearDown();
  }
  std::unique_ptr<CUserPS> Open(const char16_t* name) {
    std::unique_ptr<CUserPS> sheet = CUserPS::Create(database_.Get(), CString(name), nullptr, &users_);
    if (sheet) {
      sheet->show();
      QApplication::processEvents();
    }
    return sheet;
  }
  CcDialog& Page(CUserPS& sheet, int page) {
    sheet.SetActivePage(page);
    return *sheet.GetPage(page)->dialog();
  }

  ComPtr<IICUserDB> database_;
  CcVariant users_;
  QStringList messages_;
  QStringList typed_;
};

}  // namespace

TEST_F(UserPagesTest, ShowingEveryPageAndPressingOkWritesNothing) {
  ASSERT_EQ(S_OK, GiveAccount(database_.Get(), u"bob", u"CORP\\bob"));
  {
    // A stored address of two lines with a blank at its end, as another program may have written it.
    ComPtr<IICUser5> bob;
    ASSERT_EQ(S_OK, KsGetUser(database_.Get(), CString(u"bob"), &bob));
    ASSERT_EQ(S_OK, bob->put_Address(BStr(u"Main Street 1\r\nSpringfield ").Get()));
    ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE));
  }
  const General general{QStringLiteral("Bob Baker Jr."), QStringLiteral("Draughtsman "), QStringLiteral("BB"),
                        QStringLiteral("Dr."), QStringLiteral("Drawing office"), IdOf(database_.Get(), u"carol"),
                        true, true};
  ASSERT_EQ(S_OK, WriteGeneral(database_.Get(), u"bob", general));
  const Stored before = Read(database_.Get(), u"bob");
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  for (int page = 0; page < kPages; ++page) ASSERT_TRUE(sheet->SetActivePage(page)) << page;
  Click(*sheet, IDOK);
  EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
  EXPECT_FALSE(sheet->IsChanged());
  const Stored after = Read(database_.Get(), u"bob");
  EXPECT_EQ(before.accounts, after.accounts);
  EXPECT_EQ(before.address, after.address);
  EXPECT_EQ(general, ReadGeneral(database_.Get(), u"bob"));
  EXPECT_EQ(0, after.added) << "no date is stamped on a user nobody changed";
  EXPECT_EQ(0, after.modified);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'|').toStdString();
}

TEST_F(UserPagesTest, AccountsAndAddressesAreStoredInTheOrderShown) {
  ASSERT_EQ(S_OK, GiveAccount(database_.Get(), u"alice", u"CORP\\alice"));
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);

  CcDialog& accounts = Page(*sheet, kAccountsPage);
  EXPECT_FALSE(accounts.item(CUserPP_Account::kCheckName)->isVisible());
  // Another user's account is refused (case ignored); one already listed is not listed twice.
  typed_ = {QStringLiteral("CORP\\bob1"), QStringLiteral("corp\\ALICE"), QStringLiteral("CORP\\bob2"),
            QStringLiteral("corp\\BOB1")};
  for (int i = 0; i < 4; ++i) Click(accounts, OrderedListPage::kAdd);
  ASSERT_EQ(1, messages_.size());
  EXPECT_TRUE(messages_.front().contains(QStringLiteral("already belongs to user 'alice'")))
      << messages_.front().toStdString();
  messages_.clear();
  auto* accountList = qobject_cast<QListWidget*>(accounts.item(CUserPP_Account::kList));
  accountList->setCurrentRow(1);
  Click(accounts, OrderedListPage::kMoveUp);
  EXPECT_EQ((QStringList{QStringLiteral("CORP\\bob2"), QStringLiteral("CORP\\bob1")}), Texts(accountList));

  CcDialog& email = Page(*sheet, kEmailPage);
  typed_ = {QStringLiteral("bob@example.org"), QStringLiteral("b.baker@example.org"), QStringLiteral("x@example.org")};
  for (int i = 0; i < 3; ++i) Click(email, OrderedListPage::kAdd);
  auto* addressList = qobject_cast<QListWidget*>(email.item(CUserPP_EMail::kList));
  addressList->setCurrentRow(0);
  Click(email, OrderedListPage::kMoveDown);
  addressList->setCurrentRow(2);
  Click(email, OrderedListPage::kRemove);
  EXPECT_EQ(1, messages_.size()) << "removing asks first";
  EXPECT_EQ((QStringList{QStringLiteral("b.baker@example.org"), QStringLiteral("bob@example.org")}),
            Texts(addressList));

  Click(*sheet, IDOK);
  EXPECT_FALSE(sheet->isVisible());
  const Stored stored = Read(database_.Get(), u"bob");
  EXPECT_EQ(Texts(accountList), stored.accounts);
  EXPECT_EQ((QStringList{QStringLiteral("b.baker@example.org"), QStringLiteral("bob@example.org")}),
            stored.addresses);

  // Emptied lists are stored empty.
  sheet = Open(u"bob");
  for (int page : {kAccountsPage, kEmailPage}) {
    CcDialog& dialog = Page(*sheet, page);
    auto* list = dialog.findChild<QListWidget*>();
    while (list->count() > 0) {
      list->setCurrentRow(0);
      Click(dialog, OrderedListPage::kRemove);
    }
  }
  Click(*sheet, IDOK);
  EXPECT_TRUE(Read(database_.Get(), u"bob").accounts.isEmpty());
  EXPECT_TRUE(Read(database_.Get(), u"bob").addresses.isEmpty());
}

TEST_F(UserPagesTest, ARefusedSaveKeepsTheSheetOpenAndStoresNothingOfIt) {
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  CcDialog& accounts = Page(*sheet, kAccountsPage);
  typed_ = {QStringLiteral("CORP\\shared")};
  Click(accounts, OrderedListPage::kAdd);
  CcDialog& recipient = Page(*sheet, kRecipientPage);
  SetDlgItemTextW(recipient.handle(), CUserPP_Recipient::kExternalKey, u"K-7");
  // Meanwhile the account is given to another user: the database refuses it at OK.
  ASSERT_EQ(S_OK, GiveAccount(database_.Get(), u"alice", u"CORP\\shared"));
  Click(*sheet, IDOK);
  EXPECT_TRUE(sheet->isVisible());
  ASSERT_EQ(1, messages_.size());
  EXPECT_TRUE(Read(database_.Get(), u"bob").accounts.isEmpty());
  // The page before it in the order has written; the refused page's values are not stored by a later commit.
  EXPECT_EQ(QStringLiteral("K-7"), Read(database_.Get(), u"bob").externalKey);
  auto* list = qobject_cast<QListWidget*>(accounts.item(CUserPP_Account::kList));
  list->setCurrentRow(0);
  Click(accounts, OrderedListPage::kRemove);
  Click(*sheet, IDOK);
  EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
  EXPECT_TRUE(Read(database_.Get(), u"bob").accounts.isEmpty());
  EXPECT_EQ(QStringList{QStringLiteral("CORP\\shared")}, Read(database_.Get(), u"alice").accounts);
}

TEST_F(UserPagesTest, EveryGeneralFieldIsStoredAndOneChangeKeepsTheOthers) {
  const LONG alice = IdOf(database_.Get(), u"alice");
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  CcDialog& page = Page(*sheet, kGeneralPage);
  const struct {
    int control;
    const char16_t* typed;
  } edits[] = {{CUserPP_General::kFullName, u"  Robert Baker "},
               {CUserPP_General::kDescription, u"Checks drawings"},
               {CUserPP_General::kInitials, u"RB"},
               {CUserPP_General::kTitle, u"Chief engineer"},
               {CUserPP_General::kUnit, u"Design"}};
  for (const auto& edit : edits) SetDlgItemTextW(page.handle(), edit.control, edit.typed);
  auto* manager = qobject_cast<QComboBox*>(page.item(CUserPP_General::kManager));
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ(QStringLiteral("<Not assigned>"), manager->currentText());
  manager->setCurrentIndex(manager->findText(QStringLiteral("Alice Archer")));
  const bool wasActive = IsDlgButtonChecked(page.handle(), CUserPP_General::kActive) == BST_CHECKED;
  Click(page, CUserPP_General::kActive);
  Click(page, CUserPP_General::kLocked);
  Click(*sheet, IDOK);
  EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
  const General stored{QStringLiteral("Robert Baker"), QStringLiteral("Checks drawings"), QStringLiteral("RB"),
                       QStringLiteral("Chief engineer"), QStringLiteral("Design"), alice, !wasActive, true};
  EXPECT_EQ(stored, ReadGeneral(database_.Get(), u"bob"));

  // The page shows what is stored; one change writes that field and leaves every other one as it was, also a
  // manager that the sheet's user table does not list.
  General expected = stored;
  for (const CcVariant* table : {static_cast<const CcVariant*>(&users_), static_cast<const CcVariant*>(nullptr)}) {
    SCOPED_TRACE(table ? "with the user table" : "without a user table");
    sheet = CUserPS::Create(database_.Get(), CString(u"bob"), nullptr, table);
    ASSERT_TRUE(sheet);
    sheet->show();
    CcDialog& again = Page(*sheet, kGeneralPage);
    EXPECT_EQ(expected.title, qobject_cast<QLineEdit*>(again.item(CUserPP_General::kTitle))->text());
    EXPECT_EQ(table ? QStringLiteral("Alice Archer") : QStringLiteral("<Not assigned>"),
              qobject_cast<QComboBox*>(again.item(CUserPP_General::kManager))->currentText());
    const QString title = table ? QStringLiteral("Head of design") : QStringLiteral("Chief designer");
    SetDlgItemTextW(again.handle(), CUserPP_General::kTitle, reinterpret_cast<const char16_t*>(title.utf16()));
    Click(*sheet, IDOK);
    EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
    expected.title = title;
    EXPECT_EQ(expected, ReadGeneral(database_.Get(), u"bob"));
  }

  // Choosing "<Not assigned>" and emptying a text clear them.
  sheet = Open(u"bob");
  CcDialog& last = Page(*sheet, kGeneralPage);
  manager = qobject_cast<QComboBox*>(last.item(CUserPP_General::kManager));
  manager->setCurrentIndex(manager->findText(QStringLiteral("<Not assigned>")));
  SetDlgItemTextW(last.handle(), CUserPP_General::kDescription, u" ");
  Click(*sheet, IDOK);
  const General cleared = ReadGeneral(database_.Get(), u"bob");
  EXPECT_EQ(-1, cleared.manager);
  EXPECT_TRUE(cleared.description.isEmpty()) << cleared;
  EXPECT_EQ(QStringLiteral("Chief designer"), cleared.title);
}

TEST_F(UserPagesTest, ARefusedGeneralWriteShowsTheReasonAndStoresNothing) {
  const General before = ReadGeneral(database_.Get(), u"bob");
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  CcDialog& page = Page(*sheet, kGeneralPage);
  SetDlgItemTextW(page.handle(), CUserPP_General::kTitle, u"Chief engineer");
  Click(page, CUserPP_General::kLocked);
  auto* manager = qobject_cast<QComboBox*>(page.item(CUserPP_General::kManager));
  manager->setCurrentIndex(manager->findText(QStringLiteral("Bob Baker")));
  Click(*sheet, IDOK);
  EXPECT_TRUE(sheet->isVisible());
  ASSERT_EQ(1, messages_.size());
  EXPECT_TRUE(messages_.front().contains(QStringLiteral("managed by itself"))) << messages_.front().toStdString();
  EXPECT_EQ(before, ReadGeneral(database_.Get(), u"bob")) << "neither the title nor the lock is stored";

  manager->setCurrentIndex(manager->findText(QStringLiteral("<Not assigned>")));
  Click(*sheet, IDOK);
  EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
  const General after = ReadGeneral(database_.Get(), u"bob");
  EXPECT_EQ(QStringLiteral("Chief engineer"), after.title);
  EXPECT_TRUE(after.locked);
  EXPECT_EQ(-1, after.manager);
}

TEST_F(UserPagesTest, RecipientDataIsStoredWithTheTimesOfTheChange) {
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);
  CcDialog& page = Page(*sheet, kRecipientPage);
  auto* addedBy = qobject_cast<QComboBox*>(page.item(CUserPP_Recipient::kAddedBy));
  ASSERT_NE(nullptr, addedBy);
  EXPECT_EQ(QStringLiteral("<Not assigned>"), addedBy->currentText());
  SetDlgItemTextW(page.handle(), CUserPP_Recipient::kAddress, u"Main Street 1\nSpringfield");
  addedBy->setCurrentIndex(addedBy->findText(QStringLiteral("Alice Archer")));
  Click(page, CUserPP_Recipient::kExternal);
  Click(*sheet, IDOK);
  EXPECT_FALSE(sheet->isVisible()) << messages_.join(u'|').toStdString();
  Stored stored = Read(database_.Get(), u"bob");
  EXPECT_TRUE(stored.address.startsWith(QStringLiteral("Main Street 1"))) << stored.address.toStdString();
  EXPECT_EQ(IdOf(database_.Get(), u"alice"), stored.addedBy);
  EXPECT_TRUE(stored.external);
  EXPECT_GT(stored.added, 0);
  EXPECT_GE(stored.modified, stored.added);

  // Showing the page again and pressing OK keeps the times; choosing "<Not assigned>" clears who added the user.
  const DATE modified = stored.modified;
  sheet = Open(u"bob");
  CcDialog& again = Page(*sheet, kRecipientPage);
  addedBy = qobject_cast<QComboBox*>(again.item(CUserPP_Recipient::kAddedBy));
  EXPECT_EQ(QStringLiteral("Alice Archer"), addedBy->currentText());
  Click(*sheet, IDOK);
  EXPECT_EQ(modified, Read(database_.Get(), u"bob").modified);
  sheet = Open(u"bob");
  addedBy = qobject_cast<QComboBox*>(Page(*sheet, kRecipientPage).item(CUserPP_Recipient::kAddedBy));
  addedBy->setCurrentIndex(addedBy->findText(QStringLiteral("<Not assigned>")));
  Click(*sheet, IDOK);
  EXPECT_EQ(-1, Read(database_.Get(), u"bob").addedBy);
}

TEST_F(UserPagesTest, MembershipsAndSubordinatesChangeAtOnce) {
  ComPtr<IICUserDB7> creator = KsUserDatabase7(database_.Get());
  ASSERT_TRUE(creator);
  for (const char16_t* name : {u"Reviewers", u"Checkers"}) {
    ComPtr<IICGroup> group;
    ASSERT_EQ(S_OK, creator->CreateGroup(BStr(name).Get(), &group));
  }
  std::unique_ptr<CUserPS> sheet = Open(u"bob");
  ASSERT_TRUE(sheet);

  CcDialog& memberOf = Page(*sheet, kMemberOfPage);
  {
    PickerAnswer pick({QStringLiteral("Reviewers"), QStringLiteral("Checkers")});
    Click(memberOf, RelationPage::kAdd);
  }
  // Beside the computer's group of its account.
  EXPECT_EQ((QStringList{QStringLiteral("Checkers"), QStringLiteral("Reviewers"), QStringLiteral("Users")}),
            Read(database_.Get(), u"bob").groups);
  auto* groups = memberOf.findChild<QListWidget*>();
  for (int i = 0; i < groups->count(); ++i)
    groups->item(i)->setSelected(groups->item(i)->text() == QStringLiteral("Checkers"));
  Click(memberOf, RelationPage::kRemove);
  ASSERT_EQ(1, messages_.size());
  EXPECT_EQ((QStringList{QStringLiteral("Reviewers"), QStringLiteral("Users")}), Read(database_.Get(), u"bob").groups);

  CcDialog& managerOf = Page(*sheet, kManagerOfPage);
  {
    PickerAnswer pick({QStringLiteral("Alice Archer")});
    Click(managerOf, RelationPage::kAdd);
    EXPECT_FALSE(pick.offered.contains(QStringLiteral("Bob Baker"))) << "a user cannot manage itself";
  }
  EXPECT_EQ(IdOf(database_.Get(), u"bob"), Read(database_.Get(), u"alice").manager);
  auto* subordinates = managerOf.findChild<QListWidget*>();
  ASSERT_EQ(QStringList{QStringLiteral("Alice Archer")}, Texts(subordinates));
  subordinates->item(0)->setSelected(true);
  Click(managerOf, RelationPage::kRemove);
  EXPECT_EQ(-1, Read(database_.Get(), u"alice").manager);
  EXPECT_TRUE(Texts(subordinates).isEmpty());

  // Cancel undoes nothing: the changes were made at once.
  Click(*sheet, IDCANCEL);
  EXPECT_EQ((QStringList{QStringLiteral("Reviewers"), QStringLiteral("Users")}), Read(database_.Get(), u"bob").groups);
}
