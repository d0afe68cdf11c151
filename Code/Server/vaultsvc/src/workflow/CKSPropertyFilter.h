// CKSPropertyFilter: one stored search condition, a property, an operator code and a value, over one persistent
// object of class "KSPropertyFilter". The value is kept as text and typed on reading by the linked property's type
// code (KsStoredValues.h); while no property is linked it reads as the text. The operator codes are the object
// layer's query operators, handed to it unchanged: only 1-15 and 18-23 are accepted.
//
// Classes that are property filters with more to them (a workflow condition) derive from it, with their own
// property set, their own errors for an unbound object, a clashing name and a missing property, and their own
// owner link, through the hooks below. Every operation fails with the class's "not initialized" code while
// unbound.
//
// The same class serves searches and the vault's configuration: a filter of an interlock (a project definition's
// part) is configuration, and each of its writes needs the right to change the configuration; a filter of a search
// query or navigation view is not. A filter learns which from the object it is linked below, at each write, since
// the object layer hands out filters without their owners. Threads: the object's apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSPropertyFilter : public CKSEDMBase, public IKSPropertyFilter {
 public:
  explicit CKSPropertyFilter(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound filter (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSPropertyFilter** out);
  // A new filter bound to newObject, named among owner's filters (a taken name gives
  // KSEDM_E_PROPERTYFILTERALREADYEXISTS, no name a generated one). Not linked below owner. A failure is copied into
  // creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSPropertyFilter** out);

  // IKSPropertyFilter
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  HRESULT putref_PropertyDef(IDispatch* def) override;
  HRESULT get_Operator(LONG* code) override;
  HRESULT put_Operator(LONG code) override;
  HRESULT get_Value(VARIANT* value) override;
  HRESULT put_Value(VARIANT value) override;
  HRESULT get_ID(BSTR* id) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

  // What a class derived from the filter changes: its property set, main interface and class, its errors and
  // the link to its owner.
  struct Kind {
    UINT propertySetId;
    const IID* mainIid;
    const CLSID* classId;
    HRESULT notInitialized;
    HRESULT alreadyExists;
    HRESULT noProperty;
    const GUID* ownerLink;
  };

  // Whether the operator code is one a filter stores.
  static bool IsValidOperator(LONG code);

 protected:
  CKSPropertyFilter(IUnknown* module, const Kind& kind, void* dispatchTarget);
  ~CKSPropertyFilter() override = default;
  void* GetInterface(REFIID iid) override;

  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(kind_.notInitialized); }
  const Kind& FilterKind() const { return kind_; }
  // S_OK when the caller may change the bound filter: the configuration right when its owner is an interlock
  // (KsCheckConfigurationChange, E_ACCESSDENIED raised), nothing more for a search's filter or one linked below
  // nothing yet. A class whose every object is configuration answers for all of them.
  virtual HRESULT CheckWrite();

 private:
  // Whether the filter's writes are configuration: the object it is linked below (over the owner link) is an
  // interlock, by the model class its class names, or it is linked below nothing the caller sees or below an object
  // of no model class. Failures raised.
  HRESULT OwnedByAnInterlock(bool* interlock);

  // The linked definition's object-layer object, or KSOM_E_CANNOTGETUNIQUECHILD (not raised) when none.
  HRESULT LinkedDefinition(DKSPropertyDef2** def);

  Kind kind_;
};

}  // namespace edm
