#include "QueryIds.h"

#include "QueryRunner.h"

#include <Com/ErrorInfo.h>

HRESULT QueryIds::Expand(StoreTransaction& txn, const GUID& id, std::vector<GUID>* out) {
  StoreItem row;
  HRESULT hr = txn.GetItem(id, &row);
  if (hr >= 0) {
    out->push_back(id);
    return S_OK;
  }
  if (hr != KSCI_E_NOOBJECT) return hr;
  SetErrorInfo(0, nullptr);
  std::vector<GUID> instances;
  hr = txn.ListItems(&id, &instances);
  if (hr < 0) return hr;
  if (instances.empty()) return S_FALSE;
  QueryRunner runner(txn, txn.Contexts(), false);
  hr = runner.ApplyReadFilter(&instances);
  if (hr < 0) return hr;
  out->insert(out->end(), instances.begin(), instances.end());
  return S_OK;
}

HRESULT QueryIds::Resolve(StoreTransaction& txn, const std::vector<GUID>& ids, std::vector<GUID>* out) {
  for (const GUID& id : ids) {
    HRESULT hr = Expand(txn, id, out);
    if (hr < 0) return hr;
    if (hr == S_FALSE) out->push_back(id);
  }
  return S_OK;
}
