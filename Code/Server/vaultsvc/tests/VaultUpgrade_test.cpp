// The schema upgrade of a vault through the vault server: a vault set back to an older schema version (two of a
// document type's privileges named as an older release named them, which the later upgrade step sets) is upgraded
// by a client and then holds what a vault made new holds; a second upgrade while one runs is refused; and an upgrade whose server was killed
// halfway runs again to its end.
#include <objsrv/KsomDataStore.h>

#include "ClientAsAccount.h"
#include "VaultModelServerTest.h"
#include "VaultServerProcess.h"
#include "privileges/KsPrivilegeDescriptors.h"

#include <Base/LocalMemory.h>
#include <Security/SecurityDescriptor.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The hex digits of the self-relative descriptor of sddl (the test accounts' IDs in it as CvWithTestAccountIds takes
// them); empty when it cannot be made.
std::string DescriptorHex(const char16_t* sddl) {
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

constexpr const char* kVaultSchemaText = "{C4800780-716F-11D1-B47B-000000000000}";
constexpr const char* kUpgradeInProgress = "0x800420CB";

class VaultUpgradeTest : public VaultModelServerTest {
 protected:
  // A vault made new, with a document type the environment makes for a client ("Drawing<N>", N the environment's
  // version, the same in every new vault); the type's name goes into *type.
  void CreateVaultWithType(const char16_t* name, std::string* type) {
    ASSERT_NO_FATAL_FAILURE(CreateVault(name));
    std::string output;
    ASSERT_EQ(0, Client({"environment", WideToUtf8(name)}, &output)) << output;
    const size_t at = output.find("version=");
    ASSERT_NE(std::string::npos, at) << output;
    *type = "Drawing" + output.substr(at + 8, output.find(' ', at) - at - 8);
  }
  // What the vault holds of the vault's privileges and of the document type's own.
  std::string Privileges(const char* store, const std::string& type) {
    std::vector<std::string> arguments{"hasprivileges", store};
    for (size_t i = 0; i < edm::kKsDocumentTypePrivilegeDescriptorCount; ++i) {
      arguments.push_back(WideToUtf8(edm::kKsDocumentTypePrivilegeDescriptors[i].key) + "_" + type);
    }
    std::string output, vault;
    EXPECT_EQ(0, Client(arguments, &output)) << output;
    EXPECT_EQ(0, Client({"privileges", store}, &vault)) << vault;
    return vault + output;
  }
  std::string Version(const char* store) {
    std::string output;
    EXPECT_EQ(0, Client({"storeversion", store, kVaultSchemaText}, &output)) << output;
    return output.substr(0, output.find('\n'));
  }
  // "Fresh" made new, and "Old" made new and set back to schema version 178 by giving two of the document type's
  // own privileges the names an older release gave them, which the document-type privilege step of 178 sets.
  void MakeVaults() {
    ASSERT_NO_FATAL_FAILURE(CreateVaultWithType(u"Fresh", &type_));
    std::string oldType;
    ASSERT_NO_FATAL_FAILURE(CreateVaultWithType(u"Old", &oldType));
    ASSERT_EQ(type_, oldType);
    fresh_ = Privileges("Fresh", type_);
    ASSERT_NE(std::string::npos, fresh_.find("_DOCUMENT_VIEWRENDITION_" + type_ + "=1 View Rendition|")) << fresh_;
    std::string output;
    ASSERT_EQ(0, Client({"ageprivileges", "Old", "_DOCUMENT_VIEWRENDITION_" + type_,
                         "_DOCUMENT_VIEW_RENDITION_REDLINES_" + type_},
                        &output))
        << output;
    ASSERT_NE(fresh_, Privileges("Old", type_));
    ASSERT_EQ(0, Client({"storeversion", "Old", kVaultSchemaText, "178"}, &output)) << output;
  }

  std::string type_;
  std::string fresh_;
};

TEST_F(VaultUpgradeTest, AnOlderVaultUpgradedThroughTheServerEqualsANewVault) {
  ASSERT_NO_FATAL_FAILURE(MakeVaults());

  std::string output;
  if (getuid() == 0) {
    // The vault secured so that alice administers it and bob may only view and edit: bob is refused, and nothing
    // changes.
    const std::string hex = DescriptorHex(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})");
    ASSERT_FALSE(hex.empty());
    ASSERT_EQ(0, Client({"vaultsecure", "Old", hex}, &output)) << output;
    EXPECT_EQ(2, RunClientAs(CvTestAccountId(1), {"upgrade", "Old", VAULTSVC_ENGINE_MODULE}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find("0x80070005")) << output;
    EXPECT_EQ("version=178", Version("Old"));
  }
  ASSERT_EQ(0, KnownClient({"upgrade", "Old", VAULTSVC_ENGINE_MODULE}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("total=2\nposition=0\nposition=1\nposition=2\n0x00000000")) << output;
  EXPECT_EQ("version=180", Version("Old"));
  EXPECT_EQ(fresh_, Privileges("Old", type_));
  // The event log tells of the start and the end.
  EXPECT_EQ(0, Client({"event", "Vault 'Old' upgrade started"}, &output)) << output;
  EXPECT_EQ(0, Client({"event", "Vault 'Old' upgrade ended"}, &output)) << output;
  // Current now: nothing more to do.
  ASSERT_EQ(0, Client({"upgrade", "Old", VAULTSVC_ENGINE_MODULE}, &output)) << output;
  EXPECT_EQ(fresh_, Privileges("Old", type_));
}

// The first upgrade is held in its progress report (the client does not answer the report of position 1, after the
// data-store-wide steps and before the vault's own): a second one is refused; the server is killed there, and the
// upgrade run again on a new server goes to its end.
TEST_F(VaultUpgradeTest, ASecondUpgradeIsRefusedAndAKilledUpgradeRunsAgainToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(MakeVaults());
  {
    CvLoggedProcess held(VAULTSVC_CLIENT, {"upgrade", "Old", VAULTSVC_ENGINE_MODULE, "hold"});
    ASSERT_TRUE(held.ReadUntil("holding")) << held.Log();
    std::string output;
    EXPECT_EQ(2, Client({"upgrade", "Old", VAULTSVC_ENGINE_MODULE}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find(kUpgradeInProgress)) << output;
    EXPECT_NE(std::string::npos, output.find("'Old'")) << output;
    server_->EndWith(SIGKILL);
    held.EndWith(SIGKILL);
  }
  server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
  ASSERT_TRUE(server_->Started()) << server_->Log();
  EXPECT_EQ("version=178", Version("Old")) << "a killed upgrade leaves the old version";
  std::string output;
  ASSERT_EQ(0, Client({"upgrade", "Old", VAULTSVC_ENGINE_MODULE}, &output)) << output;
  EXPECT_EQ("version=180", Version("Old"));
  EXPECT_EQ(fresh_, Privileges("Old", type_));
}

// The caller's sink can stop an upgrade only at the report made before anything changes: the vault stays at its
// older version with nothing changed. A stop asked for once the vault has begun to change is not followed: the
// upgrade runs to its end, so that the vault is never left half upgraded. The vault's administrator (the server's
// own account) upgrades it: a new vault is its administrators'.
TEST_F(VaultUpgradeTest, AnUpgradeStopsOnlyBeforeItChangesAnything) {
  ASSERT_NO_FATAL_FAILURE(MakeVaults());
  const std::string older = Privileges("Old", type_);
  std::string output;
  EXPECT_EQ(2, Client({"upgrade", "Old", VAULTSVC_ENGINE_MODULE, "cancelat=0"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("position=0\n0x800704C7")) << output;
  EXPECT_EQ("version=178", Version("Old"));
  EXPECT_EQ(older, Privileges("Old", type_));

  ASSERT_EQ(0, Client({"upgrade", "Old", VAULTSVC_ENGINE_MODULE, "cancelat=1"}, &output)) << output;
  EXPECT_EQ("version=180", Version("Old"));
  EXPECT_EQ(fresh_, Privileges("Old", type_));
}

}  // namespace
