// The section's services around its contexts: the context path as text, an item's last context, and the purge
// of a context tree.
//
// Purge of a context (recursive, one context item): its child contexts flagged to go with it (flags bit 0x2, or
// no flags value) and the users' own contexts below it are purged first, then its versions (the items linked to it over the context-version link
// when "__CONTEXTVERSION" is 1 or more) and the item itself go in one engine purge. Before anything is purged the
// whole tree is checked: a child context that is not flagged to go would be left without its parent, and an
// object whose newest revision lives in a context of the tree would be left in no context at all; either refuses
// the purge with KSOM_E_CONTEXTSTILLACTIVE and nothing changes. The vault's root context is never purged.
#include "CKSSection.h"
#include "KsModelIds.h"

#include "KsObjectRoutines.h"
#include <objsrv/KsomObject.h>
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Engine/EngineCodes.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>

#include <Com/OleAuto.h>

#include <algorithm>

namespace {

constexpr OLECHAR kContextVersionName[] = u"__CONTEXTVERSION";
constexpr LONG kPurgedWithParent = 0x2;

HRESULT ReadLinks(IEnumKSLINK* links, std::vector<GUID>& children) {
  KSLINK batch[32];
  for (;;) {
    ULONG fetched = 0;
    const HRESULT hr = links->Next(32, batch, &fetched);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < fetched; ++i) children.push_back(batch[i].childId);
    if (hr != S_OK || fetched == 0) return S_OK;
  }
}

}  // namespace

// The objects whose last context is contextId: a query of this section (scope 1 for kind 0, else 0; value as
// its without-context flag) selecting "__LAST_CONTEXT" equal to the ID's text. Nothing is written.
HRESULT CKSSection::QueryByLastContext(REFGUID contextId, LONG kind, LONG value, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = CreateQuery(kind == 0 ? 1 : 0, value, &query);
  if (FAILED(hr)) return hr;
  if (!query) return Error().Raise(E_UNEXPECTED);
  OLECHAR text[40];
  StringFromGUID2(contextId, text, 40);
  BStr path(kKsLastContextName);
  BSTR paths[] = {path.Get()};
  ULONG equal[] = {1};
  VariantValue wanted(text);
  if (!path.Get() || wanted.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  hr = query->SelectByPaths(0, 1, paths, equal, wanted.Ptr(), value, 0, result);
  return FAILED(hr) ? Error().TakeOver(hr, query.Get()) : hr;
}

HRESULT CKSSection::QueryLastContextObjects(LONG value, IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  return QueryByLastContext(contextPath_.GetLevelIds()[contextPath_.GetLevelCount() - 1], 0, value, query);
}

// The work package: the objects last used in the current context item, by either kind of query.
HRESULT CKSSection::get_WorkPackage(IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> scoped;
  ComPtr<IKSObjectQuery> unscoped;
  if (FAILED(hr = QueryByLastContext(CurrentContextId(), 1, 0, &scoped))) return hr;
  if (FAILED(hr = QueryByLastContext(CurrentContextId(), 0, 0, &unscoped))) return hr;
  if (!scoped || !unscoped) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSInternalObjectQuery> other;
  if (FAILED(hr = Error().Ask(unscoped.Get(), IID_IKSInternalObjectQuery, &other))) return hr;
  hr = scoped->Union(other.Get(), query);
  return FAILED(hr) ? Error().TakeOver(hr, scoped.Get()) : hr;
}

HRESULT CKSSection::get_ContextPath(BSTR* path) {
  if (!path) return Error().Raise(E_INVALIDARG);
  *path = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  return contextPath_.GetPath(path);
}

HRESULT CKSSection::GetLastContextOfItem(REFGUID itemId, GUID* contextId) {
  if (!contextId) return Error().Raise(E_POINTER);
  *contextId = GUID{};
  ComPtr<IKSCompoundItemService> items;
  HRESULT hr = get_CompoundItemService(&items);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = items->OpenItem(itemId, &item);
  if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
  return KsLastContextId(Error(), true, item.Get(), nullptr, 0, contextId);
}

// The context path text of the object (a context) from the vault's root context down to it.
HRESULT CKSSection::UpdateContextPath(REFGUID objectId) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = OpenObject(objectId, &object))) return hr;
  CKSSimpleContext path;
  if (FAILED(hr = path.Load(Error(), object.Get(), contextPath_.GetLevelIds()[0]))) return hr;
  BStr text;
  if (FAILED(hr = path.GetPath(&text))) return Error().Raise(hr);
  BStr property;
  hr = KsGetPropertyPathInSet(Error(), IDS_PN_CONTEXTPROPERTYSET, IDS_PN_CONTEXTPATH, &property);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> writable;
  if (FAILED(hr = Error().Ask(object.Get(), IID_IKSExtendedObject, &writable))) return hr;
  hr = writable->SetAttribute(1, 4, property.Get(), VariantValue(text.Get()).Get());
  return FAILED(hr) ? Error().TakeOver(hr, writable.Get()) : S_OK;
}

