// CKSObjectCollectionEventSink: the subscriber a persistent object puts on a collection of its linked objects,
// so that additions, removals and moves in the collection reach the object. Each event of the collection
// (IKSTableViewCollectionEvents) goes on to the owner's IKSEventSinkHost, first argument the owner's number of
// the collection (the tag). Items of add and remove events are turned into their persistent objects, which the
// owner receives with the persistent object's interface ID.
//
// BeforeAdd lets nothing through that is not one of the collection's objects: allowed starts FALSE and becomes
// TRUE only for an item that offers the sink's item interface and has a persistent object; the owner may set it
// back. Any other item is refused with DISP_E_BADVARTYPE before the owner is asked. AfterAdd and AfterRemove
// with an item that is not such an object are refused the same way (the owner is never given a null object).
//
// Lifetime: the connection point holds the sink. A strong sink holds a reference on its owner; a weak one (only
// when the caller allows it and "CacheCollections" is on) points to it, and the owner must unadvise before it
// goes. When the sink goes it tells its owner SinkDetached(tag) once.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class CKSObjectCollectionEventSink final : public CKSObjectCounter, public IKSTableViewCollectionEvents {
 public:
  // A new sink in *events (one reference for the caller). section (may be null) is the counter the sink joins.
  // target: the owner (not null). allowWeak: the caller does not need the owner kept alive. E_INVALIDARG for a
  // null target or out pointer; E_OUTOFMEMORY.
  static HRESULT CreateInstance(IUnknown* section, LONG tag, REFIID itemIid, IKSEventSinkHost* target,
                                bool allowWeak, IKSTableViewCollectionEvents** events);

  KS_FORWARD_TO_CKSBASE

  bool IsWeak() const { return weak_; }

  // IKSTableViewCollectionEvents. E_INVALIDARG for a missing item or allowed pointer (nothing forwarded); the
  // owner's failures are taken over and returned.
  HRESULT BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(VARIANT* item, LONG position) override;
  HRESULT ItemRemoved(VARIANT* item) override;
  HRESULT ItemMoved(VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSObjectCollectionEventSink() override;
  void* GetInterface(REFIID iid) override;

 private:
  CKSObjectCollectionEventSink(IUnknown* section, LONG tag, REFIID itemIid, IKSEventSinkHost* target, bool weak);
  // The persistent object of an item that offers the item interface (counted); DISP_E_BADVARTYPE for an item that
  // holds no object.
  HRESULT PersistentObjectOf(VARIANT* item, ComPtr<IUnknown>& object);
  HRESULT Forwarded(HRESULT hr);

  IKSEventSinkHost* target_;  // counted unless weak_
  LONG tag_;
  IID itemIid_;
  bool weak_;
};
