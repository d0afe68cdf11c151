// CKSObject: the enclosure links that carry role assignments, on an enclosure and on the objects that inherit
// its assignments, and the hand-over of an object's assignments to the root context's object.
#include "CKSObject.h"

#include "CRoleBasedClassInfo.h"
#include "KsModelIds.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <set>

namespace {

constexpr OLECHAR kInheritFromParent[] = u"__INHERITFROMPARENT";
constexpr size_t kMaxBelow = 1000000;  // a walk beyond this is a cycle

}  // namespace

HRESULT CKSObject::SetEnclosureLink(bool remove, IKSItem* enclosure, REFGUID childId, REFGUID linkObjectId) {
  if (!enclosure) return Error().Raise(E_INVALIDARG);
  GUID link = linkObjectId;
  GUID* linkArg = linkObjectId == GUID{} ? nullptr : &link;
  HRESULT hr = remove ? enclosure->DeleteLink(childId, linkArg, kKsEnclosureAssignmentLink, 1, 1, PathIds(), 7)
                      : enclosure->AddLink(linkArg, childId, kKsEnclosureAssignmentLink, 0, 1, PathIds(), 7);
  if ((remove && hr == KSCI_E_LINKNOTFOUND) || (!remove && hr == KSCI_E_LINKALREADYEXISTS)) {
    Error().ClearErrorInfo();  // already as asked
    return S_OK;
  }
  return FAILED(hr) ? Error().TakeOver(hr, enclosure) : S_OK;
}

HRESULT CKSObject::FindInheritingChildren(IKSItem* start, REFGUID role, LONG levelCount, const GUID* levelIds,
                                          std::vector<GUID>* ids) {
  if (!ids) return E_POINTER;
  ids->clear();
  if (!start) return Error().Raise(E_INVALIDARG);
  GUID startId{};
  HRESULT hr = start->GetID(&startId);
  if (FAILED(hr)) return Error().TakeOver(hr, start);
  GUID* path = const_cast<GUID*>(levelIds);
  GUID kind = role;
  // Everything below start, and of it the objects that refuse to inherit.
  std::vector<GUID> below;
  std::set<GUID> seen{startId};
  std::vector<GUID> refusing;
  std::vector<ComPtr<IKSItem>> frontier{ComPtr<IKSItem>(start)};
  BStr inheritName(kInheritFromParent);
  while (!frontier.empty() && below.size() < kMaxBelow) {
    std::vector<ComPtr<IKSItem>> next;
    for (const ComPtr<IKSItem>& item : frontier) {
      ComPtr<IEnumKSLINK> links;
      hr = item->EnumChildren(&kind, 1, 1, levelCount, path, &links);
      if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
      KSLINK link{};
      ULONG got = 0;
      while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
        if (!seen.insert(link.childId).second) continue;
        ComPtr<IKSItem> child;
        if (FAILED(hr = OpenItemById(link.childId, child))) return hr;
        VariantValue inherit;
        hr = child->GetAttribute(inheritName, levelCount, path, inherit.Ptr());
        if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
        if (inherit.Type() == VT_BOOL && inherit.Get().boolVal == VARIANT_FALSE) refusing.push_back(link.childId);
        below.push_back(link.childId);
        next.push_back(child);
      }
      if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    }
    frontier = std::move(next);
  }
  // Whatever a refusing object reaches (itself included) is cut off, whichever other way also reaches it.
  std::set<GUID> cut(refusing.begin(), refusing.end());
  std::vector<GUID> walk(refusing.begin(), refusing.end());
  for (size_t i = 0; i < walk.size() && walk.size() < kMaxBelow; ++i) {
    ComPtr<IKSItem> item;
    if (FAILED(hr = OpenItemById(walk[i], item))) return hr;
    ComPtr<IEnumKSLINK> links;
    hr = item->EnumChildren(&kind, 1, 1, levelCount, path, &links);
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    KSLINK link{};
    ULONG got = 0;
    while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
      if (cut.insert(link.childId).second) walk.push_back(link.childId);
    }
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  }
  for (const GUID& id : below) {
    if (!cut.count(id)) ids->push_back(id);
  }
  return S_OK;
}

