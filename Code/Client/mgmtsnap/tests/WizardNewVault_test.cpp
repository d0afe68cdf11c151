// The New Vault wizard against a running vault server: the engines offered, the pages each engine shows, a vault
// on the embedded store that a client opens as soon as the wizard has finished, and a name in use that changes
// nothing and keeps the wizard open.
#include "VaultServerFixture.h"

#include "AnsweredMessageBoxes.h"
#include "MgmtsnapResIds.h"
#include "NewVaultEngines.h"
#include "NewVaultWizard.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsRememberedVaults.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsedmRepository.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <TestSupport/PgServer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(NewVaultEngines, AServerThatNamesNoEngineOffersAllInTheTablesOrder) {
  std::vector<LONG> all;
  for (const auto* engine : NewVaultEngines::Offered(0)) all.push_back(engine->bit);
  EXPECT_EQ((std::vector<LONG>{8, 16, 32, 64, 128, 256, 1, 2, 4}), all);
  std::vector<LONG> some;
  for (const auto* engine : NewVaultEngines::Offered(128 | 64)) some.push_back(engine->bit);
  EXPECT_EQ((std::vector<LONG>{64, 128}), some);
  EXPECT_EQ(NewVaultEngines::kDatabaseServer, NewVaultEngines::FindType(u"ms-sql 5")->family);
}

class NewVaultWizardTest : public VaultServerTest {
 protected:
  void SetUp() override {
    VaultServerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    boxes_.Start();
  }
  void TearDown() override {
    boxes_.Stop();
    sheet_.reset();
    data_.reset();
    VaultServerTest::TearDown();
  }
  void Open(LONG offered = -1) {
    sheet_.reset();
    data_ = NewVaultWizard::MakeData(CString());
    if (offered >= 0) data_->offered = offered;
    sheet_ = NewVaultWizard::MakeSheet(nullptr, data_);
    ASSERT_NE(nullptr, sheet_);
    sheet_->show();
  }
  QWidget* Item(int id) const { return sheet_->GetPage(sheet_->GetActiveIndex())->dialog()->item(id); }
  LONG PageId() const {
    LONG id = 0;
    sheet_->GetPage(sheet_->GetActiveIndex())->GetPageId(&id);
    return id;
  }
  void Press(int button) { QTest::mouseClick(qobject_cast<QAbstractButton*>(sheet_->item(button)), Qt::LeftButton); }
  bool Enabled(int button) const { return sheet_->item(button)->isEnabled() && sheet_->item(button)->isVisible(); }
  void Type(int id, const QString& text) { qobject_cast<QLineEdit*>(Item(id))->setText(text); }
  void ChooseEngine(LONG bit) {
    auto* combo = qobject_cast<QComboBox*>(Item(861));
    ASSERT_NE(nullptr, combo);
    combo->setCurrentIndex(combo->findData(static_cast<int>(bit)));
  }
  // The pages passed on the way from the vault's name to the summary.
  std::vector<LONG> PagesTo(LONG last) {
    std::vector<LONG> pages;
    for (LONG was = 0; PageId() != last && PageId() != was;) {
      was = PageId();
      Press(CcPropertySheet::kNextId);
      if (PageId() != was) pages.push_back(PageId());
    }
    return pages;
  }
  // Opens the vault as a client does; the caller closes *repository.
  static HRESULT OpenRepository(const char16_t* name, IKSDocumentRepository** repository) {
    HRESULT hr = KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                               reinterpret_cast<void**>(repository));
    if (FAILED(hr)) return hr;
    VARIANT now;
    VariantInit(&now);
    return (*repository)->OpenRepository(BStr(name).Get(), BStr(name).Get(), &now, nullptr, VARIANT_FALSE, nullptr, 2,
                                         nullptr);
  }
  static HRESULT OpenVault(const char16_t* name) {
    ComPtr<IKSDocumentRepository> repository;
    const HRESULT hr = OpenRepository(name, &repository);
    if (SUCCEEDED(hr)) repository->CloseRepository(VARIANT_FALSE);
    return hr;
  }
  // Whether the vault's work areas are switched off; false also when it cannot be read.
  static bool WorkAreasDisabled(const char16_t* name) {
    ComPtr<IKSDocumentRepository> repository;
    if (FAILED(OpenRepository(name, &repository))) return false;
    VARIANT_BOOL off = VARIANT_FALSE;
    const HRESULT hr = repository->get_DisableWorkAreas(&off);
    repository->CloseRepository(VARIANT_FALSE);
    return SUCCEEDED(hr) && off == VARIANT_TRUE;
  }
  // The summary page's progress bar, and how often it moved.
  QProgressBar* Bar() const { return qobject_cast<QProgressBar*>(Item(741)); }

  std::shared_ptr<NewVaultWizardData> data_;
  std::unique_ptr<CcPropertySheet> sheet_;
  AnsweredMessageBoxes boxes_;
};

