// The vault list of the vault-server node: what a vault's state means (status text, picture, commands), how the
// server's answers are read, and the list in the console against a running vault server.
#include "VaultServerFixture.h"
#include "VaultComputers.h"

#include "CKSTVaultToolsVault.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "SnapinStrings.h"
#include "VaultListReader.h"

#include <Com/ComPtr.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Base/Utf.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <TestSupport/TestAccountIds.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

#include <Mgmtsnap/MgmtsnapIds.h>

#include <cstring>

#include <fstream>
#include <string>
#include <vector>

namespace {

// An array of VARIANTs of the given rows and columns (one dimension when columns is 0), filled by fill(row, col).
template <class Fill>
VARIANT MakeArray(LONG rows, LONG columns, Fill fill) {
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(columns), 0}};
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreate(VT_VARIANT, columns ? 2 : 1, bounds);
  for (LONG row = 0; row < rows; ++row) {
    for (LONG column = 0; column < (columns ? columns : 1); ++column) {
      VARIANT cell = fill(row, column);
      LONG indices[2] = {row, column};
      SafeArrayPutElement(array.parray, indices, &cell);
      VariantClear(&cell);
    }
  }
  return array;
}

VARIANT Text(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  if (!text) return value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

VARIANT Number(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

// Every row of the result list, its columns joined by "|", sorted.
QStringList ResultRows(QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QStringList columns;
    for (int column = 0; column < list->columnCount(); ++column) columns << list->topLevelItem(i)->text(column);
    rows << columns.join(u'|');
  }
  rows.sort();
  return rows;
}

}  // namespace

