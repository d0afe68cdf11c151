// CvRegGetChangeMark: the hives behind a predefined key and where each one's writes stand.
#include <Registry/RegistryChangeMark.h>

#include "Hive.h"
#include "HiveSet.h"
#include "KeyTable.h"
#include "KeyView.h"

#include <Base/Errors.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// The hives of an overridden key's view, at most one per location (a classes view reads two).
void HivesOfView(const KeyView& view, std::vector<std::shared_ptr<Hive>>* hives) {
  for (const KeyLocation& loc : view.locs) hives->push_back(loc.hive);
}

// An override of the key reads its own view; *override tells it from the key itself and from other overrides
// (which may read the very same hives).
LONG HivesOf(HKEY predefined, std::vector<std::shared_ptr<Hive>>* hives, uint64_t* override) {
  const int index = KeyTable::PredefinedIndex(predefined);
  if (index < 0 || index > 2) return ERROR_INVALID_HANDLE;
  if (std::shared_ptr<const KeyView> view = KeyTable::Instance().Overridden(predefined, override)) {
    if (view->usersRoot) return ERROR_INVALID_HANDLE;
    HivesOfView(*view, hives);
    return ERROR_SUCCESS;
  }
  LONG status = ERROR_SUCCESS;
  std::shared_ptr<HiveSet> set = HiveSet::Current(&status);
  if (!set) return status;
  return set->PredefinedHives(index, hives);
}

}  // namespace

LONG CvRegGetChangeMark(HKEY predefined, CvRegChangeMark* mark) {
  if (!mark) return ERROR_INVALID_HANDLE;
  *mark = CvRegChangeMark{};
  std::vector<std::shared_ptr<Hive>> hives;
  uint64_t override = 0;
  LONG status = HivesOf(predefined, &hives, &override);
  if (status != ERROR_SUCCESS) return status;
  if (hives.size() > static_cast<size_t>(CvRegChangeMark::kHives)) return ERROR_INVALID_HANDLE;
  CvRegChangeMark made;
  made.override = override;
  for (size_t i = 0; i < hives.size(); ++i) {
    std::lock_guard lock(hives[i]->mutex());
    if ((status = hives[i]->ChangeToken(&made.writes[i])) != ERROR_SUCCESS) return status;
    made.hive[i] = hives[i]->serial();
  }
  *mark = made;
  return ERROR_SUCCESS;
}
