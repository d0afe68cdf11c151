// A client on another computer: the vault server runs on a second state root (its own registry, accounts and
// certificate) and listens with TLS on a loopback address; a client of this computer logs on as an account of that
// computer, creates KSLocalServer there, gets the default data store, opens a section and reads its root object; it
// opens the vault through the repository, creates a document there and reads it back. A client that cannot log on
// gets E_ACCESSDENIED and no object.
#include "RemoteVaultComputer.h"

#include <objsrv/KsomCore.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr char kPassword[] = "wonder land";

// alice's own ID is chosen at run time among those no account of the machine holds.
std::string Accounts() {
  return CvWithTestAccountIds(std::string("user:alice:{0}:{0}:Alice:")) + CvTestPasswordHash(kPassword) +
         CvWithTestAccountIds(std::string("\ngroup:alice:{0}:\ngroup:users:100:alice\n"));
}

class VaultRemoteComputerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    // The client knows the object layer's interfaces (their proxies) from its own registration.
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
    ASSERT_TRUE(computer_.ok()) << computer_.Log();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    joined_ = true;
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
  }

  // KSLocalServer on VaultB for user with password (no identity when user is null).
  HRESULT Activate(const char16_t* user, const std::u16string& password, ComPtr<DKSServer>& server) {
    return ActivateClass(CLSID_KSLocalServer, IID_DKSServer, user, password, reinterpret_cast<void**>(&server));
  }
  HRESULT ActivateClass(REFCLSID cls, REFIID iid, const char16_t* user, const std::u16string& password,
                        void** out) {
    return RemoteVaultComputer::Activate(cls, iid, user, password, out);
  }

  CvTempStateRoot client_;
  RemoteVaultComputer computer_{client_.path(), Accounts()};
  bool joined_ = false;
};

TEST_F(VaultRemoteComputerTest, AClientLoggedOnToTheOtherComputerReadsTheRootObjectOfItsDefaultDataStore) {
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, Activate(u"alice", u"wonder land", server));
  ASSERT_TRUE(server);
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
  ComPtr<IDispatch> opened;
  ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
  ComPtr<DKSSection> section;
  ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
  ComPtr<IDispatch> rootFace;
  ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
  ComPtr<DKSObject> root;
  ASSERT_EQ(S_OK, rootFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&root)));
  BStr id;
  ASSERT_EQ(S_OK, root->GetIDText(&id));
  EXPECT_GT(SysStringLen(id.Get()), 0u);
}

// The same over the repository: a client logged on to the other computer opens its vault, runs there as the same
// account as a section it opens itself, closes, reopens and closes again.
TEST_F(VaultRemoteComputerTest, AClientLoggedOnToTheOtherComputerOpensItsVaultThroughTheRepository) {
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, Activate(u"alice", u"wonder land", server));
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
  BStr direct;  // the account a section the client opens itself runs as
  {
    ComPtr<IDispatch> opened;
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ComPtr<DKSSection> section;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
    ASSERT_EQ(S_OK, section->get_User(&direct));
  }
  ComPtr<IKSDocumentRepository31> repository;
  ASSERT_EQ(S_OK, ActivateClass(CLSID_KSDocumentRepository, IID_IKSDocumentRepository31, u"alice", u"wonder land",
                                reinterpret_cast<void**>(&repository)));
  ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Main").Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                                             nullptr, 2, nullptr));
  BStr user;
  ASSERT_EQ(S_OK, repository->get_User(&user));
  EXPECT_EQ(std::u16string(direct.View()), std::u16string(user.View()));
  EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  EXPECT_EQ(S_OK, repository->ReOpen(VARIANT_FALSE));
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(S_OK, repository->get_IsOpen(&open));
  EXPECT_EQ(VARIANT_TRUE, open);
  EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
}