TEST(VaultState, StatusPictureAndCommandsFollowTheState) {
  struct Case {
    LONG upgradeState;
    DWORD status;
    UINT text;
    int image;
    bool maintenance;  // recovery log, history, archive, unlock, make default
    bool upgrade;
    DWORD summary;
  } cases[] = {
      {0, 0, 1051, kImageVault, true, false, 0},
      {1, 0, 1050, kImageVaultUpgrade, false, true, 0x1},
      {2, 0, 1057, kImageVault, false, false, 0x2},
      {4, 0, 1058, kImageVault, true, false, 0},
      {0, VaultState::kUpgradeInProgress | VaultState::kBackupFailed, 1052, kImageVault, true, false, 0x4},
      {0, VaultState::kRepairInProgress, 1053, kImageVault, true, false, 0},
      {0, VaultState::kBackupFailed | VaultState::kBackupRequired, 1055, kImageVault, true, false, 0x4},
      {0, VaultState::kBackupRequired, 1054, kImageVault, true, false, 0x4},
      {1, VaultState::kBackupRequired, 1350, kImageVaultUpgrade, false, true, 0x5},
      // A reindex asks neither for an upgrade nor for a backup.
      {0, VaultState::kReindexRequired, 1153, kImageVaultReindex, false, false, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const VaultState state = VaultState::FromUpgradeState(c.upgradeState, c.status);
    EXPECT_EQ(c.text, state.StatusStringId());
    EXPECT_EQ(c.image, state.Image());
    for (LONG command : {kCmdRecoveryLog, kCmdRemoveHistory, kCmdArchive, kCmdUnlockDocuments, kCmdMakeDefault,
                         kCmdOpenInConfigurator, kCmdUnlockUserDocuments})
      EXPECT_EQ(c.maintenance, state.IsCommandEnabled(command)) << command;
    EXPECT_EQ(c.upgrade, state.IsCommandEnabled(kCmdUpgradeVaults));
    EXPECT_TRUE(state.IsCommandEnabled(kCmdPrepareForBackup));
    EXPECT_EQ(c.summary, state.SummaryBits());
  }
}

TEST(VaultListReader, DataStoresOfBothShapesWithoutTheServersOwn) {
  const char16_t* names[] = {u"Main", u"_Template", u"Docs", u""};
  VARIANT flat = MakeArray(4, 0, [&](LONG row, LONG) { return Text(names[row]); });
  std::vector<DataStoreEntry> stores;
  ASSERT_TRUE(VaultListReader::ReadDataStores(flat, &stores));
  ASSERT_EQ(2u, stores.size());
  EXPECT_EQ("Main", Narrow(stores[0].name));
  EXPECT_EQ("Docs", Narrow(stores[1].name));
  EXPECT_EQ(1051u, stores[1].state.StatusStringId());
  VariantClear(&flat);

  const LONG states[] = {1, 0, 0, 2};
  const LONG bits[] = {0, 0, VaultState::kReindexRequired, 0};
  VARIANT table = MakeArray(4, 3, [&](LONG row, LONG column) {
    return column == 0 ? Text(names[row] ? (row == 3 ? u"Old" : names[row]) : nullptr)
                       : Number(column == 1 ? states[row] : bits[row]);
  });
  ASSERT_TRUE(VaultListReader::ReadDataStores(table, &stores));
  ASSERT_EQ(3u, stores.size());
  EXPECT_EQ(1, stores[0].state.level);
  EXPECT_EQ(VaultState::kReindexRequired, stores[1].state.status);
  EXPECT_EQ(-1, stores[2].state.level);
  VariantClear(&table);

  VARIANT text = Text(u"Main");
  EXPECT_FALSE(VaultListReader::ReadDataStores(text, &stores));
  VariantClear(&text);
}

TEST(VaultListReader, SectionsWithoutANameAreLeftOut) {
  struct Row {
    const char16_t* name;
    const char16_t* second;
  } rows[] = {{u"Projects", u"Project Vault"}, {nullptr, u"Orphan"}, {u"Archive", nullptr}};
  VARIANT sections = MakeArray(3, 0, [&](LONG row, LONG) {
    VARIANT pair = MakeArray(2, 0, [&](LONG index, LONG) { return Text(index ? rows[row].second : rows[row].name); });
    return pair;
  });
  std::vector<SectionEntry> read;
  ASSERT_TRUE(VaultListReader::ReadSections(sections, &read));
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ("Projects", Narrow(read[0].name));
  EXPECT_EQ("Project Vault", Narrow(read[0].secondName));
  EXPECT_EQ("Archive", Narrow(read[1].name));
  EXPECT_EQ("Archive", Narrow(read[1].secondName));
  VariantClear(&sections);
}

// A row the server describes carries its engine, full-text switch and sections; a cell of another kind reads as
// unknown (no sections: the data store could not be opened).
TEST(VaultListReader, DescribedRowsCarryEngineSwitchAndSections) {
  const struct {
    const char16_t* engine;
    VARIANT (*fullText)();
    bool withSections;
    int shownSwitch;
    size_t sections;
  } cases[] = {
      {u"Quarrystore", [] { return Number(1); }, true, 1, 1},
      {u"", [] { return Number(0); }, true, 0, 1},
      {nullptr, [] { return Number(-1); }, false, -1, 0},
      {u"Quarrystore", [] { return Text(u"on"); }, false, -1, 0},
  };
  constexpr LONG kRows = sizeof cases / sizeof cases[0];
  VARIANT table = MakeArray(kRows, 6, [&](LONG row, LONG column) {
    switch (column) {
      case 0: return Text(u"Store");
      case 3: return Text(cases[row].engine);
      case 4: return cases[row].fullText();
      case 5: {
        if (!cases[row].withSections) return Text(nullptr);
        return MakeArray(1, 0, [](LONG, LONG) {
          return MakeArray(2, 0, [](LONG index, LONG) { return Text(index ? u"Projects Vault" : u"Projects"); });
        });
      }
      default: return Number(0);
    }
  });
  std::vector<DataStoreEntry> stores;
  ASSERT_TRUE(VaultListReader::ReadDataStores(table, &stores));
  VariantClear(&table);
  ASSERT_EQ(static_cast<size_t>(kRows), stores.size());
  for (LONG row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(stores[row].described);
    EXPECT_EQ(Narrow(CString(cases[row].engine ? cases[row].engine : u"")), Narrow(stores[row].engine));
    EXPECT_EQ(cases[row].shownSwitch, stores[row].fullText);
    ASSERT_EQ(cases[row].sections, stores[row].sections.size());
    if (cases[row].sections) EXPECT_EQ("Projects Vault", Narrow(stores[row].sections[0].secondName));
  }
}

TEST(VaultNames, TheDefaultVaultIsMarked) {
  EXPECT_EQ("Projects (default)", Narrow(KsFormatDefaultName(u"Projects", true)));
  EXPECT_EQ("Projects", Narrow(KsFormatDefaultName(u"Projects", false)));
}

TEST_F(VaultServerTest, TheRootShowsItsChildrenByTheSettings) {
  struct Case {
    DWORD mask;
    QStringList children;
  } cases[] = {{0, {}},
               {2, {QStringLiteral("DAV Server")}},
               {4, {QStringLiteral("Webvane")}},
               {0x10, {QStringLiteral("Corvana Users and Groups")}},
               {0x1E,
                {QStringLiteral("DAV Server"), QStringLiteral("Webvane"), QStringLiteral("KSFS Server"),
                 QStringLiteral("Corvana Users and Groups")}}};
  // The user-management node is shown without asking the server (which is not running here).
  SetSnapinSetting(u"ForceShowUserManagementNode", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SetSnapinSetting(u"NodesMask", c.mask);
    std::unique_ptr<ConsoleWindow> console = NewConsole();
    QTreeWidgetItem* root = RootItem(*console);
    ASSERT_NE(nullptr, root);
    root->setExpanded(true);
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
    EXPECT_EQ(c.children, names);
  }
}

// A vault server that leaves user management to the enterprise services, asked across processes, hides the
// user-management node unless the snap-in's setting shows it anyway.
TEST_F(VaultServerTest, TheUserManagementNodeIsHiddenWhenTheServerLeavesUsersToTheEnterpriseServices) {
  ASSERT_NO_FATAL_FAILURE(MakeCallerTheServersManager());
  ASSERT_NO_FATAL_FAILURE(StartServer(false));
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  ComPtr<DKSServer6> settings;
  ASSERT_EQ(S_OK, server->QueryInterface(IID_DKSServer6, reinterpret_cast<void**>(&settings)));
  ASSERT_EQ(S_OK, settings->put_UseEnterpriseServicesForUserManagement(VARIANT_TRUE));
  SetSnapinSetting(u"NodesMask", 0x10);
  for (const DWORD forceShow : {0u, 1u}) {
    SCOPED_TRACE(forceShow);
    SetSnapinSetting(u"ForceShowUserManagementNode", forceShow);
    std::unique_ptr<ConsoleWindow> console = NewConsole();
    QTreeWidgetItem* root = RootItem(*console);
    ASSERT_NE(nullptr, root);
    root->setExpanded(true);
    EXPECT_EQ(forceShow ? 1 : 0, root->childCount()) << server_->Log();
  }
}

// Only the selected node's toolbar shows: visiting nodes does not pile their toolbars up.
TEST_F(VaultServerTest, OnlyTheSelectedNodesToolbarShows) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  for (const char* node : {"DAV Server", "Webvane", "KSFS Server", "DAV Server"}) {
    SCOPED_TRACE(node);
    ASSERT_NE(nullptr, SelectBelowRoot(*console, {QString::fromUtf8(node)}));
    int shown = 0;
    for (const QToolBar* bar : console->findChildren<QToolBar*>(QStringLiteral("SnapinToolbar")))
      if (!bar->isHidden()) ++shown;
    EXPECT_EQ(1, shown);
  }
}

