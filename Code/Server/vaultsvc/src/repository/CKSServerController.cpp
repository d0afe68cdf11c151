#include "CKSServerController.h"

#include "edm/KsEdmErrorTable.h"

CKSServerController::CKSServerController(IUnknown* module) : module_(module) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IUnknown);
}
