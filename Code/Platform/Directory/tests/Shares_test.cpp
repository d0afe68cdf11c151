// The share table on a temporary state root: adding, listing, reading and removing shares, the refusals of bad
// names, duplicate names and missing folders, the share-name check, the IPC$ share that is always there, and the
// answer of every call (server information included) while the server service is stopped.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Base/LocalMemory.h>
#include <Directory/NetShare.h>
#include <Modules/Modules.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Sid.h>
#include <Services/Services.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SharesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Utf8ToWide(root_.path() + "/Shared");
    std::filesystem::create_directories(root_.path() + "/Shared");
  }
  static NET_API_STATUS Add(const char16_t* name, const std::u16string& path, DWORD type = STYPE_DISKTREE) {
    SHARE_INFO_2 info{};
    info.shi2_netname = const_cast<LPWSTR>(name);
    info.shi2_type = type;
    info.shi2_remark = const_cast<LPWSTR>(u"remark");
    info.shi2_max_uses = SHI_USES_UNLIMITED;
    info.shi2_path = const_cast<LPWSTR>(path.c_str());
    return NetShareAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&info), nullptr);
  }
  static std::vector<std::pair<std::u16string, DWORD>> List() {
    LPBYTE buffer = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    std::vector<std::pair<std::u16string, DWORD>> shares;
    EXPECT_EQ(NERR_Success, NetShareEnum(nullptr, 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr));
    EXPECT_EQ(read, total);
    const auto* records = reinterpret_cast<const SHARE_INFO_1*>(buffer);
    for (DWORD i = 0; i < read; ++i) shares.emplace_back(records[i].shi1_netname, records[i].shi1_type);
    NetApiBufferFree(buffer);
    return shares;
  }

  CvTempStateRoot root_;
  std::u16string folder_;
};

// I_NetNameValidate as "netapi32.dll" hands it out; ERROR_PROC_NOT_FOUND when it does not.
NET_API_STATUS ValidateByName(const char16_t* name, DWORD type, LPCWSTR server = nullptr) {
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  using Validate = NET_API_STATUS (*)(LPCWSTR, LPCWSTR, DWORD, DWORD);
  auto validate = netapi ? reinterpret_cast<Validate>(reinterpret_cast<void*>(GetProcAddress(netapi, "I_NetNameValidate")))
                         : nullptr;
  const NET_API_STATUS status = validate ? validate(server, name, type, 0) : ERROR_PROC_NOT_FOUND;
  if (netapi) FreeLibrary(netapi);
  return status;
}

// A share name is judged by the rule adding a share applies; only share names are judged.
TEST_F(SharesTest, ShareNamesAreJudgedAsAddingAShareJudgesThem) {
  const std::u16string longest(80, u'n');
  const std::u16string tooLong(81, u'n');
  const struct Case {
    const char* what;
    std::u16string name;
    DWORD type;
    LPCWSTR server;
    NET_API_STATUS expected;
  } cases[] = {
      {"plain", u"Docs", 9, nullptr, NERR_Success},
      {"hidden", u"admin$", 9, nullptr, NERR_Success},
      {"blank inside", u"with blank", 9, nullptr, NERR_Success},
      {"80 characters", longest, 9, nullptr, NERR_Success},
      {"81 characters", tooLong, 9, nullptr, ERROR_INVALID_NAME},
      {"empty", u"", 9, nullptr, ERROR_INVALID_NAME},
      {"asterisk", u"a*b", 9, nullptr, ERROR_INVALID_NAME},
      {"backslash", u"a\\b", 9, nullptr, ERROR_INVALID_NAME},
      {"control character", u"tab\there", 9, nullptr, ERROR_INVALID_NAME},
      {"not a share name", u"Docs", 1, nullptr, ERROR_INVALID_PARAMETER},
      {"other computer", u"Docs", 9, u"\\\\ELSEWHERE", ERROR_BAD_NETPATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, ValidateByName(c.name.c_str(), c.type, c.server));
    if (c.type == 9 && !c.server) {
      EXPECT_EQ(c.expected == NERR_Success ? NERR_Success : ERROR_INVALID_NAME, Add(c.name.c_str(), folder_));
    }
  }
}

