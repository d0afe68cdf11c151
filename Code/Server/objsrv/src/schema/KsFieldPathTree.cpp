#include "KsFieldPathTree.h"

#include "CKSError.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "KsFieldPathPaths.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <string>
#include <vector>

namespace {
constexpr GUID TreeLink(ULONG first) { return {first, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}; }
// A level key has the form of "\{definition}": 39 characters name the definition.
constexpr size_t kDefinitionKeyLength = 39;
// The key of a level one below, for the check of a level to come.
constexpr OLECHAR kBelowKeySuffix[] = u"\\{c200e360-38c5-11ce-ae62-08002b2b79ef}";
}  // namespace

const GUID kKsTreeLevelsLink = TreeLink(0x0475073B);
const GUID kKsTreeLevelOrderLink = TreeLink(0x0475073C);
const GUID kKsTreeBranchesLink = TreeLink(0x0475073D);
const GUID kKsTreeBranchOrderLink = TreeLink(0x0475073E);
const GUID kKsTreeLevelPropertyLink = TreeLink(0x04750740);
const GUID kKsTreeRootFolderLink = TreeLink(0x0475073F);
const GUID kKsTreeFolderClassLink = kKsFieldPathLevelFolderClassLink;

HRESULT KsUniqueChildOrNone(CKSError& error, IKSObject* object, REFGUID link, IKSObject** child) {
  *child = nullptr;
  HRESULT hr = object->GetUniqueChild(link, child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    if (*child) (*child)->Release();
    *child = nullptr;
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

static HRESULT UniqueParentOrNone(CKSError& error, IKSObject* object, REFGUID link, IKSObject** parent) {
  *parent = nullptr;
  HRESULT hr = object->GetUniqueParent(link, parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    if (*parent) (*parent)->Release();
    *parent = nullptr;
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

HRESULT KsCreateObjectOfKind(CKSError& error, IKSInternalSection* section, long kind, IKSObject** object) {
  *object = nullptr;
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSExtendedMetaStore> extended;
  hr = error.Ask(metaStore.Get(), IID_IKSExtendedMetaStore, &extended);
  if (FAILED(hr)) return hr;
  GUID classId{};
  hr = extended->GetBootstrapClassID(kind, &classId);
  if (FAILED(hr)) return error.TakeOver(hr, extended.Get());
  hr = section->CreateObjectEx(classId, 0, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, section) : S_OK;
}

HRESULT KsPersistentObjectOf(CKSError& error, IUnknown* wrapper, IKSObject** object) {
  *object = nullptr;
  if (!wrapper) return error.Raise(E_INVALIDARG);
  ComPtr<IPersistKSObject> persist;
  if (SUCCEEDED(wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)))) {
    ComPtr<IUnknown> bound;
    HRESULT hr = persist->GetPersistentObject(&bound);
    if (SUCCEEDED(hr) && !bound) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, persist.Get());
    return error.Ask(bound.Get(), IID_IKSObject, object);
  }
  return error.Ask(wrapper, IID_IKSObject, object);
}

HRESULT KsGetLevelKey(CKSError& error, IKSInternalSection* section, IKSObject* level, BSTR* key) {
  *key = nullptr;
  std::u16string text;
  ComPtr<IKSObject> item(level);
  while (item) {
    GUID id{};
    HRESULT hr = item->GetID(&id);
    if (FAILED(hr)) return error.TakeOver(hr, item.Get());
    BStr idText;
    hr = section->IdToString(id, &idText);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    text.insert(0, std::u16string(u"\\") + (idText.Get() ? idText.Get() : u""));
    ComPtr<IKSObject> parent;
    hr = UniqueParentOrNone(error, item.Get(), kKsTreeLevelOrderLink, &parent);
    if (FAILED(hr)) return hr;
    if (parent) {
      // Only branches hang below a level over the branch link: the walk goes on at the branch point.
      LONG branchParents = 0;
      hr = parent->GetParentCount(kKsTreeBranchesLink, &branchParents);
      if (FAILED(hr)) return error.TakeOver(hr, parent.Get());
      if (branchParents > 0) {
        ComPtr<IKSObject> branchPoint;
        hr = UniqueParentOrNone(error, parent.Get(), kKsTreeBranchesLink, &branchPoint);
        if (FAILED(hr)) return hr;
        parent = branchPoint;
      }
    }
    item = parent;
  }
  *key = SysAllocString(text.c_str());
  return *key ? S_OK : error.Raise(E_OUTOFMEMORY);
}

static HRESULT UserLevelIds(CKSError& error, IKSObject* definition, std::vector<GUID>* ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = definition->EnumParents(kKsTreeLevelPropertyLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, definition);
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    if (hr != S_OK || fetched == 0) return S_OK;
    ids->push_back(record.parentId);
  }
}

HRESULT KsCheckPropertyAssignment(CKSError& error, IKSInternalSection* section, IKSObject* level,
                                  IKSObject* definition, long mode) {
  std::vector<GUID> users;
  HRESULT hr = UserLevelIds(error, definition, &users);
  if (FAILED(hr) || users.empty()) return hr;
  BStr own;
  hr = KsGetLevelKey(error, section, level, &own);
  if (FAILED(hr)) return hr;
  std::u16string key(own.Get());
  if (mode == 1) key += kBelowKeySuffix;
  for (const GUID& id : users) {
    ComPtr<IKSObject> user;
    hr = section->OpenObject(id, &user);
    if (SUCCEEDED(hr) && !user) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section);
    BStr other;
    hr = KsGetLevelKey(error, section, user.Get(), &other);
    if (FAILED(hr)) return hr;
    std::u16string otherKey(other.Get());
    const bool sameDefinition = key.size() >= kDefinitionKeyLength && otherKey.size() >= kDefinitionKeyLength &&
                                key.compare(0, kDefinitionKeyLength, otherKey, 0, kDefinitionKeyLength) == 0;
    if (sameDefinition && (key.find(otherKey) != std::u16string::npos || otherKey.find(key) != std::u16string::npos)) {
      return error.Raise(KSOM_E_PROPERTYALREADYASSIGNED);
    }
  }
  return S_OK;
}

