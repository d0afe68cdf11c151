// The choices of one run of the New Drive wizard: the vault context, the drive letter it is mapped to, and the
// share the drive may get.
#pragma once

#include <Base/CString.h>
#include <Base/Errors.h>
#include <Base/Types.h>

#include <cstdlib>

struct NewDriveWizardData {
  NewDriveWizardData() = default;
  ~NewDriveWizardData() { std::free(shareSecurity); }
  NewDriveWizardData(const NewDriveWizardData&) = delete;
  NewDriveWizardData& operator=(const NewDriveWizardData&) = delete;

  CString computer;  // empty: this computer
  CString context;   // a vault location text
  char16_t letter = 0;
  bool share = false;
  CString shareName;
  CString comment;
  LONG userLimit = -1;   // -1: the maximum allowed
  LONG lastCount = 10;   // the number shown while the limit is the maximum
  void* shareSecurity = nullptr;  // self-relative, on the C heap; null for the default rights
  HRESULT result = S_FALSE;  // of the last attempt to store the drive; S_FALSE until Finish
  bool updating = false;
};
