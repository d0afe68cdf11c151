// The share property page and the share permission editor: what the page shows of a record, how it validates and
// applies what the administrator typed, the folder chooser of a fixed drive, and the editor's result. Dialogs that
// open modally are driven from inside their own event loop. Each test on its own state root.
#include <KsToolsUi/KsSharePage.h>

#include <KsTools/KsToolsShares.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogApi.h>

#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <Directory/Drives.h>
#include <Security/SecurityDescriptor.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr WORD kSharePage = 300;    // the page's template in the test program's resources
constexpr WORD kWelcomePage = 301;  // a plain wizard page
constexpr int kOwnCommand = 149;    // a button of the snap-in's own on the page
// The permission editor's controls.
constexpr int kAccounts = 601;
constexpr int kAccountName = 602;
constexpr int kAdd = 603;
constexpr int kRemove = 604;
constexpr int kStatus = 605;
constexpr int kAllow = 621;  // plus 0 full control, 1 change, 2 read
constexpr int kDeny = 631;

// One Qt application for the test program, made by the first test that needs one unless another made it.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  static void Ensure() {
    if (QApplication::instance()) return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What Qt's file dialog remembers goes to a folder of this run.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config().path()));
    static int argc = 1;
    static char name[] = "cv_kstoolsui_tests";
    static char* argv[] = {name, nullptr};
    Own() = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { Own().reset(); }

 private:
  static QTemporaryDir& Config() {
    static QTemporaryDir config;
    return config;
  }
  static std::unique_ptr<QApplication>& Own() {
    static std::unique_ptr<QApplication> app;
    return app;
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

std::u16string Sddl(void* sd) {
  if (!sd) return u"(none)";
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                            nullptr)) {
    return u"(invalid)";
  }
  std::u16string copy(text);
  LocalFree(text);
  return copy;
}

std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

void Click(HWND dialog, int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }

std::vector<std::u16string> ListTexts(HWND dialog, int id) {
  std::vector<std::u16string> texts;
  const auto count = SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    SendDlgItemMessageW(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.emplace_back(text);
  }
  return texts;
}

// Runs body on the modal window that opens next, inside its event loop; the window is closed afterwards if body
// left it open, so that a failing check cannot hang the test.
void OnNextModal(std::function<void(QWidget*)> body) {
  QTimer::singleShot(0, [body] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    body(modal);
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog == modal) dialog->reject();
  });
}

struct Call {
  UINT code;
  WPARAM argument;
  std::u16string name;
  std::u16string recordName;
};

struct Owner {
  std::vector<Call> calls;
  BOOL acceptName = TRUE;
  BOOL acceptApply = TRUE;
  std::vector<Call> of(UINT code) const {
    std::vector<Call> found;
    for (const Call& call : calls)
      if (call.code == code) found.push_back(call);
    return found;
  }
};

BOOL PageCallback(HWND, UINT code, WPARAM argument, LPCWSTR name, KS_SHARE_INFO* record, void* userData) {
  auto* owner = static_cast<Owner*>(userData);
  owner->calls.push_back({code, argument, Text(name), record ? Text(record->netname) : u"(no record)"});
  return code == 0 ? owner->acceptName : code == 1 ? owner->acceptApply : TRUE;
}

