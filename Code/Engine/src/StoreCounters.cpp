#include "StoreCounters.h"

#include <Base/Errors.h>
#include <Counters/CounterPublisher.h>

const std::u16string& StoreCounters::Object() {
  static const std::u16string object = u"TW Quarrystore";
  return object;
}

const std::vector<std::u16string>& StoreCounters::Names() {
  static const std::vector<std::u16string> names = {
      u"Snapshot",
      u"DB access - Logical Reads, compartments",
      u"DB access - Physical Writes, compartments",
      u"Snapshot - Physical Writes, KBytes",
      u"Page Cache - Updated compartments",
  };
  return names;
}

StoreCounters::StoreCounters(const std::u16string& instance) {
  std::u16string name = instance;
  for (char16_t& c : name)
    if (c == u'\\' || c == u'(' || c == u')' || c == u'/') c = u'_';
  if (CvCounterPublisher::Create(Object(), name, Names(), &publisher_) != ERROR_SUCCESS) publisher_.reset();
}

StoreCounters::~StoreCounters() = default;

void StoreCounters::Add(Counter counter, LONGLONG delta) {
  if (publisher_) publisher_->Add(counter, delta);
}
