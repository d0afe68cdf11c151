#include "worktemplate/KsWorkTemplateQueries.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>

namespace edm {

namespace {

constexpr ULONG kEqual = 1;

HRESULT Internal(CKSEDMBase& wrapper, const KsQuery& query, ComPtr<IKSInternalObjectQuery>& out) {
  return wrapper.Error().Ask(query.Get(), IID_IKSInternalObjectQuery, out.ReleaseAndGetAddressOf());
}

}  // namespace

HRESULT KsQueryOfObject(CKSEDMBase& wrapper, IUnknown* object, KsQuery& out) {
  out.Reset();
  ComPtr<IKSObject> persistent;
  HRESULT hr = wrapper.Error().Ask(object, IID_IKSObject, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = persistent->GetParentsQuery(&out);
  if (SUCCEEDED(hr) && !out) hr = E_UNEXPECTED;
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, persistent.Get()) : S_OK;
}

HRESULT KsStepDown(CKSEDMBase& wrapper, const KsQuery& set, REFGUID link, LONG flag, KsQuery& out) {
  KsQuery result;
  if (set) {
    HRESULT hr = set->Navigate1(link, flag, &result);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, set.Get());
  }
  out = result;
  return S_OK;
}

HRESULT KsStepUp(CKSEDMBase& wrapper, const KsQuery& set, REFGUID link, LONG flag, KsQuery& out) {
  KsQuery result;
  if (set) {
    HRESULT hr = set->Navigate2(link, flag, &result);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, set.Get());
  }
  out = result;
  return S_OK;
}

HRESULT KsUnite(CKSEDMBase& wrapper, const KsQuery& a, const KsQuery& b, KsQuery& out) {
  if (!a || !b) {
    KsQuery either = a ? a : b;
    out = either;
    return S_OK;
  }
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = Internal(wrapper, b, other);
  if (FAILED(hr)) return hr;
  KsQuery result;
  hr = a->Union(other.Get(), &result);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, a.Get());
  out = result;
  return S_OK;
}

HRESULT KsSubtract(CKSEDMBase& wrapper, const KsQuery& a, const KsQuery& b, KsQuery& out) {
  if (!a || !b) {
    KsQuery kept = a;
    out = kept;
    return S_OK;
  }
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = Internal(wrapper, b, other);
  if (FAILED(hr)) return hr;
  KsQuery result;
  hr = a->Subtract(other.Get(), &result);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, a.Get());
  out = result;
  return S_OK;
}

HRESULT KsIntersect(CKSEDMBase& wrapper, const KsQuery& a, const KsQuery& b, KsQuery& out) {
  if (!a || !b) {
    out.Reset();
    return S_OK;
  }
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = Internal(wrapper, b, other);
  if (FAILED(hr)) return hr;
  KsQuery result;
  hr = a->Intersect(other.Get(), &result);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, a.Get());
  out = result;
  return S_OK;
}

HRESULT KsFilterEqual(CKSEDMBase& wrapper, const KsQuery& set, const OLECHAR* path, const VARIANT& value, LONG flag,
                      KsQuery& out) {
  KsQuery result;
  if (set) {
    BStr text(path);
    if (!text.Get()) return wrapper.Error().Raise(E_OUTOFMEMORY);
    BSTR paths[] = {text.Get()};
    ULONG operators[] = {kEqual};
    VariantValue copy(value);
    VARIANT values[] = {copy.Get()};
    HRESULT hr = set->SelectByPaths(0, 1, paths, operators, values, flag, 0, &result);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, set.Get());
  }
  out = result;
  return S_OK;
}

HRESULT KsCountOf(CKSEDMBase& wrapper, const KsQuery& set, LONG* count) {
  *count = 0;
  if (!set) return S_OK;
  HRESULT hr = set->get_Count(count);
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, set.Get()) : S_OK;
}

HRESULT KsOpenModelObject(CKSEDMBase& wrapper, const OLECHAR* reference, REFIID iid, void** out) {
  *out = nullptr;
  if (!reference) return wrapper.Error().Raise(E_INVALIDARG);
  GUID id{};
  HRESULT hr = wrapper.GetSection()->IdFromString(reference, &id);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, wrapper.GetSection());
  ComPtr<IKSObject> object;
  hr = wrapper.GetSection()->OpenObject(id, &object);
  if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, wrapper.GetSection());
  ComPtr<IDispatch> typed;
  hr = object->GetTypedObject(&typed);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object.Get());
  return wrapper.Error().Ask(typed.Get(), iid, reinterpret_cast<IUnknown**>(out));
}

HRESULT KsLinkedObjects(CKSEDMBase& wrapper, IKSObject* object, REFGUID link, bool parents,
                        std::vector<ComPtr<IKSObject>>& out) {
  out.clear();
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = parents ? object->EnumParents(link, &links) : object->EnumChildren(link, &links);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object);
  std::vector<GUID> ids;
  while (links) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, links.Get());
    if (hr != S_OK || fetched != 1) break;
    if (record.linkKind == link) ids.push_back(parents ? record.parentId : record.childId);
  }
  for (const GUID& id : ids) {
    ComPtr<IKSObject> linked;
    hr = wrapper.GetSection()->OpenObject(id, &linked);
    if (SUCCEEDED(hr) && !linked) hr = E_UNEXPECTED;
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, wrapper.GetSection());
    out.push_back(linked);
  }
  return S_OK;
}

}  // namespace edm
