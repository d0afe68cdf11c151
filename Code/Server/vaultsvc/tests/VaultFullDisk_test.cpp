// The vault server on a state root whose file system fills: a transaction fails with a code instead of the server
// dying, what was committed is still read, and a start that cannot proceed says why on stderr and in the event
// log instead of the process ending by a signal (a file written through a mapping and not allocated first ends
// its writer with SIGBUS on a full tmpfs, and on ext4 whose blocks are smaller than a page). Real processes on a
// small file system of the test's own (a tmpfs, and an ext4 on a loop device): the registrar, the server and a
// client program, each in the file system's mount namespace.
#include "CKSLocalServer.h"

#include <gtest/gtest.h>

#include <TestSupport/SmallFileSystem.h>
#include "VaultServerProcess.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

const std::string kKept = "{0C6F4E1A-37B2-4F0D-9A51-6E2D8C4B7A10}";
const std::string kRefused = "{5B9D2E74-1C3A-4E86-B0F2-7A4C6D8E9F21}";

// $CORVANA_ROOT points at folder while it lives (for the programs the test starts; the test itself never opens it).
class RootAt {
 public:
  explicit RootAt(const std::string& folder) {
    if (const char* previous = std::getenv("CORVANA_ROOT")) previous_ = previous;
    setenv("CORVANA_ROOT", folder.c_str(), 1);
  }
  ~RootAt() { previous_.empty() ? unsetenv("CORVANA_ROOT") : setenv("CORVANA_ROOT", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line of the client's output that reports the first step that failed ("<step>=0x8... <reason>"), or "".
std::string FirstFailure(const std::string& output) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("=0x8") != std::string::npos) return line;
  }
  return {};
}

// The first log line about data store "Main" that holds phrase ("" when there is none).
std::string MainStoreLine(const std::string& log, const std::string& phrase) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("data store \"Main\"") != std::string::npos && line.find(phrase) != std::string::npos) return line;
  }
  return {};
}

class VaultFullDiskTest : public ::testing::TestWithParam<SmallFileSystem::Kind> {
 protected:
  // The client program in the namespace; its exit status, its output in *output.
  int Client(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    return RunCommandOutput(VAULTSVC_CLIENT, std::move(arguments), output, disk_.NamespaceFd());
  }

  // The modules and the vault server registered on the small file system's root, as an installation does.
  void RegisterTheServer() {
    const int ns = disk_.NamespaceFd();
    std::string output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                       VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                  &output, ns))
        << output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output, ns)) << output;
  }

  SmallFileSystem disk_{"24m", GetParam()};
};

TEST_P(VaultFullDiskTest, AFullDiskFailsWritesKeepsReadsAndAStartThatCannotProceedSaysWhy) {
  if (!disk_.Usable()) GTEST_SKIP() << disk_.Why();
  RootAt root(disk_.Folder());
  const int ns = disk_.NamespaceFd();
  std::string output;
  ASSERT_NO_FATAL_FAILURE(RegisterTheServer());
  const std::string folder = disk_.Folder() + "/Main";
  {
    VaultServerProcess process("Main", folder, {}, ns);
    ASSERT_TRUE(process.Started()) << process.Log();
    ASSERT_EQ(0, Client({"setversion", kKept, "42"}, &output)) << output;
    ASSERT_EQ(0, Client({"sequence", "kept"}, &output)) << output;
    // The event log holds a record already, as on any machine that ran the server before.
    ASSERT_EQ(0, Client({"report", "before the disk fills"}, &output));

    ASSERT_TRUE(disk_.Fill());
    EXPECT_EQ(2, Client({"setversion", kRefused, "7"}, &output)) << output;
    EXPECT_NE(std::string::npos, output.find("disk")) << output;  // the engine's disk-full code and text
    EXPECT_EQ(0, kill(process.Pid(), 0));
    EXPECT_EQ(0, Client({"getversion", kKept}, &output)) << output;
    EXPECT_EQ(0u, output.find("42\n")) << output;
    EXPECT_EQ(0, Client({"peek", "kept"}, &output)) << output;
    EXPECT_EQ(0u, output.find("kept=1\n")) << output;
    EXPECT_EQ(0, process.EndWith(SIGTERM)) << process.Log();
  }

  // Started again on the full disk: it serves what it can, or says why it cannot and ends by itself.
  const std::string errorFile = "/tmp/corvana-fulldisk-stderr-" + std::to_string(getpid());
  VaultServerProcess again("Main", folder, errorFile, ns);
  if (again.Started()) {
    EXPECT_EQ(0, Client({"getversion", kKept}, &output)) << output;
    EXPECT_EQ(0u, output.find("42\n")) << output;
  } else {
    EXPECT_EQ(2, again.EndWith(0)) << again.Log();
    const std::string said = ReadAll(errorFile);
    EXPECT_NE(std::string::npos, said.find("could not start")) << said;
    EXPECT_NE(std::string::npos, said.find("is full")) << said;
    EXPECT_EQ(0, Client({"event", "is full"}, &output));
  }
  unlink(errorFile.c_str());
}

