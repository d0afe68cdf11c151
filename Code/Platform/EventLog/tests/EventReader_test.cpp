#include "EventFixture.h"

#include <Base/Time.h>

#include <sys/wait.h>

#include <set>
#include <thread>

namespace {

constexpr int64_t kHour = 36000000000LL;  // in 100-ns ticks

ULONGLONG Now() {
  FILETIME t;
  GetSystemTimePreciseAsFileTime(&t);
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::vector<DWORD> Ids(const std::vector<CvEventRecord>& records) {
  std::vector<DWORD> ids;
  for (const auto& r : records) ids.push_back(r.eventId);
  return ids;
}

class EventReaderTest : public EventLogTest {
 protected:
  // Five records an hour apart (ids 1..5), from two sources with mixed types; start_ is the first one's hour.
  void SetUp() override {
    EventLogTest::SetUp();
    struct Event {
      const char16_t* source;
      WORD type;
    } events[] = {{u"Alpha", EVENTLOG_ERROR_TYPE},
                  {u"Beta", EVENTLOG_WARNING_TYPE},
                  {u"Alpha", EVENTLOG_INFORMATION_TYPE},
                  {u"Beta", EVENTLOG_ERROR_TYPE},
                  {u"Alpha", EVENTLOG_ERROR_TYPE}};
    start_ = Now();
    for (DWORD i = 0; i < 5; ++i) {
      CvSetClockOffsetForTests(i * kHour);
      ASSERT_TRUE(Report(events[i].source, events[i].type, 0x80000000 | (i + 1)));
    }
    CvSetClockOffsetForTests(0);
  }
  void TearDown() override {
    CvSetClockOffsetForTests(0);
    EventLogTest::TearDown();
  }
  DWORD Id(DWORD n) const { return 0x80000000 | n; }

  ULONGLONG start_ = 0;
};

TEST_F(EventReaderTest, FiltersAndOrder) {
  auto at = [&](int hours) { return start_ + hours * kHour; };
  struct Case {
    const char* name;
    CvEventFilter filter;
    std::vector<DWORD> ids;
  };
  const std::vector<Case> cases = {
      {"all, newest first", {}, {Id(5), Id(4), Id(3), Id(2), Id(1)}},
      {"all, oldest first", {.newestFirst = false}, {Id(1), Id(2), Id(3), Id(4), Id(5)}},
      {"source, any case", {.source = u"ALPHA"}, {Id(5), Id(3), Id(1)}},
      {"event id (full 32 bits)", {.eventId = Id(2)}, {Id(2)}},
      {"low word alone is another id", {.eventId = 2}, {}},
      {"type", {.type = EVENTLOG_ERROR_TYPE, .newestFirst = false}, {Id(1), Id(4), Id(5)}},
      {"source and type", {.source = u"Beta", .type = EVENTLOG_ERROR_TYPE}, {Id(4)}},
      {"from (inclusive of later records)", {.fromUtc = at(3) - kHour / 2}, {Id(5), Id(4)}},
      {"until", {.toUtc = at(1) + kHour / 2}, {Id(2), Id(1)}},
      {"range", {.fromUtc = at(1) - kHour / 2, .toUtc = at(2) + kHour / 2}, {Id(3), Id(2)}},
      {"empty range", {.fromUtc = at(10)}, {}},
      {"limit keeps the newest", {.maxRecords = 2}, {Id(5), Id(4)}},
      {"limit keeps the oldest", {.newestFirst = false, .maxRecords = 2}, {Id(1), Id(2)}},
      {"unknown source", {.source = u"Gamma"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ids, Ids(Read(c.filter)));
  }
}

TEST_F(EventReaderTest, RecordNumbersAscendAndTimesFollowTheClock) {
  std::vector<CvEventRecord> records = Read({.newestFirst = false});
  ASSERT_EQ(5u, records.size());
  for (size_t i = 1; i < records.size(); ++i) {
    EXPECT_LT(records[i - 1].recordNumber, records[i].recordNumber);
    EXPECT_GE(records[i].timeUtc - records[i - 1].timeUtc, static_cast<ULONGLONG>(kHour));
  }
}

// Two threads of this process and a second process append at the same time; nothing is lost or mixed up.
TEST_F(EventLogTest, ThreadsAndProcessesReportAtOnce) {
  constexpr int kPerWriter = 40;
  auto writer = [](const char16_t* source) {
    HANDLE h = RegisterEventSourceW(nullptr, source);
    bool ok = h != nullptr;
    for (int i = 0; ok && i < kPerWriter; ++i) {
      std::u16string n = Utf8ToWide(std::to_string(i));
      LPCWSTR strings[] = {n.c_str()};
      ok = ReportEventW(h, EVENTLOG_INFORMATION_TYPE, 0, 100, nullptr, 1, 0, strings, nullptr) != FALSE;
    }
    DeregisterEventSource(h);
    return ok;
  };
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) _exit(writer(u"Process") ? 0 : 1);
  bool ok1 = false, ok2 = false;
  std::thread t1([&] { ok1 = writer(u"Thread1"); });
  std::thread t2([&] { ok2 = writer(u"Thread2"); });
  t1.join();
  t2.join();
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);

  std::set<ULONGLONG> numbers;
  for (const char16_t* source : {u"Thread1", u"Thread2", u"Process"}) {
    SCOPED_TRACE(WideToUtf8(source));
    std::vector<CvEventRecord> records;
    ASSERT_EQ(ERROR_SUCCESS, CvReadEventLog({.source = source, .newestFirst = false}, &records));
    ASSERT_EQ(static_cast<size_t>(kPerWriter), records.size());
    for (int i = 0; i < kPerWriter; ++i) {
      ASSERT_EQ(1u, records[i].strings.size());
      EXPECT_EQ(Utf8ToWide(std::to_string(i)), records[i].strings[0]);
      numbers.insert(records[i].recordNumber);
    }
  }
  EXPECT_EQ(3u * kPerWriter, numbers.size());
}

}  // namespace
