// The vault file-system service's node and its lists of import filters, vault drives and vault shares, read from
// and written to the registry of the test's state root through the tools library, the service's start and stop
// under the platform's service manager, and the lists in the console.
#include "SnapinFixture.h"

#include "AnsweredMessageBoxes.h"

#include "ConsoleMenuAction.h"

#include "CKSFSDrive.h"
#include "CKSFSDrivesList.h"
#include "CKSFSFilter.h"
#include "CKSFSFilterList.h"
#include "CKSFSShare.h"
#include "CKSFSSharesList.h"
#include "CKSTKSFSNode.h"
#include "CKSToolsRootNode.h"
#include "DefaultShare.h"
#include "FileServiceIds.h"
#include "FilterForm.h"
#include "ImportFilterList.h"
#include "FilterFields.h"
#include "MgmtsnapResIds.h"
#include "NewFilterDialog.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsShares.h>
#include <KsTools/KsToolsUtilities.h>
#include <Services/Services.h>
#include <TestSupport/LoggedProcess.h>

#include <Base/Utf.h>
#include <Ccl/CcDialog.h>
#include <Ccl/CcRichMsgBox.h>
#include <Com/BStr.h>
#include <Directory/Drives.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

// The snap-in with only the file-system service's node, its lists chosen by the sub-nodes mask; the message boxes
// answered by the test and recorded.
class FileServiceTest : public SnapinTest {
 protected:
  void SetUp() override {
    SnapinTest::SetUp();
    SetSnapinSetting(u"NodesMask", 8);
    boxes_.Start();
  }
  void TearDown() override {
    boxes_.Stop();
    rootNode_.reset();
    SnapinTest::TearDown();
  }

  // The service node of a root made for this computer with the lists of mask.
  CKSTKSFSNode* Service(DWORD subNodesMask) {
    SetSnapinSetting(u"KsfsSubNodesMask", subNodesMask);
    rootNode_ = std::make_unique<CKSToolsRootNode>();
    rootNode_->CreateChildren(nullptr);
    if (rootNode_->children().size() != 1) return nullptr;
    return dynamic_cast<CKSTKSFSNode*>(rootNode_->children()[0].get());
  }
  template <typename List>
  List* Find(CKSTKSFSNode* service) {
    for (const auto& child : service->children())
      if (auto* list = dynamic_cast<List*>(child.get())) return list;
    return nullptr;
  }
  template <typename List>
  List* Loaded(DWORD subNodesMask) {
    CKSTKSFSNode* service = Service(subNodesMask);
    List* list = service ? Find<List>(service) : nullptr;
    if (list) list->Load(nullptr);
    return list;
  }
  static std::vector<std::string> Rows(const CKSToolsContainerNode* list, int columns) {
    std::vector<std::string> rows;
    for (const auto& child : list->children()) {
      std::string row;
      for (int column = 0; column < columns; ++column)
        row += (column ? "|" : "") + Narrow(child->ColumnText(column));
      rows.push_back(row);
    }
    return rows;
  }
  static HRESULT Run(CKSToolsData* node, LONG command) {
    return node->Command(command, NodeContext{}, CCT_RESULT);
  }

  std::unique_ptr<CKSToolsRootNode> rootNode_;
  AnsweredMessageBoxes boxes_;
};

TEST_F(FileServiceTest, TheSubNodesMaskChoosesTheListsAndAnUnknownServiceIsNotAvailable) {
  const struct Case {
    DWORD mask;
    std::vector<std::string> lists;
  } cases[] = {
      {0x20, {"Filters"}},
      {0x80, {"Filters", "Drives"}},
      {0x40, {"Filters", "Shares"}},
      {0xC0, {"Filters", "Drives", "Shares"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    CKSTKSFSNode* service = Service(c.mask);
    ASSERT_NE(nullptr, service);
    EXPECT_EQ("KSFS Server", Narrow(service->displayName()));
    // No service manager answers for the computer: the state cannot be read, and the commands stay offered.
    EXPECT_EQ("Not available", Narrow(service->statusText()));
    EXPECT_TRUE(service->IsCommandEnabled(kCmdStartService));
    std::vector<std::string> lists;
    for (const auto& child : service->children()) lists.push_back(Narrow(child->displayName()));
    EXPECT_EQ(c.lists, lists);
  }
}

TEST_F(FileServiceTest, FiltersAreListedInOrderAndAMaskThatExistsIsReplaced) {
  // Without the key the list is empty and says nothing.
  auto* filters = Loaded<CKSFSFilterList>(0x20);
  ASSERT_NE(nullptr, filters);
  EXPECT_TRUE(filters->children().empty());
  EXPECT_TRUE(filters->errorText().IsEmpty());

  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u"Temporary files"));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.TMP", u""));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"~$*", u"Office locks"));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u"Scratch"));
  filters->Load(nullptr);
  // Masks differing in case are two filters; the same mask again moves to the end; an empty description is " ".
  EXPECT_EQ((std::vector<std::string>{"*.TMP| ", "~$*|Office locks", "*.tmp|Scratch"}), Rows(filters, 2));
}

