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
