// Shared by the event-log tests: a temporary state root, a captured syslog, source registration and
// shortcuts for reporting and reading.
#pragma once

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>
#include <gtest/gtest.h>

#include "SyslogSink.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

struct SyslogEntry {
  int priority;
  std::string identity;
  std::string line;
};

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Captured().clear();
    SyslogSink::SetHookForTests(&Capture);
  }
  void TearDown() override { SyslogSink::SetHookForTests(nullptr); }

  static std::vector<SyslogEntry>& Captured() {
    static std::vector<SyslogEntry> entries;
    return entries;
  }
  static std::vector<SyslogEntry> Syslog() {
    std::lock_guard<std::mutex> lock(CaptureLock());
    return Captured();
  }

  // The folder of the test program, where the build puts the test message module.
  static std::string ProgramFolder() {
    char path[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? n : 0);
    return exe.substr(0, exe.rfind('/'));
  }

  static void RegisterSource(const std::u16string& source, const std::u16string& messageFiles) {
    std::u16string path = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"EventMessageFile", 0, REG_EXPAND_SZ,
                                            reinterpret_cast<const BYTE*>(messageFiles.c_str()),
                                            static_cast<DWORD>((messageFiles.size() + 1) * sizeof(char16_t))));
    DWORD types = 7;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), 4));
    RegCloseKey(key);
  }

  // Reports through a fresh handle; the last error after a failure is in *error when given.
  static BOOL Report(const std::u16string& source, WORD type, DWORD id, std::vector<std::u16string> strings = {},
                     DWORD* error = nullptr) {
    HANDLE h = RegisterEventSourceW(nullptr, source.c_str());
    EXPECT_NE(nullptr, h);
    std::vector<LPCWSTR> pointers;
    for (const auto& s : strings) pointers.push_back(s.c_str());
    SetLastError(0);
    BOOL ok = ReportEventW(h, type, 0, id, nullptr, static_cast<WORD>(pointers.size()), 0,
                           pointers.empty() ? nullptr : pointers.data(), nullptr);
    if (error) *error = GetLastError();
    DeregisterEventSource(h);
    return ok;
  }

  static std::vector<CvEventRecord> Read(const CvEventFilter& filter = {}) {
    std::vector<CvEventRecord> records;
    EXPECT_EQ(ERROR_SUCCESS, CvReadEventLog(filter, &records));
    return records;
  }

  CvTempStateRoot root_;

 private:
  static std::mutex& CaptureLock() {
    static std::mutex lock;
    return lock;
  }
  static void Capture(int priority, const std::string& identity, const std::string& line) {
    std::lock_guard<std::mutex> lock(CaptureLock());
    Captured().push_back({priority, identity, line});
  }
};
