#include "KsObjectOwnQuery.h"

#include "CKSError.h"
#include "CKSObject.h"
#include "CKSObjectQuery.h"

#include <objsrv/KsomErrors.h>

HRESULT KsObjectOwnQuery(CKSError& error, IUnknown* object, IKSObjectQuery** query, bool narrow) {
  if (!query) return error.Raise(E_INVALIDARG);
  *query = nullptr;
  CKSObject* persistent = object ? KsObjectOf(object) : nullptr;
  if (!persistent) return error.Raise(E_INVALIDARG);
  IKSItem* item = persistent->EffectiveItem();
  if (!item) return error.Raise(KSOM_E_OBJECTNOTLOADED);
  IKSInternalSection* section = persistent->GetSection();
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IUnknown> made;
  HRESULT hr = item->GetQuery(&made);
  ComPtr<IKSEngineQuery> engine;
  if (SUCCEEDED(hr)) hr = made ? made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&engine)) : E_FAIL;
  if (FAILED(hr)) {
    error.TakeOver(hr, item);
    return error.Raise(KSOM_E_CANNOTCREATEQUERY, 1);
  }
  const CKSSimpleContext& path = persistent->ContextPath();
  ComPtr<IKSInternalObjectQuery> created;
  hr = CKSObjectQuery::CreateInstance(object, section, engine.Get(), static_cast<ULONG>(path.GetLevelCount()),
                                      path.GetLevelIds(), narrow, &created);
  if (FAILED(hr)) return error.Raise(hr);
  *query = created.Detach();
  return S_OK;
}
