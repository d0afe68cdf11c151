// KeptErrorInfo: keeps the thread's error information of a failure while clean-up steps run that may set their
// own (a drop after a failed create), and puts it back when it ends, so the caller reads why the call failed.
#pragma once

#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>

class KeptErrorInfo {
 public:
  KeptErrorInfo();
  ~KeptErrorInfo();
  KeptErrorInfo(const KeptErrorInfo&) = delete;
  KeptErrorInfo& operator=(const KeptErrorInfo&) = delete;

 private:
  ComPtr<IErrorInfo> kept_;
};
