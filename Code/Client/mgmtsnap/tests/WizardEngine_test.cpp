// The maintenance wizard's engine on its real pages: the vault picker's text, the required fields that hold the
// wizard's buttons, the recovery log's page skipping, the later choice without a scheduler, and Finish against a
// running vault server: the consistency check runs with the options the page shows, and a failing run keeps the
// wizard open on its last page.
#include "VaultServerFixture.h"

#include "CancelRequest.h"
#include "MaintenanceWizard.h"
#include "MaintenanceWizardPage.h"
#include "MgmtsnapResIds.h"
#include "SnapinMessageBox.h"
#include "ToolCommandDispatcher.h"
#include "VaultAddressDialogShown.h"
#include "VaultChoiceText.h"

#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsWebClient.h>

#include <KsTools/KsToolsMessages.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcButton.h>
#include <Ccl/CcHelpViewer.h>
#include <Ccl/CcPropertySheet.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Modules/Modules.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Narrow(const CString& text) { return WideToUtf8(text.GetString()); }
std::string Narrow(const OptionalText& text) { return text ? Narrow(*text) : std::string("<none>"); }

TEST(VaultChoiceText, SplitsComputerAndVault) {
  const struct {
    const char16_t* text;
    const char* computer;
    const char* vault;
  } cases[] = {
      {u"SRV1\\Main", "SRV1", "Main"},         {u"\\\\SRV1\\Main", "SRV1", "Main"},
      {u"Main", "", "Main"},                   {u"", "", ""},
      {u"SRV1\\\\Main\\rest", "SRV1", "Main"}, {u"SRV1\tMain", "SRV1", "Main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    OptionalText computer, vault;
    VaultChoiceText::Split(c.text, &computer, &vault);
    EXPECT_EQ(c.computer, Narrow(computer));
    EXPECT_EQ(c.vault, Narrow(vault));
  }
  EXPECT_EQ("SRV1\\Main", Narrow(VaultChoiceText::Join(CString(u"SRV1"), CString(u"Main"))));
  EXPECT_EQ("Main", Narrow(VaultChoiceText::Join(CString(), CString(u"Main"))));
}

// The progress callback every wizard's operation runs with (the record as its user data).
TEST(MaintenanceWizardProgress, CancelStopsARunningOperationOnlyAfterYes) {
  MaintenanceWizardData data;
  int asked = 0;
  int answer = kIdNo;
  SnapinMessageBox::SetAnswer([&](const CString& text, UINT style) {
    ++asked;
    EXPECT_EQ("Are you sure you want to cancel this operation?", Narrow(text));
    EXPECT_EQ(kMbYesNo | kMbIconQuestion, style);
    return answer;
  });
  const auto report = [&] {
    return CancelRequest::ConfirmForRecord<MaintenanceWizardData>(nullptr, reinterpret_cast<LONG_PTR>(&data));
  };
  EXPECT_EQ(S_OK, report());
  EXPECT_EQ(0, asked);
  data.cancelRequested = true;
  EXPECT_EQ(S_OK, report());  // No: the operation goes on, and the request is gone
  EXPECT_FALSE(data.cancelRequested);
  data.cancelRequested = true;
  answer = kIdYes;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANCELLED), report());
  EXPECT_EQ(2, asked);
  SnapinMessageBox::SetAnswer(nullptr);
}

class MessageRecorder {
 public:
  MessageRecorder() {
    SnapinMessageBox::SetAnswer([this](const CString& text, UINT style) {
      texts.push_back(Narrow(text));
      styles.push_back(style);
      return kIdOk;
    });
  }
  ~MessageRecorder() { SnapinMessageBox::SetAnswer(nullptr); }
  std::vector<std::string> texts;
  std::vector<UINT> styles;
};

