#include "VersionSetBuilder.h"

#include <Com/ErrorInfo.h>
#include <Engine/EngineLinks.h>

namespace {

HRESULT BuildOne(StoreTransaction& txn, const GUID& member, Moment date, const StorePath& path, GUID* version) {
  StoreItem row;
  HRESULT hr = txn.GetItem(member, &row);
  if (hr < 0) return hr;
  std::vector<StoreAttribute> values;
  // Now (or later): the transaction's own view, which also holds commits stamped a little ahead of the clock;
  // before: the rows valid then.
  hr = txn.ListAttributes(member, path, date == 0 || date >= txn.BaseMoment() ? 0 : date, &values);
  if (hr < 0) return hr;
  hr = txn.GetStore().NewId(version);
  if (hr >= 0) hr = txn.CreateItem(*version, row.classId);
  for (size_t i = 0; hr >= 0 && i < values.size(); ++i) {
    hr = txn.WriteAttribute(*version, values[i].name, values[i].mode, {}, values[i].value);
  }
  if (hr < 0) return hr;
  StoreLink link;
  link.key = StoreLinkKey{member, *version, GUID_NULL, kKsVersionLink};
  link.level = path.empty() ? GUID_NULL : path.back();
  link.createdContext = link.level;
  link.created = date == 0 ? txn.BaseMoment() : date;
  link.word = 0xFFFF;
  return txn.AddLinkRecord(link);
}

}  // namespace

HRESULT VersionSetBuilder::Build(StoreTransaction& txn, const std::vector<GUID>& members, Moment date,
                                 const StorePath& path, std::vector<GUID>* versions) {
  if (txn.IsHistory()) {
    return CvSetErrorInfo(E_ACCESSDENIED, u"Engine", u"A transaction at a past moment cannot make versions.");
  }
  versions->clear();
  for (const GUID& member : members) {
    GUID version{};
    HRESULT hr = BuildOne(txn, member, date, path, &version);
    if (hr < 0) return hr;
    versions->push_back(version);
  }
  return S_OK;
}
