// The upgrade steps of older data that work through an opened vault (section): the active enclosure values of
// its objects, and the path of the context property set's parent-context definition.
#pragma once

#include <objsrv/KsomSection.h>

class CKSError;

// Writes the active enclosure value of every object reached over the context, folder and document links, for
// every level of the path of the context the object was last written in. An object that cannot be given its
// value is passed over with a warning in the event log; the section then commits. Failures of the section, of
// its privileged mode, of the query and of the commit are returned (the section is aborted then).
HRESULT KsSetActiveEnclosureValues(CKSError& error, IKSSection* section);

// Gives the context property set's parent-context definition its present path when it still has the former
// two-step path (nothing to change otherwise), unlocking it for the change when it is locked, and commits the
// section. Failures are returned (the section is aborted then).
HRESULT KsUpdateContextPropertySet(CKSError& error, IKSSection* section);
