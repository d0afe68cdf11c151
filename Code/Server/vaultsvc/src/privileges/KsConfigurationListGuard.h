// KsConfigurationListGuard: the receiver of a configuration object's live list events that refuses every item
// added to or removed from the list unless the caller may change the vault's configuration (KsCheckConfigurationChange
// on the list's owner). The lists of conditions, interlock conditions, property assignments, states and transitions
// are changed through their collections as much as through their owners' methods: the owners' makers check the
// caller, and the guard checks the collections' own Add and Remove.
//
// Lifetime: reference counted; the collection's event sink holds it, and it holds the owner (counted) so that the
// owner outlives the list's events. Threads: the owner's apartment only.
#pragma once

#include <Base/Types.h>
#include <objsrv/KsomAutomation.h>

#include <atomic>

namespace edm {

class CKSEDMBase;

class KsConfigurationListGuard final : public IKSEventSinkHost {
 public:
  // owner: the bound configuration object whose list is guarded (counted).
  explicit KsConfigurationListGuard(CKSEDMBase& owner);

  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IKSEventSinkHost: the changes asked for are checked; what follows them passes.
  HRESULT DetachSink(LONG) override { return S_OK; }
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG, LONG, REFIID, IUnknown*) override { return S_OK; }
  HRESULT ItemRemoved(LONG, REFIID, IUnknown*) override { return S_OK; }
  HRESULT AfterAdd(LONG, VARIANT*, LONG) override { return S_OK; }
  HRESULT AfterRemove(LONG, VARIANT*) override { return S_OK; }
  HRESULT ItemMoved(LONG, VARIANT*, LONG, VARIANT*) override { return S_OK; }

 private:
  ~KsConfigurationListGuard();
  HRESULT Check(VARIANT_BOOL* allowed);

  CKSEDMBase& owner_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace edm
