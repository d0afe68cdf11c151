// CDSStateList: the process-wide state flags of the data stores, one 32-bit word per data store name (names
// compared after upper-casing). A word that falls to 0 is removed. Guarded by the module's data-store-state
// reader/writer lock: changes exclusive, reads shared.
#pragma once

#include <Base/Types.h>

#include <list>
#include <string>

class CDSStateList {
 public:
  static CDSStateList& Process();
  void Set(const std::u16string& name, LONG bits);
  void Clear(const std::u16string& name, LONG bits);
  LONG Get(const std::u16string& name);
  void Remove(const std::u16string& name);

 private:
  struct Entry {
    std::u16string name;  // upper case
    LONG flags;
  };
  std::list<Entry>::iterator Find(const std::u16string& upperName);
  std::list<Entry> entries_;
};
