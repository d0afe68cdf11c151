// The New Drive and New Share wizards, exported by the snap-in module and reached through it by name, so that the
// lists that start them do not depend on how the wizards are built.
#pragma once

#include <Base/Types.h>

class QWidget;

class FileServiceWizards {
 public:
  // The wizard's result: an HRESULT (S_FALSE when Finish was never pressed), or
  // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when the module offers no such wizard.
  static HRESULT AddDrive(QWidget* parent, const char16_t* computer);
  // The sheet's result (positive after Finish, 0 when cancelled, -1 when it could not be shown), or -1 when the
  // module offers no such wizard.
  static int AddShare(QWidget* parent, const char16_t* computer);
};
