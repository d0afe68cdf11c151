// Work isolation of a context and the moving of objects between contexts.
//
// An object changed in a context carries that context as its "__LAST_CONTEXT", and the engine keeps its values
// at that context's level: a section in a parent context does not see them. Moving an object from one context to
// another moves its engine data (and that of its hybrid parts) between the two levels and records the new last
// context, so that from then on sections of the target context see the values.
#include "CKSContext.h"

#include "CKSError.h"
#include "CKSSimpleContext.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>

#include <algorithm>

// The face of such a wrapper, implemented outside this library. Declared outside the anonymous namespace: a
// translation-unit-local interface with no implementation here would let the compiler take every call through it
// for a call of a pure virtual method.
struct IContextAwareWrapper : IUnknown {
  virtual HRESULT ContextChanged() = 0;
  virtual HRESULT GetRevisionContext(IDispatch* context, IDispatch** revisionContext) = 0;
  virtual HRESULT WorkingCopyCreated(LONG userContext, LONG log, BSTR comment) = 0;
};

namespace {

constexpr LONG kNoIsolationFlag = 4;
// Wrappers that follow a change of their object's context (the document model's offer it): told that the context
// changed, asked which user context holds the object's work, and told that a working copy was made or moved.
const IID& kContextAwareObjectIid = kKsContextAwareIid1;

// The wrapper of object when it follows context changes; S_FALSE (and null) when it does not, or when the object
// has no typed wrapper to ask (its class's wrapper is not offered in this process): such objects are skipped.
HRESULT ContextAwareWrapperOf(CKSError& error, IKSObject* object, IContextAwareWrapper** aware) {
  *aware = nullptr;
  ComPtr<IDispatch> typed;
  if (FAILED(object->GetTypedObject(&typed))) {
    error.ClearErrorInfo();
    return S_FALSE;
  }
  if (!typed || FAILED(typed->QueryInterface(kContextAwareObjectIid, reinterpret_cast<void**>(aware)))) return S_FALSE;
  return S_OK;
}

HRESULT OwnItemOf(CKSError& error, IUnknown* object, IKSItem** item) {
  ComPtr<IInternalKSObject> internal;
  HRESULT hr = error.Ask(object, IID_IInternalKSObject, &internal);
  if (FAILED(hr)) return hr;
  hr = internal->GetOwnItem(item);
  if (SUCCEEDED(hr) && !*item) hr = KSOM_E_OBJECTNOTLOADED;
  return error.TakeOverFailure(hr, internal.Get());
}

HRESULT MoveItem(CKSError& error, IKSItem* item, REFGUID fromId, REFGUID toId, LONG flags) {
  return error.TakeOverFailure(item->MoveToContext(fromId, toId, flags & 1), item);
}

// The IDs of the items hanging below item over the hybrid-part link.
HRESULT HybridPartIds(CKSError& error, IKSItem* item, std::vector<GUID>* ids) {
  GUID role = kKsRelatedItemLink;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = item->EnumChildren(&role, 1, 1, 0, nullptr, &links);
  if (FAILED(hr)) return error.TakeOver(hr, item);
  KSLINK record{};
  ULONG fetched = 0;
  while (links && links->Next(1, &record, &fetched) == S_OK && fetched == 1) ids->push_back(record.childId);
  return S_OK;
}

HRESULT WriteLastContext(CKSError& error, IKSItem* item, REFGUID contextId) {
  OLECHAR text[40];
  if (!StringFromGUID2(contextId, text, 40)) return error.Raise(E_UNEXPECTED);
  VariantValue value(text);
  BStr name(u"__LAST_CONTEXT");
  return error.TakeOverFailure(item->SetAttribute(name, 0, 0, nullptr, value.Get()), item);
}

// The IDs of idList: one ID text (VT_BSTR) or an array of them (of BSTRs or of VARIANTs holding BSTRs).
HRESULT ParseIdList(CKSError& error, IKSInternalSection* section, const VARIANT& idList, std::vector<GUID>* ids) {
  VariantValue texts;
  if (idList.vt == VT_BSTR) {
    GUID id{};
    HRESULT hr = section->IdFromString(idList.bstrVal ? idList.bstrVal : u"", &id);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    ids->push_back(id);
    return S_OK;
  }
  HRESULT hr = VariantChangeType(texts.Ptr(), &idList, 0, VT_ARRAY | VT_BSTR);
  if (FAILED(hr)) return error.Raise(E_INVALIDARG);
  SAFEARRAY* array = texts.Get().parray;
  LONG lower = 0, upper = -1;
  if (!array || SafeArrayGetDim(array) != 1) return error.Raise(E_INVALIDARG);
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BStr text;
    hr = SafeArrayGetElement(array, &i, &text);
    GUID id{};
    if (SUCCEEDED(hr)) hr = section->IdFromString(text.Get() ? text.Get() : u"", &id);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    ids->push_back(id);
  }
  return S_OK;
}

