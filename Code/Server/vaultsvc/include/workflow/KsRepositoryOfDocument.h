// The repository a document hands out (its IKSFSObject's Repository), asked for the repository interface: the
// workflow parts evaluate conditions and interlocks through it, in the document's own section.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSDocumentRepository31;

namespace edm {

// *repository: a new reference for the caller. Failures are taken over on error.
HRESULT KsRepositoryOfDocument(CKSError& error, IUnknown* document, IKSDocumentRepository31** repository);

}  // namespace edm
