// CKSObject: text paths of property values along links (built upwards, resolved downwards), child lookups with
// options, and unique names among children.
#include "CKSObject.h"

#include "KsObjectRoutines.h"
#include "KsPathComponents.h"

#include <Base/WideString.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <cstdio>
#include <string>

namespace {

const GUID* RoleOrNull(REFGUID role) { return role == GUID{} ? nullptr : &role; }

// Lookups whose missing child is no error.
constexpr LONG kMissingIsNoError = 0x1;

}  // namespace

// ---- Paths built upwards

HRESULT CKSObject::ReadPathValue(IKSItem* item, BSTR property, BStr& value) {
  VariantValue read;
  HRESULT hr = item->GetAttribute(property, contextPath_.GetLevelCount(), PathIds(), read.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  if (read.Type() == VT_NULL || read.Type() == VT_EMPTY) {
    value = BStr(u"");
    return S_OK;
  }
  if (read.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  value.Attach(read.Get().bstrVal ? SysAllocString(read.Get().bstrVal) : SysAllocString(u""));
  return value.Get() ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSObject::GetObjectPath(BSTR property, REFGUID firstRole, REFGUID furtherRole, BSTR* path) {
  if (!path) return Error().Raise(E_INVALIDARG);
  *path = nullptr;
  if (!property) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  BStr text;
  ComPtr<IKSItem> valueItem = engineItem_;  // the object's own values
  ComPtr<IKSItem> linkItem(EffectiveItem());  // a hybrid part hangs below its main document
  GUID role = firstRole;
  for (;;) {
    GUID parentId{};
    hr = linkItem->UniqueParent(const_cast<GUID*>(RoleOrNull(role)), 0, 1, contextPath_.GetLevelCount(), PathIds(),
                                &parentId);
    if (hr == KSCI_E_NOOBJECT || (SUCCEEDED(hr) && parentId == GUID{})) break;  // the top contributes nothing
    if (FAILED(hr)) return Error().TakeOver(hr, linkItem.Get());
    ComPtr<IKSItem> parent;
    hr = OpenItemById(parentId, parent);
    BStr component;
    if (SUCCEEDED(hr)) hr = ReadPathValue(valueItem.Get(), property, component);
    if (SUCCEEDED(hr)) hr = KsPrependPathComponent(Error(), text, component.View());
    if (FAILED(hr)) return hr;
    valueItem = parent;
    linkItem = parent;
    role = furtherRole;
  }
  Error().ClearErrorInfo();
  if (!text.Get() || text.Empty()) text = BStr(u"\\");
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  *path = text.Detach();
  return S_OK;
}

// ---- Paths resolved downwards

// The child of item under role whose property equals value, in the object's context path;
// KSOM_E_OBJECTNOTFOUND (not raised) when there is none.
HRESULT CKSObject::ChildByValue(IKSItem* item, REFGUID role, BSTR property, std::u16string_view value,
                                ComPtr<IKSItem>& child) {
  VariantValue wanted(std::u16string(value).c_str());
  GUID id{};
  HRESULT hr = item->FindChildByValue(const_cast<GUID*>(RoleOrNull(role)), property, wanted.Get(), 0,
                                      contextPath_.GetLevelCount(), PathIds(), &id);
  if (hr == KSCI_E_VALUENOTUNIQUE) hr = S_OK;  // several carry it: the engine gives the first
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  if (id == GUID{}) return KSOM_E_OBJECTNOTFOUND;
  return OpenItemById(id, child);
}

// The one version (of the documents below item under documentRole) whose property equals value.
HRESULT CKSObject::VersionByValue(IKSItem* item, REFGUID documentRole, BSTR property, std::u16string_view value,
                                  GUID* id) {
  ComPtr<IUnknown> made;
  HRESULT hr = item->GetQuery(&made);
  ComPtr<IKSEngineQuery> start;
  if (SUCCEEDED(hr)) hr = made ? made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&start)) : E_FAIL;
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  GUID role = documentRole;
  GUID versions = kKsRelatedItemLink;
  ComPtr<IKSEngineQuery> documents, found, matching;
  hr = start->StepLink(1, &role, 1, 1, contextPath_.GetLevelCount(), PathIds(), 0, &documents);
  if (SUCCEEDED(hr) && documents) {
    hr = documents->StepLink(1, &versions, 1, 1, contextPath_.GetLevelCount(), PathIds(), 0, &found);
  }
  if (SUCCEEDED(hr) && found) {
    // The component is the path's one parameter: compared as a value, never read as part of the path.
    VariantValue parameter(std::u16string(value).c_str());
    hr = found->EvaluatePath(property, parameter.Get(), contextPath_.GetLevelCount(), PathIds(), &matching, nullptr);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, start.Get());
  ULONG count = 0;
  if (matching) hr = matching->Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, matching.Get());
  if (count != 1) return KSOM_E_OBJECTNOTFOUND;
  hr = matching->GetAt(0, id);
  return FAILED(hr) ? Error().TakeOver(hr, matching.Get()) : S_OK;
}

