// The vault server Engine page's account for the database server engine, end to end against a running vault
// server, on this computer and on another one over the transport: the account a server offering system accounts
// logs on with is set through Set Password and the account dialog, checked by the server with a logon of an
// account of its state root's account file, and read back through the tools library and the registry. A refused
// password writes nothing; a password is never shown, logged or stored in clear.
#include "VaultServerFixture.h"
#include "PageTest.h"
#include "VaultComputers.h"

#include "AccountDomainDialog.h"
#include "EnginePage.h"
#include "PageCreators.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Engine/EngineServerPassword.h>
#include <Modules/Modules.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/PgServer.h>
#include <TestSupport/TestComputer.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Registry/Registry.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum : int {
  kMultiUser = 998,
  kSingleUser = 999,
  kGlobalGroupsButton = 1300,
  kProductGroupsButton = 1302,
  kNotAvailable = 962,
  kAccount = 965,
  kSetPassword = 966,
  kVaultAccount = 953,  // the Vault page's engine account and its button
  kVaultPassword = 910,
};

// An account of the state root's account file, and its password with the characters that separate and mask
// elsewhere in the tools.
constexpr char16_t kEngineUser[] = u"enginesvc";
constexpr char16_t kRightPassword[] = u"Ri;ght*pass 7";
constexpr char16_t kWrongPassword[] = u"Wr;ong*guess 3";

constexpr char16_t kOther[] = u"VaultB";

// The page names the local computer's database server by the empty text: the values are "MSSQL_" "" suffix.
constexpr char16_t kModeValue[] = u"MSSQL__WindowsAuthenticationMode";
constexpr char16_t kAccountValue[] = u"MSSQL__AccountName";
constexpr char16_t kPasswordValue[] = u"MSSQL__Password";

std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

