// The vault's field-path definitions through the environment: the first definition made once, the temporary one
// made empty or as a copy of the current one, replaced and removed, the definition and level a folder is filed
// under, and an account without the configuration right refused.
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsFieldPath.h>

namespace {

class EnvironmentFieldPaths : public EnvironmentModelTest {
 protected:
  ComPtr<IKSObject> Definition(REFGUID link) {
    ComPtr<IKSObject> definition;
    const HRESULT hr = root_->GetUniqueChild(link, &definition);
    SetErrorInfo(0, nullptr);
    return hr == S_OK ? definition : nullptr;
  }
  static GUID IdOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
  // How many root items of definitions the environment keeps.
  LONG RootItems() {
    LONG count = -1;
    EXPECT_EQ(S_OK, root_->GetChildCount(kKsFieldPathRootItemLink, &count));
    return count;
  }
};

TEST_F(EnvironmentFieldPaths, TheFirstDefinitionIsMadeOnce) {
  EXPECT_FALSE(Definition(kKsCurrentFieldPathDefinitionLink));
  ASSERT_EQ(S_OK, environment_->CreateFieldPathDefinition()) << Text();
  ComPtr<IKSObject> current = Definition(kKsCurrentFieldPathDefinitionLink);
  ASSERT_TRUE(current);
  EXPECT_EQ(KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS, environment_->CreateFieldPathDefinition());
  // The refusal changed nothing: the section commits.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EnvironmentFieldPaths, TheTemporaryDefinitionIsEmptyOrACopyAndIsReplacedAndRemoved) {
  // Without a current definition: an empty one; made again, the earlier one leaves.
  ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
  ComPtr<IKSObject> first = Definition(kKsTemporaryFieldPathDefinitionLink);
  ASSERT_TRUE(first);
  ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
  ComPtr<IKSObject> second = Definition(kKsTemporaryFieldPathDefinitionLink);
  ASSERT_TRUE(second);
  EXPECT_NE(IdOf(first.Get()), IdOf(second.Get()));
  ASSERT_EQ(S_OK, environment_->RemoveTemporaryFieldPathDefinition()) << Text();
  EXPECT_FALSE(Definition(kKsTemporaryFieldPathDefinitionLink));
  ASSERT_EQ(S_OK, environment_->RemoveTemporaryFieldPathDefinition()) << Text();  // none: nothing to do

  // With a current definition: a copy of it, whose root item the environment keeps.
  ASSERT_EQ(S_OK, environment_->CreateFieldPathDefinition()) << Text();
  ComPtr<IKSObject> current = Definition(kKsCurrentFieldPathDefinitionLink);
  ASSERT_TRUE(current);
  const LONG rootItems = RootItems();
  ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
  ComPtr<IKSObject> copy = Definition(kKsTemporaryFieldPathDefinitionLink);
  ASSERT_TRUE(copy);
  EXPECT_NE(IdOf(current.Get()), IdOf(copy.Get()));
  BStr currentName, copyName;
  ASSERT_EQ(S_OK, current->GetInternalName(&currentName));
  ASSERT_EQ(S_OK, copy->GetInternalName(&copyName));
  EXPECT_EQ(currentName.View(), copyName.View());
  EXPECT_EQ(rootItems + 1, RootItems());
  ASSERT_EQ(S_OK, environment_->RemoveTemporaryFieldPathDefinition()) << Text();
  EXPECT_EQ(rootItems, RootItems());
  EXPECT_TRUE(Definition(kKsCurrentFieldPathDefinitionLink));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EnvironmentFieldPaths, AFolderAnswersTheDefinitionItIsFiledUnder) {
  ComPtr<IDispatch> folder = As<IDispatch>(rootFolder_.Get(), IID_IDispatch);
  ASSERT_TRUE(folder);
  ComPtr<IDispatch> found;
  // Outside any field-path tree: none, and no failure.
  ASSERT_EQ(S_OK, environment_->GetFolderFieldPathDefinition(folder.Get(), &found))
      << Text();
  EXPECT_FALSE(found);
  ASSERT_EQ(S_OK, environment_->GetFolderFieldPathLevel(folder.Get(), &found)) << Text();
  EXPECT_FALSE(found);
  EXPECT_EQ(E_INVALIDARG, environment_->GetFolderFieldPathDefinition(nullptr, &found));
  EXPECT_EQ(E_INVALIDARG, environment_->GetFolderFieldPathLevel(folder.Get(), nullptr));

  // Filed: the folder's item belongs to the definition's root item.
  ASSERT_EQ(S_OK, environment_->CreateFieldPathDefinition()) << Text();
  ComPtr<IKSObject> current = Definition(kKsCurrentFieldPathDefinitionLink);
  ComPtr<IKSObject> rootItem;
  ASSERT_EQ(S_OK, current->GetUniqueChild(kKsFieldPathListMirrorLink, &rootItem)) << Text();
  ComPtr<IKSObject> item = NewObject(u"KSFolder", nullptr);
  ASSERT_TRUE(item);
  ASSERT_EQ(S_OK, rootItem->AddRelation(nullptr, item.Get(), kKsFieldPathDefinitionLink, 0)) << Text();
  ASSERT_EQ(S_OK, item->AddRelation(nullptr, rootFolder_.Get(), kKsFieldPathParentLink, 0)) << Text();
  ASSERT_EQ(S_OK, environment_->GetFolderFieldPathDefinition(folder.Get(), &found)) << Text();
  ASSERT_TRUE(found);
  EXPECT_TRUE(As<IKSFieldPathDefinition>(found.Get(), IID_IKSFieldPathDefinition));
  EXPECT_EQ(IdOf(current.Get()), IdOf(PersistentOf(found.Get()).Get()));
}

TEST_F(EnvironmentFieldPaths, OnlyAnAccountThatMayChangeTheConfigurationMakesDefinitions) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  for (auto [uid, expected] : {std::tuple{kTestBob, E_ACCESSDENIED}, std::tuple{kTestAlice, S_OK}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    EXPECT_EQ(expected, environment->CreateTemporaryFieldPathDefinition()) << uid;
    EXPECT_EQ(expected, environment->RemoveTemporaryFieldPathDefinition()) << uid;
    EXPECT_EQ(expected, environment->CreateFieldPathDefinition()) << uid;
  }
}

}  // namespace
