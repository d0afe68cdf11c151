#include "ToolsReport.h"

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>

void KsToolsHandOutReport(const std::u16string& report, IErrorInfo** error) {
  if (!error) return;
  if (*error) (*error)->Release();
  *error = nullptr;
  CvSetErrorInfo(S_OK, u"KsTools", report.c_str());
  GetErrorInfo(0, error);
}
