// The object behind KsToolsProgressCreate. Only the reference count is shared between threads (atomic); total and
// position are written by whichever thread the server's call arrives on and are not guarded: the server reports
// progress of one operation at a time, in order.
#pragma once

#include <KsTools/KsToolsProgress.h>

#include <Engine/EngineServer.h>

#include <atomic>

class CKSProgress final : public IKSProgress {
 public:
  CKSProgress(void* userData, KsToolsProgressCallback callback) : userData_(userData), callback_(callback) {}

  // IUnknown: answers IUnknown and IKSProgress only (not the extended progress interface).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDispatch: no type information and no late binding; all four answer E_NOTIMPL.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;
  // Keeps the total; answers 0.
  HRESULT SetTotal(LONG total) override;
  // Keeps the position; answers the callback's value (non-zero asks the operation to stop), 0 without callback.
  HRESULT SetPosition(LONG position) override;

 private:
  ~CKSProgress() = default;

  void* userData_;
  KsToolsProgressCallback callback_;
  LONG position_ = 0;
  LONG total_ = 0;
  std::atomic<ULONG> references_{0};
};
