// The service's process-wide state: the index its objects read and write, opened under the state root.
#pragma once

#include "FtsIndexStore.h"

#include <memory>
#include <string>

class FtIndexServer {
 public:
  // Opens <state root>/ftindex/index.db (its folder made when missing). Once, before any class is served.
  static HRESULT OpenIndex();
  // The index; null before OpenIndex succeeded.
  static FtsIndexStore* Index();
  static void CloseIndex();
};