class WizardEngineTest : public VaultServerTest {
 protected:
  void TearDown() override {
    sheet_.reset();
    data_.reset();
    VaultServerTest::TearDown();
  }
  void Open(LONG id, const char16_t* vault, LONG options = 0) {
    ToolCommand command;
    command.id = id;
    if (vault) command.vault = CString(vault);
    command.options = options;
    Open(command);
  }
  void Open(const ToolCommand& command) {
    data_ = MaintenanceWizard::MakeData(command);
    ASSERT_NE(nullptr, data_);
    sheet_ = MaintenanceWizard::MakeSheet(nullptr, data_);
    ASSERT_NE(nullptr, sheet_);
    sheet_->show();
  }
  QWidget* Item(int id) const { return sheet_->GetPage(sheet_->GetActiveIndex())->dialog()->item(id); }
  template <typename T>
  T* Control(int id) const {
    T* control = qobject_cast<T*>(Item(id));
    EXPECT_NE(nullptr, control) << id;
    return control;
  }
  LONG PageId() const {
    LONG id = 0;
    sheet_->GetPage(sheet_->GetActiveIndex())->GetPageId(&id);
    return id;
  }
  bool Enabled(int button) const { return sheet_->item(button)->isEnabled() && sheet_->item(button)->isVisible(); }
  void Press(int button) { QTest::mouseClick(qobject_cast<QAbstractButton*>(sheet_->item(button)), Qt::LeftButton); }
  void Click(int id) { Control<QAbstractButton>(id)->click(); }
  // Types into an edit or a vault picker as the administrator does, replacing what it shows.
  void Type(int id, const QString& text) {
    auto* combo = qobject_cast<QComboBox*>(Item(id));
    QLineEdit* edit = combo ? combo->lineEdit() : Control<QLineEdit>(id);
    ASSERT_NE(nullptr, edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
  }

  std::shared_ptr<MaintenanceWizardData> data_;
  std::unique_ptr<CcPropertySheet> sheet_;
};

TEST_F(WizardEngineTest, RequiredFieldsHoldNextAndTheRecoveryLogSkipsItsCleanupForANowRun) {
  ToolCommand noWizard;
  noWizard.id = kCmdDeleteVault;
  EXPECT_EQ(E_FAIL, MaintenanceWizard::Run(nullptr, noWizard));
  ASSERT_NO_FATAL_FAILURE(Open(kCmdRecoveryLog, u"Main"));
  // The welcome page hides the header; the pages between show it.
  EXPECT_TRUE(sheet_->GetPage(0)->HidesHeader());
  EXPECT_FALSE(sheet_->GetPage(1)->HidesHeader());
  EXPECT_FALSE(Enabled(CcPropertySheet::kBackId));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(912, PageId());
  EXPECT_EQ(QStringLiteral("Main"), Control<QComboBox>(717)->currentText());
  Type(717, QString());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
  Type(717, QStringLiteral("\\\\SRV1\\Main"));
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));
  Type(717, QStringLiteral("Main"));
  Click(1001);
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(913, PageId());
  EXPECT_EQ("", Narrow(data_->command.computer));
  EXPECT_EQ(1, data_->command.options & 1);
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
  Type(723, QStringLiteral("/logs/main.log"));
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(911, PageId());

  // Without a scheduler service "Later" cannot be had: the note says why and "Now" stays.
  Click(4117);
  EXPECT_TRUE(Item(4119)->isVisible());
  EXPECT_TRUE(Control<QAbstractButton>(735)->isChecked());
  EXPECT_FALSE(Item(722)->isVisible());
  EXPECT_FALSE(data_->task.Held());

  // A run now has no clean-up of old logs: its page is passed over both ways.
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(910, PageId());
  EXPECT_TRUE(Enabled(CcPropertySheet::kFinishId));
  Press(CcPropertySheet::kBackId);
  EXPECT_EQ(911, PageId());
}

// At the keyboard the Prepare for Backup wizard goes forward with Enter, also from a field of a page, and on its
// completing page, where Finish has the focus, Enter prepares the vault.
TEST_F(WizardEngineTest, EnterTakesPrepareForBackupToItsFinish) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  MessageRecorder messages;
  ASSERT_NO_FATAL_FAILURE(Open(kCmdPrepareForBackup, u"Main"));
  QTest::keyClick(sheet_.get(), Qt::Key_Return);
  ASSERT_TRUE(sheet_->isVisible());
  ASSERT_EQ(921, PageId());
  QTest::keyClick(Control<QComboBox>(717)->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(922, PageId());
  QTest::keyClick(sheet_.get(), Qt::Key_Return);
  ASSERT_EQ(919, PageId());
  EXPECT_EQ(sheet_->item(CcPropertySheet::kFinishId), sheet_->focusWidget());
  QTest::keyClick(sheet_->focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(sheet_->isVisible());
  ASSERT_EQ(1u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[0].find("was prepared for backup")) << messages.texts[0];
}

// The welcome and completion pages show the side picture; the pages between, with their header, do not.
TEST_F(WizardEngineTest, TheWelcomeAndCompletionPagesHaveTheSidePicture) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Open(kCmdConsistency, u"Main", 0x4000FFF9));
  const auto pictured = [this] { return sheet_->watermark() && !sheet_->watermark()->isHidden(); };
  EXPECT_TRUE(pictured());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(962, PageId());
  EXPECT_FALSE(pictured());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(966, PageId());
  EXPECT_TRUE(pictured());
}

