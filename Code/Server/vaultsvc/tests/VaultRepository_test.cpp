// A client process opens a vault through the repository that the vault server program serves: it creates the
// repository by its registered class, opens the vault of a data store, closes, reopens, disconnects and opens it
// again; the schema version of the data store decides whether the vault may be opened at all.
#include <gtest/gtest.h>

#include <cctype>

#include "ClientAsAccount.h"
#include "VaultModelServerTest.h"
#include "VaultServerProcess.h"

#include <Base/LocalMemory.h>
#include <Security/SecurityDescriptor.h>
#include <TestSupport/TestAccountIds.h>

namespace {

constexpr const char* kVaultSchema = "{C4800780-716F-11D1-B47B-000000000000}";

class VaultRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                       VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                  &output))
        << output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
    server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
    ASSERT_TRUE(server_->Started()) << server_->Log();
  }
  int Client(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    return RunCommandOutput(VAULTSVC_CLIENT, std::move(arguments), output);
  }
  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> server_;
};

TEST_F(VaultRepositoryTest, AClientOpensClosesReopensAndOpensAgainAfterDisconnecting) {
  std::string output;
  ASSERT_EQ(0, Client({"repository"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("name=")) << output;
  EXPECT_EQ(std::string::npos, output.find("name=\n")) << output;  // the section's own name, never empty
  EXPECT_NE(std::string::npos, output.find("open=1\nuser=")) << output;
  // The repository's own object-layer server answers with the time, this computer's name and the file-system
  // service's share on this computer (names compared without regard to case).
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const size_t computer = output.find("\nservertime=1 computer=");
  ASSERT_NE(std::string::npos, computer) << output;
  const size_t nameStart = computer + std::string("\nservertime=1 computer=").size();
  const std::string name = output.substr(nameStart, output.find(' ', nameStart) - nameStart);
  EXPECT_FALSE(name.empty()) << output;
  const std::string share = " share=\\\\" + name + "\\";
  EXPECT_EQ(lower(share), lower(output.substr(nameStart + name.size(), share.size()))) << output;
  EXPECT_NE('\n', output[nameStart + name.size() + share.size()]) << output;  // a share name follows
  EXPECT_NE(std::string::npos, output.find("open=0\nopen=1\nuser=")) << output;
  // Opened anew, cloned: the clone closes, the original stays open.
  EXPECT_NE(std::string::npos, output.find("open=0\nopen=1\nclone=Main\nopen=0\nopen=1\n0x00000000")) << output;
  // The setting switched on in the first session was committed by the close: the reopened vault reads it.
  EXPECT_NE(std::string::npos, output.find("checkcredentials=0\nservertime=")) << output;
  EXPECT_NE(std::string::npos, output.find("checkcredentials=1\nopen=0")) << output;
}

// The vault the server made at its first start is a vault a client opens at once: its first open stamps it with
// this server's schema version, and the stamp stays.
TEST_F(VaultRepositoryTest, TheServersNewVaultOpensAtOnceAndIsStampedWithItsVersion) {
  std::string output;
  EXPECT_EQ(2, Client({"getversion", kVaultSchema}, &output)) << output;  // none yet
  ASSERT_EQ(0, Client({"repository"}, &output)) << output << server_->Log();
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(0, Client({"getversion", kVaultSchema}, &output)) << output;
    EXPECT_EQ(0u, output.find("180\n")) << output;
    ASSERT_EQ(0, Client({"repository"}, &output)) << output;
  }
}

// The data store's schema version against this server's: only the same version opens.
TEST_F(VaultRepositoryTest, OnlyAVaultOfThisServersSchemaVersionOpens) {
  const struct Case {
    const char* version;  // null: none stored
    const char* result;   // the HRESULT the client prints for the open
  } cases[] = {
      {"179", "open: 0x8004206E"},  // upgrade first
      {"181", "open: 0x8004202C"},  // a newer server's vault
      {"180", "0x00000000"},
  };
  std::string output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_EQ(0, Client({"setversion", kVaultSchema, c.version}, &output)) << output;
    Client({"repository"}, &output);
    EXPECT_NE(std::string::npos, output.find(c.result)) << output;
  }
  // The newer server's message names both versions.
  ASSERT_EQ(0, Client({"setversion", kVaultSchema, "181"}, &output)) << output;
  Client({"repository"}, &output);
  EXPECT_NE(std::string::npos, output.find("181")) << output;
  EXPECT_NE(std::string::npos, output.find("180")) << output;
}