// This computer's drive D: is a folder of the state root holding "data"; C: is another folder, so that the rest
// of the host lies on no drive.
class SharePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QtApplicationEnvironment::Ensure();
    for (const char* folder : {"/c", "/d/data/plans", "/elsewhere"})
      std::filesystem::create_directories(root_.path() + folder);
    ASSERT_TRUE(DefineDosDeviceW(0, u"C:", Utf8ToWide(root_.path() + "/c").c_str()));
    ASSERT_TRUE(DefineDosDeviceW(0, u"D:", Utf8ToWide(root_.path() + "/d").c_str()));
  }
  void TearDown() override {
    sheet_.reset();
    page_ = nullptr;
    KsClearShareInfo(&record_);
  }

  void SetRecord(LPCWSTR name, LPCWSTR path, LONG maxUses, void* descriptor = nullptr) {
    ASSERT_EQ(S_OK, KsCopyShareInfo(&record_, name, 0, u"old comment", 0, maxUses, path, nullptr, descriptor));
  }
  // The page on the record in a sheet of its own (a wizard after a welcome page when wizard is set, and before a
  // last plain page when pageAfter is set), showing the page first or, with welcomeFirst, the welcome page.
  void Open(bool wizard = false, bool pageAfter = false, bool welcomeFirst = false) {
    CcPropertyPage* made = KsCreateSharePermissionsPage(kSharePage, nullptr, &record_, &PageCallback, &owner_);
    ASSERT_NE(made, nullptr);
    page_.Attach(made);
    std::vector<ComPtr<CcPropertyPage>> pages{page_};
    auto plainPage = [] {
      return ComPtr<CcPropertyPage>(new CcPropertyPage(*DialogTemplate::Load(nullptr, kWelcomePage), kWelcomePage));
    };
    if (wizard) pages.insert(pages.begin(), plainPage());
    if (wizard && pageAfter) pages.push_back(plainPage());
    sheet_ = std::make_unique<CcPropertySheet>(QStringLiteral("Share"), std::move(pages), nullptr,
                                               wizard && !welcomeFirst ? 1 : 0,
                                               wizard ? CcPropertySheet::kWizard : 0);
    sheet_->show();
    ASSERT_NE(page(), nullptr);
  }
  HWND page() const { return page_->handle(); }
  QWidget* Focused() const { return sheet_->focusWidget(); }
  QWidget* Control(int id) const { return CcDialog::WidgetOf(GetDlgItem(page(), id)); }
  QWidget* SheetButton(int id) const { return CcDialog::WidgetOf(GetDlgItem(sheet_->handle(), id)); }
  // The wizard's buttons as shown: "back" when Back is enabled, then "next" or "finish" for the one shown in
  // Next's place, "(disabled)" after it when it is.
  std::string WizardButtons() const {
    std::string shown = SheetButton(CcPropertySheet::kBackId)->isEnabled() ? "back " : "";
    for (auto [id, name] : {std::pair{CcPropertySheet::kNextId, "next"}, {CcPropertySheet::kFinishId, "finish"}}) {
      if (!SheetButton(id)->isVisible()) continue;
      shown += name;
      if (!SheetButton(id)->isEnabled()) shown += " (disabled)";
    }
    return shown;
  }

  CvTempStateRoot root_;
  KS_SHARE_INFO record_{nullptr, 0, nullptr, 0, -1, 0, nullptr, nullptr, 0, nullptr};
  Owner owner_;
  ComPtr<CcPropertyPage> page_;
  std::unique_ptr<CcPropertySheet> sheet_;
};