TEST_F(WizardEngineTest, TheConsistencyCheckRunsWithThePagesOptionsAndAFailedRunKeepsTheWizardOpen) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  MessageRecorder messages;
  ASSERT_NO_FATAL_FAILURE(Open(kCmdConsistency, u"Main", 0x4000FFF9));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(962, PageId());
  EXPECT_TRUE(Control<QAbstractButton>(1117)->isChecked());
  EXPECT_TRUE(Control<QAbstractButton>(1122)->isChecked());
  for (int id = 1123; id <= 1133; ++id)
    EXPECT_EQ(id != 1124 && id != 1125, Control<QAbstractButton>(id)->isChecked()) << id;
  Click(1116);
  EXPECT_FALSE(Item(1122)->isEnabled());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(966, PageId());
  EXPECT_EQ(0x30000000, data_->command.options & 0x30000000);
  Press(CcPropertySheet::kFinishId);
  ASSERT_EQ(1u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[0].find("was checked")) << messages.texts[0];
  EXPECT_TRUE(data_->finished);
  EXPECT_FALSE(sheet_->isVisible());

  // A vault the server does not have: the failure is shown and the wizard stays on its last page.
  ASSERT_NO_FATAL_FAILURE(Open(kCmdConsistency, u"Missing", 0x4000FFF9));
  Press(CcPropertySheet::kNextId);
  Press(CcPropertySheet::kNextId);
  Press(CcPropertySheet::kFinishId);
  ASSERT_EQ(2u, messages.texts.size());
  EXPECT_EQ(0x10u, messages.styles[1] & 0xF0) << messages.texts[1];
  EXPECT_FALSE(data_->finished);
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_EQ(966, PageId());
  EXPECT_TRUE(Enabled(CcPropertySheet::kFinishId));
  EXPECT_TRUE(Enabled(CcPropertySheet::kBackId));
}

// The stream recovery, consistency and archive wizards have help: each page's help button and F1 open their topic
// (on the web, where the administrator reads help by default); the other wizards have none.
TEST_F(WizardEngineTest, TheRecoveryConsistencyAndArchiveWizardsOpenTheirHelpTopic) {
  std::vector<CcHelpRequest> shown;
  const CcHelpViewer::Handler before = CcHelpViewer::SetHandler([&](const CcHelpRequest& request) {
    shown.push_back(request);
    return true;
  });
  const struct {
    LONG command;
    const char* page;  // the topic's page; none: no help
  } wizards[] = {{kCmdConsistency, "VaultConsistencyWizard"},
                 {kCmdStreamRecovery, "StreamRecoveryWizard"},
                 {kCmdArchive, "VaultArchiveWizard"},
                 {kCmdRecoveryLog, nullptr}};
  for (const auto& wizard : wizards) {
    SCOPED_TRACE(wizard.command);
    shown.clear();
    ASSERT_NO_FATAL_FAILURE(Open(wizard.command, u"Main"));
    CcDialog* page = sheet_->GetPage(sheet_->GetActiveIndex())->dialog();
    EXPECT_EQ(wizard.page != nullptr, page->HasHelp());
    QTest::keyClick(page, Qt::Key_F1);
    if (!wizard.page) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(shown[0].web);
    EXPECT_TRUE(shown[0].topic.contains(QLatin1String(wizard.page))) << shown[0].topic.toStdString();
    // The welcome page's left side is the wizard's picture; the pages after it have the help button.
    EXPECT_TRUE(!page->HelpButton() || !page->HelpButton()->isVisible());
    Press(CcPropertySheet::kNextId);
    CcButton* button = sheet_->GetPage(sheet_->GetActiveIndex())->dialog()->HelpButton();
    ASSERT_NE(nullptr, button);
    QApplication::processEvents();
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    button->click();
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ(shown[0].topic, shown[1].topic);
  }
  CcHelpViewer::SetHandler(before);
}

