// Error information of the work item's interfaces: a failure is published as the thread's error object, with
// the scheduler's own text for its codes and the system's message text for the others, so a caller that asks
// ISupportErrorInfo can show why a change or a save failed.
#pragma once

#include <Base/Types.h>
#include <Base/Guid.h>

// Publishes hr (a failure) for interface iid and returns it; returns a success unchanged.
HRESULT PublishTaskError(HRESULT hr, REFIID iid);
