// The administrator's maintenance programs as real processes against a vault server on the test's state root: usage
// errors, a backup restored by the programs, a refused account, and operations the server does not offer yet.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>

#include "ProgramRun.h"
#include "VaultServerTest.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

ProgramRun RunTool(const std::string& program, std::vector<std::string> arguments) {
  return RunProgram((std::string(CONSOLE_PROGRAMS_DIR) + "/" + program).c_str(), std::move(arguments));
}

bool Says(const ProgramRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

TEST(MaintenanceProgramsTest, EveryUsageErrorPrintsTheUsageAndEndsWith255) {
  CvTempStateRoot root;
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* title;
    const char* usage;
  } cases[] = {
      {"purgetool", {}, "Corvana Clean Deleted Static Collections utility",
       "Usage: PURGETOOL [M:<machine>] <vault> [<max_docs_1_step>] [<sleep_between_steps_ms>]\n"},
      {"purgetool", {"Main", "1", "2", "3", "4"}, "Clean Deleted", "Usage: PURGETOOL"},
      {"mendtool", {"Main", "/flags:1", "x", "y"}, "Corvana Vault Repair utility",
       "Usage: MENDTOOL [M:<machine>] <vault> [/flags:0xnnnnnnnn]\n"},
      {"savetool", {"-?"}, "Corvana Backup Create utility",
       "Usage: SAVETOOL [M:<machine>] <vault> [<new backup location>] [-createVET]\n"},
      {"shelvetool", {"Main", "Projects"}, "Corvana Vault Archive utility",
       "Usage: SHELVETOOL [M:<machine>] <vault> <vault folder> <destination path> [flags]\n"},
      {"reloadtool", {"M:", "a", "b", "c"}, "Corvana Backup Restore utility",
       "Usage: RELOADTOOL [M:<machine>] <location>\n"},
      {"journaltool", {"Main"}, "Corvana Recovery Log utility",
       "Usage: JOURNALTOOL [M:<machine>] <vault> <logfilename> [/INCREMENTAL [/DAYSTOKEEP=nn]] [/RENDITIONS]\n"},
      {"journaltool", {"M:", "Main", "a", "b", "c", "d", "e", "f", "g"}, "Recovery Log", "Usage: JOURNALTOOL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(255, run.status) << run.output;
    EXPECT_EQ(0u, run.output.find("\nCorvana ")) << run.output;
    EXPECT_TRUE(Says(run, c.title)) << run.output;
    EXPECT_TRUE(Says(run, c.usage)) << run.output;
  }
}

class MaintenanceProgramsServerTest : public kstools_test::VaultServerTest {
 protected:
};

TEST_F(MaintenanceProgramsServerTest, ABackupTakenBySavetoolIsBroughtBackByReloadtool) {
  SetMark(41);
  const std::string location = root_.path() + "/backups/Main";
  std::filesystem::create_directories(location);
  const ProgramRun saved = RunTool("savetool", {"M:", "Main", location});
  ASSERT_EQ(0, saved.status) << saved.output;
  EXPECT_TRUE(Says(saved, "Vault 'Main' on computer")) << saved.output;
  EXPECT_TRUE(Says(saved, "was prepared for backup.")) << saved.output;
  // The backup went where the administrator named, and the data store remembers the place.
  EXPECT_TRUE(std::filesystem::exists(location + "/DataStore.ini"));
  BSTR stored = nullptr;
  EXPECT_EQ(S_OK, KsToolsGetBackupLocation(nullptr, u"Main", &stored, nullptr));
  EXPECT_EQ(location, stored ? WideToUtf8(stored) : "");
  SysFreeString(stored);
  SetMark(42);

  // The working data store is never overwritten.
  const ProgramRun busy = RunTool("reloadtool", {location});
  EXPECT_EQ(2, busy.status) << busy.output;
  EXPECT_TRUE(Says(busy, "Unable to restore backup at '" + location + "'")) << busy.output;
  EXPECT_EQ(42, Mark());

  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Main", nullptr));
  // "M:" alone is this computer.
  const ProgramRun restored = RunTool("reloadtool", {"M:", location});
  EXPECT_EQ(0, restored.status) << restored.output;
  EXPECT_TRUE(Says(restored, "Backup at '" + location + "' was restored on computer")) << restored.output;
  EXPECT_EQ(41, Mark());
}

TEST_F(MaintenanceProgramsServerTest, OperationsTheServerDoesNotOfferYetFailAndSaySo) {
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* text;  // of the program's failure code
  } cases[] = {
      {"purgetool", {"Main", "many"}, "Unable to cleanup deleted static collections for vault 'Main'"},
      {"mendtool", {"Main", "/FLAGS:0x10000000"}, "Inconsistencies in vault 'Main'"},
      {"mendtool", {"Main", "repair"}, "Unable to repair inconsistencies in vault 'Main'"},
      {"shelvetool", {"Main", "Projects", root_.path() + "/archive", "00018000"},
       "Unable to archive folder 'Main\\Projects' on computer"},
      // The backup is taken; the template export that was asked for is not there yet.
      {"savetool", {"Main", "-createvet"}, "Unable to prepare vault 'Main'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_TRUE(Says(run, c.text)) << run.output;
    EXPECT_TRUE(Says(run, "is not available on this vault server yet.")) << run.output;
    EXPECT_TRUE(Says(run, "Result: 0x80004001")) << run.output;
  }
  // Nothing was written where the archive was to go.
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/archive"));
}

TEST(MaintenanceProgramsRemoteTest, AnAccountWithoutTheAdministrationRightIsRefused) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  // The client computer has the server's modules registered, as an installed one has: they carry the calls.
  ASSERT_TRUE(kstools_test::RegisterVaultServer());
  kstools_test::OtherComputer other(root.path(), "wonder land");
  ASSERT_TRUE(other.ok()) << other.Log();
  const std::string location = "/nowhere/backups/Main";
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"alice", u"wonder land"));
  const ProgramRun refused = RunTool("reloadtool", {"M:VaultB", location});
  EXPECT_EQ(2, refused.status) << refused.output;
  // Logged in with a good password, then refused by the server.
  EXPECT_TRUE(Says(refused, "Unable to restore backup at '/nowhere/backups/Main' on computer 'VaultB'."))
      << refused.output;
  EXPECT_TRUE(Says(refused, "Result: 0x80070005")) << refused.output;
  EXPECT_FALSE(std::filesystem::exists(location));
}

}  // namespace
