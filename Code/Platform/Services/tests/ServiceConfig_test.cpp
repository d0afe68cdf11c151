// Creating, reading, changing and deleting service configurations through the manager.
#include "ServiceManagerFixture.h"

#include <vector>

namespace {

std::vector<BYTE> QueryConfig(SC_HANDLE service) {
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfigW(service, nullptr, 0, &needed));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  std::vector<BYTE> buffer(needed);
  EXPECT_FALSE(QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()), needed - 1,
                                   &needed));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_TRUE(QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()), needed,
                                  &needed))
      << GetLastError();
  return buffer;
}

}  // namespace

TEST_F(ServiceManagerFixture, ConfigurationRoundTripsAndChangesKeepWhatTheyDoNotName) {
  SC_HANDLE service = CreateServiceW(scm_, u"Vaulty", u"The Vault", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, u"/usr/bin/vaulty -x", nullptr,
                                     nullptr, u"One\0Two\0", nullptr, nullptr);
  ASSERT_NE(nullptr, service) << GetLastError();
  std::vector<BYTE> buffer = QueryConfig(service);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), config->dwStartType);
  EXPECT_EQ(u"/usr/bin/vaulty -x", std::u16string(config->lpBinaryPathName));
  EXPECT_EQ(u"The Vault", std::u16string(config->lpDisplayName));
  EXPECT_EQ(u"LocalSystem", std::u16string(config->lpServiceStartName));
  EXPECT_EQ(std::u16string(u"One\0Two\0\0", 9), std::u16string(config->lpDependencies, 9));

  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr))
      << GetLastError();
  buffer = QueryConfig(service);
  config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), config->dwStartType);
  EXPECT_EQ(u"/usr/bin/vaulty -x", std::u16string(config->lpBinaryPathName));
  EXPECT_EQ(u"The Vault", std::u16string(config->lpDisplayName));

  char16_t display[32];
  DWORD chars = 3;
  EXPECT_FALSE(GetServiceDisplayNameW(scm_, u"vaulty", display, &chars));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(9u, chars);
  chars = 32;
  ASSERT_TRUE(GetServiceDisplayNameW(scm_, u"vaulty", display, &chars));
  EXPECT_EQ(u"The Vault", std::u16string(display));

  SC_HANDLE again = CreateServiceW(scm_, u"VAULTY", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                   SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/true", nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
  EXPECT_EQ(nullptr, again);
  EXPECT_EQ(ERROR_SERVICE_EXISTS, GetLastError());

  ASSERT_TRUE(DeleteService(service));
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
  CloseServiceHandle(service);
  EXPECT_EQ(nullptr, Open(u"Vaulty"));
}

TEST_F(ServiceManagerFixture, ARunningServiceIsDeletedOnceItStops) {
  CreateTestService(u"Doomed", "normal");
  SC_HANDLE service = Open(u"Doomed");
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  WaitForState(u"Doomed", SERVICE_RUNNING);
  ASSERT_TRUE(DeleteService(service));
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(ERROR_SERVICE_MARKED_FOR_DELETE, GetLastError());
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  SC_HANDLE gone = nullptr;
  for (int i = 0; i < 6000 && (gone = Open(u"Doomed")); ++i) {
    CloseServiceHandle(gone);
    usleep(10000);
  }
  EXPECT_EQ(nullptr, gone);
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
  CloseServiceHandle(service);
}

TEST_F(ServiceManagerFixture, CreateRefusesConfigurationsItCannotRun) {
  struct Case {
    const char* what;
    const char16_t* name;
    DWORD type;
    DWORD start;
    const char16_t* path;
  } cases[] = {
      {"a driver", u"Drv", SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, u"/bin/true"},
      {"a boot start", u"Boot", SERVICE_WIN32_OWN_PROCESS, SERVICE_BOOT_START, u"/bin/true"},
      {"no command", u"Empty", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, u""},
      {"a path in the name", u"a\\b", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, u"/bin/true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nullptr, CreateServiceW(scm_, c.name, nullptr, SERVICE_ALL_ACCESS, c.type, c.start,
                                      SERVICE_ERROR_NORMAL, c.path, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  }
}
