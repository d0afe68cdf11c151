// CKSObject: removing a relation from this object to a child under a role. The counterpart of adding: the
// section's event host is told, a child losing its last link passes the last-link checks, field-path root
// folders stay in place, a removed field-path folder loses its level icon, a large selection is marked before
// its holding link goes, and the link ends at the context level where it lives.
#include "CKSObject.h"

#include "KsClassFactsForgetting.h"
#include "KsEngineFailure.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Registry/Registry.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr OLECHAR kIconIndex[] = u"KSFSOBJECTPROPERTYSET._ICONINDEX";
constexpr GUID kLargeSelectionMarker = kKsDeletedSelectionLink;
constexpr LONG kLastLink = 0xFFFF;
constexpr LONG kStateVersioned = 0x10;
constexpr LONG kFieldPathObjectRole = 2;

bool IsNullValue(const VariantValue& v) { return v.Type() == VT_NULL || v.Type() == VT_EMPTY; }

// The member count from which a selection counts as large; 0 when the marker is off. A registry failure other
// than a missing value is returned.
HRESULT ReadLargeSelectionThreshold(DWORD* threshold) {
  *threshold = 0;
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key)) || !key) return S_OK;
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS status = RegQueryValueExW(key, u"LargeSelectionThreshold", nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  *threshold = value;
  return S_OK;
}

// Failures that DeleteRelation hands on as they are: the caller can act on them.
bool KeptByDeleteRelation(HRESULT hr) {
  return hr == E_ACCESSDENIED || hr == KSOM_E_NOTINTHISCONTEXT || hr == KSOM_E_BFA_OBJECT_LOCKED ||
         hr == KSOM_E_BFA_CHILD_LOCKED;
}

}  // namespace

// ---- Public forms

HRESULT CKSObject::RemoveChild(IKSObject* child, REFGUID role) { return DeleteRelation(nullptr, child, role); }

HRESULT CKSObject::RemoveChildByID(REFGUID childId, REFGUID role) {
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->RemoveChildByID(childId, role), Forward());
  return DeleteRelationByID(GUID{}, childId, role, 1);
}

HRESULT CKSObject::DeleteRelation(IKSObject* linkObject, IKSObject* child, REFGUID role) {
  if (!child) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (Forward()) return Error().TakeOverFailure(Forward()->DeleteRelation(linkObject, child, role), Forward());
  GUID childId{}, linkId{};
  hr = child->GetID(&childId);
  if (FAILED(hr)) return Error().TakeOver(hr, child);
  if (linkObject && FAILED(hr = linkObject->GetID(&linkId))) return Error().TakeOver(hr, linkObject);
  hr = DeleteRelationByID(linkId, childId, role, 1);
  if (FAILED(hr) && !KeptByDeleteRelation(hr)) return Error().Raise(KSOM_E_CANNOTDELETERELATION, 1);
  return hr;
}

// ---- Steps of the removal

// A field-path root folder stays under its parent folder; any other folder of a structure taken out loses the
// icon of its level.
HRESULT CKSObject::CheckRootFolderRemoval(REFGUID childId, REFGUID role) {
  if (role != kKsFolderContainmentLink) return S_OK;
  ComPtr<IKSItem> childItem;
  HRESULT hr = OpenItemById(childId, childItem);
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = ReadLookupValueRole(childItem.Get(), value);
  if (FAILED(hr) || value.Type() != VT_BSTR) return hr;
  if (value.Get().bstrVal && value.Get().bstrVal[0] == u'*') return Error().Raise(KSOM_E_CANNOTDELETEROOTOBJECT);
  VARIANT none;
  none.vt = VT_NULL;
  hr = childItem->SetAttribute(BStr(kIconIndex), 1, 0, nullptr, none);
  if (hr == KSCI_E_NOATTRIBUTE) {
    Error().ClearErrorInfo();  // no icon set: nothing to reset
    return S_OK;
  }
  return FAILED(hr) ? Error().TakeOver(hr, childItem.Get()) : S_OK;
}

