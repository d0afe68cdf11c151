#include <Ccl/Language.h>

#include <Base/Locale.h>

#include <atomic>

namespace {

std::atomic<LCID> g_currentLcid{0};  // 0 while no language is chosen

}  // namespace

LCID CcGetCurrentLcid() {
  LCID current = g_currentLcid.load(std::memory_order_relaxed);
  return current ? current : GetUserDefaultLCID();
}

void CcSetCurrentLcid(LCID locale) { g_currentLcid.store(locale, std::memory_order_relaxed); }
