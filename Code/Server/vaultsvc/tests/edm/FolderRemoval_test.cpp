// Children leaving a folder over a vault with the document model's schema: which children may be deleted, what a
// deleted document leaves behind (the references that end at it, its selections), an object that is no child of the
// folder refused before anything changes, a deletion failing partway leaving nothing, and an account that may only
// view the folder refused.
#include "AccountsTestSupport.h"
#include "document/CKSDocument.h"
#include "folder/CKSFolder.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"
#include "KsPropertyNames.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using edm::CKSDocument;
using edm::CKSFolder;


class FolderRemoval : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored folders and documents as the vault server's.
    Register(&CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&CKSFolder::CreateClassInstance, kKsFolderClassId);
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  ComPtr<IKSFolder> Wrap(IKSObject* object) {
    ComPtr<IKSFolder> folder;
    EXPECT_EQ(S_OK, CKSFolder::WrapObject(nullptr, object, &folder)) << Text();
    return folder;
  }
  static BStr IdOf(IKSObject* object) {
    BStr id;
    EXPECT_EQ(S_OK, object->GetIDText(&id));
    return id;
  }
  static GUID GuidOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
  static bool Holds(IKSObject* parent, IKSObject* child, REFGUID link) {
    LONG isChild = 0;
    EXPECT_EQ(S_OK, parent->HasChild(child, link, &isChild)) << Text();
    return isChild != 0;
  }
  // How many references leave source (a link with a reference object is counted, not found by its child).
  static LONG References(IKSObject* source) {
    LONG count = -1;
    EXPECT_EQ(S_OK, source->GetChildCount(kKsDocRefLink, &count)) << Text();
    return count;
  }
  // A reference from source to destination, carrying a reference object (any object of the vault).
  ComPtr<IKSObject> Reference(IKSObject* source, IKSObject* destination) {
    ComPtr<IKSObject> reference = NewObject(u"KSFolder", u"Reference");
    EXPECT_EQ(S_OK, source->AddRelation(reference.Get(), destination, kKsDocRefLink, 0)) << Text();
    return reference;
  }
  // The vault server's model object of a stored folder or document, as a file-system object.
  static ComPtr<IKSFSObject> ModelOf(IKSObject* object) {
    ComPtr<IDispatch> typed;
    ComPtr<IKSFSObject> model;
    EXPECT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    if (typed) { EXPECT_EQ(S_OK, typed->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&model))); }
    return model;
  }
  // The marks that say document is under revision by holder.
  static void MarkUnderRevision(IKSObject* document, const std::u16string& holder) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    CKSError error;
    for (auto [text, value] : {std::pair{u"_PET3_REMOTE_ISUNDERREVISION", VariantValue(true)},
                               std::pair{u"_PET3_REMOTE_UNDERREVISIONBY", VariantValue(holder.c_str())}}) {
      BStr path;
      LONG type = 0;
      BOOL local = FALSE;
      ASSERT_EQ(S_OK, KsPropertyPathOfText(error, u"KSVersionablePropertySet", text, &path, &type, &local));
      ASSERT_EQ(S_OK, extended->SetAttribute(local, type, path.Get(), value.Get())) << Text();
    }
  }
  ComPtr<IKSObject> Root() {
    ComPtr<IKSObject> root;
    EXPECT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    return root;
  }

  std::vector<DWORD> cookies_;
};

// A holds an empty folder, a folder with a document, a folder with a sub-folder and a document.
TEST_F(FolderRemoval, EmptyFoldersAndDocumentsLeaveAndFoldersWithChildrenStay) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> empty = FolderIn(a.Get(), u"Empty");
  ComPtr<IKSObject> withDocument = FolderIn(a.Get(), u"WithDocument");
  DocumentIn(withDocument.Get(), u"Inside");
  ComPtr<IKSObject> withFolder = FolderIn(a.Get(), u"WithFolder");
  FolderIn(withFolder.Get(), u"Sub");
  ComPtr<IKSObject> document = DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  const struct {
    IKSObject* child;
    const GUID* link;
    HRESULT result;
  } cases[] = {{empty.Get(), &kKsFolderContainmentLink, S_OK},
               {withDocument.Get(), &kKsFolderContainmentLink, KSEDM_E_FOLDERNOTEMPTY},
               {withFolder.Get(), &kKsFolderContainmentLink, KSEDM_E_FOLDERNOTEMPTY},
               {document.Get(), &kKsDocumentContainmentLink, S_OK}};
  for (const auto& c : cases) {
    const std::u16string name = DisplayName(c.child);
    EXPECT_EQ(c.result, folder->DeleteFSObjectWithID(IdOf(c.child))) << WideToUtf8(name) << ": " << Text();
    EXPECT_EQ(c.result != S_OK, Holds(a.Get(), c.child, *c.link)) << WideToUtf8(name);
  }
  EXPECT_EQ(E_INVALIDARG, folder->DeleteFSObjectWithID(nullptr));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// Whether an object may be deleted is what its folder's removal rules say of a deletion (not of a move): a refusal