// A document leaving its last field-path folder keeps the values it drew from the folder path as its own.
// Leaving one folder while filed in another changes nothing.
HRESULT CKSObject::CheckFieldPathDocumentRemoval(REFGUID childId, REFGUID role) {
  VariantValue value;
  GUID folderId{};
  HRESULT hr = FieldPathValueOf(engineItem_.Get(), value, &folderId);
  if (FAILED(hr) || value.Type() != VT_BSTR || !value.Get().bstrVal || value.Get().bstrVal[0] == u'*') return hr;
  LONG roles = 0;
  hr = IsFieldPathRole(folderId, value, role, &roles, nullptr);
  if (FAILED(hr) || !(roles & kFieldPathObjectRole)) return hr;
  ComPtr<IKSItem> childItem;
  if (FAILED(hr = OpenItemById(childId, childItem))) return hr;
  GUID self{};
  if (FAILED(hr = GetID(&self))) return hr;
  GUID kind = role;
  ComPtr<IEnumKSLINK> parents;
  hr = childItem->EnumParents(&kind, 1, 1, contextPath_.GetLevelCount(), PathIds(), &parents);
  if (FAILED(hr)) return Error().TakeOver(hr, childItem.Get());
  KSLINK link{};
  ULONG got = 0;
  while ((hr = parents->Next(1, &link, &got)) == S_OK && got == 1) {
    if (link.parentId == self) continue;
    ComPtr<IKSItem> parent;
    if (FAILED(hr = OpenItemById(link.parentId, parent))) return hr;
    VariantValue other;
    GUID otherFolder{};
    if (FAILED(hr = FieldPathValueOf(parent.Get(), other, &otherFolder))) return hr;
    if (!IsNullValue(other)) return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, parents.Get());
  ComPtr<IKSObject> child;
  if (FAILED(hr = OpenById(childId, &child))) return hr;
  return KeepValuesOfPresentFolder(child.Get(), static_cast<IInternalKSObject2*>(this));
}

// The first and last level at which the link ends.
HRESULT CKSObject::RemovalLevels(REFGUID linkObjectId, REFGUID childId, bool lastLink, LONG* firstLevel,
                                 LONG* lastLevel) {
  LONG state = 0;
  HRESULT hr = GetStateFlags(&state);
  if (FAILED(hr)) return hr;
  LONG start = 0, firstLinkArgument = 1;
  if (!lastLink) {
    ComPtr<IKSItem> childItem;
    if (FAILED(hr = OpenItemById(childId, childItem))) return hr;
    LONG links = 0;
    hr = childItem->CountParentLinks(nullptr, 0, 1, contextPath_.GetLevelCount(), PathIds(), &links);
    if (FAILED(hr)) return Error().TakeOver(hr, childItem.Get());
    if (links > 1) {
      start = 1;
      firstLinkArgument = 0;
    }
  }
  const bool versioned = (state & kStateVersioned) != 0;
  const bool ownLink = linkObjectId != GUID{};
  if (ownLink && versioned && lastLink) {
    // The level where the link object's link was made, counted from the root.
    ComPtr<IEnumKSLINK> links;
    hr = EffectiveItem()->EnumChildren(nullptr, 1, 0, 0, nullptr, &links);
    if (FAILED(hr)) return Error().TakeOver(hr, EffectiveItem());
    KSLINK link{};
    ULONG got = 0;
    while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
      if (link.deletedContext != GUID{} || link.linkObjectId != linkObjectId) continue;
      for (LONG i = contextPath_.GetLevelCount() - 1; i >= 0; --i) {
        if (PathIds()[i] == link.createdContext) {
          *firstLevel = *lastLevel = i + 1;
          return S_OK;
        }
      }
      break;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  }
  LONG level = start;
  IUnknown* placed = versioned && (!ownLink || !lastLink) ? static_cast<IInternalKSObject2*>(this) : nullptr;
  hr = GetContextLevel(nullptr, placed, nullptr, childId, firstLinkArgument, &level, nullptr, true);
  if (FAILED(hr)) return hr;
  *lastLevel = level;
  *firstLevel = lastLink ? level : 1;
  return S_OK;
}

