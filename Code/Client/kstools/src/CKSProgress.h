// The object behind KsToolsProgressCreate. Only the reference count (the sink base's) is shared between threads;
// total and position are written by whichever thread the server's call arrives on and are not guarded: the server
// reports progress of one operation at a time, in order.
#pragma once

#include <KsTools/KsProgressSink.h>
#include <KsTools/KsToolsProgress.h>

// Answers IUnknown and IKSProgress only (not the extended progress interface).
class CKSProgress final : public KsProgressSink<IKSProgress> {
 public:
  CKSProgress(void* userData, KsToolsProgressCallback callback) : userData_(userData), callback_(callback) {}

  // Keeps the total; answers 0.
  HRESULT SetTotal(LONG total) override;
  // Keeps the position; answers the callback's value (non-zero asks the operation to stop), 0 without callback.
  HRESULT SetPosition(LONG position) override;

 private:
  ~CKSProgress() override = default;

  void* userData_;
  KsToolsProgressCallback callback_;
  LONG position_ = 0;
  LONG total_ = 0;
};
