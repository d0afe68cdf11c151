// CKSConfigurableFolder: a folder that uses a folder type (ProgID "KSConfigurableFolder"), the model object of every
// object of a folder type's class. It wraps the same persistent object as its folder part, a CKSFolder bound with
// it, which answers the folder's interfaces; the configurable folder adds the type: its name, description and
// folder type, and applies the type to a new folder of it (the type's link and icon).
//
// The folder part is an object of its own: the folder interfaces handed out are the part's, counted on it.
// Changing a folder's type (or dropping it) changes its object's class, leaves the old type and applies the new
// one; a failure once the class changed revokes the section's transaction, so no folder is left between types.
//
// States: unbound (KSEDM_E_CONFIGURABLEFOLDERNOTINITIALIZED) -> bound (InitializeObject: the folder part built over
// the object). Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsFolderType.h>

namespace edm {

class CKSConfigurableFolder final : public CKSEDMBase, public IKSConfigurableFolder2 {
 public:
  explicit CKSConfigurableFolder(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // The class factory's creation: an unbound configurable folder asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A configurable folder bound to object (its own section). A binding failure is returned, its error information
  // on the thread.
  static HRESULT WrapObject(IUnknown* module, IUnknown* object, IKSConfigurableFolder** out);
  // Applies type (a folder type's persistent object) to folder (a persistent object of the type's class): the
  // folder links the type under the type's own ID, and takes the type's icon index (none: none). Failures are raised
  // on caller.
  static HRESULT ApplyFolderType(CKSEDMBase& caller, IKSObject* folder, IKSObject* type);
  // The folder type of folder (the parent of its class over the type-class link), as the model's folder type;
  // KSEDM_E_FOLDERNOTCONFIGURABLE raised for a folder of the plain folder class.
  static HRESULT FolderTypeOf(CKSEDMBase& caller, IKSObject* folder, IKSFolderType** type);
  // Gives folder the class cls (a class wrapper or the class's persistent object); failures raised on caller.
  static HRESULT ChangeClassOf(CKSEDMBase& caller, IKSObject* folder, IUnknown* cls);
  // The persistent object of type's class; failures raised on caller.
  static HRESULT ClassObjectOf(CKSEDMBase& caller, IKSFolderType* type, IKSObject** classObject);

  // IKSConfigurableFolder
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_FolderType(IKSFolderType** type) override;
  HRESULT get_Folder(IDispatch** folder) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT ChangeFolderType(IKSFolderType* type) override;
  HRESULT ConvertToBasicFolder(IDispatch** folder) override;

  // IPersistKSObject
  HRESULT GetClassID(BSTR* text) override;
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

 protected:
  ~CKSConfigurableFolder() override = default;
  void* GetInterface(REFIID iid) override;
  void* GetInterfaceNoAddRef(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject() && folder_; }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_CONFIGURABLEFOLDERNOTINITIALIZED); }
  HRESULT FromFolder(HRESULT hr);
  // A shared folder (its folder part's workspace neither empty nor "LWS") changes only to a type that allows
  // shared folders (type null: to none): KSEDM_E_CANNOT_CHANGETYPE_OF_SHAREDFOLDER.
  HRESULT CheckSharedFolderTypeChange(IKSFolderType* type);
  // Ends the folder's link to its present type (typeObject, linked under its own ID).
  HRESULT LeaveType(IKSObject* typeObject);
  // The steps of the changes once every check passed; the callers revoke the transaction on their failure.
  HRESULT SwitchType(IKSFolderType* type, IKSObject* oldType);
  HRESULT DropType(IKSObject* oldType, IDispatch** folder);

  ComPtr<IKSFolder> folder_;  // the folder part
};

}  // namespace edm
