// Values of the vault's documents and folders: the distinct values of a property, whether a value is free, and the
// rows of a table view that meet conditions. The object layer reads one value per object; the repository leaves
// out the objects without a value and names each value once, in the order first read.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsPersistentObjects.h"
#include "edm/KsPropertyPaths.h"
#include "edm/KsTableViews.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Com/ValueOrder.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <string_view>
#include <vector>

namespace {

constexpr ULONG kEqual = 1;
constexpr LONG kEveryContext = 1;

bool IsNoValue(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  if (a.vt == VT_BSTR) {
    return std::u16string_view(a.bstrVal ? a.bstrVal : u"", SysStringLen(a.bstrVal)) ==
           std::u16string_view(b.bstrVal ? b.bstrVal : u"", SysStringLen(b.bstrVal));
  }
  return CvCompareValues(a, b, 0, 0) == VARCMP_EQ;
}

// The simple types a value given by reference may have.
bool IsSimpleType(VARTYPE type) {
  switch (type) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
    case VT_UI1:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT CKSDocumentRepository::PathOfDefinition(IUnknown* definition, BSTR* path) {
  *path = nullptr;
  ComPtr<DKSPropertyDef> property;
  HRESULT hr = Error().Ask(definition, IID_DKSPropertyDef, property.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> set;
  BStr name, setName;
  if (FAILED(hr = property->get_PropertySet(&set)) || FAILED(hr = property->get_InternalName(&name))) {
    return Error().TakeOver(hr, property.Get());
  }
  if (!set) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = set->get_InternalName(&setName))) return Error().TakeOver(hr, set.Get());
  return edm::KsBuildPropertyPathOf(Error(), property.Get(), nullptr, nullptr, setName.Get(), name.Get(), path);
}

HRESULT CKSDocumentRepository::DistinctValues(IKSObjectQuery* query, BSTR path, bool allContexts, VARIANT* values) {
  VariantValue read;
  BSTR paths[] = {path};
  HRESULT hr = query->ReadValues(nullptr, read.Ptr(), 1, paths, allContexts ? kEveryContext : 0, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, query);
  std::vector<VARIANT> distinct;
  if (read.Type() == (VT_ARRAY | VT_VARIANT) && read.Get().parray) {
    SAFEARRAY* all = read.Get().parray;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(all, 1, &lower);
    SafeArrayGetUBound(all, 1, &upper);
    const auto* items = static_cast<const VARIANT*>(all->pvData);
    for (LONG i = 0; i <= upper - lower; ++i) {
      const VARIANT& item = items[i];
      if (IsNoValue(item)) continue;
      bool seen = false;
      for (const VARIANT& earlier : distinct) seen = seen || SameValue(earlier, item);
      if (!seen) distinct.push_back(item);
    }
  }
  SAFEARRAY* result = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(distinct.size()));
  if (!result) return Error().Raise(E_OUTOFMEMORY);
  auto* out = static_cast<VARIANT*>(result->pvData);
  for (size_t i = 0; i < distinct.size(); ++i) {
    if (FAILED(hr = VariantCopy(&out[i], &distinct[i]))) {
      SafeArrayDestroy(result);
      return Error().Raise(hr);
    }
  }
  values->vt = VT_ARRAY | VT_VARIANT;
  values->parray = result;
  return S_OK;
}

HRESULT CKSDocumentRepository::GetDistinctValues(IDispatch* property, LONG /*flags*/, VARIANT* values) {
  return GetDistinctValues2(property, VARIANT_TRUE, 0, values);
}

HRESULT CKSDocumentRepository::GetDistinctValues2(IDispatch* property, VARIANT_BOOL flag, LONG /*unused*/,
                                                  VARIANT* values) {
  return Error().Guard([&] {
    if (values) VariantInit(values);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (!property || !values) return Error().Raise(E_INVALIDARG);
    BStr path;
    HRESULT hr = PathOfDefinition(property, &path);
    if (FAILED(hr)) return hr;
    const bool everyContext = flag != VARIANT_FALSE;
    ComPtr<IKSObjectQuery> documents;
    if (FAILED(hr = QueryAllDocuments(everyContext, &documents))) return hr;
    return DistinctValues(documents.Get(), path.Get(), everyContext, values);
  });
}