TEST_F(FileServiceTest, SavingAFilterNeverLosesTheOneTheFormStoodFor) {
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.bak", u"Backups"));
  const struct Case {
    const char16_t* mask;
    const char16_t* description;
    HRESULT result;
    std::vector<std::string> stored;
    const char16_t* standsFor;
  } cases[] = {
      // A refused mask keeps the filter.
      {u"", u"Backups", E_INVALIDARG, {"*.bak|Backups"}, u"*.bak"},
      {u"*.bak", u"Old copies", S_OK, {"*.bak|Old copies"}, u"*.bak"},
      {u"*.old", u"Old copies", S_OK, {"*.old|Old copies"}, u"*.old"},
  };
  FilterForm form(CString(), u"*.bak", u"Backups");
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.mask));
    EXPECT_EQ(c.result, form.Save(c.mask, c.description));
    std::vector<ImportFilter> filters;
    ASSERT_EQ(S_OK, ReadImportFilterList(nullptr, &filters));
    std::vector<std::string> stored;
    for (const ImportFilter& filter : filters) stored.push_back(Narrow(filter.first) + "|" + Narrow(filter.second));
    EXPECT_EQ(c.stored, stored);
    EXPECT_EQ(Narrow(c.standsFor), Narrow(form.mask()));
  }
}

