// The text filter's work item of one vault on this computer's scheduler. A work item saved before is found under
// the task name; otherwise one is made (or one an earlier run left is taken over) under the maintenance wizard's
// temporary name, with a daily trigger from midnight today and the text filter as its program, and it gets the task
// name only when its parameters are saved. Dropping a temporary item leaves no file behind.
#pragma once

#include <Base/CString.h>
#include <Com/ComPtr.h>

#include <SchedulerCom/TaskScheduler.h>

#include <functional>
#include <string>

struct IErrorInfo;

class ContentIndexingTask {
 public:
  static constexpr const char16_t* kFilterProgram = u"KsFTFilter.exe";
  // Asks the account the work item runs under, starting from *account; false when cancelled.
  using AccountPrompt = std::function<bool(CString* account, CString* password)>;

  explicit ContentIndexingTask(std::u16string name) : name_(std::move(name)) {}
  ContentIndexingTask(const ContentIndexingTask&) = delete;
  ContentIndexingTask& operator=(const ContentIndexingTask&) = delete;

  // The text filter's parameters for the vault of computer (empty: this computer, by its name).
  static std::u16string Parameters(const std::u16string& computer, const std::u16string& vault);

  // Obtains a work item (true when one is held already). probe: only whether one can be had; the item is let go
  // again. Otherwise the account is asked and set, and the item is held unless that was cancelled or failed (the
  // result is then still true). False when the scheduler service cannot run or no item can be opened or made.
  bool Prepare(bool probe, const AccountPrompt& askAccount);
  bool Held() const { return task_ != nullptr; }
  ITask* Get() const { return task_.Get(); }
  // The held item still carries the temporary name.
  bool Temporary() const { return temporary_; }
  // A work item of the task name exists (found, or saved here).
  bool Saved() const { return saved_; }
  // The last preparation found the work item of the task name; its trigger in words as it was then (kept also
  // after a probe let the item go).
  bool FoundByName() const { return foundByName_; }
  const CString& FoundTrigger() const { return foundTrigger_; }
  const std::u16string& name() const { return name_; }
  // The held item's first trigger in words; empty without item or trigger.
  CString TriggerText() const;
  // Writes parameters into the held item and saves it: a temporary item under the task name, a named one in its
  // own file. On failure *error receives the item's error object when it has one for the failing call.
  HRESULT Save(const std::u16string& parameters, IErrorInfo** error);
  // Deletes the work item of the task name (the held item is let go first).
  void Delete();
  void Drop();

 private:
  HRESULT OpenOrMake();
  bool SetAccount(const AccountPrompt& askAccount);

  std::u16string name_;
  ComPtr<ITask> task_;
  bool temporary_ = false;
  bool saved_ = false;
  bool foundByName_ = false;
  CString foundTrigger_;
};
