#include "CDSStateList.h"

#include "KsModuleServices.h"

#include <Base/WideString.h>

CDSStateList& CDSStateList::Process() {
  static CDSStateList* list = new CDSStateList;  // lives for the process
  return *list;
}

std::list<CDSStateList::Entry>::iterator CDSStateList::Find(const std::u16string& upperName) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name == upperName) return it;
  }
  return entries_.end();
}

void CDSStateList::Set(const std::u16string& name, LONG bits) {
  CWriterLock hold(KsGetModuleLocks().dataStoreState);
  const std::u16string key = CvToUpper(name);
  auto it = Find(key);
  if (it != entries_.end()) {
    it->flags |= bits;
  } else {
    entries_.push_back(Entry{key, bits});
  }
}

void CDSStateList::Clear(const std::u16string& name, LONG bits) {
  CWriterLock hold(KsGetModuleLocks().dataStoreState);
  auto it = Find(CvToUpper(name));
  if (it == entries_.end()) return;
  it->flags &= ~bits;
  if (it->flags == 0) entries_.erase(it);
}

LONG CDSStateList::Get(const std::u16string& name) {
  CReaderLock hold(KsGetModuleLocks().dataStoreState);
  auto it = Find(CvToUpper(name));
  return it == entries_.end() ? 0 : it->flags;
}

void CDSStateList::Remove(const std::u16string& name) {
  CWriterLock hold(KsGetModuleLocks().dataStoreState);
  auto it = Find(CvToUpper(name));
  if (it != entries_.end()) entries_.erase(it);
}