TEST_F(FileServiceTest, AMaskTestSaysWhetherTheNameMatches) {
  const struct Case {
    const char16_t* mask;
    const char16_t* name;
    const char* text;
  } cases[] = {
      {u"*.tmp", u"REPORT.TMP", "Mask '*.tmp' matches name 'REPORT.TMP'."},
      {u"*.tmp", u"report.doc", "Mask '*.tmp' does not match name 'report.doc'."},
      {u"!(*.doc)", u"plan.xls", "Mask '!(*.doc)' matches name 'plan.xls'."},
      {u"", u"plan.xls", ""},
      {u"*.tmp", u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, Narrow(FilterForm::TestText(c.mask, c.name)));
}

TEST_F(FileServiceTest, TheNewFilterDialogMakesOneFilterPerCreateAndShowsItAtOnce) {
  auto* filters = Loaded<CKSFSFilterList>(0x20);
  ASSERT_NE(nullptr, filters);
  NewFilterDialog dialog(nullptr, CString(), filters, nullptr);
  EXPECT_FALSE(dialog.createButton()->isEnabled());
  const char16_t* made[][2] = {{u"*.tmp", u"Temporary"}, {u"~$*", u""}};
  for (const auto& filter : made) {
    dialog.fields()->maskEdit()->setText(QString::fromUtf16(filter[0]));
    dialog.fields()->descriptionEdit()->setText(QString::fromUtf16(filter[1]));
    ASSERT_TRUE(dialog.createButton()->isEnabled());
    dialog.createButton()->click();
    // The fields are emptied for the next filter; the list already holds the new one.
    EXPECT_TRUE(dialog.fields()->maskEdit()->text().isEmpty());
    EXPECT_FALSE(dialog.createButton()->isEnabled());
  }
  EXPECT_EQ((std::vector<std::string>{"*.tmp|Temporary", "~$*| "}), Rows(filters, 2));
  // The test group tries a name against the mask typed.
  dialog.fields()->maskEdit()->setText(QStringLiteral("*.TMP"));
  dialog.fields()->nameEdit()->setText(QStringLiteral("a.tmp"));
  dialog.fields()->executeButton()->click();
  EXPECT_EQ(QStringLiteral("Mask '*.TMP' matches name 'a.tmp'."), dialog.fields()->resultEdit()->text());
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(FileServiceTest, DeletingAFilterAsksAndRemovesOnlyThatMask) {
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u"Temporary"));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.TMP", u"Upper"));
  auto* filters = Loaded<CKSFSFilterList>(0x20);
  ASSERT_EQ(2u, filters->children().size());
  auto* filter = static_cast<CKSFSFilter*>(filters->children()[0].get());
  boxes_.answers = {kIdCancel};
  EXPECT_EQ(E_FAIL, filter->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_NE(std::string::npos, boxes_.texts[0].find("delete filter $B+'*.tmp'$B-")) << boxes_.texts[0];
  EXPECT_EQ(kMbOkCancel | kMbIconQuestion, boxes_.styles[0]);
  EXPECT_EQ(S_OK, filter->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
  EXPECT_FALSE(filters->loaded());
  filters->Load(nullptr);
  EXPECT_EQ((std::vector<std::string>{"*.TMP|Upper"}), Rows(filters, 2));
}

// Drives and shares of this computer: its drive D: is a folder of the state root that holds "data" and "plans".
class FileServiceDrivesTest : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    const std::string d = root_->path() + "/d";
    std::filesystem::create_directories(d + "/data");
    std::filesystem::create_directories(d + "/plans");
    ASSERT_TRUE(DefineDosDeviceW(0, u"D:", Utf8ToWide(d).c_str()));
  }
  static void RememberDrive(char16_t letter, const char16_t* address) {
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsOpenDriveConnectionsKey(nullptr, FALSE, &key));
    EXPECT_EQ(S_OK, KsWriteDriveConnection(key, letter, address));
    RegCloseKey(key);
  }
  static void RememberShare(const char16_t* name, const char16_t* path, const char16_t* comment) {
    KS_SHARE_INFO record{};
    record.maxUses = -1;
    ASSERT_EQ(S_OK, KsCopyShareInfo(&record, name, 0, comment, 0, -1, path, nullptr, nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsOpenSharesKey(nullptr, FALSE, &key));
    EXPECT_EQ(S_OK, KsWriteShareRecord(key, name, &record));
    RegCloseKey(key);
    KsClearShareInfo(&record);
  }
  static CString ServerSharePath() {
    BStr path;
    KsGetKsfsSharePath(nullptr, &path);
    return CString(path.View());
  }
};

TEST_F(FileServiceDrivesTest, DrivesAreListedByLetterWithWhatTheLetterIsMappedTo) {
  RememberDrive(u'k', u"M-SRV1,D-Projects,S-Plans");
  RememberDrive(u'D', u"M-SRV1,D-Docs");
  RememberDrive(u'V', u"M-SRV1,D-Other");
  auto* drives = Loaded<CKSFSDrivesList>(0x80);
  ASSERT_NE(nullptr, drives);
  ASSERT_TRUE(drives->errorText().IsEmpty());
  ASSERT_EQ(3u, drives->children().size());
  auto* k = static_cast<CKSFSDrive*>(drives->children()[1].get());
  auto* v = static_cast<CKSFSDrive*>(drives->children()[2].get());
  EXPECT_EQ(S_OK, k->Map(true, false));
  // V: is taken by another vault: the list's start leaves it, stopping V: alone leaves K: mapped.
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"V:", u"\\Device\\Ksfs\\Vault\\D-Elsewhere"));
  EXPECT_EQ((std::vector<std::string>{"D:|Docs (on SRV1\\Docs) at Main Area|Local disk",
                                      "K:|Plans (on SRV1\\Projects) at Main Area|This KSFS context",
                                      "V:|Other (on SRV1\\Other) at Main Area|Other KSFS context"}),
            Rows(drives, 3));
  EXPECT_TRUE(drives->IsCommandEnabled(kCmdStartDrive));
  EXPECT_TRUE(k->IsCommandEnabled(kCmdStopDrive));

  // The list stops without force: a letter mapped to another vault stays; the single drive stops it anyway.
  EXPECT_EQ(S_OK, Run(drives, kCmdStopDrive));
  EXPECT_EQ("Not mapped", Narrow(k->ColumnText(2)));
  EXPECT_EQ("Other KSFS context", Narrow(v->ColumnText(2)));
  EXPECT_EQ(S_OK, Run(v, kCmdStopDrive));
  EXPECT_EQ("Not mapped", Narrow(v->ColumnText(2)));
  EXPECT_EQ(S_OK, Run(drives, kCmdStartDrive));
  EXPECT_EQ("This KSFS context", Narrow(k->ColumnText(2)));
  EXPECT_EQ("This KSFS context", Narrow(v->ColumnText(2)));
}

