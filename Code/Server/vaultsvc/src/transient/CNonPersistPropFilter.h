// CNonPersistPropFilter: a property filter of a transient search (the in-memory twin of the stored property
// filter): a property definition (held, never linked), an operator code and a value, kept in the property bag.
// Its names are those of every transient object: no uniqueness among siblings and no rename rules.
//
// As the stored filter, it takes only the object layer's operator codes (1-15, 18-23) and reads operator 0 while
// none is set, so that a search reads both kinds alike. The value is kept as given (no typing by the property):
// numbers, dates, texts, booleans and byte arrays unchanged, nothing as VT_NULL, anything else as its text.
//
// Failures are raised with the vault server's error table under IKSPropertyFilter. Threads: its creator's
// apartment.
#pragma once

#include "CKSNonPersistBase.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CNonPersistPropFilter final : public CKSNonPersistBase, public IKSPropertyFilter {
 public:
  // A new filter (its one reference to the caller as IUnknown). A non-empty name becomes its internal and its
  // display name. E_POINTER, E_OUTOFMEMORY; a failure is raised on error.
  static HRESULT CreateInstanceDirect(CKSError& error, IUnknown* section, IUnknown* module, const OLECHAR* name,
                                      IUnknown** out);

  KS_FORWARD_TO_NONPERSIST

  // IKSPropertyFilter (the names are those of IKSNonPersist).
  HRESULT get_Name(BSTR* name) override { return CKSNonPersistBase::get_Name(name); }
  HRESULT get_DisplayName(BSTR* name) override { return CKSNonPersistBase::get_DisplayName(name); }
  HRESULT put_DisplayName(BSTR name) override { return CKSNonPersistBase::put_DisplayName(name); }
  HRESULT get_ID(BSTR* id) override { return CKSNonPersistBase::get_ID(id); }
  // The held definition; S_OK with null while none is held. E_POINTER.
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  // Holds def (null: none); a definition of type 10 is refused with DISP_E_BADVARTYPE (a type that cannot be read
  // does not refuse it); an object that is no property definition fails as asked for one.
  HRESULT putref_PropertyDef(IDispatch* def) override;
  // E_POINTER; 0 while none is set.
  HRESULT get_Operator(LONG* code) override;
  // E_INVALIDARG for a code the object layer has no operator for.
  HRESULT put_Operator(LONG code) override;
  // A copy of the value as it was kept; VT_NULL and S_FALSE while none is set. E_INVALIDARG for a null pointer.
  HRESULT get_Value(VARIANT* value) override;
  HRESULT put_Value(VARIANT value) override;

 private:
  CNonPersistPropFilter(IUnknown* section, IUnknown* module);
  ~CNonPersistPropFilter() override = default;
  void* GetInterface(REFIID iid) override;
  HRESULT Name(const OLECHAR* name);

  ComPtr<DKSPropertyDef2> definition_;
};

}  // namespace edm
