// CKSObject: adding a relation (link) from this object to a child under a role. Before the engine stores the
// link, the field-path folder rules are checked, a brand-new child inherits its security descriptors, the
// caller's right to create the child here is checked and the section's event host is told; afterwards a live
// copy of the child forgets its cached state.
//
// Field-path structures: a folder whose "__COMPLEXLOOKUPVALUELINKROLE" is set belongs to one. Moving such a
// folder out of every structure is refused here. A folder added under the structure's values role must stand on
// the level below its parent's (or be new) and is filed for that level, under the branch its name chooses where
// the level branches. A document filed under the object role takes its values from the folder path
// (CKSObjectFieldPathDocuments.cpp). Links under any other role are stored as usual.
#include "CKSObject.h"

#include "CClassInheritanceInfo.h"
#include "CKSSecurity.h"
#include "CKSSection.h"
#include "CRoleBasedClassInfo.h"
#include "KsClassFactsForgetting.h"
#include "KsEngineFailure.h"
#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsFileFolderForLevel.h"
#include "KsFilingRights.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsObjectRoutines.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <set>
#include <vector>

namespace {

constexpr OLECHAR kLookupValueRole[] = u"__COMPLEXLOOKUPVALUELINKROLE";
constexpr OLECHAR kScriptCreatePrivilege[] = u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT";
constexpr OLECHAR kClassInternalName[] = u"*class%.CommonPropertySet._INTERNALNAME";
constexpr ULONG kOwningWord = 0xFFFF;
constexpr LONG kFieldPathValuesRole = 1;
constexpr LONG kFieldPathObjectRole = 2;
constexpr LONG kStateVersioned = 0x10;
// The walk up the folder tree stops after this many folders: a tree that deep is a cycle, not a structure.
constexpr size_t kMaxFoldersAbove = 10000;

bool IsNullValue(const VariantValue& v) { return v.Type() == VT_NULL || v.Type() == VT_EMPTY; }
bool IsRootFolderValue(const VariantValue& v) {
  return v.Type() == VT_BSTR && v.Get().bstrVal && v.Get().bstrVal[0] == u'*';
}

}  // namespace

// ---- Public forms

HRESULT CKSObject::AddRelation(IKSObject* linkObject, IKSObject* child, REFGUID role, short flag) {
  if (!child) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->AddRelation(linkObject, child, role, flag), Forward());
  GUID childId{}, linkId{};
  hr = child->GetID(&childId);
  if (FAILED(hr)) return Error().TakeOver(hr, child);
  if (linkObject && FAILED(hr = linkObject->GetID(&linkId))) return Error().TakeOver(hr, linkObject);
  return AddRelationCore(linkId, linkObject, childId, child, role, flag);
}

HRESULT CKSObject::AddRelationByID(REFGUID linkObjectId, REFGUID childId, REFGUID role, short flag) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (Forward()) {
    return Error().TakeOverFailure(Forward()->AddRelationByID(linkObjectId, childId, role, flag), Forward());
  }
  return AddRelationCore(linkObjectId, nullptr, childId, nullptr, role, flag);
}

// ---- Shared pieces of adding and removing

LONG CKSObject::LinkKindFor(REFGUID childId) const {
  if (isContextRoot_) return 6;
  return childId == contextRootId_ ? 5 : 7;
}

void CKSObject::MarkTransactionFailed() {
  HRESULT hr = GetSection()->Abort();
  (void)hr;  // the failure being reported is the caller's; a refused abort adds nothing it could act on
}

void CKSObject::NoteNamedChild(REFGUID childId) {
  if (CKSSection* section = KsSectionOf(GetSection())) section->NoteNamedChild(childId, contextPath_);
}

HRESULT CKSObject::ReadLookupValueRole(IKSItem* item, VariantValue& value) {
  value.Clear();
  BStr name(kLookupValueRole);
  HRESULT hr = item->GetAttribute(name, contextPath_.GetLevelCount(), PathIds(), &value);
  return FAILED(hr) ? Error().TakeOver(hr, item) : S_OK;
}

