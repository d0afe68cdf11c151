// What a project definition holds in live collections (its sub-project definitions and its workflow
// interlocks), the check that keeps the sub-project graph free of cycles, and the project folders of a definition.
#include "CICProjectDefinition.h"

#include "CKSCollectionEventSink.h"
#include "CKSDocumentWorkflowInterlock.h"
#include "CKSProjectWorkflowInterlock.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsEdmStrings.h"
#include "workflow/KsProjectFolderQueries.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"
#include "privileges/KsConfigurationChange.h"

#include <Com/ComBase.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

// The engine's link steps: the children of the members, and the parents at any depth with the members.
constexpr LONG kChildren = 1;
constexpr LONG kParentsAtAnyDepth = 7;

// The engine set of the query that holds object alone.
HRESULT EngineSetOf(CKSEDMBase& wrapper, IKSObject* object, IKSEngineQuery** set) {
  ComPtr<IKSObjectQuery> alone;
  HRESULT hr = object->GetParentsQuery(&alone);
  if (SUCCEEDED(hr) && !alone) hr = E_UNEXPECTED;
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object);
  hr = alone->get_EngineQuery(set);
  if (SUCCEEDED(hr) && !*set) hr = E_UNEXPECTED;
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, alone.Get()) : S_OK;
}

// The set reached from set's members by a link step of kind over link, in the transaction's contexts.
HRESULT Step(CKSEDMBase& wrapper, IKSEngineQuery* set, LONG kind, GUID link, IKSEngineQuery** reached) {
  HRESULT hr = set->StepLink(kind, &link, 1, 1, 0, nullptr, 0, reached);
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, set) : S_OK;
}

}  // namespace

HRESULT CICProjectDefinition::QueryFoldersUsingDefinition(CKSEDMBase& wrapper, IUnknown* definition,
                                                          IKSObjectQuery** folders) {
  if (!folders) return wrapper.Error().Raise(E_POINTER);
  *folders = nullptr;
  return KsQueryFoldersHolding(wrapper, kKsWorkflowProjectItem, definition, folders);
}

// ---- Live collections

HRESULT CICProjectDefinition::get_SubProjectDefinitions(IKSTableViewCollection** definitions) {
  if (!definitions) return Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsConfigurationCollection(*this, kKsSubProjectDefinitionLink, GUID_NULL, IID_IICProjectDefinition,
                                         kIdsProjectPropertySet, &collection, 0, -3);
  // The definition itself keeps the sub-project graph free of cycles.
  if (SUCCEEDED(hr)) {
    hr = KsAdviseCollectionEvents(Error(), kSubProjectsTag, IID_IICProjectDefinition,
                                  static_cast<IKSEventSinkHost*>(this), collection.Get());
  }
  if (SUCCEEDED(hr)) *definitions = collection.Detach();
  return hr;
}

HRESULT CICProjectDefinition::get_WorkflowInterlocks(IKSTableViewCollection** interlocks) {
  if (!interlocks) return Error().Raise(E_POINTER);
  *interlocks = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsConfigurationCollection(*this, kKsInterlockOwnerLink, GUID_NULL, IID_IKSWorkflowInterlock,
                                         kIdsInterlockPropertySet, &collection, 1, -3);
  if (SUCCEEDED(hr)) *interlocks = collection.Detach();
  return hr;
}

HRESULT CICProjectDefinition::AddWorkflowInterlock(LONG kind, BSTR name, IKSWorkflowInterlock** interlock) {
  if (!interlock) return Error().Raise(E_POINTER);
  *interlock = nullptr;
  const HRESULT checked = KsCheckConfigurationWrite(*this, KSEDM_E_PROJECTDEFINITIONNOTINITIALIZED);
  if (FAILED(checked)) return checked;
  if (kind != 0 && kind != 1) return Error().Raise(E_INVALIDARG);
  const bool overDocuments = kind == 1;
  ComPtr<IKSTableViewCollection> interlocks;
  HRESULT hr = get_WorkflowInterlocks(&interlocks);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) {
    hr = KsCreateObjectOfClass(*this, overDocuments ? kIdsDocumentInterlockClass : kIdsProjectInterlockClass, &object);
  }
  ComPtr<IKSWorkflowInterlock> made;
  if (SUCCEEDED(hr)) {
    hr = overDocuments
             ? CKSDocumentWorkflowInterlock::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made)
             : CKSProjectWorkflowInterlock::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
  }
  if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, interlocks.Get(), made.Get(), -1);
  if (SUCCEEDED(hr)) *interlock = made.Detach();
  // An interlock that could not join the definition is not kept.
  if (FAILED(hr) && object) GetSection()->Abort();
  return hr;
}

// ---- Sub-projects

HRESULT CICProjectDefinition::CandidateSet(IKSEngineQuery** candidates) {
  ComPtr<IUnknown> store;
  HRESULT hr = GetMetaStoreObject(&store);
  ComPtr<IKSObject> storeObject;
  if (SUCCEEDED(hr)) hr = Error().Ask(store.Get(), IID_IKSObject, storeObject.ReleaseAndGetAddressOf());
  ComPtr<IKSEngineQuery> storeSet, all, selfSet, holders;
  if (SUCCEEDED(hr)) hr = EngineSetOf(*this, storeObject.Get(), &storeSet);
  if (SUCCEEDED(hr)) hr = Step(*this, storeSet.Get(), kChildren, kKsProjectDefinitionEnvironmentLink, &all);
  if (SUCCEEDED(hr)) hr = EngineSetOf(*this, PersistentObject(), &selfSet);
  if (SUCCEEDED(hr)) hr = Step(*this, selfSet.Get(), kParentsAtAnyDepth, kKsSubProjectDefinitionLink, &holders);
  if (FAILED(hr)) return hr;
  hr = all->Subtract(holders.Get(), candidates);
  return FAILED(hr) ? Error().TakeOver(hr, all.Get()) : S_OK;
}

HRESULT CICProjectDefinition::GetAvailableSubProjectDefinitions(IKSTableViewROCollection** definitions) {
  if (!definitions) return Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSEngineQuery> candidates;
  HRESULT hr = CandidateSet(&candidates);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection2> section;
  hr = Error().Ask(GetSection(), IID_IKSSection2, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> query;
  hr = section->CreateQueryFromEngineQuery(candidates.Get(), &query);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(KsLoadStringCached(kIdsProjectPropertySet), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  return QueryTableView(query.Get(), columns.Get(), -3, 0, definitions);
}

HRESULT CICProjectDefinition::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (!item) return Error().Raise(E_INVALIDARG);
  if (tag != kSubProjectsTag) return Error().Raise(E_UNEXPECTED);
  ComPtr<IInternalKSObject> added;
  if (FAILED(GetInternalObjectOfVariant(item, &added))) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = added->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, added.Get());
  ComPtr<IKSEngineQuery> candidates;
  hr = CandidateSet(&candidates);
  if (FAILED(hr)) return hr;
  LONG member = 0;
  hr = candidates->Contains(&id, &member);
  if (FAILED(hr)) return Error().TakeOver(hr, candidates.Get());
  if (member) return S_OK;
  // Itself, or a definition that holds it already: adding it would close a cycle.
  *allowed = VARIANT_FALSE;
  return Error().Raise(KSEDM_E_CIRCULAR_REFERENCE);
}

}  // namespace edm
