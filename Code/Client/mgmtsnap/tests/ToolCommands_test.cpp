// The tool commands of the vault nodes: their preparation, and each run end to end through the tools library on a
// running vault server, with the message the user is shown.
#include "VaultServerFixture.h"

#include "CKSTVaultToolsConnection.h"
#include "CKSTVaultToolsVault.h"
#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "SnapinMessageBox.h"
#include "ToolCommandDispatcher.h"
#include "ToolMessages.h"
#include "ToolOperations.h"
#include "Configurator.h"
#include "ConsistencyReport.h"

#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsWebClient.h>
#include <Registry/Registry.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString()).toStdString(); }

// Every message box of the snap-in answered with `answer`, its texts kept.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = kIdOk) {
    SnapinMessageBox::SetAnswer([this, answer](const CString& text, UINT style) {
      texts.push_back(Narrow(text));
      styles.push_back(style);
      return answer;
    });
  }
  ~MessageRecorder() { SnapinMessageBox::SetAnswer(nullptr); }
  std::vector<std::string> texts;
  std::vector<UINT> styles;
};

}  // namespace

TEST(ToolCommandPreparation, RequiredArgumentsAndDefaults) {
  struct Case {
    LONG id;
    OptionalText vault, detail1, detail4;
    HRESULT result;
    bool handled;
    LONG options;
  } cases[] = {
      {kCmdOpenInConfigurator, CString(u"Main"), std::nullopt, std::nullopt, 1, true, 0},
      {kCmdDeleteVault, std::nullopt, CString(u"Main"), std::nullopt, 1, true, 0},
      {kCmdMakeDefault, CString(u"Main"), std::nullopt, std::nullopt, 0, true, 0},
      {kCmdRemoveHistory, CString(u"Main"), std::nullopt, std::nullopt, 1, true, 0},
      {kCmdRemoveHistory, CString(u"Main"), CString(u"Main"), CString(u"x"), 0, true, 1},
      {kCmdConsistency, CString(u"Main"), CString(u"Main"), CString(u"10000000"), 0, true, 0x10000000},
      {kCmdConsistency, CString(u"Main"), std::nullopt, std::nullopt, 0, true, 0x4000FFF9},
      {kCmdStartService, CString(u"Main"), std::nullopt, std::nullopt, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ToolCommand command;
    command.id = c.id;
    command.vault = c.vault;
    command.detail1 = c.detail1;
    command.detail4 = c.detail4;
    bool handled = false;
    EXPECT_EQ(c.result, ToolCommandDispatcher::Prepare(&command, &handled));
    EXPECT_EQ(c.handled, handled);
    if (c.result == 0) EXPECT_EQ(c.options, command.options);
    if (c.id == kCmdRemoveHistory && c.result == 0) {
      EXPECT_EQ("Main Area", Narrow(*command.detail3));
      EXPECT_FALSE(command.detail4);
      EXPECT_GT(command.moment, 0);
    }
    if (c.id == kCmdConsistency) EXPECT_FALSE(command.detail1);
  }
}

TEST(ToolOperationTexts, BackupFoldersReportsAndTheConfiguratorsArguments) {
  struct Strip {
    const char16_t* location;
    const char* folder;
  } strips[] = {{u"D:\\Backup\\DataStore.ini", "D:\\Backup\\"},
                {u"/srv/backup/datastore.INI", "/srv/backup/"},
                {u"/srv/backup/", "/srv/backup/"},
                {u"ini", "ini"}};
  for (const Strip& c : strips) EXPECT_EQ(c.folder, Narrow(ToolOperations::StripDataStoreIni(c.location)));

  struct Elapsed {
    LONG seconds;
    const char* text;
  } elapsed[] = {{3725, "01 hours, 02 mins, 05 secs"},
                 {59, "00 mins, 59 secs"},
                 {90061, "01 days, 01 hours, 01 mins, 01 secs"},
                 {86400, "01 days, 00 hours, 00 mins, 00 secs"}};
  for (const Elapsed& c : elapsed) EXPECT_EQ(c.text, Narrow(ConsistencyReport::Elapsed(c.seconds)));

  SAFEARRAYBOUND bounds[2] = {{2, 0}, {9, 0}};  // as the server makes it: row 0 before, row 1 after
  VARIANT counters;
  VariantInit(&counters);
  counters.vt = VT_ARRAY | VT_I4;
  counters.parray = SafeArrayCreate(VT_I4, 2, bounds);
  for (LONG i = 0; i < 9; ++i) {
    LONG before[2] = {0, i}, after[2] = {1, i};
    LONG valueBefore = i == 8 ? 1000 : i, valueAfter = i == 8 ? 3726000 : i + 10;
    SafeArrayPutElement(counters.parray, before, &valueBefore);
    SafeArrayPutElement(counters.parray, after, &valueAfter);
  }
  EXPECT_EQ(
      "Vault status before VCW: 0,1,2,3,4,5\nVault status after  VCW: 10,11,12,13,14,15\n"
      "Number of documents & versions before VCW: 6,7\nNumber of documents & versions after  VCW: 16,17\n"
      "Time spent in VCW: 01 hours, 02 mins, 05 secs",
      Narrow(ConsistencyReport::CountersText(counters)));
  VariantClear(&counters);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  EXPECT_EQ("", Narrow(ConsistencyReport::CountersText(number)));

  // A name with quotation marks and blanks stays one argument of its own.
  EXPECT_EQ((QStringList{QStringLiteral("/M=SRV1"), QStringLiteral("/D=Pro\" /X=1 \"jects"), QStringLiteral("/S=")}),
            Configurator::Arguments(u"SRV1", u"Pro\" /X=1 \"jects", nullptr));
}

class VaultCommandsTest : public VaultServerTest {
 protected:
  void SetUp() override {
    VaultServerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(MakeCallerTheServersManager());
    ASSERT_NO_FATAL_FAILURE(StartServer());
    root_node_ = std::make_unique<CKSToolsRootNode>();
    root_node_->SetComputer(nullptr, nullptr, false);
    root_node_->CreateChildren(nullptr);
    ASSERT_FALSE(root_node_->children().empty());
    connection_ = dynamic_cast<CKSTVaultToolsConnection*>(root_node_->children()[0].get());
    ASSERT_NE(nullptr, connection_);
    ASSERT_EQ(0u, connection_->BuildVaultList(nullptr)) << Narrow(connection_->errorText());
    ASSERT_EQ(1u, connection_->children().size()) << Narrow(connection_->errorText());
  }
  // The nodes go while the test's state root is still the process's: what they let go of may write to it.
  void TearDown() override {
    connection_ = nullptr;
    root_node_.reset();
    VaultServerTest::TearDown();
  }
  CKSTVaultToolsVault* Vault() { return static_cast<CKSTVaultToolsVault*>(connection_->children()[0].get()); }

  std::unique_ptr<CKSToolsRootNode> root_node_;
  CKSTVaultToolsConnection* connection_ = nullptr;
};

// The commands run on the server; what they say is shown over the caller's window, and a caller without one (no
// console) is shown nothing.
TEST_F(VaultCommandsTest, CheckBackupAndDefaultRunOnTheServerWithTheirMessages) {
  MessageRecorder messages;
  // What each command says, as its run through the tools reports it.
  const auto said = [this](LONG id, const char16_t* options) {
    ToolCommand command = connection_->VaultCommand(*Vault(), id);
    if (options) command.detail4 = CString(options);
    bool handled = false;
    EXPECT_EQ(0, ToolCommandDispatcher::Prepare(&command, &handled));
    const ToolOperationResult run = ToolOperations::Run(nullptr, &command);
    EXPECT_EQ(S_OK, run.result);
    return Narrow(ToolMessages::Format(run.MessageCode(), run.result, run.error.Get(), command, run.count));
  };
  bool handled = false;
  ToolCommand check = connection_->VaultCommand(*Vault(), kCmdConsistency);
  check.detail4 = CString(u"10000000");
  EXPECT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, check, &handled));
  EXPECT_TRUE(handled);
  const std::string checked = said(kCmdConsistency, u"10000000");
  EXPECT_NE(std::string::npos, checked.find("was checked")) << checked;

  EXPECT_EQ(S_OK, Vault()->Command(kCmdPrepareForBackup, NodeContext{}, CCT_RESULT));
  const std::string prepared = said(kCmdPrepareForBackup, nullptr);
  EXPECT_NE(std::string::npos, prepared.find("Main")) << prepared;

  EXPECT_EQ(S_OK, Vault()->Command(kCmdMakeDefault, NodeContext{}, CCT_RESULT));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
  BStr address;
  ASSERT_EQ(S_OK, KsToolsGetDefaultAddress(nullptr, &address, nullptr));
  EXPECT_EQ(u"Main", address.View());

  // A double click opens the properties; a page's change has the vault's name read again from the server.
  EXPECT_EQ(S_FALSE, Vault()->Notify(MMCN_DBLCLICK, 0, 0, NodeContext{}, CCT_RESULT));
  EXPECT_EQ(S_OK, Vault()->Notify(MMCN_PROPERTY_CHANGE, 0, 0, NodeContext{}, CCT_RESULT));
  EXPECT_EQ("Main", Narrow(Vault()->ColumnText(1)));
  EXPECT_EQ(0u, Narrow(Vault()->ColumnText(0)).find("Main"));
}

