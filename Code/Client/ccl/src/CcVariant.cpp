#include <Ccl/CcVariant.h>

#include <Ccl/ByteSize.h>
#include <Ccl/CcDate.h>
#include <Ccl/Language.h>

#include <Base/Locale.h>
#include <Com/BStr.h>

#include <string_view>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kHalfSecond = 5.787037037037037e-06;  // days
constexpr double kLongestDuration = 3615897;           // days

bool IsArray(const VARIANT& v) { return (v.vt & VT_ARRAY) != 0; }

CString BstrText(BSTR text) { return CString(BStrText(text)); }

// Text of a conversion that hands out a BSTR; empty when it fails.
template <class Convert>
CString Converted(Convert convert) {
  BStr text;
  if (FAILED(convert(&text))) return CString();
  return CString(text.View());
}

CString Duration(DATE days, LCID locale) {
  if (days < -kLongestDuration || days > kLongestDuration) return CString();
  days += days > 0 ? kHalfSecond : -kHalfSecond;
  int hours = static_cast<int>(days * 24);
  int minutes = (static_cast<int>(days * 1440) - hours * 60) % 60;
  std::array<char16_t, 8> separator{};
  if (GetLocaleInfoW(locale, LOCALE_STIME, separator.data(), static_cast<int>(separator.size())) == 0) {
    separator[0] = u':';
  }
  CString text;
  text.Format(u"%d%s%d", hours, separator.data(), minutes);
  return text;
}

CString DateText(DATE value, LCID locale, DWORD flags) {
  if (value == 0.0) return CString();
  if (flags & CC_VARFMT_DURATION) return Duration(value, locale);
  CcDate date(value);
  if (!(flags & CC_VARFMT_DATE_AS_STORED)) date.UtcToLocal();
  return date.Format(0, locale);
}

CString Integer32(ULONG bits, bool isSigned, LCID locale, DWORD flags, CcTextOrId zeroText, CcTextOrId nullText) {
  if (flags & CC_VARFMT_BYTE_SIZE) return CcFormatByteSize(static_cast<LONGLONG>(bits), locale, zeroText, nullText);
  CString text;
  text.Format(isSigned && !(flags & CC_VARFMT_UNSIGNED) ? u"%d" : u"%u", bits);
  return text;
}

CString ByteArray(SAFEARRAY* array, DWORD flags) {
  if (!(flags & CC_VARFMT_BYTES_AS_TEXT)) return CString(u"[...]");
  return Converted([array](BSTR* out) { return BstrFromVector(array, out); });
}

// ---- Array ordering -------------------------------------------------------------------------------------

// Extent of one dimension (upper - lower bound); false when a bound cannot be read.
bool Extent(SAFEARRAY* array, UINT dimension, LONG* extent) {
  LONG lower = 0, upper = 0;
  if (FAILED(SafeArrayGetLBound(array, dimension, &lower)) || FAILED(SafeArrayGetUBound(array, dimension, &upper))) {
    return false;
  }
  *extent = upper - lower;
  return true;
}

int Sign(long long value) { return (value > 0) - (value < 0); }

// The arrays' order by shape alone; 2 when their shapes agree. An array whose bounds cannot be read sorts
// first (two such arrays count as equal).
int CompareShapes(SAFEARRAY* left, SAFEARRAY* right, size_t* bytes) {
  UINT dimensions = SafeArrayGetDim(left);
  if (int order = Sign(static_cast<long long>(dimensions) - SafeArrayGetDim(right))) return order;
  if (dimensions == 0) return 0;
  UINT size = SafeArrayGetElemsize(left);
  if (int order = Sign(static_cast<long long>(size) - SafeArrayGetElemsize(right))) return order;
  *bytes = size;
  for (UINT d = 1; d <= dimensions; ++d) {
    LONG leftExtent = 0, rightExtent = 0;
    bool leftOk = Extent(left, d, &leftExtent), rightOk = Extent(right, d, &rightExtent);
    if (!leftOk || !rightOk) return leftOk ? 1 : (rightOk ? -1 : 0);
    if (int order = Sign(static_cast<long long>(leftExtent) - rightExtent)) return order;
    *bytes *= static_cast<size_t>(leftExtent) + 1;
  }
  return 2;
}

