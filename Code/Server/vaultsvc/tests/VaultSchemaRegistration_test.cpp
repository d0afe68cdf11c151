// The document model's registration through the vault server as a real process: the server's own data store and a
// data store a client makes through the server open with the model's schema and privileges installed, though the
// behaviours the server lists for a new data store name a client program's that is not installed here.
#include "CKSLocalServer.h"
#include "KsProductRoot.h"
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
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

  // The data of the behaviour value name of the data store's registrations; "<none>" when there is none.
  static std::u16string BehaviourState(const char16_t* dataStore, const char16_t* name) {
    const std::u16string path =
        std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + dataStore + u"\\RegisterBehaviors";
    char16_t data[256] = {};
    DWORD size = sizeof data - sizeof(char16_t);
    return RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) == ERROR_SUCCESS
               ? std::u16string(data)
               : u"<none>";
  }

  // The warnings that the behaviour name was passed over as not installed.
  static size_t NotInstalledWarnings(const char16_t* name) {
    std::vector<CvEventRecord> records;
    CvEventFilter filter;
    filter.source = u"Kestrane OML";
    filter.eventId = 0x80000004;
    EXPECT_EQ(ERROR_SUCCESS, CvReadEventLog(filter, &records));
    size_t count = 0;
    for (const CvEventRecord& record : records) {
      count += record.type == EVENTLOG_WARNING_TYPE && !record.strings.empty() && record.strings[0] == name;
    }
    return count;
  }

  CvTempStateRoot root_;
};

TEST_F(VaultSchemaRegistrationTest, TheServersOwnDataStoreIsAVaultOfTheModel) {
  VaultServerProcess process("Main", root_.path() + "/Main");
  ASSERT_TRUE(process.Started()) << process.Log();
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered(MetaStoreOf(server.Get(), u"Main").Get()));
}

// The client program's behaviour that every new data store lists is not installed here: the store works all the
// same, the behaviour waits for its class, and the event log says so once.
TEST_F(VaultSchemaRegistrationTest, AClientsNewDataStoreOpensWithTheModelsSchema) {
  VaultServerProcess process("Main", root_.path() + "/Main");
  ASSERT_TRUE(process.Started()) << process.Log();
  ComPtr<DKSServer> server = Activate();
  ASSERT_TRUE(server);

  ASSERT_NO_FATAL_FAILURE(CreateModelDataStore(server.Get(), root_.path() + "/Second", u"Second"));
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered(MetaStoreOf(server.Get(), u"Second").Get()));
  EXPECT_EQ(u":IsRegistered", BehaviourState(u"Second", u"KSEDMRegister"));
  EXPECT_EQ(u"KSEDMRegister:IsNotInstalled", BehaviourState(u"Second", u"Frontcue.Register"));
  const size_t warned = NotInstalledWarnings(u"Frontcue.Register");
  EXPECT_GE(warned, 1u);
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered(MetaStoreOf(server.Get(), u"Second").Get()));
  EXPECT_EQ(warned, NotInstalledWarnings(u"Frontcue.Register"));
}

}  // namespace