TEST_F(FileServiceDrivesTest, ADeletedDriveIsForgottenButItsMappingStays) {
  RememberDrive(u'K', u"D-Projects");
  auto* drives = Loaded<CKSFSDrivesList>(0x80);
  ASSERT_EQ(1u, drives->children().size());
  auto* k = static_cast<CKSFSDrive*>(drives->children()[0].get());
  ASSERT_EQ(S_OK, k->Map(true, false));
  boxes_.answers = {kIdOk};
  EXPECT_EQ(S_OK, k->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_NE(std::string::npos, boxes_.texts[0].find("delete drive $B+'K:'$B-")) << boxes_.texts[0];
  drives->Load(nullptr);
  EXPECT_TRUE(drives->children().empty());
  EXPECT_EQ(KS_DRIVE_THIS_VAULT, KsGetDriveKind(nullptr, u'K', u"D-Projects"));
}

TEST_F(FileServiceDrivesTest, OnAnotherComputerDrivesAreNeitherMappedNorShownAsMapped) {
  SetSnapinSetting(u"KsfsSubNodesMask", 0x80);
  CKSToolsRootNode root;
  root.SetComputer(u"OTHERPC", nullptr, false);
  root.CreateChildren(nullptr);
  ASSERT_EQ(1u, root.children().size());
  auto* drives = Find<CKSFSDrivesList>(static_cast<CKSTKSFSNode*>(root.children()[0].get()));
  ASSERT_NE(nullptr, drives);
  EXPECT_FALSE(drives->IsCommandEnabled(kCmdStartDrive));
  EXPECT_FALSE(drives->IsCommandEnabled(kCmdStopDrive));
  EXPECT_TRUE(drives->IsCommandEnabled(kCmdNewDrive));
  CKSFSDrive drive(drives, u'k', u"D-Projects");
  EXPECT_EQ("K:", Narrow(drive.displayName()));
  EXPECT_FALSE(drive.IsCommandEnabled(kCmdStartDrive));
  EXPECT_EQ("Not available", Narrow(drive.ColumnText(2)));
}

TEST_F(FileServiceDrivesTest, TheDefaultShareIsNamedByThisComputerInAnyCase) {
  RememberShare(u"Docs", u"D:\\data", u"Documents");
  RememberShare(u"Plans", u"D:\\plans", nullptr);
  const struct Case {
    CString serverPath;
    std::vector<std::string> names;
  } cases[] = {
      {KsMakeSharePath(nullptr, u"DOCS"), {"Docs (default)", "Plans"}},
      {u"\\\\OTHERPC\\Docs", {"Docs", "Plans"}},
      {u"Docs", {"Docs", "Plans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.serverPath));
    ASSERT_EQ(S_OK, KsSetKsfsSharePath(nullptr, c.serverPath));
    auto* shares = Loaded<CKSFSSharesList>(0x40);
    ASSERT_NE(nullptr, shares);
    std::vector<std::string> names;
    for (const auto& child : shares->children()) names.push_back(Narrow(child->ColumnText(0)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(c.names, names);
    EXPECT_FALSE(shares->IsCommandEnabled(kCmdUseShareInServer));
    for (const auto& child : shares->children()) {
      auto* share = static_cast<CKSFSShare*>(child.get());
      EXPECT_EQ(!share->isDefault(), share->IsCommandEnabled(kCmdUseShareInServer));
    }
  }
}

TEST_F(FileServiceDrivesTest, SharesStartStopAndShowTheirStateOnTheNetwork) {
  RememberShare(u"Docs", u"D:\\data", u"Documents");
  auto* shares = Loaded<CKSFSSharesList>(0x40);
  ASSERT_EQ(1u, shares->children().size());
  auto* docs = static_cast<CKSFSShare*>(shares->children()[0].get());
  EXPECT_EQ((std::vector<std::string>{"Docs|D:\\data|Documents|Not Shared"}), Rows(shares, 4));

  // Stopping a share that is not shared: nothing to say on the list, a failure of the single share.
  EXPECT_EQ(S_OK, Run(shares, kCmdStopShare));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(static_cast<HRESULT>(0x80070906), Run(docs, kCmdStopShare));
  ASSERT_EQ(1u, boxes_.texts.size());
  EXPECT_NE(std::string::npos, boxes_.texts[0].find("Unable to delete share 'Docs'")) << boxes_.texts[0];

  EXPECT_EQ(S_OK, Run(docs, kCmdStartShare));
  EXPECT_EQ("Shared", Narrow(docs->ColumnText(3)));
  EXPECT_EQ(S_OK, Run(shares, kCmdStopShare));
  EXPECT_EQ("Not Shared", Narrow(docs->ColumnText(3)));

  // A live share of that name on another path.
  KS_SHARE_INFO live{};
  ASSERT_EQ(S_OK, KsCopyShareInfo(&live, u"Docs", 0, nullptr, 0, -1, u"D:\\plans", nullptr, nullptr));
  ASSERT_EQ(S_OK, KsNetShareAdd(nullptr, &live));
  KsClearShareInfo(&live);
  docs->ResetStatus(nullptr);
  EXPECT_EQ("Shared but path is different", Narrow(docs->ColumnText(3)));
  EXPECT_EQ(1u, boxes_.texts.size());
}

TEST_F(FileServiceDrivesTest, AFailingShareIsRetriedIgnoredOrEndsTheLoop) {
  // The first share's folder does not exist, so it cannot be shared.
  RememberShare(u"Gone", u"D:\\gone", nullptr);
  RememberShare(u"Plans", u"D:\\plans", nullptr);
  const struct Case {
    std::vector<int> answers;
    size_t messages;
    const char* plansState;
  } cases[] = {
      {{kIdRetry, kIdAbort}, 2, "Not Shared"},
      {{kIdRetry, kIdRetry, kIdIgnore}, 3, "Shared"},
  };
  for (const Case& c : cases) {
    auto* shares = Loaded<CKSFSSharesList>(0x40);
    ASSERT_EQ(2u, shares->children().size());
    boxes_.texts.clear();
    boxes_.answers = c.answers;
    EXPECT_EQ(S_OK, Run(shares, kCmdStartShare));
    ASSERT_EQ(c.messages, boxes_.texts.size());
    EXPECT_NE(std::string::npos, boxes_.texts[0].find("Unable to share path 'D:\\gone' as 'Gone'")) << boxes_.texts[0];
    EXPECT_EQ(kMbAbortRetryIgnore | kMbIconError, boxes_.styles.back());
    for (const auto& child : shares->children())
      if (static_cast<CKSFSShare*>(child.get())->name() == u"Plans")
        EXPECT_EQ(c.plansState, Narrow(child->ColumnText(3)));
  }
}

TEST_F(FileServiceDrivesTest, TheDefaultShareMovesWithUseInServerAndDeletion) {
  RememberShare(u"Docs", u"D:\\data", nullptr);
  RememberShare(u"Plans", u"D:\\plans", nullptr);
  auto* shares = Loaded<CKSFSSharesList>(0x40);
  ASSERT_EQ(2u, shares->children().size());
  CKSFSShare* plans = nullptr;
  for (const auto& child : shares->children())
    if (static_cast<CKSFSShare*>(child.get())->name() == u"Plans") plans = static_cast<CKSFSShare*>(child.get());
  ASSERT_NE(nullptr, plans);
  EXPECT_EQ(S_OK, Run(plans, kCmdUseShareInServer));
  EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, u"Plans")), Narrow(ServerSharePath()));
  EXPECT_FALSE(shares->loaded());

  // Deleting the default share makes the first remaining one the default; deleting the last changes nothing.
  shares->Load(nullptr);
  for (int round = 0; round < 2; ++round) {
    CKSFSShare* doomed = nullptr;
    for (const auto& child : shares->children())
      if (static_cast<CKSFSShare*>(child.get())->isDefault()) doomed = static_cast<CKSFSShare*>(child.get());
    ASSERT_NE(nullptr, doomed) << round;
    const CString doomedName = doomed->name();
    EXPECT_EQ(S_OK, doomed->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
    shares->Load(nullptr);
    if (round == 0) {
      ASSERT_EQ(1u, shares->children().size());
      const CString left = static_cast<CKSFSShare*>(shares->children()[0].get())->name();
      EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, left)), Narrow(ServerSharePath()));
    } else {
      EXPECT_TRUE(shares->children().empty());
      EXPECT_EQ(Narrow(KsMakeSharePath(nullptr, doomedName)), Narrow(ServerSharePath()));
    }
  }
}

