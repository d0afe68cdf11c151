#include "FileServiceWizards.h"

#include "SnapinStrings.h"

#include <Base/Errors.h>
#include <Modules/Modules.h>

namespace {

using AddDriveWizard = HRESULT (*)(HWND parent, LPCWSTR computer, LPCWSTR vaultContext);
using AddShareWizard = int (*)(HWND parent, LPCWSTR computer);

template <typename Function>
Function Exported(const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(SnapinModule(), name));
}

}  // namespace

HRESULT FileServiceWizards::AddDrive(QWidget* parent, const char16_t* computer) {
  const auto wizard = Exported<AddDriveWizard>("KsToolsAddDriveWizard");
  if (!wizard) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return wizard(reinterpret_cast<HWND>(parent), computer, nullptr);
}

int FileServiceWizards::AddShare(QWidget* parent, const char16_t* computer) {
  const auto wizard = Exported<AddShareWizard>("KsToolsAddShareWizard");
  return wizard ? wizard(reinterpret_cast<HWND>(parent), computer) : -1;
}
