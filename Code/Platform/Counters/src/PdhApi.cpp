// The exported query calls of Pdh.h over PdhQuery.
#include <Counters/Pdh.h>

#include "PdhQuery.h"

#include <Base/Boundary.h>

#include <cstring>

namespace {

constexpr DWORD kFormats = PDH_FMT_LONG | PDH_FMT_DOUBLE | PDH_FMT_LARGE;

bool ValidFormat(DWORD format) {
  const DWORD type = format & kFormats;
  return type == PDH_FMT_LONG || type == PDH_FMT_DOUBLE || type == PDH_FMT_LARGE;
}

PDH_FMT_COUNTERVALUE Format(LONGLONG value, DWORD format) {
  PDH_FMT_COUNTERVALUE formatted{};
  formatted.CStatus = PDH_CSTATUS_VALID_DATA;
  if (format & PDH_FMT_LONG) {
    formatted.longValue = static_cast<LONG>(value);
  } else if (format & PDH_FMT_DOUBLE) {
    formatted.doubleValue = static_cast<double>(value);
  } else {
    formatted.largeValue = value;
  }
  return formatted;
}

template <class Body>
PDH_STATUS Boundary(Body&& body) {
  return CvErrorCodeBoundary(static_cast<DWORD>(PDH_INVALID_ARGUMENT), body);
}

PDH_STATUS AddCounter(PDH_HQUERY query, LPCWSTR path, PDH_HCOUNTER* counter) {
  return Boundary([&]() -> PDH_STATUS {
    if (!path || !counter) return PDH_INVALID_ARGUMENT;
    auto lock = PdhQuery::Lock();
    PdhQuery* owner = PdhQuery::From(query);
    if (!owner) return PDH_INVALID_HANDLE;
    PdhQuery::Counter* added = nullptr;
    const PDH_STATUS status = owner->Add(path, &added);
    if (status == ERROR_SUCCESS) *counter = reinterpret_cast<PDH_HCOUNTER>(added);
    return status;
  });
}

}  // namespace

PDH_STATUS PdhOpenQueryW(LPCWSTR dataSource, DWORD_PTR, PDH_HQUERY* query) {
  return Boundary([&]() -> PDH_STATUS {
    if (!query || (dataSource && *dataSource)) return PDH_INVALID_ARGUMENT;
    *query = reinterpret_cast<PDH_HQUERY>(PdhQuery::Open());
    return ERROR_SUCCESS;
  });
}

PDH_STATUS PdhAddEnglishCounterW(PDH_HQUERY query, LPCWSTR counterPath, DWORD_PTR, PDH_HCOUNTER* counter) {
  return AddCounter(query, counterPath, counter);
}

PDH_STATUS PdhAddCounterW(PDH_HQUERY query, LPCWSTR counterPath, DWORD_PTR, PDH_HCOUNTER* counter) {
  return AddCounter(query, counterPath, counter);
}

PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) {
  return Boundary([&]() -> PDH_STATUS {
    auto lock = PdhQuery::Lock();
    PdhQuery* owner = PdhQuery::From(query);
    return owner ? owner->Collect() : PDH_INVALID_HANDLE;
  });
}

PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, DWORD format, LPDWORD type,
                                       PPDH_FMT_COUNTERVALUE value) {
  return Boundary([&]() -> PDH_STATUS {
    if (!value || !ValidFormat(format)) return PDH_INVALID_ARGUMENT;
    auto lock = PdhQuery::Lock();
    PdhQuery::Counter* found = PdhQuery::From(counter);
    if (!found) return PDH_INVALID_HANDLE;
    if (type) *type = 0;
    if (!found->sampled) {
      value->CStatus = static_cast<DWORD>(PDH_CSTATUS_NO_OBJECT);
      return PDH_NO_DATA;
    }
    *value = Format(found->sample.front().second, format);
    return ERROR_SUCCESS;
  });
}

PDH_STATUS PdhGetFormattedCounterArrayW(PDH_HCOUNTER counter, DWORD format, LPDWORD bufferSize, LPDWORD itemCount,
                                        PPDH_FMT_COUNTERVALUE_ITEM_W items) {
  return Boundary([&]() -> PDH_STATUS {
    if (!bufferSize || !itemCount || !ValidFormat(format)) return PDH_INVALID_ARGUMENT;
    auto lock = PdhQuery::Lock();
    PdhQuery::Counter* found = PdhQuery::From(counter);
    if (!found) return PDH_INVALID_HANDLE;
    if (!found->sampled) return PDH_NO_DATA;
    size_t needed = found->sample.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_W);
    for (const auto& [instance, value] : found->sample) needed += (instance.size() + 1) * sizeof(char16_t);
    const DWORD given = *bufferSize;
    *bufferSize = static_cast<DWORD>(needed);
    *itemCount = static_cast<DWORD>(found->sample.size());
    if (!items || given < needed) return PDH_MORE_DATA;
    auto* text = reinterpret_cast<char16_t*>(items + found->sample.size());
    for (size_t i = 0; i < found->sample.size(); ++i) {
      const std::u16string& instance = found->sample[i].first;
      std::memcpy(text, instance.c_str(), (instance.size() + 1) * sizeof(char16_t));
      items[i].szName = text;
      items[i].FmtValue = Format(found->sample[i].second, format);
      text += instance.size() + 1;
    }
    return ERROR_SUCCESS;
  });
}

PDH_STATUS PdhRemoveCounter(PDH_HCOUNTER counter) {
  return Boundary([&]() -> PDH_STATUS {
    auto lock = PdhQuery::Lock();
    PdhQuery::Counter* found = PdhQuery::From(counter);
    if (!found) return PDH_INVALID_HANDLE;
    found->query->Remove(found);
    return ERROR_SUCCESS;
  });
}

PDH_STATUS PdhCloseQuery(PDH_HQUERY query) {
  return Boundary([&]() -> PDH_STATUS {
    auto lock = PdhQuery::Lock();
    PdhQuery* owner = PdhQuery::From(query);
    if (!owner) return PDH_INVALID_HANDLE;
    PdhQuery::Close(owner);
    return ERROR_SUCCESS;
  });
}