// The field-path value of the nearest folder above start (over folder containment, nearest first), VT_NULL
// when no folder above carries one.
HRESULT CKSObject::GetInheritedLookupValueRole(IKSItem* start, VariantValue& value, GUID* folderId) {
  value.Clear();
  *folderId = GUID{};
  std::vector<ComPtr<IKSItem>> level{ComPtr<IKSItem>(start)};
  std::set<std::u16string> seen;
  GUID kind = kKsFolderContainmentLink;
  while (!level.empty() && seen.size() < kMaxFoldersAbove) {
    std::vector<ComPtr<IKSItem>> above;
    for (const ComPtr<IKSItem>& item : level) {
      ComPtr<IEnumKSLINK> parents;
      HRESULT hr = item->EnumParents(&kind, 1, 1, contextPath_.GetLevelCount(), PathIds(), &parents);
      if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
      KSLINK link{};
      ULONG got = 0;
      while ((hr = parents->Next(1, &link, &got)) == S_OK && got == 1) {
        OLECHAR text[40];
        StringFromGUID2(link.parentId, text, 40);
        if (!seen.insert(text).second) continue;
        ComPtr<IKSItem> parent;
        hr = OpenItemById(link.parentId, parent);
        if (FAILED(hr)) return hr;
        hr = ReadLookupValueRole(parent.Get(), value);
        if (FAILED(hr)) return hr;
        if (!IsNullValue(value)) {
          *folderId = link.parentId;
          return S_OK;
        }
        above.push_back(parent);
      }
      if (FAILED(hr)) return Error().TakeOver(hr, parents.Get());
    }
    level = std::move(above);
  }
  value.Clear();
  return S_OK;
}

// ---- Field-path rules

// The field-path value of item's object, its own or that of the nearest folder above; *folderId names the
// folder that carries it (zero when none does).
HRESULT CKSObject::FieldPathValueOf(IKSItem* item, VariantValue& value, GUID* folderId) {
  *folderId = GUID{};
  HRESULT hr = ReadLookupValueRole(item, value);
  if (FAILED(hr)) return hr;
  if (IsNullValue(value)) return GetInheritedLookupValueRole(item, value, folderId);
  hr = item->GetID(folderId);
  return FAILED(hr) ? Error().TakeOver(hr, item) : S_OK;
}

