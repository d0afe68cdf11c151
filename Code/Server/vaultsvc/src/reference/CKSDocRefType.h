// CKSDocRefType: a document reference type (ProgID "KSDocRefType"), the configuration object that names a family
// of references between documents, over an object of class "KSDocRefType" below the environment's meta store
// object. Each type owns a schema class of its own (named with the type's internal name): the references of the
// type are its instances, wrapped as CKSDocRef. A type may restrict its sources and destinations to one document
// type each, and when its references may be made by hand it has a privilege of its own, keyed by its internal
// name.
//
// The kind of a type is one bit (KsReferenceNames.h). The kinds of the vault's system types (replaced by, derived
// to, derived from, master project copy) are only given by the model itself (SetTypeOfDocRefType); a client's
// put refuses them.
//
// Operations fail with KSEDM_E_DOCREFTYPENOTINITIALIZED while unbound (except ConstantFalse and the reserved
// slot). A change of several steps that fails after the first step revokes the section's transaction.
// Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsReference.h>

namespace edm {

class CKSDocRefType final : public CKSEDMBase, public IKSDocRefType5 {
 public:
  explicit CKSDocRefType(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // The class factory's creation: an unbound type asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A new type bound to newObject (to be filed below parent, the meta store's object, over the reference types'
  // link; not linked here) and set up: named (name null: a name made from "DocRefType"), its reference class made
  // and linked, not a part, kind 0. A failure is copied into creator and returned; the section's transaction is
  // marked for rollback when the vault was changed.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                           const OLECHAR* name, IKSDocRefType** out);

  // The kind rules: -1 and 4 refused (E_INVALIDARG); kind 1 makes the type a part, kind 2 switches copying with
  // the parent off. Used by put_TypeOfDocRefType and by the model's own system types.
  HRESULT SetTypeOfDocRefType(LONG kind);

  // IKSDocRefType (every ID of the chain answers this table)
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Class(IUnknown** cls) override;
  HRESULT get_SetByHand(VARIANT_BOOL* setByHand) override;
  HRESULT put_SetByHand(VARIANT_BOOL setByHand) override;
  HRESULT get_SourceDocumentType(IDispatch** documentType) override;
  HRESULT putref_SourceDocumentType(IDispatch* documentType) override;
  HRESULT get_DestinationDocumentType(IDispatch** documentType) override;
  HRESULT putref_DestinationDocumentType(IDispatch* documentType) override;
  HRESULT get_ConstantFalse(VARIANT_BOOL* value) override;
  HRESULT Reserved13() override;
  HRESULT get_CopyWithParent(VARIANT_BOOL* copy) override;
  HRESULT put_CopyWithParent(VARIANT_BOOL copy) override;
  HRESULT get_IsPart(VARIANT_BOOL* isPart) override;
  HRESULT put_IsPart(VARIANT_BOOL isPart) override;
  HRESULT get_TypeOfDocRefType(LONG* kind) override;
  HRESULT put_TypeOfDocRefType(LONG kind) override;
  HRESULT get_DocRefTypeOptions(LONG* options) override;
  HRESULT put_DocRefTypeOptions(LONG options) override;
  HRESULT put_Name(BSTR name) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

  // The reference class's object (counted). KSOM_E_CANNOTGETUNIQUECHILD and the like taken over.
  HRESULT GetClassObject(IKSObject** classObject);

 protected:
  ~CKSDocRefType() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_DOCREFTYPENOTINITIALIZED); }

  HRESULT InitializeNew(const OLECHAR* name, IUnknown* parent);
  HRESULT CreateReferenceClass();
  HRESULT GetReferenceClass(IKSClass** cls);
  HRESULT ReadBool(UINT nameId, VARIANT_BOOL* value);
  HRESULT ReadLong(UINT nameId, LONG* value);
  // Writes the property; a later step's failure is the caller's to roll back.
  HRESULT WriteBool(UINT nameId, VARIANT_BOOL value);
  HRESULT CreateOwnPrivilege();
  HRESULT RemoveOwnPrivilege();
  HRESULT UniqueDocumentType(REFGUID link, IDispatch** documentType);
  HRESULT ReplaceDocumentType(REFGUID link, IDispatch* documentType);
};

}  // namespace edm