TEST_F(VaultCommandsTest, DeletingAVaultAsksFirstAndKeepsItOnNo) {
  {
    MessageRecorder refused(kIdNo);
    EXPECT_EQ(E_FAIL, Vault()->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
    ASSERT_EQ(1u, refused.texts.size());
    EXPECT_NE(std::string::npos, refused.texts[0].find("delete vault $B+'Main'")) << refused.texts[0];
    EXPECT_NE(std::string::npos, refused.texts[0].find("Documents:\t 0")) << refused.texts[0];
    EXPECT_EQ(kMbYesNo | kMbIconQuestion, refused.styles[0]);
  }
  EXPECT_EQ(0u, connection_->BuildVaultList(nullptr));
  ASSERT_EQ(1u, connection_->children().size());
  MessageRecorder confirmed(kIdYes);
  EXPECT_EQ(S_OK, Vault()->Notify(MMCN_DELETE, 0, 0, NodeContext{}, CCT_RESULT));
  EXPECT_EQ(1u, confirmed.texts.size());
  EXPECT_EQ(0u, connection_->BuildVaultList(nullptr));
  EXPECT_TRUE(connection_->children().empty());
}

TEST_F(VaultCommandsTest, TheUseOfGlobalGroupsIsAskedOncePerServer) {
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"OML", &key));
  RegDeleteValueW(key, u"BrowseForGlobalGroups");
  MessageRecorder messages(kIdOk);
  connection_->BuildVaultList(nullptr);
  ASSERT_EQ(1u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[0].find("global groups")) << messages.texts[0];
  DWORD value = 7, type = 0, size = sizeof value;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"BrowseForGlobalGroups", nullptr, &type,
                                            reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(0u, value);
  RegCloseKey(key);
  connection_->BuildVaultList(nullptr);
  EXPECT_EQ(1u, messages.texts.size());
}