HRESULT CKSObject::CheckFieldPathRules(REFGUID childId, REFGUID role) {
  VariantValue value;
  GUID folderId{};
  HRESULT hr = FieldPathValueOf(engineItem_.Get(), value, &folderId);
  if (FAILED(hr)) return hr;
  if (IsNullValue(value)) {
    // Outside every structure: a folder of a structure may not come here, its root may.
    ComPtr<IKSItem> childItem;
    hr = OpenItemById(childId, childItem);
    if (FAILED(hr)) return hr;
    VariantValue childValue;
    hr = ReadLookupValueRole(childItem.Get(), childValue);
    if (FAILED(hr)) return hr;
    if (childValue.Type() == VT_BSTR && !IsRootFolderValue(childValue)) {
      return Error().Raise(KSOM_E_CANNOTMOVEOUTSIDELOOKUPLIST);
    }
    return S_OK;
  }
  if (value.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  LONG structureRoles = 0;
  ComPtr<IKSObject> level;
  hr = IsFieldPathRole(folderId, value, role, &structureRoles, &level);
  if (FAILED(hr)) return hr;
  if (structureRoles & kFieldPathValuesRole) return FileFolderInStructure(childId, level.Get());
  if (structureRoles & kFieldPathObjectRole) return FileDocumentInStructure(childId, folderId, level.Get(), role);
  return S_OK;
}

// Which of the structure's roles role is (kFieldPathValuesRole, kFieldPathObjectRole, or 0), and the level a
// child added under it belongs to (null when none). The structure is the one that folder F (folderId, carrying
// value) belongs to: its definition is F's parent for a root folder, else the definition of the value item that
// F represents. level may be null when only the roles are asked for.
HRESULT CKSObject::IsFieldPathRole(REFGUID folderId, const VariantValue& value, REFGUID role, LONG* matches,
                                   IKSObject** level) {
  *matches = 0;
  if (level) *level = nullptr;
  ComPtr<IKSItem> folder;
  HRESULT hr = OpenItemById(folderId, folder);
  if (FAILED(hr)) return hr;
  GUID holder{};
  const bool isRoot = IsRootFolderValue(value);
  if (isRoot) {
    GUID kind = kKsRootFolderDefinitionLink;
    hr = folder->UniqueParent(&kind, 0, 1, contextPath_.GetLevelCount(), PathIds(), &holder);
  } else {
    GUID item{};
    hr = GetSection()->IdFromString(value.Get().bstrVal, &item);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    hr = folder->UniqueChild(&item, 0, 1, contextPath_.GetLevelCount(), PathIds(), &holder);
  }
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();  // a structure without its definition files nothing
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, folder.Get());
  ComPtr<IKSObject> holderObject;
  hr = OpenById(holder, &holderObject);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> definition;
  VariantValue valuesRole, objectRole;
  hr = KsSetFieldPathPropertyPaths(Error(), holderObject.Get(), isRoot, isRoot ? nullptr : &definition,
                                   &valuesRole, &objectRole);
  if (FAILED(hr)) return hr;
  if (RoleTextNames(valuesRole, role)) *matches |= kFieldPathValuesRole;
  if (RoleTextNames(objectRole, role)) *matches |= kFieldPathObjectRole;
  if (!*matches || !level) return S_OK;
  if (isRoot) return KsUniqueChildOrNone(Error(), holderObject.Get(), kKsTreeLevelOrderLink, level);
  if (*matches & kFieldPathObjectRole) return holderObject.CopyTo(level);
  // Below a folder of a branch point the levels of the branch F was filed under follow: the branch point's own
  // next level is never one that its folders' sub-folders stand on.
  bool branchPoint = false;
  if (FAILED(hr = KsIsBranchPoint(Error(), holderObject.Get(), &branchPoint))) return hr;
  if (!branchPoint) {
    hr = KsUniqueChildOrNone(Error(), holderObject.Get(), kKsTreeLevelOrderLink, level);
    if (FAILED(hr) || *level) return hr;
  }
  // The first level of F's branch (none when F was filed under no branch).
  ComPtr<IKSObject> folderObject, branch;
  if (FAILED(hr = OpenById(folderId, &folderObject))) return hr;
  hr = KsUniqueChildOrNone(Error(), folderObject.Get(), kKsFieldPathBranchLink, &branch);
  if (FAILED(hr) || !branch) return hr;
  return KsUniqueChildOrNone(Error(), branch.Get(), kKsTreeLevelOrderLink, level);
}

// Whether text, a link role kept by a field-path definition, names role. The definition keeps its roles as
// object-ID texts; a role in registry form is read as well.
bool CKSObject::RoleTextNames(const VariantValue& text, REFGUID role) {
  if (text.Type() != VT_BSTR || !text.Get().bstrVal || !*text.Get().bstrVal) return false;
  GUID parsed{};
  if (FAILED(KsParseObjectId(text.Get().bstrVal, &parsed)) &&
      FAILED(CLSIDFromString(text.Get().bstrVal, &parsed))) {
    return false;  // a role that names nothing matches no link
  }
  return parsed == role;
}

// A folder added under the values role of a structure must stand on level (or be new there), and is filed for
// it: under the branch its name chooses when level is a branch point, then marked and linked for the level.
HRESULT CKSObject::FileFolderInStructure(REFGUID childId, IKSObject* level) {
  ComPtr<IKSObject> child;
  HRESULT hr = OpenById(childId, &child);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> childItem;
  if (FAILED(hr = OpenItemById(childId, childItem))) return hr;
  VariantValue childValue;
  if (FAILED(hr = ReadLookupValueRole(childItem.Get(), childValue))) return hr;
  if (childValue.Type() == VT_BSTR) {
    bool same = false;
    if (level && FAILED(hr = NamesLevel(childValue, level, &same))) return hr;
    return same ? S_OK : Error().Raise(KSOM_E_CANNOTMOVETODIFFERENTLEVEL);
  }
  if (!level) return S_OK;
  LONG parents = 0;
  hr = child->GetParentCount(GUID{}, &parents);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  if (parents) return Error().Raise(KSOM_E_CANNOTMOVEINTOLOOKUPLIST);
  bool branchPoint = false;
  if (FAILED(hr = KsIsBranchPoint(Error(), level, &branchPoint))) return hr;
  // The folder stands for the branch point's value like any folder of its level; the branch only chooses the
  // levels below it. Filed for the branch instead, it would name no level and the next folder down would be
  // taken for one of the branch point again.
  ComPtr<IKSObject> branch;
  if (branchPoint && FAILED(hr = FileUnderBranch(child.Get(), level, branch))) return hr;
  return KsFileFolderForLevel(Error(), GetSection(), child.Get(), level);
}

