// Small rules of the document model read from or written to a persistent object: whether it is a folder, its
// document-type security switch, workflow attributes, and the engine lock of a wrapper's persistent object.
// Failures are reported through the given error object; a called object's failure is taken over.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Engine/EngineCodes.h>

class CKSError;
struct IKSInternalSection;
struct IUnknown;

// The engine's "item is locked" (on Lock) / "item is not locked" (on Unlock) answer.
constexpr HRESULT kKsEngineItemLocked = E_KSCI_LOCKED;

// 1 when the internal name of object's class ("*class%.CommonPropertySet._INTERNALNAME") is exactly "KSFolder";
// 0 otherwise (also for a value that is no text, or when it cannot be read).
int KsIsFolderObject(CKSError& error, IUnknown* object);
// "_USE_DOCUMENTTYPE_SECURITY": VT_BOOL its value, VT_NULL false, another type E_UNEXPECTED raised.
HRESULT KsGetUseDocumentTypeSecurity(CKSError& error, IUnknown* object, VARIANT_BOOL* use);
// Whether document-type security is in force where section works: the vault's switch, which its meta store
// carries and the section reads once. A missing section is E_UNEXPECTED; the section's failure is taken over.
HRESULT KsSectionUsesDocumentTypeSecurity(CKSError& error, IKSInternalSection* section, VARIANT_BOOL* use);
// "__WORKFLOW_START" when it is a date, else 0.
DATE KsGetWorkflowStart(CKSError& error, IUnknown* object);
// Writes "__WORKFLOW_PROJECT": the project ID's registry text (through section), VT_NULL for the zero ID.
HRESULT KsSetWorkflowProject(CKSError& error, IUnknown* object, IUnknown* section, REFGUID projectId);
// Locks / unlocks wrapper's persistent object; an item already in that state counts as success (its error
// information is cleared).
HRESULT KsLockPersistentObjectOf(CKSError& error, IUnknown* wrapper);
HRESULT KsUnlockPersistentObjectOf(CKSError& error, IUnknown* wrapper);