// Whether bytes hold text in UTF-8 or in UTF-16 (little-endian, as the registry and the server keep it).
bool Holds(const std::string& bytes, const std::u16string& text) {
  const std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  return bytes.find(Narrow(text)) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// What the server keeps as the engine's account, read through the tools library.
struct EngineAccount {
  bool windows = false;
  std::u16string account;
};

class EngineAccountTest : public PageTest<VaultServerTest> {
 protected:
  void SetUp() override {
    PageTest<VaultServerTest>::SetUp();
    std::ofstream(root_->path() + "/accounts", std::ios::app)
        << CvWithTestAccountIds("user:enginesvc:{6}:{6}:Engine Service:") << CvTestPasswordHash(Narrow(kRightPassword))
        << CvWithTestAccountIds("\ngroup:enginesvc:{6}:\n");
    // The account file now answers for the computer's accounts: the test's own account is made known there.
    ASSERT_NO_FATAL_FAILURE(MakeCallerTheServersManager());
  }

  EnginePage* Open() { return static_cast<EnginePage*>(Show(KsCreateEnginePage(nullptr))); }

  static std::u16string ComputerName() {
    BStr name;
    name.Attach(KsGetComputerDisplayName(nullptr));
    return std::u16string(name.View());
  }
  // The account of the account file as a system account of this computer.
  static std::u16string SystemAccount() { return ComputerName() + u"\\" + kEngineUser; }

  // What the account dialog showed when Set Password opened it.
  struct Asked {
    bool shown = false;
    std::u16string user;
    std::u16string domain;
    bool masked = false;
  };
  // Clicks Set Password and answers the account dialog with button, after typing user (unless null) and password.
  Asked SetPassword(const char16_t* user, const char16_t* password, int button = IDOK) {
    return AnswerAccountDialog(kSetPassword, user, password, button);
  }
  // The same with the page's button opener opening the dialog.
  Asked AnswerAccountDialog(int opener, const char16_t* user, const char16_t* password, int button) {
    Asked asked;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = dynamic_cast<AccountDomainDialog*>(modal);
      if (!dialog) {
        if (modal) modal->close();  // never left waiting for an answer
        return;
      }
      asked.shown = true;
      asked.user = CcDialog::WindowText(dialog->item(AccountDomainDialog::kUserId)).toStdU16String();
      asked.domain = CcDialog::WindowText(dialog->item(AccountDomainDialog::kDomainId)).toStdU16String();
      auto* field = qobject_cast<QLineEdit*>(dialog->item(AccountDomainDialog::kPasswordId));
      asked.masked = field && field->echoMode() == QLineEdit::Password;
      if (user) SetDlgItemTextW(dialog->handle(), AccountDomainDialog::kUserId, user);
      SetDlgItemTextW(dialog->handle(), AccountDomainDialog::kPasswordId, password);
      dialog->sendCommand(button, BN_CLICKED, nullptr);
      if (dialog->isVisible()) dialog->sendCommand(IDCANCEL, BN_CLICKED, nullptr);
    });
    Page()->dialog()->sendCommand(opener, BN_CLICKED, nullptr);
    return asked;
  }

  bool AccountReadOnly() {
    auto* edit = qobject_cast<QLineEdit*>(Page()->dialog()->item(kAccount));
    return edit && edit->isReadOnly();
  }

  // Every text the page's controls show.
  std::u16string PageTexts() {
    std::u16string texts;
    for (QWidget* child : Page()->dialog()->findChildren<QWidget*>())
      texts += CcDialog::WindowText(child).toStdU16String() + u"\n";
    return texts;
  }

  // computer: null for this one, whose database server the page names by the empty text, else its name.
  static EngineAccount Stored(const char16_t* computer = nullptr) {
    EngineAccount stored;
    ComPtr<DKSServer> server;
    ComPtr<IDispatch> parameters;
    ComPtr<IKSMSSQLEngineParameters2> sql;
    EXPECT_EQ(S_OK, KsToolsConnectToServer(computer, &server));
    if (!server) return stored;
    EXPECT_EQ(S_OK, server->GetSQLEngineParameters(&parameters));
    if (!parameters || FAILED(parameters.As(&sql))) return stored;
    VARIANT_BOOL windows = VARIANT_FALSE;
    const BStr databaseServer(computer ? computer : u"");
    EXPECT_EQ(S_OK, sql->get_WindowsAuthenticationMode(databaseServer.Get(), &windows));
    stored.windows = windows != VARIANT_FALSE;
    BStr account;
    EXPECT_EQ(S_OK, sql->get_AccountName(databaseServer.Get(), &account));
    stored.account = std::u16string(account.View());
    return stored;
  }

  // A value of the data stores' container key: its type (REG_NONE when missing) and bytes.
  static DWORD Value(const char16_t* name, std::string* bytes = nullptr) {
    HKEY key = nullptr;
    if (FAILED(KsToolsOpenProductKey(nullptr, TRUE, u"Installed DataStores", &key))) return REG_NONE;
    std::vector<BYTE> data(2048);
    DWORD type = REG_NONE, size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) type = REG_NONE;
    RegCloseKey(key);
    if (bytes) bytes->assign(reinterpret_cast<const char*>(data.data()), type == REG_NONE ? 0 : size);
    return type;
  }

  // The password of a stored form, read back by the engine library the server made it with.
  static std::u16string Deciphered(const std::string& stored) {
    HMODULE engine = LoadLibraryW(Utf8ToWide(MGMTSNAP_ENGINE_MODULE).c_str());
    const auto decipher = engine ? reinterpret_cast<EngineServerPasswordDecipherFn>(
                                       reinterpret_cast<void*>(GetProcAddress(engine, "EngineServerPasswordDecipher")))
                                 : nullptr;
    std::u16string text(512, u'\0');
    uint32_t chars = 512;
    const bool read =
        decipher && SUCCEEDED(decipher(kEngineServerKindSql, reinterpret_cast<const uint8_t*>(stored.data()),
                                       static_cast<uint32_t>(stored.size()), text.data(), &chars));
    if (engine) FreeLibrary(engine);
    return read ? std::u16string(text.c_str()) : u"<not deciphered>";
  }

  // The files below the state root (registry, event log, logs, everything the server and the page wrote) and the
  // server's output that hold text.
  std::vector<std::string> PlacesHolding(const std::u16string& text) {
    std::vector<std::string> places;
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(root_->path(), fs::directory_options::skip_permission_denied)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (Holds(bytes, text)) places.push_back(entry.path().string());
    }
    if (server_ && Holds(server_->Log(), text)) places.push_back("the server's output");
    for (const std::string& shown : shown_)
      if (Holds(shown, text)) places.push_back("a message: " + shown);
    return places;
  }
};

