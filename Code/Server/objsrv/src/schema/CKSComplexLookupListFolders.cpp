// CKSComplexLookupList: attaching the folders that stand at one depth of a structure to a level put into it,
// and detaching the folders of a level again. An attached folder names the level's property and is linked to
// the level (and to the branch its name chooses); its documents give up their own value of the property, which
// they now read from the folder path. A detached folder is an ordinary folder again, and its documents keep the
// folder's name as their own value of the property.
#include "CKSComplexLookupList.h"
#include "CKSError.h"
#include "KsFieldPathTree.h"
#include "KsFileFolderForLevel.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <set>
#include <vector>

namespace {

constexpr OLECHAR kIconIndex[] = u"KSFSOBJECTPROPERTYSET._ICONINDEX";
constexpr size_t kMaxFolders = 1000000;  // a walk beyond this is a cycle

HRESULT Linked(CKSError& error, IKSObject* object, REFGUID role, bool children, std::vector<GUID>* ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = children ? object->EnumChildren(role, &links) : object->EnumParents(role, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, object);
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) ids->push_back(children ? link.childId : link.parentId);
  return FAILED(hr) ? error.TakeOver(hr, links.Get()) : S_OK;
}

HRESULT WriteOn(CKSError& error, IKSObject* object, const OLECHAR* name, const VARIANT& value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->SetAttribute(1, 2, BStr(name), value);
  return FAILED(hr) ? error.TakeOver(hr, extended.Get()) : S_OK;
}

// The level's property definition (its persistent object), with its full name.
HRESULT LevelProperty(CKSError& error, IKSComplexLookupListLevel* level, ComPtr<IKSObject>& property,
                      BStr& fullName) {
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = level->get_PropertyDef(&definition);
  if (FAILED(hr)) return error.TakeOver(hr, level);
  if (!definition) return error.Raise(E_UNEXPECTED);
  ComPtr<IInternalKSPropertyDef> internal;
  if (FAILED(hr = error.Ask(definition.Get(), IID_IInternalKSPropertyDef, &internal))) return hr;
  if (FAILED(hr = internal->GetFullName(&fullName))) return error.TakeOver(hr, internal.Get());
  return KsPersistentObjectOf(error, definition.Get(), &property);
}

}  // namespace

HRESULT CKSComplexLookupList::ApplyFolderValueToDocuments(IKSObject* folder, REFGUID objectRole,
                                                          REFGUID valuesRole, BSTR fullName, const VARIANT* value) {
  std::vector<GUID> folders, documents;
  GUID start{};
  HRESULT hr = folder->GetID(&start);
  if (FAILED(hr)) return Error().TakeOver(hr, folder);
  folders.push_back(start);
  std::set<GUID> seen{start};
  for (size_t i = 0; i < folders.size() && folders.size() < kMaxFolders; ++i) {
    ComPtr<IKSObject> current;
    if (FAILED(hr = GetSection()->OpenObject(folders[i], &current))) return Error().TakeOver(hr, GetSection());
    std::vector<GUID> below;
    if (FAILED(hr = Linked(Error(), current.Get(), valuesRole, true, &below))) return hr;
    for (const GUID& id : below) {
      if (seen.insert(id).second) folders.push_back(id);
    }
    if (FAILED(hr = Linked(Error(), current.Get(), objectRole, true, &documents))) return hr;
  }
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  for (const GUID& id : documents) {
    ComPtr<IKSObject> document;
    if (FAILED(hr = GetSection()->OpenObject(id, &document))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = WriteOn(Error(), document.Get(), fullName, none))) return hr;
    if (value && FAILED(hr = WriteOn(Error(), document.Get(), fullName, *value))) return hr;
  }
  return S_OK;
}

// The folders one depth below folder's parent's level: the parent's own children for a root folder, else the
// children of every folder that stands on the parent's level (or branch).
HRESULT CKSComplexLookupList::CandidateFolders(IKSObject* folder, REFGUID valuesRole, std::vector<GUID>* candidates) {
  ComPtr<IKSObject> parent;
  HRESULT hr = folder->GetUniqueParent(valuesRole, &parent);
  if (FAILED(hr)) return Error().TakeOver(hr, folder);
  ComPtr<IKSExtendedObject> parentValues;
  if (FAILED(hr = Error().Ask(parent.Get(), IID_IKSExtendedObject, &parentValues))) return hr;
  VariantValue mark;
  hr = parentValues->GetAttribute(BStr(kKsFieldPathValueRoleName), mark.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, parentValues.Get());
  if (mark.Type() != VT_BSTR || !mark.Get().bstrVal) return Error().Raise(E_UNEXPECTED);
  if (mark.Get().bstrVal[0] == u'*') return Linked(Error(), parent.Get(), valuesRole, true, candidates);
  GUID link = kKsFieldPathBranchLink;
  LONG branches = 0;
  if (FAILED(hr = parent->GetChildCount(link, &branches))) return Error().TakeOver(hr, parent.Get());
  if (!branches && FAILED(hr = GetSection()->IdFromString(mark.Get().bstrVal, &link))) {
    return Error().TakeOver(hr, GetSection());
  }
  ComPtr<IKSObject> valueItem;
  if (FAILED(hr = parent->GetUniqueChild(link, &valueItem))) return Error().TakeOver(hr, parent.Get());
  std::vector<GUID> onLevel;
  if (FAILED(hr = Linked(Error(), valueItem.Get(), link, false, &onLevel))) return hr;
  for (const GUID& id : onLevel) {
    ComPtr<IKSObject> levelFolder;
    if (FAILED(hr = GetSection()->OpenObject(id, &levelFolder))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = Linked(Error(), levelFolder.Get(), valuesRole, true, candidates))) return hr;
  }
  return S_OK;
}