// How Finish says an operation's end in its own words: a restored database of another engine's format names the
// data store, and the scheduler's refused account and run-time combination is said in words when the system has
// none; any other result goes to the operation's message.
TEST(MaintenanceWizardOutcome, ADatabaseOfAnotherFormatAndARefusedTaskAreSaidInWords) {
  CvTempStateRoot root;
  const std::string ini = root.path() + "/DataStore.ini";
  std::ofstream(ini) << "[DataStore]\nName=Drawings\n";
  MessageRecorder messages;
  QWidget console;  // the messages' window: without one, nothing is shown
  ToolCommand restart;
  restart.id = kCmdRestartAfterRestore;
  restart.detail1 = CString(Utf8ToWide(ini).c_str());
  ToolOperationResult run;
  run.result = static_cast<HRESULT>(0x8004036C);
  run.failureCode = KSTOOLS_E_CANNOTRESTOREBACKUP;
  EXPECT_FALSE(MaintenanceWizardPage::ShowOutcome(&console, restart, run));
  ASSERT_EQ(1u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[0].find("$BLUE+Drawings$AUTO is not compatible")) << messages.texts[0];
  EXPECT_EQ(0x10u, messages.styles[0] & 0xF0);

  ToolCommand backup;
  backup.id = kCmdPrepareForBackup;
  backup.vault = CString(u"Main");
  run.result = static_cast<HRESULT>(0x80041314);
  run.failureCode = KSTOOLS_E_CANNOTPREPAREFORBACKUP;
  EXPECT_FALSE(MaintenanceWizardPage::ShowOutcome(&console, backup, run));
  ASSERT_EQ(2u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[1].find("unsupported combination of account settings")) << messages.texts[1];

  run.result = S_OK;
  run.successCode = KSTOOLS_S_PREPAREDFORBACKUP;
  EXPECT_TRUE(MaintenanceWizardPage::ShowOutcome(&console, backup, run));
  ASSERT_EQ(3u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[2].find("Main")) << messages.texts[2];
}

TEST_F(WizardEngineTest, RemoveHistoryKeepsDateAndTimeOnOneMomentThatHasPassed) {
  ToolCommand command;
  command.id = kCmdRemoveHistory;
  command.vault = CString(u"Main");
  command.detail1 = CString(u"Main");
  command.detail2 = CString(u"Projects");
  command.detail3 = CString(u"Main Area");
  const QDateTime moment(QDate(2025, 3, 14), QTime(9, 26), Qt::UTC);
  command.moment = 45730.0 + (9 * 60 + 26) / 1440.0;  // 2025-03-14 09:26 UTC
  ASSERT_NO_FATAL_FAILURE(Open(command));
  // The form's own buttons give way to the sheet's.
  EXPECT_TRUE(Item(1)->isHidden());
  EXPECT_TRUE(Item(2)->isHidden());
  EXPECT_TRUE(Enabled(CcPropertySheet::kFinishId));
  const QString caption = Control<QLabel>(732)->text();
  EXPECT_TRUE(caption.startsWith(QStringLiteral("Projects (on ")) && caption.endsWith(QStringLiteral("\\Main) at Main Area")))
      << caption.toStdString();
  auto* date = Control<QDateTimeEdit>(712);
  auto* time = Control<QDateTimeEdit>(713);
  const QDateTime local = moment.toLocalTime();
  EXPECT_EQ(local.date(), date->date());
  EXPECT_EQ(local.time(), time->time());
  // A day earlier in the date picker moves the moment a day back.
  date->setDate(local.date().addDays(-1));
  EXPECT_EQ(local.addDays(-1), QDateTime(date->date(), time->time()));
  EXPECT_NEAR(command.moment - 1.0, data_->command.moment, 1.0 / 24 + 1e-6);  // one day, give or take a clock change
  // Neither picker goes past the present.
  date->setDate(QDate::currentDate().addDays(1));
  time->setTime(QTime(23, 59));
  EXPECT_LE(QDateTime(date->date(), time->time()), QDateTime::currentDateTime());
}