TEST_F(FileServiceTest, TheConsoleShowsTheListsWithoutAMessageWhenNothingIsRemembered) {
  SetSnapinSetting(u"KsfsSubNodesMask", 0xC0);
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u"Temporary files"));
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  ASSERT_EQ(1, root->childCount());
  QTreeWidgetItem* service = root->child(0);
  EXPECT_EQ(QStringLiteral("KSFS Server"), service->text(0));
  service->setExpanded(true);
  ASSERT_EQ(3, service->childCount());
  console->scopeTree()->setCurrentItem(service->child(0));
  EXPECT_EQ(nullptr, console->messageView());
  EXPECT_EQ(QStringList{QStringLiteral("*.tmp")}, ResultNames(*console));
  for (int i = 1; i < 3; ++i) {
    console->scopeTree()->setCurrentItem(service->child(i));
    EXPECT_EQ(nullptr, console->messageView()) << i;
    EXPECT_TRUE(ResultNames(*console).isEmpty()) << i;
  }
}

TEST_F(FileServiceTest, TestFiltersSelectsExactlyTheFiltersANameMatches) {
  SetSnapinSetting(u"KsfsSubNodesMask", 0x20);
  for (const char16_t* mask : {u"*.tmp", u"*.TMP", u"~$*", u"*.doc"}) ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, mask, u""));
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  root->child(0)->setExpanded(true);
  console->scopeTree()->setCurrentItem(root->child(0)->child(0));
  ASSERT_EQ(4, console->resultList()->topLevelItemCount());
  QMenu* menu = console->contextMenuFor(root->child(0)->child(0), true);
  ASSERT_NE(nullptr, menu);
  QAction* test = nullptr;
  for (QAction* action : menu->findChildren<QAction*>())
    if (action->text() == QStringLiteral("&Test Filters...")) test = action;
  ASSERT_NE(nullptr, test);
  std::vector<QStringList> selected;
  // The dialog is modal: it is worked from the event loop it runs.
  QTimer::singleShot(0, [&]() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(nullptr, dialog);
    auto* name = dialog->findChild<QLineEdit*>();
    QPushButton* execute = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("E&xecute")) execute = button;
    for (const char* typed : {"REPORT.tmp", "plan.xls"}) {
      name->setText(QString::fromUtf8(typed));
      execute->click();
      QStringList rows;
      for (QTreeWidgetItem* row : console->resultList()->selectedItems()) rows << row->text(0);
      rows.sort();
      selected.push_back(rows);
    }
    dialog->reject();
  });
  test->trigger();
  ASSERT_EQ(2u, selected.size());
  EXPECT_EQ((QStringList{QStringLiteral("*.TMP"), QStringLiteral("*.tmp")}), selected[0]);
  EXPECT_TRUE(selected[1].isEmpty());
  delete menu;
}

