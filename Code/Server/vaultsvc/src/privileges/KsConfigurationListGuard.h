// KsConfigurationListGuard: the sink on a configuration object's live list that refuses every item added to,
// removed from or moved within the list, and every change of an item's data, unless the caller may change the
// vault's configuration
// (KsCheckConfigurationChange in the list's section). The lists of conditions, interlock conditions, property
// assignments, states and transitions are changed through their collections as much as through their owners'
// methods: the owners' makers check the caller, and the guard checks the collections' own Add, Remove and Move.
//
// A list is guarded once, however often its owner hands it out (the object layer keeps a list per owner). The
// guard holds only the section: the list it sits on owns it and tells it of changes while it lives, and an owner
// it held would be kept alive by its own list. Lifetime: reference counted; the list's connection point holds it.
// Threads: the section's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"

#include "KsDualForward.h"
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomCollectionChecks.h>

namespace edm {

class KsConfigurationListGuard final : public CKSEDMBase,
                                       public IKSTableViewCollectionEvents,
                                       public IKSCollectionMoveCheck,
                                       public IKSCollectionItemDataCheck {
 public:
  // Connects a guard in owner's section to list unless one is connected already. Failures raised on owner.
  static HRESULT Guard(CKSEDMBase& owner, IUnknown* list);

  KS_FORWARD_TO_CKSBASE

  // IKSTableViewCollectionEvents: the changes asked for are checked; what follows them passes.
  HRESULT BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(VARIANT*, LONG) override { return S_OK; }
  HRESULT ItemRemoved(VARIANT*) override { return S_OK; }
  HRESULT ItemMoved(VARIANT*, LONG, VARIANT*) override { return S_OK; }
  // IKSCollectionMoveCheck
  HRESULT BeforeMove(VARIANT* item, VARIANT_BOOL* allowed) override;
  // IKSCollectionItemDataCheck
  HRESULT BeforeSetItemData(VARIANT* item, VARIANT_BOOL* allowed) override;

 protected:
  void* GetInterface(REFIID iid) override;

 private:
  explicit KsConfigurationListGuard(IKSInternalSection* section);
  ~KsConfigurationListGuard() override = default;
  static HRESULT IsGuarded(CKSEDMBase& owner, IConnectionPoint* point, bool* guarded);
  HRESULT Check(VARIANT_BOOL* allowed);
};

}  // namespace edm
