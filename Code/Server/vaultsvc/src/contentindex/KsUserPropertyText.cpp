#include "KsUserPropertyText.h"

#include "CKSError.h"
#include "search/KsCollectionItems.h"
#include "edm/KsPropertyPaths.h"
#include "edm/KsSchemaTables.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace edm {

namespace {

constexpr LONG kText = 1;
constexpr LONG kByte = 2;
constexpr LONG kShort = 3;
constexpr LONG kLong = 4;
constexpr LONG kSingle = 5;
constexpr LONG kDouble = 6;
constexpr LONG kBoolean = 7;
constexpr LONG kDate = 8;
constexpr LONG kCurrency = 9;
constexpr LONG kLongText = 11;

// The variant type a value of a type code is read as, VT_EMPTY for a type whose values give no text.
VARTYPE ValueType(LONG type) {
  switch (type) {
    case kText: case kLongText: return VT_BSTR;
    case kByte: case kShort: case kLong: return VT_I4;
    case kSingle: return VT_R4;
    case kDouble: return VT_R8;
    case kBoolean: return VT_BOOL;
    case kDate: return VT_DATE;
    case kCurrency: return VT_CY;
    default: return VT_EMPTY;
  }
}

bool Names(const char16_t* given, std::u16string_view name) { return given && std::u16string_view(given) == name; }

// A long text as the object layer stores it: UTF-16 units ending in a terminator; anything else gives no text.
std::u16string LongText(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray || SafeArrayGetDim(value.parray) != 1) return {};
  LONG low = 0, high = -1;
  SafeArrayGetLBound(value.parray, 1, &low);
  SafeArrayGetUBound(value.parray, 1, &high);
  const size_t bytes = high >= low ? static_cast<size_t>(high - low + 1) : 0;
  if (bytes % sizeof(char16_t) != 0) return {};
  std::u16string text(bytes / sizeof(char16_t), u'\0');
  if (bytes) std::memcpy(text.data(), value.parray->pvData, bytes);
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

}  // namespace

bool KsUserPropertyText::IsSchemaSet(std::u16string_view name) {
  if (KsFindSchemaPropertySet(std::u16string(name).c_str())) return true;
  for (size_t i = 0; i < kKsSchemaClassCount; ++i) {
    const KsClassSpec& spec = kKsSchemaClasses[i];
    for (size_t k = 0; k < spec.setCount; ++k) {
      if (Names(spec.sets[k], name)) return true;
    }
    if (Names(KsSchemaSetAfterOwnSets(i), name) || Names(KsSchemaOptionalSetBeforeOwnSets(i), name)) return true;
    for (const char16_t* const* before = KsSchemaSetsBeforeClass(i); before && *before; ++before) {
      if (Names(*before, name)) return true;
    }
  }
  return false;
}

std::u16string KsUserPropertyText::ValueText(LONG type, const VARIANT& value) {
  switch (type) {
    case kText:
      return value.vt == VT_BSTR && value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                                                  : std::u16string();
    case kLongText:
      return value.vt == VT_BSTR && value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                                                  : LongText(value);
    default: {
      const VARTYPE kind = ValueType(type);
      if (kind == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_EMPTY) return {};
      // To the property's own type first: a value read in another variant type (a date as a number) is written
      // as what the property holds.
      VariantValue typed, text;
      if (FAILED(VariantChangeTypeEx(typed.Ptr(), &value, kIndexLocale, 0, kind))) return {};
      if (FAILED(VariantChangeTypeEx(text.Ptr(), typed.Ptr(), kIndexLocale, VARIANT_ALPHABOOL, VT_BSTR))) return {};
      const BSTR words = text.Get().bstrVal;
      return words ? std::u16string(words, SysStringLen(words)) : std::u16string();
    }
  }
}

HRESULT KsUserPropertyText::Append(CKSError& error, IKSObject* object, std::u16string* text) {
  ComPtr<IKSExtendedObject> reader;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, reader.ReleaseAndGetAddressOf());
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(object->GetClass(&cls), object);
  ComPtr<IDispatch> setView;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(cls->get_PropertySets(&setView), cls.Get());
  std::vector<ComPtr<IKSPropertySet>> sets;
  if (SUCCEEDED(hr)) hr = KsCollectionItemsAs(error, setView.Get(), IID_IKSPropertySet, &sets);
  if (FAILED(hr)) return hr;
  for (const ComPtr<IKSPropertySet>& set : sets) {
    BStr setName;
    if (FAILED(hr = set->get_InternalName(&setName))) return error.TakeOver(hr, set.Get());
    if (IsSchemaSet(setName.View())) continue;
    ComPtr<IDispatch> defView;
    if (FAILED(hr = set->get_PropertyDefs(&defView))) return error.TakeOver(hr, set.Get());
    std::vector<ComPtr<DKSPropertyDef2>> definitions;
    if (FAILED(hr = KsCollectionItemsAs(error, defView.Get(), IID_DKSPropertyDef2, &definitions))) return hr;
    for (const ComPtr<DKSPropertyDef2>& definition : definitions) {
      LONG type = 0;
      BStr name, path;
      hr = definition->get_Type(&type);
      if (SUCCEEDED(hr)) hr = definition->get_InternalName(&name);
      if (FAILED(hr)) return error.TakeOver(hr, definition.Get());
      if (ValueType(type) == VT_EMPTY) continue;
      hr = KsBuildPropertyPathOf(error, definition.Get(), nullptr, nullptr, setName.Get(), name.Get(), &path);
      if (FAILED(hr)) return hr;
      VariantValue value;
      if (FAILED(hr = reader->GetAttribute(path.Get(), value.Ptr()))) return error.TakeOver(hr, reader.Get());
      const std::u16string line = ValueText(type, value.Get());
      if (line.empty()) continue;
      if (!text->empty()) text->push_back(u'\n');
      text->append(line);
    }
  }
  return S_OK;
}

}  // namespace edm
