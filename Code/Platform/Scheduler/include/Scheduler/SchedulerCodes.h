// The scheduler's result and status codes (facility ITF, 0x413xx). SCHED_E_ACCOUNT_INFORMATION_NOT_SET is Base's.
#pragma once

#include <Base/Errors.h>

// Status of a work item (ITask::GetStatus).
constexpr HRESULT SCHED_S_TASK_READY = CV_HR(0x00041300);
constexpr HRESULT SCHED_S_TASK_RUNNING = CV_HR(0x00041301);
constexpr HRESULT SCHED_S_TASK_HAS_NOT_RUN = CV_HR(0x00041303);
constexpr HRESULT SCHED_S_TASK_NO_VALID_TRIGGERS = CV_HR(0x00041307);
// Failures.
constexpr HRESULT SCHED_E_TRIGGER_NOT_FOUND = CV_HR(0x80041309);
constexpr HRESULT SCHED_E_TASK_NOT_READY = CV_HR(0x8004130A);
constexpr HRESULT SCHED_E_INVALID_TASK = CV_HR(0x80041314);
