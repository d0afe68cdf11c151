// The check and repair of a data store by the vault server as a real process: reached from another process, the
// option word handed on, the engine's memory switch put back, a cancelled run, and refusals before any call.
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsProgress.h>

#include "VaultServerTest.h"

#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <gtest/gtest.h>

namespace {

class DatabaseRepairTest : public kstools_test::VaultServerTest {
 protected:
  ComPtr<IKSGenericParameters4> Parameters() {
    ComPtr<DKSServer> server;
    EXPECT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    ComPtr<IDispatch> made;
    ComPtr<IKSGenericParameters4> parameters;
    if (server && SUCCEEDED(server->GetDataStoreParameters(BStr(u"Main").Get(), &made)) && made) {
      made.As(&parameters);
    }
    return parameters;
  }
  LONG AutomaticMemory() {
    ComPtr<IKSGenericParameters4> parameters = Parameters();
    LONG value = -1;
    if (parameters) parameters->get_RepairImportAutoMemory(&value);
    return value;
  }
  void SetAutomaticMemory(LONG value) {
    ComPtr<IKSGenericParameters4> parameters = Parameters();
    ASSERT_TRUE(parameters);
    ASSERT_EQ(S_OK, parameters->put_RepairImportAutoMemory(value));
  }
};

// Checks and repairs of every kind leave the data store's database and its settings as they were, and the caller
// gets the vault's counters before and after the run when it asks for them.
TEST_F(DatabaseRepairTest, ChecksAndRepairsRunOnTheServerAndLeaveTheSettingsAsTheyWere) {
  SetMark(17);
  const struct {
    LONG options;
    LONG memoryBefore;
  } cases[] = {
      {0, 0},                    // every repair, the engine's own memory for it
      {0x10000000, 1},           // a check only, with the fixed memory
      {0x4000FFF9, 0},           // the console program's default
      {0x20000007, 1},           // checks without the rebuild
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    SetAutomaticMemory(c.memoryBefore);
    VARIANT result;
    VariantInit(&result);
    IErrorInfo* error = nullptr;
    const HRESULT hr = KsToolsRepairDatabase(nullptr, u"Main", c.options, nullptr, &error, &result);
    EXPECT_EQ(S_OK, hr) << std::hex << hr;
    if (error) error->Release();
    EXPECT_EQ(VT_ARRAY | VT_I4, V_VT(&result));
    VariantClear(&result);
    EXPECT_EQ(c.memoryBefore, AutomaticMemory());
    EXPECT_EQ(17, Mark());
  }
  // Without a result the counters are not handed out, and the run is the same.
  EXPECT_EQ(S_OK, KsToolsRepairDatabase(nullptr, u"Main", 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(17, Mark());
}

TEST_F(DatabaseRepairTest, ARunTheProgressObjectStopsEndsAsAborted) {
  SetMark(5);
  IKSProgress* progress = nullptr;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, nullptr, [](void*, LONG, LONG, LONG) -> LONG { return 1; }));
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(E_ABORT, KsToolsRepairDatabase(nullptr, u"Main", 0, progress, nullptr, &result));
  EXPECT_EQ(VT_EMPTY, V_VT(&result));
  KsToolsProgressRelease(progress);
  EXPECT_EQ(5, Mark());
  // The data store works on: the next run succeeds.
  EXPECT_EQ(S_OK, KsToolsRepairDatabase(nullptr, u"Main", 0x10000000, nullptr, nullptr, nullptr));
}

TEST_F(DatabaseRepairTest, AnUnknownOrMissingDataStoreIsRefused) {
  VARIANT result;
  VariantInit(&result);
  V_VT(&result) = VT_I4;
  EXPECT_EQ(E_INVALIDARG, KsToolsRepairDatabase(nullptr, nullptr, 0, nullptr, nullptr, &result));
  EXPECT_EQ(VT_EMPTY, V_VT(&result));
  EXPECT_EQ(E_INVALIDARG, KsToolsRepairDatabase(nullptr, u"", 0, nullptr, nullptr, nullptr));
  IErrorInfo* error = nullptr;
  EXPECT_TRUE(FAILED(KsToolsRepairDatabase(nullptr, u"Nowhere", 0, nullptr, &error, &result)));
  EXPECT_NE(nullptr, error);
  if (error) error->Release();
  EXPECT_EQ(VT_EMPTY, V_VT(&result));
}

}  // namespace
