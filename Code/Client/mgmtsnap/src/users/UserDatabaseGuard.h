// The one way the user-management nodes report a failed call into the user database or one of its objects: the
// error's text (the error information the called object left, else the system's text of the result) in the
// snap-in's message box with the error icon. The operation then goes on with the failure's result.
#pragma once

#include <Base/Types.h>

class QWidget;

class UserDatabaseGuard {
 public:
  explicit UserDatabaseGuard(QWidget* owner) : owner_(owner) {}

  // result, after showing it when it is a failure (E_ABORT, a cancel, is not shown).
  HRESULT Check(HRESULT result) const;

 private:
  QWidget* owner_;
};
