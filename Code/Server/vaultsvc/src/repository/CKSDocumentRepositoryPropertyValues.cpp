// Property value sets: many properties of one object read or written in one call. The plain forms are the open
// section's; the extended load reads property by property in the object's own section, so that a property it
// cannot name is reported in its entry rather than failing the whole call.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsPersistentObjects.h"
#include "edm/KsPropertyPaths.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <string_view>
#include <vector>

namespace {

constexpr LONG kStopOnDeleted = 1;
constexpr LONG kNullForMissing = 2;
constexpr LONG kIdTexts = 4;
constexpr LONG kOwnValue = 1;

// The SAFEARRAY of a VT_ARRAY|VT_VARIANT value, given directly or by reference; null for anything else.
SAFEARRAY* VariantArrayOf(const VARIANT& values) {
  if (values.vt == (VT_ARRAY | VT_VARIANT)) return values.parray;
  if (values.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) return values.pparray ? *values.pparray : nullptr;
  return nullptr;
}

bool IsListForm(const VARIANT& list) {
  return (list.vt == VT_DISPATCH && list.pdispVal) || list.vt == (VT_ARRAY | VT_BSTR);
}

}  // namespace

HRESULT CKSDocumentRepository::LoadPropertyValues(IDispatch* object, VARIANT* properties, LONG* count,
                                                  VARIANT* values) {
  return Error().Guard([&] {
    if (count) *count = -1;
    if (values) VariantInit(values);
    if (!object || !properties || !values) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    LONG result = -1;
    HRESULT hr = Section()->LoadPropertyValues(object, *properties, &result, values);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    if (count) *count = result;
    return hr;
  });
}

HRESULT CKSDocumentRepository::SavePropertyValues(IDispatch* object, VARIANT* properties, VARIANT* values,
                                                  VARIANT* extra) {
  return Error().Guard([&] {
    if (!object || !properties || !values) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    return Error().TakeOverFailure(Section()->SavePropertyValues(object, *properties, *values, extra), Section());
  });
}

