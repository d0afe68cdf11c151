// The document-type room's makers: new document types and templates for the other rooms and the server, handed out
// through their interfaces (the classes stay the room's own).
// Threads: the calling apartment (a bound object then lives in its section's).
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsDocumentType.h>

class CKSError;

namespace edm {

// A new document type bound to newObject and set up below environment (the meta store's object), as the
// environment's maker of its configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeDocumentType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                           const OLECHAR* name, IDispatch** out);
// An unbound document type of module (may be null), its one reference to the caller. E_POINTER, E_OUTOFMEMORY.
HRESULT KsCreateDocumentTypeObject(IUnknown* module, IKSDocumentType15** out);
// The class factories' creations: an unbound type or template asked for iid; never aggregated.
HRESULT KsCreateDocumentTypeInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT KsCreateDocumentTemplateInstance(IUnknown* outer, REFIID iid, void** out);
// A new template bound to newObject and named among parent's templates over linkClass (a taken name gives
// KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS, no name a generated one). Not linked below parent. A failure is copied
// into creator and returned.
HRESULT KsMakeDocumentTemplate(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                               const OLECHAR* name, IKSDocumentTemplate** out, REFGUID linkClass);

}  // namespace edm