// A server without a vault template offers its new vaults below the folder it keeps its data stores in by
// default, not below a folder of another system.
TEST_F(NewVaultWizardTest, TheDefaultFoldersAreBelowTheServersDefaultDataPath) {
  const std::u16string folder = Utf8ToWide(root_->path() + "/vaults");
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  ASSERT_EQ(S_OK, server->put_DefaultDataPath(BStr(folder.c_str()).Get()));
  data_ = NewVaultWizard::MakeData(CString());
  ASSERT_NE(nullptr, data_);
  for (auto [parameters, name] : {std::pair{&data_->templateMain, u"DataPath"},
                                  std::pair{&data_->templateRoot, u"RootPath"}}) {
    SCOPED_TRACE(WideToUtf8(name));
    LONG type = 0;
    void* value = nullptr;
    ASSERT_EQ(0, KsToolsGetNamedServiceParameter(parameters, name, &type, &value, nullptr));
    EXPECT_EQ(folder + u"/%s", std::u16string(static_cast<BSTR>(value)));
  }
}

TEST_F(NewVaultWizardTest, EachEngineShowsItsOwnPages) {
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Projects"));
  ChooseEngine(128);
  EXPECT_EQ((std::vector<LONG>{863, 948, 1007, 867, 865, 860}), PagesTo(860));
  // Desktop/notebook keeps index and log with the database.
  Press(CcPropertySheet::kBackId);
  Press(CcPropertySheet::kBackId);
  ASSERT_EQ(867, PageId());
  Type(890, QStringLiteral("/data/projects"));
  EXPECT_EQ(QStringLiteral("/data/projects"), qobject_cast<QLineEdit*>(Item(894))->text());
  EXPECT_EQ(QStringLiteral("/data/projects"), qobject_cast<QLineEdit*>(Item(899))->text());
  EXPECT_FALSE(Item(894)->isEnabled());
  Press(CcPropertySheet::kBackId);
  Press(CcPropertySheet::kBackId);
  Press(CcPropertySheet::kBackId);
  Press(CcPropertySheet::kBackId);
  ASSERT_EQ(862, PageId());
  // An engine this system does not have stops on its page, which says so.
  ChooseEngine(256);
  EXPECT_EQ((std::vector<LONG>{863, 948, 940}), PagesTo(860));
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));
}

