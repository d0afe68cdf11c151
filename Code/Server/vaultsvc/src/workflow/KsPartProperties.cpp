#include "workflow/KsPartProperties.h"

namespace edm {

namespace {

bool Bound(CKSEDMBase& part) { return part.GetSection() && part.PersistentObject(); }

}  // namespace

HRESULT KsGetPartString(CKSEDMBase& part, HRESULT notBound, UINT nameId, BSTR* text) {
  if (!text) return part.Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.GetPropertyString(nameId, text);
}

HRESULT KsGetPartLong(CKSEDMBase& part, HRESULT notBound, UINT nameId, LONG* value) {
  if (!value) return part.Error().Raise(E_INVALIDARG);
  *value = 0;
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.GetPropertyLong(nameId, value);
}

HRESULT KsGetPartBool(CKSEDMBase& part, HRESULT notBound, UINT nameId, VARIANT_BOOL* value) {
  if (!value) return part.Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.GetPropertyBool(nameId, value);
}

HRESULT KsPutPartString(CKSEDMBase& part, HRESULT notBound, UINT nameId, BSTR text) {
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.PutPropertyString(nameId, text ? text : u"");
}

HRESULT KsPutPartLong(CKSEDMBase& part, HRESULT notBound, UINT nameId, LONG value) {
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.PutPropertyLong(nameId, value);
}

HRESULT KsPutPartBool(CKSEDMBase& part, HRESULT notBound, UINT nameId, VARIANT_BOOL value) {
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.PutPropertyBool(nameId, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
