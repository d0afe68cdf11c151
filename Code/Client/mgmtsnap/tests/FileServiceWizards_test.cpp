// The New Drive and New Share wizards and the Share page on the registry of the test's state root: the pages and
// their checks, what Finish and Apply store for the vault file-system service (and the server's default share that
// follows them), that the share the New Drive wizard writes is one the share page and the share list read back as
// they read their own, and starting a share under the platform's service manager.
#include "SnapinFixture.h"

#include "AnsweredMessageBoxes.h"

#include "ConsoleMenuAction.h"

#include "CKSFSShare.h"
#include "CKSFSSharesList.h"
#include "CKSTKSFSNode.h"
#include "CKSToolsRootNode.h"
#include "DefaultShare.h"
#include "FileServiceWizards.h"
#include "NewDriveWizard.h"
#include "NewDriveWizardPage.h"
#include "NewShareWizard.h"
#include "PageCreators.h"
#include "SharePageContext.h"
#include "SnapinMessageBox.h"
#include "VaultAddressDialogShown.h"

#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsShares.h>
#include <KsTools/KsToolsUtilities.h>
#include <Services/Services.h>
#include <TestSupport/LoggedProcess.h>

#include <Base/Utf.h>
#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogApi.h>
#include <Com/BStr.h>
#include <Directory/Drives.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Narrow(const CString& text) { return WideToUtf8(text.GetString()); }

constexpr const char16_t* kContext = u"M-SRV1,D-Projects,S-Plans";

// The share record kept under name; its path empty when there is none.
struct StoredShare {
  std::string path, remark;
  LONG maxUses = 0;
};
StoredShare ReadShare(const char16_t* name) {
  StoredShare stored;
  HKEY key = nullptr;
  if (FAILED(KsOpenSharesKey(nullptr, TRUE, &key))) return stored;
  KS_SHARE_INFO record{};
  if (SUCCEEDED(KsReadShareRecord(key, name, &record))) {
    stored.path = record.path ? WideToUtf8(record.path) : "";
    stored.remark = record.remark ? WideToUtf8(record.remark) : "";
    stored.maxUses = record.maxUses;
  }
  KsClearShareInfo(&record);
  RegCloseKey(key);
  return stored;
}

std::string ServerSharePath() {
  BStr path;
  KsGetKsfsSharePath(nullptr, &path);
  return WideToUtf8(std::u16string(path.View()));
}

class WizardSheetTest : public SnapinTest {
 protected:
  void SetUp() override {
    SnapinTest::SetUp();
    boxes_.Start();
  }
  void TearDown() override {
    boxes_.Stop();
    sheet_.reset();
    SnapinTest::TearDown();
  }
  CcPropertyPage* Page() const { return sheet_->GetPage(sheet_->GetActiveIndex()); }
  QWidget* Item(int id) const { return Page()->dialog()->item(id); }
  LONG PageId() const {
    LONG id = 0;
    Page()->GetPageId(&id);
    return id;
  }
  void Press(int button) { QTest::mouseClick(qobject_cast<QAbstractButton*>(sheet_->item(button)), Qt::LeftButton); }
  bool Enabled(int button) const { return sheet_->item(button)->isEnabled() && sheet_->item(button)->isVisible(); }
  void Type(int id, const QString& text) { qobject_cast<QLineEdit*>(Item(id))->setText(text); }
  void Click(int id) { QTest::mouseClick(qobject_cast<QAbstractButton*>(Item(id)), Qt::LeftButton); }
  std::u16string Text(int id) const {
    char16_t text[512] = {};
    GetDlgItemTextW(Page()->handle(), id, text, 512);
    return text;
  }

  std::unique_ptr<CcPropertySheet> sheet_;
  AnsweredMessageBoxes boxes_;
};

