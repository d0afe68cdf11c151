// CKSFolderType: a folder type, the configuration object that defines a kind of configurable folder (ProgID
// "KSFolderType"). It wraps an object of class "KSFolderType" below the environment's meta store object and owns a
// schema class of its own, named after it and derived from the folder model, whose objects are configurable
// folders. It carries a description, an icon index for its folders and two switches (only for projects; its
// folders may be shared workspaces), and publishes routed properties: properties of its folders read by the
// documents or folders below them.
//
// The privileges qualified by the type's internal name (made by the environment with the type) follow a rename of
// the type, with its class, so that the three never part ways.
//
// States: unbound (CreateObject or a client's creation; every method answers KSEDM_E_FOLDERTYPENOTINITIALIZED) ->
// bound (InitializeObject, or CreateNew for a new type). Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsFolderType.h>

namespace edm {

class CKSFolderType final : public CKSEDMBase, public IKSFolderType3 {
 public:
  explicit CKSFolderType(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound type (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateObject(IUnknown* module, IKSFolderType** out);
  // The class factory's creation: an unbound type asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A new type bound to newObject (a new object of class "KSFolderType") and set up below parent (the environment's
  // persistent object) with name (null or empty: a numbered "New Folder Type"): its names and its class. It is not
  // linked below the parent here, and its privileges are the environment's to make. A failure is copied into
  // creator and returned; once the vault was changed the section's transaction is marked for rollback.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                           const OLECHAR* name, IKSFolderType** out);

  // The keys of the privileges qualified by a folder type's internal name.
  static const char16_t* const kPrivilegeKeys[];
  static const size_t kPrivilegeKeyCount;

  // IKSFolderType (every ID of the chain answers this table)
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Class(IDispatch** cls) override;
  HRESULT get_PropertySets(IDispatch** sets) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT CreateRoutedProperty(IDispatch* propertyDef, LONG kind, IKSRoutedProperty** result) override;
  HRESULT get_IconIndex(LONG* index) override;
  HRESULT put_IconIndex(LONG index) override;
  HRESULT get_OnlyForProjects(VARIANT_BOOL* only) override;
  HRESULT put_OnlyForProjects(VARIANT_BOOL only) override;
  HRESULT get_AllowSFS(VARIANT_BOOL* allow) override;
  HRESULT put_AllowSFS(VARIANT_BOOL allow) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

  // The type's own schema class (KSOM_E_CANNOTGETUNIQUECHILD taken over when it has none).
  HRESULT GetTypeClass(IKSClass** cls);

 protected:
  ~CKSFolderType() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_FOLDERTYPENOTINITIALIZED); }

  // Set-up of a new type, in order: names, then its class (CKSFolderTypeClass.cpp).
  HRESULT InitializeNewFolderType(const OLECHAR* name, IUnknown* parent);
  HRESULT CreateTypeClass(IKSClass** cls);
  HRESULT AddFolderUIExtensions(IKSClass* cls);
  HRESULT AddFolderPropertySets(IKSClass* cls);
  HRESULT SecureTypeClass(IKSClass* cls);
  HRESULT LinkTypeClass(IKSClass* cls);
  // KSEDM_E_FOLDERTYPEALREADYEXISTS raised when the schema has a class of that name.
  HRESULT CheckClassNameFree(const OLECHAR* name);
  HRESULT GetBool(UINT nameId, VARIANT_BOOL* value);
  HRESULT PutBool(UINT nameId, VARIANT_BOOL value);
};

}  // namespace edm
