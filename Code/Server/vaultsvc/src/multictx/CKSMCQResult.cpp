#include "CKSMCQResult.h"

#include "search/CKSQueryExecution.h"
#include "contentindex/KsIndexContentSearch.h"
#include "multictx/KsOwnContextDocuments.h"
#include "edm/KsModelCreation.h"
#include "edm/KsQuerySets.h"
#include "edm/KsTableViews.h"

#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsedmRepository.h>

#include <algorithm>
#include <new>

namespace edm {

namespace {

constexpr OLECHAR kDisplayNamePath[] = u"CommonPropertySet._DISPLAYNAME";
constexpr OLECHAR kWorkAreaColumns[] = u"KSWorkPackagePropertySet";
constexpr OLECHAR kContextColumns[] = u"ContextPropertySet";
// The operator the repository's own multi-context query gives: its name criterion is never used.
constexpr LONG kDefaultNameOperator = 13;

// Any query of section, to give the store to queries made of IDs.
HRESULT AnyQuery(CKSError& error, IKSSection* section, ComPtr<IKSObjectQuery>& query) {
  HRESULT hr = section->CreateQuery(1, 1, query.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && !query) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, section) : S_OK;
}

}  // namespace

CKSMCQResult::CKSMCQResult(IUnknown* module) : CKSEDMBase(996, module) {
  InitModelClass(IID_IKSMultiContextQueryResult2, static_cast<IKSMultiContextQueryResult2*>(this));
}