// Started again with a few blocks left (so that the free-space count alone does not show a full disk): a start
// either serves the data store or is refused naming the full disk, never a data store that needs its index made;
// a client that finds no server then is not told that the server's class is unregistered.
TEST_P(VaultFullDiskTest, AStartWithAFewBlocksLeftServesTheDataStoreOrSaysTheDiskIsFull) {
  if (!disk_.Usable()) GTEST_SKIP() << disk_.Why();
  RootAt root(disk_.Folder());
  const int ns = disk_.NamespaceFd();
  std::string output;
  ASSERT_NO_FATAL_FAILURE(RegisterTheServer());
  const std::string folder = disk_.Folder() + "/Main";
  {
    VaultServerProcess process("Main", folder, {}, ns);
    ASSERT_TRUE(process.Started()) << process.Log();
    ASSERT_EQ(0, Client({"setversion", kKept, "42"}, &output)) << output;
    ASSERT_EQ(0, process.EndWith(SIGTERM)) << process.Log();
  }
  const std::string errorFile = "/tmp/corvana-fewblocks-stderr-" + std::to_string(getpid());
  for (const uint64_t left : {1, 4, 16, 64}) {
    disk_.Empty();
    ASSERT_TRUE(disk_.Fill(left));
    VaultServerProcess again("Main", folder, errorFile, ns);
    if (again.Started()) {
      // The cache loader's line: the data store loaded, or named with the full disk as the reason it was not.
      EXPECT_TRUE(again.ReadUntil(" loaded")) << left << " blocks left: " << again.Log();
      const std::string loader = MainStoreLine(again.Log(), " loaded");
      const bool named =
          loader.find("could not be loaded") != std::string::npos && loader.find(" is full") != std::string::npos;
      EXPECT_TRUE(loader.find("is loaded") != std::string::npos || named) << left << " blocks left: " << again.Log();
      EXPECT_EQ(0, Client({"getversion", kKept}, &output)) << left << " blocks left: " << output << again.Log();
      EXPECT_EQ(0u, output.find("42\n")) << output;
      EXPECT_EQ(0, again.EndWith(SIGTERM)) << again.Log();
      continue;
    }
    EXPECT_EQ(2, again.EndWith(0)) << again.Log();
    const std::string said = ReadAll(errorFile);
    EXPECT_NE(std::string::npos, said.find("is full")) << left << " blocks left: " << said;
    // Refused at the data store's open (not before it, at the user database's): the log names it and the full disk.
    const std::string opening = MainStoreLine(again.Log(), "could not be opened");
    EXPECT_TRUE(opening.empty() || opening.find(" is full") != std::string::npos) << left << " blocks left: "
                                                                                   << opening;
    EXPECT_EQ(std::string::npos, said.find("0x800410E1")) << said;  // not a data store that needs its index made
  }
  unlink(errorFile.c_str());
  // No block left and no server running: the client's activation starts one, which cannot start either. The class
  // is registered all the same, and the client is told that the disk is full (ERROR_DISK_FULL, whether the server
  // said so or the registry could not be read), not only that the server could not be started.
  disk_.Empty();
  ASSERT_TRUE(disk_.Fill());
  EXPECT_NE(0, Client({"getversion", kKept}, &output));
  EXPECT_NE(std::string::npos, output.find("0x80070070")) << output;
}

// A client's work on the full disk is refused with a reason that names the full disk (the stream storage's or the
// database's, with its path), never "Unknown error." or an empty reason: a document's import into a type made while
// there was room, and a folder's commit. Nothing of them is left half-made: once there is room again, the refused
// document is not there, the same work goes through, and the document reads back whole.
TEST_P(VaultFullDiskTest, AClientsWorkOnTheFullDiskIsRefusedNamingTheFullDisk) {
  if (!disk_.Usable()) GTEST_SKIP() << disk_.Why();
  RootAt root(disk_.Folder());
  std::string output;
  ASSERT_NO_FATAL_FAILURE(RegisterTheServer());
  // The content lies in $TMPDIR, which the client sees in the file system's namespace too.
  const char* temporary = std::getenv("TMPDIR");
  const std::string file =
      std::string(temporary ? temporary : "/tmp") + "/corvana-fulldisk-" + std::to_string(getpid());
  std::ofstream(file) << std::string(100000, 'x');
  VaultServerProcess process("Main", disk_.Folder() + "/Main", {}, disk_.NamespaceFd());
  ASSERT_TRUE(process.Started()) << process.Log();
  ASSERT_EQ(0, Client({"docimport", "Main", file, "First", "-"}, &output)) << output;
  const size_t typeAt = output.find("type=");
  ASSERT_NE(std::string::npos, typeAt) << output;
  const std::string type = output.substr(typeAt + 5, output.find('\n', typeAt) - typeAt - 5);

  ASSERT_TRUE(disk_.Fill());
  const struct {
    const char* what;
    std::vector<std::string> arguments;
  } cases[] = {{"import", {"docimport", "Main", file, "Second", type}}, {"folder", {"mkfolder", "Main", "Archive"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(2, Client(c.arguments, &output)) << output;
    EXPECT_NE(std::string::npos, FirstFailure(output).find(" is full")) << output;
    EXPECT_EQ(std::string::npos, output.find("Unknown error")) << output;
  }
  disk_.Empty();
  EXPECT_EQ(2, Client({"docread", "Main", "Second", file}, &output)) << output;
  EXPECT_EQ(std::string::npos, output.find("found=0x00000000")) << output;
  for (const auto& c : cases) EXPECT_EQ(0, Client(c.arguments, &output)) << c.what << ": " << output;
  EXPECT_EQ(0, Client({"docread", "Main", "Second", file}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("content=same 100000")) << output;
  EXPECT_EQ(0, process.EndWith(SIGTERM)) << process.Log();
  unlink(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, VaultFullDiskTest,
                         ::testing::Values(SmallFileSystem::Kind::kTmpfs, SmallFileSystem::Kind::kExt4),
                         [](const auto& info) { return info.param == SmallFileSystem::Kind::kExt4 ? "Ext4" : "Tmpfs"; });

}  // namespace
