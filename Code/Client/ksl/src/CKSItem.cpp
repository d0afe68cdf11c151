#include <Ksl/CKSItem.h>

#include <Ccl/Compare.h>
#include <Ccl/_com_error.h>

#include <Base/WideString.h>

namespace KSL {

namespace {

// A new copy of the BSTR's bytes; null for null. Throws E_OUTOFMEMORY.
BSTR CopyOf(BSTR text) {
  if (!text) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
  CcThrowIfNull(copy);
  return copy;
}

void CopyInto(BSTR* target, BSTR source) {
  BSTR copy = CopyOf(source);
  SysFreeString(*target);
  *target = copy;
}

int Logical(const CString& mine, const OLECHAR* text) {
  BSTR left = SysAllocString(mine.GetString());
  BSTR right = SysAllocString(text ? text : u"");
  int order = StrCmpLogicalW(left ? left : u"", right ? right : u"");
  SysFreeString(left);
  SysFreeString(right);
  return order;
}

}  // namespace

CKSItem::CKSItem(const OLECHAR* text, LONG value) : m_value(value) {
  VariantInit(&m_data);
  if (text) {
    m_name = SysAllocString(text);
    CcThrowIfNull(m_name);
  }
}

// Delegating first makes the object complete, so a throwing Assign still runs the destructor.
CKSItem::CKSItem(const CKSItem& other) : CKSItem() { Assign(other); }

CKSItem& CKSItem::operator=(const CKSItem& other) {
  Assign(other);
  return *this;
}

CKSItem::~CKSItem() {
  for (BSTR* text : {&m_name, &m_secondName, &m_thirdName, &m_fourthName}) {
    SysFreeString(*text);
    *text = nullptr;
  }
  VariantClear(&m_data);
}

void CKSItem::Assign(const CKSItem& other) {
  if (this == &other) return;
  CopyInto(&m_name, other.m_name);
  CopyInto(&m_secondName, other.m_secondName);
  m_value = other.m_value;
  m_state = other.m_state;
  m_firstIndex = other.m_firstIndex;
  m_secondIndex = other.m_secondIndex;
  m_flags = other.m_flags;
  m_listPosition = other.m_listPosition;
  m_text = other.m_text;
  m_secondText = other.m_secondText;
  if (HRESULT hr = VariantCopy(&m_data, &other.m_data); FAILED(hr)) {
    m_data.vt = VT_ERROR;
    m_data.scode = hr;
    throw _com_error(hr);
  }
  CopyInto(&m_thirdName, other.m_thirdName);
  CopyInto(&m_fourthName, other.m_fourthName);
  m_textList.clear();
  for (const CString& entry : other.m_textList) m_textList.push_back(entry);
  m_number = other.m_number;
  m_wideNumber = other.m_wideNumber;
  m_thirdIndex = other.m_thirdIndex;
  m_thirdText = other.m_thirdText;
  m_firstWord = other.m_firstWord;
  m_secondWord = other.m_secondWord;
}

int CKSItem::Compare(const OLECHAR* text, DWORD flags) const {
  DWORD caseFlag = (flags & KS_ITEM_IGNORE_CASE) ? NORM_IGNORECASE : 0;
  if (flags & KS_ITEM_NAME) return CcCompareString(m_name, text, LOCALE_INVARIANT, caseFlag);
  if (flags & KS_ITEM_SECOND_NAME) return CcCompareString(m_secondName, text, LOCALE_INVARIANT, caseFlag);
  if (flags & KS_ITEM_TEXT) {
    if (flags & KS_ITEM_LOGICAL) return Logical(m_text, text);
    return CcCompareString(m_text.GetString(), text, LOCALE_INVARIANT, caseFlag);
  }
  return KS_ITEM_NO_FIELD;
}

}  // namespace KSL
