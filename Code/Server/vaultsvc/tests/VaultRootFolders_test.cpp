// A vault whose root object links two root folders (two sections each filed one at once, as two first users of a
// vault did before the root folder was made once): mendtool's check finds it, and its repair leaves one root
// folder holding what both held, after which the check finds nothing.
#include "VaultSecondStoreTest.h"

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const BStr kRootFolderLink(u"{C4800884-716F-11D1-B47B-000000000000}");
const BStr kFolderLink(u"{C4800880-716F-11D1-B47B-000000000000}");

class VaultRootFoldersTest : public VaultSecondStoreTest {
 protected:
  // An object of the folder class, new in section.
  static ComPtr<DKSObject> NewFolder(DKSSection* section) {
    ComPtr<IDispatch> metaFace, made;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaFace));
    ComPtr<IKSClass> cls;
    ComPtr<IKSMetaStore> meta = metaFace ? As<IKSMetaStore>(metaFace.Get(), IID_IKSMetaStore) : nullptr;
    if (meta) EXPECT_EQ(S_OK, meta->GetClass(BStr(u"KSFolder"), &cls));
    if (cls) {
      EXPECT_EQ(S_OK, section->CreateObject(As<IDispatch>(cls.Get(), IID_IDispatch).Get(), VARIANT_FALSE, &made))
          << ThreadError();
    }
    return made ? As<DKSObject>(made.Get(), IID_DKSObject) : nullptr;
  }
  // Files a new root folder with a sub-folder of its own under the section's root object.
  static void FileRootFolder(DKSSection* section) {
    ComPtr<IDispatch> rootFace;
    ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
    ComPtr<DKSObject> root = As<DKSObject>(rootFace.Get(), IID_DKSObject), folder = NewFolder(section),
                      sub = NewFolder(section);
    ASSERT_TRUE(folder && sub);
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, folder.Get(), kRootFolderLink.Get(), VARIANT_TRUE)) << ThreadError();
    ASSERT_EQ(S_OK, folder->AddRelation(nullptr, sub.Get(), kFolderLink.Get(), VARIANT_TRUE)) << ThreadError();
  }
  // The vault's root folders, and the sub-folders of the first one.
  void Count(LONG* rootFolders, LONG* subFolders) {
    ComPtr<DKSSection> section = OpenSection();
    ASSERT_TRUE(section);
    ComPtr<IDispatch> rootFace, folderFace;
    ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
    ComPtr<DKSObject> root = As<DKSObject>(rootFace.Get(), IID_DKSObject);
    ASSERT_EQ(S_OK, root->GetChildCount(kRootFolderLink.Get(), rootFolders));
    *subFolders = -1;
    if (*rootFolders == 1 && root->GetUniqueChild(kRootFolderLink.Get(), &folderFace) == S_OK) {
      EXPECT_EQ(S_OK, As<DKSObject>(folderFace.Get(), IID_DKSObject)->GetChildCount(kFolderLink.Get(), subFolders));
    }
  }
  static int Mendtool(std::vector<std::string> arguments, std::string* output) {
    output->clear();
    return RunCommandOutput(MENDTOOL_PROGRAM, std::move(arguments), output);
  }
};

TEST_F(VaultRootFoldersTest, TheCheckFindsTwoRootFoldersAndTheRepairLeavesOneHoldingWhatBothHeld) {
  {
    ComPtr<DKSSection> first = OpenSection(), second = OpenSection();
    ASSERT_TRUE(first && second);
    ASSERT_NO_FATAL_FAILURE(FileRootFolder(first.Get()));
    ASSERT_NO_FATAL_FAILURE(FileRootFolder(second.Get()));
    ASSERT_EQ(S_OK, first->Commit()) << ThreadError();
    ASSERT_EQ(S_OK, second->Commit()) << ThreadError();
  }  // each commits as it ends
  LONG rootFolders = 0, subFolders = 0;
  ASSERT_NO_FATAL_FAILURE(Count(&rootFolders, &subFolders));
  ASSERT_EQ(2, rootFolders);

  std::string output;
  EXPECT_EQ(2, Mendtool({"Second", "/flags:0x10000000"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("a root folder more than the vault's one (1)")) << output;
  EXPECT_EQ(0, Mendtool({"Second"}, &output)) << output << process_->Log();
  EXPECT_NE(std::string::npos, output.find("a root folder more than the vault's one")) << output;
  ASSERT_NO_FATAL_FAILURE(Count(&rootFolders, &subFolders));
  EXPECT_EQ(1, rootFolders);
  EXPECT_EQ(2, subFolders);
  EXPECT_EQ(0, Mendtool({"Second", "/flags:0x10000000"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("No inconsistencies were found.")) << output;
}

}  // namespace
