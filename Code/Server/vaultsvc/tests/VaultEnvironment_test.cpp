// A client process reaches the vault environment through a repository that the vault server program serves: the
// vault's meta store makes the environment in the server, bound to the vault, and the client calls it across the
// process: its version counter, its workflow texts, its errors and the creation of a document type.
// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "KsProductRoot.h"
#include "VaultModelServerTest.h"
#include "VaultServerProcess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class VaultEnvironmentTest : public VaultModelServerTest {
 protected:
  // The number of document types the client counted after it created one, or -1 when the creation failed.
  static long TypesAfterCreation(const std::string& output) {
    const std::string made = "newtype=0x00000000 types=";
    const size_t at = output.find(made);
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + made.size(), nullptr, 10);
  }
};

TEST_F(VaultEnvironmentTest, AClientGetsTheVaultsEnvironmentFromItsRepository) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Plans"));
  std::string output;
  ASSERT_EQ(0, Client({"environment", "Plans"}, &output)) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("version=0 2\n")) << output;
  EXPECT_NE(std::string::npos, output.find("states=Released,Retired,Unchanged\n")) << output;
  // A malformed reference text is the section's to refuse (KSOM_E_INVALIDLONGID); the document types' collection
  // is handed out.
  EXPECT_NE(std::string::npos, output.find("lookup=0x80041013\n")) << output;
  EXPECT_NE(std::string::npos, output.find("collections=0x00000000\n")) << output;
  // The collection's rows are those of the vault as committed: the new type counts from the next client on.
  const long types = TypesAfterCreation(output);
  EXPECT_GE(types, 0) << output;
  // The count and the new type were committed with the repository: the next client starts from them.
  ASSERT_EQ(0, Client({"environment", "Plans"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("version=2 4\n")) << output;
  EXPECT_EQ(types + 1, TypesAfterCreation(output)) << output;
}

// The server's own data store, made at its first start, is a vault of the model as it is: a client gets its
// environment and makes a document type in it.
TEST_F(VaultEnvironmentTest, TheServersOwnVaultHasTheModelsEnvironment) {
  std::string output;
  ASSERT_EQ(0, Client({"environment", "Main"}, &output)) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("collections=0x00000000\n")) << output;
  EXPECT_GE(TypesAfterCreation(output), 1) << output;
}

// A data store whose administrator took the model's registration (and the behaviour that depends on it) out of its
// behaviours before its first open: its meta store names no environment.
TEST_F(VaultEnvironmentTest, AVaultWithoutTheModelsRegistrationHasNoEnvironment) {
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                   reinterpret_cast<void**>(&server)));
  ASSERT_NO_FATAL_FAILURE(CreateModelDataStore(server.Get(), root_.path() + "/Bare", u"Bare"));
  HKEY behaviours = nullptr;
  const std::u16string path = std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\Bare\\RegisterBehaviors";
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &behaviours));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(behaviours, u"KSEDMRegister"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(behaviours, u"Frontcue.Register"));
  RegCloseKey(behaviours);
  std::string output;
  EXPECT_EQ(2, Client({"environment", "Bare"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("environment: 0x80041005")) << output;  // KSOM_E_CLASSNOTREGISTERED
}

}  // namespace

namespace {

// An older server of this product made its own data store without a behaviour list: it took away the list a new data
// store gets before the data store's first section, so the model was never registered and no client could open the
// vault. Served by this server, such a data store gets the list back at the start and is a vault of the model at
// once; a data store that has its list keeps it as it is.
TEST_F(VaultEnvironmentTest, AnOlderServersOwnDataStoreGetsItsBehaviourListBackAtTheStart) {
  const std::u16string list =
      std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\Older\\RegisterBehaviors";
  {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server)));
    ASSERT_NO_FATAL_FAILURE(CreateModelDataStore(server.Get(), root_.path() + "/Older", u"Older"));
    // What the older server did to the data store it made for itself.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, list.c_str()));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, list.c_str());
    HKEY gone = nullptr;
    ASSERT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &gone));
    ComPtr<IDispatch> found, opened, metaStore;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Older").Get(), &found));
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ComPtr<DKSSection> section;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ASSERT_EQ(S_OK, section->Commit());
  }
  std::string output;
  ASSERT_EQ(2, Client({"environment", "Older"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("environment: 0x80041005")) << output;  // KSOM_E_CLASSNOTREGISTERED
  EXPECT_EQ(0, server_->EndWith(SIGTERM)) << server_->Log();
  server_.reset();
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the start that gives the list back" : "a later start");
    VaultServerProcess older("Older", root_.path() + "/Older");
    ASSERT_TRUE(older.Started()) << older.Log();
    EXPECT_EQ(first, older.Log().find("had no behaviour list (an older server's): given back") != std::string::npos)
        << older.Log();
    ASSERT_EQ(0, Client({"environment", "Older"}, &output)) << output << older.Log();
    EXPECT_NE(std::string::npos, output.find("collections=0x00000000\n")) << output;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &key));
    for (const char16_t* behaviour : {u"KSEDMRegister", u"Frontcue.Register"}) {
      EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, behaviour, nullptr, nullptr, nullptr, nullptr))
          << WideToUtf8(behaviour);
    }
    RegCloseKey(key);
    EXPECT_EQ(0, older.EndWith(SIGTERM)) << older.Log();
  }
}

}  // namespace
