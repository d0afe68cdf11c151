// CKSContextItemOwner: the current context's engine item in the form the persistent objects ask of the object
// they are opened for (its own item), so that a section can hand an object its context's descriptors without
// opening the context as an object of its own (which would itself need the caller's rights on the context).
//
// Answers IUnknown and IInternalKSObject2, of which only GetOwnItem; everything else is E_NOTIMPL. Lives as long
// as its references; any thread.
#pragma once

#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomObject_NotImpl.h>

#include <atomic>

class CKSContextItemOwner final : public IInternalKSObject2NotImpl {
 public:
  // A new owner of item (counted) into *out (counted for the caller).
  static HRESULT CreateInstance(IKSItem* item, IUnknown** out);

  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetOwnItem(IKSItem** item) override;

 private:
  explicit CKSContextItemOwner(IKSItem* item);
  ~CKSContextItemOwner() = default;

  ComPtr<IKSItem> item_;
  std::atomic<ULONG> refs_{1};
};