TEST_F(SharePageTest, ThePageShowsTheRecordAndItsUserLimit) {
  const struct Case {
    const char* what;
    LONG maxUses;
    std::u16string number;
    UINT unlimited;
  } cases[] = {
      {"no limit", -1, u"10", BST_CHECKED},
      {"a limit", 25, u"25", BST_UNCHECKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.calls.clear();
    SetRecord(u"Docs", u"D:\\data", c.maxUses);
    Open();
    EXPECT_EQ(u"Docs", ItemText(page(), KS_SHARE_PAGE_NAME));
    EXPECT_EQ(u"D:\\data", ItemText(page(), KS_SHARE_PAGE_PATH));
    EXPECT_EQ(u"old comment", ItemText(page(), KS_SHARE_PAGE_COMMENT));
    EXPECT_EQ(c.number, ItemText(page(), KS_SHARE_PAGE_USERS));
    EXPECT_EQ(c.unlimited, IsDlgButtonChecked(page(), KS_SHARE_PAGE_UNLIMITED));
    EXPECT_EQ(c.unlimited != BST_CHECKED, IsDlgButtonChecked(page(), KS_SHARE_PAGE_LIMITED) == BST_CHECKED);
    const bool enabled = c.unlimited != BST_CHECKED;
    EXPECT_EQ(enabled, IsWindowEnabled(GetDlgItem(page(), KS_SHARE_PAGE_USERS)) != FALSE);
    EXPECT_EQ(enabled, IsWindowEnabled(GetDlgItem(page(), KS_SHARE_PAGE_USERS_SPIN)) != FALSE);
    // The folder names the page; the owner hears of the page once it is filled and validated.
    EXPECT_EQ(QStringLiteral("D:\\data"), sheet_->tabs()->tabText(0));
    ASSERT_FALSE(owner_.calls.empty());
    EXPECT_EQ(3u, owner_.calls.back().code);
    EXPECT_EQ(1u, owner_.of(3).size());
    ASSERT_FALSE(owner_.of(0).empty());
    EXPECT_EQ(u"Docs", owner_.of(0).back().recordName);
    // The radio pair switches the number on and off.
    Click(page(), enabled ? KS_SHARE_PAGE_UNLIMITED : KS_SHARE_PAGE_LIMITED);
    EXPECT_EQ(!enabled, IsWindowEnabled(GetDlgItem(page(), KS_SHARE_PAGE_USERS)) != FALSE);
    TearDown();
  }
}

// What the administrator typed is checked as it changes; an invalid page is not applied, and the first invalid
// control gets the focus.
TEST_F(SharePageTest, ThePageAppliesOnlyAValidPathAndANameItsOwnerAccepts) {
  const struct Case {
    const char* what;
    const char16_t* path;
    const char16_t* name;
    BOOL ownerAccepts;
    int invalid;  // 0: applied
  } cases[] = {
      {"a drive without backslash", u"C:", u"Docs", TRUE, KS_SHARE_PAGE_PATH},
      {"a folder of a drive", u"d:\\data", u"Docs", TRUE, 0},
      {"a name beginning with a blank", u"D:\\data", u" Docs", TRUE, KS_SHARE_PAGE_NAME},
      {"no name", u"D:\\data", u"", TRUE, KS_SHARE_PAGE_NAME},
      {"a name the owner refuses", u"D:\\data", u"Docs", FALSE, KS_SHARE_PAGE_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_ = Owner{};
    SetRecord(u"Old", u"D:\\data", -1);
    Open();
    owner_.acceptName = c.ownerAccepts;
    SetDlgItemTextW(page(), KS_SHARE_PAGE_PATH, c.path);
    SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, c.name);
    EXPECT_EQ(c.invalid == 0, sheet_->ApplyAll());
    EXPECT_EQ(c.invalid == 0 ? 1u : 0u, owner_.of(1).size());
    if (c.invalid) {
      EXPECT_EQ(Control(c.invalid), Focused());
      EXPECT_EQ(u"Old", Text(record_.netname));
    }
    // The owner is asked only about names that pass the page's own rules.
    for (const Call& call : owner_.of(0)) EXPECT_TRUE(!call.recordName.empty() && call.recordName[0] != u' ');
    TearDown();
  }
}

TEST_F(SharePageTest, ApplyStoresThePageAndTellsTheOwnerTheNameLastApplied) {
  SetRecord(u"Old", u"D:\\data", -1);
  Open();
  SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, u"New");
  SetDlgItemTextW(page(), KS_SHARE_PAGE_COMMENT, u"plans");
  SetDlgItemTextW(page(), KS_SHARE_PAGE_PATH, u"D:\\data\\plans");
  Click(page(), KS_SHARE_PAGE_LIMITED);
  // The arrows step the number, and a typed number moves them.
  auto* arrows = qobject_cast<QScrollBar*>(Control(KS_SHARE_PAGE_USERS_SPIN));
  ASSERT_NE(arrows, nullptr);
  arrows->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(u"11", ItemText(page(), KS_SHARE_PAGE_USERS));
  SetDlgItemTextW(page(), KS_SHARE_PAGE_USERS, u"7");
  EXPECT_EQ(7, arrows->value());
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(u"New", Text(record_.netname));
  EXPECT_EQ(u"plans", Text(record_.remark));
  EXPECT_EQ(u"D:\\data\\plans", Text(record_.path));
  EXPECT_EQ(7, record_.maxUses);
  EXPECT_EQ(nullptr, record_.securityDescriptor);
  ASSERT_EQ(1u, owner_.of(1).size());
  EXPECT_EQ(u"Old", owner_.of(1)[0].name);
  EXPECT_EQ(u"New", owner_.of(1)[0].recordName);
  EXPECT_FALSE(page_->IsModified());

  // Applied again without a change, the page has nothing new for its owner.
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(1u, owner_.of(1).size());

  // A number out of the range is kept inside it; "Maximum allowed" takes the limit away.
  SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, u"Newer");
  SetDlgItemTextW(page(), KS_SHARE_PAGE_USERS, u"5000");
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(999, record_.maxUses);
  EXPECT_EQ(u"New", owner_.of(1).back().name);
  Click(page(), KS_SHARE_PAGE_UNLIMITED);
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(-1, record_.maxUses);
  EXPECT_EQ(u"Newer", owner_.of(1).back().name);

  // The owner refuses: the name gets the focus and the name last applied stays.
  owner_.acceptApply = FALSE;
  SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, u"Taken");
  EXPECT_FALSE(sheet_->ApplyAll());
  EXPECT_EQ(Control(KS_SHARE_PAGE_NAME), Focused());
  EXPECT_TRUE(page_->IsModified());
  owner_.acceptApply = TRUE;
  SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, u"Free");
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(u"Newer", owner_.of(1).back().name);

  // Commands of the owner's own controls go to the owner; releasing the page tells it once.
  Click(page(), kOwnCommand);
  ASSERT_EQ(1u, owner_.of(4).size());
  EXPECT_EQ(static_cast<WPARAM>(kOwnCommand), owner_.of(4)[0].argument);
  sheet_.reset();
  page_ = nullptr;
  ASSERT_EQ(1u, owner_.of(2).size());
  EXPECT_EQ(u"Free", owner_.of(2)[0].name);
}

