// CKSObjectQuery's automation face: IDs arrive as registry texts (converted by the section), flags as
// VARIANT_BOOLs (any non-zero value is true), derived queries leave as DKSObjectQuery.
#include "CKSObjectQuery.h"

#include "KsPropertyArrays.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>

namespace {


// "Count" and "Item" of an automation collection, read by late binding (Item with a VT_I4 index from 0).
HRESULT ReadAutomationValues(CKSError& error, IDispatch* collection, std::vector<VariantValue>& values) {
  LPOLESTR names[2] = {const_cast<LPOLESTR>(u"Count"), const_cast<LPOLESTR>(u"Item")};
  DISPID ids[2] = {0, 0};
  HRESULT hr = collection->GetIDsOfNames(IID_NULL, &names[0], 1, 1024, &ids[0]);
  if (SUCCEEDED(hr)) hr = collection->GetIDsOfNames(IID_NULL, &names[1], 1, 1024, &ids[1]);
  if (FAILED(hr)) return error.TakeOver(hr, collection);
  DISPPARAMS none{};
  VariantValue count;
  hr = collection->Invoke(ids[0], IID_NULL, 1024, DISPATCH_METHOD, &none, count.Ptr(), nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = VariantChangeType(count.Ptr(), count.Ptr(), 0, VT_I4);
  if (FAILED(hr)) return error.TakeOver(hr, collection);
  for (LONG i = 0; i < count.Get().lVal; ++i) {
    VariantValue index(i);
    DISPPARAMS args{index.Ptr(), nullptr, 1, 0};
    VariantValue item;
    hr = collection->Invoke(ids[1], IID_NULL, 1024, DISPATCH_METHOD, &args, item.Ptr(), nullptr, nullptr);
    if (FAILED(hr)) return error.TakeOver(hr, collection);
    values.push_back(std::move(item));
  }
  return S_OK;
}

}  // namespace

HRESULT CKSObjectQuery::GuidOfText(BSTR text, GUID* id) {
  if (!text) return Error().Raise(E_INVALIDARG);
  if (!section_) return Error().Raise(E_UNEXPECTED);
  const HRESULT hr = section_->GuidFromString(text, id);
  return FAILED(hr) ? Error().TakeOver(hr, section_.Get()) : hr;
}

HRESULT CKSObjectQuery::StepByText(LONG kind, BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  GUID linkClass{};
  const HRESULT hr = GuidOfText(linkClassId, &linkClass);
  if (FAILED(hr)) return hr;
  return Step(kind, linkClass, allContexts != 0, 0, IID_DKSObjectQuery, reinterpret_cast<void**>(query));
}

#define KS_QUERY_TEXT_STEP(method, kind)                                                                \
  HRESULT CKSObjectQuery::method(BSTR linkClassId, VARIANT_BOOL allContexts, DKSObjectQuery** query) { \
    return StepByText(kind, linkClassId, allContexts, query);                                          \
  }
KS_QUERY_TEXT_STEP(Navigate1, 1)
KS_QUERY_TEXT_STEP(Navigate2, 2)
KS_QUERY_TEXT_STEP(Navigate3, 3)
KS_QUERY_TEXT_STEP(Navigate4, 4)
KS_QUERY_TEXT_STEP(Navigate5, 5)
KS_QUERY_TEXT_STEP(Navigate6, 6)
#undef KS_QUERY_TEXT_STEP

HRESULT CKSObjectQuery::DeriveQueryA(VARIANT_BOOL allContexts, DKSObjectQuery** query) {
  return Derive(1, allContexts != 0, allContexts == 0, IID_DKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::DeriveQueryB(VARIANT_BOOL allContexts, DKSObjectQuery** query) {
  return Derive(2, allContexts != 0, false, IID_DKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::DeriveQueryC(DKSObjectQuery** query) {
  return Derive(3, true, false, IID_DKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::RestrictToContexts(DKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObjectQuery> restricted;
  const HRESULT hr = RestrictToContexts(&restricted);
  if (FAILED(hr) || !restricted) return hr;
  return Error().Ask(restricted.Get(), IID_DKSObjectQuery, query);
}

HRESULT CKSObjectQuery::SelectWhereEqual(LONG mode, IUnknown* properties, IDispatch* values,
                                         VARIANT_BOOL allContexts, VARIANT_BOOL options, DKSObjectQuery** query) {
  return Error().Guard([&]() -> HRESULT {
    if (!properties || !values || !query) return Error().Raise(E_INVALIDARG);
    std::vector<VariantValue> given;
    HRESULT hr = ReadAutomationValues(Error(), values, given);
    if (FAILED(hr)) return hr;
    std::vector<ULONG> operators(given.size(), 1);
    std::vector<VARIANT> plain;
    for (VariantValue& value : given) plain.push_back(value.Get());  // borrowed: given keeps ownership
    ComPtr<IKSObjectQuery> selected;
    hr = SelectByProperties(mode, static_cast<ULONG>(given.size()), properties, operators.data(), plain.data(),
                            allContexts ? 1 : 0, options ? 1 : 0, &selected);
    if (FAILED(hr) || !selected) return hr;
    return Error().Ask(selected.Get(), IID_DKSObjectQuery, query);
  });
}

HRESULT CKSObjectQuery::ReadColumn(IUnknown* tableView, IUnknown* properties, VARIANT_BOOL allContexts,
                                   VARIANT_BOOL flags1, VARIANT_BOOL flags2) {
  const LONG all = allContexts ? 1 : 0, first = flags1 ? 1 : 0, second = flags2 ? 1 : 0;
  return ReadColumn(tableView, properties, all, first, second);
}

HRESULT CKSObjectQuery::CombineDispatch(int operation, IUnknown* other, DKSObjectQuery** query) {
  if (!other || !query) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalObjectQuery> internal;
  const HRESULT hr = Error().Ask(other, IID_IKSInternalObjectQuery, &internal);
  if (FAILED(hr)) return hr;
  return Combine(operation, internal.Get(), IID_DKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::Intersect(IUnknown* other, DKSObjectQuery** query) {
  return CombineDispatch(kIntersect, other, query);
}

HRESULT CKSObjectQuery::Union(IUnknown* other, DKSObjectQuery** query) { return CombineDispatch(kUnion, other, query); }

HRESULT CKSObjectQuery::Subtract(IUnknown* other, DKSObjectQuery** query) {
  return CombineDispatch(kSubtract, other, query);
}

HRESULT CKSObjectQuery::ApplyToObjectA(IUnknown* object, BSTR linkClassId, VARIANT_BOOL flag) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> persistent;
  HRESULT hr = Error().Ask(object, IID_IKSObject, &persistent);
  GUID linkClass{};
  if (SUCCEEDED(hr)) hr = GuidOfText(linkClassId, &linkClass);
  if (FAILED(hr)) return hr;
  return ApplyToObjectA(persistent.Get(), linkClass, flag ? LONG{1} : LONG{0});
}

HRESULT CKSObjectQuery::ApplyToObjectB(IUnknown* object, BSTR linkClassId) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> persistent;
  HRESULT hr = Error().Ask(object, IID_IKSObject, &persistent);
  GUID linkClass{};
  if (SUCCEEDED(hr)) hr = GuidOfText(linkClassId, &linkClass);
  if (FAILED(hr)) return hr;
  return ApplyToObjectB(persistent.Get(), linkClass, LONG{0});
}