HRESULT CKSObject::OpenByRelativePath(BSTR property, BSTR path, REFGUID startRole, REFGUID folderRole,
                                      REFGUID documentRole, LONG /*reserved*/, BSTR* idText) {
  if (!idText) return Error().Raise(E_INVALIDARG);
  *idText = nullptr;
  if (!property || !path || !*path) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  GUID startId{};
  IKSItem* from = EffectiveItem();
  hr = from->UniqueChild(const_cast<GUID*>(RoleOrNull(startRole)), 0, 1, contextPath_.GetLevelCount(), PathIds(),
                         &startId);
  if (SUCCEEDED(hr) && startId == GUID{}) hr = KSCI_E_NOOBJECT;
  if (FAILED(hr)) return Error().TakeOver(hr, from);
  ComPtr<IKSItem> current;
  hr = OpenItemById(startId, current);
  if (FAILED(hr)) return hr;
  std::u16string_view rest(path, SysStringLen(path));
  while (!rest.empty() && (rest.front() == u'\\' || rest.front() == u'/')) rest.remove_prefix(1);
  std::u16string_view component;
  while (KsNextPathComponent(rest, &component)) {
    ComPtr<IKSItem> folder;
    hr = ChildByValue(current.Get(), folderRole, property, component, folder);
    if (FAILED(hr)) return hr;
    current = folder;
  }
  GUID foundId{};
  ComPtr<IKSItem> last;
  hr = ChildByValue(current.Get(), folderRole, property, component, last);
  if (hr == KSOM_E_OBJECTNOTFOUND) hr = ChildByValue(current.Get(), documentRole, property, component, last);
  if (SUCCEEDED(hr)) hr = last->GetID(&foundId);
  if (hr == KSOM_E_OBJECTNOTFOUND) hr = VersionByValue(current.Get(), documentRole, property, component, &foundId);
  if (FAILED(hr)) return hr;
  hr = GetSection()->IdToString(foundId, idText);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// ---- Child lookups with options

HRESULT CKSObject::FindChildWithOptions(REFGUID role, BSTR attribute, const VARIANT& value, LONG flags,
                                        IKSObject** child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  *child = nullptr;
  if (!attribute) return Error().Raise(E_INVALIDARG);
  HRESULT hr = FindChild(role, attribute, value, child);
  if (hr == KSOM_E_OBJECTNOTFOUND && (flags & kMissingIsNoError)) {
    Error().ClearErrorInfo();
    return S_FALSE;
  }
  return hr;
}

HRESULT CKSObject::FindChildEx(REFGUID role, BSTR attribute, VARIANT value, LONG flags, IKSObject** child) {
  return FindChildWithOptions(role, attribute, value, flags, child);
}

HRESULT CKSObject::FindChildByInternalNameEx(REFGUID role, BSTR name, LONG flags, IKSObject** child) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = name;  // borrowed for the call
  return FindChildWithOptions(role, BStr(kKsInternalNamePath), value, flags, child);
}

HRESULT CKSObject::FindChildByDisplayNameEx(REFGUID role, BSTR name, LONG flags, IKSObject** child) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = name;  // borrowed for the call
  return FindChildWithOptions(role, BStr(kKsDisplayNamePath), value, flags, child);
}

