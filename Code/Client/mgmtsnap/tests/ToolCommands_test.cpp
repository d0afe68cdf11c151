// The tool commands of the vault nodes: their preparation, and each run end to end through the tools library on a
// running vault server, with the message the user is shown.
#include "VaultServerFixture.h"

#include "CKSTVaultToolsConnection.h"
#include "CKSTVaultToolsVault.h"
#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "SnapinMessageBox.h"
#include "ToolCommandDispatcher.h"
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

TEST_F(VaultCommandsTest, CheckBackupAndDefaultRunOnTheServerWithTheirMessages) {
  MessageRecorder messages;
  bool handled = false;
  ToolCommand check = connection_->VaultCommand(*Vault(), kCmdConsistency);
  check.detail4 = CString(u"10000000");
  EXPECT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, check, &handled)) << messages.texts.back();
  EXPECT_TRUE(handled);
  ASSERT_EQ(1u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[0].find("was checked")) << messages.texts[0];
  EXPECT_EQ(kMbIconInformation, messages.styles[0] & 0xF0);

  EXPECT_EQ(S_OK, Vault()->Command(kCmdPrepareForBackup, NodeContext{}, CCT_RESULT));
  ASSERT_EQ(2u, messages.texts.size());
  EXPECT_NE(std::string::npos, messages.texts[1].find("Main")) << messages.texts[1];

  EXPECT_EQ(S_OK, Vault()->Command(kCmdMakeDefault, NodeContext{}, CCT_RESULT));
  EXPECT_EQ(2u, messages.texts.size());  // a default made says nothing
  BStr address;
  ASSERT_EQ(S_OK, KsToolsGetDefaultAddress(nullptr, &address, nullptr));
  EXPECT_EQ(u"Main", address.View());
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

// The vault's own record of its web location is written through the vault opened as the caller, whom this
// server's user directory does not know: here the location itself is what the commands change.
TEST_F(VaultCommandsTest, AWebLocationIsPublishedUnderANewKeyAndDeleted) {
  MessageRecorder messages;
  bool handled = false;
  ToolCommand add;
  add.id = kCmdNewWebLocation;
  add.vault = CString(u"Main on the web");
  add.detail1 = CString(u"D-Main");
  ASSERT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, add, &handled));
  EXPECT_TRUE(handled);
  BStr key, vault, name;
  ASSERT_EQ(S_OK, KsEnumPublishedLocations(nullptr, 0, &key));
  EXPECT_EQ(38u, key.View().size());
  EXPECT_EQ(u'{', key.View()[0]);
  ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, key.Get(), &vault, &name, nullptr, nullptr));
  EXPECT_EQ(u"D-Main", vault.View());
  EXPECT_EQ(u"Main on the web", name.View());

  // Without its vault text the command waits for its wizard.
  add.detail1.reset();
  EXPECT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, add, &handled));
  EXPECT_FALSE(handled);

  ToolCommand remove;
  remove.id = kCmdDeleteWebLocation;
  remove.vault = CString(key.View());
  EXPECT_EQ(S_OK, ToolCommandDispatcher::Execute(nullptr, remove, &handled));
  BStr none;
  EXPECT_EQ(S_FALSE, KsEnumPublishedLocations(nullptr, 0, &none));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts[0];
}

// The server refuses a caller its user directory does not know: the refusal comes back as the command's failure
// with the server's error object, and the moment asked for is handed back in local time all the same.
TEST_F(VaultCommandsTest, RemovingHistoryReachesTheServerAndReportsItsAnswer) {
  ToolCommand command = connection_->VaultCommand(*Vault(), kCmdRemoveHistory);
  command.detail1 = CString(u"Main");
  bool handled = false;
  ASSERT_EQ(0, ToolCommandDispatcher::Prepare(&command, &handled));
  ToolOperationResult run = ToolOperations::Run(nullptr, &command);
  EXPECT_NE(E_NOTIMPL, run.result);
  EXPECT_EQ(FAILED(run.result) ? KSTOOLS_E_CANNOTREMOVEHISTORY : KSTOOLS_S_HISTORYREMOVED, run.MessageCode());
  EXPECT_EQ(FAILED(run.result), run.error != nullptr);
  ASSERT_TRUE(command.detail4);
  EXPECT_FALSE(command.detail4->IsEmpty());
}
