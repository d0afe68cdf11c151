// CKSPropertyDef: the wrapper of a property definition, one property of a property set. It keeps nothing of
// its own: name, type code, length, effectivity type and location are attributes of the definition's
// persistent object, read and written on each call. A definition belongs to one set, through a link of class
// {04950700-ED4F-11D0-B37E-000000000000} from the set's object to the definition's object.
//
// Besides the automation face it keeps the engine's attribute catalogue in step: writing the type or the
// effectivity type registers "<set>.<name>" with the compound item service, with the type's VARTYPE and a flag
// byte of the effectivity type. A wrapper registers through its type write at most once (the
// registration-suspended flag); the property set suspends it around the default type of a definition it makes.
//
// The full name "<set>.<name>" is at most 519 characters: a longer one is refused with E_INVALIDARG.
//
// Failures: E_UNEXPECTED while unbound, E_INVALIDARG for a null out pointer, DISP_E_BADVARTYPE for a type code
// outside 1-12, E_UNEXPECTED for a stored value of an unexpected type; a callee's failure is taken over. A
// failed engine registration after a type or effectivity write is NOT dropped: the write stands, and the
// registration's failure is returned, so a caller never believes the catalogue knows a name it does not.
//
// Threads: the apartment of its section.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"
#include "KsModelIds.h"

#include <objsrv/KsomSchema.h>

class CKSError;

class CKSPropertyDef final : public CKSMetaObject, public DKSPropertyDef2, public IInternalKSPropertyDef {
 public:
  explicit CKSPropertyDef(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (IPersistKSObject::InitializeObject); *out carries the caller's
  // reference. On failure the wrapper's error is copied into error and the wrapper released.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                DKSPropertyDef2** out);
  static HRESULT CreateInstanceRaw(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                   CKSPropertyDef** out);
  static HRESULT CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // The flag byte the engine gets for an effectivity type: 1, 2 -> 12; 3 -> 4; 5 -> 8; any other -> 0.
  static BYTE RegistrationFlags(LONG effectivityType);

  // IPersistKSObject

  // DKSPropertyDef
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_PropertySet(IKSPropertySet** set) override;
  HRESULT get_InternalName(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Type(LONG* type) override;
  HRESULT put_Type(LONG type) override;
  HRESULT get_Length(SHORT* length) override;
  HRESULT put_Length(SHORT length) override;
  HRESULT get_EffectivityTypes(LONG* types) override;
  HRESULT Reserved17() override;
  HRESULT Reserved18() override;
  // DKSPropertyDef2
  HRESULT get_PropertyLocation(LONG* location) override;
  HRESULT put_PropertyLocation(LONG location) override;
  HRESULT put_EffectivityTypes(LONG types) override;

  // IInternalKSPropertyDef
  HRESULT GetFullName(BSTR* name) override;
  HRESULT RegisterAttribute(LONG effectivityType) override;
  HRESULT SetRegistrationSuspended(LONG suspended) override;

  bool RegistrationSuspended() const { return registrationSuspended_; }

 protected:
  ~CKSPropertyDef() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckObject();
  // A VT_I4 property read as get_Type reads it: VT_NULL gives 0, another type E_UNEXPECTED.
  HRESULT GetLongProperty(UINT nameId, LONG* value);

  ComPtr<CLibrary> libraryRef_;
  bool registrationSuspended_ = false;
};

// The definition's meta class and its interfaces.
extern const GUID kKsPropertyDefMetaClassId;   // {68CB6CD0-B4AD-11D0-A75C-002018345407}