HRESULT KsIsBranchPoint(CKSError& error, IKSObject* level, bool* branchPoint) {
  *branchPoint = false;
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(level, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr path;
  hr = KsGetPropertyPathInSet(error, IDS_PN_LEVELPROPERTYSET, IDS_PN_LVL_ISBRANCHPOINT, &path);
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = extended->GetAttribute(path, value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, extended.Get());
  *branchPoint = value.Ptr()->vt == VT_BOOL && value.Ptr()->boolVal == VARIANT_TRUE;
  return S_OK;
}

HRESULT KsFindBranchNamed(CKSError& error, IKSObject* level, const OLECHAR* name, IKSObject** branch) {
  *branch = nullptr;
  BStr text(name ? name : u"");
  if (!text.Get()) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = level->FindChildByDisplayName(kKsTreeBranchesLink, text, branch);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    if (*branch) (*branch)->Release();
    *branch = nullptr;
    error.ClearErrorInfo();
    return S_OK;
  }
  if (SUCCEEDED(hr) && !*branch) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, level) : S_OK;
}

static IUnknown* ObjectOfVariant(const VARIANT* item) {
  if (!item) return nullptr;
  const VARIANT* value = item->vt == (VT_BYREF | VT_VARIANT) ? item->pvarVal : item;
  switch (value->vt) {
    case VT_DISPATCH: return value->pdispVal;
    case VT_UNKNOWN: return value->punkVal;
    case VT_BYREF | VT_DISPATCH: return value->ppdispVal ? *value->ppdispVal : nullptr;
    case VT_BYREF | VT_UNKNOWN: return value->ppunkVal ? *value->ppunkVal : nullptr;
    default: return nullptr;
  }
}

HRESULT KsReleaseRemovedLevel(CKSError& error, const VARIANT* item) {
  IUnknown* wrapper = ObjectOfVariant(item);
  if (!wrapper) return error.Raise(E_INVALIDARG);
  ComPtr<IKSObject> level;
  HRESULT hr = KsPersistentObjectOf(error, wrapper, &level);
  if (FAILED(hr)) return hr;
  LONG branches = 0;
  hr = level->GetChildCount(kKsTreeBranchesLink, &branches);
  if (FAILED(hr)) return error.TakeOver(hr, level.Get());
  if (branches != 0) return error.Raise(KSOM_E_BRANCHESSTILLDEFINED);
  ComPtr<IEnumKSLINK> links;
  hr = level->EnumParents(kKsFieldPathDefinitionLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, level.Get());
  std::vector<GUID> owners;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    if (hr != S_OK || fetched == 0) break;
    owners.push_back(record.parentId);
  }
  if (owners.empty()) return S_OK;
  ComPtr<IKSSection> section;
  hr = level->GetSectionInterface(IID_IKSSection, &section);
  if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, level.Get());
  for (const GUID& ownerId : owners) {
    ComPtr<IKSObject> owner;
    hr = section->OpenObject(ownerId, &owner);
    if (SUCCEEDED(hr) && !owner) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section.Get());
    hr = KsRemoveLink(error, owner.Get(), level.Get(), kKsFieldPathDefinitionLink);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT KsLinkIntoChain(CKSError& error, IKSObject* owner, IKSObject* item, REFGUID memberLink, REFGUID orderLink,
                        long position) {
  ComPtr<IKSObject> before(owner);
  ComPtr<IKSObject> after;
  HRESULT hr = KsUniqueChildOrNone(error, owner, orderLink, &after);
  for (long step = 0; SUCCEEDED(hr) && after && (position < 0 || step < position); ++step) {
    before = after;
    hr = KsUniqueChildOrNone(error, before.Get(), orderLink, &after);
  }
  if (FAILED(hr)) return hr;
  hr = owner->AddRelation(nullptr, item, memberLink, 0);
  if (FAILED(hr)) return error.TakeOver(hr, owner);
  if (after && FAILED(hr = KsRemoveLink(error, before.Get(), after.Get(), orderLink))) return hr;
  if (FAILED(hr = before->AddRelation(nullptr, item, orderLink, 0))) return error.TakeOver(hr, before.Get());
  if (after && FAILED(hr = item->AddRelation(nullptr, after.Get(), orderLink, 0))) return error.TakeOver(hr, item);
  return S_OK;
}

HRESULT KsRemoveLink(CKSError& error, IKSObject* parent, IKSObject* child, REFGUID role) {
  GUID childId{};
  HRESULT hr = child->GetID(&childId);
  if (FAILED(hr)) return error.TakeOver(hr, child);
  ComPtr<IInternalKSObject2> internal;
  hr = error.Ask(parent, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  hr = internal->DeleteRelationByID(GUID{}, childId, role, 0);
  return FAILED(hr) ? error.TakeOver(hr, internal.Get()) : S_OK;
}
