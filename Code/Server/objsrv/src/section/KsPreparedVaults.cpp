#include "KsPreparedVaults.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct PreparedVault {
  uint64_t mark;
  GUID sectionId;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<PreparedVault>& Vaults() {
  static std::vector<PreparedVault> vaults;
  return vaults;
}

}  // namespace

bool KsPreparedVaults::IsPrepared(uint64_t mark, REFGUID sectionId) {
  if (mark == 0) return false;
  std::lock_guard<std::mutex> hold(Lock());
  const auto& vaults = Vaults();
  return std::any_of(vaults.begin(), vaults.end(),
                     [&](const PreparedVault& v) { return v.mark == mark && v.sectionId == sectionId; });
}

void KsPreparedVaults::RememberPrepared(uint64_t mark, REFGUID sectionId) {
  if (mark == 0) return;
  std::lock_guard<std::mutex> hold(Lock());
  auto& vaults = Vaults();
  vaults.erase(std::remove_if(vaults.begin(), vaults.end(),
                              [&](const PreparedVault& v) { return v.sectionId == sectionId; }),
               vaults.end());
  try {
    vaults.push_back({mark, sectionId});
  } catch (...) {
  }
}
