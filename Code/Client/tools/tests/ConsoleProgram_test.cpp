// The console front end as a real program: its output and exit status for usage errors, each kind of outcome, the
// progress line on a terminal and into a pipe, and a backup against a vault server.
#include <Base/Errors.h>
#include <Base/Types.h>

#include "ProgramRun.h"
#include "VaultComputers.h"

#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ProbeRun = ProgramRun;

ProbeRun RunProbe(std::vector<std::string> arguments, bool terminal = false) {
  return RunProgram(CONSOLE_PROBE, std::move(arguments), terminal);
}

const std::string kBanner = "Console probe 1.0\n";
const std::string kUsage = "Usage: console_probe [M:computer] operation [data store]\n";

class ConsoleProgramTest : public ::testing::Test {
 protected:
  CvTempStateRoot root_;
};

// The usage asked for is printed the same way, and is no error.
TEST_F(ConsoleProgramTest, EveryUsageErrorPrintsTheBannerAndTheUsageAndEndsWith255) {
  const struct {
    std::vector<std::string> words;
    int status;
  } cases[] = {{{}, 255},         {{"/?"}, 0}, {{"-H", "ok"}, 0}, {{"--help"}, 0},
               {{"M:"}, 255},     {{"a", "b", "c", "d", "e"}, 255}};
  for (const auto& c : cases) {
    const ProbeRun run = RunProbe(c.words);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_EQ(kBanner + kUsage, run.output);
  }
}

TEST_F(ConsoleProgramTest, TheOutcomeIsPrintedWithItsResultAndGivesTheExitStatus) {
  struct Case {
    const char* operation;
    int status;
    const char* text;  // in the output
    const char* result;
  } cases[] = {
      {"ok", 0, "was prepared for backup", "Result: 0x00000000\n"},
      {"false", 1, "was prepared for backup", "Result: 0x00000001\n"},
      {"denied", 2, "Unable to prepare vault", "Result: 0x80070005\n"},
      // E_INVALIDARG without an error object: the usage instead of a text, still the failure's status.
      {"invalid", 2, "Usage: console_probe", "Result: 0x80070057\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    const ProbeRun run = RunProbe({c.operation});
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(0u, run.output.rfind(kBanner + c.operation + "\n\n", 0)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.text)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.result)) << run.output;
  }
}

TEST_F(ConsoleProgramTest, ProgressIsALineInPlaceOnATerminalAndPlainLinesIntoAPipe) {
  const ProbeRun piped = RunProbe({"count"});
  EXPECT_EQ(0, piped.status);
  EXPECT_NE(std::string::npos, piped.output.find("\n25% complete...\n100% complete...\nWorking...\n")) << piped.output;
  EXPECT_EQ(std::string::npos, piped.output.find('\r'));
  const ProbeRun shown = RunProbe({"count"}, true);
  EXPECT_EQ(0, shown.status);
  const std::string blank = std::string(30, ' ') + "\r";
  EXPECT_NE(std::string::npos, shown.output.find(blank + "25% complete..." + blank + "25% complete..." + blank +
                                                  "100% complete..." + blank + "-"))
      << shown.output;
}

TEST_F(ConsoleProgramTest, ABackupRunsAgainstTheVaultServerAndNamesAreUtf8) {
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  ASSERT_TRUE(kstools_test::RegisterVaultServer());
  kstools_test::VaultServerProcess server(root_.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  const ProbeRun done = RunProbe({"M:", "backup", "Main"});
  EXPECT_EQ(0, done.status) << done.output;
  EXPECT_NE(std::string::npos, done.output.find("Vault 'backup' on computer")) << done.output;
  const ProbeRun missing = RunProbe({"backup", "Müll"});
  EXPECT_EQ(2, missing.status) << missing.output;
  EXPECT_NE(std::string::npos, missing.output.find("Müll")) << missing.output;
}

}  // namespace