HRESULT CKSObject::HasChildWithOptions(REFGUID role, BSTR attribute, const VARIANT& value, LONG lookupFlag,
                                       const GUID* lookupExcluded, const GUID* comparedExcluded, LONG* found) {
  if (!found || !attribute) return Error().Raise(E_INVALIDARG);
  *found = 0;
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = FindChildByValue(role, attribute, value, lookupFlag, lookupExcluded, &id, true);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (hr == KSCI_E_VALUENOTUNIQUE) {
    Error().ClearErrorInfo();
    *found = 1;
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  *found = comparedExcluded && id == *comparedExcluded ? 0 : 1;
  return S_OK;
}

HRESULT CKSObject::HasChildWithValueEx(REFGUID role, BSTR attribute, VARIANT value, LONG /*flags*/,
                                       LONG lookupFlag, GUID* excludedId, LONG* found) {
  return HasChildWithOptions(role, attribute, value, lookupFlag, nullptr, excludedId, found);
}

HRESULT CKSObject::HasChildWithInternalNameEx(REFGUID role, BSTR name, LONG /*flags*/, LONG lookupFlag, GUID* id,
                                              LONG* found) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = name;  // borrowed for the call
  return HasChildWithOptions(role, BStr(kKsInternalNamePath), value, lookupFlag, id, nullptr, found);
}

HRESULT CKSObject::HasChildWithDisplayNameEx(REFGUID role, BSTR name, LONG /*flags*/, LONG lookupFlag, GUID* id,
                                             LONG* found) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = name;  // borrowed for the call
  return HasChildWithOptions(role, BStr(kKsDisplayNamePath), value, lookupFlag, id, nullptr, found);
}

// ---- Unique names among children

// The display names of the children under role that begin with base (ignoring case); *anyChild tells whether
// there is a child under role at all (a child without a name counts too).
HRESULT CKSObject::ChildDisplayNames(REFGUID role, const std::u16string& base, std::vector<std::u16string>& names,
                                     bool* anyChild) {
  HRESULT hr = ChildValuesStartingWith(role, kKsDisplayNamePath, base, names);
  if (FAILED(hr)) return hr;
  *anyChild = !names.empty();
  if (*anyChild) return S_OK;
  LONG children = 0;
  hr = engineItem_->CountChildLinks(const_cast<GUID*>(RoleOrNull(role)), 1, 1, contextPath_.GetLevelCount(),
                                    PathIds(), &children);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  *anyChild = children > 0;
  return S_OK;
}

HRESULT CKSObject::MakeUniqueChildName(REFGUID role, BSTR firstText, BSTR secondText, BSTR baseName, BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!firstText || !*firstText || !secondText || !*secondText || !baseName || !*baseName) {
    return Error().Raise(E_INVALIDARG);
  }
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  const std::u16string_view base(baseName, SysStringLen(baseName));
  std::vector<std::u16string> names;
  bool anyChild = false;
  hr = ChildDisplayNames(role, std::u16string(base), names, &anyChild);
  if (FAILED(hr)) return hr;
  if (!anyChild) {
    *name = SysAllocString(secondText);
    return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  const std::u16string suffix = std::u16string(firstText) + secondText;
  long highest = 0;
  for (const std::u16string& child : names) {
    const std::u16string_view text = child;
    if (text.size() < base.size() || !CvIEquals(text.substr(0, base.size()), base)) continue;
    const size_t open = text.find(u'(', base.size());
    const size_t close = open == std::u16string_view::npos ? open : text.find(u')', open + 1);
    if (close == std::u16string_view::npos) continue;
    long number = 0;
    bool digits = true;
    for (char16_t c : text.substr(open + 1, close - open - 1)) {
      if (c < u'0' || c > u'9' || number > 100000000) {
        digits = false;
        break;
      }
      number = number * 10 + (c - u'0');
    }
    const std::u16string_view after = text.substr(close + 1);
    if (digits && number != 0 && !after.empty() && after == suffix && number > highest) highest = number;
  }
  std::u16string made(base);
  made += u" (";
  for (char digit : std::to_string(highest + 1)) made.push_back(static_cast<char16_t>(digit));
  made += u")";
  made += suffix;
  *name = SysAllocStringLen(made.data(), static_cast<UINT>(made.size()));
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}
