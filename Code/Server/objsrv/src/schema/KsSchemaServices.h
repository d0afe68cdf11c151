// Small services of the section and of identifiers that the schema wrappers share.
//
// Every routine reports through the given error object: its own failures are raised, a called object's failure
// is taken over and returned. Out interfaces are counted for the caller and null on failure.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IUnknown;
struct IKSCompoundItemService;
struct IKSExtendedSection;

// The registry form of id ("{...}", upper-case) as a new BSTR owned by the caller; null when it cannot be made.
BSTR KsGuidText(REFGUID id);

// The section's IKSExtendedSection: KSOM_E_NOTCONNECTED (raised) without a section; the query's failure taken
// over.
HRESULT KsGetExtendedSection(CKSError& error, IUnknown* section, IKSExtendedSection** out);

// The engine's compound item service of the section's current transaction: KSOM_E_NOTCONNECTED without a
// section, KSOM_E_NOCISERVICE (raised) when the section answers none.
HRESULT KsGetCompoundItemService(CKSError& error, IUnknown* section, IKSCompoundItemService** out);
