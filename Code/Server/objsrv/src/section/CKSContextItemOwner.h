// CKSContextItemOwner: the current context's engine item in the form the persistent objects ask of the object
// they are opened for (its own item), so that a section can hand an object its context's descriptors without
// opening the context as an object of its own (which would itself need the caller's rights on the context).
//
// The owner also answers the caller's rights under the context's secondary descriptor, which every object bound
// through the section is narrowed by: read once and kept for as long as the security part's generation holds
// (the part's watch on the context item ends it when a descriptor is written there). The section keeps one owner
// per read key (CKSSectionReadCache), so a new transaction or context gets a new owner.
//
// Answers IUnknown and IInternalKSObject2, of which only GetOwnItem; everything else is E_NOTIMPL. Lives as long
// as its references; used on its section's thread.
#pragma once

#include "CKSSecurity.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomObject_NotImpl.h>

#include <atomic>

class CKSContextItemOwner final : public IInternalKSObject2NotImpl {
 public:
  // A new owner of item (counted) into *out (counted for the caller); security (counted, may be null: no rights
  // are kept) is the section's security part.
  static HRESULT CreateInstance(IKSItem* item, CKSSecurity* security, IUnknown** out);
  // The owner behind object (not counted), or null when object is no owner.
  static CKSContextItemOwner* Of(IUnknown* object);

  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetOwnItem(IKSItem** item) override;

  // The rights security grants the caller under the context's secondary descriptor (kind 2), as the part
  // evaluates them for section; failures are the part's (its error information is set).
  HRESULT SecondaryAccess(CKSSecurity* security, IKSInternalSection* section, DWORD* mask);

 private:
  CKSContextItemOwner(IKSItem* item, CKSSecurity* security);
  ~CKSContextItemOwner() = default;
  HRESULT ReadSecondaryAccess(CKSSecurity* security, IKSInternalSection* section, DWORD* mask);

  ComPtr<IKSItem> item_;
  ComPtr<CKSSecurity> security_;
  std::atomic<ULONG> refs_{1};
  // The kept rights and the generation they were read at.
  bool kept_ = false;
  KsSecurityGeneration keptAt_;
  DWORD keptMask_ = 0;
};
