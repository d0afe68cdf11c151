// The vault server as a real process: a client activates KSLocalServer by its class ID, reaches the object
// layer's server and the data store the server created at its first start, and opens a section; a stop with
// clients connected ends the server in order and leaves the clients disconnected, not hanging; a killed server
// started again still holds what was committed.
#include "CKSLocalServer.h"
#include "KsProductRoot.h"
#include "VaultServerModule.h"
#include "VaultServerProcess.h"
#include "repository/KsCommandSetRegistry.h"

#include <objsrv/KsomCore.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomServer.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A component of the client's own whose data version it writes into the data store.
const BStr kComponent(u"{6A1F3C2E-8B44-4D1A-9E07-2C5B8D1E4F60}");

class VaultServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_ENGINE_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_SCRIPT_MODULE));
    ASSERT_EQ(0, RunProgram({"-RegServer"}));
    folder_ = root_.path() + "/Main";
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  void TearDown() override { CoUninitialize(); }

  std::unique_ptr<VaultServerProcess> StartServer() {
    auto server = std::make_unique<VaultServerProcess>("Main", folder_);
    EXPECT_TRUE(server->Started()) << server->Log();
    return server;
  }

  // The server's automation face through a new local server object.
  ComPtr<DKSServer> Activate() {
    ComPtr<DKSServer> server;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server)));
    return server;
  }

  ComPtr<DKSDataStore> MainStore(DKSServer* server) {
    ComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
    ComPtr<DKSDataStore> store;
    if (found) {
      EXPECT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
    }
    return store;
  }

  // The process that serves KSLocalServer now, from its record under the state root (0 when none).
  pid_t ServingProcess() {
    std::ifstream record(root_.path() + "/run/com/classes/{88CB6B00-B4AD-11D0-A75C-002018345407}");
    pid_t pid = 0;
    return record >> pid ? pid : 0;
  }

  // Whether process pid (not a child of the test: activation starts servers on their own) ends within the bound.
  static bool Ends(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kill(pid, 0) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  CvTempStateRoot root_;
  std::string folder_;
};

TEST_F(VaultServerTest, ClientActivatesTheLocalServerAndOpensASectionOfTheDefaultDataStore) {
  auto process = StartServer();
  ASSERT_TRUE(process->Started());
  EXPECT_NE(std::string::npos, process->Log().find("data store \"Main\" created")) << process->Log();

  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);
  // Every local account may connect to the server's socket; its peer credentials say who calls.
  struct stat socketFile {};
  ASSERT_EQ(0, stat((root_.path() + "/run/com/" + std::to_string(ServingProcess()) + ".sock").c_str(), &socketFile));
  EXPECT_EQ(0666u, socketFile.st_mode & 0777);
  ComPtr<DKSDataStore> store = MainStore(server.Get());
  ASSERT_TRUE(store);
  BStr name;
  ASSERT_EQ(S_OK, store->get_Name(&name));
  EXPECT_EQ(u"Main", std::u16string(name.Get()));

  // The section logs the client on through the server's user database.
  ComPtr<IDispatch> section;
  EXPECT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &section));

  // Activation hands out every automation face of the server directly, as a query after it does.
  const IID automation[] = {IID_DKSServer,  IID_DKSServer2, IID_DKSServer3, IID_DKSServer4,
                            IID_DKSServer5, IID_DKSServer6, IID_DKSServer7, IID_DKSServer8,
                            IID_DKSServer9, IID_DKSServer10, IID_DKSServer11};
  for (const IID& iid : automation) {
    SCOPED_TRACE(WideToUtf8(CvGuidToString(iid)));
    ComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, iid,
                                     reinterpret_cast<void**>(&face)));
  }

  // Faces the local server keeps inside the process.
  const IID kept[] = {IID_IKSServer17, IID_IKSObjectCounter};
  for (const IID& iid : kept) {
    ComPtr<IUnknown> face;
    EXPECT_EQ(E_NOINTERFACE, server->QueryInterface(iid, reinterpret_cast<void**>(&face)));
  }
}

// A client asks the server for the Sollux address: the server asks the outside address configuration, and without
// one the failure reaches the client with its message, which shows the address without its password part.
TEST_F(VaultServerTest, AClientAsksTheServerForTheSolluxAddress) {
  auto process = StartServer();
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);
  ComPtr<DKSServer9> settings;
  ASSERT_EQ(S_OK, server.As(&settings));
  ASSERT_EQ(S_OK, settings->put_EnterpriseServerAddress(BStr(u"HOST=ent1;PASSWORD=pw1").Get()));
  BStr address;
  EXPECT_EQ(KSOM_E_CANNOTCREATEINSTANCE, settings->get_SolluxServerAddress(&address));
  EXPECT_FALSE(address.Get());
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BStr description;
  ASSERT_EQ(S_OK, info->GetDescription(&description));
  EXPECT_EQ(0u, description.View().find(u"Unable to create class 'TWSolluxAddressConfiguration'. ; "))
      << WideToUtf8(description.Get());
  // Why, in the system's words.
  EXPECT_EQ(std::u16string::npos, description.View().find(u"Unknown error")) << WideToUtf8(description.Get());
  EXPECT_NE(std::u16string::npos, description.View().find(u"Class not registered")) << WideToUtf8(description.Get());
}

