// What the repository does for an account is bounded by that account's rights: bob may only view the vault, its
// folders and documents, alice may do everything. What bob is refused through the repository (a new folder, a
// purge, a property write) leaves the vault as it was.
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "EdmAccountsTest.h"
#include "EdmTestClassObjects.h"

#include <functional>
#include <vector>

namespace {

constexpr char16_t kViewOnlyForBob[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";

class RepositoryRights : public EdmAccountsTest<DocumentModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    Register(&edm::CKSFolder::CreateClassInstance, kKsFolderClassId);
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    {
      ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
      ComPtr<IKSObject> spec = DocumentIn(a.Get(), u"Spec");
      ASSERT_EQ(S_OK, a->GetIDText(&folderId_));
      ASSERT_EQ(S_OK, spec->GetIDText(&documentId_));
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSMetaStore2> switches;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
      ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
      ComPtr<IKSObject> root;
      ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
      for (IKSObject* object : {root.Get(), rootFolder_.Get(), a.Get(), spec.Get()}) {
        ASSERT_EQ(S_OK, PutDescriptor(object, kViewOnlyForBob)) << Text();
      }
      ASSERT_EQ(S_OK, section_->Commit()) << Text();
    }
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    EdmAccountsTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID id) { EdmTestServeClass(create, id, cookies_); }
  ComPtr<CKSDocumentRepository> RepositoryOf(uid_t uid, ComPtr<IKSSection>& section) {
    section = SectionOf(uid);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section) {
      EXPECT_EQ(S_OK, repository->InitializeSection(section.Get()));
    }
    return repository;
  }
  // The number of sub-folders of A and whether Spec is still there, as alice sees them.
  void ExpectUnchanged() {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice, section);
    ComPtr<IDispatch> object;
    ASSERT_EQ(S_OK, alice->GetFSObject(folderId_.Get(), &object)) << Text();
    ComPtr<IKSFolder> folder;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&folder)));
    LONG folders = -1, documents = -1;
    ASSERT_EQ(S_OK, folder->GetFolderCount(0, &folders)) << Text();
    ASSERT_EQ(S_OK, folder->GetDocumentCount(0, &documents)) << Text();
    EXPECT_EQ(0, folders);
    EXPECT_EQ(1, documents);
    BStr path;
    ASSERT_EQ(S_OK, alice->IDToPath(folderId_.Get(), &path)) << Text();
    EXPECT_EQ(u"\\A", std::u16string(path.View()));
  }
  std::vector<DWORD> cookies_;
  BStr folderId_, documentId_;
};

TEST_F(RepositoryRights, AnAccountThatMayOnlyViewIsRefusedEveryChange) {
  {
    ComPtr<IKSSection> section;
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob, section);
    ComPtr<IDispatch> folder;
    ASSERT_EQ(S_OK, bob->GetFSObject(folderId_.Get(), &folder)) << Text();  // viewing is allowed
    BStr path;
    EXPECT_EQ(S_OK, bob->IDToPath(documentId_.Get(), &path)) << Text();
    EXPECT_EQ(u"\\A\\Spec", std::u16string(path.View()));
    VariantValue values;
    values.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    values.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VariantValue name(u"Renamed");
    LONG at = 0;
    ASSERT_EQ(S_OK, SafeArrayPutElement(values.Get().parray, &at, name.Ptr()));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet").Get(), &set)) << Text();
    ComPtr<DKSPropertyDef2> imported;
    ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(u"_IMPORTEDFROM").Get(), &imported)) << Text();
    VARIANT definition;
    definition.vt = VT_DISPATCH;
    definition.pdispVal = imported.Get();
    VariantValue list(definition);
    const struct Case {
      const char* what;
      std::function<HRESULT()> call;
    } cases[] = {
        {"a new folder", [&] {
           ComPtr<IDispatch> made;
           return bob->NewFolder(folder.Get(), &made);
         }},
        {"a purge", [&] { return bob->PurgeDocumentWithID(documentId_.Get()); }},
        {"a property write", [&] { return bob->SavePropertyValuesEx(folder.Get(), list.Ptr(), 0, values.Ptr()); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const HRESULT hr = c.call();
      EXPECT_EQ(E_ACCESSDENIED, hr) << Text();
    }
    section->Commit();  // whatever bob's section holds is committed: nothing of the refused changes
  }
  ExpectUnchanged();
}

}  // namespace
