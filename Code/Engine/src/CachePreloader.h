// CachePreloader: warms a data store's page cache by reading its tables once, watching a stop event.
//
// Threads: any; holds the Store's lock while it reads one table, so other transactions of the store wait for
// at most one table at a time.
#pragma once

#include "Store.h"

#include <Base/Types.h>

class CachePreloader {
 public:
  // Reads the item, attribute and link rows. stopEvent (may be null) is tested before every batch: once it is
  // set -> KSCI_E_ABORTED with error information. S_OK when every row was read; store failures as they come.
  static HRESULT Run(Store& store, HANDLE stopEvent);
};
