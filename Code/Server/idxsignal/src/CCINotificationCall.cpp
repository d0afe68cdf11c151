#include "CCINotificationCall.h"

#include "CCINotification.h"
#include "IdxsignalModule.h"

#include <Base/Boundary.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string Copy(const OLECHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// The call's own copies of the texts, as BSTRs for the notification object.
struct Texts {
  Texts(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName, BSTR dataStoreName)
      : values{Copy(machine), Copy(userName), Copy(userDomain), Copy(password), Copy(computerName),
               Copy(dataStoreName)} {}
  ~Texts() {
    for (char16_t& c : values[3]) c = u'\0';  // the password does not stay behind in freed memory
  }
  std::u16string values[6];
};

class CallTexts {
 public:
  explicit CallTexts(const Texts& texts) {
    for (int i = 0; i < 6; ++i) bstrs_[i] = SysAllocStringLen(texts.values[i].data(),
                                                             static_cast<UINT>(texts.values[i].size()));
  }
  ~CallTexts() {
    for (BSTR text : bstrs_) SysFreeString(text);
  }
  bool Complete() const {
    for (BSTR text : bstrs_) if (!text) return false;
    return true;
  }
  BSTR operator[](int i) const { return bstrs_[i]; }

 private:
  BSTR bstrs_[6] = {};
};

}  // namespace

CCINotificationCall::CCINotificationCall() { idxsignal::ModuleLock(); }
CCINotificationCall::~CCINotificationCall() { idxsignal::ModuleUnlock(); }

const CvInterfaceEntry* CCINotificationCall::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CCINotificationCall, AsyncICINotification>(), CvEndEntry()};
  return table;
}

HRESULT CCINotificationCall::Create(CCINotification* target, REFIID iid, void** ppv) {
  ComPtr<AsyncICINotification> made;
  HRESULT hr = CvCreator<CCINotificationCall>::CreateInstance(nullptr, IID_AsyncICINotification,
                                                              reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  static_cast<CCINotificationCall*>(made.Get())->target_ = static_cast<ICINotification*>(target);
  return made->QueryInterface(iid, ppv);
}

HRESULT CCINotificationCall::Start(Work work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (begun_) return E_UNEXPECTED;
    begun_ = true;
  }
  // The thread owns a reference on this call (and through it on the notification object) until it is done.
  ComPtr<AsyncICINotification> self(static_cast<AsyncICINotification*>(this));
  try {
    std::thread([self, work = std::move(work)]() mutable {
      static_cast<CCINotificationCall*>(self.Get())->Run(work);
      work = nullptr;
      self.Reset();
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    begun_ = false;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CCINotificationCall::Run(const Work& work) {
  // A call runs once: the notification object is let go before the outcome is told, so that a caller whose Finish
  // has returned can release everything the notification holds without this thread touching it afterwards.
  ComPtr<ICINotification> target = std::move(target_);
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool initialized = SUCCEEDED(hr);
  if (initialized) hr = CvComBoundary([&] { return work(target.Get()); }, E_FAIL);
  target.Reset();
  if (initialized) CoUninitialize();
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = hr;
  finished_ = true;
  done_.notify_all();
}

HRESULT CCINotificationCall::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!begun_) return E_UNEXPECTED;
  done_.wait(lock, [this] { return finished_; });
  return result_;
}

HRESULT CCINotificationCall::Begin_NotifyObject(BSTR machine, BSTR userName, BSTR userDomain, BSTR password,
                                                BSTR computerName, BSTR dataStoreName, GUID id) {
  return CvComBoundary([&] {
    auto texts = std::make_shared<Texts>(machine, userName, userDomain, password, computerName, dataStoreName);
    return Start([texts, id](ICINotification* target) {
      CallTexts call(*texts);
      if (!call.Complete()) return E_OUTOFMEMORY;
      return target->NotifyObject(call[0], call[1], call[2], call[3], call[4], call[5], id);
    });
  });
}

HRESULT CCINotificationCall::Finish_NotifyObject() { return Finish(); }

HRESULT CCINotificationCall::Begin_NotifyObjectOnConnection(GUID id, LONG first, LONG second) {
  return CvComBoundary([&] {
    return Start([id, first, second](ICINotification* target) {
      return target->NotifyObjectOnConnection(id, first, second);
    });
  });
}

HRESULT CCINotificationCall::Finish_NotifyObjectOnConnection() { return Finish(); }

HRESULT CCINotificationCall::Begin_NotifyObjects(BSTR machine, BSTR userName, BSTR userDomain, BSTR password,
                                                 BSTR computerName, BSTR dataStoreName, LONG count, GUID* ids) {
  return CvComBoundary([&] {
    if (count < 0 || (count > 0 && !ids)) return E_INVALIDARG;
    auto texts = std::make_shared<Texts>(machine, userName, userDomain, password, computerName, dataStoreName);
    auto list = std::make_shared<std::vector<GUID>>(ids, ids + count);
    return Start([texts, list](ICINotification* target) {
      CallTexts call(*texts);
      if (!call.Complete()) return E_OUTOFMEMORY;
      return target->NotifyObjects(call[0], call[1], call[2], call[3], call[4], call[5],
                                   static_cast<LONG>(list->size()), list->data());
    });
  });
}

HRESULT CCINotificationCall::Finish_NotifyObjects() { return Finish(); }
