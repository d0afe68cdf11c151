#include "TaskErrors.h"

#include <Scheduler/SchedulerCodes.h>

#include <Com/ErrorInfo.h>
#include <Resources/FormatMessage.h>

#include <string>

namespace {

const char16_t* SchedulerText(HRESULT hr) {
  switch (hr) {
    case SCHED_E_ACCOUNT_INFORMATION_NOT_SET: return u"The work item has no account set.";
    case SCHED_E_TRIGGER_NOT_FOUND: return u"The work item has no trigger of that number.";
    case SCHED_E_INVALID_TASK: return u"The work item's file is damaged.";
    case SCHED_E_TASK_NOT_READY: return u"The work item is not ready to run.";
    default: return nullptr;
  }
}

std::u16string SystemText(HRESULT hr) {
  char16_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(hr), 0, buffer, 512, nullptr);
  while (n > 0 && (buffer[n - 1] == u'\n' || buffer[n - 1] == u'\r')) --n;
  return std::u16string(buffer, n);
}

}  // namespace

HRESULT PublishTaskError(HRESULT hr, REFIID iid) {
  if (SUCCEEDED(hr)) return hr;
  const char16_t* own = SchedulerText(hr);
  const std::u16string text = own ? std::u16string(own) : SystemText(hr);
  return CvSetErrorInfo(hr, u"Task Scheduler", text.c_str(), iid);
}
