// Applying the temporary field-path definition: documents filed under the vault's definition are filed again
// under the edited copy (folders named by the values of the new levels) with the old tree gone from the vault's
// folders; a vault without a definition gets its first one, the root folder's documents moving into the new root
// folder; each refusal of the apply changes nothing, and a document that cannot be filed again part-way leaves
// the whole vault as it was.
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathClasses.h"

#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsFieldPath.h>

#include <algorithm>

namespace {

constexpr char16_t kContextPathProperty[] = u"KSVersionablePropertySet._CONTEXTPATH";

class ApplyFieldPath : public EnvironmentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SetUp());
    edm::KsRegisterFieldPathClasses(fieldPathClasses_);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> store = As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2);
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, store->AddPropertySet(BStr(u"Project"), &set)) << Text();
    ComPtr<IKSPropertySet2> typed = As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2);
    ComPtr<DKSPropertyDef2> region, site;
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Region"), 2, 1, &region)) << Text();
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Site"), 2, 1, &site)) << Text();
    regionId_ = IdText(PersistentOf(region.Get()).Get());
    siteId_ = IdText(PersistentOf(site.Get()).Get());
    ComPtr<IKSClass> documents;
    ASSERT_EQ(S_OK, store->GetClass(BStr(u"KSDocument"), &documents)) << Text();
    ComPtr<IDispatch> sets;
    ASSERT_EQ(S_OK, documents->get_PropertySets(&sets)) << Text();
    VariantValue item, none;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = As<IDispatch>(set.Get(), IID_IDispatch).Detach();
    ASSERT_EQ(S_OK, As<IKSTableViewCollection>(sets.Get(), IID_IKSTableViewCollection)
                        ->Add(item.Get(), none.Get(), none.Get(), none.Get()))
        << Text();
  }
  void TearDown() override {
    for (DWORD cookie : fieldPathClasses_) CoRevokeClassObject(cookie);
    fieldPathClasses_.clear();
    EnvironmentModelTest::TearDown();
  }

  static std::u16string IdText(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    OLECHAR text[40];
    EXPECT_TRUE(StringFromGUID2(id, text, 40));
    return text;
  }
  // The definition the environment keeps over link, as its model object (null when none).
  ComPtr<IKSFieldPathDefinition3> Definition(REFGUID link) {
    ComPtr<IKSObject> object;
    const HRESULT hr = root_->GetUniqueChild(link, &object);
    SetErrorInfo(0, nullptr);
    if (hr != S_OK) return nullptr;
    ComPtr<IDispatch> typed;
    EXPECT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    return As<IKSFieldPathDefinition3>(typed.Get(), IID_IKSFieldPathDefinition3);
  }
  std::u16string DefinitionId(REFGUID link) {
    ComPtr<IKSFieldPathDefinition3> definition = Definition(link);
    return definition ? IdText(PersistentOf(definition.Get()).Get()) : u"<none>";
  }
  ComPtr<IDispatch> PropertyDef(const std::u16string& id) {
    ComPtr<IKSObject> object;
    GUID guid{};
    EXPECT_EQ(S_OK, section_->IdFromString(id.c_str(), &guid));
    EXPECT_EQ(S_OK, section_->OpenObject(guid, &object)) << Text();
    ComPtr<IDispatch> typed;
    if (object) {
      EXPECT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    }
    return typed;
  }
  // Binds the definition's level of that name (made when missing) to the property.
  void BindLevel(IKSFieldPathDefinition3* definition, const char16_t* name, const std::u16string& property) {
    ComPtr<IKSFieldPathLevel> level;
    if (definition->get_Level(BStr(name), &level) != S_OK) {
      SetErrorInfo(0, nullptr);
      ASSERT_EQ(S_OK, definition->AddLevel(BStr(name), -1, &level)) << Text();
    }
    ASSERT_EQ(S_OK, level->put_PropertyDef(PropertyDef(property).Get())) << Text();
  }
  static void PutRoot(IKSFieldPathDefinition3* definition, IKSObject* folder) {
    ASSERT_EQ(S_OK, definition->put_RootFolder(As<IDispatch>(folder, IID_IDispatch).Get())) << Text();
  }
  // A new document of that name with values written through the section (which files it by its field path).
  void NewFiled(const char16_t* name, const char16_t* region, const char16_t* site, IKSObject* folder = nullptr) {
    ComPtr<IKSObject> document = NewDocument(name);
    ASSERT_TRUE(document);
    if (folder) File(folder, document.Get(), kKsDocumentContainmentLink);
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    const std::u16string* ids[2] = {&regionId_, &siteId_};
    const char16_t* texts[2] = {region, site};
    for (LONG i = 0; i < 2; ++i) {
      BStr id(ids[i]->c_str());
      ASSERT_EQ(S_OK, SafeArrayPutElement(names, &i, id.Get()));
      VariantValue value = texts[i] ? VariantValue(texts[i]) : VariantValue();
      ASSERT_EQ(S_OK, SafeArrayPutElement(values, &i, value.Ptr()));
    }
    VariantValue properties, given;
    properties.Ptr()->vt = VT_ARRAY | VT_BSTR;
    properties.Ptr()->parray = names;
    given.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    given.Ptr()->parray = values;
    ASSERT_EQ(S_OK, section_->SavePropertyValues(document.Get(), properties.Get(), given.Get(), nullptr)) << Text();
  }
  // Every folder and document below the root folder, as paths of display names, sorted.
  std::vector<std::u16string> Tree() {
    std::vector<std::u16string> paths;
    Walk(rootFolder_.Get(), DisplayName(rootFolder_.Get()), paths);
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  void Walk(IKSObject* folder, const std::u16string& path, std::vector<std::u16string>& paths) {
    paths.push_back(path + u"/");
    for (auto [link, isFolder] :
         {std::pair{kKsFolderContainmentLink, true}, std::pair{kKsDocumentContainmentLink, false}}) {
      ComPtr<IEnumKSLINK> links;
      ASSERT_EQ(S_OK, folder->EnumChildren(link, &links)) << Text();
      KSLINK entry{};
      ULONG got = 0;
      while (links->Next(1, &entry, &got) == S_OK && got == 1) {
        ComPtr<IKSObject> child;
        ASSERT_EQ(S_OK, section_->OpenObject(entry.childId, &child)) << Text();
        if (isFolder) {
          Walk(child.Get(), path + u"/" + DisplayName(child.Get()), paths);
        } else {
          paths.push_back(path + u"/" + DisplayName(child.Get()));
        }
      }
    }
  }
  // The document's own value of a property of the set "Project".
  std::u16string Own(const char16_t* document, const char16_t* property) {
    std::vector<ComPtr<IKSObject>> found;
    Find(rootFolder_.Get(), document, found);
    if (found.size() != 1) return u"<not found>";
    VariantValue value;
    EXPECT_EQ(S_OK, As<IKSExtendedObject>(found[0].Get(), IID_IKSExtendedObject)
                        ->GetAttribute(BStr((u"Project." + std::u16string(property)).c_str()), value.Ptr()));
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"<none>";
  }
  void Find(IKSObject* folder, const char16_t* name, std::vector<ComPtr<IKSObject>>& found) {
    for (auto link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
      ComPtr<IEnumKSLINK> links;
      ASSERT_EQ(S_OK, folder->EnumChildren(link, &links)) << Text();
      KSLINK entry{};
      ULONG got = 0;
      while (links->Next(1, &entry, &got) == S_OK && got == 1) {
        ComPtr<IKSObject> child;
        ASSERT_EQ(S_OK, section_->OpenObject(entry.childId, &child)) << Text();
        if (link == kKsFolderContainmentLink) Find(child.Get(), name, found);
        if (link == kKsDocumentContainmentLink && DisplayName(child.Get()) == name) found.push_back(child);
      }
    }
  }
  void CommitAndReopen(bool commit = true) {
    GUID root{};
    ASSERT_EQ(S_OK, rootFolder_->GetID(&root));
    ASSERT_NO_FATAL_FAILURE(EndSection(commit));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ASSERT_EQ(S_OK, section_->OpenObject(root, &rootFolder_)) << Text();
  }
  // The folder the vault's definition is rooted at becomes the fixture's root folder.
  void FollowRootFolder() {
    ComPtr<IKSObject> current, mirror;
    ASSERT_EQ(S_OK, root_->GetUniqueChild(kKsCurrentFieldPathDefinitionLink, &current)) << Text();
    ASSERT_EQ(S_OK, current->GetUniqueChild(kKsFieldPathListMirrorLink, &mirror)) << Text();
    ComPtr<IDispatch> typed, root;
    ASSERT_EQ(S_OK, mirror->GetTypedObject(&typed)) << Text();
    ASSERT_EQ(S_OK, As<IKSComplexLookupList>(typed.Get(), IID_IKSComplexLookupList)->get_RootFolder(&root)) << Text();
    ASSERT_TRUE(root);
    rootFolder_ = As<IKSObject>(root.Get(), IID_IKSObject);
  }

  // A vault filed by region below "Vault\Projects", committed, with a temporary copy of its definition whose one
  // level stands for the site instead.
  void FiledByRegionWithCopyBySite() {
    ASSERT_EQ(S_OK, environment_->CreateFieldPathDefinition()) << Text();
    ComPtr<IKSFieldPathDefinition3> current = Definition(kKsCurrentFieldPathDefinitionLink);
    ASSERT_TRUE(current);
    ComPtr<IKSObject> projects = FolderIn(rootFolder_.Get(), u"Projects");
    ASSERT_NO_FATAL_FAILURE(PutRoot(current.Get(), projects.Get()));
    ASSERT_NO_FATAL_FAILURE(BindLevel(current.Get(), u"Area", regionId_));
    for (auto [name, region, site] : documents_) ASSERT_NO_FATAL_FAILURE(NewFiled(name, region, site));
    current.Reset();  // the section commits with its last reference
    projects.Reset();
    ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
    ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
    ComPtr<IKSFieldPathDefinition3> copy = Definition(kKsTemporaryFieldPathDefinitionLink);
    ASSERT_TRUE(copy);
    ASSERT_NO_FATAL_FAILURE(BindLevel(copy.Get(), u"Area", siteId_));
    copy.Reset();
    ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  }

  std::vector<DWORD> fieldPathClasses_;
  std::u16string regionId_, siteId_;
  std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>> documents_ = {
      {u"Plan A", u"North", u"Quay"}, {u"Plan B", u"North", u"Dock"}, {u"Plan C", u"South", u"Quay"}};
};

