// Performance counters: reading what processes publish (CounterPublisher.h) through the platform's query calls.
//
// A counter path is "\Object(Instance)\Counter", "\Object(*)\Counter" (every instance) or "\Object\Counter"
// (an object with one unnamed instance); "\\computer" before it must name this computer. Names compare
// case-insensitively; English names are the only names. Values are raw counts (no rates): a formatted value is
// the published value as LONG, double or LONGLONG. Publishers whose process has ended are not seen.
//
// Results are PDH_STATUS codes: ERROR_SUCCESS; PDH_INVALID_HANDLE for a closed or unknown handle;
// PDH_INVALID_ARGUMENT for a null out pointer or a format without a type; PDH_CSTATUS_BAD_COUNTERNAME for a path
// that does not parse; PDH_MORE_DATA when a buffer is too small (the size is returned);
// PDH_NO_DATA when no publisher of the counter's object and instance runs at the last collection.
#pragma once

#include <Base/Errors.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using PDH_STATUS = LONG;
// PDH_NO_DATA, PDH_CSTATUS_NO_OBJECT and PDH_CSTATUS_NO_COUNTER come with Base's codes.
using PDH_HQUERY = struct PDH_HQUERY__*;
using PDH_HCOUNTER = struct PDH_HCOUNTER__*;

constexpr PDH_STATUS PDH_CSTATUS_VALID_DATA = 0;
constexpr PDH_STATUS PDH_MORE_DATA = static_cast<PDH_STATUS>(0x800007D2);
constexpr PDH_STATUS PDH_INVALID_HANDLE = static_cast<PDH_STATUS>(0xC0000BBC);
constexpr PDH_STATUS PDH_INVALID_ARGUMENT = static_cast<PDH_STATUS>(0xC0000BBD);
constexpr PDH_STATUS PDH_CSTATUS_BAD_COUNTERNAME = static_cast<PDH_STATUS>(0xC0000BC0);

constexpr DWORD PDH_FMT_LONG = 0x00000100;
constexpr DWORD PDH_FMT_DOUBLE = 0x00000200;
constexpr DWORD PDH_FMT_LARGE = 0x00000400;
constexpr DWORD PDH_FMT_NOSCALE = 0x00001000;
constexpr DWORD PDH_FMT_NOCAP100 = 0x00008000;

struct PDH_FMT_COUNTERVALUE {
  DWORD CStatus;
  union {
    LONG longValue;
    double doubleValue;
    LONGLONG largeValue;
    const char* AnsiStringValue;
    LPCWSTR WideStringValue;
  };
};
using PPDH_FMT_COUNTERVALUE = PDH_FMT_COUNTERVALUE*;

struct PDH_FMT_COUNTERVALUE_ITEM_W {
  LPWSTR szName;  // the instance's name, in the caller's buffer after the items
  PDH_FMT_COUNTERVALUE FmtValue;
};
using PPDH_FMT_COUNTERVALUE_ITEM_W = PDH_FMT_COUNTERVALUE_ITEM_W*;

// dataSource must be null (live data).
PDH_STATUS PdhOpenQueryW(LPCWSTR dataSource, DWORD_PTR userData, PDH_HQUERY* query);
// Counters need not be published yet: a counter of an object nobody publishes has no data until one does.
PDH_STATUS PdhAddEnglishCounterW(PDH_HQUERY query, LPCWSTR counterPath, DWORD_PTR userData, PDH_HCOUNTER* counter);
PDH_STATUS PdhAddCounterW(PDH_HQUERY query, LPCWSTR counterPath, DWORD_PTR userData, PDH_HCOUNTER* counter);
// Takes one sample of every counter of the query; PDH_NO_DATA when none of them has a publisher.
PDH_STATUS PdhCollectQueryData(PDH_HQUERY query);
// The last sample of a single-instance counter (the first instance for a wildcard).
PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, DWORD format, LPDWORD type,
                                       PPDH_FMT_COUNTERVALUE value);
// Every instance of the last sample. *bufferSize in bytes; too small (or a null buffer) gives PDH_MORE_DATA
// with the size needed and *itemCount.
PDH_STATUS PdhGetFormattedCounterArrayW(PDH_HCOUNTER counter, DWORD format, LPDWORD bufferSize, LPDWORD itemCount,
                                        PPDH_FMT_COUNTERVALUE_ITEM_W items);
PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER counter);
// Closes the query and its counters.
PDH_STATUS PdhCloseQuery(PDH_HQUERY query);

CV_END_EXPORTS