// Whether value, a folder's field-path value, names level: the level itself or the property it stands for.
HRESULT CKSObject::NamesLevel(const VariantValue& value, IKSObject* level, bool* same) {
  *same = false;
  GUID named{}, levelId{};
  if (IsRootFolderValue(value) || FAILED(GetSection()->IdFromString(value.Get().bstrVal, &named))) {
    Error().ClearErrorInfo();  // a root or an unreadable value stands on no level
    return S_OK;
  }
  HRESULT hr = level->GetID(&levelId);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  if (named == levelId) {
    *same = true;
    return S_OK;
  }
  ComPtr<IKSObject> property;
  hr = KsUniqueChildOrNone(Error(), level, kKsTreeLevelPropertyLink, &property);
  if (FAILED(hr) || !property) return hr;
  GUID propertyId{};
  if (FAILED(hr = property->GetID(&propertyId))) return Error().TakeOver(hr, property.Get());
  *same = named == propertyId;
  return S_OK;
}

// The branch of level named like folder becomes the folder's branch (its former one is let go).
HRESULT CKSObject::FileUnderBranch(IKSObject* folder, IKSObject* level, ComPtr<IKSObject>& branch) {
  BStr name;
  HRESULT hr = folder->GetDisplayName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, folder);
  ComPtr<IKSObject> found;
  if (FAILED(hr = KsFindBranchNamed(Error(), level, name.Get(), &found))) return hr;
  if (!found) return Error().Raise(KSOM_E_INVALIDBRANCHNAME, 1, name.Get() ? name.Get() : u"");
  if (FAILED(hr = LinkFolderToBranch(folder, found.Get()))) return hr;
  branch = found;
  return S_OK;
}

// ---- Security of a new child

// The descriptor a new child takes from this object under an inheritance style (its class's, or one of its
// class's storages'): style 1 this object's own descriptor, style 2 the one this object keeps for key, any other
// style none. None, also where this object keeps no such descriptor, is VT_NULL.
HRESULT CKSObject::InheritedDescriptor(LONG style, REFGUID key, VariantValue& value) {
  value.Clear();
  HRESULT hr = S_OK;
  if (style == 1) {
    hr = security_->ReadSecurityProperty(0, kKsOwnDescriptorKey, GetSection(), engineItem_.Get(), &value);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  } else if (style == 2) {
    BStr name;
    hr = CKSSecurity::GetSecurityPropertyName(1, key, &name);
    if (FAILED(hr)) return Error().Raise(hr);
    hr = engineItem_->GetAttribute(name, 0, nullptr, &value);
    if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  }
  if (value.Type() == VT_EMPTY) value.Ptr()->vt = VT_NULL;
  return S_OK;
}

// The own descriptor of a new child of a stored class: what this object hands down under the class's style, and
// for a document or folder filed here without a descriptor handed down for its kind, this folder's own; the
// caller who makes the child owns it and holds every right on it (CKSSecurity::MakerDescriptor).
HRESULT CKSObject::NewChildDescriptor(LONG style, REFGUID role, VariantValue& made) {
  VariantValue inherited;
  HRESULT hr = InheritedDescriptor(style, role, inherited);
  if (SUCCEEDED(hr) && inherited.Type() == VT_NULL && style == 2 && KsIsFilingLink(role)) {
    hr = InheritedDescriptor(1, role, inherited);
  }
  if (FAILED(hr)) return hr;
  hr = security_->MakerDescriptor(inherited.Get(), made);
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get())) : S_OK;
}