HRESULT ContextIdOf(CKSError& error, IUnknown* context, GUID* id) {
  ComPtr<IUnknown> object;
  HRESULT hr = KsGetPersistentObjectOf(error, context, &object);
  ComPtr<IKSObject> asObject;
  if (SUCCEEDED(hr)) hr = error.Ask(object.Get(), IID_IKSObject, &asObject);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(asObject->GetID(id), asObject.Get());
  return hr;
}

bool Contains(const std::vector<GUID>& ids, const GUID& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

HRESULT KsMoveObjectToContext(CKSError& error, IKSInternalSection* section, IUnknown* object, REFGUID fromId,
                              REFGUID toId, LONG flags) {
  if (!section || !object) return error.Raise(E_INVALIDARG);
  ComPtr<IKSItem> item;
  HRESULT hr = OwnItemOf(error, object, &item);
  std::vector<GUID> parts;
  if (SUCCEEDED(hr)) hr = HybridPartIds(error, item.Get(), &parts);
  for (size_t i = 0; SUCCEEDED(hr) && i < parts.size(); ++i) {
    ComPtr<IKSObject> part;
    hr = error.TakeOverFailure(section->OpenObject(parts[i], &part), section);
    ComPtr<IKSItem> partItem;
    if (SUCCEEDED(hr)) hr = OwnItemOf(error, part.Get(), &partItem);
    if (SUCCEEDED(hr)) hr = MoveItem(error, partItem.Get(), fromId, toId, flags);
  }
  if (SUCCEEDED(hr)) hr = MoveItem(error, item.Get(), fromId, toId, flags);
  if (SUCCEEDED(hr)) hr = WriteLastContext(error, item.Get(), toId);
  return hr;
}

// ---- Work isolation.

// The context whose flags rule the isolation: this one, or its parent for a user context.
HRESULT CKSContext::IsolationTarget(IKSContext** target) {
  VARIANT_BOOL user = VARIANT_FALSE;
  HRESULT hr = IsUserContext(&user);
  if (FAILED(hr)) return hr;
  if (user) return get_ParentContext(target);
  return Error().Ask(static_cast<IKSContext4*>(this), IID_IKSContext, target);
}

HRESULT CKSContext::get_WorkIsolationMode(VARIANT_BOOL* isolated) {
  if (!isolated) return Error().Raise(E_INVALIDARG);
  *isolated = VARIANT_FALSE;
  HRESULT hr = CheckBoundContext();
  ComPtr<IKSContext> target;
  if (SUCCEEDED(hr)) hr = IsolationTarget(&target);
  LONG flags = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target->get_Flags(&flags), target.Get());
  if (SUCCEEDED(hr)) *isolated = (flags & kNoIsolationFlag) ? VARIANT_FALSE : VARIANT_TRUE;
  return hr;
}

// The objects whose last context is context, seen from a section in that context that shares this section's
// transaction.
HRESULT CKSContext::ObjectsLastChangedIn(IKSContext* context, std::vector<GUID>* ids) {
  ComPtr<IKSSection> inContext;
  HRESULT hr = GetSection()->CloneSectionInTransaction(context, &inContext);
  if (SUCCEEDED(hr) && !inContext) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObjectQuery> query;
  hr = inContext->QueryLastContextObjects(0, &query);
  if (FAILED(hr)) return Error().TakeOver(hr, inContext.Get());
  ComPtr<IKSEngineQuery> set;
  hr = query->get_EngineQuery(&set);
  if (FAILED(hr)) return Error().TakeOver(hr, query.Get());
  ULONG count = 0;
  hr = set->Count(&count);
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    GUID id{};
    hr = set->GetAt(i, &id);
    if (SUCCEEDED(hr)) ids->push_back(id);
  }
  return Error().TakeOverFailure(hr, set.Get());
}

