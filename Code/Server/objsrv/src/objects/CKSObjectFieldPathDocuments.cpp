// CKSObject: a document filed in a folder of a field-path structure. Its property values for the structure's
// levels come from the folder path: each level's property is read through a path that climbs from the document
// over the object role to the folder standing for that level and takes the folder's name, and falls back to the
// document's own value. Filing therefore clears the document's own values of the new folder's levels (except
// the required ones, which must be there), after keeping as its own the values it drew from the folder it is in
// now, so that nothing it showed before is lost when it leaves that folder.
#include "CKSObject.h"

#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsObjectId.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>

namespace {

constexpr OLECHAR kLookupValueRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";
// A chain longer than this is a cycle, not a structure.
constexpr size_t kMaxChainLength = 1000;

bool IsEmptyValue(const VARIANT& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }

HRESULT ParentOrNone(CKSError& error, IKSObject* item, REFGUID link, ComPtr<IKSObject>& parent) {
  ComPtr<IUnknown> found;
  HRESULT hr = KsGetUniqueParentOrNone(error, item, link, &found);
  if (FAILED(hr) || !found) return hr;
  return error.Ask(found.Get(), IID_IKSObject, &parent);
}

}  // namespace

HRESULT CKSObject::FieldPathChainOf(IKSObject* item, std::vector<ComPtr<IKSObject>>& chain) {
  ComPtr<IKSObject> current(item);
  while (current && chain.size() < kMaxChainLength) {
    chain.push_back(current);
    ComPtr<IKSObject> above;
    HRESULT hr = ParentOrNone(Error(), current.Get(), kKsTreeLevelOrderLink, above);
    // The first level of a branch hangs below its branch, and the branch below its branch point.
    if (SUCCEEDED(hr) && !above) hr = ParentOrNone(Error(), current.Get(), kKsTreeBranchesLink, above);
    if (FAILED(hr)) return hr;
    current = above;
  }
  return S_OK;
}

HRESULT CKSObject::LevelProperty(IKSObject* level, ComPtr<IKSObject>& property, BStr& fullName, BStr& path) {
  property.Reset();
  HRESULT hr = KsUniqueChildOrNone(Error(), level, kKsTreeLevelPropertyLink, &property);
  if (FAILED(hr) || !property) return hr;
  ComPtr<IInternalKSObject2> internal;
  if (FAILED(hr = Error().Ask(property.Get(), IID_IInternalKSObject2, &internal))) return hr;
  ComPtr<IDispatch> typed;
  if (FAILED(hr = internal->GetTypedObject(&typed))) return Error().TakeOver(hr, internal.Get());
  ComPtr<IInternalKSPropertyDef> definition;
  if (FAILED(hr = Error().Ask(typed.Get(), IID_IInternalKSPropertyDef, &definition))) return hr;
  if (FAILED(hr = definition->GetFullName(&fullName))) return Error().TakeOver(hr, definition.Get());
  const std::u16string_view full = fullName.View();
  const size_t dot = full.find(u'.');
  if (dot == std::u16string_view::npos) return Error().Raise(E_UNEXPECTED);
  const std::u16string setName(full.substr(0, dot)), name(full.substr(dot + 1));
  return KsBuildPropertyPathOf(Error(), property.Get(), nullptr, nullptr, setName.c_str(), name.c_str(), &path);
}

HRESULT CKSObject::WriteFiledValue(IKSObject* child, BSTR fullName, const VARIANT& value) {
  ComPtr<IKSExtendedObject> target;
  HRESULT hr = Error().Ask(child, IID_IKSExtendedObject, &target);
  if (FAILED(hr)) return hr;
  hr = target->SetAttribute(1, 2, fullName, value);
  return FAILED(hr) ? Error().TakeOver(hr, target.Get()) : S_OK;
}

// The levels of start's chain that must have a value, each checked on child through its property's path.
HRESULT CKSObject::RequiredLevelsOf(IKSObject* child, IKSObject* start, std::vector<GUID>& required) {
  std::vector<ComPtr<IKSObject>> chain;
  HRESULT hr = FieldPathChainOf(start, chain);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> reader;
  if (FAILED(hr = Error().Ask(child, IID_IKSExtendedObject, &reader))) return hr;
  BStr requiredName;
  BOOL local = FALSE;
  hr = KsGetPropertyPathInSetEx(Error(), IDS_PN_LEVELPROPERTYSET, IDS_PN_LVL_REQUIRED, &requiredName, nullptr, &local);
  if (FAILED(hr)) return hr;
  for (const ComPtr<IKSObject>& level : chain) {
    ComPtr<IKSExtendedObject2> levelObject;
    if (FAILED(hr = Error().Ask(level.Get(), IID_IKSExtendedObject2, &levelObject))) return hr;
    VariantValue flag;
    hr = levelObject->GetAttributeEx(local, requiredName, flag.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, levelObject.Get());
    if (flag.Type() != VT_BOOL || flag.Get().boolVal != VARIANT_TRUE) continue;
    ComPtr<IKSObject> property;
    BStr fullName, path;
    if (FAILED(hr = LevelProperty(level.Get(), property, fullName, path))) return hr;
    if (!property) continue;
    VariantValue value;
    hr = reader->GetAttribute(path, value.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, reader.Get());
    if (IsEmptyValue(value.Get())) {
      BStr name;
      if (FAILED(hr = level->GetDisplayName(&name))) return Error().TakeOver(hr, level.Get());
      return Error().Raise(KSOM_E_PROPERTYREQUIRED, 1, name.Get() ? name.Get() : u"");
    }
    GUID id{};
    if (FAILED(hr = level->GetID(&id))) return Error().TakeOver(hr, level.Get());
    required.push_back(id);
  }
  return S_OK;
}

