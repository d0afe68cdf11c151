// A work item in memory (class CTask): its program, account and triggers, bound to its file tasks/<name>.job.
// Changes stay in memory until IPersistFile::Save; Load rereads the file. The object is free-threaded: one
// mutex guards the item, and trigger objects reach it through the task they hold. Failures of ITask and
// IPersistFile are published as error objects.
#pragma once

#include <Scheduler/WorkItemFile.h>

#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <Com/ObjectRoot.h>
#include <SchedulerCom/TaskScheduler.h>

#include <string>

class TaskObject : public CvObjectRoot,
                   public ITask,
                   public IPersistFile,
                   public IProvideTaskPage,
                   public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // A new object for the item at path (loaded from the file when load), handed out as iid (owned by the caller).
  static HRESULT Make(const std::string& path, bool load, REFIID iid, void** ppv);

  // The trigger objects' access to the item's triggers.
  HRESULT ReadTrigger(WORD index, TASK_TRIGGER* trigger);
  HRESULT WriteTrigger(WORD index, const TASK_TRIGGER& trigger);

  // ITask
  HRESULT CreateTrigger(WORD* piNewTrigger, ITaskTrigger** ppTrigger) override;
  HRESULT DeleteTrigger(WORD iTrigger) override;
  HRESULT GetTriggerCount(WORD* pwCount) override;
  HRESULT GetTrigger(WORD iTrigger, ITaskTrigger** ppTrigger) override;
  HRESULT GetTriggerString(WORD iTrigger, LPWSTR* ppwszTrigger) override;
  HRESULT GetNextRunTime(SYSTEMTIME* pstNextRun) override;
  HRESULT GetMostRecentRunTime(SYSTEMTIME* pstLastRun) override;
  HRESULT GetStatus(HRESULT* phrStatus) override;
  HRESULT GetExitCode(DWORD* pdwExitCode) override;
  HRESULT SetAccountInformation(LPCWSTR pwszAccountName, LPCWSTR pwszPassword) override;
  HRESULT GetAccountInformation(LPWSTR* ppwszAccountName) override;
  HRESULT SetApplicationName(LPCWSTR pwszApplicationName) override;
  HRESULT GetApplicationName(LPWSTR* ppwszApplicationName) override;
  HRESULT SetParameters(LPCWSTR pwszParameters) override;
  HRESULT GetParameters(LPWSTR* ppwszParameters) override;
  HRESULT SetWorkingDirectory(LPCWSTR pwszWorkingDirectory) override;
  HRESULT GetWorkingDirectory(LPWSTR* ppwszWorkingDirectory) override;

  // IPersistFile
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT IsDirty() override;
  HRESULT Load(LPCOLESTR pszFileName, DWORD dwMode) override;
  HRESULT Save(LPCOLESTR pszFileName, BOOL fRemember) override;
  HRESULT SaveCompleted(LPCOLESTR pszFileName) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName) override;

  // IProvideTaskPage: the pages are the administration console's (E_NOTIMPL here).
  HRESULT GetPage(LONG tpType, BOOL fPersistChanges, void** phPage) override;

  // ISupportErrorInfo: ITask's and IPersistFile's failures come with an error object.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  HRESULT SetText(std::u16string CvWorkItem::*field, LPCWSTR value);
  HRESULT SaveItem(LPCOLESTR pszFileName, BOOL fRemember);
  HRESULT GetText(std::u16string CvWorkItem::*field, LPWSTR* out);
  // The path a Save to `name` writes: a work item of that name in tasks/, whatever folder the name gives.
  static HRESULT TargetPath(LPCOLESTR name, std::string* path);

  CvMutex mutex_;
  std::string path_ CV_GUARDED_BY(mutex_);
  CvWorkItem item_ CV_GUARDED_BY(mutex_);
  bool dirty_ CV_GUARDED_BY(mutex_) = false;
  // Not saved yet: its first Save takes the name only when no other item has it meanwhile.
  bool fresh_ CV_GUARDED_BY(mutex_) = false;
};