// Isolation off: the objects of every user context below target go to the shared user context "*".
HRESULT CKSContext::SwitchWorkIsolationOff(IKSContext* target) {
  ComPtr<IKSContext2> target2;
  HRESULT hr = Error().Ask(target, IID_IKSContext2, &target2);
  ComPtr<IKSContext> shared;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target2->GetMyUserContextEx(VARIANT_FALSE, &shared), target);
  GUID sharedId{}, targetId{};
  if (SUCCEEDED(hr)) hr = ContextIdOf(Error(), shared.Get(), &sharedId);
  ComPtr<IUnknown> targetObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(Error(), target, &targetObject);
  ComPtr<IKSObject> parent;
  if (SUCCEEDED(hr)) hr = Error().Ask(targetObject.Get(), IID_IKSObject, &parent);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parent->GetID(&targetId), parent.Get());
  ComPtr<IEnumKSLINK> links;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parent->EnumChildren(kKsUserContextLink, &links), parent.Get());
  if (FAILED(hr)) return hr;
  KSLINK record{};
  ULONG fetched = 0;
  bool moved = false;
  while (links && links->Next(1, &record, &fetched) == S_OK && fetched == 1) {
    if (record.childId == sharedId) continue;
    ComPtr<IUnknown> userContext;
    hr = GetObjectContext(record.childId, &userContext);
    ComPtr<IKSContext> asContext;
    if (SUCCEEDED(hr)) hr = Error().Ask(userContext.Get(), IID_IKSContext, &asContext);
    std::vector<GUID> ids;
    if (SUCCEEDED(hr)) hr = ObjectsLastChangedIn(asContext.Get(), &ids);
    for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) {
      ComPtr<IKSObject> object;
      hr = Error().TakeOverFailure(GetSection()->OpenObject(ids[i], &object), GetSection());
      if (SUCCEEDED(hr)) hr = KsMoveObjectToContext(Error(), GetSection(), object.Get(), record.childId, sharedId, 0);
    }
    if (FAILED(hr)) return moved ? MarkTransactionFailed(hr) : hr;
    moved = moved || !ids.empty();
    // The moved objects' wrappers, seen in the shared context, follow.
    for (size_t i = 0; i < ids.size(); ++i) {
      if (FAILED(hr = TellWrapperInLastContext(ids[i], ContextNotice::Changed, nullptr))) {
        return MarkTransactionFailed(hr);
      }
    }
  }
  return S_OK;
}

// Isolation on: each object of the shared context goes back to the user context its wrapper names (the one that
// holds its work). Only wrappers that follow context changes can name one; objects of any other wrapper, and those
// whose wrapper names none, stay where they are. The moved objects' wrappers are told afterwards.
HRESULT CKSContext::SwitchWorkIsolationOn(IKSContext* target) {
  ComPtr<IKSContext2> target2;
  HRESULT hr = Error().Ask(target, IID_IKSContext2, &target2);
  ComPtr<IKSContext> shared;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target2->GetMyUserContextEx(VARIANT_FALSE, &shared), target);
  std::vector<GUID> ids, moved;
  if (SUCCEEDED(hr)) hr = ObjectsLastChangedIn(shared.Get(), &ids);
  ComPtr<IKSSection> inShared;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(GetSection()->CloneSectionInTransaction(shared.Get(), &inShared),
                                                  GetSection());
  GUID sharedId{};
  if (SUCCEEDED(hr)) hr = ContextIdOf(Error(), shared.Get(), &sharedId);
  for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) {
    ComPtr<IKSObject> object;
    hr = Error().TakeOverFailure(inShared->OpenObject(ids[i], &object), inShared.Get());
    ComPtr<IContextAwareWrapper> aware;
    if (SUCCEEDED(hr)) hr = ContextAwareWrapperOf(Error(), object.Get(), &aware);
    if (hr != S_OK) continue;
    ComPtr<IDispatch> holding;
    hr = Error().TakeOverFailure(aware->GetRevisionContext(shared.Get(), &holding), aware.Get());
    if (FAILED(hr) || !holding) continue;
    ComPtr<IKSContext> holdingContext;
    GUID holdingId{};
    hr = Error().Ask(holding.Get(), IID_IKSContext, &holdingContext);
    if (SUCCEEDED(hr)) hr = ContextIdOf(Error(), holdingContext.Get(), &holdingId);
    if (SUCCEEDED(hr)) hr = KsMoveObjectToContext(Error(), GetSection(), object.Get(), sharedId, holdingId, 0);
    if (SUCCEEDED(hr)) moved.push_back(ids[i]);
  }
  if (FAILED(hr)) return hr;
  for (const GUID& id : moved) {
    if (FAILED(hr = TellWrapperInLastContext(id, ContextNotice::Changed, nullptr))) return MarkTransactionFailed(hr);
  }
  return S_OK;
}

