// CKSNavigationLevel: one level of a navigation view, over an object of class "KSNavigationLevel" linked below its
// view: the property definitions it groups the documents by, the level below it, an icon and whether documents
// without a value are offered. The level hands out the collection of its properties and watches additions to it:
// a byte-array property cannot group documents and is refused.
//
// Every operation fails with KSEDM_E_NAVIGATIONLEVELNOTINITIALIZED while unbound. Threads: the object's
// apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <objsrv/KsomAutomation.h>
#include <vaultsvc/KsSearch.h>

namespace edm {

class CKSNavigationLevel final : public CKSEDMBase, public IKSNavigationLevel, public KsEventSinkHostDefaults {
 public:
  explicit CKSNavigationLevel(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound level (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  // A new wrapper bound to the existing level object (any face of a persistent object). A failure is copied into
  // creator and returned.
  static HRESULT CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object, IKSNavigationLevel** out);
  // A new level bound to newObject, named among view's levels (view: the view's persistent object). Not linked
  // below the view. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* view,
                           const OLECHAR* name, IKSNavigationLevel** out);

  // IKSNavigationLevel
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_PropertyDefs(IKSTableViewCollection** definitions) override;
  HRESULT get_IsLastLevel(VARIANT_BOOL* last) override;
  HRESULT get_NextLevel(IKSNavigationLevel** level) override;
  HRESULT get_IconIndex(LONG* icon) override;
  HRESULT put_IconIndex(LONG icon) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_IncludeNotCategorised(VARIANT_BOOL* include) override;
  HRESULT put_IncludeNotCategorised(VARIANT_BOOL include) override;

  // IKSEventSinkHost of the property collection: a byte-array property is refused (DISP_E_BADVARTYPE).
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG tag, REFIID iid, IUnknown* item) override;

  // IPersistKSObject: the class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSNavigationLevel() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_NAVIGATIONLEVELNOTINITIALIZED); }
  template <class T>
  HRESULT Start(T* out) {
    if (!Bound()) return NotBound();
    if (!out) return Error().Raise(E_INVALIDARG);
    *out = T{};
    return S_OK;
  }
};

// The level below owner (a view's or a level's persistent object) in a new wrapper; KSEDM_E_NONEXTNAVIGATIONLEVEL
// raised on error when there is none.
HRESULT KsNextNavigationLevel(CKSEDMBase& owner, IKSNavigationLevel** level);

}  // namespace edm