// The class's styles and storages come from the process's cache of class facts (CClassInheritanceInfo), read
// along this object's context path, as the class's own wrapper writes them at its context level: only what this
// object keeps for the child is read here.
HRESULT CKSObject::InheritSecurityFromParent(IKSItem* childItem, REFGUID role) {
  if (!security_) return S_OK;  // no security in force: nothing to inherit
  GUID classId{};
  HRESULT hr = childItem->GetClassID(&classId, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, childItem);
  ComPtr<CClassInheritanceInfo> info;
  hr = KsGetClassInheritanceInfo(Error(), GetSection(), classId, contextPath_.GetLevelCount(), PathIds(), &info);
  if (FAILED(hr)) return hr;
  // A class that is not stored (the vault's root and the schema's own objects while the bootstrap schema is
  // being made) names no inheritance and no storages: the child starts without a descriptor of its own.
  VariantValue own;
  own.Ptr()->vt = VT_NULL;
  if (info->IsStored() && FAILED(hr = NewChildDescriptor(info->Style(), role, own))) return hr;
  hr = security_->WriteSecurityProperty(0, kKsOwnDescriptorKey, GetSection(), childItem, own.Get(), false);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  for (const CClassInheritanceInfo::Storage& storage : info->Storages()) {
    // A storage's descriptors are keyed by the storage's own ID, the key its streams are kept under too.
    VariantValue descriptor;
    if (FAILED(hr = InheritedDescriptor(storage.style, storage.id, descriptor))) return hr;
    hr = security_->WriteSecurityProperty(2, storage.id, GetSection(), childItem, descriptor.Get(), false);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  }
  return S_OK;
}

// ---- The right to create the child here

HRESULT CKSObject::CheckCreateRight(IKSItem* childItem, REFGUID childId, REFGUID role, bool* enclosureRole) {
  *enclosureRole = false;
  ComPtr<CRoleBasedClassInfo> info;
  HRESULT hr = KsGetRoleBasedClassInfo(Error(), GetSection(), childItem, &info);
  if (FAILED(hr)) return hr;
  if (!info || info->EnclosureLinkRole() != role) return S_OK;
  *enclosureRole = true;
  const VARIANT& privilege = info->CanCreate();
  if (privilege.vt == VT_BSTR && privilege.bstrVal && *privilege.bstrVal) {
    VARIANT_BOOL granted = VARIANT_FALSE;
    hr = HasPrivilegeOnObject(privilege.bstrVal, &granted);
    if (FAILED(hr)) return hr;
    if (!granted && transientFlagA_ && IsFolder()) {
      VariantValue className;
      hr = engineItem_->GetAttribute(BStr(kClassInternalName), contextPath_.GetLevelCount(), PathIds(), &className);
      if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
      std::u16string joined = kScriptCreatePrivilege;
      joined += u"_";
      if (className.Type() == VT_BSTR && className.Get().bstrVal) joined += className.Get().bstrVal;
      hr = HasPrivilegeOnObject(joined.c_str(), &granted);
      if (FAILED(hr)) return hr;
    }
    if (!granted) {
      Error().Raise(E_ACCESSDENIED);
      Error().AppendDescription(privilege.bstrVal);
      Error().Publish();
      return E_ACCESSDENIED;
    }
  }
  // A new enclosure that follows its parent takes this enclosure's assignments and hands them on below it. Kept
  // up whatever the caller's privileges or the vault's mode: an enclosure placed by an administrator, or before
  // the vault turns to role-based security, must not stand without the assignments it follows. A hybrid part's
  // enclosure is its main document's; an object of another class holds no assignments to follow.
  if (!info->IsEnclosure() || isHybridPart_ || !IsEnclosureClass()) return S_OK;
  ComPtr<IDispatch> self;
  if (FAILED(hr = Error().Ask(static_cast<IInternalKSObject2*>(this), IID_IDispatch, &self))) return hr;
  ComPtr<IKSObject> child;
  if (FAILED(hr = OpenById(childId, &child))) return hr;
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  if (FAILED(hr = Error().Ask(child.Get(), IID_IKSRoleBasedEnclosure, &enclosure))) return hr;
  VARIANT_BOOL follows = VARIANT_FALSE;
  hr = enclosure->get_InheritFromParent(&follows);
  if (FAILED(hr)) return Error().TakeOver(hr, enclosure.Get());
  return follows != VARIANT_FALSE ? KsFollowEnclosure(Error(), child.Get(), self.Get(), true) : S_OK;
}