// In a wizard, finish applies a valid page once, and back stores what was typed without asking the owner.
TEST_F(SharePageTest, AWizardStoresOnBackAndAppliesOnFinish) {
  SetRecord(nullptr, nullptr, -1);
  Open(true);
  SetDlgItemTextW(page(), KS_SHARE_PAGE_PATH, u"D:\\data");
  Click(sheet_->handle(), CcPropertySheet::kFinishId);
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_EQ(Control(KS_SHARE_PAGE_NAME), Focused());
  EXPECT_TRUE(owner_.of(1).empty());

  SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, u"Docs");
  Click(sheet_->handle(), CcPropertySheet::kBackId);
  EXPECT_EQ(0, sheet_->GetActiveIndex());
  EXPECT_EQ(u"Docs", Text(record_.netname));
  EXPECT_EQ(u"D:\\data", Text(record_.path));
  EXPECT_TRUE(owner_.of(1).empty());

  Click(sheet_->handle(), CcPropertySheet::kNextId);
  Click(sheet_->handle(), CcPropertySheet::kFinishId);
  EXPECT_FALSE(sheet_->isVisible());
  ASSERT_EQ(1u, owner_.of(1).size());
  EXPECT_EQ(u"Docs", owner_.of(1)[0].name);
}

// Before a wizard's last page the page still offers Finish, whether it is reached by Next or shown first; the
// page's wish goes with it when the wizard moves on, and Finish there applies it.
TEST_F(SharePageTest, InAWizardThePageOffersFinishBeforeTheLastPage) {
  for (const bool reachedByNext : {true, false}) {
    SCOPED_TRACE(reachedByNext ? "reached by Next" : "shown first");
    owner_ = Owner{};
    SetRecord(nullptr, nullptr, -1);
    Open(true, true, reachedByNext);
    ASSERT_EQ(3, sheet_->GetPageCount());
    if (reachedByNext) {
      EXPECT_EQ("next", WizardButtons());
      Click(sheet_->handle(), CcPropertySheet::kNextId);
    }
    ASSERT_EQ(1, sheet_->GetActiveIndex());
    EXPECT_EQ("back finish", WizardButtons());
    // Away from the page the buttons are those of the wizard's own pages again.
    Click(sheet_->handle(), CcPropertySheet::kBackId);
    ASSERT_EQ(0, sheet_->GetActiveIndex());
    EXPECT_EQ("next", WizardButtons());
    Click(sheet_->handle(), CcPropertySheet::kNextId);
    ASSERT_EQ(1, sheet_->GetActiveIndex());
    EXPECT_EQ("back finish", WizardButtons());

    SetDlgItemTextW(page(), KS_SHARE_PAGE_PATH, u"D:\\data");
    SetDlgItemTextW(page(), KS_SHARE_PAGE_NAME, u"Docs");
    Click(sheet_->handle(), CcPropertySheet::kFinishId);
    EXPECT_FALSE(sheet_->isVisible());
    ASSERT_EQ(1u, owner_.of(1).size());
    EXPECT_EQ(u"Docs", owner_.of(1)[0].recordName);
    EXPECT_EQ(u"D:\\data", Text(record_.path));
    TearDown();
  }
}

