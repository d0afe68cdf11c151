// Scheduled tasks of a server computer: the maintenance wizard's work items, created, opened and deleted by name
// through the platform's task scheduler, and the local scheduler service started when it is not running.
// computer: a computer name; null or empty is this computer.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

struct ITask;
struct ITaskScheduler;

CV_BEGIN_EXPORTS

// The scheduler object (in process), pointed at computer unless that is this computer. When pointing it fails,
// the object is released, *scheduler is null and the failure is returned. *scheduler is the caller's.
HRESULT KsGetTaskScheduler(LPCWSTR computer, ITaskScheduler** scheduler);
// A new work item of that name (saved by the caller through its IPersistFile); *task null on failure, such as
// 0x80070050 for a name in use. *task is the caller's.
HRESULT KsNewScheduledTask(LPCWSTR computer, LPCWSTR name, ITask** task);
// The existing work item of that name; 0x80070002 when there is none. *task is the caller's.
HRESULT KsOpenScheduledTask(LPCWSTR computer, LPCWSTR name, ITask** task);
// Releases *task first (when task and *task are given) and sets it to null, then deletes the work item of that
// name; the scheduler's result (0x80070002 when there is none).
HRESULT KsDeleteScheduledTask(LPCWSTR computer, LPCWSTR name, ITask** task);
// Starts this computer's "Schedule" service when it is not running, without waiting for it to run. S_OK when it
// runs or was started; otherwise the Win32 error as an HRESULT (the service missing, access denied).
HRESULT KsStartTaskSchedulerService();

CV_END_EXPORTS
