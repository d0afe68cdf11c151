// A folder a field path made shows the icon of its level when it has none of its own: the repository follows the
// folder's lookup value to the level.
#include "repository/CKSDocumentRepository.h"
#include "FieldPathTestModel.h"

namespace {

class RepositoryFolderIcons : public FieldPathTest {};

TEST_F(RepositoryFolderIcons, AFieldPathFolderShowsItsLevelsIcon) {
  ComPtr<IKSObject> root = NewObjectOf(u"KSFolder");
  ComPtr<IKSObject> north = NewObjectOf(u"KSFolder");
  ASSERT_EQ(S_OK, north->PutDisplayName(BStr(u"North"))) << Text();
  ASSERT_EQ(S_OK, root->AddRelation(nullptr, north.Get(), kKsFolderContainmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, definition_->put_RootFolder(As<IDispatch>(root.Get(), IID_IDispatch).Get())) << Text();
  ComPtr<IKSFieldPathLevel> level;
  ASSERT_EQ(S_OK, definition_->MapFolder(As<IDispatch>(north.Get(), IID_IDispatch).Get(), title_.Get(), 0, &level))
      << Text();
  ASSERT_EQ(S_OK, level->put_IconIndex(5)) << Text();
  // Without an icon of its own, the folder shows its level's.
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(north.Get(), IID_IKSExtendedObject)
                      ->SetAttribute(1, 0, BStr(u"KSFSOBJECTPROPERTYSET._ICONINDEX").Get(), VariantValue().Get()))
      << Text();
  VariantValue own;
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(north.Get(), IID_IKSExtendedObject)
                      ->GetAttribute(BStr(u"KSFSOBJECTPROPERTYSET._ICONINDEX").Get(), own.Ptr()));
  ASSERT_NE(VT_I4, own.Type());
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, repository->InitializeSection(section_.Get()));
  BStr id;
  ASSERT_EQ(S_OK, north->GetIDText(&id));
  LONG icon = -1;
  ASSERT_EQ(S_OK, repository->GetFolderIconIndex(id.Get(), &icon)) << Text();
  EXPECT_EQ(5, icon);
  // The root folder of the definition stands for no value: none.
  ASSERT_EQ(S_OK, root->GetIDText(&id));
  ASSERT_EQ(S_OK, repository->GetFolderIconIndex(id.Get(), &icon)) << Text();
  EXPECT_EQ(-1, icon);
}

}  // namespace
