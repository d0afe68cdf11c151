// CKSProperty: the value of one property of one persistent object (the owner), together with the definition
// that describes it. A property collection makes one per definition of its property set.
//
// The value is held in memory, converted to the VARIANT type of the definition's type code on every write.
// Writing never writes the owner: it marks the value modified and announces the change (PropertyChanged) to
// the event target, the collection's connection point, whose sinks may refuse it; a refused write puts the
// previous value and the modified flag back. The definition operations of DKSProperty and of the value's
// DKSPropertyDef2 part are the definition's own, forwarded unchanged.
//
// The event target is not counted (the connection point lives and counts with its collection, which holds the
// value). The collection detaches its values when it goes (DetachEventTarget), so a value a client keeps longer
// than the collection stops announcing its changes instead of calling a connection point that is gone.
//
// Failures are raised on the value's error object (DKSProperty's IID). Threads: the owner's apartment.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

class CLibrary;

class CKSProperty final : public CKSObjectCounter, public DKSProperty, public DKSPropertyDef2 {
 public:
  // An unbound value: VT_NULL, not modified. library may be null (tests); eventTarget may be null (no events;
  // not counted); definition counted.
  CKSProperty(CLibrary* library, IKSPropertyEvents* eventTarget, DKSPropertyDef2* definition,
              LONG effectivityType);

  KS_FORWARD_TO_CKSBASE

  // A new value bound to owner (a persistent object) with initial (may be null) converted to the definition's
  // type. *out carries the caller's reference. On failure the value's error is copied into error (AssignFrom)
  // and the value released. knownType (optional): the definition's type code as the caller read it already.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, IUnknown* owner, IKSPropertyEvents* eventTarget,
                                DKSPropertyDef2* definition, const VARIANT* initial, LONG effectivityType,
                                CKSProperty** out, const LONG* knownType = nullptr);
  // The same, handing out the automation face.
  static HRESULT CreateDispatch(CKSError& error, CLibrary* library, IUnknown* owner, IKSPropertyEvents* eventTarget,
                                DKSPropertyDef2* definition, const VARIANT* initial, LONG effectivityType,
                                DKSProperty** out);

  // Binds once: E_INVALIDARG for a null owner, E_UNEXPECTED when bound. Takes the owner's ID text and the value
  // type of the definition's type code (DISP_E_BADVARTYPE outside 1-12). An initial value that cannot be
  // converted leaves the value VT_NULL; binding still succeeds.
  HRESULT Bind(IUnknown* owner, const VARIANT* initial, const LONG* knownType = nullptr);
  // Stops the announcements of later writes (the collection that owns the event target goes).
  void DetachEventTarget() { eventTarget_ = nullptr; }
  const VARIANT& Value() const { return value_.Get(); }
  VARTYPE ValueType() const { return valueType_; }

  // DKSPropertyDef (and the same of the DKSPropertyDef2 part): the definition's.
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
  // DKSPropertyDef2: the definition's.
  HRESULT get_PropertyLocation(LONG* location) override;
  HRESULT put_PropertyLocation(LONG location) override;
  HRESULT put_EffectivityTypes(LONG types) override;

  // DKSProperty
  HRESULT get_Value(VARIANT* value) override;
  // E_INVALIDARG for an object reference (also one inside a VARIANT by reference); KSOM_E_PROPERTYISREADONLY with the display name; the conversion's
  // failure; the event target's refusal (value and modified flag restored).
  HRESULT put_Value(VARIANT value) override;
  HRESULT get_IsModified(VARIANT_BOOL* modified) override;
  HRESULT get_IsNull(VARIANT_BOOL* isNull) override;
  // Read-only on a read-only owner (state flag 0x01), and for effectivity type 1 on a versioned owner (0x10)
  // unless the section's current context is a user context that is the owner's last context. E_INVALIDARG for
  // an effectivity type outside 0-5; E_UNEXPECTED unbound.
  HRESULT get_IsReadOnly(VARIANT_BOOL* readOnly) override;

 protected:
  ~CKSProperty() override;
  void* GetInterface(REFIID iid) override;

 private:
  // The definition's result; its failure taken over.
  HRESULT Forwarded(HRESULT hr);
  HRESULT IsVersionedValueReadOnly(bool* readOnly);
  HRESULT IsOwnersLastContext(IKSSection* section, IKSContext* context, bool* own);
  HRESULT RaiseReadOnly();
  // Tells the event target; on refusal restores previous and the modified flag.
  HRESULT AnnounceChange(VariantValue& previous);

  ComPtr<CLibrary> library_;
  ComPtr<IInternalKSObject2> owner_;
  BStr ownerIdText_;
  IKSPropertyEvents* eventTarget_;  // not counted: the collection's connection point
  ComPtr<DKSPropertyDef2> definition_;
  VariantValue value_;
  VARTYPE valueType_ = VT_EMPTY;
  LONG modified_ = 0;
  LONG effectivityType_;
};