TEST_F(SharePageTest, BrowseTakesOnlyAFolderOfAFixedDrive) {
  SetRecord(u"Docs", u"D:\\data", -1);
  Open();
  const QString start = QString::fromStdString(root_.path() + "/d/data");
  bool refusedStayedOpen = false;
  OnNextModal([&](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(start, chooser->directory().absolutePath());
    chooser->setDirectory(QString::fromStdString(root_.path() + "/elsewhere"));
    static_cast<QDialog*>(chooser)->accept();
    refusedStayedOpen = chooser->isVisible();
    chooser->setDirectory(start + QStringLiteral("/plans"));
    static_cast<QDialog*>(chooser)->accept();
  });
  Click(page(), KS_SHARE_PAGE_BROWSE);
  EXPECT_TRUE(refusedStayedOpen);
  EXPECT_EQ(u"D:\\data\\plans", ItemText(page(), KS_SHARE_PAGE_PATH));
}

TEST_F(SharePageTest, PermissionsWithoutADescriptorStartFromTheDefaultRights) {
  SetRecord(u"Docs", u"D:\\data", -1);
  Open();
  std::vector<std::u16string> accounts;
  std::vector<UINT> everyone;
  QString title;
  OnNextModal([&](QWidget* modal) {
    HWND editor = CcDialog::HandleOf(modal);
    title = modal->windowTitle();
    accounts = ListTexts(editor, kAccounts);
    for (int right = 0; right < 3; ++right) everyone.push_back(IsDlgButtonChecked(editor, kAllow + right));
    SetDlgItemTextW(editor, kAccountName, u"NT AUTHORITY\\Authenticated Users");
    Click(editor, kAdd);
    Click(editor, IDOK);
  });
  Click(page(), KS_SHARE_PAGE_PERMISSIONS);
  EXPECT_EQ(QStringLiteral("Permissions for Docs"), title);
  EXPECT_EQ((std::vector<std::u16string>{u"Everyone", u"BUILTIN\\Administrators"}), accounts);
  EXPECT_EQ((std::vector<UINT>{BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED}), everyone);
  EXPECT_EQ(nullptr, record_.securityDescriptor);  // not before apply
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(u"D:(A;;0x1200a9;;;WD)(A;;0x1f01ff;;;BA)(A;;0x1200a9;;;AU)", Sddl(record_.securityDescriptor));

  // A cancelled editor leaves the rights as they were.
  OnNextModal([](QWidget* modal) { Click(CcDialog::HandleOf(modal), kRemove); });
  Click(page(), KS_SHARE_PAGE_PERMISSIONS);
  ASSERT_TRUE(sheet_->ApplyAll());
  EXPECT_EQ(u"D:(A;;0x1200a9;;;WD)(A;;0x1f01ff;;;BA)(A;;0x1200a9;;;AU)", Sddl(record_.securityDescriptor));
}

