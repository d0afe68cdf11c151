// The folder room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsFolderType.h>

struct IKSObject;

class CKSError;

namespace edm {

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeFolderType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                         const OLECHAR* name, IDispatch** out);
HRESULT KsMakeExtensionMapping(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                               const OLECHAR* name, IDispatch** out);
// An unbound folder type of module, its one reference to the caller. E_POINTER, E_OUTOFMEMORY.
HRESULT KsCreateFolderTypeObject(IUnknown* module, IKSFolderType** out);
// The class factories' creations: an unbound folder type or extension mapping asked for iid; never aggregated.
HRESULT KsCreateFolderTypeInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT KsCreateExtensionMappingInstance(IUnknown* outer, REFIID iid, void** out);
// The class factories' creations of folders: an unbound folder, or folder of a folder type's class, asked for iid
// (CLASS_E_NOAGGREGATION with an outer).
HRESULT KsCreateFolderInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT KsCreateConfigurableFolderInstance(IUnknown* outer, REFIID iid, void** out);
// A folder bound to the new object newObject and initialised as new under parent (a persistent object, may be
// null) with name (null: "New Folder", made unique). Failures are raised on callerError.
HRESULT KsMakeFolder(CKSError& callerError, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                     const OLECHAR* name, IKSFolder** out);
// A new document of documentType (a document type's persistent object, or any object answering for one) in
// section, filed under parentFolder (a persistent object, may be null) and built by the document, by the folder's
// rules of new documents (a first state of 16 becomes 512 in a context that works in isolation; the document
// cannot be built: the new persistent object is removed again). Failures are raised on callerError. newObject
// (may be null) receives the new persistent object.
HRESULT KsMakeFolderDocument(CKSError& callerError, IUnknown* section, IUnknown* module, IUnknown* documentType,
                             IDispatch* documentTemplate, IUnknown* parentFolder, LONG initialState,
                             IDispatch* workflow, IDispatch* state, BSTR logText, IDispatch* record,
                             IKSObject** newObject, IKSDocument** document);

}  // namespace edm
