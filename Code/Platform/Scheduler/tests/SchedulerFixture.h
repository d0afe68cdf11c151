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

#include <gtest/gtest.h>

#include <string>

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

  CvTempStateRoot root_;
  HMODULE module_ = nullptr;
  ComPtr<ITaskScheduler> scheduler_;
};
