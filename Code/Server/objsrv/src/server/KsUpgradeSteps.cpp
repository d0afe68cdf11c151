#include "KsUpgradeSteps.h"

#include "CKSError.h"
#include "CKSObject.h"
#include "CKSPrivilegedAccess.h"
#include "CKSSimpleContext.h"
#include "CRoleBasedClassInfo.h"
#include "KsModelIds.h"
#include "KsModuleServices.h"
#include "KsObjectRoutines.h"
#include "KsStringCache.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineQuery.h>
#include <EventLog/EventLog.h>

#include <string>
#include <vector>

namespace {

// The links over which the objects that carry an active enclosure are reached: contexts, folders, documents.
constexpr GUID kEnclosedObjectLinks[] = {
    kKsSubContextLink,
    kKsFolderContainmentLink,
    kKsDocumentContainmentLink,
};
constexpr DWORD kEnclosureWarningEventId = 0x80000102;
// The former path of the parent-context definition: the user-context link followed by the context link.
constexpr OLECHAR kFormerParentContextPath[] =
    u"*X04750722ED4F11D0B37E000000000000%;*X04750721ED4F11D0B37E000000000000%";
constexpr UINT kContextPropertySetName = 3138;
constexpr UINT kParentContextPath = 3410;

// The IDs of the objects reached from every item over link.
HRESULT ObjectsOverLink(CKSError& error, IKSObjectQuery* all, REFGUID link, std::vector<GUID>& ids) {
  ComPtr<IKSObjectQuery> reached;
  HRESULT hr = all->Navigate1(link, 0, &reached);
  if (FAILED(hr)) return error.TakeOver(hr, all);
  ComPtr<IKSInternalObjectQuery> internal;
  if (FAILED(hr = error.Ask(reached.Get(), IID_IKSInternalObjectQuery, &internal))) return hr;
  ComPtr<IKSEngineQuery> set;
  hr = internal->get_EngineQuery(&set);
  if (FAILED(hr)) return error.TakeOver(hr, internal.Get());
  ULONG count = 0;
  if (FAILED(hr = set->Count(&count))) return error.TakeOver(hr, set.Get());
  for (ULONG i = 0; i < count; ++i) {
    GUID id{};
    if (FAILED(hr = set->GetAt(i, &id))) return error.TakeOver(hr, set.Get());
    ids.push_back(id);
  }
  return S_OK;
}

// The active enclosure value of one object for every level of the path of its last context. S_FALSE when the
// object is gone or its class names no enclosure link role.
HRESULT SetObjectActiveEnclosure(CKSError& error, IKSInternalSection* section, IKSCompoundItemService* items,
                                 REFGUID rootContext, REFGUID id) {
  ComPtr<IKSItem> item;
  HRESULT hr = items->OpenItem(id, &item);
  if (hr == KSCI_E_NOOBJECT) return S_FALSE;
  if (FAILED(hr)) return error.TakeOver(hr, items);
  ComPtr<CRoleBasedClassInfo> info;
  if (FAILED(hr = KsGetRoleBasedClassInfo(error, section, item.Get(), &info))) return hr;
  if (!info || info->EnclosureLinkRole() == GUID{}) return S_FALSE;
  GUID last{};
  if (FAILED(hr = KsLastContextId(error, true, item.Get(), nullptr, 0, &last))) return hr;
  ComPtr<IKSObject> context;
  if (last != GUID{} && last != rootContext) {
    hr = section->OpenObject(last, &context);
    if (FAILED(hr)) return error.TakeOver(hr, section);
  }
  CKSSimpleContext path;
  if (FAILED(hr = path.Load(error, context.Get(), rootContext))) return hr;
  for (LONG level = 0; level < path.GetLevelCount(); ++level) {
    hr = CKSObject::SetActiveEnclosureValue(error, path, item.Get(), info->EnclosureLinkRole(), section,
                                            path.GetLevelIds()[level]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void WarnActiveEnclosureFailed(IKSInternalSection* section, REFGUID id) {
  BStr text;
  if (FAILED(section->IdToString(id, &text))) return;
  const std::u16string message = u"SetActiveEnclosureValue failed for object " + std::u16string(text.View());
  const OLECHAR* strings[] = {message.c_str()};
  KsReportEvent(1, strings, kEnclosureWarningEventId, EVENTLOG_WARNING_TYPE);
}

// The IDs of the definitions of set (its persistent object) whose internal name is name.
HRESULT DefinitionsNamed(CKSError& error, IKSInternalSection* section, IKSObject* set, const OLECHAR* name,
                         std::vector<GUID>& ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = set->EnumChildren(kKsPropertySetDefinitionLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, set);
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
    ComPtr<IKSObject> child;
    HRESULT result = section->OpenObject(link.childId, &child);
    if (FAILED(result)) return error.TakeOver(result, section);
    ComPtr<IInternalKSObject2> definition;
    if (FAILED(result = error.Ask(child.Get(), IID_IInternalKSObject2, &definition))) return result;
    BStr internalName;
    if (FAILED(result = definition->GetInternalName(&internalName))) return error.TakeOver(result, definition.Get());
    if (internalName.View() == std::u16string_view(name)) ids.push_back(link.childId);
  }
  return FAILED(hr) ? error.TakeOver(hr, links.Get()) : S_OK;
}

// Opening a section registers behaviours that are due, and that makes the meta store complete its built-in
// schema first: while the original parent-context definition still bears its former path, a new one is made
// under the current path. The original keeps its place (other schema items refer to its ID), so every such
// newcomer is removed before the original takes the current path again.
HRESULT RemoveRecreatedDefinitions(CKSError& error, IKSSection* section, IKSPropertySet* set, const OLECHAR* name) {
  ComPtr<IKSInternalSection> internal;
  HRESULT hr = error.Ask(section, IID_IKSInternalSection, &internal);
  if (FAILED(hr)) return hr;
  ComPtr<IPersistKSObject> persist;
  if (FAILED(hr = error.Ask(set, IID_IPersistKSObject, &persist))) return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = persist->GetPersistentObject(&bound))) return error.TakeOver(hr, persist.Get());
  ComPtr<IKSObject> setObject;
  if (FAILED(hr = error.Ask(bound.Get(), IID_IKSObject, &setObject))) return hr;
  std::vector<GUID> recreated;
  if (FAILED(hr = DefinitionsNamed(error, internal.Get(), setObject.Get(), name, recreated))) return hr;
  for (const GUID& id : recreated) {
    if (FAILED(hr = internal->PurgeObject(id))) return error.TakeOver(hr, internal.Get());
  }
  return S_OK;
}

HRESULT EndWork(CKSError& error, IKSSection* section, HRESULT hr) {
  if (FAILED(hr)) {
    section->Abort();
    return hr;
  }
  return error.TakeOverFailure(section->Commit(), section);
}

}  // namespace

