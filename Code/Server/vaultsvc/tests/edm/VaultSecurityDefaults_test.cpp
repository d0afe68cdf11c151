// A vault's security as it comes, over the object layer and the model in one process, with the test's account as
// the vault's administrator (the server's own account, or LocalSystem) and alice and bob as plain accounts: the
// descriptors a new vault starts with and those a vault made before gets where it has none; what an account makes
// is its own, with the rest of its folder's rights; changing security, renaming, moving and taking out need their
// rights, each account refused where it holds them not.
#include "document/CKSDocument.h"
#include "folder/CKSFolder.h"
#include "registration/KsVaultSecurityDefaults.h"
#include "EdmAccountsTest.h"
#include "EdmTestClassObjects.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <objsrv/KsomObjectFaces.h>

#include <functional>
#include <vector>
#include <map>
#include <string>

namespace {

using edm::CKSDocument;
using edm::CKSFolder;

constexpr DWORD kView = kKsRightView, kAdd = kKsRightCreate, kAll = kKsRightsAll;

GUID IdOf(IKSObject* object) {
  GUID id{};
  EXPECT_EQ(S_OK, object->GetID(&id));
  return id;
}

class VaultSecurityDefaults : public EdmAccountsTest<DocumentModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    rootId_ = IdOf(root.Get());
    rootFolderId_ = IdOf(rootFolder_.Get());
    ComPtr<IKSObject> store = MetaStoreObject();
    metaStoreId_ = IdOf(store.Get());
    // A configuration object below the environment: its class of documents.
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &cls)) << Text();
    ComPtr<IKSObject> classObject = EdmTestPersistentOf(cls.Get());
    ASSERT_TRUE(classObject);
    documentClassId_ = IdOf(classObject.Get());
    // The object layer wraps folders and documents in the model's objects; the root context is no work package's.
    ASSERT_NO_FATAL_FAILURE(EdmTestServeClass(&CKSFolder::CreateClassInstance, kKsFolderClassId, cookies_));
    ASSERT_NO_FATAL_FAILURE(EdmTestServeClass(&CKSDocument::CreateClassInstance, kKsDocumentClassId, cookies_));
    ASSERT_EQ(S_OK, section_->put_RootContextHostProgID(BStr(u"").Get())) << Text();
    ASSERT_NO_FATAL_FAILURE(EndSection());
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    EdmAccountsTest::TearDown();
  }
  ComPtr<IKSObject> MetaStoreObject() {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    return metaStore ? EdmTestPersistentOf(metaStore.Get()) : nullptr;
  }

  // A section of uid's own, and the object of id in it.
  static ComPtr<IKSObject> In(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    return object;
  }
  // uid's rights on the object of id (the rights of the vault's mask only: an owner's reading right left out).
  DWORD RightsOf(uid_t uid, REFGUID id) {
    ComPtr<IKSSection> section = uid == kAdministrator ? OwnSection() : SectionOf(uid);
    ComPtr<IKSObject> object = section ? In(section.Get(), id) : nullptr;
    ComPtr<IKSObjectSecurity> security;
    LONG mask = 0;
    if (object && SUCCEEDED(object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)))) {
      EXPECT_EQ(S_OK, security->GetObjectAccessMask(&mask)) << Text();
    }
    return static_cast<DWORD>(mask) & kAll;
  }
  ComPtr<IKSSection> OwnSection() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    return section;
  }
  // Runs call as uid (the test's own account for kAdministrator) in a section of its own, committed when it succeeds.
  HRESULT As(uid_t uid, const std::function<HRESULT(IKSSection*)>& call) {
    ComPtr<IKSSection> section = uid == kAdministrator ? OwnSection() : SectionOf(uid);
    if (!section) return E_UNEXPECTED;
    HRESULT hr = uid == kAdministrator ? call(section.Get()) : KsTestCallAs(uid, [&] { return call(section.Get()); });
    if (SUCCEEDED(hr)) hr = section->Commit();
    return hr;
  }
  // The own descriptor of the object of id becomes sddl ("" for none), as the test's account writes it.
  void Secure(REFGUID id, const std::u16string& sddl) {
    ASSERT_EQ(S_OK, As(kAdministrator, [&](IKSSection* section) { return PutOwn(In(section, id).Get(), sddl); }))
        << Text();
  }
  static HRESULT PutOwn(IKSObject* object, const std::u16string& sddl) {
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = object ? object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)) : E_POINTER;
    if (FAILED(hr)) return hr;
    VariantValue value;
    value.Ptr()->vt = VT_NULL;
    if (!sddl.empty()) value = KsTestDescriptor(KsTestIds(sddl));
    return security->PutObjectDescriptor(value.Ptr());
  }
  // A new object of the document class (or a folder, through the folder's model) filed in the folder of id by
  // section's account; its ID.
  GUID MakeDocument(IKSSection* section, REFGUID folderId) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> made;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(documentClassId_, 0, &made)) << Text();
    EXPECT_EQ(S_OK, In(section, folderId)->AddRelation(nullptr, made.Get(), kKsDocumentContainmentLink, 1)) << Text();
    return made ? IdOf(made.Get()) : GUID{};
  }
  static HRESULT MakeFolder(IKSSection* section, REFGUID parentId, const char16_t* name, GUID* id) {
    ComPtr<IKSFolder> parent, made;
    HRESULT hr = CKSFolder::WrapObject(nullptr, In(section, parentId).Get(), &parent);
    if (SUCCEEDED(hr)) hr = parent->NewFolderWithName(BStr(name).Get(), &made);
    BStr text;
    if (SUCCEEDED(hr)) hr = made->get_ID(&text);
    if (SUCCEEDED(hr)) hr = section->IdFromString(text.Get(), id);
    return hr;
  }
  static ComPtr<IKSDocument> Document(IKSSection* section, REFGUID id) {
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, In(section, id).Get(), &document)) << Text();
    return document;
  }
  static ComPtr<IKSFolder> Folder(IKSSection* section, REFGUID id) {
    ComPtr<IKSFolder> folder;
    EXPECT_EQ(S_OK, CKSFolder::WrapObject(nullptr, In(section, id).Get(), &folder)) << Text();
    return folder;
  }
  // The owner of the object of id, as its descriptor's text names it ("O:<sid>").
  std::u16string OwnerOf(REFGUID id) {
    ComPtr<IKSSection> section = OwnSection();
    ComPtr<IKSObjectSecurity> security;
    VariantValue value;
    EXPECT_EQ(S_OK, In(section.Get(), id)->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
    EXPECT_EQ(S_OK, security->GetObjectDescriptor(value.Ptr())) << Text();
    if (value.Type() != (VT_ARRAY | VT_UI1)) return u"none";
    return KsTestDescriptorText(value.Get(), OWNER_SECURITY_INFORMATION).value_or(u"?");
  }

  static constexpr uid_t kAdministrator = static_cast<uid_t>(-1);  // the test's own account
  GUID rootId_{}, rootFolderId_{}, metaStoreId_{}, documentClassId_{};
  std::vector<DWORD> cookies_;
};