TEST_F(VaultServerTest, TheServersDataStoresAreLoadedAtStartAndANewOneWhenTheObjectLayerAsks) {
  auto process = StartServer();
  ASSERT_TRUE(process->Started());
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);
  const std::string second = root_.path() + "/Second";
  ASSERT_EQ(S_OK, server->CreateDataStore(BStr(u"Second").Get(), BStr(Utf8ToWide(second + "/streams")).Get(),
                                          BStr(Utf8ToWide(second + "/data")).Get(), BStr(u"").Get()));
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Second").Get(), &found));
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
  // Its first section is made now: the object layer in the server asks the server's loader to load it.
  ComPtr<IDispatch> section;
  ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &section));
  EXPECT_TRUE(process->ReadUntil("the cache of data store \"Second\" is loaded")) << process->Log();
  EXPECT_EQ(0, process->EndWith(SIGTERM));
  EXPECT_NE(std::string::npos, process->Log().find("the cache of data store \"Main\" is loaded")) << process->Log();
  EXPECT_NE(std::string::npos, process->Log().find("the cache of data store \"Second\" is loaded")) << process->Log();
}

TEST_F(VaultServerTest, StopWithClientsConnectedEndsInOrderAndDisconnectsThem) {
  auto process = StartServer();
  ASSERT_TRUE(process->Started());
  ComPtr<DKSServer> first = Activate();
  ComPtr<DKSServer> second = Activate();
  ASSERT_TRUE(first && second);
  ComPtr<DKSDataStore> store = MainStore(first.Get());
  ASSERT_TRUE(store);

  EXPECT_EQ(0, process->EndWith(SIGTERM)) << process->Log();
  EXPECT_NE(std::string::npos, process->Log().find("has stopped")) << process->Log();
  BStr name;
  EXPECT_EQ(RPC_E_DISCONNECTED, store->get_Name(&name));
  EXPECT_EQ(RPC_E_DISCONNECTED, second->get_ComputerName(&name));
}

TEST_F(VaultServerTest, AServerStartedByActivationEndsOnceItsClientsLetGoOfItsObjects) {
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);
  const pid_t process = ServingProcess();
  ASSERT_GT(process, 0);
  // Held past the server's shutdown timeout, the object is still served.
  std::this_thread::sleep_for(std::chrono::milliseconds(VaultServerModule::kShutdownTimeout + 1000));
  BStr name;
  EXPECT_EQ(S_OK, server->get_ComputerName(&name));
  server.Reset();
  EXPECT_TRUE(Ends(process));
}