using Paths = std::vector<std::u16string>;

TEST_F(ApplyFieldPath, DocumentsAreFiledAgainByTheNewLevels) {
  ASSERT_NO_FATAL_FAILURE(FiledByRegionWithCopyBySite());
  ASSERT_EQ((Paths{u"Vault/", u"Vault/Projects/", u"Vault/Projects/North/", u"Vault/Projects/North/Plan A",
                   u"Vault/Projects/North/Plan B", u"Vault/Projects/South/", u"Vault/Projects/South/Plan C"}),
            Tree());
  const std::u16string copyId = DefinitionId(kKsTemporaryFieldPathDefinitionLink);

  ASSERT_EQ(S_OK, environment_->ApplyTemporaryFieldPathDefinition()) << Text();
  // The copy is the vault's definition; the old tree has left the root folder's parent.
  EXPECT_EQ(copyId, DefinitionId(kKsCurrentFieldPathDefinitionLink));
  EXPECT_EQ(u"<none>", DefinitionId(kKsTemporaryFieldPathDefinitionLink));
  const Paths refiled{u"Vault/", u"Vault/Projects/", u"Vault/Projects/Dock/", u"Vault/Projects/Dock/Plan B",
                      u"Vault/Projects/Quay/", u"Vault/Projects/Quay/Plan A", u"Vault/Projects/Quay/Plan C"};
  EXPECT_EQ(refiled, Tree());
  // The region, no longer a level, stays each document's own value; the site is read from the path.
  EXPECT_EQ(u"North", Own(u"Plan A", u"Region"));
  EXPECT_EQ(u"South", Own(u"Plan C", u"Region"));
  EXPECT_EQ(u"<none>", Own(u"Plan A", u"Site"));

  // Durable, and the new folders stand for the copy's level.
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(refiled, Tree());
  ComPtr<IKSObject> projects, quay;
  ASSERT_EQ(S_OK, rootFolder_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Projects"), &projects));
  ASSERT_EQ(S_OK, projects->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Quay"), &quay));
  VariantValue role;
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(quay.Get(), IID_IKSExtendedObject)
                      ->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), role.Ptr()));
  ASSERT_EQ(VT_BSTR, role.Type());
  EXPECT_EQ(siteId_, std::u16string(role.Get().bstrVal));
  // A document written now is filed by the new level.
  ASSERT_NO_FATAL_FAILURE(NewFiled(u"Plan D", u"West", u"Pier"));
  const Paths after = Tree();
  EXPECT_EQ(1, std::count(after.begin(), after.end(), u"Vault/Projects/Pier/Plan D"));
}