// A new location becomes the vault's (its key, name and the web server's address, each a text longer than a
// short string's); deleting a location the vault is not linked to leaves the link alone, deleting the linked one
// clears it.
TEST_F(VaultCommandsTest, WebLocationsArePublishedUnderNewKeysAndKeepTheVaultsLinkInStep) {
  MessageRecorder messages;
  const auto add = [](const char16_t* name, OptionalText vault) {
    ToolCommand command;
    command.id = kCmdNewWebLocation;
    command.vault = CString(name);
    command.detail1 = std::move(vault);
    bool handled = false;
    EXPECT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, command, &handled));
    return handled;
  };
  const auto remove = [](const BStr& key) {
    ToolCommand command;
    command.id = kCmdDeleteWebLocation;
    command.vault = CString(key.View());
    bool handled = false;
    EXPECT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, command, &handled));
  };
  struct Link {
    std::u16string directory, key, name;
  };
  const auto vaultLink = [] {
    BStr directory, key, name;
    EXPECT_EQ(S_OK, KsToolsGetWebAccessParameters(nullptr, u"Main", nullptr, &directory, &key, &name, nullptr,
                                                  nullptr));
    return Link{std::u16string(directory.View()), std::u16string(key.View()), std::u16string(name.View())};
  };

  ASSERT_TRUE(add(u"Main on the web", CString(u"D-Main")));
  BStr first, vault, name;
  ASSERT_EQ(S_OK, KsEnumPublishedLocations(nullptr, 0, &first));
  EXPECT_EQ(38u, first.View().size());
  EXPECT_EQ(u'{', first.View()[0]);
  ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, first.Get(), &vault, &name, nullptr, nullptr));
  EXPECT_EQ(u"D-Main", vault.View());
  EXPECT_EQ(u"Main on the web", name.View());
  Link link = vaultLink();
  EXPECT_EQ(std::u16string(first.View()), link.key);
  EXPECT_EQ(u"Main on the web", link.name);
  EXPECT_EQ(0u, link.directory.find(u"http://")) << Narrow(CString(link.directory.c_str()));

  // Without its vault text the command waits for its wizard.
  EXPECT_FALSE(add(u"Unfinished", std::nullopt));

  ASSERT_TRUE(add(u"Main again", CString(u"D-Main")));
  BStr second;
  for (DWORD i = 0; i < 2; ++i) {
    BStr key;
    ASSERT_EQ(S_OK, KsEnumPublishedLocations(nullptr, i, &key));
    if (key.View() != first.View()) second = key;
  }
  ASSERT_FALSE(second.Empty());
  link = vaultLink();
  EXPECT_EQ(std::u16string(second.View()), link.key);
  EXPECT_EQ(u"Main again", link.name);
  remove(first);
  EXPECT_EQ(std::u16string(second.View()), vaultLink().key);

  remove(second);
  link = vaultLink();
  EXPECT_EQ(u"", link.key);
  EXPECT_EQ(u"", link.name);
  EXPECT_EQ(u"", link.directory);
  BStr none;
  EXPECT_EQ(S_FALSE, KsEnumPublishedLocations(nullptr, 0, &none));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
}

// The vault opened as the caller, the server's manager: the removal succeeds and says so, and the
// moment asked for is handed back in local time.
TEST_F(VaultCommandsTest, RemovingHistoryRunsOnTheServerAndSaysSo) {
  ToolCommand command = connection_->VaultCommand(*Vault(), kCmdRemoveHistory);
  command.detail1 = CString(u"Main");
  bool handled = false;
  ASSERT_EQ(0, ToolCommandDispatcher::Prepare(&command, &handled));
  ToolOperationResult run = ToolOperations::Run(nullptr, &command);
  BStr description;
  if (run.error) run.error->GetDescription(&description);
  EXPECT_EQ(S_OK, run.result) << Narrow(CString(description.View()));
  EXPECT_EQ(KSTOOLS_S_HISTORYREMOVED, run.MessageCode());
  ASSERT_TRUE(command.detail4);
  EXPECT_FALSE(command.detail4->IsEmpty());
}
