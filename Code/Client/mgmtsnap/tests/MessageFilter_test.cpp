// The module's message filter while a call to a vault server waits.
#include "SnapinMessageFilter.h"

#include <ComRuntime/MessageFilters.h>

#include <gtest/gtest.h>

TEST(SnapinMessageFilter, LetsCallsInRetriesABusyServerForAWhileAndCancelsARefusal) {
  SnapinMessageFilter& filter = SnapinMessageFilter::Get();
  EXPECT_EQ(static_cast<DWORD>(SERVERCALL_ISHANDLED), filter.HandleInComingCall(CALLTYPE_TOPLEVEL, 0, 0, nullptr));
  struct Case {
    DWORD waited;
    DWORD reject;
    DWORD answer;
  } cases[] = {{0, SERVERCALL_RETRYLATER, 1000},
               {SnapinMessageFilter::kRetryLimit - 1, SERVERCALL_RETRYLATER, 1000},
               {SnapinMessageFilter::kRetryLimit, SERVERCALL_RETRYLATER, static_cast<DWORD>(-1)},
               {0, SERVERCALL_REJECTED, static_cast<DWORD>(-1)}};
  for (const Case& c : cases) EXPECT_EQ(c.answer, filter.RetryRejectedCall(0, c.waited, c.reject)) << c.waited;
  EXPECT_EQ(static_cast<DWORD>(PENDINGMSG_WAITNOPROCESS), filter.MessagePending(0, 0, PENDINGTYPE_TOPLEVEL));
  void* out = nullptr;
  EXPECT_EQ(S_OK, filter.QueryInterface(IID_IMessageFilter, &out));
  EXPECT_EQ(static_cast<IMessageFilter*>(&filter), out);
  EXPECT_EQ(E_NOINTERFACE, filter.QueryInterface(IID_IClassFactory, &out));
  EXPECT_EQ(1u, filter.AddRef());
  EXPECT_EQ(1u, filter.Release());
}

TEST(SnapinMessageFilter, InstalledForAScopeOnTheThreadAndRevokedWithItsFlag) {
  {
    MessageFilterScope scope(true);
    EXPECT_TRUE(SnapinMessageFilter::pumpAll());
    IMessageFilter* installed = nullptr;
    ASSERT_EQ(S_OK, CoRegisterMessageFilter(&SnapinMessageFilter::Get(), &installed));
    EXPECT_EQ(static_cast<IMessageFilter*>(&SnapinMessageFilter::Get()), installed);
    if (installed) installed->Release();
  }
  EXPECT_FALSE(SnapinMessageFilter::pumpAll());
  IMessageFilter* left = reinterpret_cast<IMessageFilter*>(1);
  ASSERT_EQ(S_OK, CoRegisterMessageFilter(nullptr, &left));
  EXPECT_EQ(nullptr, left);
  // Revoking without a filter still clears the flag.
  SnapinMessageFilter::Register(true);
  SnapinMessageFilter::Revoke();
  EXPECT_EQ(S_OK, SnapinMessageFilter::Revoke());
  EXPECT_FALSE(SnapinMessageFilter::pumpAll());
}
