// The file-system part serving a folder: what a new folder is named and stamped with, the rename of the vault's
// root folder (a rename of the vault) and of a folder filed by a field-path value (it moves to the value of its
// new name, which must exist).
#include "document/CKSFSObject.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>

namespace {

using edm::CKSFSObject;

class FSObjectFolder : public DocumentModelTest {
 protected:
  void TearDown() override {
    for (CKSFSObject* part : parts_) part->Destroy();
    parts_.clear();
    owners_.clear();
    DocumentModelTest::TearDown();
  }
  // A folder part bound to folder, owned by a model object of the test.
  CKSFSObject* FolderPart(IKSObject* folder) {
    ComPtr<EdmTestModel> owner(new EdmTestModel());
    owner->Release();
    auto* part = new CKSFSObject(static_cast<IDispatch*>(owner.Get()), nullptr, true);
    owners_.push_back(owner);
    parts_.push_back(part);
    EXPECT_EQ(S_OK, part->InitializeObject(section_.Get(), folder)) << Text();
    return part;
  }
  std::vector<ComPtr<EdmTestModel>> owners_;
  std::vector<CKSFSObject*> parts_;
};

TEST_F(FSObjectFolder, ANewFolderIsNamedStampedAndTypedAsAFolder) {
  ComPtr<IKSObject> folder = NewFolder(nullptr);
  CKSFSObject* part = FolderPart(folder.Get());
  ASSERT_EQ(S_OK, part->InitializeNewFSObject(rootFolder_.Get(), nullptr, nullptr)) << Text();
  BStr name, internalName, fileType, path;
  VARIANT_BOOL isFolder = VARIANT_FALSE;
  EXPECT_EQ(S_OK, part->get_DisplayName(&name));
  EXPECT_EQ(u"New Folder", Str(name));
  EXPECT_EQ(S_OK, part->get_Name(&internalName));
  EXPECT_EQ(0u, Str(internalName).rfind(u"Folder_", 0));
  EXPECT_EQ(S_OK, part->get_FileType(&fileType));
  EXPECT_EQ(u"DAV folder object", Str(fileType));
  EXPECT_EQ(S_OK, part->get_IsFolder(&isFolder));
  EXPECT_EQ(VARIANT_TRUE, isFolder);
  EXPECT_EQ(S_OK, part->get_Path(&path));
  EXPECT_EQ(u"\\New Folder", Str(path));
  // A folder and a document may not share a name in one folder, whichever comes second.
  DocumentIn(rootFolder_.Get(), u"Plans");
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, part->put_DisplayName(BStr(u"Plans")));
  EXPECT_EQ(KSEDM_E_INVALIDFOLDERNAME, part->put_DisplayName(BStr(u"a|b")));
  // An unbound folder part answers the folder's own error.
  ComPtr<EdmTestModel> owner(new EdmTestModel());
  owner->Release();
  auto* unbound = new CKSFSObject(static_cast<IDispatch*>(owner.Get()), nullptr, true);
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED, unbound->get_Name(&name));
  EXPECT_EQ(S_OK, unbound->get_IsFolder(&isFolder));
  unbound->Destroy();
}

TEST_F(FSObjectFolder, AFieldPathFolderMovesToTheValueOfItsNewName) {
  // A list of values with "2024" and "2025"; the folder is filed by "2024".
  ComPtr<IKSObject> list = NewFolder(u"Years");
  ComPtr<IKSObject> first = NewFolder(u"2024");
  ComPtr<IKSObject> second = NewFolder(u"2025");
  for (IKSObject* value : {first.Get(), second.Get()}) {
    ASSERT_EQ(S_OK, list->AddRelation(nullptr, value, kKsFieldPathValueParentLink, 0)) << Text();
  }
  ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"2024");
  ASSERT_EQ(S_OK, folder->AddRelation(nullptr, first.Get(), kKsFieldPathBranchLink, 0)) << Text();
  CKSFSObject* part = FolderPart(folder.Get());
  EXPECT_EQ(KSEDM_E_CANNOTCREATENEWBRANCH, part->put_DisplayName(BStr(u"2026")));
  EXPECT_EQ(u"2024", DisplayName(folder.Get()));
  ASSERT_EQ(S_OK, part->put_DisplayName(BStr(u"2025"))) << Text();
  EXPECT_EQ(u"2025", DisplayName(folder.Get()));
  ComPtr<IKSObject> value;
  ASSERT_EQ(S_OK, folder->GetUniqueChild(kKsFieldPathBranchLink, &value)) << Text();
  GUID valueId{}, secondId{};
  value->GetID(&valueId);
  second->GetID(&secondId);
  EXPECT_EQ(secondId, valueId);
}

}  // namespace

namespace {

TEST_F(FSObjectFolder, RenamingTheRootFolderRenamesTheVault) {
  CKSFSObject* part = FolderPart(rootFolder_.Get());
  BStr path;
  EXPECT_EQ(S_OK, part->get_Path(&path));
  EXPECT_EQ(u"\\", Str(path));
  ASSERT_EQ(S_OK, part->put_DisplayName(BStr(u"Plans"))) << Text();
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section_->get_RootObject(&root));
  EXPECT_EQ(u"Plans", DisplayName(root.Get()));
  EXPECT_EQ(u"Plans", DisplayName(rootFolder_.Get()));
}

}  // namespace