HRESULT CKSDocumentRepository::GetDistinctValuesEx(VARIANT scope, BSTR property, VARIANT_BOOL flag,
                                                   VARIANT* values) {
  return Error().Guard([&] {
    if (!values) return Error().Raise(E_POINTER);
    VariantInit(values);
    if (!property || scope.vt == VT_EMPTY || scope.vt == VT_NULL) return Error().Raise(E_POINTER);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSObjectQuery> objects;
    HRESULT hr = S_OK;
    if (scope.vt == (VT_ARRAY | VT_BSTR)) {
      hr = ScopeFromIds(scope.parray, false, &objects);
    } else if ((scope.vt == VT_UNKNOWN || scope.vt == VT_DISPATCH) && scope.punkVal) {
      if (FAILED(scope.punkVal->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&objects)))) {
        hr = ScopeFromTableView(scope.punkVal, &objects);
      }
    } else {
      return Error().Raise(E_INVALIDARG);
    }
    if (FAILED(hr)) return hr;
    BStr path;
    if (FAILED(hr = edm::KsGetClassPropertyDef(Error(), Section(), property, &path))) return hr;
    return DistinctValues(objects.Get(), path.Get(), flag != VARIANT_FALSE, values);
  });
}

HRESULT CKSDocumentRepository::GetDistinctValuesForFolders(IDispatch* property, LONG /*unused*/, VARIANT* values) {
  return Error().Guard([&] {
    if (values) VariantInit(values);
    if (!property || !values) return Error().Raise(E_POINTER);
    // The folders are those of the open vault: a closed repository has none to ask.
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    BStr path;
    HRESULT hr = PathOfDefinition(property, &path);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObjectQuery> folders;
    if (FAILED(hr = QueryAllFolders(&folders))) return hr;
    return DistinctValues(folders.Get(), path.Get(), false, values);
  });
}

HRESULT CKSDocumentRepository::IsUniqueValueIn(IKSObjectQuery* candidates, const VARIANT& property,
                                               const VARIANT& value, IDispatch* excluded, VARIANT_BOOL* unique) {
  BStr path;
  HRESULT hr = S_OK;
  if (property.vt == VT_BSTR || property.vt == (VT_BYREF | VT_BSTR)) {
    const BSTR text = property.vt == VT_BSTR ? property.bstrVal : (property.pbstrVal ? *property.pbstrVal : nullptr);
    if (!text || !*text) return Error().Raise(E_INVALIDARG);
    path = BStr(text);
    if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  } else if (property.vt == VT_DISPATCH && property.pdispVal) {
    if (FAILED(hr = PathOfDefinition(property.pdispVal, &path))) return hr;
  } else {
    return Error().Raise(E_INVALIDARG);
  }
  VariantValue compared;
  if (value.vt & (VT_ARRAY | VT_VECTOR)) return Error().Raise(E_INVALIDARG);
  if (value.vt & VT_BYREF) {
    const VARTYPE type = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
    if (!IsSimpleType(type)) return Error().Raise(E_INVALIDARG);
    if (FAILED(hr = VariantChangeType(compared.Ptr(), const_cast<VARIANT*>(&value), 0, type))) {
      return Error().Raise(hr);
    }
  } else if (FAILED(hr = VariantCopy(compared.Ptr(), const_cast<VARIANT*>(&value)))) {
    return Error().Raise(hr);
  }
  ComPtr<IKSObjectQuery> others;
  if (excluded) {
    ComPtr<IKSObject> object;
    if (FAILED(hr = edm::KsGetPersistentObjectInterface(this, excluded, object.ReleaseAndGetAddressOf()))) return hr;
    GUID id{};
    if (FAILED(hr = object->GetID(&id))) return Error().TakeOver(hr, object.Get());
    ComPtr<IKSEngineQuery> set;
    if (FAILED(hr = candidates->get_EngineQuery(&set))) return Error().TakeOver(hr, candidates);
    if (FAILED(hr = set->RemoveId(&id))) return Error().TakeOver(hr, set.Get());
  }
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {kEqual};
  ComPtr<IKSObjectQuery> holding;
  hr = candidates->SelectByPaths(0, 1, paths, operators, compared.Ptr(), kEveryContext, 1, &holding);
  if (SUCCEEDED(hr) && !holding) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, candidates);
  LONG count = 0;
  if (FAILED(hr = holding->get_Count(&count))) return Error().TakeOver(hr, holding.Get());
  *unique = count == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::get_IsUniqueValue(VARIANT property, VARIANT value, IDispatch* excluded,
                                                 VARIANT_BOOL* unique) {
  return Error().Guard([&] {
    if (!unique) return Error().Raise(E_POINTER);
    *unique = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (IsNoValue(property) || IsNoValue(value)) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSObjectQuery> documents;
    HRESULT hr = QueryAllDocuments(true, &documents);
    return FAILED(hr) ? hr : IsUniqueValueIn(documents.Get(), property, value, excluded, unique);
  });
}

