#include "CancelRequest.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <Base/Errors.h>

#include <QCoreApplication>

namespace {

constexpr UINT kIdsConfirmCancel = 822;

}  // namespace

HRESULT CancelRequest::Confirm(bool* requested) {
  QCoreApplication::processEvents();
  if (!*requested) return S_OK;
  if (SnapinMessageBox::Show(nullptr, LoadSnapinString(kIdsConfirmCancel), kMbYesNo | kMbIconQuestion) == kIdYes)
    return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  *requested = false;
  return S_OK;
}
