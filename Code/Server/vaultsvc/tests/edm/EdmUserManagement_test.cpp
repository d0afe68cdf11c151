// The vault's local groups and their members as the repository's user management lists them, on the accounts of
// the test's state root (never the machine's): groups found by their prefix (case counting), members with their
// account and full names, the prefix kept in the server's settings and written only by the vault's administrator,
// and a computer in no domain finding no domain controller.
#include "AccountsTestSupport.h"
#include "repository/CKSDocumentRepository.h"
#include "DescriptorTestSupport.h"
#include "EdmModelTest.h"
#include "environment/KsAccountDomains.h"
#include "KsProductRoot.h"

#include <Base/StateRoot.h>
#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>
#include <vaultsvc/KsEnvironment.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kDcNotFound = 2453;

std::vector<std::u16string> Texts(const VARIANT& list) {
  std::vector<std::u16string> texts;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, list.vt);
  if (list.vt != (VT_ARRAY | VT_BSTR)) return texts;
  LONG upper = -1;
  SafeArrayGetUBound(list.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(list.parray, &i, &text));
    texts.emplace_back(text ? text : u"");
    SysFreeString(text);
  }
  return texts;
}

std::vector<std::vector<std::u16string>> Rows(const VARIANT& table) {
  std::vector<std::vector<std::u16string>> rows;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, table.vt);
  if (table.vt != (VT_ARRAY | VT_BSTR)) return rows;
  EXPECT_EQ(2u, SafeArrayGetDim(table.parray));
  LONG upper = -1;
  SafeArrayGetUBound(table.parray, 1, &upper);
  for (LONG row = 0; row <= upper; ++row) {
    std::vector<std::u16string> columns;
    for (LONG column = 0; column < 3; ++column) {
      LONG at[2] = {row, column};
      BSTR text = nullptr;
      EXPECT_EQ(S_OK, SafeArrayGetElement(table.parray, at, &text));
      columns.emplace_back(text ? text : u"");
      SysFreeString(text);
    }
    rows.push_back(columns);
  }
  return rows;
}

std::u16string ComputerName() {
  char16_t buffer[256] = {};
  DWORD size = 256;
  EXPECT_TRUE(GetComputerNameW(buffer, &size));
  return buffer;
}

class EdmUserManagement : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    // The vault's groups beside the accounts' own: carol has no full name, "kvaultLower" differs only in case.
    std::ofstream(StateRoot() + "/accounts", std::ios::app)
        << KsTestIds("user:carol:{2}:{2}::x\ngroup:carol:{2}:\n"
                     "group:KVaultReaders:{4}:bob,alice,carol\ngroup:KVaultAdmins:{3}:alice\n"
                     "group:kvaultLower:{5}:bob\ngroup:Outsiders:{6}:bob\n");
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    // The server's settings key, as the vault server makes it when it starts.
    HKEY key = nullptr;
    const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegCloseKey(key);
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
    // alice administers the vault; bob may view and edit.
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    EdmModelTest::TearDown();
  }
  // The user management of a repository bound to a section that uid opened.
  ComPtr<IKSUserManagement> UserManagementOf(uid_t uid) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    })) << Text();
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section) {
      EXPECT_EQ(S_OK, repository->InitializeSection(section.Get()));
    }
    ComPtr<IKSUserManagement> management;
    EXPECT_EQ(S_OK, repository->QueryInterface(IID_IKSUserManagement, reinterpret_cast<void**>(&management)));
    return management;
  }

  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

