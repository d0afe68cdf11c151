// One state root has one vault server: a second server on a served root refuses at once and names the process
// that serves it; a server that a client's activation starts while another one is still starting waits for that
// one instead of serving beside it, and so does a foreground server started just after a client's activation
// started one; and a client that activates while a foreground server starts is served by that server, which
// starts.
#include "CKSLocalServer.h"
#include "VaultServerLock.h"

#include <objsrv/KsomServer.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComPtr.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include "VaultServerProcess.h"

#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

namespace {

class VaultOneServerPerRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    std::string output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                       VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                  &output))
        << output;
    ASSERT_EQ(0, RunProgram({"-RegServer"}));
    folder_ = root_.path() + "/Main";
  }

  // The process that serves KSLocalServer now, from its record under the state root (0 when none).
  pid_t ServingProcess() {
    std::ifstream record(root_.path() + "/run/com/classes/{88CB6B00-B4AD-11D0-A75C-002018345407}");
    pid_t pid = 0;
    return record >> pid ? pid : 0;
  }

  CvTempStateRoot root_;
  std::string folder_;
};

TEST_F(VaultOneServerPerRootTest, ASecondServerOnAServedRootRefusesAtOnceAndNamesTheServingProcess) {
  VaultServerProcess first("Main", folder_);
  ASSERT_TRUE(first.Started()) << first.Log();
  VaultServerProcess second("Main", folder_);
  // Before its start's end: a second server that did start would serve beside the first until it is ended.
  EXPECT_FALSE(second.Started()) << second.Log();
  const std::string said = "already served by the vault server process " + std::to_string(first.Pid());
  EXPECT_TRUE(second.Log().find(said) != std::string::npos || second.ReadUntil(said, std::chrono::seconds(30)))
      << second.Log();
  EXPECT_EQ(2, second.EndWith(0)) << second.Log();
  EXPECT_EQ(std::string::npos, second.Log().find("has stopped")) << second.Log();  // it never started
  EXPECT_EQ(first.Pid(), ServingProcess());
  // With its standard error where its output goes (a terminal, "2>&1"), the refusal is said once.
  VaultServerProcess merged("Main", folder_, "/dev/stdout");
  EXPECT_FALSE(merged.Started()) << merged.Log();
  EXPECT_EQ(2, merged.EndWith(0)) << merged.Log();
  const size_t at = merged.Log().find(said);
  ASSERT_NE(std::string::npos, at) << merged.Log();
  EXPECT_EQ(std::string::npos, merged.Log().find(said, at + 1)) << merged.Log();
}

TEST_F(VaultOneServerPerRootTest, AServerStartedByActivationWaitsForTheOneThatIsStartingAndLeavesTheClientToIt) {
  // The test takes the root as a server that is still starting would.
  VaultServerLock starting;
  pid_t holder = 0;
  ASSERT_EQ(VaultServerLock::Outcome::kTaken, starting.Take(nullptr, &holder));
  std::string output;
  std::thread activated([&] { RunCommandOutput(VAULTSVC_PROGRAM, {"-Embedding", "-apartments", "2"}, &output); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  starting.MarkServing();
  activated.join();
  EXPECT_NE(std::string::npos, output.find("is served by the vault server process " + std::to_string(getpid())))
      << output;
  EXPECT_EQ(std::string::npos, output.find("has started")) << output;
}

// A server is starting on the root (here the test, holding the root as such a server does) when a foreground
// server starts: the foreground one waits, then ends naming the other once that one serves, or serves in its
// place when that one ends without serving.
TEST_F(VaultOneServerPerRootTest, AForegroundServerWaitsForOneThatIsStartingThenLeavesItTheRootOrServesInItsPlace) {
  struct Case {
    const char* name;
    bool otherServes;
  };
  for (const Case& c : {Case{"the other one serves", true}, Case{"the other one ends without serving", false}}) {
    SCOPED_TRACE(c.name);
    auto starting = std::make_unique<VaultServerLock>();
    pid_t holder = 0;
    ASSERT_EQ(VaultServerLock::Outcome::kTaken, starting->Take(nullptr, &holder));
    CvLoggedProcess foreground(VAULTSVC_PROGRAM,
                               {"-foreground", "-apartments", "2", "-datastore", "Main", "-datafolder", folder_});
    const std::string other = "the vault server process " + std::to_string(getpid());
    ASSERT_TRUE(foreground.ReadUntil("waiting for " + other)) << foreground.Log();
    if (c.otherServes) {
      starting->MarkServing();
      EXPECT_TRUE(foreground.ReadUntil("already served by " + other)) << foreground.Log();
      EXPECT_EQ(2, foreground.EndWith(0)) << foreground.Log();
    } else {
      starting.reset();
      ASSERT_TRUE(foreground.ReadUntil("has started")) << foreground.Log();
      EXPECT_EQ(foreground.Pid(), ServingProcess());
      EXPECT_EQ(0, foreground.EndWith(SIGTERM)) << foreground.Log();
    }
  }
}

TEST_F(VaultOneServerPerRootTest, AClientActivatingWhileAForegroundServerStartsIsServedByIt) {
  std::unique_ptr<VaultServerProcess> server;
  std::thread starting([&] { server = std::make_unique<VaultServerProcess>("Main", folder_); });
  // The client comes once the server has begun its start (it has taken the root; its class is not registered
  // until its start ends).
  const std::string lock = root_.path() + "/run/vaultsvc.lock";
  for (std::string said; said.empty();) {
    std::ifstream in(lock);
    std::getline(in, said);
    if (said.empty()) std::this_thread::yield();
  }
  ComPtr<DKSServer> client;
  if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK) {
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&client)));
    client.Reset();
    CoUninitialize();
  } else {
    ADD_FAILURE() << "the apartment could not be joined";
  }
  starting.join();
  ASSERT_TRUE(server->Started()) << server->Log();
  EXPECT_EQ(server->Pid(), ServingProcess());
}

}  // namespace