// Privileges and accounts through the repository the server serves: a privilege asked by key is answered by the
// object layer, a catalogue code that names no privilege is not held, the computer's groups are listed and a user
// the user database does not know is shown by account.
TEST_F(VaultRepositoryTest, AClientAsksPrivilegesAndListsAccounts) {
  std::string output;
  ASSERT_EQ(0, Client({"accounts"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("privilege=1\n")) << output;
  EXPECT_NE(std::string::npos, output.find("unknown=0x00000001 granted=0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("groups=")) << output;
  EXPECT_EQ(std::string::npos, output.find("groups=0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("shown=nobody-known\n")) << output;
}

// A commit that fails when the section's transaction ends (two repositories changed one setting; the later commit
// meets the newer value) is the close's answer, never success: the client learns that its work is not kept.
TEST_F(VaultRepositoryTest, ACommitThatFailsAtTheTransactionsEndFailsTheClose) {
  std::string output;
  ASSERT_EQ(0, Client({"conflict"}, &output)) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("second=0x00000000\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("first=0x00000000\n")) << output;
  EXPECT_NE(std::string::npos, output.find("first=0x8")) << output;
  EXPECT_NE(std::string::npos, output.find("checkcredentials=0\n")) << output;  // the second's value was kept
}

// A security descriptor of test accounts ("{0}" alice, "{1}" bob) as the hex digits the client takes.
std::string AccountsDescriptorHex(const char16_t* sddl) {
  const std::u16string text = Utf8ToWide(CvWithTestAccountIds(WideToUtf8(sddl)));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd, &size)) return {};
  std::string hex;
  char digits[3];
  for (ULONG i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(sd)[i]);
    hex += digits;
  }
  LocalFree(sd);
  return hex;
}

using VaultRepositoryAdministrationTest = VaultModelServerTest;

// The vault secured so that alice administers it and bob may only view and edit: through the server, bob is
// refused setting a counter back and removing streams, while both read their privileges.
TEST_F(VaultRepositoryAdministrationTest, ASecondAccountIsRefusedTheAdministratorsMaintenance) {
  if (getuid() != 0) GTEST_SKIP() << "a client runs as a second account only when the runner may change its user";
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Kept"));
  const std::string hex =
      AccountsDescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})");
  ASSERT_FALSE(hex.empty());
  std::string output;
  ASSERT_EQ(0, Client({"vaultsecure", "Kept", hex}, &output)) << output;
  output.clear();
  ASSERT_EQ(0, RunClientAs(CvTestAccountId(1), {"maintain", "Kept"}, &output)) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("reset=0x80070005\n")) << output;
  EXPECT_NE(std::string::npos, output.find("streams=0x80070005\n")) << output;
  EXPECT_NE(std::string::npos, output.find("privileges=0x00000000 rows=1\n")) << output;
  ASSERT_EQ(0, KnownClient({"maintain", "Kept"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("reset=0x00000000\n")) << output;
  EXPECT_NE(std::string::npos, output.find("streams=0x80030003\n")) << output;  // nothing stored under that ID
  EXPECT_NE(std::string::npos, output.find("privileges=0x00000000 rows=1\n")) << output;
}

// A selection removed and purged through the server: bob, who may only view and edit the vault, is refused and
// keeps his selection; alice, who administers it, removes hers.
TEST_F(VaultRepositoryAdministrationTest, OnlyTheAdministratorRemovesAndPurgesASelection) {
  if (getuid() != 0) GTEST_SKIP() << "a client runs as a second account only when the runner may change its user";
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Kept"));
  const std::string hex =
      AccountsDescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})");
  ASSERT_FALSE(hex.empty());
  std::string output;
  ASSERT_EQ(0, Client({"vaultsecure", "Kept", hex}, &output)) << output;
  output.clear();
  ASSERT_EQ(0, RunClientAs(CvTestAccountId(1), {"selectionpurge", "Kept"}, &output)) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("purge=0x80070005\nselections=1\n")) << output;
  ASSERT_EQ(0, KnownClient({"selectionpurge", "Kept"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("purge=0x00000000\nselections=0\n")) << output;
}

using VaultRepositoryBaselineTest = VaultModelServerTest;

// A baseline names a moment of the vault: opened at it, by its reference text or by the object, a client sees the
// vault as it was then (a folder made afterwards is not there yet); a reference that names no baseline is refused
// with the object layer's code and leaves the repository closed.
TEST_F(VaultRepositoryBaselineTest, AClientOpensTheVaultAtABaseline) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"atbaseline", "Second"}, &output)) << output << server_->Log();
  for (const char* step : {"baseline=0x00000000", "mainlater=0x00000000",
                           "bytext=0x00000000\nbytextmoment=same\nbytextlater=0x8",
                           "byobject=0x00000000\nbyobjectmoment=same\nbyobjectlater=0x8",
                           "unknownid=0x8004101E", "unknownidopen=0\n",   // no object of that ID
                           "notareference=0x80041013", "notareferenceopen=0\n",  // no ID text
                           "close=0x00000000"}) {
    EXPECT_NE(std::string::npos, output.find(step)) << step << "\n" << output;
  }
}

}  // namespace
