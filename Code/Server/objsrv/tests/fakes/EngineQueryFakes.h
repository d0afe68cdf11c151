// The engine's result list of a query, as the object-model routines read it. May be included together with
// LevelFakes.h and the table-view header of this library.
#pragma once

#include "SchemaFakes.h"

#include <Engine/EngineQuery.h>

// An engine result list over fixed IDs; GetAt fails from failAt on.
class FakeEngineQuery final : public IKSEngineQuery {
 public:
  FAKE_COUNTED
  std::vector<GUID> ids;
  ULONG failAt = ~0u;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSEngineQuery) return E_NOINTERFACE;
    *out = static_cast<IKSEngineQuery*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Count(ULONG* count) override { *count = static_cast<ULONG>(ids.size()); return S_OK; }
  HRESULT GetAt(ULONG index, GUID* id) override {
    if (index >= failAt || index >= ids.size()) return E_INVALIDARG;
    *id = ids[index];
    return S_OK;
  }
  HRESULT StepLink(LONG, GUID*, LONG, LONG, LONG, GUID*, LONG, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Derive(LONG, LONG, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Select(LONG, LONG, BSTR*, ULONG*, VARIANT*, LONG, GUID*, LONG, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT FillTableView(LONG, BSTR*, LONG, GUID*, IKSTableViewWrite*, LONG, LONG, LONG, LONG, LONG, LONG, IUnknown*) override { return E_NOTIMPL; }
  HRESULT ReadValues(LONG, BSTR*, LONG, GUID*, LONG, LONG, IKSTableViewWrite*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT Intersect(IKSEngineQuery*, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Union(IKSEngineQuery*, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Subtract(IKSEngineQuery*, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Add(GUID*) override { return E_NOTIMPL; }
  HRESULT RemoveId(GUID*) override { return E_NOTIMPL; }
  HRESULT CreateEmpty(IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Contains(GUID*, LONG*) override { return E_NOTIMPL; }
  HRESULT LinkAllTo(GUID*, GUID*, LONG, LONG, LONG, GUID*, LONG) override { return E_NOTIMPL; }
  HRESULT UnlinkAllFrom(GUID*, GUID*, LONG, LONG, LONG, GUID*, LONG) override { return E_NOTIMPL; }
  HRESULT StepProperty(BSTR, LONG, GUID*, LONG, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT StepPropertyFrom(BSTR, LONG, IKSEngineQuery*, LONG, GUID*, LONG, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT ApplyPath(BSTR, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT EvaluatePath(BSTR, VARIANT, LONG, GUID*, IKSEngineQuery**, VARIANT*) override { return E_NOTIMPL; }
  HRESULT SelectInstances(GUID*, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT GetVersionSet(DATE, LONG, GUID*, IKSEngineQuery**) override { return E_NOTIMPL; }
  HRESULT Complete() override { return E_NOTIMPL; }
};