// The values child reads through the levels of folder's structure become its own values.
HRESULT CKSObject::KeepValuesOfPresentFolder(IKSObject* child, IKSObject* folder) {
  ComPtr<IInternalKSObject2> folderObject;
  HRESULT hr = Error().Ask(folder, IID_IInternalKSObject2, &folderObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> folderItem;
  if (FAILED(hr = folderObject->GetEffectiveItem(&folderItem))) return Error().TakeOver(hr, folderObject.Get());
  VariantValue value;
  GUID holderId{};
  if (FAILED(hr = FieldPathValueOf(folderItem.Get(), value, &holderId))) return hr;
  if (value.Type() != VT_BSTR || !value.Get().bstrVal || value.Get().bstrVal[0] == u'*') return S_OK;
  GUID valueItemId{};
  if (FAILED(GetSection()->IdFromString(value.Get().bstrVal, &valueItemId))) {
    Error().ClearErrorInfo();  // a value that names no item stands on no level: nothing to keep
    return S_OK;
  }
  ComPtr<IKSObject> holder, valueItem;
  if (FAILED(hr = OpenById(holderId, &holder))) return hr;
  if (FAILED(hr = KsUniqueChildOrNone(Error(), holder.Get(), valueItemId, &valueItem)) || !valueItem) return hr;
  std::vector<ComPtr<IKSObject>> chain;
  if (FAILED(hr = FieldPathChainOf(valueItem.Get(), chain))) return hr;
  ComPtr<IKSExtendedObject> reader;
  if (FAILED(hr = Error().Ask(child, IID_IKSExtendedObject, &reader))) return hr;
  for (const ComPtr<IKSObject>& level : chain) {
    ComPtr<IKSObject> property;
    BStr fullName, path;
    if (FAILED(hr = LevelProperty(level.Get(), property, fullName, path))) return hr;
    if (!property) continue;
    VariantValue shown;
    hr = reader->GetAttribute(path, shown.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, reader.Get());
    if (IsEmptyValue(shown.Get())) continue;
    if (FAILED(hr = WriteFiledValue(child, fullName, shown.Get()))) return hr;
  }
  return S_OK;
}

HRESULT CKSObject::FileDocumentInStructure(REFGUID childId, REFGUID folderId, IKSObject* level, REFGUID role) {
  if (!level) return S_OK;
  ComPtr<IKSObject> child, folder;
  HRESULT hr = OpenById(childId, &child);
  if (FAILED(hr) || FAILED(hr = OpenById(folderId, &folder))) return hr;
  // Below a branch point the document is filed under the branch its folder was filed under.
  ComPtr<IKSObject> start(level);
  bool branchPoint = false;
  if (FAILED(hr = KsIsBranchPoint(Error(), level, &branchPoint))) return hr;
  if (branchPoint) {
    ComPtr<IKSObject> branch;
    if (FAILED(hr = KsUniqueChildOrNone(Error(), folder.Get(), kKsFieldPathBranchLink, &branch))) return hr;
    if (branch) start = branch;
  }
  std::vector<GUID> required;
  if (FAILED(hr = RequiredLevelsOf(child.Get(), start.Get(), required))) return hr;
  ComPtr<IKSObject> present;
  hr = child->GetUniqueParent(role, &present);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    // Linked elsewhere already (or not to be asked): the document keeps what it has.
    ComPtr<IKSItem> childItem;
    if (FAILED(hr = OpenItemById(childId, childItem))) return hr;
    LONG links = 0;
    if (FAILED(childItem->CountParentLinks(nullptr, 0, 1, contextPath_.GetLevelCount(), PathIds(), &links))) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (links) return S_OK;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, child.Get());
  } else if (FAILED(hr = KeepValuesOfPresentFolder(child.Get(), present.Get()))) {
    return hr;
  }
  std::vector<ComPtr<IKSObject>> chain;
  if (FAILED(hr = FieldPathChainOf(level, chain))) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  for (const ComPtr<IKSObject>& item : chain) {
    GUID id{};
    if (FAILED(hr = item->GetID(&id))) return Error().TakeOver(hr, item.Get());
    if (std::find(required.begin(), required.end(), id) != required.end()) continue;
    ComPtr<IKSObject> property;
    BStr fullName, path;
    if (FAILED(hr = LevelProperty(item.Get(), property, fullName, path))) return hr;
    if (property && FAILED(hr = WriteFiledValue(child.Get(), fullName, none))) return hr;
  }
  return S_OK;
}
