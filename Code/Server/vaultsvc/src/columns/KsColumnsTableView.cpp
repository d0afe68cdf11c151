#include "columns/KsColumnsTableView.h"

#include "edm/KsSafeArrays.h"

#include <CKSError.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <string>

namespace edm {

namespace {

// The property set whose definitions are the columns of a column list (string 503).
constexpr char16_t kPropertyDefPropertySet[] = u"PropertyDefPropertySet";
// A new table-view collection of the section that rows are filled into.
constexpr LONG kPlainCollection = 0;
// Fill without sorting: the rows are put in order afterwards.
constexpr LONG kNoSort = -1;

// The names of the array, element k (from the lower bound) at place k.
HRESULT ReadNames(CKSError& error, const VARIANT* columns, std::vector<BStr>* names) {
  SAFEARRAY* array = nullptr;
  LONG count = 0;
  UINT dimensions = 0;
  if (!columns || FAILED(KsGetSafeArray(nullptr, columns, &array, &count, &dimensions, nullptr)) || !array ||
      dimensions != 1 || count < 1) {
    return error.Raise(E_INVALIDARG);
  }
  VARTYPE type = VT_EMPTY;
  LONG lower = 0;
  HRESULT hr = SafeArrayGetVartype(array, &type);
  if (SUCCEEDED(hr)) hr = SafeArrayGetLBound(array, 1, &lower);
  if (FAILED(hr)) return error.Raise(hr);
  if (type != VT_BSTR && type != VT_VARIANT) return error.Raise(E_INVALIDARG);
  names->resize(static_cast<size_t>(count));
  for (LONG k = 0; k < count; ++k) {
    LONG index = lower + k;
    if (type == VT_BSTR) {
      hr = SafeArrayGetElement(array, &index, &(*names)[k]);
      if (FAILED(hr)) return error.Raise(hr);
      continue;
    }
    VARIANT element;
    VariantInit(&element);
    hr = SafeArrayGetElement(array, &index, &element);
    if (FAILED(hr)) return error.Raise(hr);
    if (element.vt != VT_BSTR) {
      VariantClear(&element);
      return error.Raise(E_INVALIDARG);
    }
    (*names)[k].Attach(element.bstrVal);  // taken over from the copy
  }
  return S_OK;
}

// The reference text of the definition "<set>.<property>" names.
HRESULT ReferenceOf(CKSError& error, IKSMetaStore* metaStore, const BStr& name, BSTR* reference) {
  const std::u16string_view text = name.View();
  const size_t period = text.find(u'.');
  if (period == std::u16string_view::npos) return error.Raise(E_INVALIDARG);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = metaStore->GetPropertySet(BStr(text.substr(0, period)), &set);
  if (SUCCEEDED(hr) && !set) hr = error.Raise(E_UNEXPECTED);
  else if (FAILED(hr)) error.TakeOver(hr, metaStore);
  ComPtr<DKSPropertyDef2> definition;
  if (SUCCEEDED(hr)) {
    hr = set->GetPropertyDef(BStr(text.substr(period + 1)), &definition);
    if (SUCCEEDED(hr) && !definition) hr = error.Raise(E_UNEXPECTED);
    else if (FAILED(hr)) error.TakeOver(hr, set.Get());
  }
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(definition->get_ID(reference), definition.Get());
  return hr;
}

// The query of the one object of that ID.
HRESULT QueryOfId(CKSError& error, IKSSection* section, const BStr& reference, GUID* id, IKSObjectQuery** query) {
  HRESULT hr = section->IdFromString(reference.Get() ? reference.Get() : u"", id);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = section->OpenObject(*id, &object);
  if (SUCCEEDED(hr) && !object) hr = error.Raise(E_UNEXPECTED);
  else if (FAILED(hr)) error.TakeOver(hr, section);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(object->GetParentsQuery(query), object.Get());
  if (SUCCEEDED(hr) && !*query) hr = error.Raise(E_UNEXPECTED);
  return hr;
}

HRESULT Join(CKSError& error, ComPtr<IKSObjectQuery>& all, IKSObjectQuery* one) {
  if (!all) {
    all = one;
    return S_OK;
  }
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = error.Ask(one, IID_IKSInternalObjectQuery, &other);
  ComPtr<IKSObjectQuery> joined;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(all->Union(other.Get(), &joined), all.Get());
  if (SUCCEEDED(hr)) all = joined;
  return hr;
}

}  // namespace

HRESULT KsResolveColumnNames(CKSError& error, IUnknown* section, const VARIANT* columns, LONG flags,
                             IKSObjectQuery** definitions, LONG* count, std::vector<GUID>* ids) {
  if (!definitions || !count || !ids) return error.Raise(E_POINTER);
  *definitions = nullptr;
  *count = 0;
  ids->clear();
  if (!section) return error.Raise(E_INVALIDARG);
  std::vector<BStr> names;
  HRESULT hr = ReadNames(error, columns, &names);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> ks;
  hr = error.Ask(section, IID_IKSSection, &ks);
  ComPtr<IKSMetaStore> metaStore;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(ks->get_MetaStore(&metaStore), ks.Get());
  if (SUCCEEDED(hr) && !metaStore) hr = error.Raise(E_UNEXPECTED);
  if (FAILED(hr)) return hr;
  const bool skip = (flags & kKsColumnsSkipUnknown) != 0;
  std::vector<GUID> found;
  ComPtr<IKSObjectQuery> all;
  for (const BStr& name : names) {
    BStr reference;
    if (flags & kKsColumnsAreReferences) {
      reference = name;
    } else {
      hr = ReferenceOf(error, metaStore.Get(), name, &reference);
      // A name without a period is a caller's mistake, never a name to skip.
      if (hr == E_INVALIDARG || (FAILED(hr) && !skip)) return hr;
      if (FAILED(hr)) {
        error.ClearErrorInfo();
        continue;
      }
    }
    GUID id{};
    ComPtr<IKSObjectQuery> one;
    hr = QueryOfId(error, ks.Get(), reference, &id, &one);
    if (SUCCEEDED(hr) && std::find(found.begin(), found.end(), id) != found.end()) continue;
    if (SUCCEEDED(hr)) hr = Join(error, all, one.Get());
    if (FAILED(hr) && !skip) return hr;
    if (FAILED(hr)) {
      error.ClearErrorInfo();
      continue;
    }
    found.push_back(id);
  }
  *count = static_cast<LONG>(found.size());
  *ids = std::move(found);
  *definitions = all.Detach();
  return S_OK;
}

HRESULT KsCreateColumnsTableView(CKSError& error, IUnknown* section, const VARIANT* columns, LONG flags,
                                 IKSTableView** view) {
  if (!view) return error.Raise(E_POINTER);
  *view = nullptr;
  ComPtr<IKSObjectQuery> definitions;
  LONG count = 0;
  std::vector<GUID> ids;
  HRESULT hr = KsResolveColumnNames(error, section, columns, flags, &definitions, &count, &ids);
  if (FAILED(hr)) return hr;
  ComPtr<IKSInternalSection> internal;
  hr = error.Ask(section, IID_IKSInternalSection, &internal);
  ComPtr<IUnknown> created;
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(internal->CreateTableViewCollection(kPlainCollection, &created), internal.Get());
  }
  if (SUCCEEDED(hr) && !created) hr = error.Raise(E_UNEXPECTED);
  if (FAILED(hr)) return hr;
  if (definitions) {
    ComPtr<IKSSection> ks;
    hr = error.Ask(section, IID_IKSSection, &ks);
    ComPtr<IKSMetaStore> metaStore;
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(ks->get_MetaStore(&metaStore), ks.Get());
    ComPtr<IKSPropertySet> set;
    if (SUCCEEDED(hr)) {
      hr = error.TakeOverFailure(metaStore->GetPropertySet(BStr(kPropertyDefPropertySet), &set), metaStore.Get());
    }
    ComPtr<IKSTableViewCollectionWrite> write;
    if (SUCCEEDED(hr)) hr = error.Ask(created.Get(), IID_IKSTableViewCollectionWrite, &write);
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(write->Fill(definitions.Get(), set.Get(), kNoSort), write.Get());
    if (SUCCEEDED(hr) && count > 1) {
      ComPtr<IKSTableViewCollectionReOrder> order;
      hr = error.Ask(created.Get(), IID_IKSTableViewCollectionReOrder, &order);
      if (SUCCEEDED(hr)) hr = error.TakeOverFailure(order->ReOrder(count, ids.data()), order.Get());
    }
    if (FAILED(hr)) return hr;
  }
  return error.Ask(created.Get(), IID_IKSTableView, view);
}

}  // namespace edm
