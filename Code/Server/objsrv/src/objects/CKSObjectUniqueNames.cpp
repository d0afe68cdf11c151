// CKSObject: names that no child under a role uses yet. A display name is made unique with a number in
// parentheses, the smallest one free among the children whose names start like it; a numbered name takes the
// next value of a counter of the vault that never repeats, so that two callers never get the same one even in
// transactions that do not see each other.
#include "CKSObject.h"

#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <set>

namespace {

const GUID* RoleOrAny(REFGUID role) { return role == GUID{} ? nullptr : &role; }

bool IsEmptyText(BSTR text) { return !text || !*text; }

// The leading decimal digits from position at (none: 0), as the C library reads a number.
long NumberAt(const std::u16string& text, size_t at) {
  long number = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    number = number * 10 + (text[at] - u'0');
    if (number > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return number;
}

// Whether value clashes with base, and the number it carries: the base itself carries 0, "base (n)" and
// "base_n" carry n; "base <x> (n)", "base.<x>(n)" and "base.<x>_n" carry n (0 without either mark).
bool ClashNumber(const std::u16string& value, const std::u16string& base, long* number) {
  if (!CvIEquals(std::u16string_view(value).substr(0, base.size()), base)) return false;
  const size_t at = base.size();
  if (at == value.size()) {
    *number = 0;
    return true;
  }
  const char16_t c = value[at];
  if (c == u'(' || c == u'_') {
    *number = NumberAt(value, at + 1);
    return true;
  }
  if (c != u' ' && c != u'.') return false;
  size_t mark = value.find(u'(', at + 1);
  if (mark == std::u16string::npos) mark = value.find(u'_', at + 1);
  *number = mark == std::u16string::npos ? 0 : NumberAt(value, mark + 1);
  return true;
}

}  // namespace

HRESULT CKSObject::MakeUniqueName(REFGUID role, BSTR baseName, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->MakeUniqueName(role, baseName, name), Forward());
  BStr counter;
  hr = GetSection()->GuidToString(role, &counter);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  // The vault's own counter: the engine keeps it outside every transaction, so a number is never handed out
  // twice, not even after an abort. The name only needs a number no one else has, not the next one: taken
  // from the block of numbers the engine holds for this process, it costs no write of its own per name.
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = GetItemService(GetSection(), &service))) return hr;
  ULONG number = 0;
  hr = service->NextUniqueCounter(nullptr, counter, &number);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  std::u16string result = baseName ? std::u16string(baseName, SysStringLen(baseName)) : std::u16string();
  result += u"_";
  for (char c : std::to_string(number)) result += static_cast<char16_t>(c);
  *name = SysAllocStringLen(result.data(), static_cast<UINT>(result.size()));
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSObject::MakeUniqueDisplayName(REFGUID role, BSTR proposed, BSTR baseName, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (Forward()) {
    return Error().TakeOverFailure(Forward()->MakeUniqueDisplayName(role, proposed, baseName, name), Forward());
  }
  return MakeUniqueValue(kKsDisplayNamePath, proposed, baseName, role, name);
}

HRESULT CKSObject::MakeUniqueName(BSTR role, BSTR baseName, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  return FAILED(hr) ? hr : MakeUniqueName(id, baseName, name);
}

HRESULT CKSObject::MakeUniqueDisplayName(BSTR role, BSTR proposed, BSTR baseName, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  GUID id{};
  HRESULT hr = RoleFromText(role, &id);
  return FAILED(hr) ? hr : MakeUniqueDisplayName(id, proposed, baseName, name);
}

// The text values of property of the children under role that start with base (ignoring case). The engine
// answers from its value index, so a large folder is not read child by child for the few names that clash.
HRESULT CKSObject::ChildValuesStartingWith(REFGUID role, const OLECHAR* property, const std::u16string& base,
                                           std::vector<std::u16string>& values) {
  BStr path(property), prefix(base.c_str());
  if (!path.Get() || !prefix.Get()) return Error().Raise(E_OUTOFMEMORY);
  VariantValue found;
  HRESULT hr = engineItem_->FindChildValuesByPrefix(const_cast<GUID*>(RoleOrAny(role)), path.Get(), prefix.Get(),
                                                    contextPath_.GetLevelCount(), PathIds(), found.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  if (found.Type() != (VT_ARRAY | VT_BSTR) || !found.Get().parray) return Error().Raise(E_UNEXPECTED);
  const SAFEARRAY* array = found.Get().parray;
  const BSTR* texts = static_cast<const BSTR*>(array->pvData);
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    values.emplace_back(texts[i] ? texts[i] : u"", SysStringLen(texts[i]));
  }
  return S_OK;
}

HRESULT CKSObject::MakeUniqueValue(const OLECHAR* property, BSTR proposed, BSTR baseName, REFGUID role,
                                   BSTR* value) {
  if (!property || !value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  if (!engineItem_ || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (!IsEmptyText(proposed)) {
    VARIANT wanted;
    VariantInit(&wanted);
    wanted.vt = VT_BSTR;
    wanted.bstrVal = proposed;
    // Asked in this object's context: children keep their names at the levels they were written at, so a
    // lookup without context would miss them and hand out a name in use.
    LONG found = 0;
    HRESULT hr = HasChildWithValue(role, BStr(property), wanted, 0, nullptr, &found);
    if (SUCCEEDED(hr) && !found) {
      *value = SysAllocStringLen(proposed, SysStringLen(proposed));
      return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
    }
    Error().ClearErrorInfo();  // a lookup that cannot answer leaves the numbering to decide
  }
  BSTR chosen = IsEmptyText(baseName) ? proposed : baseName;
  if (IsEmptyText(chosen)) return Error().Raise(E_INVALIDARG);
  const std::u16string base(chosen, SysStringLen(chosen));
  std::vector<std::u16string> values;
  HRESULT hr = ChildValuesStartingWith(role, property, base, values);
  if (FAILED(hr)) return hr;
  std::set<long> taken;
  for (const std::u16string& text : values) {
    long number = 0;
    if (ClashNumber(text, base, &number)) taken.insert(number);
  }
  std::u16string result = base;
  if (!taken.empty()) {
    long free = 1;
    while (taken.count(free)) ++free;
    result += u" (";
    for (char c : std::to_string(free)) result += static_cast<char16_t>(c);
    result += u")";
  }
  *value = SysAllocStringLen(result.data(), static_cast<UINT>(result.size()));
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}
