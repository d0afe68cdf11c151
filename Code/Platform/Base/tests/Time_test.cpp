#include <Base/Errors.h>
#include <Base/Time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

uint64_t Value(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }
FILETIME Ft(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

void ExpectFields(const SYSTEMTIME& st, int y, int mo, int d, int h, int mi, int s, int ms) {
  EXPECT_EQ(st.wYear, y);
  EXPECT_EQ(st.wMonth, mo);
  EXPECT_EQ(st.wDay, d);
  EXPECT_EQ(st.wHour, h);
  EXPECT_EQ(st.wMinute, mi);
  EXPECT_EQ(st.wSecond, s);
  EXPECT_EQ(st.wMilliseconds, ms);
}

// Resets the clock hooks whatever the test does.
class ClockHooks : public ::testing::Test {
 protected:
  void TearDown() override {
    CvFreezeClockForTests(false);
    CvSetClockOffsetForTests(0);
  }
};

}  // namespace

TEST(Time, FileTimeAndSystemTimeAgreeAtKnownPoints) {
  struct Case {
    uint64_t fileTime;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {125911584000000000ull, {2000, 1, 6, 1, 0, 0, 0, 0}},
      {125962560000000000ull + 4 * 36000000000ull + 123 * 10000ull, {2000, 2, 2, 29, 4, 0, 0, 123}},
      {0x7FFFFFFFFFFFFFFFull - 0x7FFFFFFFFFFFFFFFull % 10000, {30828, 9, 4, 14, 2, 48, 5, 477}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileTime);
    SYSTEMTIME st{};
    FILETIME in = Ft(c.fileTime), out{};
    ASSERT_TRUE(FileTimeToSystemTime(&in, &st));
    ExpectFields(st, c.st.wYear, c.st.wMonth, c.st.wDay, c.st.wHour, c.st.wMinute, c.st.wSecond,
                 c.st.wMilliseconds);
    EXPECT_EQ(st.wDayOfWeek, c.st.wDayOfWeek);
    SYSTEMTIME anyWeekday = c.st;
    anyWeekday.wDayOfWeek = 9;  // ignored
    if (c.st.wYear > 30827) {  // the last year is readable, not writable
      EXPECT_FALSE(SystemTimeToFileTime(&anyWeekday, &out));
      continue;
    }
    ASSERT_TRUE(SystemTimeToFileTime(&anyWeekday, &out));
    EXPECT_EQ(Value(out), c.fileTime);
  }
}

TEST(Time, ConversionsRefuseOutOfRangeValues) {
  FILETIME big = Ft(uint64_t{1} << 63);
  SYSTEMTIME st{};
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&big, &st));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
      {2000, 1, 0, 0, 0, 0, 0, 0},   {2000, 4, 0, 31, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 60, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(testing::Message() << b.wYear << "-" << b.wMonth << "-" << b.wDay << " " << b.wHour << ":"
                                    << b.wMinute << ":" << b.wSecond << "." << b.wMilliseconds);
    FILETIME ft{};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&b, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(Time, DatesConvertExactlyAtKnownPoints) {
  struct Case {
    DATE date;
    SYSTEMTIME st;
  } cases[] = {
      {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
      {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
      {-1.75, {1899, 12, 5, 29, 18, 0, 0, 0}},
      {2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
      {61.0, {1900, 3, 4, 1, 0, 0, 0, 0}},
      {25569.0, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {36585.75, {2000, 2, 2, 29, 18, 0, 0, 0}},
      {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
      {2958465.0, {9999, 12, 5, 31, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME st{};
    ASSERT_TRUE(CvDateToSystemTime(c.date, &st));
    ExpectFields(st, c.st.wYear, c.st.wMonth, c.st.wDay, c.st.wHour, c.st.wMinute, c.st.wSecond,
                 c.st.wMilliseconds);
    EXPECT_EQ(st.wDayOfWeek, c.st.wDayOfWeek);
    DATE back = 0;
    ASSERT_TRUE(CvSystemTimeToDate(c.st, &back));
    EXPECT_EQ(back, c.date);
    FILETIME ft{};
    if (c.st.wYear >= 1601) {
      ASSERT_TRUE(CvDateToFileTime(c.date, &ft));
      ASSERT_TRUE(CvFileTimeToDate(ft, &back));
      EXPECT_EQ(back, c.date);
    } else {
      EXPECT_FALSE(CvDateToFileTime(c.date, &ft));
    }
  }
}

TEST(Time, DateOfFileTimeIsOneDivisionOfTheTickDifference) {
  DATE date = 0;
  ASSERT_TRUE(CvFileTimeToDate(Ft(116444736000000000ull + 1), &date));
  EXPECT_EQ(date, static_cast<double>(116444736000000000ll + 1 - 94353120000000000ll) / 864000000000.0);
  FILETIME ft{};
  ASSERT_TRUE(CvDateToFileTime(0.0, &ft));
  EXPECT_EQ(Value(ft), 94353120000000000ull);

  SYSTEMTIME last{9999, 12, 0, 31, 23, 59, 59, 999};
  ASSERT_TRUE(CvSystemTimeToDate(last, &date));
  SYSTEMTIME st{};
  ASSERT_TRUE(CvDateToSystemTime(date, &st));
  ExpectFields(st, 9999, 12, 31, 23, 59, 59, 999);
}

TEST(Time, DatesOutsideYears100To9999AreRefused) {
  const DATE bad[] = {-657435.0, -657434.5 - 1.0, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
  for (DATE d : bad) {
    SCOPED_TRACE(d);
    SYSTEMTIME st{};
    FILETIME ft{};
    EXPECT_FALSE(CvDateToSystemTime(d, &st));
    EXPECT_FALSE(CvDateToFileTime(d, &ft));
  }
  DATE date = 0;
  EXPECT_FALSE(CvSystemTimeToDate(SYSTEMTIME{99, 12, 0, 31, 0, 0, 0, 0}, &date));
  EXPECT_FALSE(CvFileTimeToDate(Ft(uint64_t{1} << 63), &date));
  SYSTEMTIME y10000{};
  y10000.wYear = 10000, y10000.wMonth = 1, y10000.wDay = 1;
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&y10000, &ft));
  EXPECT_FALSE(CvFileTimeToDate(ft, &date));
}

TEST_F(ClockHooks, ClocksAgreeAndFollowTheHooks) {
  LARGE_INTEGER freq{};
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 10000000);

  CvFreezeClockForTests(true);
  FILETIME a{}, b{};
  GetSystemTimePreciseAsFileTime(&a);
  LARGE_INTEGER c1{}, c2{};
  QueryPerformanceCounter(&c1);
  const ULONGLONG t1 = GetTickCount64();
  Sleep(2);
  GetSystemTimeAsFileTime(&b);
  EXPECT_EQ(Value(a), Value(b));
  QueryPerformanceCounter(&c2);
  EXPECT_EQ(c1.QuadPart, c2.QuadPart);

  const int64_t hour = 36000000000ll;
  CvSetClockOffsetForTests(hour);
  GetSystemTimeAsFileTime(&b);
  EXPECT_EQ(Value(b) - Value(a), static_cast<uint64_t>(hour));
  EXPECT_EQ(GetTickCount64() - t1, 3600000u);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(GetTickCount64()));

  CvFreezeClockForTests(false);
  CvSetClockOffsetForTests(0);
  GetSystemTimePreciseAsFileTime(&b);
  EXPECT_GE(Value(b), Value(a));
  EXPECT_LT(Value(b) - Value(a), static_cast<uint64_t>(hour));
  SYSTEMTIME st{};
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
}
