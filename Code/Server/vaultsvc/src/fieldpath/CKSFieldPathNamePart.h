// CKSFieldPathNamePart: one piece of the document names a field-path definition generates, over one persistent
// object of class "KSFieldPathNamePart" below the definition. It shows the value of one property (its unique child
// over the name part's property link) or the definition's next sequence number, formatted as its settings say
// (CKSFieldPathNameBuilder). The settings are stored as given; the generator clamps them.
//
// Every operation fails with KSEDM_E_FIELDPATHNAMEPARTNOTINITIALIZED while unbound. Threads: the object's
// apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"

#include <vaultsvc/KsFieldPath.h>

namespace edm {

class CKSFieldPathNamePart final : public CKSEDMBase, public IKSFieldPathNamePart {
 public:
  explicit CKSFieldPathNamePart(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound part (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSFieldPathNamePart** out);
  // A new part bound to newObject, named among definition's name parts (a taken name gives
  // KSEDM_E_FIELDPATHNAMEPARTALREADYEXISTS). Not linked below the definition. A failure is copied into creator.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* definition,
                           const OLECHAR* name, IKSFieldPathNamePart** out);

  // IKSFieldPathNamePart
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  HRESULT put_PropertyDef(IDispatch* def) override;
  HRESULT get_MinChars(LONG* count) override;
  HRESULT put_MinChars(LONG count) override;
  HRESULT get_MaxChars(LONG* count) override;
  HRESULT put_MaxChars(LONG count) override;
  HRESULT get_Separator(BSTR* text) override;
  HRESULT put_Separator(BSTR text) override;
  HRESULT get_FillCharacter(BSTR* text) override;
  HRESULT put_FillCharacter(BSTR text) override;
  HRESULT get_IsSequenceNumber(VARIANT_BOOL* value) override;
  HRESULT put_IsSequenceNumber(VARIANT_BOOL value) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSFieldPathNamePart() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  // Before every write: KSEDM_E_FIELDPATHNAMEPARTNOTINITIALIZED raised while unbound, else the configuration check
  // (E_ACCESSDENIED raised): the parts make every account's document names.
  HRESULT CheckWrite();
};

}  // namespace edm