// ---- Storing the link and telling the child

HRESULT CKSObject::StoreLink(REFGUID linkObjectId, REFGUID childId, REFGUID role, ULONG word, LONG level) {
  GUID link = linkObjectId;
  HRESULT hr = engineItem_->AddLink(linkObjectId == GUID{} ? nullptr : &link, childId, role, word, level, PathIds(),
                                    LinkKindFor(childId));
  if (SUCCEEDED(hr)) {
    KsForgetClassFactsOfLink(GetSection(), engineItem_.Get(), role);
    return hr;
  }
  KsTakeOverEngineFailure(Error(), hr, engineItem_.Get());
  if (hr == KSCI_E_LINKALREADYEXISTS) return Error().Raise(KSOM_E_CANNOTADDRELATION, 1);
  MarkTransactionFailed();
  return hr;
}

HRESULT CKSObject::NotifyLinkedChild(REFGUID childId, REFGUID role, short flag) {
  ComPtr<IUnknown> live;
  HRESULT hr = ExtendedSection() ? ExtendedSection()->FindCachedObject(childId, &live) : S_FALSE;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  if (hr != S_OK || !live) return S_OK;
  ComPtr<IInternalKSObject2> object;
  hr = Error().Ask(live.Get(), IID_IInternalKSObject2, &object);
  if (FAILED(hr)) return hr;
  hr = object->InvalidateState(static_cast<IInternalKSObject2*>(this), role, flag);
  return FAILED(hr) ? Error().TakeOver(hr, object.Get()) : S_OK;
}

// The child follows its new parent: its active enclosure, as this object's path sees it, becomes this object (or
// the context level that stands for it). Written in every mode and for every caller, so that an object filed by
// a privileged caller or before the vault turns to role-based security is not left without an enclosure.
HRESULT CKSObject::UpdateActiveEnclosure(REFGUID childId) {
  const LONG levels = contextPath_.GetLevelCount();
  if (levels == 0) return S_OK;  // no context path: nothing the value could be written for
  ComPtr<IKSItem> childItem;
  HRESULT hr = OpenItemById(childId, childItem);
  if (FAILED(hr)) return hr;
  LONG n = 0;
  if (FAILED(LocateLevel(contextPath_.GetLevelIds()[levels - 1], &n))) return Error().Raise(E_UNEXPECTED);
  GUID enclosureId{};
  if (n > 0) {
    enclosureId = contextPath_.GetLevelIds()[n];
  } else if (FAILED(hr = GetID(&enclosureId))) {
    return hr;
  }
  BStr text;
  if (FAILED(hr = GetSection()->IdToString(enclosureId, &text))) return Error().TakeOver(hr, GetSection());
  VariantValue value(text.Get());
  hr = childItem->SetAttribute(BStr(u"__ACTIVE_ENCLOSURE"), 1, n + 1, PathIds(), value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, childItem.Get()) : S_OK;
}

// ---- The operation

