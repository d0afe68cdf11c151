// CKSExtensionMapping: an extension mapping (ProgID "KSExtensionMapping"), the configuration object that ties a file
// extension, its name, to the document types files with that extension get. It wraps an object below the
// environment's meta store object and holds its document types as children; it only reads those links (they are
// made through the object layer's own link operations). The environment lists, creates and looks up mappings.
//
// States: unbound (every method answers KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED) -> bound (InitializeObject, or
// CreateNew for a new mapping). Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsFolderType.h>

namespace edm {

class CKSExtensionMapping final : public CKSEDMBase, public IKSExtensionMapping {
 public:
  explicit CKSExtensionMapping(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound mapping (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateObject(IUnknown* module, IKSExtensionMapping** out);
  // The class factory's creation: an unbound mapping asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A new mapping bound to newObject and named below parent (the environment's persistent object) with name (null
  // or empty: a numbered "New Extension Mapping"); a name in use is refused with
  // KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS naming it. Not linked below the parent here. A failure is copied into
  // creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                           const OLECHAR* name, IKSExtensionMapping** out);

  // IKSExtensionMapping
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_DocumentTypes(IDispatch** types) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT get_ID(BSTR* id) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSExtensionMapping() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED); }
};

}  // namespace edm
