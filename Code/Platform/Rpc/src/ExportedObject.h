// The capability that serves one exported object to one peer: each call runs on the object's apartment
// (posted to its queue or pool) with the peer as the current caller. Dropping the capability, or losing the
// connection, drops the reference it holds.
#pragma once

#include "WireValue.h"

// I/O thread: a capability for ref, served to peer (whose identity the calls see).
cvwire::ComObject::Client ExportObject(std::shared_ptr<ExportedRef> ref, std::shared_ptr<CvCallerIdentity> peer);
