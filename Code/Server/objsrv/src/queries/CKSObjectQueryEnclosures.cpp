// CKSObjectQuery's restriction to the objects whose active enclosure the caller may work in: the enclosures
// the caller's list-content entries reach, the enclosures the query's own objects name, and the removal of
// enclosure objects that are not allowed.
#include "CKSObjectQuery.h"

#include "CKSObject.h"
#include "KsGroupMembership.h"
#include "KsModelIds.h"
#include "KsObjectOwnQuery.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>

namespace {

constexpr char16_t kListContentPrivilege[] = u"_ENCLOSURE_LISTCONTENT";
constexpr char16_t kActiveEnclosure[] = u"__ACTIVE_ENCLOSURE";
constexpr char16_t kIsEnclosurePath[] = u"*class%._ISENCLOSURE";
constexpr char16_t kListedByEntryPath[] = u"?%X04750734ED4F21D0B37E000000000000*";

// The engine set a step gives; a step that gives none is an unexpected answer here.
HRESULT Require(CKSError& error, HRESULT hr, IUnknown* callee, const ComPtr<IKSEngineQuery>& result) {
  if (FAILED(hr)) return error.TakeOver(hr, callee);
  return result ? S_OK : error.Raise(E_UNEXPECTED);
}

HRESULT CountOf(CKSError& error, IKSEngineQuery* set, ULONG* count) {
  const HRESULT hr = set->Count(count);
  return FAILED(hr) ? error.TakeOver(hr, set) : hr;
}

}  // namespace

HRESULT CKSObjectQuery::RemoveForbiddenEnclosures(CKSError& error, IKSEngineQuery* allowed, IKSEngineQuery** set) {
  if (!set || !*set) return error.Raise(E_INVALIDARG);
  IKSEngineQuery* q = *set;
  BStr path(kIsEnclosurePath);
  BSTR paths[1] = {path.Get()};
  ULONG operators[1] = {1};
  VariantValue isTrue(true);
  VARIANT values[1] = {isTrue.Get()};
  ComPtr<IKSEngineQuery> enclosures;
  HRESULT hr = Require(error, q->Select(0, 1, paths, operators, values, 0, nullptr, 0, &enclosures), q, enclosures);
  ULONG count = 0;
  if (SUCCEEDED(hr)) hr = CountOf(error, enclosures.Get(), &count);
  if (FAILED(hr) || count == 0) return hr;
  ComPtr<IKSEngineQuery> listed;
  hr = Require(error, enclosures->ApplyPath(BStr(kListedByEntryPath).Get(), &listed), enclosures.Get(), listed);
  if (SUCCEEDED(hr)) hr = CountOf(error, listed.Get(), &count);
  if (FAILED(hr) || count < 1) return hr;
  // Enclosures that no entry lists, narrowed to the allowed ones, may stay; every other enclosure goes.
  ComPtr<IKSEngineQuery> unlisted, kept, dropped, remaining;
  hr = Require(error, enclosures->Subtract(listed.Get(), &unlisted), enclosures.Get(), unlisted);
  if (SUCCEEDED(hr) && allowed) {
    hr = Require(error, allowed->Intersect(unlisted.Get(), &kept), allowed, kept);
  } else if (SUCCEEDED(hr)) {
    kept = unlisted;
  }
  if (SUCCEEDED(hr)) hr = Require(error, enclosures->Subtract(kept.Get(), &dropped), enclosures.Get(), dropped);
  if (SUCCEEDED(hr)) hr = Require(error, q->Subtract(dropped.Get(), &remaining), q, remaining);
  if (FAILED(hr)) return hr;
  q->Release();
  *set = remaining.Detach();
  return S_OK;
}

HRESULT CKSObjectQuery::EnclosureListSet(ComPtr<IKSEngineQuery>& list) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section_->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  hr = Error().Ask(metaStore.Get(), IID_IKSRoleBasedSecurityDefinition, &definition);
  ComPtr<IKSPrivilege> privilege;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(definition->GetPrivilege(BStr(kListContentPrivilege).Get(), &privilege),
                                 definition.Get());
  }
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(Error(), privilege.Get(), &persistent);
  ComPtr<IKSObjectQuery> own, holders, entries;
  if (SUCCEEDED(hr)) hr = KsObjectOwnQuery(Error(), persistent.Get(), &own);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(own->Navigate2(kKsRoleGrantLink, 0, &holders), own.Get());
  if (SUCCEEDED(hr) && holders) {
    hr = Error().TakeOverFailure(holders->Navigate3(kKsEnclosureAssignmentLink, 0, &entries), holders.Get());
  }
  if (SUCCEEDED(hr) && !entries) hr = Error().Raise(E_UNEXPECTED);
  ComPtr<IKSEngineQuery> set;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(entries->get_EngineQuery(&set), entries.Get());
  if (SUCCEEDED(hr)) hr = KsGroupMembership::RestrictQuery(Error(), section_.Get(), nullptr, nullptr, &set);
  if (FAILED(hr)) return hr;
  // The entries' own entry links lead to what they list, seen in the privilege object's context path.
  GUID entryLink = kKsEnclosureAssignmentLink;
  const CKSSimpleContext& path = KsObjectOf(persistent.Get())->ContextPath();
  hr = set->StepLink(4, &entryLink, 1, 1, path.GetLevelCount(), const_cast<GUID*>(path.GetLevelIds()), 0, &list);
  return Require(Error(), hr, set.Get(), list);
}

