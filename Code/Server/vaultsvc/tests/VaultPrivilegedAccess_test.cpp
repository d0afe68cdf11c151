// Privileged scopes of the vault server on a section of the object layer's own module: the program holds its own
// copy of the privileged-access record, and the section accepts the key only because the record asks the section
// for it (a key issued by the program's copy would be refused).
#include "edm/CKSEDMBase.h"
#include "CKSLocalServer.h"
#include "edm/KsPrivilegedAccess.h"
#include "KsProductRoot.h"
#include "VaultServerProcess.h"

#include <objsrv/KsomServer.h>
#include <userdb/UserDatabase.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

namespace {

class ScopeOwner : public edm::CKSEDMBase {
 public:
  ScopeOwner() : CKSEDMBase(1700, nullptr) {}
};

class VaultPrivilegedAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_ENGINE_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_SCRIPT_MODULE));
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    joined_ = true;
    KsReadProductRoot();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(KsGetProductRoot()) + u"\\Server").c_str(),
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, KsInitializeUserDatabase());
    userDatabase_ = true;
  }
  void TearDown() override {
    section_.Reset();
    if (userDatabase_) KsShutdownUserDatabase();
    if (joined_) CoUninitialize();
  }

  // A section of a new data store of the embedded engine, made by the object layer's module.
  void OpenSection() {
    ComPtr<IKSServer> server;
    ASSERT_EQ(S_OK,
              CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_IKSServer, reinterpret_cast<void**>(&server)));
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/Main";
    ASSERT_EQ(S_OK, server->CreateDataStore(BStr(u"Main").Get(), BStr(folder + u"/streams").Get(),
                                            BStr(folder + u"/data").Get(), BStr(u"").Get()));
    ComPtr<IKSDataStore> store;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &store));
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section_));
  }

  CvTempStateRoot root_;
  bool joined_ = false;
  bool userDatabase_ = false;
  ComPtr<IKSSection> section_;
};

TEST_F(VaultPrivilegedAccessTest, TheObjectLayersSectionTakesTheProgramsScope) {
  ASSERT_NO_FATAL_FAILURE(OpenSection());
  ScopeOwner* owner = new ScopeOwner();
  {
    std::unique_ptr<CKSPrivilegedAccess> scope;
    EXPECT_EQ(S_OK, edm::KsBeginPrivilegedAccess(*owner, section_.Get(), nullptr, &scope));
    ASSERT_NE(nullptr, scope);
    EXPECT_TRUE(scope->Active());
    edm::KsEndPrivilegedAccess(&scope);
  }
  {
    // A second scope after the first ended: its key was given back and a new one is issued.
    CKSPrivilegedAccess again(owner->Error());
    EXPECT_EQ(S_OK, again.Enter(section_.Get()));
    EXPECT_TRUE(again.Active());
  }
  owner->Release();
}

}  // namespace
