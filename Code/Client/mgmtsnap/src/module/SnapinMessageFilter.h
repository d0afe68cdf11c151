// The module's message filter for the console's thread while a long call to a vault server waits: incoming calls
// (the server's progress reports) are always let in, a call the server refuses as busy is retried every second
// for a while, and waiting messages are dispatched so that the console keeps painting (with "pump all" every
// message, also clicks and keys; otherwise painting only).
//
// One filter for the module, never freed (its reference count is always 1). The pump-all flag is the module's
// and unlocked: one operation at a time installs the filter, on the console's thread.
#pragma once

#include <Com/StdRuntime.h>

class SnapinMessageFilter final : public IMessageFilter {
 public:
  // A busy server is asked again every second until the call has waited this long; then the call fails (with the
  // server's busy code) rather than keeping the console waiting without end.
  static constexpr DWORD kRetryInterval = 1000;
  static constexpr DWORD kRetryLimit = 120000;

  static SnapinMessageFilter& Get();
  // Installs the filter for the calling thread (the filter held before is not kept) and sets the pump-all flag.
  static HRESULT Register(bool pumpAll);
  // Removes the calling thread's filter and clears the pump-all flag (also when none was installed).
  static HRESULT Revoke();
  static bool pumpAll();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  DWORD HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount, LPINTERFACEINFO info) override;
  DWORD RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override;
  DWORD MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override;

 private:
  SnapinMessageFilter() = default;
};

// Installs the filter for a scope: from the first call of an operation to the server until the operation ends,
// also on failure.
class MessageFilterScope {
 public:
  explicit MessageFilterScope(bool pumpAll) { SnapinMessageFilter::Register(pumpAll); }
  ~MessageFilterScope() { SnapinMessageFilter::Revoke(); }
  MessageFilterScope(const MessageFilterScope&) = delete;
  MessageFilterScope& operator=(const MessageFilterScope&) = delete;
};