TEST_F(FileServiceTest, TheConsoleReadsAListAgainAfterARefreshAndDropsADeletedItem) {
  SetSnapinSetting(u"KsfsSubNodesMask", 0x20);
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.tmp", u""));
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  root->setExpanded(true);
  root->child(0)->setExpanded(true);
  QTreeWidgetItem* filters = root->child(0)->child(0);
  console->scopeTree()->setCurrentItem(filters);
  ASSERT_EQ(QStringList{QStringLiteral("*.tmp")}, ResultNames(*console));

  // Refreshing the list that is shown reads it again.
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"~$*", u""));
  std::unique_ptr<QMenu> menu(console->contextMenuFor(filters, true));
  ASSERT_NE(nullptr, ConsoleMenuAction(menu.get(), QStringLiteral("&Refresh")));
  ConsoleMenuAction(menu.get(), QStringLiteral("&Refresh"))->trigger();
  EXPECT_EQ((QStringList{QStringLiteral("*.tmp"), QStringLiteral("~$*")}), ResultNames(*console));

  // A deleted filter leaves the result list at once. The question comes from the module the console loaded: it is
  // answered from the event loop of its box.
  menu.reset(console->contextMenuFor(console->resultList()->topLevelItem(0), false));
  ASSERT_NE(nullptr, ConsoleMenuAction(menu.get(), QStringLiteral("&Delete")));
  bool asked = false;
  QTimer::singleShot(0, [&asked]() {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(nullptr, modal);
    auto* box = dynamic_cast<CcRichMsgBox*>(modal);
    if (!box) {
      modal->close();  // never left waiting for an answer
      FAIL() << "the question is not the snap-in's message box";
    }
    asked = true;  // the box draws its rich text itself: no control of it carries the text to compare
    box->sendCommand(IDOK, BN_CLICKED, nullptr);
  });
  ConsoleMenuAction(menu.get(), QStringLiteral("&Delete"))->trigger();
  EXPECT_TRUE(asked);
  EXPECT_EQ(QStringList{QStringLiteral("~$*")}, ResultNames(*console));

  // Refreshing the list among the service node's results shows the list, read again.
  console->scopeTree()->setCurrentItem(root->child(0));
  ASSERT_EQ(QStringList{QStringLiteral("Filters")}, ResultNames(*console));
  ASSERT_EQ(S_OK, KsAddImportFilter(nullptr, u"*.bak", u""));
  menu.reset(console->contextMenuFor(console->resultList()->topLevelItem(0), false));
  ASSERT_NE(nullptr, ConsoleMenuAction(menu.get(), QStringLiteral("&Refresh")));
  ConsoleMenuAction(menu.get(), QStringLiteral("&Refresh"))->trigger();
  EXPECT_EQ(filters, console->scopeTree()->currentItem());
  EXPECT_EQ((QStringList{QStringLiteral("~$*"), QStringLiteral("*.bak")}), ResultNames(*console));
}