TEST_F(EdmUserManagement, ListsTheGroupsOfThePrefixAndTheirMembers) {
  ComPtr<IKSUserManagement> management = UserManagementOf(kTestAlice);
  ASSERT_TRUE(management);
  VariantValue groups;
  // No prefix stored yet: neither listing can say which groups are the vault's.
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, management->LocalGroups(groups.Ptr()));
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, management->LocalGroupMembers(BStr(u"Readers").Get(), groups.Ptr()));
  EXPECT_EQ(S_OK, management->put_LocalGroupPrefix(nullptr)) << Text();  // deleting what is not there
  ASSERT_EQ(S_OK, management->put_LocalGroupPrefix(BStr(u"KVault").Get())) << Text();
  BStr prefix;
  ASSERT_EQ(S_OK, management->get_LocalGroupPrefix(&prefix));
  EXPECT_EQ(u"KVault", std::u16string(prefix.View()));

  // Case counts: "kvaultLower" is not one of them; the order is the computer's.
  ASSERT_EQ(S_OK, management->LocalGroups(groups.Ptr())) << Text();
  EXPECT_EQ((std::vector<std::u16string>{u"Admins", u"Readers"}), Texts(groups.Get()));

  VariantValue members;
  ASSERT_EQ(S_OK, management->LocalGroupMembers(BStr(u"Readers").Get(), members.Ptr())) << Text();
  const std::u16string computer = ComputerName();
  const std::vector<std::vector<std::u16string>> expected = {
      {computer + u"\\alice", u"alice", u"Alice"},
      {computer + u"\\bob", u"bob", u"Bob"},
      {computer + u"\\carol", u"carol", u""},
  };
  EXPECT_EQ(expected, Rows(members.Get()));

  // A group that is not there fails as the computer reports it; a null name is refused.
  EXPECT_EQ(HRESULT_FROM_WIN32(2220), management->LocalGroupMembers(BStr(u"Nobody").Get(), members.Ptr()));
  EXPECT_EQ(E_INVALIDARG, management->LocalGroupMembers(nullptr, members.Ptr()));
  EXPECT_EQ(E_POINTER, management->LocalGroups(nullptr));

  // An empty prefix keeps every group's name as it is.
  ASSERT_EQ(S_OK, management->put_LocalGroupPrefix(BStr(u"").Get())) << Text();
  ASSERT_EQ(S_OK, management->LocalGroups(groups.Ptr())) << Text();
  const std::vector<std::u16string> all = Texts(groups.Get());
  EXPECT_NE(all.end(), std::find(all.begin(), all.end(), u"kvaultLower"));
  EXPECT_NE(all.end(), std::find(all.begin(), all.end(), u"Outsiders"));
}

TEST_F(EdmUserManagement, OnlyTheVaultsAdministratorChangesThePrefix) {
  ComPtr<IKSUserManagement> alice = UserManagementOf(kTestAlice);
  ASSERT_TRUE(alice);
  ASSERT_EQ(S_OK, alice->put_LocalGroupPrefix(BStr(u"KVault").Get())) << Text();
  ComPtr<IKSUserManagement> bob = UserManagementOf(kTestBob);
  ASSERT_TRUE(bob);
  EXPECT_EQ(E_ACCESSDENIED, bob->put_LocalGroupPrefix(BStr(u"Out").Get()));
  EXPECT_EQ(E_ACCESSDENIED, bob->put_LocalGroupPrefix(nullptr));
  BStr prefix;
  ASSERT_EQ(S_OK, bob->get_LocalGroupPrefix(&prefix));  // reading is everyone's
  EXPECT_EQ(u"KVault", std::u16string(prefix.View()));
}

TEST_F(EdmUserManagement, IsOnePartOfTheRepositoryWhileHeld) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, repository->InitializeSection(section.Get()));
  const LONG baseline = repository->RefCount();
  {
    ComPtr<IKSUserManagement> first, second;
    ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSUserManagement, reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSUserManagement, reinterpret_cast<void**>(&second)));
    EXPECT_EQ(first.Get(), second.Get());
    // Its identity is the repository's.
    ComPtr<IUnknown> identity, repositoryIdentity;
    ASSERT_EQ(S_OK, first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    ASSERT_EQ(S_OK, repository->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&repositoryIdentity)));
    EXPECT_EQ(repositoryIdentity.Get(), identity.Get());
    ComPtr<IKSDocumentRepository> back;
    EXPECT_EQ(S_OK, first->QueryInterface(IID_IKSDocumentRepository, reinterpret_cast<void**>(&back)));
  }
  // Released, it holds nothing of the repository any more.
  EXPECT_EQ(baseline, repository->RefCount());
}

TEST(EdmAccountDomains, AComputerInNoDomainFindsNoController) {
  CvTempStateRoot root;  // the computer's domain settings are read from a registry of the test's own
  for (const char16_t* domain : {u"ELSEWHERE", static_cast<const char16_t*>(nullptr)}) {
    std::u16string controller = u"stale";
    EXPECT_EQ(kDcNotFound, edm::KsGetDomainControllerName(nullptr, domain, &controller, false));
    EXPECT_TRUE(controller.empty());
  }
}

}  // namespace
