// The vault settings a repository reads and writes on the vault's root object: every account that opened the vault
// reads them; only an account holding the vault's administration right (the right to change the root object's
// security descriptor) writes them. alice administers the vault here, bob may only view and edit.
#include "CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "EdmModelTest.h"
#include "KsEdmCodes.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomObjectFaces.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

class EdmRepositorySettingsTest : public EdmAccountsTest<EdmModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(SecureRoot(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
  }
  // A repository bound to a section that uid opened (its own identity kept by the section).
  ComPtr<CKSDocumentRepository> RepositoryOf(uid_t uid, ComPtr<IKSSection>& section) {
    section = SectionOf(uid);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section) EXPECT_EQ(S_OK, repository->InitializeSection(section.Get()));
    return repository;
  }
};

TEST_F(EdmRepositorySettingsTest, TheAdministratorWritesSettingsEveryoneReadsThemAndOthersAreRefused) {
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
    VARIANT_BOOL on = VARIANT_TRUE;
    BStr text;
    // Never written: FALSE and "".
    ASSERT_EQ(S_OK, alice->get_CheckCredentials(&on)) << Text();
    EXPECT_EQ(VARIANT_FALSE, on);
    ASSERT_EQ(S_OK, alice->get_WebAccessLocationName(&text)) << Text();
    EXPECT_EQ(u"", std::u16string(text.View()));
    // Any non-zero value is stored as VARIANT_TRUE.
    ASSERT_EQ(S_OK, alice->put_APWFEnabled(1)) << Text();
    ASSERT_EQ(S_OK, alice->get_APWFEnabled(&on));
    EXPECT_EQ(VARIANT_TRUE, on);
    ASSERT_EQ(S_OK, alice->put_CheckCredentials(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, alice->put_WebAccessLocationName(BStr(u"Hall B").Get())) << Text();
    ASSERT_EQ(S_OK, alice->get_RequireChangeThroughSubWP(&on)) << Text();
    EXPECT_EQ(VARIANT_FALSE, on);
    ASSERT_EQ(S_OK, alice->put_RequireChangeThroughSubWP(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
  VARIANT_BOOL on = VARIANT_FALSE;
  BStr text;
  ASSERT_EQ(S_OK, bob->get_CheckCredentials(&on)) << Text();
  EXPECT_EQ(VARIANT_TRUE, on);
  ASSERT_EQ(S_OK, bob->get_WebAccessLocationName(&text)) << Text();
  EXPECT_EQ(u"Hall B", std::u16string(text.View()));
  ASSERT_EQ(S_OK, bob->get_RequireChangeThroughSubWP(&on)) << Text();
  EXPECT_EQ(VARIANT_TRUE, on);
  const struct Case {
    const char* name;
    std::function<HRESULT()> write;
  } writes[] = {
      {"CheckCredentials", [&] { return bob->put_CheckCredentials(VARIANT_FALSE); }},
      {"UseESignOnTransitions", [&] { return bob->put_UseESignOnTransitions(VARIANT_FALSE); }},
      {"DisableWorkAreas", [&] { return bob->put_DisableWorkAreas(VARIANT_TRUE); }},
      {"RequireChangeThroughSubWP", [&] { return bob->put_RequireChangeThroughSubWP(VARIANT_FALSE); }},
      {"WebAccessLocationName", [&] { return bob->put_WebAccessLocationName(BStr(u"Elsewhere").Get()); }},
      {"SolluxAddressForPublisher", [&] { return bob->put_SolluxAddressForPublisher(BStr(u"x").Get()); }},
  };
  for (const Case& c : writes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(E_ACCESSDENIED, c.write());
  }
  ASSERT_EQ(S_OK, bob->get_CheckCredentials(&on));
  EXPECT_EQ(VARIANT_TRUE, on);
}

// The vault's display name: free among the vaults of the server's data stores (those named "_..." aside), changed
// by the administrator only, and a change of case alone is no rename.
TEST_F(EdmRepositorySettingsTest, RenamingTheVaultNeedsTheAdministratorAndAFreeName) {
  ASSERT_EQ(S_OK, store_->SetDataVersion(kKsDocumentModelComponent, kVaultSchemaVersion)) << Text();
  for (const char16_t* store : {u"Other", u"_Hidden"}) {
    ASSERT_EQ(S_OK, CreateDataStore(store)) << Text();
    KsTestDeleteRegistryTree(KsTestDataStoreKeyPath(store) + u"\\RegisterBehaviors");
    ComPtr<IKSDataStore> other;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(store).Get(), &other)) << Text();
    // Vaults of this server's schema: the server lists them among its data stores.
    ASSERT_EQ(S_OK, other->SetDataVersion(kKsDocumentModelComponent, kVaultSchemaVersion)) << Text();
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, other.Get())) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->PutDisplayName(BStr(store[0] == u'_' ? u"Hidden" : u"Archive").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
    EXPECT_EQ(E_ACCESSDENIED, bob->put_DisplayName(BStr(u"Plans").Get()));
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  EXPECT_EQ(KSEDM_E_SECTIONWITHDISPLAYNAMEEXISTS, alice->put_DisplayName(BStr(u"archive").Get()));
  const std::u16string clash = EdmDescription(alice->Error());
  EXPECT_NE(std::u16string::npos, clash.find(u"Other")) << WideToUtf8(clash);
  // The failed rename discarded the section's changes: a new section renames.
  section.Reset();
  alice.Reset();
  alice = RepositoryOf(kTestAlice, section);
  EXPECT_EQ(S_OK, alice->put_DisplayName(BStr(u"Hidden").Get())) << Text();
  EXPECT_EQ(S_OK, alice->put_DisplayName(BStr(u"hidden").Get())) << Text();
  BStr name;
  ASSERT_EQ(S_OK, alice->get_DisplayName(&name));
  EXPECT_EQ(u"Hidden", std::u16string(name.View()));
}

// Each open gives the user's own context the user's current full name (written in a privileged section of its own).
TEST_F(EdmRepositorySettingsTest, OpeningInTheUsersContextBringsItsDisplayNameToTheFullName) {
  const auto openAsAlice = [&](long userMode, ComPtr<IKSSection>& section) {
    return KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, userMode, nullptr, 2, nullptr, &section);
    });
  };
  BStr fullName, idText;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, openAsAlice(1, section)) << Text();
    ComPtr<IKSContext> own;
    ASSERT_EQ(S_OK, section->get_Context(&own)) << Text();
    ASSERT_EQ(S_OK, own->get_ID(&idText));
    ComPtr<IKSSecurityContext3> security;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSSecurityContext3, reinterpret_cast<void**>(&security)));
    BStr account;
    ASSERT_EQ(S_OK, own->get_Name(&account));
    ASSERT_EQ(S_OK, security->GetFullUserName(account.Get(), &fullName)) << Text();
    ASSERT_NE(u"Somebody Else", std::u16string(fullName.View()));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // The directory's name changed since: the stored display name is another.
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    GUID id{};
    ASSERT_EQ(S_OK, section->IdFromString(idText.Get(), &id));
    ComPtr<IKSObject> context;
    ASSERT_EQ(S_OK, section->OpenObject(id, &context)) << Text();
    ASSERT_EQ(S_OK, context->PutDisplayName(BStr(u"Somebody Else").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  const auto shownName = [&] {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, openAsAlice(1, section)) << Text();
    ComPtr<IKSContext> own;
    EXPECT_EQ(S_OK, section->get_Context(&own));
    BStr name;
    if (own) EXPECT_EQ(S_OK, own->get_DisplayName(&name));
    return std::u16string(name.View());
  };
  ASSERT_EQ(u"Somebody Else", shownName());
  // At the vault's level nothing is read or written.
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> repository = RepositoryOf(kTestAlice, section);
    EXPECT_EQ(S_OK, repository->RefreshCurrentUserName()) << Text();
  }
  EXPECT_EQ(u"Somebody Else", shownName());
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, openAsAlice(1, section)) << Text();
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository->InitializeSection(section.Get()));
    EXPECT_EQ(S_OK, repository->RefreshCurrentUserName()) << Text();
  }
  EXPECT_EQ(std::u16string(fullName.View()), shownName());
}