TEST_F(ApplyFieldPath, AFirstDefinitionTakesTheRootFoldersDocuments) {
  ComPtr<IKSObject> old = FolderIn(rootFolder_.Get(), u"Old");
  ASSERT_NO_FATAL_FAILURE(NewFiled(u"Loose A", u"North", nullptr, rootFolder_.Get()));
  ASSERT_NO_FATAL_FAILURE(NewFiled(u"Loose B", nullptr, nullptr, rootFolder_.Get()));
  ASSERT_NO_FATAL_FAILURE(NewFiled(u"Kept C", nullptr, u"Quay", old.Get()));
  ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
  ComPtr<IKSFieldPathDefinition3> first = Definition(kKsTemporaryFieldPathDefinitionLink);
  ASSERT_TRUE(first);
  ASSERT_NO_FATAL_FAILURE(PutRoot(first.Get(), rootFolder_.Get()));
  ASSERT_NO_FATAL_FAILURE(BindLevel(first.Get(), u"Area", regionId_));
  first.Reset();
  old.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const std::u16string oldRoot = IdText(rootFolder_.Get());

  ASSERT_EQ(S_OK, environment_->ApplyTemporaryFieldPathDefinition()) << Text();
  ASSERT_NO_FATAL_FAILURE(FollowRootFolder());
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  // A new root folder of the old one's name holds the documents; the one with a region is filed by it.
  EXPECT_NE(oldRoot, IdText(rootFolder_.Get()));
  EXPECT_EQ((Paths{u"Vault/", u"Vault/Kept C", u"Vault/Loose B", u"Vault/North/", u"Vault/North/Loose A"}), Tree());
  EXPECT_EQ(u"Quay", Own(u"Kept C", u"Site"));
  // The old root folder has left the vault's root object.
  ComPtr<IKSObject> vault;
  ASSERT_EQ(S_OK, section_->get_RootObject(&vault)) << Text();
  std::vector<std::u16string> roots;
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(S_OK, vault->EnumChildren(kKsRootFolderLink, &links)) << Text();
  KSLINK entry{};
  ULONG got = 0;
  while (links->Next(1, &entry, &got) == S_OK && got == 1) {
    OLECHAR text[40];
    ASSERT_TRUE(StringFromGUID2(entry.childId, text, 40));
    roots.push_back(text);
  }
  EXPECT_EQ(0, std::count(roots.begin(), roots.end(), oldRoot));
  EXPECT_EQ(1, std::count(roots.begin(), roots.end(), IdText(rootFolder_.Get())));
}

