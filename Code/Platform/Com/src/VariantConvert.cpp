// VariantChangeType(Ex): converts into a temporary first, so a failure leaves the destination untouched and
// the destination may be the source. The pairs and their rules:
//   BYREF T -> anything      the referenced value, then converted
//   numeric/BOOL/DATE/EMPTY -> numeric, BOOL, DATE: by value (VariantConvertNumbers.cpp)
//   numeric, BOOL, DATE, EMPTY -> BSTR; BSTR -> numeric, BOOL, DATE (VariantConvertText/Dates.cpp)
//   numeric, BOOL, DATE, UNKNOWN -> EMPTY: an empty variant; numeric, BOOL, DATE, EMPTY -> NULL: a null one;
//   NULL -> anything but NULL: DISP_E_TYPEMISMATCH
//   DISPATCH <-> UNKNOWN by QueryInterface; DISPATCH -> value type through its default member
//   ARRAY of UI1 <-> BSTR as bytes; T -> T a copy; any other pair DISP_E_TYPEMISMATCH.
#include <Base/Boundary.h>
#include <Com/OleAuto.h>

#include "VariantConvert.h"


namespace {

constexpr int kMaxDefaultMemberDepth = 4;

bool IsObject(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

bool IsValidTarget(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  if (vt == (VT_ARRAY | VT_UI1)) return true;
  return vt == VT_EMPTY || vt == VT_NULL || vt == VT_BSTR || vt == VT_ERROR || IsObject(vt) ||
         cvvalue::IsNumericType(vt);
}

// Lower case for ASCII and Latin-1 letters, enough for the boolean words of the locales.
char16_t FoldCase(char16_t c) {
  bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
  return upper ? char16_t(c + 32) : c;
}

bool EqualsIgnoringCase(const std::u16string& text, const std::u16string& word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldCase(text[i]) != FoldCase(word[i])) return false;
  return true;
}

// 1 for a word of truth, 0 for one of falsehood, -1 for neither: "True"/"False" and "#TRUE#"/"#FALSE#" in
// any case, and with VARIANT_LOCALBOOL the locale's words too.
int BoolWordValue(const std::u16string& word, LCID lcid, USHORT flags) {
  if (EqualsIgnoringCase(word, u"true") || EqualsIgnoringCase(word, u"#true#")) return 1;
  if (EqualsIgnoringCase(word, u"false") || EqualsIgnoringCase(word, u"#false#")) return 0;
  if (!(flags & VARIANT_LOCALBOOL)) return -1;
  cvvalue::TextRules rules = cvvalue::TextRulesFor(lcid);
  if (EqualsIgnoringCase(word, rules.trueWord)) return 1;
  return EqualsIgnoringCase(word, rules.falseWord) ? 0 : -1;
}

// A boolean word with blanks around, else any number (non-zero is TRUE).
HRESULT BoolFromText(const OLECHAR* text, LCID lcid, USHORT flags, VARIANT* out) {
  std::u16string trimmed(text ? text : u"");
  size_t first = trimmed.find_first_not_of(u" \t"), last = trimmed.find_last_not_of(u" \t");
  trimmed = first == std::u16string::npos ? u"" : trimmed.substr(first, last - first + 1);
  int word = BoolWordValue(trimmed, lcid, flags);
  if (word >= 0) {
    out->vt = VT_BOOL;
    out->boolVal = word ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  cvvalue::Number n;
  HRESULT hr = cvvalue::NumberFromText(text, lcid, &n);
  return SUCCEEDED(hr) ? cvvalue::NumberToVariant(n, VT_BOOL, out) : hr;
}

HRESULT FromText(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (vt == VT_DATE) {
    out->vt = VT_DATE;
    return VarDateFromStr(src.bstrVal, lcid, 0, &out->date);
  }
  if (vt == VT_BOOL) return BoolFromText(src.bstrVal, lcid, flags, out);
  if (vt == (VT_ARRAY | VT_UI1)) {
    out->vt = vt;
    return VectorFromBstr(src.bstrVal, &out->parray);
  }
  if (!cvvalue::IsNumericType(vt)) return DISP_E_TYPEMISMATCH;
  cvvalue::Number n;
  HRESULT hr = cvvalue::NumberFromText(src.bstrVal, lcid, &n);
  return SUCCEEDED(hr) ? cvvalue::NumberToVariant(n, vt, out) : hr;
}

HRESULT ToText(const VARIANT& src, LCID lcid, USHORT flags, VARIANT* out) {
  out->vt = VT_BSTR;
  out->bstrVal = nullptr;
  HRESULT hr;
  if (src.vt == VT_EMPTY) {
    out->bstrVal = SysAllocStringLen(nullptr, 0);
    hr = out->bstrVal ? S_OK : E_OUTOFMEMORY;
  } else if (src.vt == VT_BOOL) {
    if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
      hr = VarBstrFromBool(src.boolVal, lcid, (flags & VARIANT_LOCALBOOL) ? VAR_LOCALBOOL : 0, &out->bstrVal);
    else hr = (out->bstrVal = SysAllocString(src.boolVal ? u"-1" : u"0")) ? S_OK : E_OUTOFMEMORY;
  } else if (src.vt == VT_DATE) {
    hr = VarBstrFromDate(src.date, lcid, 0, &out->bstrVal);
  } else if (src.vt == (VT_ARRAY | VT_UI1)) {
    hr = BstrFromVector(src.parray, &out->bstrVal);
  } else if (cvvalue::IsNumericType(src.vt)) {
    hr = cvvalue::TextFromNumericVariant(src, lcid, &out->bstrVal);
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) VariantInit(out);
  return hr;
}

HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out, int depth);

HRESULT FromObject(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  if (IsObject(vt)) {
    out->vt = vt;
    return cvvalue::ConvertObject(src.punkVal, vt == VT_DISPATCH, &out->punkVal);
  }
  if (src.vt != VT_DISPATCH || (flags & VARIANT_NOVALUEPROP) || depth >= kMaxDefaultMemberDepth)
    return DISP_E_TYPEMISMATCH;
  VARIANT value;
  HRESULT hr = cvvalue::DefaultMemberValue(src.pdispVal, lcid, &value);
  if (SUCCEEDED(hr)) hr = Convert(value, lcid, flags, vt, out, depth + 1);
  VariantClear(&value);
  return hr;
}

HRESULT ConvertValue(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  if (src.vt == vt) return VariantCopy(out, &src);
  // A number or a plain interface becomes EMPTY or NULL (nothing is kept), and EMPTY becomes NULL; a dispatch
  // interface becomes neither.
  const bool valueless = src.vt == VT_UNKNOWN || cvvalue::IsNumericType(src.vt);
  if (vt == VT_EMPTY) return valueless ? S_OK : DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) {
    if (src.vt != VT_EMPTY && !valueless) return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    return S_OK;
  }
  if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (IsObject(src.vt)) return FromObject(src, lcid, flags, vt, out, depth);
  if (vt == VT_BSTR) return ToText(src, lcid, flags, out);
  if (src.vt == VT_BSTR) return FromText(src, lcid, flags, vt, out);
  if (cvvalue::ConvertByOwnRule(src, vt, out)) return S_OK;
  cvvalue::Number n;
  if (!cvvalue::IsNumericType(vt) || !cvvalue::NumberFromVariant(src, &n)) return DISP_E_TYPEMISMATCH;
  return cvvalue::NumberToVariant(n, vt, out);
}

HRESULT Convert(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  VariantInit(out);
  if (!(src.vt & VT_BYREF)) return ConvertValue(src, lcid, flags, vt, out, depth);
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, &src);
  if (SUCCEEDED(hr)) hr = ConvertValue(value, lcid, flags, vt, out, depth);
  VariantClear(&value);
  return hr;
}

}  // namespace

extern "C" {

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

// On success the destination is cleared and receives the converted value (owned by the caller); on failure it
// is left as it was. DISP_E_BADVARTYPE for a target type no VARIANT conversion produces.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidTarget(vt) && !(vt == pvarSrc->vt && (vt & VT_ARRAY))) return DISP_E_BADVARTYPE;
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = CvComBoundary([&] { return Convert(*pvarSrc, lcid, wFlags, vt, &result, 0); });
  if (SUCCEEDED(hr)) hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}
}
