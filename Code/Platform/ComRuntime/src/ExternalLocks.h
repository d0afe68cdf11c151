// The locks CoLockObjectExternal keeps (internal to the runtime): per object identity, a count of locks and
// one reference to the object, held for the object's apartment like a proxy's.
#pragma once

struct IUnknown;
class CvApartment;

// Drops every lock on identity (CoDisconnectObject): the reference is released here, no ReleaseConnection.
void CvDropExternalLocksOf(IUnknown* identity);
// Drops the locks on objects of `ending`, on its thread as it ends.
void CvDropExternalLocksIn(CvApartment* ending);