HRESULT CKSSection::PurgeCurrentContext() {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  const GUID current = CurrentContextId();
  if (current == contextPath_.GetLevelIds()[0]) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  return PurgeContextTree(Error(), static_cast<IKSInternalSection*>(this), current, true);
}

// ---- The walk

namespace {

// One purge of a context tree over a section's engine services.
class ContextTreePurge {
 public:
  ContextTreePurge(CKSError& error, IKSInternalSection* section) : error_(error), section_(section) {}

  HRESULT Prepare() {
    HRESULT hr = section_->get_CompoundItemService(&items_);
    if (FAILED(hr)) return error_.TakeOver(hr, section_);
    hr = section_->GetContextIds(&levelCount_, &levelIds_);
    if (FAILED(hr)) return error_.TakeOver(hr, section_);
    return KsGetPropertyPathInSet(error_, IDS_PN_CONTEXTPROPERTYSET, IDS_PN_CTX_FLAGS, &flagsPath_);
  }
  ~ContextTreePurge() { CoTaskMemFree(levelIds_); }

  // Collects the contexts to purge below (and with withItem, including) contextId, children first.
  HRESULT Collect(REFGUID contextId, bool withItem) {
    ComPtr<IKSItem> item;
    HRESULT hr = Open(contextId, item);
    if (FAILED(hr)) return hr;
    std::vector<GUID> children;
    if (FAILED(hr = Children(item.Get(), kKsSubContextLink, children))) return hr;
    for (const GUID& child : children) {
      bool goes = false;
      if (FAILED(hr = GoesWithParent(child, &goes))) return hr;
      if (!goes) return error_.Raise(KSOM_E_CONTEXTSTILLACTIVE);
      if (FAILED(hr = Collect(child, true))) return hr;
    }
    // The users' own contexts below a purged context are its private working areas: they go with it.
    std::vector<GUID> users;
    if (withItem && FAILED(hr = Children(item.Get(), kKsUserContextLink, users))) return hr;
    contexts_.insert(contexts_.end(), users.begin(), users.end());
    if (withItem) contexts_.push_back(contextId);
    return S_OK;
  }

  // Refuses while an object's newest revision lives in one of the collected contexts.
  HRESULT CheckNoObjectsLeft() {
    ComPtr<IUnknown> all;
    HRESULT hr = items_->CreateQuery(0, 0, 0, 0, &all);
    if (FAILED(hr)) return error_.TakeOver(hr, items_.Get());
    ComPtr<IKSEngineQuery> query;
    if (FAILED(hr = error_.Ask(all.Get(), IID_IKSEngineQuery, &query))) return hr;
    for (const GUID& context : contexts_) {
      OLECHAR text[40];
      StringFromGUID2(context, text, 40);
      BStr path(kKsLastContextName);
      BSTR paths[] = {path.Get()};
      ULONG equal[] = {1};
      VariantValue value(text);
      ComPtr<IKSEngineQuery> found;
      hr = query->Select(0, 1, paths, equal, value.Ptr(), 0, nullptr, 0, &found);
      if (FAILED(hr)) return error_.TakeOver(hr, query.Get());
      ULONG count = 0;
      if (FAILED(hr = found->Count(&count))) return error_.TakeOver(hr, found.Get());
      for (ULONG i = 0; i < count; ++i) {
        GUID member{};
        if (FAILED(hr = found->GetAt(i, &member))) return error_.TakeOver(hr, found.Get());
        // A context of the tree made from a section in its parent context goes with the tree.
        if (std::find(contexts_.begin(), contexts_.end(), member) == contexts_.end()) {
          return error_.Raise(KSOM_E_CONTEXTSTILLACTIVE);
        }
      }
    }
    return S_OK;
  }