TEST_F(NewVaultWizardTest, AVaultOnTheEmbeddedStoreOpensAtOnceAndANameInUseChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(data_->offered & 64);
  Press(CcPropertySheet::kNextId);
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));  // no name yet
  Type(860, QStringLiteral("Projects"));
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));
  EXPECT_EQ((std::vector<LONG>{863, 948, 864}), PagesTo(864));
  const QString folder = QString::fromStdString(root_->path()) + QStringLiteral("/Projects");
  Type(872, folder);
  Type(874, folder + QStringLiteral("/streams"));
  EXPECT_EQ((std::vector<LONG>{865, 944, 860}), PagesTo(860));
  EXPECT_EQ(QStringLiteral("Projects"), qobject_cast<QTreeWidget*>(Item(908))->topLevelItem(0)->text(1));
  // The bar shows only while Finish works, in the closing text's place, and follows its steps.
  ASSERT_NE(nullptr, Bar());
  EXPECT_FALSE(Bar()->isVisible());
  int moves = 0;
  bool shownInstead = false;
  QObject::connect(Bar(), &QProgressBar::valueChanged, [&] {
    ++moves;
    shownInstead = Bar()->isVisible() && !Item(32826)->isVisible();
  });
  Press(CcPropertySheet::kFinishId);
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_EQ(S_OK, data_->result) << boxes_.texts[0];
  EXPECT_EQ(0x40u, boxes_.styles[0] & 0xF0) << boxes_.texts[0];
  EXPECT_FALSE(sheet_->isVisible());
  EXPECT_GE(moves, 3);
  EXPECT_TRUE(shownInstead);
  EXPECT_EQ(S_OK, OpenVault(u"Projects"));
  // An empty vault made without a template has its work areas as the wizard left them: off.
  EXPECT_TRUE(WorkAreasDisabled(u"Projects"));

  // The server's own vault's name: refused, and that vault is still there.
  ASSERT_NO_FATAL_FAILURE(Open());
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Main"));
  PagesTo(864);
  Type(872, QString::fromStdString(root_->path()) + QStringLiteral("/Other"));
  Type(874, QString::fromStdString(root_->path()) + QStringLiteral("/Other/streams"));
  PagesTo(860);
  Press(CcPropertySheet::kFinishId);
  ASSERT_EQ(2u, boxes_.texts.size());
  EXPECT_TRUE(FAILED(data_->result));
  EXPECT_EQ(0x10u, boxes_.styles[1] & 0xF0) << boxes_.texts[1];
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_EQ(S_OK, OpenVault(u"Main"));
}

// At the keyboard: Enter takes the wizard from page to page (a page that lacks its input keeps it), and on the
// summary, where Finish has the focus, makes the vault. While it is made neither Back nor Finish can be pressed, so
// it is made once. The summary shows its paths whole: its columns are as wide as their texts, each value's tip
// holds it.
TEST_F(NewVaultWizardTest, EnterWalksToFinishAndTheVaultIsMadeOnceWithItsPathsShownWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  QTest::keyClick(sheet_.get(), Qt::Key_Return);
  ASSERT_TRUE(sheet_->isVisible());
  ASSERT_EQ(862, PageId());
  QTest::keyClick(Item(860), Qt::Key_Return);
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_EQ(862, PageId()) << "no name yet";
  Type(860, QStringLiteral("Walked"));
  for (LONG page : {863, 948, 864}) {
    QTest::keyClick(sheet_->focusWidget() ? sheet_->focusWidget() : sheet_.get(), Qt::Key_Return);
    ASSERT_EQ(page, PageId());
  }
  const QString folder = QString::fromStdString(root_->path()) +
                         QStringLiteral("/a-folder-whose-name-is-longer-than-the-summary-list-is-wide/Walked");
  Type(872, folder);
  Type(874, folder + QStringLiteral("/streams"));
  QTest::keyClick(Item(874), Qt::Key_Return);
  for (LONG page : {944, 860}) {
    QTest::keyClick(sheet_->focusWidget() ? sheet_->focusWidget() : sheet_.get(), Qt::Key_Return);
    ASSERT_EQ(page, PageId());
  }
  EXPECT_EQ(sheet_->item(CcPropertySheet::kFinishId), sheet_->focusWidget());
  auto* summary = qobject_cast<QTreeWidget*>(Item(908));
  ASSERT_NE(nullptr, summary);
  QTreeWidgetItem* streams = nullptr;
  for (int i = 0; i < summary->topLevelItemCount(); ++i)
    if (summary->topLevelItem(i)->text(1) == folder + QStringLiteral("/streams")) streams = summary->topLevelItem(i);
  ASSERT_NE(nullptr, streams);
  EXPECT_EQ(streams->text(1), streams->toolTip(1));
  EXPECT_GE(summary->columnWidth(1), summary->fontMetrics().horizontalAdvance(streams->text(1)));

  int moves = 0;
  bool offeredWhileMade = false;
  QObject::connect(Bar(), &QProgressBar::valueChanged, [&] {
    offeredWhileMade = offeredWhileMade || Enabled(CcPropertySheet::kFinishId) || Enabled(CcPropertySheet::kBackId);
    if (moves++ == 0) qobject_cast<QAbstractButton*>(sheet_->item(CcPropertySheet::kFinishId))->click();
  });
  QTest::keyClick(sheet_->focusWidget(), Qt::Key_Return);
  EXPECT_GE(moves, 1);
  EXPECT_FALSE(offeredWhileMade);
  ASSERT_EQ(1u, boxes_.texts.size()) << boxes_.texts.back();
  EXPECT_EQ(S_OK, data_->result) << boxes_.texts[0];
  EXPECT_FALSE(sheet_->isVisible());
  EXPECT_EQ(S_OK, OpenVault(u"Walked"));
}