class NewDriveWizardTest : public WizardSheetTest {
 protected:
  void Open(const CString& context = kContext) {
    sheet_.reset();
    data_ = NewDriveWizard::MakeData(CString(), context);
    sheet_ = NewDriveWizard::MakeSheet(nullptr, data_);
    ASSERT_NE(nullptr, sheet_);
    sheet_->show();
  }
  void ChooseLetter(const QString& drive) {
    auto* combo = qobject_cast<QComboBox*>(Item(NewDriveWizardPage::kLetter));
    ASSERT_NE(nullptr, combo);
    const int index = combo->findText(drive);
    ASSERT_GE(index, 0) << drive.toStdString();
    combo->setCurrentIndex(index);
  }
  // From the welcome page to the share page with the letter chosen.
  void ToSharePage(const QString& drive) {
    Press(CcPropertySheet::kNextId);
    ASSERT_EQ(824, PageId());
    Press(CcPropertySheet::kNextId);
    ASSERT_EQ(823, PageId());
    ASSERT_NO_FATAL_FAILURE(ChooseLetter(drive));
    Press(CcPropertySheet::kNextId);
    ASSERT_EQ(825, PageId());
  }
  static void RememberShare(const char16_t* name, const char16_t* path) {
    KS_SHARE_INFO record{};
    ASSERT_EQ(S_OK, KsCopyShareInfo(&record, name, 0, nullptr, 0, -1, path, nullptr, nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsOpenSharesKey(nullptr, FALSE, &key));
    EXPECT_EQ(S_OK, KsWriteShareRecord(key, name, &record));
    RegCloseKey(key);
    KsClearShareInfo(&record);
  }

  std::shared_ptr<NewDriveWizardData> data_;
};

TEST_F(NewDriveWizardTest, ASharedDriveIsStoredAsTheShareListAndTheSharePageReadTheirOwn) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));
  Press(CcPropertySheet::kNextId);
  EXPECT_EQ(u"Plans (on SRV1\\Projects) at Main Area", Text(NewDriveWizardPage::kContext));
  Press(CcPropertySheet::kNextId);
  // V: is offered first.
  EXPECT_EQ(QStringLiteral("V:"), qobject_cast<QComboBox*>(Item(NewDriveWizardPage::kLetter))->currentText());
  ASSERT_NO_FATAL_FAILURE(ChooseLetter(QStringLiteral("K:")));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(825, PageId());
  // Not shared at first, and the share's controls wait for the choice.
  EXPECT_FALSE(Item(NewDriveWizardPage::kShareName)->isEnabled());
  Click(NewDriveWizardPage::kShare);
  EXPECT_TRUE(Item(NewDriveWizardPage::kShareName)->isEnabled());
  EXPECT_FALSE(Item(NewDriveWizardPage::kCount)->isEnabled());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));  // no name yet
  Type(NewDriveWizardPage::kShareName, QStringLiteral("Plans"));
  Type(NewDriveWizardPage::kComment, QStringLiteral("Project plans"));
  Click(NewDriveWizardPage::kAllow);
  EXPECT_TRUE(Item(NewDriveWizardPage::kCount)->isEnabled());
  Type(NewDriveWizardPage::kCount, QStringLiteral("5"));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(819, PageId());
  EXPECT_EQ(u"K:", Text(NewDriveWizardPage::kDrive));
  EXPECT_EQ(u"Path 'K:\\' will be shared as 'Plans'.", Text(NewDriveWizardPage::kSharing));

  boxes_.answers = {kIdYes};
  Press(CcPropertySheet::kFinishId);
  EXPECT_FALSE(sheet_->isVisible());
  EXPECT_EQ(S_OK, data_->result);
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_EQ(kMbYesNo | kMbIconQuestion, boxes_.styles[0]);
  EXPECT_NE(std::string::npos, boxes_.texts[0].find("'Plans' was successfully connected to 'Plans (on SRV1\\Projects)"))
      << boxes_.texts[0];
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsOpenDriveConnectionsKey(nullptr, TRUE, &key));
  BStr context;
  EXPECT_EQ(S_OK, KsReadDriveConnection(key, u'K', &context));
  RegCloseKey(key);
  EXPECT_EQ(std::u16string(kContext), std::u16string(context.View()));
  const StoredShare share = ReadShare(u"Plans");
  EXPECT_EQ("K:\\", share.path);
  EXPECT_EQ("Project plans", share.remark);
  EXPECT_EQ(5, share.maxUses);
  EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, u"Plans")), ServerSharePath());

  // The share page takes the path as it is stored, and the list shows the share as the server's default.
  EXPECT_EQ(0, KsValidateSharePage(u"K:\\", u"Plans", nullptr, nullptr, nullptr));
  SetSnapinSetting(u"NodesMask", 8);
  SetSnapinSetting(u"KsfsSubNodesMask", 0x40);
  CKSToolsRootNode root;
  root.CreateChildren(nullptr);
  ASSERT_EQ(1u, root.children().size());
  CKSFSSharesList* shares = nullptr;
  for (const auto& child : static_cast<CKSTKSFSNode*>(root.children()[0].get())->children())
    if (auto* list = dynamic_cast<CKSFSSharesList*>(child.get())) shares = list;
  ASSERT_NE(nullptr, shares);
  shares->Load(nullptr);
  ASSERT_EQ(1u, shares->children().size());
  EXPECT_EQ("Plans (default)", Narrow(shares->children()[0]->ColumnText(0)));
  EXPECT_EQ("K:\\", Narrow(shares->children()[0]->ColumnText(1)));
}

