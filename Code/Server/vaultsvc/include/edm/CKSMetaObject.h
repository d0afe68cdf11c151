// CKSMetaObject: the base of the model classes that wrap an object of the meta store (a role-based security
// definition, a work-area template ...). Beside the model base it keeps the meta class ID of the kind of object it
// wraps, the section's extended face and a table of link entries: for each link class whose items the object can
// host, the interface the items are handed out under, the string id of their property-set name and the event sink
// the model class records for it.
//
// The table is installed once and lives as long as the object; the sinks recorded in it are released with it.
// Never created on its own: a model class derives from it. Threads: the object's apartment only.
#pragma once

#include "CKSEDMBase.h"

#include <Com/ComPtr.h>

#include <vector>

namespace edm {

// One entry of a link table as a model class declares it (the pointed-to IDs are static data).
struct KsLinkEntry {
  LONG kind;                  // 1 in every table of this program
  const GUID* linkClass;      // the link class
  const GUID* secondId;       // all zero in every table of this program
  const IID* itemIid;         // the interface the linked items are handed out under
  LONG propertySetNameId;     // string id of the items' property-set name, 0 for none
};

class CKSMetaObject : public CKSEDMBase {
 public:
  // A table holds at most this many entries (more is a model class's mistake, refused with E_INVALIDARG).
  static constexpr LONG kMaxLinkEntries = 64;

  // Binds as the model base does; then keeps the bound section's extended face. A failed query is taken over and
  // returned while the object stays bound.
  virtual HRESULT InitPersist(IUnknown* section, IUnknown* object);
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override { return InitPersist(section, object); }

  // Installs a copy of the count entries (no sinks yet). E_UNEXPECTED raised when a table is installed already;
  // E_INVALIDARG raised for a negative count, more than kMaxLinkEntries, or entries null with a count.
  HRESULT SetExtensionTable(LONG count, const KsLinkEntry* entries);

  bool HasExtensionTable() const { return tableInstalled_; }
  LONG LinkEntryCount() const { return static_cast<LONG>(entries_.size()); }
  // The entry at index (null past the end).
  const KsLinkEntry* LinkEntry(LONG index) const;
  // The sink recorded for the entry at index (not counted), or null.
  IUnknown* LinkEntrySink(LONG index) const;
  // Records sink (counted; null clears) for the entry at index. E_INVALIDARG raised past the end.
  HRESULT SetLinkEntrySink(LONG index, IUnknown* sink);

  const GUID& MetaClassId() const { return metaClassId_; }
  IKSExtendedSection* ExtendedSection() const { return extendedSection_.Get(); }

 protected:
  CKSMetaObject(LONG propertySetId, IUnknown* module, REFGUID metaClassId);
  ~CKSMetaObject() override;

 private:
  struct Entry {
    KsLinkEntry link;
    ComPtr<IUnknown> sink;
  };

  GUID metaClassId_;
  ComPtr<IKSExtendedSection> extendedSection_;
  std::vector<Entry> entries_;
  bool tableInstalled_ = false;
};

}  // namespace edm
