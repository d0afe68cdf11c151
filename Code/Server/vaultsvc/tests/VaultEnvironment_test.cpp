// A client process reaches the vault environment through a repository that the vault server program serves: the
// vault's meta store makes the environment in the server, bound to the vault, and the client calls it across the
// process: its version counter, its workflow texts, its errors and the creation of a document type.
// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "KsProductRoot.h"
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

constexpr char16_t kVaultSchema[] = u"{C4800780-716F-11D1-B47B-000000000000}";
// The vault server's class, as its registration names it.
constexpr CLSID kLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class VaultEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    std::string output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                       VAULTSVC_USERDB_MODULE}, &output)) << output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
    server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
    ASSERT_TRUE(server_->Started()) << server_->Log();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    initialized_ = true;
  }
  void TearDown() override {
    if (initialized_) CoUninitialize();
  }
  // A data store made through the server, with the document model's schema registered into its vault (only the
  // model's registration: a client's behaviour of its own is not served here) and stamped with this server's
  // schema version.
  void CreateVault(const char16_t* name) {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server)));
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/" + name;
    ASSERT_EQ(S_OK, server->CreateDataStore(BStr(name).Get(), BStr(folder + u"/streams").Get(),
                                            BStr(folder + u"/data").Get(), BStr(u"").Get()));
    HKEY behaviours = nullptr;
    const std::u16string path =
        std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + name + u"\\RegisterBehaviors";
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &behaviours));
    RegDeleteValueW(behaviours, u"Frontcue.Register");
    RegCloseKey(behaviours);
    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(name).Get(), &found));
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
    ASSERT_EQ(S_OK, store->SetDataVersion(BStr(kVaultSchema).Get(), 180));
    // The vault's schema is registered when its meta store is first made; made here, in a section of its own.
    ComPtr<IDispatch> opened;
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ComPtr<DKSSection> section;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
    ComPtr<IDispatch> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ASSERT_EQ(S_OK, section->Commit());
  }
  int Client(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    return RunCommandOutput(VAULTSVC_CLIENT, std::move(arguments), output);
  }
  // The number of document types the client counted after it created one, or -1 when the creation failed.
  static long TypesAfterCreation(const std::string& output) {
    const std::string made = "newtype=0x00000000 types=";
    const size_t at = output.find(made);
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + made.size(), nullptr, 10);
  }
  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> server_;
  bool initialized_ = false;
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

// The server's own data store is made without the model's registration: its meta store names no environment.
TEST_F(VaultEnvironmentTest, AVaultWithoutTheModelsRegistrationHasNoEnvironment) {
  std::string output;
  ASSERT_EQ(0, Client({"setversion", WideToUtf8(kVaultSchema), "180"}, &output)) << output;
  EXPECT_EQ(2, Client({"environment", "Main"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("environment: 0x80041005")) << output;  // KSOM_E_CLASSNOTREGISTERED
}

}  // namespace