TEST_F(NewDriveWizardTest, TheSharePageKeepsANameTheComputerRefusesOrAnotherShareHas) {
  RememberShare(u"Docs", u"D:\\data");
  const struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"Plans/Old", "The share name contains invalid characters."},
      {"DOCS", "A share named 'DOCS' already exists on computer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.texts.clear();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ToSharePage(QStringLiteral("K:")));
    Click(NewDriveWizardPage::kShare);
    Type(NewDriveWizardPage::kShareName, QString::fromUtf8(c.name));
    ASSERT_TRUE(Enabled(CcPropertySheet::kNextId));
    Press(CcPropertySheet::kNextId);
    EXPECT_EQ(825, PageId());
    ASSERT_EQ(1u, boxes_.texts.size());
    EXPECT_NE(std::string::npos, boxes_.texts[0].find(c.message)) << boxes_.texts[0];
    EXPECT_EQ(kMbOk | kMbIconError, boxes_.styles[0]);
  }
  EXPECT_EQ("D:\\data", ReadShare(u"Docs").path);
}

TEST_F(NewDriveWizardTest, TheUserCountStaysInItsRangeAndNoKeepsTheDefaultShare) {
  ASSERT_EQ(S_OK, KsSetKsfsSharePath(nullptr, u"\\\\SRV1\\Old"));
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ToSharePage(QStringLiteral("M:")));
  Click(NewDriveWizardPage::kShare);
  Type(NewDriveWizardPage::kShareName, QStringLiteral("Models"));
  Click(NewDriveWizardPage::kAllow);
  Type(NewDriveWizardPage::kCount, QStringLiteral("0"));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(819, PageId());
  EXPECT_EQ(1, data_->userLimit);
  boxes_.answers = {kIdNo};
  Press(CcPropertySheet::kFinishId);
  EXPECT_EQ(S_OK, data_->result);
  EXPECT_EQ(1, ReadShare(u"Models").maxUses);
  EXPECT_EQ("\\\\SRV1\\Old", ServerSharePath());
}

// Browse starts the vault address dialog from the context the wizard was started with; cancelled, it stays.
TEST_F(NewDriveWizardTest, BrowseStartsFromTheWizardsContext) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(824, PageId());
  const VaultAddressDialogShown shown =
      VaultAddressDialogShown::WhenOpening([this] { Click(NewDriveWizardPage::kBrowse); });
  ASSERT_TRUE(shown.shown);
  EXPECT_EQ(u"SRV1", shown.computer);
  EXPECT_EQ(u"Projects", shown.dataStore);
  EXPECT_EQ(u"Plans", shown.vault);
  EXPECT_EQ(u"Plans (on SRV1\\Projects) at Main Area", Text(NewDriveWizardPage::kContext));
  EXPECT_EQ(std::u16string(kContext), std::u16string(data_->context.GetString()));
}

TEST_F(NewDriveWizardTest, WithoutAVaultContextOrAFreeLetterTheWizardDoesNotGoOn) {
  // No context yet: the What to Map page waits for one, which Browse gives.
  ASSERT_NO_FATAL_FAILURE(Open(CString()));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(824, PageId());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
  QTimer::singleShot(0, []() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dataStore = modal ? modal->findChild<QLineEdit*>(QStringLiteral("dataStore")) : nullptr;
    if (dataStore) {
      modal->findChild<QLineEdit*>(QStringLiteral("computer"))->setText(QStringLiteral("SRV1"));
      dataStore->setText(QStringLiteral("Projects"));
      qobject_cast<QDialog*>(modal)->accept();
    } else if (modal) {
      modal->close();
    }
  });
  Click(NewDriveWizardPage::kBrowse);
  EXPECT_EQ(u"Projects (on SRV1\\Projects) at Main Area", Text(NewDriveWizardPage::kContext));
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));

  // Every letter of the computer in use: nothing to choose.
  const std::string folder = root_->path() + "/drive";
  std::filesystem::create_directories(folder);
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
    ASSERT_TRUE(DefineDosDeviceW(0, std::u16string{letter, u':'}.c_str(), Utf8ToWide(folder).c_str()));
  ASSERT_NO_FATAL_FAILURE(Open());
  Press(CcPropertySheet::kNextId);
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(823, PageId());
  EXPECT_EQ(0, qobject_cast<QComboBox*>(Item(NewDriveWizardPage::kLetter))->count());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
}