// Cancel while Finish works asks first; confirmed, it stops the creation, which leaves no data store, and the wizard
// stays open to try again.
TEST_F(NewVaultWizardTest, CancelWhileFinishWorksStopsTheCreationAndLeavesNoDataStore) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Stopped"));
  PagesTo(864);
  ASSERT_EQ(864, PageId());
  Type(872, QString::fromStdString(root_->path()) + QStringLiteral("/Stopped"));
  Type(874, QString::fromStdString(root_->path()) + QStringLiteral("/Stopped/streams"));
  PagesTo(860);
  ASSERT_EQ(860, PageId());
  boxes_.answers = {kIdYes};  // "stop?"; then the outcome's OK
  bool pressed = false;
  QObject::connect(Bar(), &QProgressBar::valueChanged, [&] {
    if (pressed) return;
    pressed = true;
    qobject_cast<QAbstractButton*>(sheet_->item(IDCANCEL))->click();
  });
  Press(CcPropertySheet::kFinishId);
  EXPECT_TRUE(pressed);
  ASSERT_EQ(2u, boxes_.texts.size());
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANCELLED), data_->result) << boxes_.texts[1];
  EXPECT_EQ(0x10u, boxes_.styles[1] & 0xF0) << boxes_.texts[1];
  EXPECT_TRUE(sheet_->isVisible());
  BStr section;
  EXPECT_NE(S_OK, KsToolsGetFirstSection(nullptr, u"Stopped", &section, nullptr));
}

// Each path has its folder picker beside it, the database server its computer picker and the source vault its
// chooser; folders are picked only on this computer, and the index's and log's only where the scenario lets them
// be typed.
TEST_F(NewVaultWizardTest, ThePathsTheServerAndTheSourceHavePickersAsTheyMayBeUsed) {
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Projects"));
  PagesTo(863);
  ASSERT_EQ(863, PageId());
  ASSERT_NE(nullptr, Item(716));
  EXPECT_FALSE(Item(716)->isEnabled());
  qobject_cast<QAbstractButton*>(Item(863))->click();
  EXPECT_TRUE(Item(716)->isEnabled());
  qobject_cast<QAbstractButton*>(Item(862))->click();
  PagesTo(864);
  ASSERT_EQ(864, PageId());
  for (int id : {875, 876}) EXPECT_TRUE(Item(id) && Item(id)->isEnabled()) << id;
  Press(CcPropertySheet::kBackId);
  Press(CcPropertySheet::kBackId);
  Press(CcPropertySheet::kBackId);
  ASSERT_EQ(862, PageId());
  ChooseEngine(128);
  PagesTo(1007);
  ASSERT_EQ(1007, PageId());
  for (int id : {886, 895, 897}) EXPECT_TRUE(Item(id) && Item(id)->isEnabled()) << id;
  Type(884, QStringLiteral("dbhost"));
  PagesTo(867);
  ASSERT_EQ(867, PageId());
  const struct {
    int scenario;
    bool index, log;
  } scenarios[] = {{902, false, false}, {903, false, true}, {904, true, true}};
  for (const auto& c : scenarios) {
    SCOPED_TRACE(c.scenario);
    qobject_cast<QAbstractButton*>(Item(c.scenario))->click();
    EXPECT_TRUE(Item(891)->isEnabled());
    EXPECT_EQ(c.index, Item(896)->isEnabled());
    EXPECT_EQ(c.log, Item(900)->isEnabled());
  }
  // The same page for a server on another computer: its folders are not this computer's.
  Press(CcPropertySheet::kBackId);
  data_->computer = CString(u"elsewhere");
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(867, PageId());
  for (int id : {891, 896, 900}) EXPECT_FALSE(Item(id)->isEnabled()) << id;
}