HRESULT CKSObject::MarkLargeSelection(REFGUID childId, REFGUID role, LONG level, LONG kind) {
  if (role != kKsSelectionHolderLink) return S_OK;
  DWORD threshold = 0;
  HRESULT hr = ReadLargeSelectionThreshold(&threshold);
  if (FAILED(hr)) return Error().Raise(hr);
  if (threshold == 0) return S_OK;
  ComPtr<IKSItem> selection;
  if (FAILED(hr = OpenItemById(childId, selection))) return hr;
  GUID member = kKsSelectionMemberLink;
  LONG members = 0;
  hr = selection->CountChildLinks(&member, 1, 1, contextPath_.GetLevelCount(), PathIds(), &members);
  if (FAILED(hr)) return Error().TakeOver(hr, selection.Get());
  if (static_cast<DWORD>(members) < threshold) return S_OK;
  hr = engineItem_->AddLink(nullptr, childId, kLargeSelectionMarker, 0, level, PathIds(), kind);
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

// After a removal in a user level (or below the path), a child left without a version at that level drops it.
HRESULT CKSObject::DropEmptyLevel(REFGUID childId, LONG level) {
  if ((level >= 0 && level < contextPath_.GetLevelCount()) && contextPath_.GetLevelValue(level) == 0) return S_OK;
  ComPtr<IKSItem> childItem;
  HRESULT hr = OpenItemById(childId, childItem);
  if (FAILED(hr)) return hr;
  GUID kind = kKsVersionLink;
  GUID version{};
  hr = childItem->UniqueChildLink(&kind, level, PathIds(), &version);
  if (hr != KSCI_E_NOOBJECT) return FAILED(hr) ? Error().TakeOver(hr, childItem.Get()) : S_OK;
  Error().ClearErrorInfo();
  const bool aboveInPath = level - 1 >= 0 && level - 1 < contextPath_.GetLevelCount();
  const LONG above = aboveInPath ? (contextPath_.GetLevelFlags(level - 1) & 1) : 0;
  hr = childItem->DropLevel(level, PathIds(), 0, above, 1);
  return FAILED(hr) ? Error().TakeOver(hr, childItem.Get()) : S_OK;
}

// ---- The operation

// Ends the link in the engine at its levels, marking a large selection first and dropping a level the child is
// left without; every failure becomes KSOM_E_CANNOTDELETERELATION with the cause appended.
HRESULT CKSObject::EndLink(REFGUID linkObjectId, REFGUID childId, REFGUID role, bool lastLink) {
  LONG firstLevel = 1, lastLevel = 1;
  HRESULT hr = RemovalLevels(linkObjectId, childId, lastLink, &firstLevel, &lastLevel);
  if (FAILED(hr)) return hr;
  const LONG kind = LinkKindFor(childId);
  GUID link = linkObjectId;
  hr = MarkLargeSelection(childId, role, firstLevel, kind);
  if (SUCCEEDED(hr)) {
    hr = engineItem_->DeleteLink(childId, linkObjectId == GUID{} ? nullptr : &link, role, firstLevel, lastLevel,
                                 PathIds(), kind);
    if (FAILED(hr)) {
      Error().TakeOver(hr, engineItem_.Get(), hr == KSCI_E_LINKNOTFOUND ? KsLogging::Never : KsLogging::IfListed);
    }
  }
  if (SUCCEEDED(hr)) KsForgetClassFactsOfLink(GetSection(), engineItem_.Get(), role);
  if (SUCCEEDED(hr)) hr = DropEmptyLevel(childId, firstLevel);
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTDELETERELATION, 1) : S_OK;
}


HRESULT CKSObject::DeleteRelationByID(REFGUID linkObjectId, REFGUID childId, REFGUID role, LONG flag) {
  HRESULT hr = CheckLinkable();
  if (FAILED(hr)) return hr;
  if (Forward()) {
    return Error().TakeOverFailure(Forward()->DeleteRelationByID(linkObjectId, childId, role, flag), Forward());
  }
  hr = CheckMayRemoveChild(childId, role);
  if (hr == E_ACCESSDENIED && isContextRoot_) {
    Error().ClearErrorInfo();  // the root of a context gives up links whatever the caller's rights on it
    hr = S_OK;
  }
  if (FAILED(hr)) return hr;
  GUID link = linkObjectId;
  GUID* linkArg = linkObjectId == GUID{} ? nullptr : &link;
  LONG answer = 0;
  hr = engineItem_->CanRemoveLink(linkArg, childId, role, flag, contextPath_.GetLevelCount(), PathIds(), &answer);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get(),
                            hr == KSCI_E_LINKNOTFOUND ? KsLogging::Never : KsLogging::IfListed);
    return Error().Raise(KSOM_E_CANNOTDELETERELATION, 1);
  }
  const bool lastLink = answer == kLastLink;
  // The hybrid check of a last link always runs: the internal flag that could switch it off is settable by any
  // holder of the object.
  if (lastLink && FAILED(hr = CheckLastLinkRemoval(role, linkObjectId, childId, true))) return hr;
  ComPtr<IKSSectionEventSinkHost> events;
  hr = GetSection()->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events));
  if (hr == E_NOINTERFACE) {
    events.Reset();  // a section without the event host sends no events
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, GetSection());
  }
  IKSObject* self = static_cast<IInternalKSObject2*>(this);
  if (events && FAILED(hr = events->BeforeDeleteRelationByID(self, childId, role))) {
    return Error().TakeOver(hr, events.Get());
  }
  if (linkObjectId == GUID{}) {
    if (FAILED(hr = CheckRootFolderRemoval(childId, role))) return hr;
    if (FAILED(hr = CheckFieldPathDocumentRemoval(childId, role))) return hr;
  }
  if (FAILED(hr = EndLink(linkObjectId, childId, role, lastLink))) return hr;
  if (events && FAILED(hr = events->AfterDeleteRelationByID(self, childId, role))) {
    return Error().TakeOver(hr, events.Get());
  }
  return S_OK;
}