// answers FALSE and is no failure.
TEST_F(FolderRemoval, CanDeleteAnswersTheFoldersRemovalRules) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> empty = FolderIn(a.Get(), u"Empty");
  ComPtr<IKSObject> full = FolderIn(a.Get(), u"Full");
  DocumentIn(full.Get(), u"Inside");
  ComPtr<IKSObject> free = DocumentIn(a.Get(), u"Free");
  ComPtr<IKSObject> held = DocumentIn(a.Get(), u"Held");
  ComPtr<IKSObject> loose = NewDocument(u"Loose");
  ASSERT_NO_FATAL_FAILURE(MarkUnderRevision(held.Get(), u"someone else"));
  const struct {
    IKSObject* object;
    VARIANT_BOOL canDelete;
  } cases[] = {{empty.Get(), VARIANT_TRUE}, {full.Get(), VARIANT_FALSE}, {free.Get(), VARIANT_TRUE},
               {held.Get(), VARIANT_FALSE}, {loose.Get(), VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(DisplayName(c.object)));
    ComPtr<IKSFSObject> model = ModelOf(c.object);
    ASSERT_TRUE(model);
    VARIANT_BOOL canDelete = c.canDelete ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(S_OK, model->get_CanDelete(&canDelete)) << Text();
    EXPECT_EQ(c.canDelete, canDelete);
    ComPtr<IErrorInfo> left;
    EXPECT_NE(S_OK, GetErrorInfo(0, &left)) << "a refusal leaves no error information behind";
    EXPECT_EQ(E_INVALIDARG, model->get_CanDelete(nullptr));
  }
  // Asking changed nothing.
  EXPECT_TRUE(Holds(a.Get(), held.Get(), kKsDocumentContainmentLink));
  EXPECT_TRUE(Holds(a.Get(), full.Get(), kKsFolderContainmentLink));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// The references that end at the deleted document go (their sources stay, the change is recorded at the vault's
// root); its own references and the documents they reach stay, and so do its selections' other members.
TEST_F(FolderRemoval, ADeletedDocumentTakesTheReferencesToItAndItsSelectionsAlong) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> document = DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSObject> source = DocumentIn(rootFolder_.Get(), u"Assembly");
  ComPtr<IKSObject> target = DocumentIn(rootFolder_.Get(), u"Part");
  ComPtr<IKSObject> incoming = Reference(source.Get(), document.Get());
  ComPtr<IKSObject> outgoing = Reference(document.Get(), target.Get());
  ComPtr<IKSObject> selection = NewObject(u"KSFolder", u"Selection");
  ASSERT_EQ(S_OK, selection->AddRelation(nullptr, document.Get(), kKsSelectionMemberLink, 0)) << Text();
  ASSERT_EQ(S_OK, selection->AddRelation(nullptr, target.Get(), kKsSelectionMemberLink, 0)) << Text();

  ASSERT_EQ(S_OK, Wrap(a.Get())->DeleteFSObjectWithID(IdOf(document.Get()))) << Text();
  EXPECT_FALSE(Holds(a.Get(), document.Get(), kKsDocumentContainmentLink));
  EXPECT_EQ(0, References(source.Get()));
  EXPECT_EQ(1, References(document.Get()));
  EXPECT_FALSE(Holds(selection.Get(), document.Get(), kKsSelectionMemberLink));
  EXPECT_TRUE(Holds(selection.Get(), target.Get(), kKsSelectionMemberLink));
  ComPtr<IKSObject> root = Root();
  EXPECT_TRUE(Holds(root.Get(), incoming.Get(), kKsDocRefChangeRelation));
  EXPECT_TRUE(Holds(root.Get(), outgoing.Get(), kKsDocRefChangeRelation));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// An object of another folder is no child of A: nothing of it is touched, its references least of all.