void* CKSMCQResult::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSMultiContextQueryResult ||
      iid == IID_IKSMultiContextQueryResult2) {
    return static_cast<IKSMultiContextQueryResult2*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSMCQResult::CreateForSection(CKSEDMBase& repository, IUnknown* query,
                                       const OLECHAR* contextName, LONG nameOp, bool allContexts, IUnknown* columns,
                                       LONG columnFlags, IKSMultiContextQueryResult2** out) {
  CKSError& error = repository.Error();
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  if (!query) return error.Raise(E_INVALIDARG);
  ComPtr<CKSMCQResult> made;
  made.Attach(new (std::nothrow) CKSMCQResult(repository.Module()));
  if (!made) return error.Raise(E_OUTOFMEMORY);
  if (HRESULT hr = made->SetSection(repository.GetSection()); FAILED(hr)) {
    error.AssignFrom(made->Error());
    error.Publish();
    return hr;
  }
  made->query_ = ComPtr<IUnknown>(query);
  made->columns_ = ComPtr<IUnknown>(columns);
  made->columnFlags_ = columnFlags;
  made->contextName_ = contextName ? contextName : u"";
  made->nameOp_ = nameOp;
  made->allContexts_ = allContexts;
  *out = static_cast<IKSMultiContextQueryResult2*>(made.Detach());
  return S_OK;
}

HRESULT CKSMCQResult::CreateForRepository(CKSEDMBase& repository, IUnknown* query, IUnknown* columns,
                                          LONG columnFlags, IKSMultiContextQueryResult2** out) {
  return CreateForSection(repository, query, nullptr, kDefaultNameOperator, true, columns, columnFlags, out);
}

// ---- The contexts

HRESULT CKSMCQResult::LoadSelection() {
  if (loaded_) return S_OK;
  IKSSection* section = GetSection();
  if (!section) return Error().Raise(E_UNEXPECTED);
  KsContextTree tree;
  HRESULT hr = tree.Load(Error(), section);
  if (FAILED(hr)) return hr;
  KsContextChoice choice;
  choice.name = contextName_;
  choice.nameOp = nameOp_;
  choice.allContexts = allContexts_;
  BStr user;
  if (FAILED(hr = section->get_User(&user))) return Error().TakeOver(hr, section);
  choice.user = user.Get() ? std::u16string(user.View()) : std::u16string();
  std::vector<GUID> matches;
  if (!contextName_.empty()) {
    // The name criterion is the engine's, so that its operators mean what they mean in a property filter.
    ComPtr<IKSObjectQuery> any, areas, named;
    if (FAILED(hr = AnyQuery(Error(), section, any))) return hr;
    if (FAILED(hr = KsQueryOfIds(Error(), section, any.Get(), tree.WorkAreas(), &areas))) return hr;
    BStr path(kDisplayNamePath);
    BSTR paths[] = {path.Get()};
    ULONG operators[] = {static_cast<ULONG>(nameOp_)};
    VariantValue value(contextName_.c_str());
    if (FAILED(hr = areas->SelectByPaths(0, 1, paths, operators, value.Ptr(), 1, 0, &named))) {
      return Error().TakeOver(hr, areas.Get());
    }
    if (named && FAILED(hr = KsIdsOfQuery(Error(), named.Get(), &matches))) return hr;
  }
  selected_ = tree.Select(choice, matches);
  tree_ = std::move(tree);
  loaded_ = true;
  return S_OK;
}

bool CKSMCQResult::IsSelected(const GUID& id) const {
  return std::find(selected_.begin(), selected_.end(), id) != selected_.end();
}

HRESULT CKSMCQResult::ParseContext(BSTR text, GUID* id) {
  if (!text || !*text) return Error().Raise(E_INVALIDARG);
  HRESULT hr = GetSection()->IdFromString(text, id);
  if (FAILED(hr)) {
    Error().ClearErrorInfo();
    return Error().Raise(E_INVALIDARG);
  }
  return S_OK;
}

HRESULT CKSMCQResult::ContextTable(const std::vector<GUID>& ids, const OLECHAR* setName, IDispatch** contexts) {
  IKSSection* section = GetSection();
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSPropertySet> columns;
  if (FAILED(hr = metaStore->GetPropertySet(BStr(setName).Get(), &columns))) {
    return Error().TakeOver(hr, metaStore.Get());
  }
  ComPtr<IKSObjectQuery> any, found;
  if (FAILED(hr = AnyQuery(Error(), section, any))) return hr;
  if (FAILED(hr = KsQueryOfIds(Error(), section, any.Get(), ids, &found))) return hr;
  ComPtr<IKSTableViewROCollection> view;
  if (FAILED(hr = KsGetTableViewCollection(this, section, &view))) return hr;
  ComPtr<IKSTableViewCollectionWrite> filling;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  if (FAILED(hr = filling->Fill(found.Get(), columns.Get(), -1))) return Error().TakeOver(hr, filling.Get());
  return Error().Ask(view.Get(), IID_IDispatch, contexts);
}

HRESULT CKSMCQResult::GetContexts(BSTR contextId, IDispatch** contexts) {
  if (!contexts) return Error().Raise(E_INVALIDARG);
  *contexts = nullptr;
  return Error().Guard([&] {
    HRESULT hr = LoadSelection();
    if (FAILED(hr)) return hr;
    GUID id{};
    if (contextId && *contextId) {
      if (FAILED(hr = ParseContext(contextId, &id))) return hr;
    } else {
      ComPtr<IKSContext> current;
      BStr text;
      if (SUCCEEDED(hr = GetSection()->get_Context(&current)) && current) hr = current->get_ID(&text);
      if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
      if (FAILED(hr = ParseContext(text.Get(), &id))) return hr;
    }
    if (!tree_.Contains(id)) return Error().Raise(E_INVALIDARG);
    return ContextTable(tree_.ChildrenOf(id), kWorkAreaColumns, contexts);
  });
}

HRESULT CKSMCQResult::get_AllContexts(IDispatch** contexts) {
  if (!contexts) return Error().Raise(E_POINTER);
  *contexts = nullptr;
  return Error().Guard([&] {
    HRESULT hr = LoadSelection();
    if (FAILED(hr)) return hr;
    std::vector<GUID> ids;
    for (const KsContextNode& node : tree_.Nodes()) ids.push_back(node.id);
    return ContextTable(ids, kWorkAreaColumns, contexts);
  });
}

HRESULT CKSMCQResult::get_SelectedContexts(IDispatch** contexts) {
  if (!contexts) return Error().Raise(E_POINTER);
  *contexts = nullptr;
  return Error().Guard([&] {
    HRESULT hr = LoadSelection();
    return FAILED(hr) ? hr : ContextTable(selected_, kContextColumns, contexts);
  });
}

// ---- The documents

HRESULT CKSMCQResult::GetContextDocuments(BSTR contextId, IDispatch** documents) {
  return Documents(contextId, false, documents);
}

HRESULT CKSMCQResult::GetContextResult(BSTR contextId, IDispatch** documents) {
  return Documents(contextId, true, documents);
}

HRESULT CKSMCQResult::SectionIn(const GUID& id, ComPtr<IKSSection>& section) {
  ComPtr<IKSExtendedSection> own;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSExtendedSection, own.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = own->OpenSectionAtContext(id, 0, section.ReleaseAndGetAddressOf());
  if (hr == KSOM_E_NOTINTHISCONTEXT) {  // the object layer refuses the work there: nothing to report
    Error().ClearErrorInfo();
    section.Reset();
    return S_OK;
  }
  if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, own.Get()) : S_OK;
}

