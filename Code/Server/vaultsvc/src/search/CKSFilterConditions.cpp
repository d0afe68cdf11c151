#include "CKSFilterConditions.h"

#include "edm/KsEdmStrings.h"
#include "KsPropertyNames.h"
#include "edm/KsSearchNames.h"
#include "edm/KsTextRules.h"
#include "workflow/KsStoredValues.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace edm {

namespace {

std::u16string_view TextOf(const VARIANT& value) {
  return value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) : std::u16string_view();
}

std::u16string_view Name(UINT id) {
  BSTR text = KsLoadStringCached(id);
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

struct TermListName {
  UINT nameId;
  KsContentTermList list;
};
constexpr TermListName kTermLists[] = {
    {kIdsSearchDocumentContent, KsContentTermList::DocumentContent},
    {kIdsSearchMemoFields, KsContentTermList::MemoFields},
    {kIdsSearchTextAndMemoFields, KsContentTermList::TextAndMemoFields},
    {kIdsSearchTextAndAllContent, KsContentTermList::TextAndAllContent},
};

// Whether name is the content-search property of the string id: by the schema's name of the property (the text
// decoded, "_SEARCHDOCUMENTCONTENT") or by the text itself.
bool IsTermListProperty(std::u16string_view name, UINT nameId) {
  const std::u16string_view text = Name(nameId);
  if (CvIEquals(name, text)) return true;
  const std::u16string full(text);
  const OLECHAR* decoded = nullptr;
  LONG elementType = 0;
  BOOL local = FALSE;
  if (FAILED(KsDecodePropertyName(full.c_str(), false, &decoded, &elementType, &local))) return false;
  return CvIEquals(name, std::u16string_view(decoded));
}

// The operator that marks a content term for the index server.
constexpr LONG kMarkedTermOperator = 11;

}  // namespace

bool CKSFilterConditions::IsNoValueMarker(const VARIANT& value) {
  return value.vt == VT_BSTR && CvIEquals(TextOf(value), Name(kIdsNoValue));
}

bool CKSFilterConditions::KeepsTextForPlaceholders(const VARIANT& value) {
  if (value.vt != VT_BSTR) return false;
  const std::u16string_view text = TextOf(value);
  if (text.size() > 2 && text.front() == u'%' && text.back() == u'%') return true;
  size_t at = 0, length = 0;
  return KsFindDynamicPlaceholder(text, &at, &length) != KsDynamicPlaceholder::None;
}

size_t CKSFilterConditions::LookupConditionCount() const {
  return static_cast<size_t>(
      std::count_if(conditions_.begin(), conditions_.end(), [](const KsFilterCondition& c) { return c.lookup; }));
}

HRESULT CKSFilterConditions::ConvertToPropertyType(LONG type, VARIANT* value) {
  const VARTYPE target = KsVarTypeOfPropertyType(type);
  if (target == VT_EMPTY) return DISP_E_BADVARTYPE;
  VariantValue converted;
  HRESULT hr = VariantChangeType(converted.Ptr(), value, 0, target);
  if (FAILED(hr)) return hr;
  VariantClear(value);
  *value = converted.Get();
  VariantInit(converted.Ptr());
  // A conversion to text that yields no string is no value.
  if (value->vt == VT_BSTR && !value->bstrVal) value->vt = VT_NULL;
  return S_OK;
}

HRESULT CKSFilterConditions::AddContentTerm(const KsFilterInput& input) {
  const VARIANT& value = input.value.Get();
  if (value.vt != VT_BSTR && value.vt != VT_NULL) return E_INVALIDARG;
  ++contentConditions_;
  for (const TermListName& entry : kTermLists) {
    if (!IsTermListProperty(input.propertyName, entry.nameId)) continue;
    KsContentTerm term;
    term.list = entry.list;
    if (value.vt == VT_BSTR) term.text = std::u16string(TextOf(value));
    term.marked = input.op == kMarkedTermOperator;
    terms_.push_back(std::move(term));
    break;
  }
  return S_OK;
}

HRESULT CKSFilterConditions::Add(KsFilterInput input) {
  if (IsNoValueMarker(input.value.Get())) {
    input.value.Clear();
    input.value.Ptr()->vt = VT_NULL;
  }
  if (input.hasDefinition && CvIEquals(input.setName, Name(kIdsContentSearchPropertySet))) {
    return AddContentTerm(input);
  }
  const VARTYPE vt = input.value.Type();
  if (input.hasDefinition && vt != VT_EMPTY && vt != VT_NULL && !KeepsTextForPlaceholders(input.value.Get())) {
    HRESULT hr = ConvertToPropertyType(input.type, input.value.Ptr());
    if (FAILED(hr)) return hr;
  }
  KsFilterCondition condition;
  condition.lookup = !input.hasDefinition;
  condition.definitionId = std::move(input.definitionId);
  condition.setName = std::move(input.setName);
  condition.propertyName = std::move(input.propertyName);
  condition.op = input.op;
  condition.value = std::move(input.value);
  conditions_.push_back(std::move(condition));
  return S_OK;
}

}  // namespace edm