HRESULT CKSDocumentRepository::get_IsUniqueValueForFolders(VARIANT property, VARIANT value, IDispatch* excluded,
                                                           VARIANT_BOOL* unique) {
  return Error().Guard([&] {
    if (!unique) return Error().Raise(E_POINTER);
    *unique = VARIANT_FALSE;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (IsNoValue(property) || IsNoValue(value)) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSObjectQuery> folders;
    HRESULT hr = QueryAllFolders(&folders);
    return FAILED(hr) ? hr : IsUniqueValueIn(folders.Get(), property, value, excluded, unique);
  });
}

HRESULT CKSDocumentRepository::GetFilteredTableView(IDispatch* view, VARIANT_BOOL any, LONG count, BSTR* names,
                                                    LONG* operators, VARIANT* values, IDispatch* columns, LONG sort,
                                                    IDispatch** rows) {
  return Error().Guard([&] {
    if (!rows) return Error().Raise(E_POINTER);
    *rows = nullptr;
    if (count <= 0 || count > kMaxFilterConditions) return Error().Raise(E_INVALIDARG);
    if (!view || !names || !operators || !values) return Error().Raise(E_POINTER);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSObjectQuery> scope, met;
    HRESULT hr = ScopeFromTableView(view, &scope);
    if (FAILED(hr)) return hr;
    std::vector<BStr> paths(static_cast<size_t>(count));
    std::vector<BSTR> raw(static_cast<size_t>(count));
    std::vector<ULONG> codes(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) {
      BSTR path = nullptr;
      if (FAILED(hr = edm::KsGetClassPropertyDef(Error(), Section(), names[i], &path))) return hr;
      paths[i].Attach(path);
      raw[i] = path;
      codes[i] = static_cast<ULONG>(operators[i]);
    }
    hr = scope->SelectByPaths(any ? 1 : 0, static_cast<ULONG>(count), raw.data(), codes.data(), values, 0, 0, &met);
    if (SUCCEEDED(hr) && !met) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, scope.Get());
    ComPtr<IKSTableViewROCollection> result;
    if (FAILED(hr = edm::KsGetTableViewCollection(this, Section(), &result))) return hr;
    ComPtr<IKSTableViewCollectionWrite> writer;
    if (FAILED(hr = Error().Ask(result.Get(), IID_IKSTableViewCollectionWrite, writer.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    if (FAILED(hr = writer->Fill(met.Get(), columns, sort))) return Error().TakeOver(hr, writer.Get());
    *rows = result.Detach();
    return S_OK;
  });
}
