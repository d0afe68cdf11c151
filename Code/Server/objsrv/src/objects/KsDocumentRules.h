// Rules of the document model shared by the wrappers: unique display names of documents and folders.
// Failures are reported through the given error object; a called object's failure is taken over.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include "KsModelIds.h"

class CKSError;
struct IUnknown;

// Folder and document containment link kinds.

// Gives object (its IInternalKSObject2) a display name unique under parent, made from proposed and stem (at
// least one; E_INVALIDARG raised otherwise): unique among the documents, and, when a folder of that name
// exists, among the folders. When the parent changed the proposed name and stem is a shorter beginning of it,
// the rest of the proposed name (the extension) is kept: "Plan.dwg" with stem "Plan" becomes "Plan (2).dwg".
HRESULT KsMakeUniqueDisplayName(CKSError& error, IUnknown* object, IUnknown* parent, BSTR proposed, BSTR stem);