TEST_F(NewDriveWizardTest, TheListsCommandsShowTheWizardsOfTheModule) {
  SetSnapinSetting(u"NodesMask", 8);
  SetSnapinSetting(u"KsfsSubNodesMask", 0xC0);
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  root->child(0)->setExpanded(true);
  const struct Case {
    int list;  // after the filters, always shown
    const char* listName;
    const char* command;
    const char* caption;
  } cases[] = {
      {1, "Drives", "&New Drive Wizard...", "New Drive Wizard"},
      {2, "Shares", "&Share...", "New Share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    QTreeWidgetItem* list = root->child(0)->child(c.list);
    ASSERT_EQ(QString::fromUtf8(c.listName), list->text(0));
    std::unique_ptr<QMenu> menu(console->contextMenuFor(list, true));
    QAction* wizard = ConsoleMenuAction(menu.get(), QString::fromUtf8(c.command));
    ASSERT_NE(nullptr, wizard);
    QString caption;
    QTimer::singleShot(0, [&caption]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal) caption = modal->windowTitle();
      if (auto* sheet = dynamic_cast<CcPropertySheet*>(modal))
        sheet->sendCommand(IDCANCEL, BN_CLICKED, nullptr);
      else if (modal)
        modal->close();
    });
    wizard->trigger();
    EXPECT_EQ(QString::fromUtf8(c.caption), caption);
  }
}

// Shares of this computer's drive D:, a folder of the state root that holds "data" and "plans".
class ShareWizardTest : public WizardSheetTest {
 protected:
  void SetUp() override {
    WizardSheetTest::SetUp();
    const std::string d = root_->path() + "/d";
    std::filesystem::create_directories(d + "/data");
    std::filesystem::create_directories(d + "/plans");
    ASSERT_TRUE(DefineDosDeviceW(0, u"D:", Utf8ToWide(d).c_str()));
  }
  void TearDown() override {
    page_ = PageHandle();
    host_.reset();
    WizardSheetTest::TearDown();
  }
  // The New Share wizard's page filled in and finished: whether a record was stored.
  bool NewShare(const QString& path, const QString& name) {
    bool stored = false;
    sheet_ = NewShareWizard::MakeSheet(nullptr, CString(), &stored);
    EXPECT_NE(nullptr, sheet_);
    if (!sheet_) return false;
    sheet_->show();
    Type(KS_SHARE_PAGE_PATH, path);
    Type(KS_SHARE_PAGE_NAME, name);
    Press(CcPropertySheet::kFinishId);
    const bool closed = !sheet_->isVisible();
    EXPECT_EQ(stored, closed);
    sheet_.reset();
    return stored;
  }
  // The Share page of the stored record name, in a window of its own.
  HWND OpenPage(const char16_t* name) {
    HKEY key = nullptr;
    EXPECT_EQ(S_OK, KsOpenSharesKey(nullptr, TRUE, &key));
    KS_SHARE_INFO record{};
    EXPECT_EQ(S_OK, KsReadShareRecord(key, name, &record));
    RegCloseKey(key);
    page_ = SharePageContext::CreatePage(nullptr, record, nullptr, 0, false);
    KsClearShareInfo(&record);
    if (!page_) return nullptr;
    host_ = std::make_unique<QWidget>();
    page_->Create(host_.get());
    return static_cast<CcPropertyPage*>(page_.Get())->handle();
  }
  std::u16string PageText(int id) {
    char16_t text[512] = {};
    GetDlgItemTextW(static_cast<CcPropertyPage*>(page_.Get())->handle(), id, text, 512);
    return text;
  }

  std::unique_ptr<QWidget> host_;
  PageHandle page_;
};

TEST_F(ShareWizardTest, TheFirstNewShareBecomesTheDefaultAndANameInUseIsRefused) {
  EXPECT_TRUE(NewShare(QStringLiteral("D:\\data"), QStringLiteral("Docs")));
  EXPECT_EQ("D:\\data", ReadShare(u"Docs").path);
  EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, u"Docs")), ServerSharePath());
  // The record is only remembered: the share is not published by the wizard.
  KS_SHARE_INFO live{};
  EXPECT_EQ(static_cast<HRESULT>(0x80070906), KsNetShareGetInfo(nullptr, u"Docs", &live));

  EXPECT_TRUE(NewShare(QStringLiteral("D:\\plans"), QStringLiteral("Plans")));
  EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, u"Docs")), ServerSharePath());
  // Another record's name, in any case, keeps the wizard open and that record as it was.
  EXPECT_FALSE(NewShare(QStringLiteral("D:\\plans"), QStringLiteral("DOCS")));
  EXPECT_EQ("D:\\data", ReadShare(u"Docs").path);
}