// A purge removes a document for good: only the administrator may, and only documents are purged.
TEST_F(EdmRepositorySettingsTest, OnlyTheAdministratorPurgesAndOnlyDocuments) {
  BStr folderId, documentId;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    GUID folderClass{}, documentClass{};
    ASSERT_EQ(S_OK, PersistentOf(folderClass_.Get())->GetID(&folderClass));
    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())->GetID(&documentClass));
    ComPtr<IKSObject> folder, document;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(folderClass, 0, &folder)) << Text();
    ASSERT_EQ(S_OK, extended->CreateObjectEx(documentClass, 0, &document)) << Text();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder->GetIDText(&folderId));
    ASSERT_EQ(S_OK, document->GetIDText(&documentId));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
    EXPECT_EQ(E_ACCESSDENIED, bob->PurgeDocumentWithID(documentId.Get()));
  }
  ComPtr<IKSSection> section;
  ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
  EXPECT_EQ(KSEDM_E_NOTADOCUMENTID, alice->PurgeDocumentWithID(folderId.Get()));
  EXPECT_EQ(E_INVALIDARG, alice->PurgeDocumentWithID(nullptr));
  ASSERT_EQ(S_OK, alice->PurgeDocumentWithID(documentId.Get())) << Text();
  GUID id{};
  ASSERT_EQ(S_OK, section->IdFromString(documentId.Get(), &id));
  ComPtr<IKSObject> gone;
  EXPECT_TRUE(FAILED(section->OpenObject(id, &gone)));
}

TEST_F(EdmRepositorySettingsTest, AClosedRepositoryHasNoSettings) {
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->get_CheckCredentials(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->put_CheckCredentials(VARIANT_TRUE));
  EXPECT_EQ(E_POINTER, repository->get_CheckCredentials(nullptr));
  on = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->get_RequireChangeThroughSubWP(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->put_RequireChangeThroughSubWP(VARIANT_TRUE));
}

}  // namespace
