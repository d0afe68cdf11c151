// The vault server run by the service manager: a client's activation of KSLocalServer starts the service "DAV_Service"
// through the manager; the client reaches the data store the service created at its first start, opens a section
// and reads its root object through the automation faces; STOP from the manager with the client connected ends the
// service, and the client's next calls answer RPC_E_DISCONNECTED instead of hanging.
// A registration as a service registers no class before the service is installed.
#include "CKSLocalServer.h"
#include "KsProductRoot.h"
#include "VaultServerProcess.h"

#include <objsrv/KsomCore.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <Services/Services.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <thread>

namespace {

// Bounds against a hang, not measured times.
constexpr auto kHangBound = std::chrono::seconds(60);

class VaultServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NOTIFY_SOCKET");
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_ENGINE_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_SCRIPT_MODULE));
    ASSERT_NO_FATAL_FAILURE(StartManager());
    // Registered through the manager, as scripts/serve does.
    ASSERT_EQ(0, RunProgram({"-Service", "-datastore", "Main", "-datafolder", root_.path() + "/Main"}));
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    joined_ = true;
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
    if (scm_) CloseServiceHandle(scm_);
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
  }

  void StartManager() {
    manager_ = fork();
    if (manager_ == 0) {
      execl(VAULTSVC_SERVICE_MANAGER, VAULTSVC_SERVICE_MANAGER, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(manager_, 0);
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!(scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))) {
      ASSERT_EQ(static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE), GetLastError());
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the manager did not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The service's state once it is `state`, or its last state when the bound passed first.
  DWORD WaitForState(SC_HANDLE service, DWORD state) {
    SERVICE_STATUS status{};
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (QueryServiceStatus(service, &status) && status.dwCurrentState != state &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status.dwCurrentState;
  }

  // The process the service runs in (0 when it runs none).
  static pid_t ServiceProcess(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                              &needed))
      return 0;
    return static_cast<pid_t>(status.dwProcessId);
  }

  // Whether process pid has ended (gone, or a zombie its parent, the manager, has not reaped yet) within the bound.
  static bool WaitForExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text;
      if (!stat || !std::getline(stat, text)) return true;
      const size_t close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  CvTempStateRoot root_;
  pid_t manager_ = -1;
  SC_HANDLE scm_ = nullptr;
  bool joined_ = false;
};

TEST_F(VaultServiceTest, ActivationStartsTheServiceWhoseRootObjectAClientReadsUntilStopDisconnectsIt) {
  SC_HANDLE service = OpenServiceW(scm_, u"DAV_Service", SERVICE_ALL_ACCESS);
  ASSERT_NE(nullptr, service) << GetLastError();
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);

  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                   reinterpret_cast<void**>(&server)));
  ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), WaitForState(service, SERVICE_RUNNING));
  const pid_t process = ServiceProcess(service);
  ASSERT_GT(process, 0);

  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
  ComPtr<IDispatch> opened;
  ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
  ComPtr<DKSSection> section;
  ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
  ComPtr<IDispatch> rootFace;
  ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
  ComPtr<DKSObject> root;
  ASSERT_EQ(S_OK, rootFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&root)));
  BStr id;
  ASSERT_EQ(S_OK, root->GetIDText(&id));
  EXPECT_GT(SysStringLen(id.Get()), 0u);

  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  // Calls made while the service stops answer until its connections close, and then RPC_E_DISCONNECTED: never a
  // disconnected object (CO_E_OBJNOTCONNECTED) while its apartments end, never a hang.
  BStr after;
  HRESULT during = S_OK;
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (during == S_OK && std::chrono::steady_clock::now() < deadline) during = root->GetIDText(&after);
  EXPECT_EQ(RPC_E_DISCONNECTED, during);
  // Reported stopped only once its clients' connections are closed: no need to wait for its process to end.
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), WaitForState(service, SERVICE_STOPPED));
  EXPECT_EQ(RPC_E_DISCONNECTED, section->get_Name(&after));
  EXPECT_EQ(RPC_E_DISCONNECTED, store->get_Name(&after));
  EXPECT_TRUE(WaitForExit(process));
  CloseServiceHandle(service);
}