// A brand-new child inherits its descriptors; then whether the child (and the link object) belong to this
// section, *foreign telling that the child lives in another one. childItem: the child's item, opened here once
// for the checks that follow.
HRESULT CKSObject::PrepareChild(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG* foreign,
                                ComPtr<IKSItem>& childItem) {
  HRESULT hr = OpenItemById(childId, childItem);
  if (FAILED(hr)) return hr;
  LONG linked = 0;
  hr = childItem->Presence(GUID{}, 1, 0, nullptr, &linked);
  if (FAILED(hr)) return Error().TakeOver(hr, childItem.Get());
  if (!linked && FAILED(hr = InheritSecurityFromParent(childItem.Get(), role))) return hr;
  if (!ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  hr = ExtendedSection()->CheckObjectOfSection(childId, foreign);
  LONG linkForeign = 0;
  if (SUCCEEDED(hr) && linkObjectId != GUID{}) hr = ExtendedSection()->CheckObjectOfSection(linkObjectId, &linkForeign);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// The level of an announced link (this object's for a versioned object, else the child's) and the right to
// create the child here; *enclosureRole tells that role is the child class's enclosure link role.
HRESULT CKSObject::PlaceAnnouncedLink(IKSObject* child, IKSItem* childItem, REFGUID childId, REFGUID role,
                                      LONG* level, bool* enclosureRole) {
  LONG state = 0;
  HRESULT hr = GetStateFlags(&state);
  if (FAILED(hr)) return hr;
  IUnknown* placed = (state & kStateVersioned) ? static_cast<IInternalKSObject2*>(this) : child;
  hr = GetContextLevel(nullptr, placed, nullptr, childId, 0, level, nullptr, true);
  return FAILED(hr) ? hr : CheckCreateRight(childItem, childId, role, enclosureRole);
}

// A child of another section learns of its parent here.
HRESULT CKSObject::LinkRemoteChild(REFGUID linkObjectId, IKSObject* linkObject, REFGUID childId, IKSObject* child,
                                   REFGUID role) {
  ComPtr<IKSObject> remoteChild(child), remoteLink(linkObject);
  HRESULT hr = S_OK;
  if (!remoteChild && FAILED(hr = OpenById(childId, &remoteChild))) return hr;
  if (!remoteLink && linkObjectId != GUID{} && FAILED(hr = OpenById(linkObjectId, &remoteLink))) return hr;
  BStr roleText;
  if (FAILED(hr = GetSection()->GuidToString(role, &roleText))) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSExtendedObject> remote;
  if (FAILED(hr = Error().Ask(remoteChild.Get(), IID_IKSExtendedObject, &remote))) return hr;
  hr = remote->CreateRemoteParent(static_cast<IInternalKSObject2*>(this), remoteLink.Get(), roleText);
  return FAILED(hr) ? Error().TakeOver(hr, remote.Get()) : S_OK;
}

HRESULT CKSObject::AddRelationCore(REFGUID linkObjectId, IKSObject* linkObject, REFGUID childId, IKSObject* child,
                                   REFGUID role, short flag) {
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  hr = CheckMayAddChild(role);
  if (hr == E_ACCESSDENIED && isContextRoot_) {
    Error().ClearErrorInfo();  // the root of a context takes links whatever the caller's rights on it
    hr = S_OK;
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSSectionEventSinkHost> events;
  if (flag && FAILED(GetSection()->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events)))) {
    events.Reset();  // a section without the event host sends no events
  }
  IKSObject* self = static_cast<IInternalKSObject2*>(this);
  if (events && FAILED(hr = events->BeforeAddRelationByID(self, linkObjectId, childId, role, flag))) {
    return Error().TakeOver(hr, events.Get());
  }
  hr = CheckFieldPathRules(childId, role);
  if (FAILED(hr)) {
    if (hr != KSOM_E_INVALIDBRANCHNAME && hr != KSOM_E_PROPERTYREQUIRED) {
      MarkTransactionFailed();
    }
    return hr;
  }
  // Everything from here on may have changed the store: a failure rolls the transaction back.
  auto failed = [&](HRESULT result) {
    MarkTransactionFailed();
    return result;
  };
  LONG foreign = 0;
  ComPtr<IKSItem> childItem;
  if (FAILED(hr = PrepareChild(linkObjectId, childId, role, &foreign, childItem))) return failed(hr);
  LONG level = 1;
  bool enclosureRole = false;
  if (flag && FAILED(hr = PlaceAnnouncedLink(child, childItem.Get(), childId, role, &level, &enclosureRole))) {
    return failed(hr);
  }
  hr = StoreLink(linkObjectId, childId, role, flag && !foreign ? kOwningWord : 0, level);
  if (FAILED(hr)) return hr;
  if (KsIsFilingLink(role)) NoteNamedChild(childId);
  if (foreign && FAILED(hr = LinkRemoteChild(linkObjectId, linkObject, childId, child, role))) return failed(hr);
  if (enclosureRole && FAILED(hr = UpdateActiveEnclosure(childId))) return failed(hr);
  if (FAILED(hr = NotifyLinkedChild(childId, role, flag))) return failed(hr);
  if (events && FAILED(hr = events->AfterAddRelationByID(self, linkObjectId, childId, role, flag))) {
    return Error().TakeOver(hr, events.Get());
  }
  return S_OK;
}
