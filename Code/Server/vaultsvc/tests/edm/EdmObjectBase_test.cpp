// The vault server's form of the object base: connections counted in the thread's record, weak connections,
// dispatch only after a class set it up, internal flags.
#include "EdmTestModel.h"
#include "KsThreadRecord.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(EdmObjectBase, StrongConnectionsCountInTheThreadsRecord) {
  EdmTestModel* model = new EdmTestModel();
  KsThreadRecord record;
  {
    KsThreadRecordBinding binding(&record);
    EXPECT_EQ(&record, KsGetThreadRecord());
    EXPECT_EQ(1u, model->AddConnection(EXTCONN_STRONG, 0));
    EXPECT_EQ(2u, model->AddConnection(EXTCONN_STRONG, 0));
    EXPECT_EQ(2, record.strongConnections.load());
    // A weak connection changes nothing and answers 0.
    EXPECT_EQ(0u, model->AddConnection(EXTCONN_WEAK, 0));
    EXPECT_EQ(0u, model->ReleaseConnection(EXTCONN_WEAK, 0, FALSE));
    EXPECT_EQ(2, record.strongConnections.load());
    EXPECT_EQ(1u, model->ReleaseConnection(EXTCONN_STRONG, 0, FALSE));
    EXPECT_EQ(1, record.strongConnections.load());
  }
  EXPECT_EQ(nullptr, KsGetThreadRecord());
  // A thread without a record changes only the object's count.
  EXPECT_EQ(0u, model->ReleaseConnection(EXTCONN_STRONG, 0, FALSE));
  EXPECT_EQ(1, record.strongConnections.load());
  EXPECT_EQ(0, model->StrongConnections());
  model->Release();
}

TEST(EdmObjectBase, ThreadRecordsAreBoundPerThread) {
  KsThreadRecord mine;
  KsThreadRecordBinding binding(&mine);
  KsThreadRecord* seenByOther = &mine;
  std::thread other([&] { seenByOther = KsGetThreadRecord(); });
  other.join();
  EXPECT_EQ(nullptr, seenByOther);
  EXPECT_EQ(&mine, KsGetThreadRecord());
}

TEST(EdmObjectBase, DispatchOnlyAfterTheClassSetItUp) {
  struct Case {
    const char* what;
    bool withDispatch;
    HRESULT expected;
  };
  const Case cases[] = {{"no InitModelClass", false, E_NOINTERFACE}, {"InitModelClass", true, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdmTestModel* model = new EdmTestModel(nullptr, c.withDispatch);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(c.expected, model->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    if (dispatch) dispatch->Release();
    EXPECT_EQ(KsBaseForm::VaultServer, model->Form());
    model->Release();
  }
}

TEST(EdmObjectBase, InternalFlagsSetAndClearOnlyTheirBits) {
  EdmTestModel* model = new EdmTestModel();
  IKSInternalInfo* info = nullptr;
  ASSERT_EQ(S_OK, model->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info)));
  info->SetInternalFlags(kKsSkipDocumentLockCheck);
  info->SetInternalFlags(0x1);
  info->ClearInternalFlags(0x1);
  LONG flags = 0;
  EXPECT_EQ(S_OK, info->GetInternalFlags(&flags));
  EXPECT_EQ(kKsSkipDocumentLockCheck, flags);
  info->Release();
  model->Release();
}

}  // namespace