HRESULT CKSDocumentRepository::ResolvePropertyIds(IKSSection* section, const VARIANT& list, bool idTexts,
                                                  std::vector<BStr>* ids) {
  // A list whose array is missing names no property, like an empty one.
  SAFEARRAY* texts = list.parray;
  if (!texts || SafeArrayGetDim(texts) != 1) return Error().Raise(E_INVALIDARG);
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(texts, 1, &lower)) || FAILED(SafeArrayGetUBound(texts, 1, &upper))) {
    return Error().Raise(E_UNEXPECTED);
  }
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = S_OK;
  if (!idTexts && FAILED(hr = section->get_MetaStore(&metaStore))) return Error().TakeOver(hr, section);
  for (LONG i = lower; i <= upper; ++i) {
    BStr text;
    if (FAILED(hr = SafeArrayGetElement(texts, &i, &text))) return Error().Raise(hr);
    if (idTexts) {
      ids->push_back(std::move(text));
      continue;
    }
    // "<set>.<name>": a set or property that does not exist names no property.
    const std::u16string_view whole = text.View();
    const size_t dot = whole.find(u'.');
    BStr id;
    if (dot != std::u16string_view::npos && metaStore) {
      ComPtr<IKSPropertySet> set;
      ComPtr<DKSPropertyDef2> definition;
      if (SUCCEEDED(metaStore->GetPropertySet(BStr(whole.substr(0, dot)).Get(), &set)) && set &&
          SUCCEEDED(set->GetPropertyDef(BStr(whole.substr(dot + 1)).Get(), &definition)) && definition) {
        if (FAILED(hr = definition->get_ID(&id))) return Error().TakeOver(hr, definition.Get());
      }
      Error().Clear();
    }
    ids->push_back(std::move(id));
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::PropertyIdsOfObject(IDispatch* list, std::vector<BStr>* ids) {
  HRESULT hr = S_OK;
  ComPtr<DKSPropertyDef2> definition;
  if (SUCCEEDED(list->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&definition)))) {
    BStr id;
    if (FAILED(hr = definition->get_ID(&id))) return Error().TakeOver(hr, definition.Get());
    ids->push_back(std::move(id));
    return S_OK;
  }
  ComPtr<IUnknown> rowsFace;
  ComPtr<IKSPropertySet> set;
  ComPtr<IKSPropertyDefContainer> container;
  if (SUCCEEDED(list->QueryInterface(IID_IKSPropertySet, reinterpret_cast<void**>(&set)))) {
    ComPtr<IDispatch> view;
    if (FAILED(hr = set->get_PropertyDefs(&view))) return Error().TakeOver(hr, set.Get());
    rowsFace = view;
  } else if (SUCCEEDED(list->QueryInterface(IID_IKSPropertyDefContainer, reinterpret_cast<void**>(&container)))) {
    ComPtr<IEnumVARIANT> items;
    if (FAILED(hr = container->EnumPropertyDefs(&items))) return Error().TakeOver(hr, container.Get());
    for (;;) {
      VariantValue item;
      ULONG fetched = 0;
      if (!items || items->Next(1, item.Ptr(), &fetched) != S_OK || fetched != 1) return S_OK;
      ComPtr<DKSPropertyDef> each;
      if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
      if (FAILED(hr = Error().Ask(item.Get().pdispVal, IID_DKSPropertyDef, each.ReleaseAndGetAddressOf()))) return hr;
      BStr id;
      if (FAILED(hr = each->get_ID(&id))) return Error().TakeOver(hr, each.Get());
      ids->push_back(std::move(id));
    }
  } else {
    rowsFace = list;
  }
  ComPtr<IKSTableView> rows;
  if (!rowsFace || FAILED(rowsFace->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)))) {
    return Error().Raise(E_INVALIDARG);
  }
  LONG count = 0;
  if (FAILED(hr = rows->get_RowCount(&count))) return Error().TakeOver(hr, rows.Get());
  for (LONG row = 0; row < count; ++row) {
    BStr id;
    if (FAILED(rows->GetRowIdText(row, &id))) return Error().Raise(E_UNEXPECTED);
    ids->push_back(std::move(id));
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::ReadPropertyById(IKSSection* section, IKSObject* object, const BStr& idText,
                                                LONG options, VARIANT* value) {
  const auto missing = [&](HRESULT why) {
    Error().Clear();
    if (options & kNullForMissing) {
      value->vt = VT_NULL;
    } else {
      value->vt = VT_ERROR;
      value->scode = why;
    }
    return S_FALSE;
  };
  if (!idText.Get() || !*idText.Get()) return missing(KSOM_E_OBJECTNOTFOUND);
  GUID id{};
  HRESULT hr = section->IdFromString(idText.Get(), &id);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSObject> definitionObject;
  hr = section->OpenObject(id, &definitionObject);
  if (hr == KSOM_E_OBJECTWASDELETED && !(options & kStopOnDeleted)) return missing(KSOM_E_OBJECTWASDELETED);
  if (SUCCEEDED(hr) && !definitionObject) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IDispatch> typed;
  if (FAILED(hr = definitionObject->GetTypedObject(&typed))) return Error().TakeOver(hr, definitionObject.Get());
  BStr path;
  if (FAILED(hr = PathOfDefinition(typed.Get(), &path))) return hr;
  ComPtr<IKSExtendedObject2> readable;
  if (FAILED(hr = Error().Ask(object, IID_IKSExtendedObject2, readable.ReleaseAndGetAddressOf()))) return hr;
  return Error().TakeOverFailure(readable->GetAttributeEx(kOwnValue, path.Get(), value), readable.Get());
}

HRESULT CKSDocumentRepository::LoadPropertyValuesEx(IDispatch* object, VARIANT* properties, LONG options,
                                                    VARIANT* values) {
  return Error().Guard([&] {
    if (!object || !properties || !values) return Error().Raise(E_INVALIDARG);
    VariantInit(values);
    if (!IsListForm(*properties)) return Error().Raise(E_INVALIDARG);
    // The object's own section: the repository need not have the vault open.
    ComPtr<IKSObject> persistent;
    HRESULT hr = edm::KsGetPersistentObjectInterface(this, object, persistent.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSSection> section;
    hr = persistent->GetSectionInterface(IID_IKSSection, &section);
    if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, persistent.Get());
    std::vector<BStr> ids;
    hr = properties->vt == VT_DISPATCH
             ? PropertyIdsOfObject(properties->pdispVal, &ids)
             : ResolvePropertyIds(section.Get(), *properties, (options & kIdTexts) != 0, &ids);
    if (FAILED(hr)) return hr;
    if (ids.empty()) return Error().Raise(E_INVALIDARG);
    SAFEARRAY* read = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
    if (!read) return Error().Raise(E_OUTOFMEMORY);
    auto* entries = static_cast<VARIANT*>(read->pvData);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (FAILED(hr = ReadPropertyById(section.Get(), persistent.Get(), ids[i], options, &entries[i]))) {
        SafeArrayDestroy(read);  // clears the entries read so far
        return hr;
      }
    }
    values->vt = VT_ARRAY | VT_VARIANT;
    values->parray = read;
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::SavePropertyValuesEx(IDispatch* object, VARIANT* properties, LONG options,
                                                    VARIANT* values) {
  return Error().Guard([&] {
    if (!object || !properties || !values) return Error().Raise(E_POINTER);
    SAFEARRAY* given = VariantArrayOf(*values);
    LONG lower = -1;
    if (!given || SafeArrayGetDim(given) != 1 || FAILED(SafeArrayGetLBound(given, 1, &lower)) || lower != 0 ||
        !IsListForm(*properties)) {
      return Error().Raise(E_INVALIDARG);
    }
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (properties->vt == VT_DISPATCH || (options & kIdTexts)) {
      return Error().TakeOverFailure(Section()->SavePropertyValues(object, *properties, *values, nullptr),
                                     Section());
    }
    // "<set>.<name>" texts become the IDs of their definitions (a text naming none stays empty).
    ComPtr<IKSObject> persistent;
    HRESULT hr = edm::KsGetPersistentObjectInterface(this, object, persistent.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSSection> section;
    hr = persistent->GetSectionInterface(IID_IKSSection, &section);
    if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, persistent.Get());
    std::vector<BStr> ids;
    if (FAILED(hr = ResolvePropertyIds(section.Get(), *properties, false, &ids))) return hr;
    SAFEARRAY* idArray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(ids.size()));
    if (!idArray) return Error().Raise(E_OUTOFMEMORY);
    auto* slots = static_cast<BSTR*>(idArray->pvData);
    for (size_t i = 0; i < ids.size(); ++i) slots[i] = ids[i].Detach();
    VariantValue list;
    list.Ptr()->vt = VT_ARRAY | VT_BSTR;
    list.Ptr()->parray = idArray;
    return Error().TakeOverFailure(Section()->SavePropertyValues(object, list.Get(), *values, nullptr), Section());
  });
}