TEST_F(VaultServerTest, AnUnreachableServerShowsWhyInTheMessageView) {
  // A computer that this computer's table of computers does not know.
  QByteArray state(520, '\0');
  std::memcpy(state.data(), u"NOSUCHHOST", 20);
  ConsoleWindow console;
  ASSERT_EQ(S_OK, console.addSnapin(CLSID_KSTools, state));
  console.show();
  ASSERT_NE(nullptr, SelectBelowRoot(console, {QStringLiteral("DAV Server")}));
  QWidget* view = console.messageView();
  ASSERT_NE(nullptr, view);
  QStringList texts;
  for (QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("NOSUCHHOST"))) << texts.join(u'|').toStdString();
  EXPECT_EQ(0, console.resultList()->topLevelItemCount());
}

TEST_F(VaultServerTest, TheVaultListShowsTheServersVaults) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  ASSERT_NE(nullptr, SelectBelowRoot(*console, {QStringLiteral("DAV Server")}));
  QTreeWidget* list = console->resultList();
  QWidget* view = console->messageView();
  QStringList texts;
  if (view)
    for (QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
  ASSERT_EQ(1, list->topLevelItemCount()) << texts.join(u'|').toStdString() << server_->Log();
  QTreeWidgetItem* vault = list->topLevelItem(0);
  EXPECT_EQ(QStringLiteral("Main"), vault->text(1));
  EXPECT_EQ(QStringLiteral("Operational"), vault->text(3));
  EXPECT_EQ(QStringLiteral("Display name"), list->headerItem()->text(0));
  EXPECT_EQ(QStringLiteral("Items: 1"), console->statusPaneText(2)) << console->statusText().toStdString();
}