TEST_F(ShareWizardTest, RenamingOnTheSharePageMovesTheDefaultShareOnlyWithTheDefaultShare) {
  ASSERT_TRUE(NewShare(QStringLiteral("D:\\data"), QStringLiteral("Docs")));
  ASSERT_TRUE(NewShare(QStringLiteral("D:\\plans"), QStringLiteral("Plans")));
  const struct Case {
    const char16_t* share;
    const char16_t* newName;
    const char16_t* defaultShare;
  } cases[] = {
      {u"Plans", u"Drawings", u"Docs"},
      {u"Docs", u"Documents", u"Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.newName));
    const HWND page = OpenPage(c.share);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(u"Not Shared", PageText(SharePageContext::kStatus));
    SetDlgItemTextW(page, KS_SHARE_PAGE_NAME, c.newName);
    ASSERT_EQ(S_OK, page_->Apply());
    EXPECT_EQ("", ReadShare(c.share).path);
    EXPECT_NE("", ReadShare(c.newName).path);
    EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, c.defaultShare)), ServerSharePath());
  }
  // Another share's name fails the page's check and changes nothing.
  const HWND page = OpenPage(u"Drawings");
  SetDlgItemTextW(page, KS_SHARE_PAGE_NAME, u"documents");
  EXPECT_NE(S_OK, page_->Apply());
  EXPECT_EQ("D:\\plans", ReadShare(u"Drawings").path);
  EXPECT_EQ("D:\\data", ReadShare(u"Documents").path);
}

// The share page's Start button with the computer's Server service stopped under the platform's service manager.
class ShareStartTest : public ShareWizardTest {
 protected:
  void SetUp() override {
    ShareWizardTest::SetUp();
    unsetenv("NOTIFY_SOCKET");
    manager_ = std::make_unique<CvLoggedProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", MGMTSNAP_SERVICE_MANAGER});
    ASSERT_TRUE(manager_->ReadLinesUntil("cvsvcmgr: ready on")) << manager_->Log();
  }
  void TearDown() override {
    manager_.reset();
    ShareWizardTest::TearDown();
  }
  static bool StopServer() {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE server = scm ? OpenServiceW(scm, u"LanmanServer", SERVICE_ALL_ACCESS) : nullptr;
    SERVICE_STATUS status{};
    const bool stopped = server && ControlService(server, SERVICE_CONTROL_STOP, &status);
    if (server) CloseServiceHandle(server);
    if (scm) CloseServiceHandle(scm);
    return stopped;
  }
  std::unique_ptr<CvLoggedProcess> manager_;
};

TEST_F(ShareStartTest, StartingWithTheServerServiceStoppedAsksToStartItAndThenShares) {
  ASSERT_TRUE(NewShare(QStringLiteral("D:\\data"), QStringLiteral("Docs")));
  ASSERT_TRUE(StopServer());
  const HWND page = OpenPage(u"Docs");
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(u"Not available", PageText(SharePageContext::kStatus));

  // No: the share stays unpublished, and the page says why.
  boxes_.texts.clear();
  boxes_.answers = {kIdNo};
  SendDlgItemMessageW(page, kCmdStartShare, BM_CLICK, 0, 0);
  ASSERT_EQ(2u, boxes_.texts.size());
  EXPECT_NE(std::string::npos, boxes_.texts[0].find("The Server service is not started on computer")) << boxes_.texts[0];
  EXPECT_NE(std::string::npos, boxes_.texts[1].find("Unable to share path 'D:\\data' as 'Docs'")) << boxes_.texts[1];

  // Yes: the service is started and the share published.
  boxes_.texts.clear();
  boxes_.answers = {kIdYes};
  SendDlgItemMessageW(page, kCmdStartShare, BM_CLICK, 0, 0);
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_EQ(u"Shared", PageText(SharePageContext::kStatus));
  SendDlgItemMessageW(page, kCmdStopShare, BM_CLICK, 0, 0);
  EXPECT_EQ(u"Not Shared", PageText(SharePageContext::kStatus));
  EXPECT_EQ(1u, boxes_.texts.size());
}

}  // namespace