HRESULT KsSetActiveEnclosureValues(CKSError& error, IKSSection* section) {
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> internal;
  HRESULT hr = error.Ask(section, IID_IKSInternalSection, &internal);
  if (FAILED(hr)) return hr;
  CKSPrivilegedAccess privileged(error);
  if (FAILED(hr = privileged.Enter(section))) return hr;
  hr = [&]() -> HRESULT {
    ComPtr<IKSObjectQuery> all;
    HRESULT result = section->CreateQuery(0, 1, &all);
    if (FAILED(result)) return error.TakeOver(result, section);
    ComPtr<IKSCompoundItemService> items;
    result = internal->get_CompoundItemService(&items);
    if (FAILED(result)) return error.TakeOver(result, internal.Get());
    LONG levels = 0;
    GUID* contextIds = nullptr;
    result = internal->GetContextIds(&levels, &contextIds);
    if (FAILED(result)) return error.TakeOver(result, internal.Get());
    const GUID rootContext = levels > 0 ? contextIds[0] : GUID{};
    CoTaskMemFree(contextIds);
    for (const GUID& link : kEnclosedObjectLinks) {
      std::vector<GUID> ids;
      if (FAILED(result = ObjectsOverLink(error, all.Get(), link, ids))) return result;
      for (const GUID& id : ids) {
        if (FAILED(SetObjectActiveEnclosure(error, internal.Get(), items.Get(), rootContext, id))) {
          error.ClearErrorInfo();
          WarnActiveEnclosureFailed(internal.Get(), id);
        }
      }
    }
    return S_OK;
  }();
  return EndWork(error, section, hr);
}

HRESULT KsUpdateContextPropertySet(CKSError& error, IKSSection* section) {
  if (!section) return error.Raise(E_INVALIDARG);
  const HRESULT hr = [&]() -> HRESULT {
    ComPtr<IKSMetaStore> metaStore;
    HRESULT result = section->get_MetaStore(&metaStore);
    if (FAILED(result)) return error.TakeOver(result, section);
    const BSTR setName = KsLoadStringCached(kContextPropertySetName);
    const BSTR newPath = KsLoadStringCached(kParentContextPath);
    if (!setName || !newPath) return error.Raise(E_UNEXPECTED);
    ComPtr<IKSPropertySet> set;
    result = metaStore->GetPropertySet(setName, &set);
    if (FAILED(result)) return error.TakeOver(result, metaStore.Get());
    ComPtr<DKSPropertyDef2> definition;
    result = set->GetPropertyDef(BStr(kFormerParentContextPath).Get(), &definition);
    if (result == KSOM_E_KSPROPERTYDEFNOTFOUND) {
      error.ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(result)) return error.TakeOver(result, set.Get());
    if (FAILED(result = RemoveRecreatedDefinitions(error, section, set.Get(), newPath))) return result;
    ComPtr<IPersistKSObject> persist;
    if (FAILED(result = error.Ask(definition.Get(), IID_IPersistKSObject, &persist))) return result;
    ComPtr<IUnknown> bound;
    result = persist->GetPersistentObject(&bound);
    if (FAILED(result)) return error.TakeOver(result, persist.Get());
    ComPtr<IInternalKSObject2> object;
    if (FAILED(result = error.Ask(bound.Get(), IID_IInternalKSObject2, &object))) return result;
    LONG locked = 0;
    result = object->IsLocked(&locked, 0, 0);
    if (SUCCEEDED(result) && locked) result = object->Unlock(0, 0, 0);
    if (SUCCEEDED(result)) result = object->PutInternalName(newPath);
    if (SUCCEEDED(result) && locked) result = object->Lock(0, 0, 0);
    return FAILED(result) ? error.TakeOver(result, object.Get()) : S_OK;
  }();
  return EndWork(error, section, hr);
}