HRESULT CKSComplexLookupList::AttachFolders(IUnknown* folder, IUnknown* level) {
  if (!folder || !level) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> start, levelObject;
  ComPtr<IKSComplexLookupListLevel> levelWrapper;
  if (FAILED(hr = KsPersistentObjectOf(Error(), folder, &start)) ||
      FAILED(hr = KsPersistentObjectOf(Error(), level, &levelObject)) ||
      FAILED(hr = Error().Ask(level, IID_IKSComplexLookupListLevel, &levelWrapper))) {
    return hr;
  }
  ComPtr<IKSExtendedObject> startValues;
  if (FAILED(hr = Error().Ask(start.Get(), IID_IKSExtendedObject, &startValues))) return hr;
  VariantValue mark;
  hr = startValues->GetAttribute(BStr(kKsFieldPathValueRoleName), mark.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, startValues.Get());
  if (mark.Type() == VT_BSTR) return Error().Raise(E_UNEXPECTED);  // already a folder of a structure
  ComPtr<IKSObject> property;
  BStr fullName;
  if (FAILED(hr = LevelProperty(Error(), levelWrapper.Get(), property, fullName))) return hr;
  GUID objectRole{}, valuesRole{};
  if (FAILED(hr = ReadLinkRole(IDS_PN_OBJECTLINKROLE, &objectRole)) ||
      FAILED(hr = ReadLinkRole(IDS_PN_VALUESLINKROLE, &valuesRole))) {
    return hr;
  }
  std::vector<GUID> candidates;
  if (FAILED(hr = CandidateFolders(start.Get(), valuesRole, &candidates))) return hr;
  bool branchPoint = false;
  if (FAILED(hr = KsIsBranchPoint(Error(), levelObject.Get(), &branchPoint))) return hr;
  for (const GUID& id : candidates) {
    ComPtr<IKSObject> candidate;
    if (FAILED(hr = GetSection()->OpenObject(id, &candidate))) return Error().TakeOver(hr, GetSection());
    if (branchPoint) {
      BStr name;
      if (FAILED(hr = candidate->GetDisplayName(&name))) return Error().TakeOver(hr, candidate.Get());
      ComPtr<IKSComplexLookupListBranch> branch;
      hr = levelWrapper->GetBranch(name, &branch);
      if (FAILED(hr)) {
        Error().ClearErrorInfo();  // a name without its branch yet: the branch is made
        hr = levelWrapper->AddBranch(name, &branch);
      }
      if (FAILED(hr)) return Error().TakeOver(hr, levelWrapper.Get());
      ComPtr<IKSObject> branchObject;
      if (FAILED(hr = KsPersistentObjectOf(Error(), branch.Get(), &branchObject))) return hr;
      hr = candidate->AddRelation(nullptr, branchObject.Get(), kKsFieldPathBranchLink, 0);
      if (FAILED(hr)) return Error().TakeOver(hr, candidate.Get());
    }
    if (FAILED(hr = KsFileFolderForLevel(Error(), GetSection(), candidate.Get(), levelObject.Get()))) return hr;
    if (FAILED(hr = ApplyFolderValueToDocuments(candidate.Get(), objectRole, valuesRole, fullName, nullptr))) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT CKSComplexLookupList::DetachFolders(IUnknown* level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> levelObject;
  ComPtr<IKSComplexLookupListLevel> levelWrapper;
  if (FAILED(hr = KsPersistentObjectOf(Error(), level, &levelObject)) ||
      FAILED(hr = Error().Ask(level, IID_IKSComplexLookupListLevel, &levelWrapper))) {
    return hr;
  }
  ComPtr<IKSObject> property;
  BStr fullName;
  if (FAILED(hr = LevelProperty(Error(), levelWrapper.Get(), property, fullName))) return hr;
  GUID propertyId{}, objectRole{}, valuesRole{};
  if (FAILED(hr = property->GetID(&propertyId))) return Error().TakeOver(hr, property.Get());
  if (FAILED(hr = ReadLinkRole(IDS_PN_OBJECTLINKROLE, &objectRole)) ||
      FAILED(hr = ReadLinkRole(IDS_PN_VALUESLINKROLE, &valuesRole))) {
    return hr;
  }
  bool branchPoint = false;
  if (FAILED(hr = KsIsBranchPoint(Error(), levelObject.Get(), &branchPoint))) return hr;
  std::vector<GUID> folders;
  if (FAILED(hr = Linked(Error(), levelObject.Get(), propertyId, false, &folders))) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  for (const GUID& id : folders) {
    ComPtr<IKSObject> folder;
    if (FAILED(hr = GetSection()->OpenObject(id, &folder))) return Error().TakeOver(hr, GetSection());
    if (branchPoint) {
      ComPtr<IKSObject> branch;
      if (FAILED(hr = KsUniqueChildOrNone(Error(), folder.Get(), kKsFieldPathBranchLink, &branch))) return hr;
      if (branch && FAILED(hr = KsRemoveLink(Error(), folder.Get(), branch.Get(), kKsFieldPathBranchLink))) {
        return hr;
      }
    }
    if (FAILED(hr = KsRemoveLink(Error(), folder.Get(), levelObject.Get(), propertyId))) return hr;
    if (FAILED(hr = WriteOn(Error(), folder.Get(), kKsFieldPathValueRoleName, none))) return hr;
    if (FAILED(hr = WriteOn(Error(), folder.Get(), kIconIndex, none))) return hr;
    BStr name;
    if (FAILED(hr = folder->GetDisplayName(&name))) return Error().TakeOver(hr, folder.Get());
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = name.Get();  // borrowed for the writes
    if (FAILED(hr = ApplyFolderValueToDocuments(folder.Get(), objectRole, valuesRole, fullName, &value))) return hr;
  }
  return S_OK;
}
