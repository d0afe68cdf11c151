// The operations that tool commands run at once on the vault server, each through the tools library, with the
// success and failure message codes that name their outcome.
#pragma once

#include "ToolCommand.h"

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

struct IKSProgress;
class QWidget;

struct ToolOperationResult {
  HRESULT result = S_OK;
  DWORD successCode = 0;  // 0: nothing to say on success
  DWORD failureCode = 0;
  ComPtr<IErrorInfo> error;
  LONG count = 0;
  CString report;         // what a vault consistency run adds to its report
  bool handled = false;   // false: not an operation of this table
  // The code to show for the result (0: none).
  DWORD MessageCode() const { return FAILED(result) ? failureCode : successCode; }
};

class ToolOperations {
 public:
  // Runs command (its arguments may be completed, as the recovery log's first section, or replaced, as the moment
  // of a history removal in detail 4). Long operations report to progress when one is given (not owned).
  static ToolOperationResult Run(QWidget* parent, ToolCommand* command, IKSProgress* progress = nullptr);
  // A backup location given as its DataStore.ini: the folder (with the separator before the file name).
  static CString StripDataStoreIni(const CString& location);
};
