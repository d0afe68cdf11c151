// Field-path levels as the folder routines see them: a level wrapper with its icon and its values, and the typed
// wrapper of a new folder. May be included together with EngineQueryFakes.h (IKSTableViewWrite is declared once,
// by the engine's query header, which the table-view header imports).
#pragma once

#include "SchemaFakes.h"

#include <objsrv/KsomSchema_NotImpl.h>
#include <objsrv/KsomObjectFaces_NotImpl.h>
#include <objsrv/KsomTableView.h>

// A field-path level wrapper with its icon index and its values (column 1 of each row).
class FakeLevel final : public IKSComplexLookupListLevelNotImpl, public IKSTableView {
 public:
  FAKE_COUNTED
  FAKE_DISPATCH
  LONG icon = 0;
  std::vector<FakeValue> values;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSComplexLookupListLevel || iid == IID_IDispatch) {
      *out = static_cast<IKSComplexLookupListLevel*>(this);
    } else if (iid == IID_IKSTableView) {
      *out = static_cast<IKSTableView*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT get_RowCount(LONG* count) override { *count = static_cast<LONG>(values.size()); return S_OK; }
  HRESULT get_ColumnCount(LONG*) override { return E_NOTIMPL; }
  HRESULT GetValue(LONG row, LONG column, VARIANT* value) override {
    if (column != 1 || row < 0 || row >= static_cast<LONG>(values.size())) return E_INVALIDARG;
    return VariantCopy(value, &values[row].v);
  }
  HRESULT GetRowIdText(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetRowSecondIdText(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetRows(LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_CacheRows(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_CacheRows(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT get_IconIndex(LONG* out) override { *out = icon; return S_OK; }
};

// A typed wrapper that is bound below a parent.
class FakeChildWrapper final : public IDispatch, public IPersistKSObject2NotImpl {
 public:
  FAKE_COUNTED
  FAKE_DISPATCH
  std::vector<IUnknown*> boundTo;  // not counted
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IPersistKSObject2) *out = static_cast<IPersistKSObject2*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT InitializeParent(IUnknown* parent) override { boundTo.push_back(parent); return S_OK; }
};