// Opens the object in a section bound to the context it was last changed in, as the wrapper there sees it.
HRESULT CKSContext::OpenInLastContext(REFGUID id, IKSObject** object) {
  GUID contextId{};
  HRESULT hr = Error().TakeOverFailure(GetSection()->GetLastContextOfItem(id, &contextId), GetSection());
  ComPtr<IUnknown> context;
  if (SUCCEEDED(hr)) hr = GetObjectContext(contextId, &context);
  ComPtr<IKSContext> asContext;
  if (SUCCEEDED(hr)) hr = Error().Ask(context.Get(), IID_IKSContext, &asContext);
  ComPtr<IKSSection> inContext;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(GetSection()->CloneSectionInTransaction(asContext.Get(), &inContext), GetSection());
  }
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(inContext->OpenObject(id, object), inContext.Get());
  return hr;
}

// Tells the wrapper of the object, opened in its last context, what happened to it; wrappers that do not follow
// context changes are skipped.
HRESULT CKSContext::TellWrapperInLastContext(REFGUID id, ContextNotice notice, BSTR argument) {
  ComPtr<IKSObject> object;
  const HRESULT hr = OpenInLastContext(id, &object);
  return FAILED(hr) ? hr : TellWrapper(object.Get(), notice, argument);
}

HRESULT CKSContext::TellWrapper(IKSObject* object, ContextNotice notice, BSTR argument) {
  ComPtr<IContextAwareWrapper> aware;
  const HRESULT hr = ContextAwareWrapperOf(Error(), object, &aware);
  if (hr != S_OK) return hr;
  switch (notice) {
    case ContextNotice::Changed:
      return Error().TakeOverFailure(aware->ContextChanged(), aware.Get());
    case ContextNotice::HandedOver:
      return Error().TakeOverFailure(aware->WorkingCopyCreated(1, 1, argument), aware.Get());
    case ContextNotice::Moved:
      return Error().TakeOverFailure(aware->WorkingCopyCreated(0, 0, nullptr), aware.Get());
  }
  return S_OK;
}

// The object's role-based security follows it into the target context. It is asked of the object as a section
// of the target sees it: only there is the target a level of its context path.
HRESULT CKSContext::RefreshSecurityFilter(IKSObject* object, REFGUID targetId) {
  ComPtr<IKSRBSFilter> filter;
  if (FAILED(object->QueryInterface(IID_IKSRBSFilter, reinterpret_cast<void**>(&filter)))) return S_OK;
  ComPtr<IKSItem> item;
  HRESULT hr = OwnItemOf(Error(), object, &item);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(filter->FilterNewObject(GetSection(), item.Get(), targetId), filter.Get());
  return hr;
}

HRESULT CKSContext::put_WorkIsolationMode(VARIANT_BOOL isolated) {
  HRESULT hr = CheckBoundContext();
  // Switching moves the work of every user of the context: a configuration change.
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  ComPtr<IKSContext> target;
  if (SUCCEEDED(hr)) hr = IsolationTarget(&target);
  LONG flags = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target->get_Flags(&flags), target.Get());
  if (FAILED(hr)) return hr;
  const bool isolatedNow = (flags & kNoIsolationFlag) == 0;
  if (isolatedNow == (isolated != VARIANT_FALSE)) return S_OK;
  hr = isolated ? SwitchWorkIsolationOn(target.Get()) : SwitchWorkIsolationOff(target.Get());
  if (FAILED(hr)) return hr;
  const LONG newFlags = isolated ? (flags & ~kNoIsolationFlag) : (flags | kNoIsolationFlag);
  return Error().TakeOverFailure(target->put_Flags(newFlags), target.Get());
}

// ---- Handing over and moving objects.