HRESULT CKSObjectQuery::GetActiveEnclosureQuery(IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  if (!section_) return Error().Raise(E_UNEXPECTED);
  if (!engine_) return Error().Raise(E_FAIL);
  VARIANT_BOOL privileged = VARIANT_FALSE;
  HRESULT hr = section_->get_IsPrivilegedMode(&privileged);
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  if (privileged) {
    *query = static_cast<IKSInternalObjectQuery*>(this);
    AddRef();
    return S_OK;
  }
  ComPtr<IKSEngineQuery> list;
  hr = EnclosureListSet(list);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  GUID* ids = nullptr;
  hr = section_->GetContextIds(&count, &ids);
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  std::vector<GUID> path(ids, ids + count);
  CoTaskMemFree(ids);
  if (path.size() > kMaxContexts) return Error().Raise(E_INVALIDARG);
  hr = RestrictByEnclosures(list.Get(), path, query);
  return hr;
}

HRESULT CKSObjectQuery::RestrictByEnclosures(IKSEngineQuery* list, std::vector<GUID>& path, IKSObjectQuery** query) {
  const LONG levels = static_cast<LONG>(path.size());
  GUID* ids = path.empty() ? nullptr : path.data();
  BStr property(kActiveEnclosure);
  GUID entryLink = kKsEnclosureAssignmentLink;
  // X: the enclosures the query's objects name.
  ComPtr<IKSEngineQuery> named, x;
  HRESULT hr = Require(Error(), engine_->StepProperty(property.Get(), levels, ids, 0, &named), engine_.Get(), named);
  if (SUCCEEDED(hr)) hr = Require(Error(), named->Derive(4, 0, &x), named.Get(), x);
  // Those of them that are listed as entries of another object are left to the list.
  ComPtr<IKSEngineQuery> reachable, down, up, unlisted, allowed, distinct, kept;
  if (SUCCEEDED(hr)) hr = Require(Error(), list->Union(x.Get(), &reachable), list, reachable);
  if (SUCCEEDED(hr)) hr = Require(Error(), x->StepLink(1, &entryLink, 1, 1, levels, ids, 0, &down), x.Get(), down);
  if (SUCCEEDED(hr)) hr = Require(Error(), down->StepLink(2, &entryLink, 1, 1, levels, ids, 0, &up), down.Get(), up);
  if (SUCCEEDED(hr)) hr = Require(Error(), x->Subtract(up.Get(), &unlisted), x.Get(), unlisted);
  if (SUCCEEDED(hr)) hr = Require(Error(), reachable->Intersect(unlisted.Get(), &allowed), reachable.Get(), allowed);
  if (SUCCEEDED(hr)) hr = Require(Error(), allowed->Derive(5, 0, &distinct), allowed.Get(), distinct);
  // The query's objects whose active enclosure is one of those.
  if (SUCCEEDED(hr)) {
    hr = Require(Error(), engine_->StepPropertyFrom(property.Get(), 1, distinct.Get(), levels, ids, 0, &kept),
                 engine_.Get(), kept);
  }
  ULONG listed = 0;
  if (SUCCEEDED(hr)) hr = CountOf(Error(), list, &listed);
  IKSEngineQuery* result = kept.Detach();
  if (SUCCEEDED(hr)) hr = RemoveForbiddenEnclosures(Error(), listed ? list : nullptr, &result);
  ComPtr<IKSEngineQuery> restricted;
  restricted.Attach(result);
  if (FAILED(hr)) return hr;
  ComPtr<IKSInternalObjectQuery> made;
  hr = CreateInstance(Counter(), section_.Get(), restricted.Get(), static_cast<ULONG>(levels), ids, false, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  *query = made.Detach();
  return S_OK;
}