// The root object and the configuration are the administrators', every account reads them; the root folder too, and
// every account adds to it.
TEST_F(VaultSecurityDefaults, ANewVaultIsItsAdministratorsAndItsRootFolderEveryAccountsToAddTo) {
  const struct {
    const char* what;
    GUID id;
    DWORD others;
  } objects[] = {{"the root object", rootId_, kView},
                 {"the environment", metaStoreId_, kView},
                 {"a class of the configuration", documentClassId_, kView},
                 {"the root folder", rootFolderId_, kView | kAdd}};
  for (const auto& object : objects) {
    SCOPED_TRACE(object.what);
    EXPECT_EQ(kAll, RightsOf(kAdministrator, object.id));
    EXPECT_EQ(object.others, RightsOf(kTestAlice, object.id));
    EXPECT_EQ(object.others, RightsOf(kTestBob, object.id));
  }
}

// A vault made before (no descriptor on its root object, its root folder or a configuration object) gets them
// where it has none; the environment's descriptor an administrator set stays.
TEST_F(VaultSecurityDefaults, AVaultMadeBeforeGetsThemWhereItHasNoneAndKeepsAnAdministratorsOwn) {
  const std::u16string given = u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;WD)";
  for (const GUID& id : {rootId_, rootFolderId_, documentClassId_}) ASSERT_NO_FATAL_FAILURE(Secure(id, u""));
  ASSERT_NO_FATAL_FAILURE(Secure(metaStoreId_, given));
  EXPECT_EQ(kAll, RightsOf(kTestBob, rootId_));  // before: no descriptor, every right
  CKSError error;
  bool secured = true;
  ASSERT_EQ(S_OK, As(kAdministrator, [&](IKSSection* section) {
    HRESULT hr = edm::KsVaultRootSecured(error, section, &secured);
    return SUCCEEDED(hr) ? edm::KsSecureVaultDefaults(error, section) : hr;
  })) << WideToUtf8(EdmDescription(error));
  EXPECT_FALSE(secured);
  const struct {
    const char* what;
    GUID id;
    DWORD alice, bob;
  } objects[] = {{"the root object", rootId_, kView, kView},
                 {"a class of the configuration", documentClassId_, kView, kView},
                 {"the root folder", rootFolderId_, kView | kAdd, kView | kAdd},
                 {"the environment, as its administrator gave it", metaStoreId_, kAll, kView}};
  for (const auto& object : objects) {
    SCOPED_TRACE(object.what);
    EXPECT_EQ(object.alice, RightsOf(kTestAlice, object.id));
    EXPECT_EQ(object.bob, RightsOf(kTestBob, object.id));
    EXPECT_EQ(kAll, RightsOf(kAdministrator, object.id));
  }
  ASSERT_EQ(S_OK, As(kAdministrator, [&](IKSSection* section) { return edm::KsVaultRootSecured(error, section, &secured); }));
  EXPECT_TRUE(secured);
}

