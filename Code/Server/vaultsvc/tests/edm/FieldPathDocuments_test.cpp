// A document created on a field path: made of its type in a folder, then filed by the definition into the folders
// of the path (made where missing); a path that cannot be filed leaves no document behind.
#include "fieldpath/CKSFieldPathDefinition.h"
#include "ConfigurableWorkflowTestModel.h"
#include "fieldpath/KsFieldPathClasses.h"

#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsFieldPath.h>

namespace {

class FieldPathDocuments : public ConfigurableWorkflowTest {
 protected:
  // Below the vault's root folder, "Projects" is the root of the vault's definition, whose one level stands for
  // the documents' "Plans.Region"; the fixture's folder "A" lies outside it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConfigurableWorkflowTest::SetUp());
    edm::KsRegisterFieldPathClasses(cookies_);
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ComPtr<IKSExtendedSection> extended = As<IKSExtendedSection>(section.Get(), IID_IKSExtendedSection);
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSMetaStore2> store = As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2);
      ComPtr<IKSPropertySet> plans;
      ASSERT_EQ(S_OK, store->AddPropertySet(BStr(u"Plans"), &plans)) << Text();
      ComPtr<DKSPropertyDef2> region;
      ASSERT_EQ(S_OK, As<IKSPropertySet2>(plans.Get(), IID_IKSPropertySet2)
                          ->CreatePropertyDefOfType(BStr(u"Region"), 2, 1, &region))
          << Text();
      ComPtr<IKSClass> documents, definitions, folders;
      ASSERT_EQ(S_OK, store->GetClass(BStr(u"KSDocument"), &documents)) << Text();
      ComPtr<IDispatch> sets;
      ASSERT_EQ(S_OK, documents->get_PropertySets(&sets)) << Text();
      VariantValue item, none;
      item.Ptr()->vt = VT_DISPATCH;
      item.Ptr()->pdispVal = As<IDispatch>(plans.Get(), IID_IDispatch).Detach();
      ASSERT_EQ(S_OK, As<IKSTableViewCollection>(sets.Get(), IID_IKSTableViewCollection)
                          ->Add(item.Get(), none.Get(), none.Get(), none.Get()))
          << Text();
      ASSERT_EQ(S_OK, store->GetClass(BStr(u"KSFieldPathDefinition"), &definitions)) << Text();
      ASSERT_EQ(S_OK, store->GetClass(BStr(u"KSFolder"), &folders)) << Text();
      GUID classId{};
      ASSERT_EQ(S_OK, PersistentOf(definitions.Get())->GetID(&classId));
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << Text();
      ComPtr<IKSObject> environment = PersistentOf(metaStore.Get());
      CKSError creator;
      ComPtr<IKSFieldPathDefinition3> definition;
      ASSERT_EQ(S_OK, edm::CKSFieldPathDefinition::CreateAndInitialize(creator, nullptr, object.Get(),
                                                                       environment.Get(), nullptr, &definition))
          << Text();
      ASSERT_EQ(S_OK, environment->AddRelation(nullptr, object.Get(), kKsFieldPathVaultDefinitionLink, 1)) << Text();
      ASSERT_EQ(S_OK, object->GetID(&definitionId_));
      ASSERT_EQ(S_OK, PersistentOf(folders.Get())->GetID(&classId));
      ComPtr<IKSObject> projects, root, vault;
      ASSERT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &projects)) << Text();
      ASSERT_EQ(S_OK, projects->PutDisplayName(BStr(u"Projects"))) << Text();
      ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
      ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &vault)) << Text();
      ASSERT_EQ(S_OK, vault->AddRelation(nullptr, projects.Get(), kKsFolderContainmentLink, 1)) << Text();
      ASSERT_EQ(S_OK, projects->GetID(&projectsId_));
      ASSERT_EQ(S_OK, definition->put_RootFolder(As<IDispatch>(projects.Get(), IID_IDispatch).Get())) << Text();
      ComPtr<IKSFieldPathLevel> level;
      ASSERT_EQ(S_OK, definition->AddLevel(BStr(u"Region"), -1, &level)) << Text();
      ASSERT_EQ(S_OK, level->put_PropertyDef(As<IDispatch>(region.Get(), IID_IDispatch).Get())) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }

  template <class T>
  ComPtr<T> Typed(REFGUID id, REFIID iid) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> typed;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&typed)) << Text(); }
    return As<T>(typed.Get(), iid);
  }
  // The display names of a folder's children over link.
  std::vector<std::u16string> Children(REFGUID folderId, REFGUID link) {
    ComPtr<IKSObject> folder;
    EXPECT_EQ(S_OK, section_->OpenObject(folderId, &folder)) << Text();
    std::vector<std::u16string> names;
    ComPtr<IEnumKSLINK> links;
    EXPECT_EQ(S_OK, folder->EnumChildren(link, &links)) << Text();
    KSLINK entry{};
    ULONG got = 0;
    while (links && links->Next(1, &entry, &got) == S_OK && got == 1) {
      ComPtr<IKSObject> child;
      EXPECT_EQ(S_OK, section_->OpenObject(entry.childId, &child)) << Text();
      if (child) names.push_back(DisplayName(child.Get()));
    }
    return names;
  }

  GUID definitionId_{}, projectsId_{};
};