TEST_F(ApplyFieldPath, ADocumentThatCannotBeFiledAgainLeavesTheVaultAsItWas) {
  // The last document's site cannot name a folder.
  documents_.emplace_back(u"Plan Z", u"West", u"Bay\\Inner");
  ASSERT_NO_FATAL_FAILURE(FiledByRegionWithCopyBySite());
  const Paths before = Tree();
  const std::u16string current = DefinitionId(kKsCurrentFieldPathDefinitionLink);
  const std::u16string copy = DefinitionId(kKsTemporaryFieldPathDefinitionLink);

  EXPECT_EQ(KSOM_E_INVALIDNAME, environment_->ApplyTemporaryFieldPathDefinition());
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen(false));
  EXPECT_EQ(before, Tree());
  EXPECT_EQ(current, DefinitionId(kKsCurrentFieldPathDefinitionLink));
  EXPECT_EQ(copy, DefinitionId(kKsTemporaryFieldPathDefinitionLink));
  EXPECT_EQ(u"<none>", Own(u"Plan A", u"Region"));
  // The data store is free again.
  EXPECT_EQ(S_OK, extended_->EnterExclusive()) << Text();
  EXPECT_EQ(S_OK, extended_->LeaveExclusive());
}

// Each precondition refuses the apply before anything changed: the section commits and the definitions stay.
TEST_F(ApplyFieldPath, EachPreconditionRefusesTheApply) {
  EXPECT_EQ(KSEDM_E_NOTMPFIELDPATHDEFINITIONFOUND, environment_->ApplyTemporaryFieldPathDefinition());
  ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
  EXPECT_EQ(KSEDM_E_NOFIELDPATHROOTFOLDER, environment_->ApplyTemporaryFieldPathDefinition());
  ComPtr<IKSFieldPathDefinition3> first = Definition(kKsTemporaryFieldPathDefinitionLink);
  ASSERT_NO_FATAL_FAILURE(PutRoot(first.Get(), FolderIn(rootFolder_.Get(), u"Projects").Get()));
  first.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const std::u16string temporary = DefinitionId(kKsTemporaryFieldPathDefinitionLink);

  // Another holds the data store: the apply waits for nobody and leaves the hold alone.
  ASSERT_EQ(S_OK, extended_->EnterExclusive()) << Text();
  EXPECT_EQ(KSOM_E_SERVERBUSY, environment_->ApplyTemporaryFieldPathDefinition());
  EXPECT_EQ(KSOM_E_SERVERBUSY, extended_->EnterExclusive());
  ASSERT_EQ(S_OK, extended_->LeaveExclusive());

  // A document in a work area.
  ComPtr<IKSObject> document = DocumentIn(rootFolder_.Get(), u"Checked out");
  VariantValue path(u"\\0123456789ABCDEF0123456789ABCDEF");
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(document.Get(), IID_IKSExtendedObject)
                      ->SetAttribute(1, 2, BStr(kContextPathProperty), path.Get()))
      << Text();
  document.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ(KSEDM_E_ALLDOCSMUSTBERELEASED, environment_->ApplyTemporaryFieldPathDefinition());
  EXPECT_EQ(S_OK, extended_->EnterExclusive()) << Text();  // released again
  ASSERT_EQ(S_OK, extended_->LeaveExclusive());
  EXPECT_EQ(temporary, DefinitionId(kKsTemporaryFieldPathDefinitionLink));
  EXPECT_EQ(u"<none>", DefinitionId(kKsCurrentFieldPathDefinitionLink));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(ApplyFieldPath, NotFromInsideAWorkPackage) {
  ASSERT_EQ(S_OK, environment_->CreateTemporaryFieldPathDefinition()) << Text();
  ASSERT_NO_FATAL_FAILURE(PutRoot(Definition(kKsTemporaryFieldPathDefinitionLink).Get(),
                                  FolderIn(rootFolder_.Get(), u"Projects").Get()));
  ComPtr<IKSContext> main, area;
  ASSERT_EQ(S_OK, section_->get_Context(&main)) << Text();
  ASSERT_EQ(S_OK, main->CreateSubContext(BStr(u"alpha").Get(), 0, nullptr, &area)) << Text();
  BStr areaId;
  ASSERT_EQ(S_OK, area->get_ID(&areaId)) << Text();
  main.Reset();
  area.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  GUID id{};
  ASSERT_EQ(S_OK, section_->IdFromString(areaId.Get(), &id)) << Text();
  ComPtr<IKSSection> inArea;
  ASSERT_EQ(S_OK, extended_->OpenSectionAtContext(id, 0, &inArea)) << Text();
  ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(inArea.Get());
  ASSERT_TRUE(environment);
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, environment->ApplyTemporaryFieldPathDefinition());
}

TEST_F(ApplyFieldPath, OnlyAnAccountThatMayChangeTheConfigurationApplies) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  for (auto [uid, expected] : {std::tuple{kTestBob, E_ACCESSDENIED},
                               std::tuple{kTestAlice, KSEDM_E_NOTMPFIELDPATHDEFINITIONFOUND}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    EXPECT_EQ(expected, environment->ApplyTemporaryFieldPathDefinition()) << uid;
  }
}

}  // namespace
