// A client process reaches the folder tree of a vault through a repository that the vault server program serves:
// the repository hands out the vault's root folder (made for a vault that has none), the client makes a sub-folder
// in it through the repository and lists it; the work commits, so that a second client finds it. A client finds what
// it made by path and by ID and purges a document; a second client finds the committed state. A client makes a
// document in the root folder, and a second client finds it there.
// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "ClientAsAccount.h"
#include "KsProductRoot.h"
#include "VaultServerProcess.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

constexpr char16_t kVaultSchema[] = u"{C4800780-716F-11D1-B47B-000000000000}";
// The vault server's class, as its registration names it.
constexpr CLSID kLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class VaultFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    // An account of the state root's directory (a user's own context is opened only for a known account): the
    // runner's own, or a test account the clients run as when the runner is root.
    std::string accounts = CvWithTestAccountIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n");
    if (getuid() != 0) {
      accounts += "user:runner:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + ":Runner:x\n";
      accounts += "group:runner:" + std::to_string(getgid()) + ":\n";
    }
    std::ofstream(root_.path() + "/accounts") << accounts;
    ASSERT_EQ(0, chmod(root_.path().c_str(), 0711));  // passable by every account, as an installation lays it out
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
  // The client as an account the directory knows: the runner itself, or alice when the runner is root (root's child
  // drops to her before the exec).
  int KnownClient(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    if (getuid() != 0) return RunCommandOutput(VAULTSVC_CLIENT, std::move(arguments), output);
    return RunClientAs(CvTestAccountId(0), std::move(arguments), output);
  }
  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> server_;
  bool initialized_ = false;
};

TEST_F(VaultFolderTest, AClientMakesASubFolderOfTheRootFolderAndListsIt) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, Client({"folders", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("made=New Folder\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\n")) << output;
  EXPECT_NE(std::string::npos, output.find("has=1\n")) << output;
  // The first client's work was committed: the second finds the same root folder and its first sub-folder.
  const size_t root = output.find("root=");
  ASSERT_NE(std::string::npos, root) << output;
  const std::string rootLine = output.substr(root, output.find('\n', root) - root);
  ASSERT_EQ(0, Client({"folders", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find(rootLine + "\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=2\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("made=New Folder\n")) << output;  // the name was taken
}

// The document model cannot build documents yet, so each client files an object of the document class itself
// (through a section of the data store) and the repository purges it; the folders are the repository's own.
TEST_F(VaultFolderTest, AClientFindsWhatItMadeByPathAndIdAndPurgesADocument) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, Client({"find", "Tree", "One"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("made=New Folder\npath=\\New Folder\nsame=1\nbyid=New Folder\n"))
      << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\ndocuments=1\npurge=0x00000000\nafter=0x80041002\n"
                                           "documents=0\n"))
      << output;
  // The purge and the folder were committed: the second client no longer finds the first one's document, and
  // its new folder is the root folder's second.
  ASSERT_EQ(0, Client({"find", "Tree", "Two", "One"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("gone=0x80041002\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("made=New Folder\n")) << output;
  EXPECT_NE(std::string::npos, output.find("same=1\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=2\ndocuments=1\npurge=0x00000000\n")) << output;
}

// Documents are made in the user's own context, which the server opens for an account its directory knows.
TEST_F(VaultFolderTest, AClientMakesADocumentInAFolderAndASecondFindsIt) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"documents", "Tree", "make"}, &output)) << output;
  // Named after its type, in the fixed workflow's first status (Under Change).
  EXPECT_NE(std::string::npos, output.find("document=Drawing\nstatus=16\ndocuments=1\nhas=1\n")) << output;
  ASSERT_EQ(0, KnownClient({"documents", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("documents=1\nhas=1\n")) << output;
}

// Through the server, a client copies a folder beside itself (the copy's name made unique), deletes the copy and
// purges it for good; only the original stays, after commit as well.
TEST_F(VaultFolderTest, AClientCopiesAFolderThenDeletesAndPurgesTheCopy) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, Client({"foldercopy", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("copy=Plans (")) << output;
  EXPECT_NE(std::string::npos, output.find("kept=0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("purge=0x00000000\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folders=1\n")) << output;
  ASSERT_EQ(0, Client({"folders", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("folders=2\n")) << output;  // Plans and the new folder
}

// A client runs a transition with a condition on a document it made: refused while the document does not meet the
// condition (the document stays in Draft), run once the client gave it what the condition asks for.
TEST_F(VaultFolderTest, AClientRunsATransitionWhoseConditionItsDocumentMeets) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Tree"));
  std::string output;
  ASSERT_EQ(0, KnownClient({"conditional", "Tree"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("offered=0\nrefused=0x800420E2\nsubmitted=0x00000000\nstate=Review\n"))
      << output;
}

}  // namespace