using Names = std::vector<std::u16string>;

TEST_F(FieldPathDocuments, ADocumentLandsInTheFoldersOfItsPath) {
  ComPtr<IKSFieldPathDefinition3> definition = Typed<IKSFieldPathDefinition3>(definitionId_, IID_IKSFieldPathDefinition3);
  ASSERT_TRUE(definition);
  ComPtr<IDispatch> type = Typed<IDispatch>(typeId_, IID_IDispatch);
  ComPtr<IDispatch> folder = As<IDispatch>(folder_.Get(), IID_IDispatch);
  struct Case {
    const char16_t* path;
    HRESULT expected;
    Names regions;  // the folders below "Projects" afterwards
  };
  const Case cases[] = {
      {u"\\North", S_OK, {u"North"}},
      {u"\\North", S_OK, {u"North"}},               // the folder is found again
      {u"\\ ", KSOM_E_INVALIDNAME, {u"North"}},     // no folder name: nothing is filed, nor made
      {u"\\South", S_OK, {u"North", u"South"}},
  };
  size_t filed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(WideToUtf8(c.path)));
    ComPtr<IDispatch> document;
    ASSERT_EQ(c.expected, definition->CreateDocument(folder.Get(), BStr(c.path), type.Get(), &document)) << Text();
    EXPECT_EQ(c.regions, Children(projectsId_, kKsFolderContainmentLink));
    // Nothing stays in the folder it was made in.
    EXPECT_EQ(Names{}, Children(folderId_, kKsDocumentContainmentLink));
    if (FAILED(c.expected)) {
      EXPECT_FALSE(document);
      continue;
    }
    ++filed;
    ASSERT_TRUE(document);
    ComPtr<IKSDocument> made = As<IKSDocument>(document.Get(), IID_IKSDocument);
    ASSERT_TRUE(made);
    // Of the type: of the class the type names.
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, PersistentOf(document.Get())->GetClass(&cls)) << Text();
    ComPtr<IKSObject> typeObject, typeClass;
    ASSERT_EQ(S_OK, section_->OpenObject(typeId_, &typeObject)) << Text();
    ASSERT_EQ(S_OK, typeObject->GetUniqueChild(kKsDocumentClassLink, &typeClass)) << Text();
    GUID madeClassId{}, typeClassId{};
    ASSERT_EQ(S_OK, PersistentOf(cls.Get())->GetID(&madeClassId));
    ASSERT_EQ(S_OK, typeClass->GetID(&typeClassId));
    EXPECT_EQ(typeClassId, madeClassId);
    ComPtr<IKSObject> parent;
    ASSERT_EQ(S_OK, PersistentOf(document.Get())->GetUniqueParent(kKsDocumentContainmentLink, &parent)) << Text();
    EXPECT_EQ(std::u16string(c.path + 1), DisplayName(parent.Get()));
  }
  EXPECT_EQ(3u, filed);
  // A document is offered the names of its level's folders (its type restricts only the branches of a branch point).
  ComPtr<IDispatch> document;
  ASSERT_EQ(S_OK, definition->CreateDocument(folder.Get(), BStr(u"\\North"), type.Get(), &document)) << Text();
  ComPtr<IKSFieldPathLevel> level;
  ASSERT_EQ(S_OK, definition->get_Level(BStr(u"Region"), &level)) << Text();
  ComPtr<DKSPropertyDef2> region;
  ASSERT_EQ(S_OK, level->get_PropertyDef(&region)) << Text();
  VariantValue names;
  LONG mode = 0;
  const VARIANT noValues{};
  ASSERT_EQ(S_OK, definition->GetFolderNames(document.Get(), noValues, noValues,
                                             As<IDispatch>(region.Get(), IID_IDispatch).Get(), &mode, names.Ptr()))
      << Text();
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, names.Type());
  EXPECT_EQ(2u, names.Get().parray->rgsabound[0].cElements);
  // The refused path left the section's work fit to commit.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
  ComPtr<IDispatch> none;
  EXPECT_EQ(E_INVALIDARG, definition->CreateDocument(folder.Get(), BStr(u"\\North"), type.Get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, definition->CreateDocument(nullptr, BStr(u"\\North"), type.Get(), &none));
}

}  // namespace
