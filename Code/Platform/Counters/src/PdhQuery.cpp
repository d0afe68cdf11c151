#include "PdhQuery.h"

#include "CounterFile.h"

#include <Base/WideString.h>
#include <Security/AccountDirectory.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace {

std::mutex gMutex;
std::set<PdhQuery*>& Queries() {
  static auto* queries = new std::set<PdhQuery*>;
  return *queries;
}

bool Same(const std::u16string& a, const std::u16string& b) { return CvToUpper(a) == CvToUpper(b); }

// "[\\computer]\Object[(Instance)]\Counter" into its parts.
bool ParsePath(std::u16string path, std::u16string* object, std::u16string* instance, std::u16string* counter) {
  if (path.rfind(u"\\\\", 0) == 0) {
    const size_t end = path.find(u'\\', 2);
    if (end == std::u16string::npos || !cvsec::IsThisComputerName(path.substr(2, end - 2))) return false;
    path = path.substr(end);
  }
  if (path.empty() || path[0] != u'\\') return false;
  const size_t split = path.rfind(u'\\');
  if (split == 0) return false;
  std::u16string head = path.substr(1, split - 1);
  *counter = path.substr(split + 1);
  instance->clear();
  const size_t open = head.find(u'(');
  if (open != std::u16string::npos) {
    if (head.back() != u')') return false;
    *instance = head.substr(open + 1, head.size() - open - 2);
    head = head.substr(0, open);
  }
  *object = head;
  return !object->empty() && !counter->empty() && head.find(u'\\') == std::u16string::npos;
}

}  // namespace

PdhQuery* PdhQuery::Open() {
  std::lock_guard lock(gMutex);
  auto* query = new PdhQuery;
  Queries().insert(query);
  return query;
}

std::unique_lock<std::mutex> PdhQuery::Lock() { return std::unique_lock(gMutex); }

PdhQuery* PdhQuery::From(PDH_HQUERY handle) {
  auto* query = reinterpret_cast<PdhQuery*>(handle);
  return Queries().count(query) ? query : nullptr;
}

PdhQuery::Counter* PdhQuery::From(PDH_HCOUNTER handle) {
  auto* counter = reinterpret_cast<Counter*>(handle);
  for (PdhQuery* query : Queries()) {
    for (const auto& owned : query->counters_) {
      if (owned.get() == counter) return counter;
    }
  }
  return nullptr;
}

void PdhQuery::Close(PdhQuery* query) {
  Queries().erase(query);
  delete query;
}

PDH_STATUS PdhQuery::Add(const std::u16string& path, Counter** counter) {
  auto added = std::make_unique<Counter>();
  if (!ParsePath(path, &added->object, &added->instance, &added->name)) return PDH_CSTATUS_BAD_COUNTERNAME;
  added->query = this;
  *counter = added.get();
  counters_.push_back(std::move(added));
  return ERROR_SUCCESS;
}

void PdhQuery::Remove(Counter* counter) {
  counters_.erase(std::remove_if(counters_.begin(), counters_.end(),
                                 [counter](const auto& owned) { return owned.get() == counter; }),
                  counters_.end());
}

PDH_STATUS PdhQuery::Collect() {
  const std::vector<counters::Snapshot> snapshots = counters::ReadAll();
  bool any = false;
  for (const auto& counter : counters_) {
    counter->sample.clear();
    for (const auto& snapshot : snapshots) {
      if (!Same(snapshot.object, counter->object)) continue;
      if (counter->instance != u"*" && !Same(snapshot.instance, counter->instance)) continue;
      for (const auto& [name, value] : snapshot.values) {
        if (Same(name, counter->name)) counter->sample.emplace_back(snapshot.instance, value);
      }
    }
    std::sort(counter->sample.begin(), counter->sample.end());
    counter->sampled = !counter->sample.empty();
    any = any || counter->sampled;
  }
  return any ? ERROR_SUCCESS : PDH_NO_DATA;
}
