// A section open asked again while it is refused as busy. The object layer makes one vault's root object at a time
// in the process and refuses, instead of waiting, a first open that needs its own root meanwhile
// (KSOM_E_SERVERBUSY): waiting there, inside the open's transaction, could hold up the very open it waits for. So
// the whole open is tried again, after a pause, outside any transaction.
#pragma once

#include <Base/Types.h>

#include <functional>

namespace edm {

// Calls open until it answers other than KSOM_E_SERVERBUSY, at most attempts times, and returns its last answer.
// Between two calls pause() waits: S_OK to go on, S_FALSE to give up (the busy answer is returned), a failure to
// give up with that failure.
HRESULT KsRetryWhileBusy(const std::function<HRESULT()>& open, int attempts, const std::function<HRESULT()>& pause);

}  // namespace edm
