// CKSSafeProperty: a guarded view of a property value (CKSProperty) handed out by the safe property collection.
// It shows only the read side of the definition. Every read of the value first asks the guard (the
// collection's connection point, IKSPropertyEvents::CanReadProperty), and every write reads first and then
// tells the guard the previous value (PropertyWritten), so the collection's sinks may refuse reads
// (E_ACCESSDENIED) and learn what a write replaced.
//
// Failures are raised on the view's error object (DKSSafeProperty's IID). Threads: the owner's apartment.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

class CLibrary;

class CKSSafeProperty final : public CKSObjectCounter, public DKSSafeProperty {
 public:
  // value and guard: counted (both required).
  CKSSafeProperty(CLibrary* library, DKSProperty* value, IKSPropertyEvents* guard);

  KS_FORWARD_TO_CKSBASE

  // A new view; *out carries the caller's reference. E_INVALIDARG for a missing value, guard or out pointer,
  // E_OUTOFMEMORY, raised on error.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, DKSProperty* value, IKSPropertyEvents* guard,
                                DKSSafeProperty** out);

  // DKSSafeProperty: the value object's answers, except the guarded value.
  HRESULT get_InternalName(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT get_Type(LONG* type) override;
  HRESULT get_Length(SHORT* length) override;
  HRESULT get_EffectivityTypes(LONG* types) override;
  // E_ACCESSDENIED when a sink withholds the read or the guard fails.
  HRESULT get_Value(VARIANT* value) override;
  // Reads first (a refusal ends the write), writes the value object, then tells the guard the previous value;
  // the guard's answer is the result.
  HRESULT put_Value(VARIANT value) override;
  HRESULT get_IsModified(VARIANT_BOOL* modified) override;
  HRESULT get_IsNull(VARIANT_BOOL* isNull) override;
  HRESULT get_IsReadOnly(VARIANT_BOOL* readOnly) override;

 protected:
  ~CKSSafeProperty() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT Forwarded(HRESULT hr);

  ComPtr<CLibrary> library_;
  ComPtr<DKSProperty> value_;
  ComPtr<IKSPropertyEvents> guard_;
};