// Both contexts must be user contexts below the same parent; *same when they are one context.
HRESULT CKSContext::CheckHandOverPair(IKSContext* target, bool* same) {
  VARIANT_BOOL user = VARIANT_FALSE, targetUser = VARIANT_FALSE;
  HRESULT hr = IsUserContext(&user);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target->get_IsUserMode(&targetUser), target);
  if (FAILED(hr)) return hr;
  if (!user || !targetUser) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSContext> parent, targetParent;
  hr = get_ParentContext(&parent);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target->get_ParentContext(&targetParent), target);
  BStr parentId, targetParentId, targetId;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parent->get_ID(&parentId), parent.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(targetParent->get_ID(&targetParentId), targetParent.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(target->get_ID(&targetId), target);
  BStr ownId;
  if (SUCCEEDED(hr)) hr = get_ID(&ownId);
  if (FAILED(hr)) return hr;
  if (parentId.View() != targetParentId.View()) return Error().Raise(E_UNEXPECTED);
  *same = ownId.View() == targetId.View();
  return S_OK;
}

HRESULT CKSContext::MoveListed(const VARIANT& idList, IKSContext* target, bool handOver, BSTR argument) {
  std::vector<GUID> listed, here;
  GUID targetId{};
  HRESULT hr = ParseIdList(Error(), GetSection(), idList, &listed);
  if (SUCCEEDED(hr)) hr = ContextIdOf(Error(), target, &targetId);
  ComPtr<IKSContext> self;
  if (SUCCEEDED(hr)) hr = Error().Ask(static_cast<IKSContext4*>(this), IID_IKSContext, &self);
  if (SUCCEEDED(hr)) hr = ObjectsLastChangedIn(self.Get(), &here);
  LONG flags = 0;
  if (SUCCEEDED(hr) && !handOver) hr = Error().TakeOverFailure(target->get_Flags(&flags), target);
  for (size_t i = 0; SUCCEEDED(hr) && i < listed.size(); ++i) {
    if (!Contains(here, listed[i])) {
      if (handOver) hr = Error().Raise(KSOM_E_NONEWVERSIONINPROGRESS);
      continue;
    }
    ComPtr<IKSObject> object;
    hr = Error().TakeOverFailure(GetSection()->OpenObject(listed[i], &object), GetSection());
    if (SUCCEEDED(hr)) hr = KsMoveObjectToContext(Error(), GetSection(), object.Get(), ObjectId(), targetId, flags);
    if (SUCCEEDED(hr) && !handOver) {
      ComPtr<IKSObject> moved;
      hr = OpenInLastContext(listed[i], &moved);
      if (SUCCEEDED(hr)) hr = TellWrapper(moved.Get(), ContextNotice::Moved, nullptr);
      if (SUCCEEDED(hr)) hr = RefreshSecurityFilter(moved.Get(), targetId);
    }
  }
  // Handed over: each object's wrapper, now in the target, takes the working copy as its holder's.
  for (size_t i = 0; handOver && SUCCEEDED(hr) && i < listed.size(); ++i) {
    hr = TellWrapperInLastContext(listed[i], ContextNotice::HandedOver, argument);
  }
  return hr;
}

HRESULT CKSContext::HandOverObjects(VARIANT idList, IKSContext* target, BSTR argument) {
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  if (!target) return MarkTransactionFailed(Error().Raise(E_INVALIDARG));
  bool same = false;
  hr = CheckHandOverPair(target, &same);
  if (SUCCEEDED(hr) && same) return S_FALSE;
  // Only the owner of a user context (or whoever may change the configuration) hands its work over.
  if (SUCCEEDED(hr)) {
    VARIANT_BOOL user = VARIANT_FALSE;
    LONG own = 0;
    hr = KsIsUserContext(Error(), PersistentObject(), &user, &own);
    if (SUCCEEDED(hr) && !own) hr = CheckConfigurationChange();
  }
  if (SUCCEEDED(hr)) hr = MoveListed(idList, target, true, argument);
  return MarkTransactionFailed(hr);
}

HRESULT CKSContext::MoveObjects(VARIANT idList, IKSContext* target) {
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  if (!target) return MarkTransactionFailed(Error().Raise(E_INVALIDARG));
  // Moving any objects between contexts is a configuration change.
  hr = CheckConfigurationChange();
  if (SUCCEEDED(hr)) hr = MoveListed(idList, target, false, nullptr);
  return MarkTransactionFailed(hr);
}