HRESULT CKSObject::ReplaceEnclosureLinks(bool remove, REFGUID childId, REFGUID linkObjectId) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  ComPtr<CRoleBasedClassInfo> info;
  if (FAILED(hr = KsGetRoleBasedClassInfo(Error(), GetSection(), engineItem_.Get(), &info))) return hr;
  const GUID role = info ? info->EnclosureLinkRole() : GUID{};
  hr = SetEnclosureLink(remove, engineItem_.Get(), childId, linkObjectId);
  if (FAILED(hr) || role == GUID{}) return hr;
  std::vector<GUID> inheriting;
  hr = FindInheritingChildren(engineItem_.Get(), role, contextPath_.GetLevelCount(), PathIds(), &inheriting);
  for (size_t i = 0; SUCCEEDED(hr) && i < inheriting.size(); ++i) {
    ComPtr<IKSItem> item;
    hr = OpenItemById(inheriting[i], item);
    if (SUCCEEDED(hr)) hr = SetEnclosureLink(remove, item.Get(), childId, linkObjectId);
  }
  if (FAILED(hr)) MarkTransactionFailed();  // objects below may have changed already
  return hr;
}

// A role assignment of this enclosure went: its links go here and wherever they were inherited.
HRESULT CKSObject::RemoveAssignmentItem(IInternalKSObject2* assignment) {
  ComPtr<IKSObject> assigned, item;
  HRESULT hr = Error().Ask(assignment, IID_IKSObject, &item);
  if (SUCCEEDED(hr)) hr = OpenSingleLinkedObject(item.Get(), &assigned);
  if (FAILED(hr)) return hr;
  GUID assignedId{};
  GUID assignmentId{};
  if (FAILED(hr = assigned->GetID(&assignedId))) return Error().TakeOver(hr, assigned.Get());
  if (FAILED(hr = assignment->GetID(&assignmentId))) return Error().TakeOver(hr, assignment);
  hr = ReplaceEnclosureLinks(true, assignedId, assignmentId);
  if (SUCCEEDED(hr)) hr = PassAssignmentsToRootContext();
  ForgetPrivilegeList();
  ForgetSharedPrivileges();
  return hr;
}

HRESULT CKSObject::OpenSingleLinkedObject(IKSObject* assignment, IKSObject** linked) {
  if (!assignment || !linked) return Error().Raise(E_INVALIDARG);
  *linked = nullptr;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  GUID assignmentId{};
  HRESULT hr = assignment->GetID(&assignmentId);
  if (FAILED(hr)) return Error().TakeOver(hr, assignment);
  // The links of this enclosure that the assignment item stands for, in every context: they must all name
  // one object.
  ComPtr<IEnumKSLINK> links;
  GUID kind = kKsEnclosureAssignmentLink;
  hr = engineItem_->EnumChildren(&kind, 1, 1, 0, nullptr, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  std::set<GUID> children;
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
    if (link.linkObjectId == assignmentId) children.insert(link.childId);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  if (children.size() != 1) return Error().Raise(E_UNEXPECTED);
  return OpenById(*children.begin(), linked);
}

HRESULT CKSObject::PassAssignmentsToRootContext() {
  if (isContextRoot_) return S_OK;
  ComPtr<IKSObject> vault;
  HRESULT hr = GetUniqueParent(kKsRootFolderLink, &vault);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();  // not in the vault's tree: nothing to hand over
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> context;
  if (FAILED(hr = GetSection()->get_Context(&context))) return Error().TakeOver(hr, GetSection());
  for (;;) {
    ComPtr<IKSContext> parent;
    hr = context->get_ParentContext(&parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();  // the root context is reached
      break;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, context.Get());
    if (!parent) break;
    context = parent;
  }
  ComPtr<IPersistKSObject> persist;
  if (FAILED(hr = Error().Ask(context.Get(), IID_IPersistKSObject, &persist))) return hr;
  ComPtr<IUnknown> rootObject;
  if (FAILED(hr = persist->GetPersistentObject(&rootObject))) return Error().TakeOver(hr, persist.Get());
  return KsFollowEnclosure(Error(), rootObject.Get(), static_cast<IKSRoleBasedEnclosure2*>(this), false);
}
