// The document model's registration through the vault server as a real process: a data store a client makes
// through the server opens with the model's schema and privileges installed.
#include "CKSLocalServer.h"
#include "VaultModelDataStore.h"
#include "VaultServerProcess.h"

#include <objsrv/KsomCore.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class VaultSchemaRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_NO_FATAL_FAILURE(RegisterServerModules());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  void TearDown() override { CoUninitialize(); }

  ComPtr<DKSServer> Activate() {
    ComPtr<DKSServer> server;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server)));
    return server;
  }

  // The meta store of a new section of the data store name.
  ComPtr<IKSMetaStore> MetaStoreOf(DKSServer* server, const char16_t* name) {
    ComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, server->GetDataStore(BStr(name).Get(), &found));
    ComPtr<DKSDataStore> store;
    if (found) { EXPECT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store))); }
    ComPtr<IDispatch> opened;
    if (store) {
      EXPECT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    }
    ComPtr<DKSSection> section;
    if (opened) { EXPECT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section))); }
    ComPtr<IDispatch> meta;
    if (section) { EXPECT_EQ(S_OK, section->get_MetaStore(&meta)); }
    ComPtr<IKSMetaStore> metaStore;
    if (meta) { EXPECT_EQ(S_OK, meta->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore))); }
    return metaStore;
  }

  // The schema and privileges of the model, as a client reads them.
  static void ExpectRegistered(IKSMetaStore* metaStore) {
    ASSERT_TRUE(metaStore);
    const struct {
      const char16_t* name;
      const char16_t* behaviour;
      const char16_t* display;
    } classes[] = {
        {u"KSDocument", u"{87CB6C03-B4AD-11D0-A75C-002018345407}", u"Document"},
        {u"KSFolder", u"{87CB6C04-B4AD-11D0-A75C-002018345407}", u"Folder"},
        {u"KSWaitingList", u"{84AD5075-7457-44FE-B99D-1B62A5C88D58}", u"Waiting List"},
    };
    for (const auto& c : classes) {
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, metaStore->GetClass(BStr(c.name), &cls)) << WideToUtf8(c.name);
      BStr behaviour, display;
      EXPECT_EQ(S_OK, cls->get_ProgID(&behaviour));
      EXPECT_EQ(S_OK, cls->get_DisplayName(&display));
      EXPECT_EQ(std::u16string(c.behaviour), std::u16string(behaviour.View()));
      EXPECT_EQ(std::u16string(c.display), std::u16string(display.View()));
    }
    BStr host;
    EXPECT_EQ(S_OK, metaStore->get_HostProgID(&host));
    EXPECT_EQ(u"{87CB6C01-B4AD-11D0-A75C-002018345407}", std::u16string(host.View()));
    ComPtr<IKSRoleBasedSecurityDefinition> security;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&security)));
    ComPtr<IKSPrivilege> privilege;
    ASSERT_EQ(S_OK, security->GetPrivilege(BStr(u"_DOCUMENT_VIEWCONTENT"), &privilege));
    BStr display;
    EXPECT_EQ(S_OK, privilege->get_DisplayName(&display));
    EXPECT_EQ(u"View Content", std::u16string(display.View()));
  }

  CvTempStateRoot root_;
};

TEST_F(VaultSchemaRegistrationTest, AClientsNewDataStoreOpensWithTheModelsSchema) {
  VaultServerProcess process("Main", root_.path() + "/Main");
  ASSERT_TRUE(process.Started()) << process.Log();
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);

  // The behaviour a client adds for itself is not the server's: only the model's registration is left.
  ASSERT_NO_FATAL_FAILURE(CreateModelDataStore(server.Get(), root_.path() + "/Second", u"Second"));
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered(MetaStoreOf(server.Get(), u"Second").Get()));
}

}  // namespace
