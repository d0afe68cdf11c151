#include "VaultServerErrorText.h"

#include "VaultServerLog.h"
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>

std::string VaultServerErrorDescription() {
  ComPtr<IErrorInfo> info;
  BStr description;
  if (GetErrorInfo(0, &info) != S_OK || !info || FAILED(info->GetDescription(&description)) || !description.Get()) {
    return {};
  }
  std::string text = WideToUtf8(description.Get());
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string VaultServerFailure(HRESULT hr) {
  const std::string description = VaultServerErrorDescription();
  return VaultServerCode(hr) + (description.empty() ? std::string() : " (" + description + ")");
}
