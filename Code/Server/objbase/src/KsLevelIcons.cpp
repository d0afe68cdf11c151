#include "KsLevelIcons.h"

#include "CKSError.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <string_view>
#include <vector>

namespace {

constexpr OLECHAR kObjectIconPath[] = u"KSFSOBJECTPROPERTYSET._ICONINDEX";
constexpr OLECHAR kLevelIconPath[] = u"KSCOMPLEXLOOKUPLISTLEVELPROPERTYSET._ICONINDEX";
// The ID text of the property definition a level files by (its child over {04750740-...}).
constexpr OLECHAR kLevelDefinitionPath[] = u"%X04750740ED4F11D0B37E000000000000*";
constexpr OLECHAR kClassNamePath[] = u"*class%.CommonPropertySet._INTERNALNAME";
constexpr ULONG kLinksPerCall = 256;
// The engine's answer to deleting (writing VT_NULL to) an attribute that is not set.
constexpr HRESULT kEngineAttributeNotSet = KSCI_E_NOATTRIBUTE;

// The persistent object's own engine item (never a hybrid part's main document).
HRESULT OwnItem(CKSError& error, IUnknown* object, IKSItem** item) {
  *item = nullptr;
  if (!object) return error.Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(object, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  hr = internal->GetOwnItemNoHybrid(item);
  return FAILED(hr) ? error.TakeOver(hr, internal.Get()) : hr;
}

// The context-free attribute name of item into *value (VariantInit'ed first).
HRESULT Read(CKSError& error, IKSItem* item, const OLECHAR* name, VARIANT* value) {
  VariantInit(value);
  BStr path(name);
  if (!path.Get()) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = item->GetAttribute(path, 0, nullptr, value);
  return FAILED(hr) ? error.TakeOver(hr, item) : hr;
}

HRESULT Write(CKSError& error, IKSItem* item, const OLECHAR* name, const VARIANT& value) {
  BStr path(name);
  if (!path.Get()) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = item->SetAttribute(path, 0, 0, nullptr, value);
  // Clearing an icon that a folder never had leaves it as wanted: no reason to stop the walk.
  if (hr == kEngineAttributeNotSet && value.vt == VT_NULL) {
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, item) : hr;
}

// The icon to write: the given one, or (-1) the level's own, which must be VT_I4 or VT_NULL.
HRESULT IconValue(CKSError& error, IKSItem* level, LONG icon, VariantValue& value) {
  if (icon != -1) {
    value = VariantValue(icon);
    return S_OK;
  }
  HRESULT hr = Read(error, level, kLevelIconPath, &value);
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_I4 || value.Type() == VT_NULL) return S_OK;
  value.Clear();
  return error.Raise(E_UNEXPECTED);
}

// The link kind of the level's folders: the ID of the level's property definition.
HRESULT FolderLinkKind(CKSError& error, IUnknown* section, IKSItem* level, GUID* kind) {
  VariantValue text;
  HRESULT hr = Read(error, level, kLevelDefinitionPath, &text);
  if (FAILED(hr)) return hr;
  if (text.Type() != VT_BSTR) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSInternalSection> ks;
  hr = error.Ask(section, IID_IKSInternalSection, &ks);
  if (SUCCEEDED(hr)) {
    hr = ks->IdFromString(text.Get().bstrVal, kind);
    if (FAILED(hr)) error.TakeOver(hr, ks.Get());
  }
  return hr;
}

// Writes value into the item parentId when it is a folder.
HRESULT ApplyToParent(CKSError& error, IKSCompoundItemService* items, REFGUID parentId, const VARIANT& value) {
  ComPtr<IKSItem> parent;
  HRESULT hr = items->OpenItem(parentId, &parent);
  if (FAILED(hr)) return error.TakeOver(hr, items);
  VariantValue className;
  hr = Read(error, parent.Get(), kClassNamePath, &className);
  if (FAILED(hr)) return hr;
  const VARIANT& name = className.Get();
  bool folder = name.vt == VT_BSTR && std::u16string_view(name.bstrVal, SysStringLen(name.bstrVal)) == u"KSFolder";
  return folder ? Write(error, parent.Get(), kObjectIconPath, value) : S_OK;
}

HRESULT ApplyToFolders(CKSError& error, IKSCompoundItemService* items, IKSItem* level, GUID kind,
                       const VARIANT& value) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = level->EnumParents(&kind, 0, 1, 0, nullptr, &links);
  if (FAILED(hr)) return error.TakeOver(hr, level);
  std::vector<KSLINK> records(kLinksPerCall);
  for (;;) {
    ULONG fetched = 0;
    hr = links->Next(kLinksPerCall, records.data(), &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    if (fetched == 0) return S_OK;
    for (ULONG i = 0; i < fetched && i < kLinksPerCall; ++i) {
      hr = ApplyToParent(error, items, records[i].parentId, value);
      if (FAILED(hr)) return hr;
    }
  }
}

}  // namespace

HRESULT KsSetObjectIconIndex(CKSError& error, IUnknown* object, IUnknown* level) {
  if (!level) return error.Raise(E_INVALIDARG);
  ComPtr<IKSComplexLookupListLevel> levelWrapper;
  HRESULT hr = error.Ask(level, IID_IKSComplexLookupListLevel, &levelWrapper);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  hr = levelWrapper->get_IconIndex(&value.lVal);
  if (FAILED(hr)) return error.TakeOver(hr, levelWrapper.Get());
  ComPtr<IKSItem> item;
  hr = OwnItem(error, object, &item);
  return FAILED(hr) ? hr : Write(error, item.Get(), kObjectIconPath, value);
}

HRESULT KsApplyLevelIconIndex(CKSError& error, IUnknown* section, IUnknown* level, LONG icon) {
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSItem> levelItem;
  HRESULT hr = OwnItem(error, level, &levelItem);
  if (FAILED(hr)) return hr;
  GUID kind{};
  hr = FolderLinkKind(error, section, levelItem.Get(), &kind);
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = IconValue(error, levelItem.Get(), icon, value);
  if (FAILED(hr)) return hr;
  ComPtr<IKSInternalSection> ks;
  ComPtr<IKSCompoundItemService> items;
  hr = error.Ask(section, IID_IKSInternalSection, &ks);
  if (SUCCEEDED(hr)) {
    hr = ks->get_CompoundItemService(&items);
    if (FAILED(hr)) error.TakeOver(hr, ks.Get());
  }
  if (SUCCEEDED(hr)) hr = ApplyToFolders(error, items.Get(), levelItem.Get(), kind, value.Get());
  return hr;
}
