#include "UserDatabaseGuard.h"

#include "SnapinMessageBox.h"

#include <KsTools/KsToolsMessages.h>

#include <Base/LocalMemory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdAutomation.h>

HRESULT UserDatabaseGuard::Check(HRESULT result) const {
  if (SUCCEEDED(result) || result == E_ABORT) return result;
  ComPtr<IErrorInfo> error;
  GetErrorInfo(0, &error);
  LPWSTR text = KsToolsFormatMessage(0, result, error.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr);
  SnapinMessageBox::Show(owner_, text ? CString(text) : CString(u"Unknown error!"), kMbOk | kMbIconError);
  LocalFree(text);
  return result;
}