// Over TLS with the document model: a client logged on to the other computer opens its vault through the
// repository, makes a document type and a document of it in the root folder, commits, and after reopening finds
// the document by its path and reads it by its ID.
TEST_F(VaultRemoteComputerTest, AClientLoggedOnToTheOtherComputerCreatesAndReadsADocument) {
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, Activate(u"alice", u"wonder land", server));
  ASSERT_TRUE(computer_.MakeModelDataStore(server.Get(), u"Model", "alice"));
  ComPtr<IKSDocumentRepository31> repository;
  ASSERT_EQ(S_OK, ActivateClass(CLSID_KSDocumentRepository, IID_IKSDocumentRepository31, u"alice", u"wonder land",
                                reinterpret_cast<void**>(&repository)));
  ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Model").Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                                             nullptr, 2, nullptr));
  // The configuration first: a document type, committed with the new vault's root folder.
  BStr typeId, name, id;
  {
    ComPtr<IDispatch> environmentFace, type, rootFace;
    ASSERT_EQ(S_OK, repository->get_Environment(&environmentFace));
    ComPtr<IKSEDMEnvironment16> environment;
    ASSERT_EQ(S_OK, environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment)));
    ASSERT_EQ(S_OK, environment->NewDocumentType(BStr(u"Drawing").Get(), &type));
    ComPtr<IKSDocumentType> typed;
    ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSDocumentType, reinterpret_cast<void**>(&typed)));
    ASSERT_EQ(S_OK, typed->get_ID(&typeId));
    ASSERT_EQ(S_OK, repository->get_Root(&rootFace));
  }  // the model objects hold the vault's transaction: they go before the close commits it
  ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  // A document is made in the account's own work.
  ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Model").Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_TRUE,
                                             nullptr, 2, nullptr));
  {
    ComPtr<IDispatch> environmentFace, type, rootFace;
    ASSERT_EQ(S_OK, repository->get_Environment(&environmentFace));
    ComPtr<IKSEDMEnvironment16> environment;
    ASSERT_EQ(S_OK, environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment)));
    ASSERT_EQ(S_OK, environment->GetDocumentTypeByID(typeId.Get(), &type));
    ASSERT_EQ(S_OK, repository->get_Root(&rootFace));
    ComPtr<IKSFolder> root;
    ASSERT_EQ(S_OK, rootFace->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root)));
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, root->NewDocument(type.Get(), nullptr, &document));
    ASSERT_EQ(S_OK, document->get_DisplayName(&name));
    ASSERT_EQ(S_OK, document->get_ID(&id));
    EXPECT_GT(name.Length(), 0u);
  }
  ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  ASSERT_EQ(S_OK, repository->ReOpen(VARIANT_FALSE));
  BStr byPath;
  ASSERT_EQ(S_OK, repository->PathToID(BStr(u"\\" + std::u16string(name.View())).Get(), &byPath));
  EXPECT_EQ(std::u16string(id.View()), std::u16string(byPath.View()));
  {
    ComPtr<IDispatch> opened;
    ASSERT_EQ(S_OK, repository->GetFSObject(id.Get(), &opened));
    ComPtr<IKSFSObject> document;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&document)));
    BStr read;
    ASSERT_EQ(S_OK, document->get_DisplayName(&read));
    EXPECT_EQ(std::u16string(name.View()), std::u16string(read.View()));
    VARIANT_BOOL folder = VARIANT_TRUE;
    ASSERT_EQ(S_OK, document->get_IsFolder(&folder));
    EXPECT_EQ(VARIANT_FALSE, folder);
  }
  EXPECT_EQ(S_OK, repository->CloseRepository(VARIANT_FALSE));
}

TEST_F(VaultRemoteComputerTest, AClientThatCannotLogOnGetsNoObject) {
  struct Case {
    const char* name;
    const char16_t* user;
    std::u16string password;
  } cases[] = {
      {"a wrong password", u"alice", u"looking glass"},
      {"an account the computer does not have", u"mallory", u"wonder land"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<DKSServer> server;
    EXPECT_EQ(E_ACCESSDENIED, Activate(c.user, c.password, server));
    EXPECT_FALSE(server);
    // The repository, the class a client opens vaults with, no more than the object layer's server.
    ComPtr<IKSDocumentRepository31> repository;
    EXPECT_EQ(E_ACCESSDENIED, ActivateClass(CLSID_KSDocumentRepository, IID_IKSDocumentRepository31, c.user,
                                            c.password, reinterpret_cast<void**>(&repository)));
    EXPECT_FALSE(repository);
  }
}

}  // namespace
