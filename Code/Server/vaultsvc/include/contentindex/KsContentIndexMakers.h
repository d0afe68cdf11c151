// The content-index room's makers: the document source the full-text index service reads a data store's objects
// from, handed out through its interfaces (the class stays the room's own).
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

namespace edm {

// A new source reading through server (an object layer's server, counted), asked for iid.
HRESULT KsMakeContentIndexSource(IUnknown* server, REFIID iid, void** out);

}  // namespace edm
