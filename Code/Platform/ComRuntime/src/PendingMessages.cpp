#include "PendingMessages.h"

namespace {

bool FirstOtherMessage(MSG* msg) {
  return PeekMessageW(msg, nullptr, 1, WM_CV_CALL - 1, PM_NOREMOVE) ||
         PeekMessageW(msg, nullptr, WM_CV_CALL + 1, 0xFFFFFFFF, PM_NOREMOVE) ||
         (PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE) && msg->message != WM_CV_CALL);
}

bool Same(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
         a.time == b.time;
}

}  // namespace

bool CvPendingMessages::NewArrived() {
  MSG msg{};
  if (!FirstOtherMessage(&msg)) {
    seen_ = false;
    return false;
  }
  const bool fresh = !seen_ || !Same(msg, last_);
  last_ = msg;
  seen_ = true;
  return fresh;
}
