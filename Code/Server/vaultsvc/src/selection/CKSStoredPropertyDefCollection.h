// CKSStoredPropertyDefCollection: a named, ordered list of property definitions over an object of class
// "KSStoredPropertyDefCollection": the column set of search queries, navigation views, reports, work areas and
// the environment. Its members are its children over the member link, in list order; clients change the list
// through the live collection it hands out. The object layer reads the list as a columns object through
// IKSPropertyDefContainer.
//
// Every operation fails with KSEDM_E_SPDCNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsSelection.h>

namespace edm {

class CKSStoredPropertyDefCollection final : public CKSEDMBase,
                                             public IKSStoredPropertyDefCollection,
                                             public IKSPropertyDefContainer {
 public:
  explicit CKSStoredPropertyDefCollection(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound collection (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  // A new collection bound to newObject and named among owner's free-standing collections (owner: the
  // environment's persistent object). Not linked below the owner. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSStoredPropertyDefCollection** out);

  // IKSStoredPropertyDefCollection
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_PropertyDefs(IKSTableViewCollection** definitions) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;
  HRESULT get_ID(BSTR* id) override;

  // IKSPropertyDefContainer: the members as the object layer reads a columns object.
  HRESULT EnumPropertyDefs(IEnumVARIANT** enumerator) override;
  HRESULT GetDefinitionLinkClass(GUID* linkClass) override;
  HRESULT GetDefinitionOrderKey(GUID* linkClass) override;
  HRESULT GetDefinitionsView(IUnknown** view) override;

  // IPersistKSObject: the class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSStoredPropertyDefCollection() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_SPDCNOTINITIALIZED); }
  template <class T>
  HRESULT Start(T* out) {
    if (!out) return Error().Raise(E_INVALIDARG);
    *out = T{};
    return Bound() ? S_OK : NotBound();
  }
};

}  // namespace edm
