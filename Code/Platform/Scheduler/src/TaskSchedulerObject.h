// The scheduler (class CTaskScheduler): creates, opens, deletes and lists the work items of this computer's
// tasks/ folder. Another computer's scheduler is reached through the remote calls, which it does not use yet:
// pointing it at another computer answers "server unavailable" and leaves it on this one.
#pragma once

#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <Com/ObjectRoot.h>
#include <SchedulerCom/TaskScheduler.h>

#include <string>

class TaskSchedulerObject : public CvObjectRoot, public ITaskScheduler {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // Null, empty or a name of this computer (with or without "\\"): S_OK; another: 0x800706BA.
  HRESULT SetTargetComputer(LPCWSTR pwszComputer) override;
  // "\\" and this computer's name.
  HRESULT GetTargetComputer(LPWSTR* ppwszComputer) override;
  HRESULT Enum(IEnumWorkItems** ppEnumWorkItems) override;
  // Missing: 0x80070002; a name no work item can have: E_INVALIDARG.
  HRESULT Activate(LPCWSTR pwszName, REFIID riid, IUnknown** ppUnk) override;
  HRESULT Delete(LPCWSTR pwszName) override;
  // A new item in memory (its file is written by IPersistFile::Save); an existing name 0x80070050; a class
  // other than CTask CLASS_E_CLASSNOTAVAILABLE.
  HRESULT NewWorkItem(LPCWSTR pwszTaskName, REFCLSID rclsid, REFIID riid, IUnknown** ppUnk) override;
};