TEST_F(EngineAccountTest, ARefusedPasswordWritesNothingAndARightOneSwitchesTheEngineToTheAccount) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::u16string computer = ComputerName(), account = SystemAccount();

  // The engine's own login, editable; no password anywhere on the page.
  Open();
  EXPECT_FALSE(Page()->dialog()->item(kAccount)->isHidden());
  EXPECT_TRUE(Page()->dialog()->item(kNotAvailable)->isHidden());
  EXPECT_EQ("sa", Narrow(Text(kAccount)));
  EXPECT_FALSE(AccountReadOnly());

  // Cancel changes nothing.
  Asked asked = SetPassword(kEngineUser, kRightPassword, IDCANCEL);
  ASSERT_TRUE(asked.shown);
  EXPECT_EQ("sa", Narrow(Text(kAccount)));

  // The dialog asks for a system account of the computer, the password masked.
  asked = SetPassword(kEngineUser, kWrongPassword);
  ASSERT_TRUE(asked.shown);
  EXPECT_TRUE(asked.masked);
  EXPECT_EQ(Narrow(computer), Narrow(asked.domain));
  EXPECT_EQ(Narrow(account), Narrow(Text(kAccount)));
  // The refused engine change keeps the page open; the page's other settings are written all the same.
  CheckRadioButton(Page()->handle(), kGlobalGroupsButton, kProductGroupsButton, kProductGroupsButton);
  Page()->dialog()->sendCommand(kProductGroupsButton, BN_CLICKED, nullptr);
  EXPECT_EQ(S_FALSE, page_->Apply());
  EXPECT_EQ(EnginePage::kProductGroups, EnginePage::ReadRoleAssignment(nullptr));
  ASSERT_EQ(1u, shown_.size());
  EXPECT_NE(std::string::npos, shown_[0].find("engine password on " + Narrow(computer) +
                                              ".\nThe password entered is invalid."))
      << shown_[0];
  for (const char16_t* value : {kModeValue, kAccountValue, kPasswordValue})
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), Value(value)) << Narrow(value);
  EngineAccount stored = Stored();
  EXPECT_FALSE(stored.windows);
  EXPECT_EQ("sa", Narrow(stored.account));

  // The page still holds the account: the dialog starts from it, only the password is typed again.
  asked = SetPassword(nullptr, kRightPassword);
  EXPECT_EQ(Narrow(account), Narrow(asked.user));
  ASSERT_EQ(S_OK, page_->Apply()) << (shown_.size() > 1 ? shown_[1] : "") << server_->Log();
  EXPECT_EQ(1u, shown_.size());
  stored = Stored();
  EXPECT_TRUE(stored.windows);
  EXPECT_EQ(Narrow(account), Narrow(stored.account));
  std::string mode, name, password;
  ASSERT_EQ(static_cast<DWORD>(REG_DWORD), Value(kModeValue, &mode));
  EXPECT_EQ(std::string("\1\0\0\0", 4), mode);
  ASSERT_EQ(static_cast<DWORD>(REG_SZ), Value(kAccountValue, &name));
  EXPECT_TRUE(Holds(name, account));
  ASSERT_EQ(static_cast<DWORD>(REG_BINARY), Value(kPasswordValue, &password));
  EXPECT_FALSE(Holds(password, kRightPassword));
  EXPECT_EQ(Narrow(kRightPassword), Narrow(Deciphered(password)));

  // The page refilled, and a page opened anew, show the account, no longer the page's to edit.
  EXPECT_EQ(Narrow(account), Narrow(Text(kAccount)));
  EXPECT_TRUE(AccountReadOnly());
  Open();
  EXPECT_EQ(Narrow(account), Narrow(Text(kAccount)));
  EXPECT_TRUE(AccountReadOnly());

  // Applying another change without Set Password leaves the engine's account and password as they are.
  CheckRadioButton(Page()->handle(), kMultiUser, kSingleUser, kMultiUser);
  Page()->dialog()->sendCommand(kMultiUser, BN_CLICKED, nullptr);
  ASSERT_EQ(S_OK, page_->Apply());
  std::string again;
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), Value(kPasswordValue, &again));
  EXPECT_EQ(password, again);

  // The account itself is no secret: the search finds it where the server keeps it.
  EXPECT_FALSE(PlacesHolding(account).empty());
  for (const char16_t* secret : {kRightPassword, kWrongPassword}) {
    EXPECT_EQ(std::u16string::npos, PageTexts().find(secret));
    const std::vector<std::string> places = PlacesHolding(secret);
    EXPECT_TRUE(places.empty()) << Narrow(secret) << " in " << places.front();
  }
}

