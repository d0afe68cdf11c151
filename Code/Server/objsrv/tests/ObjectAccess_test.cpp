// An object's access state (KsObjectAccess): the steps a binding and a re-evaluation take, from a fresh state,
// and what each sequence leaves. Every step checks the state's invariant in checked builds, so a sequence that
// broke it would abort there.
#include "KsObjectAccess.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ObjectAccess, StepsLeaveTheCallersRights) {
  struct Case {
    const char* what;
    std::function<HRESULT(KsObjectAccess&)> steps;
    HRESULT hr;
    LONG mask;
    bool editDenied;
    bool narrowedByCaller;
    LONG secondary;
  };
  const Case cases[] = {
      {"fresh: every right", [](KsObjectAccess&) { return S_OK; }, S_OK, 0x5E000, false, false, 0},
      {"own descriptor only", [](KsObjectAccess& a) { return a.Narrow(0x6000, false); }, S_OK, 0x6000, false, false,
       0},
      {"caller object takes edit away",
       [](KsObjectAccess& a) {
         a.TakeCallerRights(0x2000);
         return a.Narrow(0x5E000, true);
       },
       S_OK, 0x2000, true, true, 0x2000},
      {"caller object leaves nothing",
       [](KsObjectAccess& a) {
         a.TakeCallerRights(0x4000);
         return a.Narrow(0x2000, true);
       },
       E_ACCESSDENIED, 0, false, true, 0x4000},
      {"the creator gets every right; the denial stays for the display name",
       [](KsObjectAccess& a) {
         a.TakeCallerRights(0x2000);
         a.Narrow(0x5E000, true);
         a.GrantAll();
         return S_OK;
       },
       S_OK, 0x5E000, true, true, 0x2000},
      {"a re-evaluation narrows by the same caller object",
       [](KsObjectAccess& a) {
         a.TakeCallerRights(0x2000);
         a.Narrow(0x5E000, true);
         a.GrantAll();
         return a.NarrowAgain(0x6000);
       },
       S_OK, 0x2000, true, true, 0x2000},
      {"a re-evaluation without a caller object",
       [](KsObjectAccess& a) { return a.NarrowAgain(0x6000); }, S_OK, 0x6000, false, false, 0},
      {"a new evaluation drops the denial",
       [](KsObjectAccess& a) {
         a.TakeCallerRights(0x2000);
         a.Narrow(0x5E000, true);
         a.BeginEvaluation();
         return S_OK;
       },
       S_OK, 0x2000, false, true, 0x2000},
      {"a role-based demand takes rights away",
       [](KsObjectAccess& a) {
         HRESULT hr = a.Narrow(0x6000, false);
         a.Withdraw(kKsRightEdit);
         return hr;
       },
       S_OK, 0x2000, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KsObjectAccess access;
    EXPECT_EQ(c.hr, c.steps(access));
    EXPECT_EQ(c.mask, access.Mask());
    EXPECT_EQ(c.editDenied, access.EditDenied());
    EXPECT_EQ(c.narrowedByCaller, access.NarrowedByCaller());
    EXPECT_EQ(c.secondary, access.SecondaryMask());
    EXPECT_EQ((c.mask & 0x4000) != 0, access.Allows(kKsRightEdit));
    access.Check();
  }
}

// In checked builds (Debug, sanitizer) a step that would break the invariant aborts at that step.
#if defined(CORVANA_CHECKS)
TEST(ObjectAccessDeathTest, NarrowingByACallerObjectWhoseRightsWereNeverTakenAborts) {
  KsObjectAccess access;
  EXPECT_DEATH(access.Narrow(0x6000, true), "caller object");
}
#endif

}  // namespace