// The source chosen for an import goes first among the remembered vaults as it was chosen: a vault of this
// computer is remembered as one, not taken for a remembered vault of that name on another computer.
TEST_F(NewVaultWizardTest, TheSourceChosenIsRememberedWithItsComputer) {
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"SRV1", u"Main", nullptr, nullptr));
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Projects"));
  PagesTo(863);
  ASSERT_EQ(863, PageId());
  qobject_cast<QAbstractButton*>(Item(863))->click();
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dataStore = modal ? modal->findChild<QLineEdit*>(QStringLiteral("dataStore")) : nullptr;
    if (!dataStore) {
      if (modal) modal->close();
      return;
    }
    modal->findChild<QLineEdit*>(QStringLiteral("computer"))->clear();
    dataStore->setText(QStringLiteral("Main"));
    qobject_cast<QDialog*>(modal)->accept();
  });
  qobject_cast<QAbstractButton*>(Item(716))->click();
  EXPECT_EQ(u"", std::u16string(data_->sourceComputer.GetString()));
  EXPECT_EQ(u"Main", std::u16string(data_->sourceVault.GetString()));
  const struct {
    DWORD index;
    std::u16string computer, dataStore;
  } remembered[] = {{0, u"", u"Main"}, {1, u"SRV1", u"Main"}};
  for (const auto& r : remembered) {
    SCOPED_TRACE(r.index);
    BStr computer, dataStore;
    ASSERT_EQ(S_OK, KsGetRememberedVault(r.index, &computer, &dataStore, nullptr, nullptr, nullptr));
    EXPECT_EQ(WideToUtf8(r.computer), WideToUtf8(std::u16string(computer.View())));
    EXPECT_EQ(WideToUtf8(r.dataStore), WideToUtf8(std::u16string(dataStore.View())));
  }
}

// A template to import is asked for only for a vault that does not import another; one that cannot be applied
// fails the creation, and the new data store goes again: no vault is left half made.
TEST_F(NewVaultWizardTest, ATemplateThatCannotBeAppliedLeavesNoDataStoreAndAnImportIsAskedForNone) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Drafts"));
  PagesTo(863);
  ASSERT_EQ(863, PageId());
  qobject_cast<QAbstractButton*>(Item(863))->click();
  QTest::keyClicks(qobject_cast<QComboBox*>(Item(864))->lineEdit(), QStringLiteral("Main"));
  ASSERT_TRUE(Enabled(CcPropertySheet::kNextId));
  Press(CcPropertySheet::kNextId);
  EXPECT_EQ(864, PageId()) << "an imported vault is asked for no template";
  Press(CcPropertySheet::kBackId);
  ASSERT_EQ(863, PageId());
  qobject_cast<QAbstractButton*>(Item(862))->click();
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(948, PageId());
  EXPECT_FALSE(Item(992)->isEnabled());
  qobject_cast<QAbstractButton*>(Item(995))->click();
  EXPECT_TRUE(Item(992)->isEnabled());
  EXPECT_FALSE(Enabled(CcPropertySheet::kNextId));  // a template needs its file
  const QString missing = QString::fromStdString(root_->path()) + QStringLiteral("/none.vet");
  Type(992, missing);
  EXPECT_TRUE(Enabled(CcPropertySheet::kNextId));
  Press(CcPropertySheet::kNextId);
  ASSERT_EQ(864, PageId());
  Type(872, QString::fromStdString(root_->path()) + QStringLiteral("/Drafts"));
  Type(874, QString::fromStdString(root_->path()) + QStringLiteral("/Drafts/streams"));
  PagesTo(860);
  auto* summary = qobject_cast<QTreeWidget*>(Item(908));
  bool listed = false;
  for (int i = 0; i < summary->topLevelItemCount(); ++i) listed = listed || summary->topLevelItem(i)->text(1) == missing;
  EXPECT_TRUE(listed);
  Press(CcPropertySheet::kFinishId);
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_TRUE(FAILED(data_->result)) << boxes_.texts[0];
  EXPECT_TRUE(sheet_->isVisible());
  BStr section;
  EXPECT_NE(S_OK, KsToolsGetFirstSection(nullptr, u"Drafts", &section, nullptr));
  EXPECT_NE(S_OK, OpenVault(u"Drafts"));
}