// What an account makes (a folder through the folder's model, a document filed by the object layer) it owns and
// holds every right on; every other right comes from the folder: bob adds to alice's folder as to the root folder
// and views what she made there, and alice holds every right on what he files in her folder.
TEST_F(VaultSecurityDefaults, WhatAnAccountMakesIsItsOwnAndTheRestIsItsFolders) {
  GUID plans{}, plan{}, memo{};
  ASSERT_EQ(S_OK, As(kTestAlice, [&](IKSSection* section) {
    HRESULT hr = MakeFolder(section, rootFolderId_, u"Plans", &plans);
    if (SUCCEEDED(hr)) plan = MakeDocument(section, plans);
    return hr;
  })) << Text();
  ASSERT_EQ(S_OK, As(kTestBob, [&](IKSSection* section) {
    memo = MakeDocument(section, plans);
    return S_OK;
  })) << Text();
  const std::u16string alice = KsTestIds(u"O:S-1-22-1-{0}"), bob = KsTestIds(u"O:S-1-22-1-{1}");
  const struct {
    const char* what;
    GUID id;
    std::u16string owner;
    DWORD alice, bob;
  } objects[] = {{"alice's folder", plans, alice, kAll, kView | kAdd},
                 {"alice's document in it", plan, alice, kAll, kView | kAdd},
                 {"bob's document in it", memo, bob, kAll, kAll}};
  for (const auto& object : objects) {
    SCOPED_TRACE(object.what);
    EXPECT_EQ(object.owner, OwnerOf(object.id));
    EXPECT_EQ(object.alice, RightsOf(kTestAlice, object.id));
    EXPECT_EQ(object.bob, RightsOf(kTestBob, object.id));
    EXPECT_EQ(kAll, RightsOf(kAdministrator, object.id));
  }
}

