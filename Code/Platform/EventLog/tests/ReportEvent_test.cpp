#include "EventFixture.h"

#include <Base/Time.h>

#include <sys/stat.h>
#include <syslog.h>

namespace {

class ReportEventTest : public EventLogTest {
 protected:
  void SetUp() override {
    EventLogTest::SetUp();
    setenv("CV_EVT_TEST_DIR", ProgramFolder().c_str(), 1);
    // The first file does not exist; the second is found after expanding the environment.
    RegisterSource(u"TestSource", u"missing-messages.dll ; %CV_EVT_TEST_DIR%/CvEvtTest.so");
  }
  void TearDown() override {
    unsetenv("CV_EVT_TEST_DIR");
    EventLogTest::TearDown();
  }
};

TEST_F(ReportEventTest, RecordKeepsEveryFieldAndTheRenderedText) {
  BYTE sid[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};  // S-1-5-32-544
  BYTE data[] = {0xDE, 0xAD, 0x00, 0xEF};
  LPCWSTR strings[] = {u"Main", u"disk \u00e9crite"};
  FILETIME before, after;
  GetSystemTimePreciseAsFileTime(&before);
  HANDLE h = RegisterEventSourceW(nullptr, u"TestSource");
  ASSERT_NE(nullptr, h);
  ASSERT_TRUE(ReportEventW(h, EVENTLOG_ERROR_TYPE, 7, 0xC0000100, sid, 2, sizeof data, strings, data));
  ASSERT_TRUE(DeregisterEventSource(h));
  GetSystemTimePreciseAsFileTime(&after);

  std::vector<CvEventRecord> records = Read();
  ASSERT_EQ(1u, records.size());
  const CvEventRecord& r = records[0];
  EXPECT_EQ(u"Application", r.logName);
  EXPECT_EQ(u"TestSource", r.source);
  EXPECT_EQ(EVENTLOG_ERROR_TYPE, r.type);
  EXPECT_EQ(7, r.category);
  EXPECT_EQ(0xC0000100u, r.eventId);
  auto ticks = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  EXPECT_GE(r.timeUtc, ticks(before));
  EXPECT_LE(r.timeUtc, ticks(after));
  EXPECT_FALSE(r.computer.empty());
  EXPECT_EQ(std::vector<BYTE>(sid, sid + sizeof sid), r.userSid);
  EXPECT_EQ(std::vector<BYTE>(data, data + sizeof data), r.data);
  EXPECT_EQ((std::vector<std::u16string>{u"Main", u"disk \u00e9crite"}), r.strings);
  EXPECT_EQ(u"The store Main failed: disk \u00e9crite.\r\n", r.text);
}

TEST_F(ReportEventTest, TextComesFromTheMessageFileElseTheFallback) {
  struct Case {
    const char* name;
    std::u16string source;
    DWORD id;
    std::vector<std::u16string> strings;
    std::u16string text;
  } cases[] = {
      {"inserts", u"TestSource", 0xC0000100, {u"A", u"B"}, u"The store A failed: B.\r\n"},
      {"no inserts", u"TestSource", 1000, {}, u"Service started.\r\n"},
      {"missing insert stays as written", u"TestSource", 0x80000102, {u"x", u"y"}, u"x and y and %3\r\n"},
      {"source case differs", u"testsource", 1000, {}, u"Service started.\r\n"},
      {"id not in the file", u"TestSource", 0x80000006, {u"a", u"b"}, u"Event 2147483654 of TestSource: a; b"},
      {"unregistered source", u"NoSuchSource", 0xC0000100, {u"one", u"two", u""},
       u"Event 3221225728 of NoSuchSource: one; two; "},
      {"unregistered, no strings", u"NoSuchSource", 5, {}, u"Event 5 of NoSuchSource: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Report(c.source, EVENTLOG_INFORMATION_TYPE, c.id, c.strings));
    CvEventFilter newest;
    newest.maxRecords = 1;
    std::vector<CvEventRecord> records = Read(newest);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(c.text, records[0].text);
    EXPECT_EQ(c.strings, records[0].strings);
  }
}

TEST_F(ReportEventTest, SyslogGetsTheTextAtTheTypesLevel) {
  struct Case {
    WORD type;
    int priority;
  } cases[] = {
      {EVENTLOG_SUCCESS, LOG_DAEMON | LOG_INFO},          {EVENTLOG_ERROR_TYPE, LOG_DAEMON | LOG_ERR},
      {EVENTLOG_WARNING_TYPE, LOG_DAEMON | LOG_WARNING},  {EVENTLOG_INFORMATION_TYPE, LOG_DAEMON | LOG_INFO},
      {EVENTLOG_AUDIT_SUCCESS, LOG_DAEMON | LOG_INFO},    {EVENTLOG_AUDIT_FAILURE, LOG_DAEMON | LOG_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Captured().clear();
    ASSERT_TRUE(Report(u"TestSource", c.type, 0xC0000100, {u"S", u"R"}));
    std::vector<SyslogEntry> sent = Syslog();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.priority, sent[0].priority);
    EXPECT_EQ("TestSource", sent[0].identity);
    EXPECT_EQ("The store S failed: R.", sent[0].line);
  }
}

TEST_F(ReportEventTest, BadArgumentsAreRefusedAndNothingIsStored) {
  HANDLE h = RegisterEventSourceW(nullptr, u"TestSource");
  ASSERT_NE(nullptr, h);
  LPCWSTR one[] = {u"x"};
  LPCWSTR withNull[] = {u"x", nullptr};
  BYTE badSid[] = {2, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0};
  BYTE byte = 0;
  struct Case {
    const char* name;
    HANDLE handle;
    WORD type;
    PSID sid;
    WORD count;
    LPCWSTR* strings;
    DWORD dataSize;
    void* data;
    DWORD error;
  } cases[] = {
      {"unknown handle", reinterpret_cast<HANDLE>(0x1234), EVENTLOG_ERROR_TYPE, nullptr, 0, nullptr, 0, nullptr,
       ERROR_INVALID_HANDLE},
      {"null handle", nullptr, EVENTLOG_ERROR_TYPE, nullptr, 0, nullptr, 0, nullptr, ERROR_INVALID_HANDLE},
      {"unknown type", h, 3, nullptr, 0, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"strings missing", h, EVENTLOG_ERROR_TYPE, nullptr, 1, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"null string", h, EVENTLOG_ERROR_TYPE, nullptr, 2, withNull, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"data missing", h, EVENTLOG_ERROR_TYPE, nullptr, 1, one, 4, nullptr, ERROR_INVALID_PARAMETER},
      {"invalid SID", h, EVENTLOG_ERROR_TYPE, badSid, 0, nullptr, 1, &byte, ERROR_INVALID_SID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(ReportEventW(c.handle, c.type, 0, 1, c.sid, c.count, c.dataSize, c.strings, c.data));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_TRUE(DeregisterEventSource(h));
  EXPECT_TRUE(Read().empty());
  EXPECT_TRUE(Syslog().empty());
}

TEST_F(ReportEventTest, SourceHandles) {
  WCHAR computer[64] = {};
  DWORD bytes = sizeof computer;
  ASSERT_EQ(ERROR_SUCCESS,
            RegGetValueW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                         u"ComputerName", RRF_RT_REG_SZ, nullptr, computer, &bytes));
  std::u16string uncName = u"\\\\" + std::u16string(computer);
  struct Case {
    const char* name;
    LPCWSTR server;
    LPCWSTR source;
    DWORD error;  // ERROR_SUCCESS: a handle
  } cases[] = {
      {"local, unregistered source", nullptr, u"Unregistered", ERROR_SUCCESS},
      {"empty server", u"", u"TestSource", ERROR_SUCCESS},
      {"this computer by name", computer, u"TestSource", ERROR_SUCCESS},
      {"this computer, UNC form", uncName.c_str(), u"TestSource", ERROR_SUCCESS},
      // Another computer is reached through the remote layer, which loads on demand and refuses a computer this
      // one holds no login for.
      {"another computer", u"\\\\no-such-computer-7", u"TestSource", ERROR_ACCESS_DENIED},
      {"null source", nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"empty source", nullptr, u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    HANDLE h = RegisterEventSourceW(c.server, c.source);
    if (c.error == ERROR_SUCCESS) {
      ASSERT_NE(nullptr, h);
      EXPECT_TRUE(DeregisterEventSource(h));
      SetLastError(0);
      EXPECT_FALSE(DeregisterEventSource(h));  // closed once only, and never valid again
      EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
      EXPECT_FALSE(ReportEventW(h, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
    } else {
      EXPECT_EQ(nullptr, h);
      EXPECT_EQ(c.error, GetLastError());
    }
  }
}

TEST_F(ReportEventTest, StoreFailureFailsTheReportButSyslogStillGetsIt) {
  // A folder where the database file should be: the store cannot open it.
  std::string dir;
  ASSERT_EQ(ERROR_SUCCESS, CvStateDir("eventlog", &dir));
  ASSERT_EQ(0, mkdir((dir + "/eventlog.db").c_str(), 0700));
  DWORD error = 0;
  EXPECT_FALSE(Report(u"TestSource", EVENTLOG_WARNING_TYPE, 1000, {}, &error));
  EXPECT_NE(ERROR_SUCCESS, error);
  ASSERT_EQ(1u, Syslog().size());
  EXPECT_EQ("Service started.", Syslog()[0].line);
}

}  // namespace
