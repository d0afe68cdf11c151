// The recovery program as a real process: it reads a recovery log as data and brings each document's stream file
// to its place below the target directory; a line whose place or stream name would leave its directory, or that has
// another shape, is refused with its reason, and nothing a name holds is ever run. A log that lists nothing is no
// success.
#include "ProgramRun.h"
#include "RecoveryLogReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using recovery_log_test::ReadWholeFile;

class RecoveryProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("recovery-program-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "streams" / "ab");
    fs::create_directories(base_ / "out");
    std::ofstream(base_ / "streams" / "ab" / "one") << "first";
    std::ofstream(base_ / "streams" / "ab" / "two") << "second";
    std::ofstream(base_ / "secret") << "secret";
  }
  void TearDown() override { fs::remove_all(base_); }
  ProgramRun Recover(const std::string& log) {
    std::ofstream(base_ / "log.bat", std::ios::binary) << log;
    return RunProgram(KSRECOVER_PROGRAM,
                      {(base_ / "log.bat").string(), (base_ / "streams").string(), (base_ / "out").string()});
  }
  fs::path base_;
};

TEST_F(RecoveryProgramTest, EveryCommandBringsItsDocumentToItsEscapedPlace) {
  const ProgramRun run = Recover(
      "@echo off\r\n\r\nif not (%1)==() set recoverdir=%1\r\n"
      "rem RecoveryLog: Document \\Empty has no content\r\n"
      "KSRecover %recoverdir% \"ab/one\" \"/\" \"\\Plans #0026 #0022Drafts#0022\\100#0025 #0024(touch m)\"\r\n"
      "if errorlevel 1 goto end\r\n"
      "KSRecover %recoverdir% \"ab/two\" \"/\" \"\\line#000Abreak #0023 #005C\"\r\n"
      "if errorlevel 1 goto end\r\n\r\ngoto end\r\n:end\r\n");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("recovered=2 failed=0")) << run.output;
  EXPECT_EQ("first", ReadWholeFile(base_ / "out" / "Plans & \"Drafts\"" / "100% $(touch m)"));
  EXPECT_EQ("second", ReadWholeFile(base_ / "out" / "line\nbreak # \\"));
  EXPECT_FALSE(fs::exists("m"));
}

TEST_F(RecoveryProgramTest, ALineThatWouldLeaveItsDirectoryOrHasAnotherShapeIsRefused) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"KSRecover %recoverdir% \"ab/one\" \"/\" \"\\..\\..\\escaped\"", "not a path of names"},
      {"KSRecover %recoverdir% \"ab/one\" \"/\" \"\\a#002F..#002F..#002Fescaped\"", "not a path of names"},
      {"KSRecover %recoverdir% \"../secret\" \"/\" \"\\stolen\"", "not a name below the recover directory"},
      {"KSRecover %recoverdir% \"ab/one\" \"/\" \"\\bad#00G1\"", "not a path of names"},
      {"KSRecover %recoverdir% \"ab/one\" \"/\" \"\\x\" & touch m", "not a recover command"},
      {"KSRecover %recoverdir% \"ab/missing\" \"/\" \"\\x\"", "is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ProgramRun run = Recover(std::string(c.line) + "\r\n");
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.reason)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("recovered=0 failed=1")) << run.output;
  }
  EXPECT_FALSE(fs::exists(base_ / "escaped"));
  EXPECT_FALSE(fs::exists(base_ / "out" / "stolen"));
  EXPECT_FALSE(fs::exists("m"));
  // A document already present is not overwritten.
  std::ofstream(base_ / "out" / "kept") << "kept";
  const ProgramRun run = Recover("KSRecover %recoverdir% \"ab/one\" \"/\" \"\\kept\"\r\n");
  EXPECT_EQ(2, run.status) << run.output;
  EXPECT_EQ("kept", ReadWholeFile(base_ / "out" / "kept"));
}

// A log that lists no document recovers nothing, and that is no success: the program says so and ends with 1. The
// remarks in which the vault server named what a log left out are counted, in either form of the log.
TEST_F(RecoveryProgramTest, ALogThatListsNothingIsNoSuccessAndItsRemarksAreCounted) {
  const std::string header = "@echo off\r\n\r\nif not (%1)==() set recoverdir=%1\r\n";
  const std::string trailer = "\r\ngoto end\r\n:end\r\n";
  const struct {
    std::string body;
    int status;
    const char* says;
  } cases[] = {
      {"", 1, "lists no document: nothing was recovered"},
      {"rem RecoveryLog: Document \\Empty has no content\r\n"
       "rem RecoveryLog: Context \\bob is not in this log: the caller may not open it (0x80070005)\r\n",
       1, "in 2 remarks"},
      {"REM Failed to get context \\bob (0x80070005).\r\n"
       "KSRecover %recoverdir% \"ab/one\" \"/\" \"\\one\"\r\nif errorlevel 1 goto end\r\n",
       0, "in 1 remark ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fs::remove_all(base_ / "out");
    const ProgramRun run = Recover(header + c.body + trailer);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
  }
  EXPECT_EQ("first", ReadWholeFile(base_ / "out" / "one"));
}

TEST_F(RecoveryProgramTest, AUsageErrorEndsWith3) { EXPECT_EQ(3, RunProgram(KSRECOVER_PROGRAM, {"only-one"}).status); }

// The usage asked for is no error.
TEST_F(RecoveryProgramTest, TheUsageAskedForEndsWith0) {
  for (const char* word : {"/?", "--help"}) {
    const ProgramRun run = RunProgram(KSRECOVER_PROGRAM, {word});
    EXPECT_EQ(0, run.status) << word;
    EXPECT_NE(std::string::npos, run.output.find("Usage: ksrecover")) << run.output;
  }
}

}  // namespace