int CompareArrays(SAFEARRAY* left, SAFEARRAY* right) {
  if (left == right) return 0;
  if (!left || !right) return left ? 1 : -1;
  size_t bytes = 0;
  int shape = CompareShapes(left, right, &bytes);
  if (shape != 2) return shape;
  void* leftData = nullptr;
  void* rightData = nullptr;
  bool leftOk = SUCCEEDED(SafeArrayAccessData(left, &leftData));
  bool rightOk = SUCCEEDED(SafeArrayAccessData(right, &rightData));
  int order = leftOk && rightOk ? Sign(std::memcmp(leftData, rightData, bytes)) : (leftOk ? 1 : (rightOk ? -1 : 0));
  if (leftOk) SafeArrayUnaccessData(left);
  if (rightOk) SafeArrayUnaccessData(right);
  return order;
}

int FromVarCmp(HRESULT result, const VARIANT& left, const VARIANT& right) {
  if (result == VARCMP_LT) return -1;
  if (result == VARCMP_GT) return 1;
  if (result == VARCMP_EQ) return 0;
  if (result == VARCMP_NULL) return left.vt != VT_NULL ? 1 : (right.vt == VT_NULL ? 0 : -1);
  return Sign(static_cast<long long>(left.vt) - right.vt);
}

}  // namespace

CcVariant::CcVariant() : VARIANT() { std::memset(static_cast<VARIANT*>(this), 0, sizeof(VARIANT)); }

CcVariant::CcVariant(const VARIANT& source) : CcVariant() { *this = source; }

CcVariant::CcVariant(const CcVariant& source) : CcVariant() { *this = source; }

CcVariant& CcVariant::operator=(const VARIANT& source) {
  if (&source != static_cast<VARIANT*>(this) && FAILED(VariantCopy(this, &source))) Clear();
  return *this;
}

CcVariant& CcVariant::operator=(const CcVariant& source) { return *this = static_cast<const VARIANT&>(source); }

CcVariant::~CcVariant() { VariantClear(this); }

void CcVariant::Clear() { VariantClear(this); }

HRESULT CcVariant::Attach(VARIANT* source) {
  Clear();
  std::memcpy(static_cast<VARIANT*>(this), source, sizeof(VARIANT));
  source->vt = VT_EMPTY;
  return S_OK;
}

VARIANT CcVariant::Detach() {
  VARIANT out;
  std::memcpy(&out, static_cast<VARIANT*>(this), sizeof(VARIANT));
  vt = VT_EMPTY;
  return out;
}

HRESULT CcVariant::Create(VARTYPE elementType, UINT dimensions, SAFEARRAYBOUND* bounds) {
  Clear();
  SAFEARRAY* array = SafeArrayCreate(elementType, dimensions, bounds);
  if (!array) return E_OUTOFMEMORY;
  parray = array;
  vt = static_cast<VARTYPE>(elementType | VT_ARRAY);
  return S_OK;
}

HRESULT CcVariant::Create2D(VARTYPE elementType, ULONG rows, ULONG columns) {
  SAFEARRAYBOUND bounds[2] = {{columns, 0}, {rows, 0}};
  return Create(elementType, 2, bounds);
}

LONG CcVariant::GetRowCount() const {
  LONG upper = 0;
  if (!IsArray(*this) || FAILED(SafeArrayGetUBound(parray, 2, &upper))) return 0;
  return upper + 1;
}

bool CcVariant::PutElement(LONG row, LONG column, void* value) {
  LONG index[2] = {column, row};
  return IsArray(*this) && SUCCEEDED(SafeArrayPutElement(parray, index, value));
}

bool CcVariant::GetElement(LONG row, LONG column, void* storage) const {
  LONG index[2] = {column, row};
  return IsArray(*this) && SUCCEEDED(SafeArrayGetElement(parray, index, storage));
}

bool CcVariant::GetElementString(LONG row, LONG column, BSTR* text) const {
  if (vt == (VT_ARRAY | VT_BSTR)) {
    SysFreeString(*text);
    *text = nullptr;
    return GetElement(row, column, text);
  }
  CcVariant element;
  if (!GetElement(row, column, static_cast<VARIANT*>(&element))) return false;
  SysFreeString(*text);
  *text = nullptr;
  if (element.vt == VT_BSTR) {
    *text = element.bstrVal;
    element.vt = VT_EMPTY;
    return true;
  }
  CString formatted;
  bool shown = element.Format(formatted, 0);
  *text = SysAllocStringLen(formatted.GetString(), static_cast<UINT>(formatted.GetLength()));
  return shown;
}