HRESULT CKSMCQResult::OwnDocuments(IKSSection* section, ComPtr<IKSObjectQuery>& found) {
  // A repository of the context's section builds the search there, the query's execute privilege checked as for
  // any execution, with the account of that section. It is made through the model's creation table: the class's
  // own object (never a proxy), on which the search runs.
  ComPtr<IPersistKSSection> made;
  HRESULT hr = KsCreateModelObject(CLSID_KSDocumentRepository, IID_IPersistKSSection, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return Error().Raise(hr);
  auto* local = dynamic_cast<CKSEDMBase*>(made.Get());
  if (!local) return Error().Raise(E_UNEXPECTED);
  hr = made->InitializeSection(section);
  ComPtr<IKSObjectQuery> searched;
  if (SUCCEEDED(hr)) {
    KsIndexContentSearch content(*local);
    CKSQueryExecution execution(*local);
    execution.SetContentSearch(&content);
    hr = execution.BuildDocumentQuery(query_.Get(), nullptr, &searched);
  }
  if (FAILED(hr)) {
    Error().AssignFrom(local->Error());
    Error().Publish();
    return hr;
  }
  ComPtr<IKSObjectQuery> own;
  if (FAILED(hr = KsQueryOwnContextDocuments(Error(), section, own))) return hr;
  return KsCombineQueries(Error(), searched.Get(), own.Get(), KsSetOperation::Intersect,
                          found.ReleaseAndGetAddressOf());
}

HRESULT CKSMCQResult::FoundBelow(const GUID& id, std::vector<GUID>* ids) {
  for (const GUID& child : tree_.ChildrenOf(id)) {
    if (!IsSelected(child)) continue;
    ComPtr<IKSSection> section;
    HRESULT hr = SectionIn(child, section);
    if (FAILED(hr)) return hr;
    if (section) {
      ComPtr<IKSObjectQuery> found;
      if (FAILED(hr = OwnDocuments(section.Get(), found))) return hr;
      if (FAILED(hr = KsIdsOfQuery(Error(), found.Get(), ids))) return hr;
    }
    if (FAILED(hr = FoundBelow(child, ids))) return hr;
  }
  return S_OK;
}

HRESULT CKSMCQResult::FillDocuments(IKSSection* section, IKSObjectQuery* found, IDispatch** documents) {
  ComPtr<IKSTableViewROCollection> view;
  HRESULT hr = KsGetTableViewCollection(this, section, &view);
  if (FAILED(hr)) return hr;
  // The view shows only what the user may see by the vault's role-based security, when the vault uses it.
  ComPtr<IKSRBSFilter> visibility;
  if (SUCCEEDED(view->QueryInterface(IID_IKSRBSFilter, reinterpret_cast<void**>(&visibility)))) {
    if (FAILED(hr = visibility->SetFilterActive())) return Error().TakeOver(hr, visibility.Get());
  }
  ComPtr<IKSTableViewCollectionWrite> filling;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  if (FAILED(hr = filling->Fill(found, columns_.Get(), columnFlags_))) return Error().TakeOver(hr, filling.Get());
  return Error().Ask(view.Get(), IID_IDispatch, documents);
}

HRESULT CKSMCQResult::Documents(BSTR contextText, bool subtract, IDispatch** documents) {
  if (!documents) return Error().Raise(E_POINTER);
  *documents = nullptr;
  if (!query_) return Error().Raise(E_UNEXPECTED);
  return Error().Guard([&] {
    HRESULT hr = LoadSelection();
    GUID id{};
    if (SUCCEEDED(hr)) hr = ParseContext(contextText, &id);
    if (FAILED(hr) || !IsSelected(id)) return hr;
    ComPtr<IKSSection> section;
    if (FAILED(hr = SectionIn(id, section)) || !section) return hr;
    ComPtr<IKSObjectQuery> found;
    if (FAILED(hr = OwnDocuments(section.Get(), found))) return hr;
    const KsContextNode* node = tree_.Find(id);
    if (subtract && node && !node->user) {
      std::vector<GUID> below;
      ComPtr<IKSObjectQuery> hidden, left;
      if (FAILED(hr = FoundBelow(id, &below))) return hr;
      if (FAILED(hr = KsQueryOfIds(Error(), section.Get(), found.Get(), below, &hidden))) return hr;
      if (FAILED(hr = KsCombineQueries(Error(), found.Get(), hidden.Get(), KsSetOperation::Subtract, &left))) {
        return hr;
      }
      found = left;
    }
    return FillDocuments(section.Get(), found.Get(), documents);
  });
}

}  // namespace edm