  // Purges each collected context with its versions, children first.
  HRESULT PurgeAll() {
    for (const GUID& context : contexts_) {
      HRESULT hr = PurgeOne(context);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

 private:
  HRESULT Open(REFGUID id, ComPtr<IKSItem>& item) {
    const HRESULT hr = items_->OpenItem(id, &item);
    return FAILED(hr) ? error_.TakeOver(hr, items_.Get()) : S_OK;
  }

  HRESULT Children(IKSItem* item, REFGUID link, std::vector<GUID>& ids) {
    GUID role = link;
    ComPtr<IEnumKSLINK> links;
    HRESULT hr = item->EnumChildren(&role, 0, 1, levelCount_, levelIds_, &links);
    if (FAILED(hr)) return error_.TakeOver(hr, item);
    hr = ReadLinks(links.Get(), ids);
    return FAILED(hr) ? error_.TakeOver(hr, links.Get()) : S_OK;
  }

  // A child context goes with its parent when its flags carry the purge bit or it has no flags value.
  HRESULT GoesWithParent(REFGUID child, bool* goes) {
    ComPtr<IKSItem> item;
    HRESULT hr = Open(child, item);
    if (FAILED(hr)) return hr;
    VariantValue flags;
    hr = item->GetAttribute(flagsPath_.Get(), levelCount_, levelIds_, flags.Ptr());
    if (FAILED(hr)) return error_.TakeOver(hr, item.Get());
    *goes = flags.Type() != VT_I4 || (flags.Get().lVal & kPurgedWithParent) != 0;
    return S_OK;
  }

  HRESULT PurgeOne(REFGUID context) {
    ComPtr<IKSItem> item;
    HRESULT hr = Open(context, item);
    if (FAILED(hr)) return hr;
    std::vector<GUID> doomed{context};
    VariantValue versions;
    hr = item->GetAttribute(BStr(kContextVersionName).Get(), levelCount_, levelIds_, versions.Ptr());
    if (FAILED(hr)) return error_.TakeOver(hr, item.Get());
    if (versions.Type() == VT_I4 && versions.Get().lVal >= 1) {
      if (FAILED(hr = Children(item.Get(), kKsContextLevelLink, doomed))) return hr;
    }
    hr = items_->Purge(static_cast<LONG>(doomed.size()), doomed.data(), 0);
    return FAILED(hr) ? error_.TakeOver(hr, items_.Get()) : S_OK;
  }

  CKSError& error_;
  IKSInternalSection* section_;
  ComPtr<IKSCompoundItemService> items_;
  LONG levelCount_ = 0;
  GUID* levelIds_ = nullptr;  // task memory, freed by the destructor
  BStr flagsPath_;
  std::vector<GUID> contexts_;  // children first
};

}  // namespace

HRESULT CKSSection::PurgeContextTree(CKSError& error, IKSInternalSection* section, REFGUID contextId,
                                     bool withContext) {
  ContextTreePurge purge(error, section);
  HRESULT hr = purge.Prepare();
  if (SUCCEEDED(hr)) hr = purge.Collect(contextId, withContext);
  if (SUCCEEDED(hr)) hr = purge.CheckNoObjectsLeft();
  if (FAILED(hr)) return hr;
  hr = purge.PurgeAll();
  // A purge that stopped half-way must not be committed.
  if (FAILED(hr)) section->Abort();
  return hr;
}
