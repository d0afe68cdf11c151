#include "KsClassFactsForgetting.h"

#include "CClassInheritanceInfo.h"
#include "CRoleBasedClassInfo.h"
#include "KsKeptDefinitions.h"
#include "KsKeptMetaChildren.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// What one section's open transaction forgot.
struct Forgotten {
  const void* section;
  std::vector<GUID> classes;
  bool everyInheritance = false;
};

std::mutex& PendingLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Forgotten>& Pending() {
  static std::vector<Forgotten> pending;
  return pending;
}

// The coordinator's section face, which is what its own objects and its transaction's end pass.
const void* SectionOf(IUnknown* coordinator) {
  if (!coordinator) return nullptr;
  ComPtr<IKSInternalSection> section;
  if (FAILED(coordinator->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&section)))) {
    return coordinator;
  }
  return section.Get();
}

// Set when a record could not be made (no memory): from then on nothing is kept, so nothing stale can be.
bool lostTrack = false;

// The record of section, made when it has none; null (and lostTrack set) without memory. Called under the lock.
Forgotten* RecordOf(const void* section) {
  auto& pending = Pending();
  for (Forgotten& record : pending) {
    if (record.section == section) return &record;
  }
  try {
    return &pending.emplace_back(Forgotten{section, {}, false});
  } catch (...) {
    lostTrack = true;
    return nullptr;
  }
}

// Remembering is done before the caches forget: a lookup that finishes after the forgetting finds the class
// pending and keeps nothing.
void Remember(IKSInternalSection* section, const GUID* classId) {
  const void* key = section;
  if (!key) return;
  std::lock_guard<std::mutex> guard(PendingLock());
  Forgotten* record = RecordOf(key);
  if (!record) return;
  if (!classId) {
    record->everyInheritance = true;
    return;
  }
  if (std::find(record->classes.begin(), record->classes.end(), *classId) != record->classes.end()) return;
  try {
    record->classes.push_back(*classId);
  } catch (...) {
    lostTrack = true;
  }
}

void ForgetNow(const GUID& classId) {
  KsForgetRoleBasedClassInfo(classId);
  KsForgetClassInheritanceInfo(classId);
}

}  // namespace

void KsForgetClassFacts(IKSInternalSection* section, REFGUID classId) {
  Remember(section, &classId);
  ForgetNow(classId);
}

void KsForgetEveryClassInheritance(IKSInternalSection* section) {
  Remember(section, nullptr);
  KsForgetEveryClassInheritanceInfo();
}

void KsForgetClassFactsOfAttribute(IKSInternalSection* section, IKSItem* item, const OLECHAR* name) {
  if (!item || !name) return;
  KsKeptDefinitions::ForgetOnName(section, item, name);
  if (CvIEquals(name, kKsStorageInheritanceStyle)) {
    KsForgetEveryClassInheritance(section);
    return;
  }
  if (!KsIsRoleBasedClassAttribute(name) && !CvIEquals(name, kKsClassInheritanceStyle)) return;
  GUID id{};
  if (SUCCEEDED(item->GetID(&id))) KsForgetClassFacts(section, id);
}

void KsForgetClassFactsOfLink(IKSInternalSection* section, IKSItem* parent, REFGUID role) {
  KsKeptDefinitions::ForgetOnLink(section, role);
  KsKeptMetaChildren::ForgetOnLink(section, parent);
  if (role != kKsClassesLink || !parent) return;
  GUID id{};
  if (SUCCEEDED(parent->GetID(&id))) KsForgetClassFacts(section, id);
}

void KsForgetClassFactsOfPurge(IKSInternalSection* section, LONG count, const GUID* ids) {
  for (LONG i = 0; ids && i < count; ++i) KsForgetClassFacts(section, ids[i]);
  KsForgetEveryClassInheritance(section);
}

void KsEndClassFactsTransaction(IKSInternalSection* section, IUnknown* coordinator) {
  const void* key = section;
  const void* handedTo = SectionOf(coordinator);
  Forgotten ended{nullptr, {}, false};
  {
    std::lock_guard<std::mutex> guard(PendingLock());
    auto& pending = Pending();
    auto found = std::find_if(pending.begin(), pending.end(), [&](const Forgotten& r) { return r.section == key; });
    if (found == pending.end()) return;
    ended = std::move(*found);
    pending.erase(found);
    if (Forgotten* record = handedTo && handedTo != key ? RecordOf(handedTo) : nullptr) {
      record->everyInheritance = record->everyInheritance || ended.everyInheritance;
      try {
        record->classes.insert(record->classes.end(), ended.classes.begin(), ended.classes.end());
      } catch (...) {
        lostTrack = true;
      }
    }
  }
  for (const GUID& classId : ended.classes) ForgetNow(classId);
  if (ended.everyInheritance) KsForgetEveryClassInheritanceInfo();
}

bool KsMayKeepClassFacts(IKSInternalSection* section, REFGUID classId, bool inheritance) {
  LONG present = 0;
  if (!section || FAILED(section->get_IsPresent(&present)) || !present) return false;
  std::lock_guard<std::mutex> guard(PendingLock());
  if (lostTrack) return false;
  for (const Forgotten& record : Pending()) {
    if (inheritance && record.everyInheritance) return false;
    if (std::find(record.classes.begin(), record.classes.end(), classId) != record.classes.end()) return false;
  }
  return true;
}