// A vault on the database server store, made on the program's private PostgreSQL server: the vault server's
// engine account for that server is set as an administrator sets it (its name, then its password changed), the
// wizard names the server by its socket folder and lets the engine make the database, and the new vault opens at
// once in a client, its store in its own schema of that database.
TEST_F(NewVaultWizardTest, AVaultOnADatabaseServerIsMadeThereAndOpensAtOnce) {
  CvPgServer& database = CvPgServer::Shared();
  const std::string account = "wizard_" + std::to_string(getpid());
  ASSERT_TRUE(database.RunSql("DROP DATABASE IF EXISTS \"Drawings\" WITH (FORCE)"));
  ASSERT_TRUE(database.RunSql("DROP ROLE IF EXISTS " + account));
  ASSERT_TRUE(database.RunSql("CREATE ROLE " + account + " LOGIN CREATEDB PASSWORD 'first'"));
  const BStr serverName(Utf8ToWide(database.SocketFolder()).c_str());
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, server->GetSQLEngineParameters(&made));
  ComPtr<IKSMSSQLEngineParameters> engine;
  ASSERT_EQ(S_OK, made.As(&engine));
  ASSERT_EQ(S_OK, engine->put_AccountName(serverName.Get(), BStr(Utf8ToWide(account).c_str()).Get()));
  ASSERT_EQ(S_OK, engine->ChangePassword(serverName.Get(), BStr(u"first").Get(), BStr(u"s3cond'pw").Get()));

  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(data_->offered & 128);
  Press(CcPropertySheet::kNextId);
  Type(860, QStringLiteral("Drawings"));
  ChooseEngine(128);
  EXPECT_EQ((std::vector<LONG>{863, 948, 1007}), PagesTo(1007));
  const QString folder = QString::fromStdString(root_->path()) + QStringLiteral("/Drawings");
  Type(884, QString::fromUtf16(serverName.Get()));
  Type(893, folder + QStringLiteral("/streams"));
  Type(1134, folder + QStringLiteral("/local"));
  EXPECT_EQ((std::vector<LONG>{867}), PagesTo(867));
  Type(890, folder + QStringLiteral("/data"));
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(Item(1143))->isChecked());  // the engine makes the database
  EXPECT_EQ((std::vector<LONG>{865, 860}), PagesTo(860));
  Press(CcPropertySheet::kFinishId);
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_EQ(S_OK, data_->result) << boxes_.texts[0];
  EXPECT_FALSE(sheet_->isVisible());
  EXPECT_EQ(S_OK, OpenVault(u"Drawings"));
  // The store is the server's: a schema of the data store's name in the database of that name.
  EXPECT_TRUE(database.RunSql("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = 'Drawings') "
                              "THEN RAISE EXCEPTION 'no schema'; END IF; END $$",
                              "Drawings"));
}

}  // namespace
