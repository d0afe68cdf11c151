// The scheduler as its users reach it: the module registered on a temporary state root, the scheduler created
// through CoCreateInstance in a multithreaded apartment.
#pragma once

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>
#include <SchedulerCom/TaskScheduler.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

class SchedulerFixture : public ::testing::Test {
 protected:
  using EntryPoint = HRESULT (*)();

  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    module_ = LoadLibraryW(Utf8ToWide(CV_SCHED_MODULE).c_str());
    ASSERT_NE(nullptr, module_);
    ASSERT_EQ(S_OK, Export("DllRegisterServer")());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                     reinterpret_cast<void**>(&scheduler_)));
  }
  void TearDown() override {
    scheduler_ = nullptr;
    if (module_) {
      EXPECT_EQ(S_OK, Export("DllUnregisterServer")());
      FreeLibrary(module_);
    }
    CoUninitialize();
  }
  EntryPoint Export(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  // task: a ComPtr's address (&ptr), released first.
  HRESULT NewTask(const char16_t* name, ITask** task) {
    return scheduler_->NewWorkItem(name, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task));
  }
  HRESULT OpenTask(const char16_t* name, ITask** task) {
    return scheduler_->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task));
  }
  static HRESULT Save(ITask* task, const char16_t* name = nullptr) {
    ComPtr<IPersistFile> file;
    const HRESULT hr = task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    return FAILED(hr) ? hr : file->Save(name, TRUE);
  }
  // A text out of task memory, freed.
  static std::u16string Take(LPWSTR text) {
    std::u16string value = text ? std::u16string(text) : std::u16string();
    CoTaskMemFree(text);
    return value;
  }

  static SYSTEMTIME Shifted(const SYSTEMTIME& time, int minutes) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER value{};
    value.LowPart = file.dwLowDateTime;
    value.HighPart = file.dwHighDateTime;
    value.QuadPart += static_cast<int64_t>(minutes) * 60 * 10'000'000;
    file.dwLowDateTime = value.LowPart;
    file.dwHighDateTime = value.HighPart;
    SYSTEMTIME shifted{};
    FileTimeToSystemTime(&file, &shifted);
    return shifted;
  }

  // The account "runner" (password "right password") is the test's own user: a service or runner that is not
  // root runs only its own account's items. The account file of the state root gives it its name and password.
  void WriteRunnerAccount() {
    std::ofstream(root_.path() + "/accounts") << "user:runner:" << geteuid() << ":" << getegid() << ":Runner:"
                                              << CvTestPasswordHash("right password") << "\n";
  }

  // An item that runs `application` once, at the minute its file is written shifted by `minutes`; account null:
  // never set.
  void MakeItem(const char16_t* name, const char16_t* account, const char16_t* password,
                const std::u16string& application, int minutes = 0) {
    ComPtr<ITask> task;
    ASSERT_EQ(S_OK, NewTask(name, &task));
    ASSERT_EQ(S_OK, task->SetApplicationName(application.c_str()));
    ASSERT_EQ(S_OK, task->SetParameters(u"\"two words\" x\\\"y $(id) ;|"));
    ASSERT_EQ(S_OK, task->SetWorkingDirectory(Utf8ToWide(root_.path()).c_str()));
    if (account) {
      ASSERT_EQ(S_OK, task->SetAccountInformation(account, password));
    }
    WORD index = 0;
    ComPtr<ITaskTrigger> trigger;
    ASSERT_EQ(S_OK, task->CreateTrigger(&index, &trigger));
    // The trigger is set from the current minute; should the minute turn while saving, the item is saved again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      SYSTEMTIME now{};
      GetLocalTime(&now);
      const SYSTEMTIME at = Shifted(now, minutes);
      TASK_TRIGGER once{};
      once.cbTriggerSize = sizeof once;
      once.TriggerType = TASK_TIME_TRIGGER_ONCE;
      once.wBeginYear = at.wYear;
      once.wBeginMonth = at.wMonth;
      once.wBeginDay = at.wDay;
      once.wStartHour = at.wHour;
      once.wStartMinute = at.wMinute;
      ASSERT_EQ(S_OK, trigger->SetTrigger(&once));
      ASSERT_EQ(S_OK, Save(task.Get()));
      SYSTEMTIME after{};
      GetLocalTime(&after);
      if (after.wMinute == now.wMinute && after.wHour == now.wHour) return;
    }
    FAIL() << "the minute kept turning";
  }

  CvTempStateRoot root_;
  HMODULE module_ = nullptr;
  ComPtr<ITaskScheduler> scheduler_;
};
