// The file-system service switch read from the registry, and the exclusive upgrade mutex of a data store.
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "edm/KsServerSwitches.h"
#include "KsVaultTest.h"

#include <Base/StateRoot.h>
#include <Sync/Mutex.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

TEST(EdmServerSwitches, FileSystemServiceFollowsTheServerThenTheDataStore) {
  struct Case {
    const char* what;
    std::optional<DWORD> server;  // "UseKSFS" under \Server (none: key missing)
    std::optional<DWORD> store;   // "UseKSFS" under \Installed DataStores\Main (none: key missing)
    VARIANT_BOOL serverWide;
    VARIANT_BOOL forStore;
  };
  const Case cases[] = {
      {"nothing configured", {}, {}, VARIANT_TRUE, VARIANT_TRUE},
      {"server off wins over a store that is on", 0, 1, VARIANT_FALSE, VARIANT_FALSE},
      {"server on, store off", 1, 0, VARIANT_TRUE, VARIANT_FALSE},
      {"server on, store on", 1, 1, VARIANT_TRUE, VARIANT_TRUE},
      {"store key missing", 1, {}, VARIANT_TRUE, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CvTempStateRoot root;
    KsReadProductRoot();
    const std::u16string product(KsGetProductRoot());
    if (c.server) KsTestWriteDword(HKEY_LOCAL_MACHINE, product + u"\\Server", u"UseKSFS", *c.server);
    if (c.store) {
      KsTestWriteDword(HKEY_LOCAL_MACHINE, product + u"\\Installed DataStores\\Main", u"UseKSFS", *c.store);
    }
    EXPECT_EQ(c.serverWide, edm::KsIsFileSystemServiceEnabled(nullptr));
    EXPECT_EQ(c.forStore, edm::KsIsFileSystemServiceEnabled(u"Main"));
  }
}

class EdmUpgradeMutexTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    model_ = new EdmTestModel();
    ASSERT_EQ(S_OK, store_->SetDataVersion(kKsDocumentModelComponent, 179));
  }
  void TearDown() override {
    model_->Release();
    KsVaultTest::TearDown();
  }
  HRESULT Acquire(HANDLE* mutex, LONG expected = 180) {
    return edm::KsAcquireUpgradeMutex(model_->Error(), store_.Get(), kKsDocumentModelComponent, expected, true, u"Main",
                                      KSEDM_E_UPGRADEINPROGRESS, mutex);
  }
  // Whether another thread could take the upgrade of "Main" now (the mutex is recursive for its owner).
  bool TakenFromAnotherThread() {
    bool taken = false;
    std::thread other([&] {
      HANDLE mutex = CreateMutexW(nullptr, FALSE, u"DAV_UPGRADE_MAIN");
      taken = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
      if (taken) ReleaseMutex(mutex);
      CloseHandle(mutex);
    });
    other.join();
    return taken;
  }
  EdmTestModel* model_ = nullptr;
};

TEST_F(EdmUpgradeMutexTest, OneUpgradeAtATimeAndNoneWhenAlreadyCurrent) {
  HANDLE mutex = nullptr;
  ASSERT_EQ(S_OK, Acquire(&mutex));
  ASSERT_NE(nullptr, mutex);
  EXPECT_FALSE(TakenFromAnotherThread());

  // A second upgrade from another thread is refused at once, naming the data store.
  HRESULT second = S_OK;
  std::u16string description;
  std::thread other([&] {
    HANDLE otherMutex = nullptr;
    EdmTestModel* otherModel = new EdmTestModel();
    second = edm::KsAcquireUpgradeMutex(otherModel->Error(), store_.Get(), kKsDocumentModelComponent, 180, true, u"Main",
                                        KSEDM_E_UPGRADEINPROGRESS, &otherMutex);
    description = EdmDescription(otherModel->Error());
    otherModel->Release();
  });
  other.join();
  EXPECT_EQ(KSEDM_E_UPGRADEINPROGRESS, second);
  EXPECT_EQ(u"An upgrade of datastore 'Main' is in progress. Try again when it has ended.", description);

  edm::KsReleaseUpgradeMutex(&mutex);
  EXPECT_EQ(nullptr, mutex);
  EXPECT_TRUE(TakenFromAnotherThread());

  // Another process finished the upgrade meanwhile: nothing to do and nothing held.
  ASSERT_EQ(S_OK, store_->SetDataVersion(kKsDocumentModelComponent, 180));
  EXPECT_EQ(S_FALSE, Acquire(&mutex));
  EXPECT_EQ(nullptr, mutex);
  EXPECT_TRUE(TakenFromAnotherThread());
}

}  // namespace
