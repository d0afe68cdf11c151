// CKSDocRef: a document reference (ProgID "KSDocRef"): the model object of a reference object, the link object
// that the reference link from a source document to its destination carries. The reference object is an
// instance of its reference type's class; its type is the unique parent of that class over the type-to-class
// link. An end outside the vault is held by the vault's root object on the link (with its text in the reference
// object's external reference properties) and is never reported as a document.
//
// Unbound after construction by class ID (every method then fails with KSEDM_E_DOCREFNOTINITIALIZED); bound by
// InitializeObject or CreateNew. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsReference.h>

namespace edm {

class CKSDocRef final : public CKSEDMBase, public IKSDocRef {
 public:
  explicit CKSDocRef(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // The class factory's creation: an unbound reference asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // Makes newObject (a new instance of a reference type's class) the reference from source to destination
  // (persistent objects): named "DocRef" and displayName, and carried by a new reference link. A failure is
  // copied into creator and returned; the section's transaction is marked for rollback when the vault was
  // changed.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* source,
                           IKSObject* destination, const OLECHAR* displayName, IKSDocRef** out);

  // IKSDocRef
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Source(VARIANT* source) override;
  HRESULT get_Destination(VARIANT* destination) override;
  HRESULT Reserved7() override;
  HRESULT get_DocRefType(IDispatch** type) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

  // The persistent object at one end of the reference (counted): the destination (child end) or the source
  // (parent end). KSEDM_E_NOREFERENCEINTHISCONTEXT when the link is not seen in the section's context.
  HRESULT GetEndObject(bool destination, IKSObject** end);

 protected:
  ~CKSDocRef() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_DOCREFNOTINITIALIZED); }
  HRESULT GetEnd(bool destination, VARIANT* end);
  HRESULT IsVaultRoot(IKSObject* object, bool* root);
  HRESULT Initialize(IKSObject* source, IKSObject* destination, const OLECHAR* displayName);
};

}  // namespace edm