// Refresh on the list that is shown reads it anew: a data store made meanwhile shows, once.
TEST_F(VaultServerTest, RefreshReadsTheShownListAnew) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* node = SelectBelowRoot(*console, {QStringLiteral("DAV Server")});
  ASSERT_NE(nullptr, node);
  ASSERT_EQ(1, console->resultList()->topLevelItemCount()) << server_->Log();
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  const std::u16string folder = Utf8ToWide(root_->path() + "/Second");
  ASSERT_EQ(S_OK, server->CreateDataStore(BStr(u"Second").Get(), BStr(folder.c_str()).Get(),
                                          BStr(folder.c_str()).Get(), BStr(folder.c_str()).Get()));
  for (int refresh = 0; refresh < 2; ++refresh) {
    std::unique_ptr<QMenu> menu(console->contextMenuFor(node, true));
    QAction* action = nullptr;
    for (QAction* each : menu->actions())
      if (QString(each->text()).remove(QLatin1Char('&')) == QStringLiteral("Refresh")) action = each;
    ASSERT_NE(nullptr, action);
    action->trigger();
    QStringList names;
    for (int i = 0; i < console->resultList()->topLevelItemCount(); ++i)
      names << console->resultList()->topLevelItem(i)->text(1);
    names.sort();
    EXPECT_EQ((QStringList{QStringLiteral("Main"), QStringLiteral("Second")}), names);
  }
}

// The list with the upgrade states reaches the console from the server's process: a data store whose vault was
// never opened is named with its state (upgrade, backup and reindex states are read from it, not guessed).
TEST_F(VaultServerTest, TheAdministratorsListCarriesTheUpgradeStatesAcrossProcesses) {
  ASSERT_NO_FATAL_FAILURE(StartServer(false));
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  ComPtr<DKSServer6> administered;
  ASSERT_EQ(S_OK, server->QueryInterface(IID_DKSServer6, reinterpret_cast<void**>(&administered)));
  VARIANT states;
  VariantInit(&states);
  ASSERT_EQ(S_OK, administered->ListDataStoreStates(&states));
  std::vector<DataStoreEntry> stores;
  ASSERT_TRUE(VaultListReader::ReadDataStores(states, &stores));
  ASSERT_EQ(2u, SafeArrayGetDim(states.parray));
  VariantClear(&states);
  ASSERT_EQ(1u, stores.size());
  EXPECT_EQ("Main", Narrow(stores[0].name));
  EXPECT_GE(stores[0].state.level, 0);

  std::unique_ptr<ConsoleWindow> console = NewConsole();
  ASSERT_NE(nullptr, SelectBelowRoot(*console, {QStringLiteral("DAV Server")}));
  ASSERT_EQ(1, console->resultList()->topLevelItemCount()) << server_->Log();
  EXPECT_EQ(QStringLiteral("Main"), console->resultList()->topLevelItem(0)->text(1));
}

