// The capability that serves one exported object to one peer: each call runs on the object's apartment
// (posted to its queue or pool) with the peer as the current caller, once the peer's account is found still
// usable (CvAdmitCaller: E_ACCESSDENIED for one disabled or removed since). Dropping the capability, or losing the
// connection, drops the reference it holds.
#pragma once

#include "WireValue.h"

// I/O thread: a capability for ref, served to peer (whose identity the calls see). One object has one
// capability per peer (found or made in one lookup): a later export of it to the same peer gives the same
// capability. origin: the method whose reply hands the object over, noted unless a reply brought it before.
cvwire::ComObject::Client ExportObject(std::shared_ptr<ExportedRef> ref, std::shared_ptr<CvCallerIdentity> peer,
                                       const CallOrigin* origin = nullptr);
// I/O thread: the exported object behind cap when cap is one of this process's own capabilities come back,
// else null.
std::shared_ptr<ExportedRef> OwnExportBehind(cvwire::ComObject::Client& cap);
// An apartment thread, for CoDisconnectObject: every capability serving the object whose identity this is drops
// its reference (forgetting its strong connection) and answers later calls with CO_E_OBJNOTCONNECTED; a later
// export of the object makes new capabilities.
void DisconnectExportsOf(IUnknown* identity);
// Any thread: the capabilities serving exported objects now.
size_t ExportedObjectCount();
// The calls that wait now for releases that came before them.
size_t HeldCallCount();
