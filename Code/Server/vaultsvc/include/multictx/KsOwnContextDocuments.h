// The documents a context holds as its own: those whose context path is exactly the path of the context a section
// works in, without the documents worked on in the contexts below it. A document whose last change is below the
// context but that keeps no revision is seen alike in every context; it is not this one's.
#pragma once

#include <Base/Types.h>
#include <Com/ComPtr.h>

class CKSError;
struct IKSObjectQuery;
struct IKSSection;

namespace edm {

// The query of section's own documents into *own. Failures are raised on (or taken over into) error.
HRESULT KsQueryOwnContextDocuments(CKSError& error, IKSSection* section, ComPtr<IKSObjectQuery>& own);

}  // namespace edm
