// CKSSelection: a user's named, stored set of documents over an object of class "KSSelection". Its members are
// the documents it links over the member link; set operations with another selection make the member links
// equal to the union, difference or intersection of the two member sets. Selections hang below their owner (a
// work area) over the selection link folded with the user's name, which is also their name scope.
//
// Every operation fails with KSEDM_E_SELECTIONNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsSelection.h>

namespace edm {

class CKSSelection final : public CKSEDMBase, public IKSSelection2 {
 public:
  explicit CKSSelection(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound selection (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  // A new wrapper bound to newObject and given names free among the current user's selections of owner (owner's
  // persistent object). Not linked below the owner. A failure is copied into creator and returned.
  static HRESULT CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                     IKSSelection** out);
  // The section user's selection link (the base link with the user's name folded in).
  static HRESULT UserLink(CKSError& error, IKSSection* section, GUID* link);

  // IKSSelection
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT GetItems(IDispatch* columns, LONG fetchOption, IKSTableViewCollection** items) override;
  HRESULT AddItems(IKSSelection* other) override;
  HRESULT RemoveItems(IKSSelection* other) override;
  HRESULT IntersectItems(IKSSelection* other) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT GetItemsWithColumns(VARIANT columns, LONG columnOption, LONG fetchOption,
                              IKSTableViewCollection** items) override;

  // IPersistKSObject: the class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSSelection() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  enum class SetOperation { Union, Difference, Intersection };

  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_SELECTIONNOTINITIALIZED); }
  template <class T>
  HRESULT Start(T* out) {
    if (!out) return Error().Raise(E_INVALIDARG);
    *out = T{};
    return Bound() ? S_OK : NotBound();
  }
  HRESULT Members(IUnknown* object, IKSObjectQuery** members);
  HRESULT Combine(IKSSelection* other, SetOperation operation);
  HRESULT ListMembers(IUnknown* columns, LONG fetchOption, IKSTableViewCollection** items);
};

}  // namespace edm
