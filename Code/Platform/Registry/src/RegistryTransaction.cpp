#include <Base/Boundary.h>
#include <Registry/RegistryTransaction.h>

#include "Hive.h"
#include "KeyTable.h"
#include "KeyView.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// One enlisted hive: its lock and its outer transaction, ended (rolled back unless committed) before the lock.
class HeldHive {
 public:
  explicit HeldHive(std::shared_ptr<Hive> hive) : hive_(std::move(hive)), lock_(hive_->mutex()) {
    txn_ = std::make_unique<Hive::Transaction>(*hive_, true);
    if (txn_->status() == ERROR_SUCCESS) hive_->setHeldOpen(true);
  }
  ~HeldHive() { End(); }
  HeldHive(const HeldHive&) = delete;
  HeldHive& operator=(const HeldHive&) = delete;

  const Hive* hive() const { return hive_.get(); }
  LONG status() const { return txn_->status(); }
  LONG Commit() {
    hive_->setHeldOpen(false);
    return txn_->Commit();
  }
  void End() {
    hive_->setHeldOpen(false);
    txn_.reset();
  }

 private:
  std::shared_ptr<Hive> hive_;
  std::unique_lock<std::recursive_mutex> lock_;
  std::unique_ptr<Hive::Transaction> txn_;
};

}  // namespace

struct RegistryTransaction::Held {
  std::vector<std::unique_ptr<HeldHive>> hives;

  bool Has(const Hive* hive) const {
    return std::any_of(hives.begin(), hives.end(), [&](const auto& h) { return h->hive() == hive; });
  }
  // Rolls back in the reverse order of enlisting.
  void Clear() {
    while (!hives.empty()) hives.pop_back();
  }
};

RegistryTransaction::RegistryTransaction() : held_(std::make_unique<Held>()) {}

RegistryTransaction::~RegistryTransaction() { held_->Clear(); }

LSTATUS RegistryTransaction::Enlist(HKEY key) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    std::shared_ptr<const KeyView> view;
    if (LONG status = KeyTable::Instance().Resolve(key, &view); status != ERROR_SUCCESS) return status;
    for (const KeyLocation& loc : view->locs) {
      if (loc.hive->readOnly() || held_->Has(loc.hive.get())) continue;
      auto held = std::make_unique<HeldHive>(loc.hive);
      if (held->status() != ERROR_SUCCESS) return held->status();
      held_->hives.push_back(std::move(held));
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LSTATUS RegistryTransaction::Commit() {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    LONG status = ERROR_SUCCESS;
    for (auto& held : held_->hives) {
      status = held->Commit();
      if (status != ERROR_SUCCESS) break;
    }
    held_->Clear();
    return status;
  });
}
