// The operations that tool commands run at once on the vault server, each through the tools library, with the
// success and failure message codes that name their outcome.
#pragma once

#include "ToolCommand.h"

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
class QWidget;

struct ToolOperationResult {
  HRESULT result = S_OK;
  DWORD successCode = 0;  // 0: nothing to say on success
  DWORD failureCode = 0;
  ComPtr<IErrorInfo> error;
  LONG count = 0;
  bool handled = false;   // false: not an operation of this table
  // The code to show for the result (0: none).
  DWORD MessageCode() const { return FAILED(result) ? failureCode : successCode; }
};

class ToolOperations {
 public:
  // Runs command (its arguments may be completed, as the recovery log's first section). Long operations report
  // to the server's progress sink; the snap-in passes none yet.
  static ToolOperationResult Run(QWidget* parent, ToolCommand* command);
};