// The vault choice and the vault location start the vault address dialog from what the wizard holds; cancelled,
// the wizard keeps it.
TEST_F(WizardEngineTest, TheVaultAddressDialogStartsFromTheWizardsVault) {
  ToolCommand choice;
  choice.id = kCmdRecoveryLog;
  choice.computer = CString(u"SRV1");
  choice.vault = CString(u"Main");
  ToolCommand location;
  location.id = kCmdNewWebLocation;
  location.detail1 = CString(u"M-SRV1,D-Projects,S-Plans");
  const struct {
    const char* what;
    ToolCommand command;
    LONG page;
    int button;
    std::u16string computer, dataStore, vault;
  } cases[] = {
      {"vault choice", choice, 912, 716, u"SRV1", u"Main", u"Main"},
      {"vault location", location, 946, 755, u"SRV1", u"Projects", u"Plans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Open(c.command));
    Press(CcPropertySheet::kNextId);
    ASSERT_EQ(c.page, PageId());
    const VaultAddressDialogShown shown = VaultAddressDialogShown::WhenOpening([&] { Click(c.button); });
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(WideToUtf8(c.computer), WideToUtf8(shown.computer));
    EXPECT_EQ(WideToUtf8(c.dataStore), WideToUtf8(shown.dataStore));
    EXPECT_EQ(WideToUtf8(c.vault), WideToUtf8(shown.vault));
    EXPECT_EQ(Narrow(c.command.computer), Narrow(data_->command.computer));
    EXPECT_EQ(Narrow(c.command.vault), Narrow(data_->command.vault));
    EXPECT_EQ(Narrow(c.command.detail1), Narrow(data_->command.detail1));
  }
}

// The New Web Location wizard publishes the vault location it was started with under the name typed on its name
// page; the name is required, and the summary shows the location as words.
TEST_F(WizardEngineTest, TheNewWebLocationWizardPublishesTheLocationUnderTheTypedName) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  MessageRecorder messages;
  ToolCommand command;
  command.id = kCmdNewWebLocation;
  command.detail1 = CString(u"D-Main,P-Drawings");
  ASSERT_NO_FATAL_FAILURE(Open(command));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(946, PageId());
  const QString described = Control<QLabel>(943)->text();
  EXPECT_TRUE(described.contains(QStringLiteral("Main")) && described.endsWith(QStringLiteral("Drawings")))
      << described.toStdString();
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(954, PageId());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
  Type(720, QStringLiteral("Drawings"));
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(939, PageId());
  EXPECT_EQ(QStringLiteral("Drawings"), Control<QLabel>(720)->text());
  Press(CcPropertySheet::kFinishId);
  EXPECT_TRUE(data_->finished) << (messages.texts.empty() ? std::string() : messages.texts.back());

  std::vector<std::pair<std::u16string, std::u16string>> published;
  BStr key;
  for (DWORD index = 0; KsEnumPublishedLocations(nullptr, index, &key) == S_OK; ++index) {
    BStr location, name, start, scope;
    ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, key.Get(), &location, &name, &start, &scope));
    published.emplace_back(std::u16string(name.View()), std::u16string(location.View()));
  }
  ASSERT_EQ(1u, published.size());
  EXPECT_EQ(u"Drawings", published[0].first);
  EXPECT_EQ(u"D-Main,P-Drawings", published[0].second);
}