TEST_F(SharesTest, SharesAreAddedListedReadAndRemoved) {
  EXPECT_EQ((std::vector<std::pair<std::u16string, DWORD>>{{u"IPC$", STYPE_IPC | STYPE_SPECIAL}}), List());
  ASSERT_EQ(NERR_Success, Add(u"Docs", folder_));
  ASSERT_EQ(NERR_Success, Add(u"Other", folder_ + u"/"));
  EXPECT_EQ((std::vector<std::pair<std::u16string, DWORD>>{
                {u"IPC$", STYPE_IPC | STYPE_SPECIAL}, {u"Docs", STYPE_DISKTREE}, {u"Other", STYPE_DISKTREE}}),
            List());

  LPBYTE buffer = nullptr;
  ASSERT_EQ(NERR_Success, NetShareGetInfo(nullptr, u"DOCS", 2, &buffer));  // names compare without case
  const auto* info = reinterpret_cast<const SHARE_INFO_2*>(buffer);
  EXPECT_EQ(u"Docs", std::u16string(info->shi2_netname));
  EXPECT_EQ(folder_, std::u16string(info->shi2_path));
  EXPECT_EQ(u"remark", std::u16string(info->shi2_remark));
  EXPECT_EQ(SHI_USES_UNLIMITED, info->shi2_max_uses);
  NetApiBufferFree(buffer);

  ASSERT_EQ(NERR_Success, NetShareDel(nullptr, u"docs", 0));
  EXPECT_EQ(static_cast<DWORD>(NERR_NetNameNotFound), NetShareGetInfo(nullptr, u"Docs", 2, &buffer));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(static_cast<DWORD>(NERR_NetNameNotFound), NetShareDel(nullptr, u"Docs", 0));
  EXPECT_EQ(2u, List().size());
}

TEST_F(SharesTest, BadSharesAreRefusedAndNothingIsStored) {
  ASSERT_EQ(NERR_Success, Add(u"Taken", folder_));
  const std::u16string tooLong(81, u'n');
  const struct Case {
    const char* what;
    const char16_t* name;
    std::u16string path;
    DWORD type;
    DWORD expected;
  } cases[] = {
      {"duplicate", u"TAKEN", folder_, STYPE_DISKTREE, NERR_DuplicateShare},
      {"ipc", u"ipc$", folder_, STYPE_DISKTREE, NERR_DuplicateShare},
      {"empty name", u"", folder_, STYPE_DISKTREE, ERROR_INVALID_NAME},
      {"bad character", u"a/b", folder_, STYPE_DISKTREE, ERROR_INVALID_NAME},
      {"too long", tooLong.c_str(), folder_, STYPE_DISKTREE, ERROR_INVALID_NAME},
      {"missing folder", u"Gone", folder_ + u"/missing", STYPE_DISKTREE, NERR_UnknownDevDir},
      {"not a disk", u"Printer", folder_, 1, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Add(c.name, c.path, c.type));
  }
  EXPECT_EQ(2u, List().size());
  LPBYTE buffer = nullptr;
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_LEVEL), NetShareGetInfo(nullptr, u"Taken", 503, &buffer));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_NETPATH), NetShareGetInfo(u"\\\\ELSEWHERE", u"Taken", 1, &buffer));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), NetShareDel(nullptr, u"IPC$", 0));
}

// The access rights of a share come back from level 502 as the self-relative form of what was given, whatever
// form that was; a share without them has none, and a damaged descriptor is refused.
TEST_F(SharesTest, AccessRightsAreKeptSelfRelativeAndDamagedOnesRefused) {
  PSECURITY_DESCRIPTOR relative = nullptr;
  ULONG relativeSize = 0;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;0x1200A9;;;WD)(A;;GA;;;BA)",
                                                                   SDDL_REVISION_1, &relative, &relativeSize));
  SECURITY_DESCRIPTOR absolute{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(relative, &present, &dacl, &defaulted));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, dacl, FALSE));
  std::vector<BYTE> damaged(static_cast<const BYTE*>(relative), static_cast<const BYTE*>(relative) + relativeSize);
  damaged[0] = 9;  // no known revision

  const struct Case {
    const char* what;
    PSECURITY_DESCRIPTOR given;
    DWORD expected;
    bool kept;
  } cases[] = {
      {"self-relative", relative, NERR_Success, true},
      {"absolute", &absolute, NERR_Success, true},
      {"none", nullptr, NERR_Success, false},
      {"damaged", damaged.data(), ERROR_INVALID_SECURITY_DESCR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SHARE_INFO_502 info{};
    info.shi502_netname = const_cast<LPWSTR>(u"Rights");
    info.shi502_path = const_cast<LPWSTR>(folder_.c_str());
    info.shi502_max_uses = 4;
    info.shi502_security_descriptor = c.given;
    ASSERT_EQ(c.expected, NetShareAdd(nullptr, 502, reinterpret_cast<LPBYTE>(&info), nullptr));
    if (c.expected != NERR_Success) {
      EXPECT_EQ(1u, List().size());
      continue;
    }
    LPBYTE buffer = nullptr;
    ASSERT_EQ(NERR_Success, NetShareGetInfo(nullptr, u"rights", 502, &buffer));
    const auto* read = reinterpret_cast<const SHARE_INFO_502*>(buffer);
    EXPECT_EQ(folder_, std::u16string(read->shi502_path));
    EXPECT_EQ(4u, read->shi502_max_uses);
    if (c.kept) {
      ASSERT_NE(nullptr, read->shi502_security_descriptor);
      ASSERT_EQ(relativeSize, GetSecurityDescriptorLength(read->shi502_security_descriptor));
      EXPECT_EQ(0, memcmp(relative, read->shi502_security_descriptor, relativeSize));
    } else {
      EXPECT_EQ(nullptr, read->shi502_security_descriptor);
    }
    NetApiBufferFree(buffer);
    ASSERT_EQ(NERR_Success, NetShareDel(nullptr, u"Rights", 0));
  }
  LocalFree(relative);
}