TEST_F(FolderRemoval, AnObjectOfAnotherFolderIsRefusedBeforeAnythingChanges) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> b = FolderIn(rootFolder_.Get(), u"B");
  ComPtr<IKSObject> document = DocumentIn(b.Get(), u"Spec");
  ComPtr<IKSObject> source = DocumentIn(b.Get(), u"Assembly");
  Reference(source.Get(), document.Get());
  EXPECT_EQ(KSEDM_E_CANNOTDELETEDOCUMENT, Wrap(a.Get())->DeleteFSObjectWithID(IdOf(document.Get())));
  EXPECT_TRUE(Holds(b.Get(), document.Get(), kKsDocumentContainmentLink));
  EXPECT_EQ(1, References(source.Get()));
  EXPECT_EQ(KSEDM_E_CANNOTDELETEFOLDER, Wrap(a.Get())->DeleteFSObjectWithID(IdOf(b.Get())));
  EXPECT_TRUE(Holds(rootFolder_.Get(), b.Get(), kKsFolderContainmentLink));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// The document is held by two waiting lists, which no clean-up can settle: the deletion fails after the references
// to it were removed, and the section's work is revoked, so the references are kept.
TEST_F(FolderRemoval, ADeletionThatFailsPartwayLeavesNothing) {
  GUID aId{}, documentId{}, sourceId{};
  {
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    ComPtr<IKSObject> document = DocumentIn(a.Get(), u"Spec");
    ComPtr<IKSObject> source = DocumentIn(rootFolder_.Get(), u"Assembly");
    Reference(source.Get(), document.Get());
    for (const char16_t* name : {u"List 1", u"List 2"}) {
      ComPtr<IKSObject> list = NewObject(u"KSFolder", name);
      ASSERT_EQ(S_OK, list->AddRelation(nullptr, document.Get(), edm::kWaitingListLink, 0)) << Text();
    }
    aId = GuidOf(a.Get());
    documentId = GuidOf(document.Get());
    sourceId = GuidOf(source.Get());
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
  }
  ASSERT_NO_FATAL_FAILURE(Open());
  {
    ComPtr<IKSObject> a, document;
    ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
    ASSERT_EQ(S_OK, section_->OpenObject(documentId, &document)) << Text();
    EXPECT_TRUE(FAILED(Wrap(a.Get())->DeleteFSObjectWithID(IdOf(document.Get()))));
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  }
  ASSERT_NO_FATAL_FAILURE(Open());
  ComPtr<IKSObject> a, document, source;
  ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
  ASSERT_EQ(S_OK, section_->OpenObject(documentId, &document)) << Text();
  ASSERT_EQ(S_OK, section_->OpenObject(sourceId, &source)) << Text();
  EXPECT_TRUE(Holds(a.Get(), document.Get(), kKsDocumentContainmentLink));
  EXPECT_EQ(1, References(source.Get()));
}