TEST_F(SharePageTest, APageOfNoTemplateIsNotMade) {
  SetRecord(u"Docs", u"D:\\data", -1);
  EXPECT_EQ(nullptr, KsCreateSharePermissionsPage(999, nullptr, &record_, &PageCallback, &owner_));
  EXPECT_EQ(nullptr, KsCreateSharePermissionsPage(kSharePage, nullptr, nullptr, &PageCallback, &owner_));
  EXPECT_TRUE(owner_.calls.empty());
}

// The permission editor on the default rights of a new share: what each action leaves, and whether the caller's
// descriptor was replaced.
TEST_F(SharePageTest, TheEditorReturnsTheRightsAsEdited) {
  const struct Case {
    const char* what;
    std::function<void(HWND)> act;
    BOOL changed;
    std::u16string rights;
  } cases[] = {
      {"cancel", [](HWND) {}, FALSE, u""},
      {"OK without a change", [](HWND e) { Click(e, IDOK); }, FALSE, u""},
      {"deny change to everyone",
       [](HWND e) {
         Click(e, kDeny + 1);
         Click(e, IDOK);
       },
       TRUE, u"D:(D;;0x130116;;;WD)(A;;0x1200a9;;;WD)(A;;0x1f01ff;;;BA)"},
      {"allowing a right takes back its denial",
       [](HWND e) {
         Click(e, kDeny + 2);
         Click(e, kAllow + 2);
         Click(e, IDOK);
       },
       TRUE, u"D:(A;;0x1200a9;;;WD)(A;;0x1f01ff;;;BA)"},
      {"clearing read takes full control with it",
       [](HWND e) {
         SendDlgItemMessageW(e, kAccounts, LB_SETCURSEL, 1, 0);
         CcDialog::FromHandle(e)->sendCommand(kAccounts, LBN_SELCHANGE, nullptr);
         Click(e, kAllow + 2);
         Click(e, IDOK);
       },
       TRUE, u"D:(A;;0x1200a9;;;WD)(A;;0x130116;;;BA)"},
      {"allowing full control allows every right",
       [](HWND e) {
         Click(e, kAllow);
         EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(e, kAllow + 1));
         Click(e, IDOK);
       },
       TRUE, u"D:(A;;0x1f01ff;;;WD)(A;;0x1f01ff;;;BA)"},
      {"remove an account",
       [](HWND e) {
         Click(e, kRemove);
         Click(e, IDOK);
       },
       TRUE, u"D:(A;;0x1f01ff;;;BA)"},
      {"an unknown account is not added",
       [](HWND e) {
         SetDlgItemTextW(e, kAccountName, u"nobody-of-this-name");
         Click(e, kAdd);
         EXPECT_EQ(u"No account is named 'nobody-of-this-name'.", ItemText(e, kStatus));
         EXPECT_EQ(2u, ListTexts(e, kAccounts).size());
         Click(e, IDOK);
       },
       FALSE, u""},
      {"a listed account is only selected",
       [](HWND e) {
         SetDlgItemTextW(e, kAccountName, u"BUILTIN\\Administrators");
         Click(e, kAdd);
         EXPECT_EQ(1, SendDlgItemMessageW(e, kAccounts, LB_GETCURSEL, 0, 0));
         EXPECT_EQ(2u, ListTexts(e, kAccounts).size());
         Click(e, IDOK);
       },
       FALSE, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* rights = KsCreateDefaultShareSecurity();
    ASSERT_NE(nullptr, rights);
    void* given = rights;
    QString title;
    OnNextModal([&](QWidget* modal) {
      title = modal->windowTitle();
      c.act(CcDialog::HandleOf(modal));
    });
    EXPECT_EQ(c.changed, KsEditShareSecurity(nullptr, nullptr, u"", &rights));
    EXPECT_EQ(QStringLiteral("Permissions for New Share"), title);
    if (c.changed) {
      EXPECT_NE(given, rights);
      EXPECT_EQ(c.rights, Sddl(rights));
    } else {
      EXPECT_EQ(given, rights);
    }
    std::free(rights);
  }
}

}  // namespace
