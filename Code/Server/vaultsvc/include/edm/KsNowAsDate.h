// KsNowAsDate: the current UTC time as an OLE DATE (days since 1899-12-30), the one clock every date stamp of the
// document model is taken from. Within one process the values it returns strictly increase while the system
// clock runs on, so that two stamps made one after the other always differ and keep their order even when they
// fall into one tick of the clock (or below the resolution of a DATE). A clock set back by more than a second is
// followed at once.
// Threads: any; the last value handed out is shared by all threads and replaced by compare-and-exchange.
#pragma once

#include <Com/AutomationTypes.h>

namespace edm {

DATE KsNowAsDate();

}  // namespace edm