LONG CcVariant::FindRow(const VARIANT& table, const char16_t* account) {
  if (table.vt != (VT_ARRAY | VT_VARIANT) || !table.parray) return -1;
  const CcVariant& rows = static_cast<const CcVariant&>(table);
  const LONG count = rows.GetRowCount();
  const std::u16string_view wanted(account ? account : u"");
  for (LONG row = 0; row < count; ++row) {
    CcVariant cell;
    if (!rows.GetElement(row, 1, static_cast<VARIANT*>(&cell)) || cell.vt != VT_BSTR) continue;
    if (std::u16string_view(cell.bstrVal ? cell.bstrVal : u"", SysStringLen(cell.bstrVal)) == wanted) return row;
  }
  return -1;
}

bool CcVariant::Format(CString& text, DWORD flags, CcTextOrId zeroText, CcTextOrId nullText) const {
  LCID locale = (flags & CC_VARFMT_SYSTEM_LOCALE) ? GetSystemDefaultLCID() : CcGetCurrentLcid();
  return FormatWithLocale(text, locale, flags, zeroText, nullText);
}

bool CcVariant::FormatWithLocale(CString& text, LCID locale, DWORD flags, CcTextOrId zeroText,
                                 CcTextOrId nullText) const {
  text.Empty();
  bool isUnsigned = flags & CC_VARFMT_UNSIGNED;
  switch (vt) {
    case VT_EMPTY:
    case VT_ERROR: return true;
    case VT_NULL: text = CcLoadString(nullText); return true;
    case VT_I2: text.Format(isUnsigned ? u"%u" : u"%d", isUnsigned ? static_cast<USHORT>(iVal) : iVal); return true;
    case VT_I4:
    case VT_INT:
      text = Integer32(static_cast<ULONG>(lVal), true, locale, flags, zeroText, nullText);
      return true;
    case VT_R4: text.Format(u"%G", static_cast<double>(fltVal)); return true;
    case VT_R8: text.Format(u"%G", dblVal); return true;
    case VT_CY: text = Converted([&](BSTR* out) { return VarBstrFromCy(cyVal, locale, 0, out); }); return true;
    case VT_DATE: text = DateText(date, locale, flags); return true;
    case VT_BSTR:
      text = BstrText(bstrVal);
      if (text.IsEmpty() && zeroText) text = CcLoadString(zeroText);
      return true;
    case VT_BOOL: text = Converted([&](BSTR* out) { return VarBstrFromBool(boolVal, locale, 0, out); }); return true;
    case VT_DECIMAL: text = Converted([&](BSTR* out) { return VarBstrFromDec(&decVal, locale, 0, out); }); return true;
    case VT_BYREF | VT_DECIMAL:
      text = Converted([&](BSTR* out) { return VarBstrFromDec(pdecVal, locale, 0, out); });
      return true;
    case VT_I1:
      text.Format(isUnsigned ? u"%u" : u"%d", isUnsigned ? static_cast<BYTE>(cVal) : static_cast<signed char>(cVal));
      return true;
    case VT_UI1: text.Format(u"%u", bVal); return true;
    case VT_UI2: text.Format(u"%u", uiVal); return true;
    case VT_UI4:
    case VT_UINT: text = Integer32(ulVal, false, locale, flags, zeroText, nullText); return true;
    case VT_ARRAY | VT_UI1: text = ByteArray(parray, flags); return true;
    default: break;
  }
  // A VARIANT cannot carry a blob's own layout, so VT_BLOB is shown like any other array.
  if (IsArray(*this) || vt == VT_BLOB) {
    text = u"[...]";
    return true;
  }
  text = u"???";
  return false;
}

int CcCompareVariants(const VARIANT* left, const VARIANT* right, DWORD flags, LCID locale) {
  if (left == right) return 0;
  if (!left) return -1;
  if (!right) return 1;
  if (locale == LOCALE_INVARIANT) locale = LOCALE_USER_DEFAULT;
  ULONG compareFlags = flags & 0xFF;
  if (left->vt == right->vt) {
    if (left->vt == VT_UI4) return left->ulVal < right->ulVal ? -1 : (left->ulVal > right->ulVal ? 1 : 0);
    if (IsArray(*left)) return CompareArrays(left->parray, right->parray);
  }
  HRESULT result = left->vt == right->vt && left->vt == VT_BSTR
                       ? VarBstrCmp(left->bstrVal, right->bstrVal, locale, compareFlags)
                       : VarCmp(const_cast<VARIANT*>(left), const_cast<VARIANT*>(right), locale, compareFlags);
  return FromVarCmp(result, *left, *right);
}
