#include "edm/KsNowAsDate.h"

#include <Base/Time.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace edm {

namespace {

// FILETIME of 1899-12-30 (day 0 of an OLE DATE) and the FILETIME units of a day.
constexpr double kDateEpoch = 94353120000000000.0;
constexpr double kUnitsPerDay = 864000000000.0;
// A clock set back by more than this is followed at once rather than waited for.
constexpr double kMaxStepBack = 1.0 / 86400.0;

std::atomic<uint64_t> g_last{0};  // bits of the last DATE handed out (0: none yet)

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double Value(uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

DATE SystemNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (static_cast<double>(units) - kDateEpoch) / kUnitsPerDay;
}

}  // namespace

DATE KsNowAsDate() {
  const DATE now = SystemNow();
  uint64_t last = g_last.load();
  for (;;) {
    const double previous = Value(last);
    DATE result = now;
    if (last && now <= previous && previous - now < kMaxStepBack) result = std::nextafter(previous, 1e300);
    if (g_last.compare_exchange_weak(last, Bits(result))) return result;
  }
}

}  // namespace edm