// The archive wizard with the dispatcher's first choices (the current revision only) against the running server:
// a folder the vault does not have and a destination that cannot be made keep their page with a message; the
// choices of the option pages make the word the archiving gets; a failed Finish leaves no destination it made.
TEST_F(WizardEngineTest, TheArchiveWizardChecksItsFoldersAndArchivesWithTheChosenRevisions) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  HMODULE tools = LoadLibraryW(Utf8ToWide(MGMTSNAP_KSTOOLS_MODULE).c_str());
  ASSERT_NE(nullptr, tools);
  auto registerServer = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(tools, "DllRegisterServer")));
  ASSERT_TRUE(registerServer && registerServer() == S_OK);
  MessageRecorder messages;
  ToolCommand command;
  command.id = kCmdArchive;
  command.vault = CString(u"Main");
  bool handled = false;
  ASSERT_EQ(0, ToolCommandDispatcher::Prepare(&command, &handled));
  ASSERT_NO_FATAL_FAILURE(Open(command));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(968, PageId());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
  Type(721, QStringLiteral("\\Missing"));
  Press(CcPropertySheet::kNextId);
  EXPECT_EQ(968, PageId());
  ASSERT_EQ(1u, messages.texts.size());
  EXPECT_EQ("Invalid archive source folder.", messages.texts[0]);
  Type(721, QStringLiteral("\\"));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(969, PageId());

  const std::filesystem::path base(root_->path());
  const std::filesystem::path destination = base / "archives";
  std::ofstream(base / "plain") << "x";
  Type(723, QString::fromStdString((base / "plain" / "below").string()));
  Press(CcPropertySheet::kNextId);
  EXPECT_EQ(969, PageId());
  ASSERT_EQ(2u, messages.texts.size());
  EXPECT_EQ("Invalid archive destination folder.", messages.texts[1]);
  Type(723, QString::fromStdString(destination.string()));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(972, PageId());
  EXPECT_FALSE(std::filesystem::exists(destination)) << "proved makeable, not yet made";
  EXPECT_FALSE(data_->archiveDateKnown) << "never archived";
  EXPECT_TRUE(Control<QLabel>(1042)->text().isEmpty());
  EXPECT_TRUE(Control<QAbstractButton>(1037)->isChecked());
  EXPECT_FALSE(Item(1027)->isEnabled());
  EXPECT_FALSE(Item(1017)->isEnabled());
  Click(1039);
  EXPECT_TRUE(Item(1017)->isEnabled());
  Type(1017, QStringLiteral("3"));
  Click(1038);
  EXPECT_FALSE(Item(1017)->isEnabled());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(973, PageId());
  EXPECT_TRUE(Item(1034)->isEnabled());
  EXPECT_TRUE(Control<QAbstractButton>(1036)->isChecked());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(1603, PageId());
  Click(1607);
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(970, PageId());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(971, PageId());
  EXPECT_EQ(QString::fromStdString(destination.string()), Control<QLabel>(1201)->text());

  LONG format = -1;
  VARIANT selector;
  VariantInit(&selector);
  BOOLEAN skip = TRUE, completely = TRUE, content = TRUE, locations = TRUE, properties = FALSE, references = TRUE;
  KsToolsDecodeArchiveParameters(static_cast<DWORD>(data_->command.options), &format, &selector, &skip, &completely,
                                 &content, nullptr, &locations, &properties, &references);
  EXPECT_EQ(0, format);
  ASSERT_EQ(VT_I4, selector.vt);
  EXPECT_EQ(0, selector.lVal);
  EXPECT_FALSE(completely || content || locations || references);
  EXPECT_TRUE(properties);
  // The archiving opens the vault as the user who runs it: the folder is archived into the destination made for it,
  // and the wizard ends with the tools library's report.
  const size_t before = messages.texts.size();
  Press(CcPropertySheet::kFinishId);
  EXPECT_TRUE(data_->finished);
  ASSERT_EQ(before + 1, messages.texts.size());
  EXPECT_EQ(0u, messages.texts.back().rfind("Folder 'Main", 0)) << messages.texts.back();
  EXPECT_NE(std::string::npos, messages.texts.back().find("was archived to '" + destination.string() + "'"))
      << messages.texts.back();
  EXPECT_TRUE(std::filesystem::is_directory(destination));

  // The next archiving of the folder offers the last one's destination, format and revisions, says when it ran and
  // lets what it took be skipped.
  ASSERT_NO_FATAL_FAILURE(Open(command));
  Press(CcPropertySheet::kNextId);
  Type(721, QStringLiteral("\\"));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(969, PageId());
  EXPECT_TRUE(data_->archiveDateKnown);
  EXPECT_EQ(QString::fromStdString(destination.string()), Control<QLineEdit>(723)->text());
  EXPECT_EQ(0, Control<QComboBox>(1019)->currentIndex());
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(972, PageId());
  EXPECT_TRUE(Control<QAbstractButton>(1038)->isChecked());
  EXPECT_TRUE(Item(1027)->isEnabled());
  EXPECT_TRUE(Control<QAbstractButton>(1027)->isChecked());
  EXPECT_EQ(0, Control<QLabel>(1042)->text().indexOf(QStringLiteral("This folder was last archived on ")))
      << Control<QLabel>(1042)->text().toStdString();
  // The current revisions alone leave nothing to skip.
  Click(1037);
  EXPECT_FALSE(Item(1027)->isEnabled());
}

}  // namespace
