// The class objects this process registered with CoRegisterClassObject (internal to the runtime).
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <cstdint>

struct IUnknown;
class CvApartment;

// Looks for a registration of clsid serving the contexts in ctx, as seen from apartment `caller` (order: the
// caller's own MULTI_SEPARATE INPROC_SERVER registrations, then process-wide INPROC_SERVER ones made by the
// caller's apartment or the MTA (an STA's are its own), including
// LOCAL_SERVER registrations with REGCLS_MULTIPLEUSE, then resumed LOCAL_SERVER ones; a SINGLEUSE LOCAL_SERVER
// registration serves one LOCAL_SERVER request). True with *object (one reference, owned by the caller) and
// *owner (the registering apartment) when found.
bool CvFindRegisteredClass(REFCLSID clsid, DWORD ctx, CvApartment* caller, IUnknown** object, CvApartment** owner);
// Moves with every change of the registrations that could give CvFindRegisteredClass another answer.
uint64_t CvClassRegistrationChanges();
// Revokes the registrations `ending` made, releasing their class objects on its thread as it ends.
void CvRevokeApartmentClasses(CvApartment* ending);
// Moves CvClassRegistrationChanges for a change outside the registrations that still gives activation another
// answer: the MTA emptied (the proxies it held are disconnected) or another main STA.
void CvNoteActivationChange();