// Each write on alice's document as each account, in turn: changing its security needs the right to change
// security (its owner's), taking ownership or administering the vault, never the write right; a rename or a move
// needs the edit right on it, and a move the right to add to the target folder (here "Archive", which every account
// only views); taking a document out of a folder, the folder's edit right or the right to add with the edit right on
// the document; deleting it, the right to remove it too, and putting a deleted one back as much. Each refused write
// leaves the document where it was.
TEST_F(VaultSecurityDefaults, SecurityRenamesMovesAndRemovalsNeedTheirRights) {
  GUID plans{}, plan{}, archive{}, note{};
  ASSERT_EQ(S_OK, As(kTestAlice, [&](IKSSection* section) {
    HRESULT hr = MakeFolder(section, rootFolderId_, u"Plans", &plans);
    if (SUCCEEDED(hr)) plan = MakeDocument(section, plans);
    return hr;
  })) << Text();
  ASSERT_EQ(S_OK, As(kTestBob, [&](IKSSection* section) {
    note = MakeDocument(section, rootFolderId_);
    return S_OK;
  })) << Text();
  ASSERT_EQ(S_OK, As(kAdministrator,
                     [&](IKSSection* section) { return MakeFolder(section, rootFolderId_, u"Archive", &archive); }));
  ASSERT_NO_FATAL_FAILURE(Secure(archive, u"O:SYG:SYD:(A;;GA;;;SY)(A;;0x2000;;;WD)"));
  // bob may edit alice's document (its owner gave him the write right), not change its security.
  const std::u16string bobEdits = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0xE000;;;S-1-22-1-{1})";
  ASSERT_EQ(S_OK, As(kTestAlice, [&](IKSSection* section) { return PutOwn(In(section, plan).Get(), bobEdits); }));
  const auto security = [&](uid_t uid) {
    return As(uid, [&](IKSSection* section) { return PutOwn(In(section, plan).Get(), bobEdits); });
  };
  const auto rename = [&](uid_t uid, const char16_t* name) {
    return As(uid, [&](IKSSection* section) { return Document(section, plan)->put_DisplayName(BStr(name).Get()); });
  };
  const auto move = [&](uid_t uid, REFGUID target) {
    return As(uid, [&](IKSSection* section) { return Document(section, plan)->Move(Folder(section, target).Get()); });
  };
  const auto remove = [&](uid_t uid, REFGUID id, REFGUID from) {
    return As(uid, [&](IKSSection* section) {
      BStr text;
      HRESULT hr = section->IdToString(id, &text);
      return SUCCEEDED(hr) ? Folder(section, from)->DeleteFSObjectWithID(text.Get()) : hr;
    });
  };
  const auto restore = [&](uid_t uid, REFGUID id, REFGUID to) {
    return As(uid, [&](IKSSection* section) {
      BStr text;
      HRESULT hr = section->IdToString(id, &text);
      return SUCCEEDED(hr) ? Folder(section, to)->UnDeleteFSObject(text.Get()) : hr;
    });
  };
  const auto parentOf = [&](REFGUID id) {
    ComPtr<IKSSection> section = OwnSection();
    ComPtr<IKSObject> parent;
    EXPECT_EQ(S_OK, In(section.Get(), id)->GetUniqueParent(kKsDocumentContainmentLink, &parent)) << Text();
    return parent ? IdOf(parent.Get()) : GUID{};
  };
  const struct {
    const char* what;
    std::function<HRESULT()> write;
    HRESULT answer;
    GUID parent;  // where alice's document is afterwards
  } rows[] = {
      {"bob changes its security with the write right", [&] { return security(kTestBob); }, E_ACCESSDENIED, plans},
      {"alice, its owner, changes its security", [&] { return security(kTestAlice); }, S_OK, plans},
      {"the administrator changes its security", [&] { return security(kAdministrator); }, S_OK, plans},
      {"bob renames it in a folder he may add to", [&] { return rename(kTestBob, u"By bob"); }, S_OK, plans},
      {"alice renames it", [&] { return rename(kTestAlice, u"Plan A"); }, S_OK, plans},
      {"alice moves it where she may not add", [&] { return move(kTestAlice, archive); }, E_ACCESSDENIED, plans},
      {"alice moves it into the root folder", [&] { return move(kTestAlice, rootFolderId_); }, S_OK, rootFolderId_},
      {"bob takes it out of the root folder into alice's", [&] { return move(kTestBob, plans); }, S_OK, plans},
      {"alice deletes bob's document from the root folder", [&] { return remove(kTestAlice, note, rootFolderId_); },
       E_ACCESSDENIED, plans},
      {"bob deletes his document from the root folder", [&] { return remove(kTestBob, note, rootFolderId_); }, S_OK,
       plans},
      {"alice puts bob's document back", [&] { return restore(kTestAlice, note, rootFolderId_); }, E_ACCESSDENIED,
       plans},
      {"bob puts his document back", [&] { return restore(kTestBob, note, rootFolderId_); }, S_OK, plans},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.answer, row.write()) << Text();
    EXPECT_EQ(row.parent, parentOf(plan));
  }
  // Given back to viewing (and adding, as in her folder), bob renames, moves and takes it out no more.
  ASSERT_NO_FATAL_FAILURE(Secure(plan, u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0xA000;;;WD)"));
  EXPECT_EQ(E_ACCESSDENIED, rename(kTestBob, u"Again by bob"));
  EXPECT_EQ(E_ACCESSDENIED, move(kTestBob, rootFolderId_));
  EXPECT_EQ(E_ACCESSDENIED, remove(kTestBob, plan, plans));
  EXPECT_EQ(plans, parentOf(plan));
}

}  // namespace