// The Vault page of a vault on a database server changes the engine's account for that server: once the engine
// logs on there with a system account, the page's account dialog starts from that account; a cancel changes nothing.
TEST_F(EngineAccountTest, TheVaultPagesAccountDialogStartsFromTheEnginesAccount) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::u16string account = SystemAccount();
  // The vault's database server is the program's private PostgreSQL server, which the engine first reaches with
  // a login of its own, as an administrator sets one up.
  CvPgServer& database = CvPgServer::Shared();
  const std::string login = "vaultpage_" + std::to_string(getpid());
  ASSERT_TRUE(database.RunSql("DROP DATABASE IF EXISTS \"OnServer\" WITH (FORCE)"));
  ASSERT_TRUE(database.RunSql("DROP ROLE IF EXISTS " + login));
  ASSERT_TRUE(database.RunSql("CREATE ROLE " + login + " LOGIN CREATEDB PASSWORD 'first'"));
  const BStr serverName(Utf8ToWide(database.SocketFolder()).c_str());
  {
    ComPtr<DKSServer> server;
    ComPtr<IDispatch> parameters;
    ComPtr<IKSMSSQLEngineParameters> engine;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    ASSERT_EQ(S_OK, server->GetSQLEngineParameters(&parameters));
    ASSERT_EQ(S_OK, parameters.As(&engine));
    ASSERT_EQ(S_OK, engine->put_AccountName(serverName.Get(), BStr(Utf8ToWide(login).c_str()).Get()));
    ASSERT_EQ(S_OK, engine->ChangePassword(serverName.Get(), BStr(u"first").Get(), BStr(u"s3cond'pw").Get()));
  }
  const std::u16string folder = Utf8ToWide(root_->path()) + u"/OnServer";
  VariantValue main, roots;
  KsToolsSetServiceParameter(main.Ptr(), u"EngineType", KSTOOLS_PARAMETER_STRING, u"MS-SQL 5");
  KsToolsSetServiceParameter(main.Ptr(), u"Servername", KSTOOLS_PARAMETER_STRING, serverName.Get());
  KsToolsSetServiceParameter(main.Ptr(), u"DataPath", KSTOOLS_PARAMETER_STRING, folder.c_str());
  KsToolsSetServiceParameter(roots.Ptr(), u"RootPath", KSTOOLS_PARAMETER_STRING, (folder + u"/streams").c_str());
  ASSERT_EQ(S_OK, KsToolsNewDatastore(nullptr, u"OnServer", main.Ptr(), roots.Ptr(), nullptr)) << server_->Log();

  // The engine's own login first: the dialog starts from the calling user; the system account is taken.
  ASSERT_TRUE(Show(KsCreateVaultPage(nullptr, u"OnServer", u"OnServer", nullptr, 0, false)));
  ASSERT_TRUE(AnswerAccountDialog(kVaultPassword, kEngineUser, kRightPassword, IDOK).shown);
  ASSERT_TRUE(shown_.empty()) << shown_[0];
  EXPECT_EQ(Narrow(account), Narrow(Text(kVaultAccount)));

  // A page opened anew reads the account from the server; its dialog starts from it.
  ASSERT_TRUE(Show(KsCreateVaultPage(nullptr, u"OnServer", u"OnServer", nullptr, 0, false)));
  EXPECT_EQ(Narrow(account), Narrow(Text(kVaultAccount)));
  const Asked asked = AnswerAccountDialog(kVaultPassword, nullptr, kWrongPassword, IDCANCEL);
  ASSERT_TRUE(asked.shown);
  EXPECT_EQ(Narrow(account), Narrow(asked.user));
  EXPECT_TRUE(shown_.empty()) << shown_[0];
}