// A service manager on the test's root while it lives.
class ManagerProcess {
 public:
  ManagerProcess() {
    unsetenv("NOTIFY_SOCKET");
    pid_ = fork();
    if (pid_ == 0) {
      execl(DIRECTORY_SERVICE_MANAGER, DIRECTORY_SERVICE_MANAGER, static_cast<char*>(nullptr));
      _exit(127);
    }
    // A bound against hangs, not a measured time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ManagerProcess() {
    if (scm_) CloseServiceHandle(scm_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Starts or stops the server service; the call's success.
  bool SetServer(bool running) {
    SC_HANDLE server = scm_ ? OpenServiceW(scm_, u"LanmanServer", SERVICE_ALL_ACCESS) : nullptr;
    SERVICE_STATUS status{};
    const bool done = server && (running ? StartServiceW(server, 0, nullptr)
                                         : ControlService(server, SERVICE_CONTROL_STOP, &status));
    if (server) CloseServiceHandle(server);
    return done;
  }

 private:
  pid_t pid_ = -1;
  SC_HANDLE scm_ = nullptr;
};

// While the server is stopped nothing is listed, read, added or removed, whether its manager runs or not; started
// again, the table is as it was.
TEST_F(SharesTest, EveryCallAnswersServerNotStartedWhileTheServerIsStopped) {
  ASSERT_EQ(NERR_Success, Add(u"Docs", folder_));
  const struct Case {
    const char* what;
    std::function<NET_API_STATUS()> call;
    DWORD started;  // the answer once the server runs again
  } cases[] = {
      {"list",
       [] {
         LPBYTE buffer = nullptr;
         DWORD read = 0, total = 0;
         const NET_API_STATUS status = NetShareEnum(nullptr, 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
         NetApiBufferFree(buffer);
         return status == NERR_Success && read != 2 ? ERROR_INVALID_DATA : status;
       },
       NERR_Success},
      {"read",
       [] {
         LPBYTE buffer = nullptr;
         const NET_API_STATUS status = NetShareGetInfo(nullptr, u"Docs", 502, &buffer);
         NetApiBufferFree(buffer);
         return status;
       },
       NERR_Success},
      {"read IPC$",
       [] {
         LPBYTE buffer = nullptr;
         const NET_API_STATUS status = NetShareGetInfo(nullptr, u"IPC$", 1, &buffer);
         NetApiBufferFree(buffer);
         return status;
       },
       NERR_Success},
      {"add", [this] { return Add(u"New", folder_); }, NERR_Success},
      {"remove", [] { return NetShareDel(nullptr, u"Docs", 0); }, NERR_Success},
      {"server information",
       [] {
         LPBYTE buffer = nullptr;
         const NET_API_STATUS status = NetServerGetInfo(nullptr, 101, &buffer);
         NetApiBufferFree(buffer);
         return status;
       },
       NERR_Success},
      // Found by name, as callers that do without it when it is missing find it.
      {"name check", [] { return ValidateByName(u"Good", 9); }, NERR_Success},
      {"name check, bad name", [] { return ValidateByName(u"a*b", 9); }, ERROR_INVALID_NAME},
  };
  auto expectAll = [&](const char* phase, bool started) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(phase) + ": " + c.what);
      EXPECT_EQ(started ? c.started : NERR_ServerNotStarted, c.call());
    }
  };
  {
    ManagerProcess manager;
    ASSERT_TRUE(manager.SetServer(false)) << GetLastError();
    expectAll("stopped", false);
  }
  expectAll("stopped, no manager", false);
  ManagerProcess manager;
  ASSERT_TRUE(manager.SetServer(true)) << GetLastError();
  expectAll("started again", true);
  EXPECT_EQ((std::vector<std::pair<std::u16string, DWORD>>{{u"IPC$", STYPE_IPC | STYPE_SPECIAL},
                                                           {u"New", STYPE_DISKTREE}}),
            List());
}

}  // namespace
