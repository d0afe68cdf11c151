#include "CKSUserRole.h"

#include "CKSError.h"
#include "CKSRBSDefinition.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>
#include <vector>

const GUID KsUserRoleMetaClassId = {0x67CB6C30, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

const GUID kNoOwner{};
// The granted privileges: the role's only view, its events not advised (the filtered view advises itself).
const KsChildViewEntry kRoleViews[1] = {{0, &kKsRoleGrantLink, &kNoOwner, &IID_IKSPrivilege2, 0}};
// The role's assignment items are the link objects of its parent links over the assignment link (engine step
// of kind 3), over every context.
constexpr LONG kLinkObjectsOfParentLinks = 3;
constexpr LONG kEveryContext = 1;
constexpr LONG kOrderedCollection = 1;

}  // namespace

CKSUserRole::CKSUserRole(CLibrary* library) : CKSMetaObject(0, library, KsUserRoleMetaClassId) {
  Error().SetInterfaceId(IID_IKSUserRole);
  InitTypeInfo(IID_IKSUserRole2, static_cast<IKSUserRole2*>(this));
}

CKSUserRole::~CKSUserRole() = default;

void* CKSUserRole::GetInterface(REFIID iid) {
  if (iid == IID_IKSUserRole || iid == IID_IKSUserRole2 || iid == IID_IDispatch) {
    return static_cast<IKSUserRole2*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSUserRole::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                    IKSUserRole** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSUserRole> made;
  made.Attach(new (std::nothrow) CKSUserRole(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSUserRole2*>(made.Detach());
  return S_OK;
}

HRESULT CKSUserRole::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                    IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSUserRole* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;  // IKSUserRole is the dispatch part
  return hr;
}

HRESULT CKSUserRole::InitializeObject(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = SetExtensionTable(1, kRoleViews);
  return FAILED(hr) ? hr : InitPersist(section, object);
}

HRESULT CKSUserRole::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSUserRole::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  return hr;
}

HRESULT CKSUserRole::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSUserRole::put_DisplayName(BSTR name) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSUserRole::get_Privileges(IDispatch** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> opened;
  hr = CKSRBSDefinition::OpenFilteredPrivilegeView(*this, PersistentObject(), kKsRoleGrantLink,
                                                   static_cast<IKSEventSinkHost*>(this), 0, &opened);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view)), opened.Get());
  if (FAILED(hr)) {
    Error().Raise(KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION, 1);
    return KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION;
  }
  return S_OK;
}

HRESULT CKSUserRole::get_Assignments(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> start;
  hr = PersistentObject()->GetParentsQuery(&start);
  if (SUCCEEDED(hr) && !start) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSObjectQuery> assignments;
  hr = start->Navigate3(kKsEnclosureAssignmentLink, kEveryContext, &assignments);
  if (SUCCEEDED(hr) && !assignments) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, start.Get());
  ComPtr<IUnknown> collection;
  hr = GetSection()->CreateTableViewCollection(kOrderedCollection, &collection);
  if (SUCCEEDED(hr) && !collection) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = assignments->FillTableView(collection.Get(), nullptr, -1, VARIANT_FALSE);
  if (FAILED(hr)) return Error().TakeOver(hr, assignments.Get());
  hr = collection->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(view));
  return FAILED(hr) ? Error().TakeOver(hr, collection.Get()) : S_OK;
}

HRESULT CKSUserRole::get_AssignmentQuery(IUnknown** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = PersistentObject()->GetOwnItemNoHybrid(&item);
  if (SUCCEEDED(hr) && !item) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IUnknown> own;
  hr = item->GetQuery(&own);
  if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  ComPtr<IKSEngineQuery> engineQuery;
  hr = Error().Ask(own.Get(), IID_IKSEngineQuery, &engineQuery);
  if (FAILED(hr)) return hr;
  GUID link = kKsEnclosureAssignmentLink;
  ComPtr<IKSEngineQuery> stepped;
  hr = engineQuery->StepLink(kLinkObjectsOfParentLinks, &link, 0, 0, 0, nullptr, 0, &stepped);
  if (FAILED(hr)) return Error().TakeOver(hr, engineQuery.Get());
  *query = stepped.Detach();  // IKSEngineQuery is the engine's query object as it gives it
  return S_OK;
}

HRESULT CKSUserRole::DeleteAssignmentLinks() {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = PersistentObject()->EnumParents(kKsEnclosureAssignmentLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // Every link is read before the first is deleted, so that the walk never reads links it is changing.
  std::vector<KSLINK> records;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (hr != S_OK || fetched == 0) break;
    records.push_back(record);
  }
  bool changed = false;
  for (const KSLINK& record : records) {
    ComPtr<IKSObject> enclosure;
    hr = GetSection()->OpenObject(record.parentId, &enclosure);
    IUnknown* failedAt = GetSection();
    ComPtr<IInternalKSObject2> internal;
    if (SUCCEEDED(hr) && !enclosure) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
      failedAt = enclosure.Get();
      hr = enclosure->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
    }
    if (SUCCEEDED(hr)) hr = internal->DeleteRelationByID(record.linkObjectId, record.childId, kKsEnclosureAssignmentLink, 0);
    if (FAILED(hr)) {
      Error().TakeOver(hr, failedAt);
      if (changed) {
        // Part of the assignments are gone: the transaction goes, so that no commit keeps half of them.
        GetSection()->Abort();
        Error().Publish();
      }
      return hr;
    }
    changed = true;
  }
  return S_OK;
}

HRESULT CKSUserRole::RemoveAssignments() {
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : DeleteAssignmentLinks();
}

// ---- IKSEventSinkHost.

HRESULT CKSUserRole::CheckPrivilegeViewChange(LONG tag, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_FALSE;
  if (tag != 0) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckConfigurationChange();
  if (SUCCEEDED(hr)) *allowed = VARIANT_TRUE;
  return hr;
}

HRESULT CKSUserRole::BeforeAdd(LONG tag, VARIANT*, VARIANT_BOOL* allowed) {
  return CheckPrivilegeViewChange(tag, allowed);
}

HRESULT CKSUserRole::BeforeRemove(LONG tag, VARIANT*, VARIANT_BOOL* allowed) {
  return CheckPrivilegeViewChange(tag, allowed);
}

HRESULT CKSUserRole::DetachSink(LONG) { return S_OK; }
HRESULT CKSUserRole::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSUserRole::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSUserRole::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSUserRole::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSUserRole::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