// "ServiceWin2003Compatibility" chooses the control handler and so the controls the running service accepts: a
// nonzero DWORD the plain handler with STOP and SHUTDOWN; absent, zero or not a DWORD the extended handler with
// STOP and PRESHUTDOWN. Every run is recorded in the event log: its start with the build number, the beginning of
// its stop and its end.
TEST_F(VaultServiceTest, TheHandlerChoiceSetsTheAcceptedControlsAndEachRunIsRecorded) {
  struct Setting {
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const DWORD zero = 0, one = 1;
  const char16_t text[] = u"1";
  const auto bytes = [](const void* data, size_t size) {
    return std::vector<BYTE>(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  };
  const struct Case {
    const char* what;
    std::optional<Setting> setting;
    DWORD accepted;
  } cases[] = {
      {"absent", std::nullopt, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN},
      {"zero", Setting{REG_DWORD, bytes(&zero, sizeof zero)}, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN},
      {"one", Setting{REG_DWORD, bytes(&one, sizeof one)}, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN},
      {"a text", Setting{REG_SZ, bytes(text, sizeof text)}, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN},
  };
  SC_HANDLE service = OpenServiceW(scm_, u"DAV_Service", SERVICE_ALL_ACCESS);
  ASSERT_NE(nullptr, service) << GetLastError();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    const std::u16string path = std::u16string(KsReadProductRoot()) + u"\\Server";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegDeleteValueW(key, u"ServiceWin2003Compatibility");
    if (c.setting) {
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"ServiceWin2003Compatibility", 0, c.setting->type,
                                              c.setting->bytes.data(), static_cast<DWORD>(c.setting->bytes.size())));
    }
    RegCloseKey(key);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), WaitForState(service, SERVICE_RUNNING));
    const pid_t process = ServiceProcess(service);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(c.accepted, status.dwControlsAccepted);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_EQ(static_cast<DWORD>(SERVICE_STOPPED), WaitForState(service, SERVICE_STOPPED));
    EXPECT_TRUE(WaitForExit(process));
  }
  CloseServiceHandle(service);

  CvEventFilter filter;
  filter.source = u"Corvana DAV Server";
  filter.newestFirst = false;
  std::vector<CvEventRecord> records;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CvReadEventLog(filter, &records));
  std::vector<DWORD> ids;
  for (const CvEventRecord& record : records) {
    if (record.eventId < 1 || record.eventId > 5) continue;
    ids.push_back(record.eventId);
    if (record.eventId == 3) {
      EXPECT_EQ(std::vector<std::u16string>{u"6017"}, record.strings);
      EXPECT_EQ(u"The Corvana DAV Service (build 6017) has started.\r\n", record.text);
    }
  }
  EXPECT_EQ((std::vector<DWORD>{3, 5, 4, 3, 5, 4, 3, 5, 4, 3, 5, 4}), ids);
}

// The service is installed and named by the server's AppID before any class is registered: a registration that
// cannot install the service (no manager answers) registers no class, so a client that activates meanwhile starts
// no vault server of its own, which would take the state root from the service about to start.
TEST(VaultServiceRegistrationTest, ARegistrationThatCannotInstallTheServiceLeavesNoClassToStartALocalServer) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_ENGINE_MODULE));
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
  ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
  EXPECT_NE(0, RunProgram({"-Service", "-datastore", "Main", "-datafolder", root.path() + "/Main"}));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ComPtr<IUnknown> server;
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(&server))));
  server.Reset();
  CoUninitialize();
  std::ifstream lock(root.path() + "/run/vaultsvc.lock");
  pid_t holder = 0;
  EXPECT_FALSE(lock >> holder && kill(holder, 0) == 0) << "a vault server took the root: " << holder;
}

}  // namespace
