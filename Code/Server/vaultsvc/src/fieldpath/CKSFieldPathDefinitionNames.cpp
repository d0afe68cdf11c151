// The definition's name parts and the document names it generates from them.
#include "CKSFieldPathDefinition.h"

#include "CKSFieldPathNameBuilder.h"
#include "CKSFieldPathNamePart.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "fieldpath/KsFieldPathIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_FIELDPATHDEFINITIONNOTINITIALIZED;

std::u16string TextOf(const BStr& text) { return std::u16string(text.View()); }

}  // namespace

HRESULT CKSFieldPathDefinition::get_NameParts(IKSTableViewCollection** parts) {
  if (!parts) return Error().Raise(E_INVALIDARG);
  *parts = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsFieldPathNamePartsLink, kKsFieldPathNamePartOrderLink,
                                 IID_IKSFieldPathNamePart, kIdsFieldPathNamePartPropertySet, &collection);
  if (SUCCEEDED(hr)) hr = GuardList(collection.Get());
  if (SUCCEEDED(hr)) *parts = collection.Detach();
  return hr;
}

HRESULT CKSFieldPathDefinition::AddNamePart(BSTR name, IKSFieldPathNamePart** part) {
  if (!part) return Error().Raise(E_INVALIDARG);
  *part = nullptr;
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  ComPtr<IKSObject> object;
  HRESULT hr = KsCreateObjectOfClass(*this, kIdsFieldPathNamePartClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSFieldPathNamePart> made;
  hr = CKSFieldPathNamePart::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> parts;
  hr = get_NameParts(&parts);
  if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, parts.Get(), made.Get(), -1);
  if (FAILED(hr)) return hr;
  *part = made.Detach();
  return S_OK;
}

HRESULT CKSFieldPathDefinition::get_NamePart(BSTR name, IKSFieldPathNamePart** part) {
  if (!part) return Error().Raise(E_INVALIDARG);
  *part = nullptr;
  if (!Bound()) return NotBound();
  if (!name) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->FindChildByInternalName(kKsFieldPathNamePartsLink, name, &child);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = child->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(typed.Get(), IID_IKSFieldPathNamePart, part);
}

// ---- Generated names

HRESULT CKSFieldPathDefinition::PropertyValueText(IKSFieldPathNamePart* part, IDispatch* object,
                                                  std::u16string* text) {
  ComPtr<DKSPropertyDef2> def;
  HRESULT hr = part->get_PropertyDef(&def);
  if (FAILED(hr)) return Error().TakeOver(hr, part);
  VARIANT properties;
  properties.vt = VT_DISPATCH;
  properties.pdispVal = def.Get();  // borrowed; null: the object layer's answer for no property
  LONG result = 0;
  VariantValue values;
  hr = GetSection()->LoadPropertyValues(object, properties, &result, values.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = CKSFieldPathNameBuilder::ValueText(values.Get(), text);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSFieldPathDefinition::AppendNamePart(IKSObject* partObject, IDispatch* object,
                                               CKSFieldPathNameBuilder& builder) {
  ComPtr<IDispatch> typed;
  HRESULT hr = partObject->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, partObject);
  ComPtr<IKSFieldPathNamePart> part;
  hr = Error().Ask(typed.Get(), IID_IKSFieldPathNamePart, &part);
  if (FAILED(hr)) return hr;
  // A setting that cannot be read counts, with the ones after it, as none: the name is still made.
  CKSFieldPathNameBuilder::Format format;
  BStr separator, fill;
  LONG minChars = 0, maxChars = 0;
  if (SUCCEEDED(part->get_MinChars(&minChars)) && SUCCEEDED(part->get_MaxChars(&maxChars)) &&
      SUCCEEDED(part->get_Separator(&separator)) && SUCCEEDED(part->get_FillCharacter(&fill))) {
    format = {minChars, maxChars, TextOf(separator), TextOf(fill)};
  } else {
    format.minChars = minChars;
    format.maxChars = maxChars;
    format.separator = TextOf(separator);
    Error().ClearErrorInfo();
  }
  VARIANT_BOOL sequence = VARIANT_FALSE;
  hr = part->get_IsSequenceNumber(&sequence);
  if (FAILED(hr)) return Error().TakeOver(hr, part.Get());
  std::u16string value;
  if (sequence) {
    LONG number = 0;
    hr = get_NextSequenceNumber(&number);
    if (FAILED(hr)) return hr;
    value = CKSFieldPathNameBuilder::NumberText(number);
  } else {
    hr = PropertyValueText(part.Get(), object, &value);
    if (FAILED(hr)) return hr;
  }
  LONG following = 0;
  hr = partObject->GetChildCount(kKsFieldPathNamePartOrderLink, &following);
  if (FAILED(hr)) return Error().TakeOver(hr, partObject);
  builder.Append(format, value, following > 0);
  return S_OK;
}

HRESULT CKSFieldPathDefinition::GetDocumentName(IDispatch* object, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!object) return Error().Raise(E_INVALIDARG);
  if (!Bound()) return NotBound();
  CKSFieldPathNameBuilder builder;
  ComPtr<IKSObject> current = PersistentObject();
  for (;;) {
    ComPtr<IKSObject> next;
    HRESULT hr = current->GetUniqueChild(kKsFieldPathNamePartOrderLink, &next);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      break;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    hr = AppendNamePart(next.Get(), object, builder);
    if (FAILED(hr)) return hr;
    current = next;
  }
  *name = SysAllocStringLen(builder.Name().data(), static_cast<UINT>(builder.Name().size()));
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

}  // namespace edm
