// The model's document type over a stored document type, for the environment's own reading and writing of types.
#pragma once

#include <objsrv/KsomObject.h>
#include <vaultsvc/KsDocumentType.h>

class CKSError;

namespace edm {

// A new document-type wrapper bound to object (a document type's persistent object) in section (counted into
// *type). Failures raised on error or taken over from the wrapper.
HRESULT KsBindDocumentType(CKSError& error, IUnknown* section, IKSObject* object, IKSDocumentType15** type);

}  // namespace edm