// The server's manager has the vault list read from one answer of the server, each data store described in it: the
// rows show what the data stores' own parameters and sections say when asked one by one. An account that is none of
// the server's administrators has the list read as before, from the data stores the server lists to everyone: its
// fresh vaults too.
TEST_F(VaultServerTest, TheListReadInOneAnswerShowsWhatEachDataStoreSays) {
  kstools_test::OtherComputer other(root_->path(), "pw");
  ASSERT_TRUE(other.ok()) << other.Log();
  // carol manages that computer's vault server, as its administrator configures it there.
  ASSERT_TRUE(other.AddOrdinaryAccount("carol", "Carol", "pw"));
  ASSERT_TRUE(other.NameServerManager(u"carol"));
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"carol", u"pw"));
  QStringList expected;  // each data store asked one by one: display name|data store|engine|status|full-text
  {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server)) << other.Log();
    for (const char16_t* name : {u"Drawings", u"Specs"}) {
      const std::u16string folder = Utf8ToWide(root_->path() + "/") + name;
      ASSERT_EQ(S_OK, server->CreateDataStore(BStr(name).Get(), BStr(folder.c_str()).Get(),
                                              BStr(folder.c_str()).Get(), BStr(folder.c_str()).Get()))
          << other.Log();
    }
    for (const char16_t* name : {u"Main", u"Drawings", u"Specs"}) {
      SCOPED_TRACE(WideToUtf8(name));
      ComPtr<IDispatch> parameters, found;
      ComPtr<IKSGenericParameters3> switches;
      ComPtr<DKSDataStore> store;
      ASSERT_EQ(S_OK, server->GetDataStoreParameters(BStr(name).Get(), &parameters));
      ASSERT_EQ(S_OK, parameters.As(&switches));
      BStr engine;
      VARIANT_BOOL enabled = VARIANT_FALSE;
      ASSERT_EQ(S_OK, switches->get_EngineName(&engine));
      ASSERT_EQ(S_OK, switches->get_EnableFullTextSearch(&enabled));
      ASSERT_EQ(S_OK, server->GetDataStore(BStr(name).Get(), &found));
      ASSERT_EQ(S_OK, found.As(&store));
      VARIANT answer;
      VariantInit(&answer);
      ASSERT_EQ(S_OK, store->get_Sections(&answer));
      std::vector<SectionEntry> sections;
      EXPECT_TRUE(VaultListReader::ReadSections(answer, &sections));
      VariantClear(&answer);
      for (const SectionEntry& section : sections)
        expected << QStringList{QString::fromUtf16(section.secondName.GetString()), QString::fromUtf16(name),
                                QString::fromUtf16(engine.View().data(), engine.View().size()),
                                QStringLiteral("Operational"),
                                enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled")}
                        .join(u'|');
    }
    expected.sort();
    // The manager's one answer describes every data store, so the list asks nothing more of the server.
    ComPtr<DKSServer5> administered;
    ASSERT_EQ(S_OK, server->QueryInterface(IID_DKSServer5, reinterpret_cast<void**>(&administered)));
    VARIANT states;
    VariantInit(&states);
    ASSERT_EQ(S_OK, administered->ListDataStoreStates(&states));
    std::vector<DataStoreEntry> described;
    ASSERT_TRUE(VaultListReader::ReadDataStores(states, &described));
    VariantClear(&states);
    ASSERT_EQ(3u, described.size());
    for (const DataStoreEntry& store : described) {
      EXPECT_TRUE(store.described) << Narrow(store.name);
      EXPECT_EQ(1u, store.sections.size()) << Narrow(store.name);
    }
  }
  QByteArray state(520, '\0');
  std::memcpy(state.data(), u"VAULTB", 12);
  const char16_t* accounts[] = {u"carol", u"alice"};
  for (const char16_t* account : accounts) {
    SCOPED_TRACE(WideToUtf8(account));
    ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", account, u"pw"));
    // What the server lists to this account without describing it.
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server));
    VARIANT installed;
    VariantInit(&installed);
    ASSERT_EQ(S_OK, server->GetInstalledDataStores(&installed));
    std::vector<DataStoreEntry> listed;
    ASSERT_TRUE(VaultListReader::ReadDataStores(installed, &listed));
    VariantClear(&installed);
    ConsoleWindow console;
    ASSERT_EQ(S_OK, console.addSnapin(CLSID_KSTools, state));
    console.show();
    ASSERT_NE(nullptr, SelectBelowRoot(console, {QStringLiteral("DAV Server")}));
    const QStringList rows = ResultRows(console.resultList());
    console.closeSnapins();
    if (account == accounts[0]) {
      EXPECT_EQ(3, expected.size());
      EXPECT_EQ(expected, rows) << other.Log();
      continue;
    }
    QStringList seen;
    for (const QString& row : expected)
      for (const DataStoreEntry& store : listed)
        if (row.section(u'|', 1, 1) == QString::fromUtf16(store.name.GetString())) seen << row;
    EXPECT_EQ(seen, rows);
    // The data stores are fresh (no vault of them opened yet) and hidden from nobody: all are listed.
    EXPECT_EQ(expected, seen) << other.Log();
  }
}
