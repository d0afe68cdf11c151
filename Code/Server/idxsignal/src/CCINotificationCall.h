// CCINotificationCall: one asynchronous call of a CCINotification. Begin copies its arguments and runs the
// notification on a thread of its own (in the multi-threaded apartment) and returns at once; Finish waits for
// the outcome and returns it. The running call holds the call object and the notification object, so the caller
// may let both go without finishing: the notification still completes, and its result goes nowhere. One call
// per call object: a second Begin is refused.
#pragma once

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <objsrv/KsomSection.h>

#include <condition_variable>
#include <functional>
#include <mutex>

class CCINotification;

class CCINotificationCall final : public CvObjectRoot, public AsyncICINotification {
 public:
  CCINotificationCall();
  ~CCINotificationCall() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // A call object on target, asked for iid.
  static HRESULT Create(CCINotification* target, REFIID iid, void** ppv);

  HRESULT Begin_NotifyObject(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                             BSTR dataStoreName, GUID id) override;
  HRESULT Finish_NotifyObject() override;
  HRESULT Begin_NotifyObjectOnConnection(GUID id, LONG first, LONG second) override;
  HRESULT Finish_NotifyObjectOnConnection() override;
  HRESULT Begin_NotifyObjects(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                              BSTR dataStoreName, LONG count, GUID* ids) override;
  HRESULT Finish_NotifyObjects() override;

 private:
  using Work = std::function<HRESULT(ICINotification*)>;
  HRESULT Start(Work work);
  HRESULT Finish();
  void Run(const Work& work);

  ComPtr<ICINotification> target_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool begun_ = false;
  bool finished_ = false;
  HRESULT result_ = S_OK;
};