// Without a system account the engine logs on with a login of its own, which the account field names: a name that
// differs (letter case too) is written; one the server refuses is reported and the stored name stays.
TEST_F(EngineAccountTest, TheEnginesOwnLoginIsWrittenWhenItDiffers) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::u16string tooLong(261, u'a');
  const struct Case {
    std::u16string typed;
    bool written;
    const char* stored;
  } cases[] = {{u"SA", true, "SA"}, {u"vault_engine", true, "vault_engine"}, {tooLong, false, "vault_engine"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.typed).substr(0, 20));
    shown_.clear();
    Open();
    SetDlgItemTextW(Page()->handle(), kAccount, c.typed.c_str());
    EXPECT_EQ(c.written ? S_OK : S_FALSE, page_->Apply());
    EXPECT_EQ(c.stored, Narrow(Stored().account));
    EXPECT_FALSE(Stored().windows);
    if (c.written) {
      EXPECT_TRUE(shown_.empty()) << shown_[0];
      EXPECT_EQ(c.stored, Narrow(Text(kAccount)));
    } else {
      ASSERT_EQ(1u, shown_.size());
      EXPECT_NE(std::string::npos, shown_[0].find("engine properties on ")) << shown_[0];
    }
  }
}

// Another computer's engine, over the transport with the login stored for that computer: its login and its
// account are kept there. A change the administrator made is not dropped when that computer cannot be reached at
// the apply: the apply fails with the engine's message, and the next one, with the computer back, writes it there.
TEST_F(EngineAccountTest, AnotherComputersEngineTakesTheChangeAlsoAfterItWasAway) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string password = Narrow(kRightPassword);
  ASSERT_TRUE(kstools_test::StoreCredentials(kOther, u"dave", kRightPassword));
  BStr domain;
  domain.Attach(KsGetComputerDisplayName(kOther));
  const struct Case {
    const char* what;
    std::function<void(CcPropertyPage*)> change;
    const char* message;
    bool windows;
    std::u16string stored;
  } cases[] = {
      // The engine's own login first: once it logs on with a system account, the login is no longer its own.
      {"a login of the engine", [](CcPropertyPage* page) { SetDlgItemTextW(page->handle(), kAccount, u"vault_b"); },
       "engine properties on ", false, u"vault_b"},
      // alice is an account of that computer.
      {"a system account", [this](CcPropertyPage*) { SetPassword(u"alice", kRightPassword); }, "engine password on ",
       true, std::u16string(domain.View()) + u"\\alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    auto other = std::make_unique<kstools_test::OtherComputer>(root_->path(), password);
    ASSERT_TRUE(other->ok()) << other->Log();
    ASSERT_TRUE(other->NameServerManager(u"dave"));  // dave manages that computer's vault server
    c.change(Show(KsCreateEnginePage(kOther)));

    other.reset();  // that computer goes away
    EXPECT_EQ(S_FALSE, page_->Apply());
    ASSERT_EQ(1u, shown_.size());
    EXPECT_NE(std::string::npos, shown_[0].find(c.message + Narrow(kOther))) << shown_[0];

    other = std::make_unique<kstools_test::OtherComputer>(root_->path(), password);
    ASSERT_TRUE(other->ok()) << other->Log();
    ASSERT_TRUE(other->NameServerManager(u"dave"));
    EXPECT_EQ(S_OK, page_->Apply()) << shown_.back() << other->Log();
    EXPECT_EQ(1u, shown_.size());
    const EngineAccount stored = Stored(kOther);
    EXPECT_EQ(c.windows, stored.windows);
    EXPECT_EQ(Narrow(c.stored), Narrow(stored.account));
    EXPECT_EQ(Narrow(c.stored), Narrow(Text(kAccount)));
  }
  // This computer's engine is untouched.
  EXPECT_EQ("sa", Narrow(Stored().account));
}

}  // namespace