// The service's start and stop under the platform's service manager, with a small service program registered
// under the service's name.
class FileServiceStateTest : public FileServiceTest {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    unsetenv("NOTIFY_SOCKET");
    manager_ = std::make_unique<CvLoggedProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", MGMTSNAP_SERVICE_MANAGER});
    ASSERT_TRUE(manager_->ReadLinesUntil("cvsvcmgr: ready on")) << manager_->Log();
  }
  void TearDown() override {
    rootNode_.reset();
    manager_.reset();
    FileServiceTest::TearDown();
  }
  std::unique_ptr<CvLoggedProcess> manager_;
};

TEST_F(FileServiceStateTest, TheNodeStartsAndStopsTheServiceAndShowsItsState) {
  SC_HANDLE scm = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenServiceManager(nullptr, &scm, SC_MANAGER_ALL_ACCESS));
  const std::u16string command = Utf8ToWide(std::string(MGMTSNAP_TEST_SERVICE) + " normal");
  SC_HANDLE created = CreateServiceW(scm, u"ksfssvc", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, created) << GetLastError();
  CloseServiceHandle(created);
  CloseServiceHandle(scm);

  CKSTKSFSNode* service = Service(0x20);
  ASSERT_NE(nullptr, service);
  EXPECT_EQ("Stopped", Narrow(service->statusText()));
  EXPECT_EQ(S_OK, Run(service, kCmdStartService));
  EXPECT_EQ("Running", Narrow(service->statusText()));
  // A list offers the service's commands too: the stop is accepted (a command a list did not know would fail).
  // The service reports its stopped state after it accepted the stop, so the state is not looked at here.
  EXPECT_EQ(S_OK, Run(service->children()[0].get(), kCmdStopService));
  EXPECT_TRUE(boxes_.texts.empty());
}

}  // namespace
