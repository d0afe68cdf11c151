// Calendar arithmetic on days since 1970-01-01 (proleptic Gregorian), for the trigger rules.
#pragma once

#include <cstdint>

struct CivilDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(int64_t days);
// 0 = Sunday.
int WeekdayOfDays(int64_t days);
int DaysInMonth(int year, int month);
bool IsRealDate(int year, int month, int day);