// Alice may do everything on the vault and folder A; bob may only view them.
class FolderRemovalRights : public FolderRemoval {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(FolderRemoval::SetUp());
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    aId_ = GuidOf(a.Get());
    std::vector<ComPtr<IKSObject>> held;
    for (const char16_t* name : {u"One", u"Two"}) {
      held.push_back(FolderIn(a.Get(), name));
      childIds_.push_back(GuidOf(held.back().Get()));
    }
    held.push_back(DocumentIn(a.Get(), u"Sheet"));
    documentId_ = GuidOf(held.back().Get());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})"));
    // On the vault, the folder A and what it holds, which the test's account made (and so owns) before.
    ComPtr<IKSObject> root = Root();
    held.insert(held.end(), {root, rootFolder_, a});
    for (const ComPtr<IKSObject>& object : held) {
      ComPtr<IKSObjectSecurity> security;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    held.clear();
    a.Reset();
    root.Reset();
    metaStore.Reset();
    switches.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    FolderRemoval::TearDown();
  }
  // Deletes the child of A with that ID as uid in a section of uid's own (as a project copy when asked), committed
  // when it succeeds.
  HRESULT DeleteAs(uid_t uid, REFGUID childId, bool projectCopy = false) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> a, child;
    if (FAILED(hr = section->OpenObject(aId_, &a))) return hr;
    if (FAILED(hr = section->OpenObject(childId, &child))) return hr;
    ComPtr<IKSFolder> folder;
    if (FAILED(hr = CKSFolder::WrapObject(nullptr, a.Get(), &folder))) return hr;
    hr = projectCopy ? folder->DeleteProjectCopyDocumentWithID(IdOf(child.Get()))
                     : folder->DeleteFSObjectWithID(IdOf(child.Get()));
    if (SUCCEEDED(hr)) hr = section->Commit();
    return hr;
  }

  // What get_CanDelete answers uid for the child of A with that ID, in a section of uid's own.
  std::pair<HRESULT, VARIANT_BOOL> CanDeleteAs(uid_t uid, REFGUID childId) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    ComPtr<IKSObject> child;
    if (SUCCEEDED(hr)) hr = section->OpenObject(childId, &child);
    VARIANT_BOOL canDelete = VARIANT_FALSE;
    if (SUCCEEDED(hr)) {
      ComPtr<IKSFSObject> model = ModelOf(child.Get());
      hr = model ? KsTestCallAs(uid, [&] { return model->get_CanDelete(&canDelete); }) : E_NOINTERFACE;
    }
    return {hr, canDelete};
  }

  // Purges the deleted child of A with that ID as uid, committed when it succeeds.
  HRESULT PurgeAs(uid_t uid, REFGUID childId) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> a, child;
    if (FAILED(hr = section->OpenObject(aId_, &a))) return hr;
    if (FAILED(hr = section->OpenObject(childId, &child))) return hr;
    ComPtr<IKSFolder> folder, deleted;
    if (FAILED(hr = CKSFolder::WrapObject(nullptr, a.Get(), &folder))) return hr;
    if (FAILED(hr = CKSFolder::WrapObject(nullptr, child.Get(), &deleted))) return hr;
    hr = folder->PurgeFSObject(deleted.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = section->Commit();
    return hr;
  }

  GUID aId_{}, documentId_{};
  std::vector<GUID> childIds_;
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD cookie_ = 0;
};

TEST_F(FolderRemovalRights, AnAccountThatMayOnlyViewTheFolderDeletesAndPurgesNothingFromIt) {
  EXPECT_EQ(E_ACCESSDENIED, DeleteAs(kTestBob, childIds_[0])) << Text();
  EXPECT_EQ(S_OK, DeleteAs(kTestAlice, childIds_[1])) << Text();
  // Purging destroys for good: bob, who may not even delete, may not purge what alice deleted.
  EXPECT_EQ(E_ACCESSDENIED, PurgeAs(kTestBob, childIds_[1])) << Text();
  EXPECT_EQ(S_OK, PurgeAs(kTestAlice, childIds_[1])) << Text();
}

// A project copy goes only as any document goes: bob's refusal leaves it in A, where alice then deletes it.
TEST_F(FolderRemovalRights, AnAccountThatMayOnlyViewTheFolderDeletesNoProjectCopyFromIt) {
  EXPECT_EQ(E_ACCESSDENIED, DeleteAs(kTestBob, documentId_, true)) << Text();
  EXPECT_EQ(S_OK, DeleteAs(kTestAlice, documentId_, true)) << Text();
}

}  // namespace

// The edit right on the folder is one of its removal rules: bob, who may only view A, is told he cannot delete.
TEST_F(FolderRemovalRights, CanDeleteAnswersEachAccountByItsRightsOnTheFolder) {
  using Answer = std::pair<HRESULT, VARIANT_BOOL>;
  EXPECT_EQ(Answer(S_OK, VARIANT_FALSE), CanDeleteAs(kTestBob, documentId_)) << Text();
  EXPECT_EQ(Answer(S_OK, VARIANT_TRUE), CanDeleteAs(kTestAlice, documentId_)) << Text();
}