// The number of threads process pid runs now.
size_t ThreadsOf(pid_t pid) {
  std::error_code failed;
  const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", failed);
  return failed ? 0 : static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// The threads the server takes for a burst of clients are given back once they are idle: 50 local servers held at
// once make the pool grow, 50 more are made and released one after the other; then the server comes back to a few
// threads more than it ran before them (the apartments' idle time shortened through the server's setting). A
// released local server goes with its last reference, and its apartment's load with it.
TEST_F(VaultServerTest, ThreadsABurstOfClientsTookAreGivenBackOnceTheyAreIdle) {
  HKEY key = nullptr;
  const std::u16string serverKey = std::u16string(KsReadProductRoot()) + u"\\Server";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, serverKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const DWORD idle = 300;
  RegSetValueExW(key, u"ApartmentIdleTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&idle), sizeof idle);
  RegCloseKey(key);
  auto process = StartServer();
  ASSERT_TRUE(process->Started());
  Activate();  // the threads every served process runs once it has served a call
  const pid_t pid = ServingProcess();
  const size_t before = ThreadsOf(pid);
  ASSERT_GT(before, 0u);
  {
    std::vector<ComPtr<DKSServer>> held;
    for (int i = 0; i < 50; ++i) held.push_back(Activate());
    for (auto& server : held) ASSERT_TRUE(server);
    EXPECT_GE(ThreadsOf(pid), before + 40);
  }
  for (int i = 0; i < 50; ++i) Activate();  // one after the other
  size_t after = ThreadsOf(pid);
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
       after > before + 4 && std::chrono::steady_clock::now() < deadline; after = ThreadsOf(pid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(after, before + 4) << "before the clients: " << before;
}

// The event-log records of the server's own start (1, with the build number) and stop (2), in that order.
std::vector<std::pair<DWORD, std::vector<std::u16string>>> StartAndStopRecords(const std::u16string& source,
                                                                               std::u16string* firstText) {
  CvEventFilter filter;
  filter.source = source;
  filter.newestFirst = false;
  std::vector<CvEventRecord> records;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CvReadEventLog(filter, &records));
  std::vector<std::pair<DWORD, std::vector<std::u16string>>> seen;
  for (const CvEventRecord& record : records) {
    if (record.eventId < 1 || record.eventId > 5) continue;
    if (seen.empty()) *firstText = record.text;
    seen.emplace_back(record.eventId, record.strings);
  }
  return seen;
}

// A local server records its start and its stop in the event log, under the source its language module names
// when it has one (else the program's own, with the program's message texts).
TEST_F(VaultServerTest, StartAndStopAreRecordedInTheEventLogUnderTheLanguageModulesSource) {
  const std::string program = VAULTSVC_PROGRAM;
  const std::u16string programFolder = Utf8ToWide(program.substr(0, program.rfind('/')));
  const struct Case {
    const char* what;
    const char16_t* language;  // null: none
    const char16_t* source;
    const char16_t* startText;  // null: not checked (a source without a message file)
  } cases[] = {
      {"the program's own texts", nullptr, u"Corvana DAV Server",
       u"The Corvana DAV Server (build 6017) has started.\r\n"},
      {"a language module", u"TST", u"Test-Tresorserver", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsReadProductRoot(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegDeleteValueW(key, u"Language");
    if (c.language) {
      const std::u16string language = c.language;
      RegSetValueExW(key, u"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(language.c_str()),
                     static_cast<DWORD>((language.size() + 1) * sizeof(char16_t)));
      RegSetValueExW(key, u"LangResPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(programFolder.c_str()),
                     static_cast<DWORD>((programFolder.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
    auto process = StartServer();
    ASSERT_TRUE(process->Started());
    EXPECT_EQ(0, process->EndWith(SIGTERM)) << process->Log();
    std::u16string startText;
    const std::vector<std::pair<DWORD, std::vector<std::u16string>>> expected = {{1, {u"6017"}}, {2, {}}};
    EXPECT_EQ(expected, StartAndStopRecords(c.source, &startText));
    if (c.startText) { EXPECT_EQ(c.startText, startText); }
  }
}

TEST_F(VaultServerTest, KilledServerStartedAgainKeepsWhatWasCommitted) {
  {
    auto process = StartServer();
    ASSERT_TRUE(process->Started());
    ComPtr<DKSServer> server = Activate();
    ASSERT_TRUE(server);
    ComPtr<DKSDataStore> store = MainStore(server.Get());
    ASSERT_TRUE(store);
    ASSERT_EQ(S_OK, store->SetDataVersion(kComponent.Get(), 42));
    process->EndWith(SIGKILL);
  }
  auto process = StartServer();
  ASSERT_TRUE(process->Started());
  EXPECT_NE(std::string::npos, process->Log().find("data store \"Main\" is installed")) << process->Log();
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);
  ComPtr<DKSDataStore> store = MainStore(server.Get());
  ASSERT_TRUE(store);
  LONG version = 0;
  ASSERT_EQ(S_OK, store->GetDataVersion(kComponent.Get(), &version));
  EXPECT_EQ(42, version);
}

// The registration makes the (empty) list of the server's command-set classes; removing the registration takes
// the list away only while no module's class is listed in it.
TEST_F(VaultServerTest, TheRegistrationMakesTheCommandSetListAndLeavesOneThatListsAClass) {
  const std::u16string list = std::u16string(KsReadProductRoot()) + kKsCommandSetsKey;
  auto subkeys = [&](DWORD* count) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    *count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return true;
  };
  DWORD count = 99;
  ASSERT_TRUE(subkeys(&count));
  EXPECT_EQ(0u, count);
  for (const auto& [listed, stays] : {std::pair{false, false}, std::pair{true, true}}) {
    SCOPED_TRACE(listed);
    ASSERT_EQ(0, RunProgram({"-RegServer"}));
    HKEY entry = nullptr;
    if (listed) {
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                               (list + u"\\{5E1F0A01-7C2D-4B8E-9A11-2B3C4D5E6F70}").c_str(), 0,
                                               nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr));
      RegCloseKey(entry);
    }
    ASSERT_EQ(0, RunProgram({"-UnregServer"}));
    EXPECT_EQ(stays, subkeys(&count));
  }
}

}  // namespace
