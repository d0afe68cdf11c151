// Field-path definitions over the real section and engine: the meta store makes a definition, its levels and
// branches are built, bound to document properties, checked and taken out again; the root folder, the link
// roles and the folder paths made below the root and read back from a filed document.
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <string>

namespace {

constexpr OLECHAR kFolderContainment[] = u"{C4800880-716F-11D1-B47B-000000000000}";
constexpr OLECHAR kDocumentContainment[] = u"{C4800881-716F-11D1-B47B-000000000000}";

std::u16string ErrorText() { return KsTestThreadErrorText(); }

class FieldPathDefinitionTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(ErrorText());

    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore_)));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSFolder"), &folderClass_)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSDocument"), &documentClass_)) << WideToUtf8(ErrorText());
    ComPtr<IKSPropertySet> documentSet;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Project"), &documentSet)) << WideToUtf8(ErrorText());
    for (auto [name, def] : {std::pair{u"Region", &region_}, std::pair{u"Site", &site_}}) {
      ASSERT_EQ(S_OK, documentSet->CreatePropertyDef(BStr(name), 1, def)) << WideToUtf8(ErrorText());
    }
    // The class's property sets are the sets linked below its object.
    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())->AddRelation(nullptr, PersistentOf(documentSet.Get()).Get(),
                                                                     kKsClassPropertySetLink, 0))
        << WideToUtf8(ErrorText());
    ComPtr<IKSPropertySet> otherSet;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Misc"), &otherSet));
    ASSERT_EQ(S_OK, otherSet->CreatePropertyDef(BStr(u"Color"), 1, &color_));
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, metaStore_->AddComplexLookupList(BStr(u"Projects"), &made)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSComplexLookupList, reinterpret_cast<void**>(&definition_)));
  }

  // Changing the tree removes links, and filing a document asks for the section's context: both need a section
  // that passes relation events and has a context.
  bool SectionLacksEventsOrContext() {
    ComPtr<IKSSectionEventSinkHost> events;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events)));
    ComPtr<IKSContext> context;
    return !events || events->BeforeDeleteRelationByID(nullptr, GUID{}, GUID{}) == E_NOTIMPL ||
           section_->get_Context(&context) == E_NOTIMPL;
  }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    }
    ComPtr<IKSObject> object;
    if (bound) bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
    return object;
  }

  static VARIANT Missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
  }

  ComPtr<IKSObject> NewObject(IKSClass* cls, const char16_t* name) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    GUID classId{};
    EXPECT_EQ(S_OK, PersistentOf(cls)->GetID(&classId));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << WideToUtf8(ErrorText());
    if (object) {
      EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name)));
    }
    return object;
  }

  static std::u16string NameOf(IKSComplexLookupListLevel* level) {
    BStr name;
    EXPECT_EQ(S_OK, level->get_Name(&name));
    return std::u16string(name.View());
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore2> metaStore_;
  ComPtr<IKSClass> folderClass_, documentClass_;
  ComPtr<DKSPropertyDef2> region_, site_, color_;
  ComPtr<IKSComplexLookupList> definition_;
};

TEST_F(FieldPathDefinitionTest, MetaStoreMakesOneDefinitionPerNameAndFindsIt) {
  ComPtr<IDispatch> again;
  EXPECT_EQ(KSOM_E_LOOKUPLISTALREADYEXISTS, metaStore_->AddComplexLookupList(BStr(u"Projects"), &again));
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, metaStore_->GetComplexLookupList(BStr(u"Projects"), &found)) << WideToUtf8(ErrorText());
  ComPtr<IKSComplexLookupList> typed;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_IKSComplexLookupList, reinterpret_cast<void**>(&typed)));
  BStr name, id, foundId;
  EXPECT_EQ(S_OK, typed->get_Name(&name));
  EXPECT_EQ(u"Projects", name.View());
  EXPECT_EQ(S_OK, typed->get_ID(&foundId));
  EXPECT_EQ(S_OK, definition_->get_ID(&id));
  EXPECT_EQ(id.View(), foundId.View());
}

TEST_F(FieldPathDefinitionTest, LinkRolesAreKeptAsIdentifiers) {
  EXPECT_EQ(S_OK, definition_->put_ValuesLinkRole(BStr(kFolderContainment))) << WideToUtf8(ErrorText());
  EXPECT_EQ(S_OK, definition_->put_ObjectLinkRole(BStr(kDocumentContainment)));
  BStr values, objects;
  EXPECT_EQ(S_OK, definition_->get_ValuesLinkRole(&values)) << WideToUtf8(ErrorText());
  EXPECT_EQ(S_OK, definition_->get_ObjectLinkRole(&objects));
  EXPECT_EQ(kFolderContainment, values.View());
  EXPECT_EQ(kDocumentContainment, objects.View());
  EXPECT_EQ(KSOM_E_INVALIDLONGID, definition_->put_ValuesLinkRole(BStr(u"not an id")));
  EXPECT_EQ(S_OK, definition_->put_ObjectLinkRole(BStr(u"")));
  EXPECT_EQ(S_OK, definition_->get_ObjectLinkRole(&objects));
  EXPECT_EQ(u"{00000000-0000-0000-0000-000000000000}", objects.View());
}

TEST_F(FieldPathDefinitionTest, LevelsAreAddedInOrderOnceByName) {
  if (SectionLacksEventsOrContext()) GTEST_SKIP() << "the section passes no relation events or has no context yet";
  ComPtr<IKSComplexLookupListLevel> region, site, first, duplicate, missing;
  ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Region"), -1, &region)) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Site"), -1, &site)) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"First"), 0, &first)) << WideToUtf8(ErrorText());
  EXPECT_EQ(KSOM_E_LEVELEXISTS, definition_->AddLevel(BStr(u"Site"), -1, &duplicate));
  EXPECT_EQ(nullptr, duplicate.Get());
  EXPECT_EQ(KSOM_E_KSLEVELNOTFOUND, definition_->GetLevel(BStr(u"Town"), &missing));
  ComPtr<IKSComplexLookupListLevel> found;
  ASSERT_EQ(S_OK, definition_->GetLevel(BStr(u"Site"), &found)) << WideToUtf8(ErrorText());
  EXPECT_EQ(u"Site", NameOf(found.Get()));
  // The chain of levels: first, then each level's next.
  std::u16string chain;
  ComPtr<IKSComplexLookupListLevel> level = first;
  while (level) {
    chain += NameOf(level.Get()) + u";";
    ComPtr<IKSComplexLookupListLevel> next;
    ASSERT_EQ(S_OK, level->get_NextLevel(&next)) << WideToUtf8(ErrorText());
    level = next;
  }
  EXPECT_EQ(u"First;Region;Site;", chain);
}

// The copy an administrator edits (the extended copy of the definition) has levels of its own, chained as the
// original's: a level shared with the original would change the vault's definition with every edit of the copy.
TEST_F(FieldPathDefinitionTest, ACopyOfTheDefinitionHasLevelsOfItsOwn) {
  if (SectionLacksEventsOrContext()) GTEST_SKIP() << "the section passes no relation events or has no context yet";
  ComPtr<IKSComplexLookupListLevel> region, site;
  ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Region"), -1, &region)) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Site"), -1, &site)) << WideToUtf8(ErrorText());
  ComPtr<IKSObject2> original;
  ASSERT_EQ(S_OK, PersistentOf(definition_.Get())->QueryInterface(IID_IKSObject2, reinterpret_cast<void**>(&original)));
  ComPtr<IKSObject> copyObject;
  ASSERT_EQ(S_OK, original->CopyInContextEx(&copyObject)) << WideToUtf8(ErrorText());
  ComPtr<IDispatch> typed;
  ASSERT_EQ(S_OK, copyObject->GetTypedObject(&typed)) << WideToUtf8(ErrorText());
  ComPtr<IKSComplexLookupList> copy;
  ASSERT_EQ(S_OK, typed->QueryInterface(IID_IKSComplexLookupList, reinterpret_cast<void**>(&copy)));

  auto id = [](IUnknown* wrapper) {
    GUID value{};
    ComPtr<IKSObject> object = PersistentOf(wrapper);
    if (object) { EXPECT_EQ(S_OK, object->GetID(&value)); }
    return value;
  };
  std::u16string chain;
  for (auto [name, originalLevel] : {std::pair{u"Region", region.Get()}, std::pair{u"Site", site.Get()}}) {
    ComPtr<IKSComplexLookupListLevel> copied;
    ASSERT_EQ(S_OK, copy->GetLevel(BStr(name), &copied)) << WideToUtf8(ErrorText());
    EXPECT_NE(id(originalLevel), id(copied.Get())) << WideToUtf8(name);
    // Each copied level belongs to the copy alone.
    ComPtr<IKSObject> owner;
    ASSERT_EQ(S_OK, PersistentOf(copied.Get())->GetUniqueParent(kKsFieldPathDefinitionLink, &owner))
        << WideToUtf8(ErrorText());
    EXPECT_EQ(id(copy.Get()), id(owner.Get()));
    ComPtr<IKSComplexLookupListLevel> next;
    ASSERT_EQ(S_OK, copied->get_NextLevel(&next)) << WideToUtf8(ErrorText());
    chain += NameOf(copied.Get()) + u">" + (next ? NameOf(next.Get()) : u"") + u";";
    if (next) { EXPECT_NE(id(site.Get()), id(next.Get())); }
  }
  EXPECT_EQ(u"Region>Site;Site>;", chain);
  // The original's levels keep their one owner.
  ComPtr<IKSObject> owner;
  ASSERT_EQ(S_OK, PersistentOf(site.Get())->GetUniqueParent(kKsFieldPathDefinitionLink, &owner))
      << WideToUtf8(ErrorText());
  EXPECT_EQ(id(definition_.Get()), id(owner.Get()));
}

// First - Region (branch point: North with Town, South) - Site.
class FieldPathTreeTest : public FieldPathDefinitionTest {
 protected:
  void SetUp() override {
    FieldPathDefinitionTest::SetUp();
    if (HasFatalFailure()) return;
    if (SectionLacksEventsOrContext()) GTEST_SKIP() << "the section passes no relation events or has no context yet";
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"First"), -1, &first_)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Region"), -1, &region_level_)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Site"), -1, &site_level_)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, region_level_->put_IsBranchPoint(VARIANT_TRUE)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, region_level_->AddBranch(BStr(u"North"), &north_)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, region_level_->AddBranch(BStr(u"South"), &south_)) << WideToUtf8(ErrorText());
    ASSERT_EQ(S_OK, north_->AddLevel(BStr(u"Town"), -1, &town_)) << WideToUtf8(ErrorText());
  }
  ComPtr<IKSComplexLookupListLevel> first_, region_level_, site_level_, town_;
  ComPtr<IKSComplexLookupListBranch> north_, south_;
};

TEST_F(FieldPathTreeTest, BranchesAreNamedOnceAndFoundByEitherName) {
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  EXPECT_EQ(S_OK, region_level_->get_IsBranchPoint(&branchPoint));
  EXPECT_EQ(VARIANT_TRUE, branchPoint);
  EXPECT_EQ(S_OK, first_->get_IsBranchPoint(&branchPoint));
  EXPECT_EQ(VARIANT_FALSE, branchPoint);
  ComPtr<IKSComplexLookupListBranch> branch;
  EXPECT_EQ(KSOM_E_BRANCHEXISTS, region_level_->AddBranch(BStr(u"North"), &branch));
  EXPECT_EQ(KSOM_E_KSBRANCHNOTFOUND, region_level_->GetBranch(BStr(u"East"), &branch));
  ASSERT_EQ(S_OK, north_->put_DisplayName(BStr(u"Up north")));
  ASSERT_EQ(S_OK, region_level_->GetBranchByDisplayName(BStr(u"Up north"), &branch)) << WideToUtf8(ErrorText());
  BStr name;
  EXPECT_EQ(S_OK, branch->get_Name(&name));
  EXPECT_EQ(u"North", name.View());
  ComPtr<IKSComplexLookupListLevel> town;
  ASSERT_EQ(S_OK, branch->GetLevel(BStr(u"Town"), &town)) << WideToUtf8(ErrorText());
  EXPECT_EQ(KSOM_E_LEVELEXISTS, branch->AddLevel(BStr(u"Town"), -1, &town));
  EXPECT_EQ(KSOM_E_KSLEVELNOTFOUND, south_->GetLevel(BStr(u"Town"), &town));
  // Numbers of the level and branch.
  EXPECT_EQ(S_OK, town_->put_IconIndex(7)) << WideToUtf8(ErrorText());
  EXPECT_EQ(S_OK, north_->put_IconIndex(3));
  EXPECT_EQ(S_OK, town_->put_Required(VARIANT_TRUE));
  LONG icon = 0;
  VARIANT_BOOL required = VARIANT_FALSE;
  EXPECT_EQ(S_OK, town_->get_IconIndex(&icon));
  EXPECT_EQ(7, icon);
  EXPECT_EQ(S_OK, north_->get_IconIndex(&icon));
  EXPECT_EQ(3, icon);
  EXPECT_EQ(S_OK, town_->get_Required(&required));
  EXPECT_EQ(VARIANT_TRUE, required);
}

TEST_F(FieldPathTreeTest, APropertyIsUsedOnceAlongEachPathOfADefinition) {
  ASSERT_EQ(S_OK, region_level_->put_PropertyDef(region_.Get())) << WideToUtf8(ErrorText());
  ComPtr<DKSPropertyDef2> bound;
  ASSERT_EQ(S_OK, region_level_->get_PropertyDef(&bound));
  ASSERT_NE(nullptr, bound.Get());
  BStr boundName;
  EXPECT_EQ(S_OK, bound->get_InternalName(&boundName));
  EXPECT_EQ(u"Region", boundName.View());
  // Site on the main chain below Region, and Site on the North branch: two paths.
  ASSERT_EQ(S_OK, site_level_->put_PropertyDef(site_.Get())) << WideToUtf8(ErrorText());
  EXPECT_EQ(S_OK, town_->put_PropertyDef(site_.Get())) << WideToUtf8(ErrorText());
  // Another definition may use them again.
  ComPtr<IDispatch> otherMade;
  ASSERT_EQ(S_OK, metaStore_->AddComplexLookupList(BStr(u"Archive"), &otherMade));
  ComPtr<IKSComplexLookupList> other;
  ASSERT_EQ(S_OK, otherMade->QueryInterface(IID_IKSComplexLookupList, reinterpret_cast<void**>(&other)));
  ComPtr<IKSComplexLookupListLevel> otherLevel;
  ASSERT_EQ(S_OK, other->AddLevel(BStr(u"Region"), -1, &otherLevel));
  EXPECT_EQ(S_OK, otherLevel->put_PropertyDef(region_.Get())) << WideToUtf8(ErrorText());

  struct Case {
    const char* what;
    IKSComplexLookupListLevel* level;
    DKSPropertyDef2* def;
    LONG mode;
    HRESULT expected;
  } cases[] = {
      {"again on its own level", region_level_.Get(), region_.Get(), 0, KSOM_E_PROPERTYALREADYASSIGNED},
      {"above its level", first_.Get(), region_.Get(), 0, KSOM_E_PROPERTYALREADYASSIGNED},
      {"below its level on a branch", town_.Get(), region_.Get(), 0, KSOM_E_PROPERTYALREADYASSIGNED},
      {"below a level, levels below use it", first_.Get(), site_.Get(), 1, S_OK},
      {"below a level that uses it above", town_.Get(), region_.Get(), 1, KSOM_E_PROPERTYALREADYASSIGNED},
      {"below a level on another branch", site_level_.Get(), color_.Get(), 1, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL assignable = VARIANT_TRUE;
    ComPtr<IKSComplexLookupListLevelEx2> level;
    ASSERT_EQ(S_OK, c.level->QueryInterface(IID_IKSComplexLookupListLevelEx2, reinterpret_cast<void**>(&level)));
    EXPECT_EQ(c.expected, level->CheckPropertyDef(c.def, c.mode, &assignable));
    EXPECT_EQ(SUCCEEDED(c.expected) ? VARIANT_TRUE : VARIANT_FALSE, assignable);
  }
  // Binding refuses what the check refuses, and what is no document property or names a path.
  EXPECT_EQ(KSOM_E_PROPERTYALREADYASSIGNED, first_->put_PropertyDef(region_.Get()));
  EXPECT_EQ(KSOM_E_DOCUMENTPROPERTYREQUIRED, first_->put_PropertyDef(color_.Get()));
  ComPtr<DKSPropertyDef2> none;
  EXPECT_EQ(S_OK, first_->get_PropertyDef(&none));
  EXPECT_EQ(nullptr, none.Get());
  // Unbinding frees the property for the levels above.
  EXPECT_EQ(S_OK, region_level_->put_PropertyDef(nullptr));
  EXPECT_EQ(S_OK, first_->put_PropertyDef(region_.Get())) << WideToUtf8(ErrorText());
}

TEST_F(FieldPathTreeTest, LevelsWithBranchesAndBranchesWithLevelsAreNotTakenOut) {
  // A collection hands the item taken out as its VT_DISPATCH.
  auto asItem = [](IUnknown* wrapper) {
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    wrapper->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal));
    return item;
  };
  ComPtr<IKSEventSinkHost> definitionHost, regionHost, northHost;
  ASSERT_EQ(S_OK, definition_->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&definitionHost)));
  ASSERT_EQ(S_OK, region_level_->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&regionHost)));
  ASSERT_EQ(S_OK, north_->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&northHost)));
  VARIANT_BOOL allowed = VARIANT_TRUE;
  VariantValue region = asItem(region_level_.Get());
  EXPECT_EQ(KSOM_E_BRANCHESSTILLDEFINED, definitionHost->BeforeRemove(0, region.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
  // Another view of the host is not tested.
  EXPECT_EQ(S_OK, definitionHost->BeforeRemove(1, region.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  // A level without branches leaves its definition's owner link.
  VariantValue town = asItem(town_.Get());
  EXPECT_EQ(S_OK, northHost->BeforeRemove(0, town.Ptr(), &allowed)) << WideToUtf8(ErrorText());
  EXPECT_EQ(VARIANT_TRUE, allowed);
  ComPtr<IKSObject> definitionObject = PersistentOf(definition_.Get());
  LONG linked = 1;
  EXPECT_EQ(S_OK, definitionObject->HasChild(PersistentOf(town_.Get()).Get(), kKsFieldPathDefinitionLink, &linked));
  EXPECT_EQ(0, linked);
  // The branch still has its level in the chain: taking it out is refused, and the transaction is spoilt.
  ComPtr<IKSObject> northObject = PersistentOf(north_.Get());
  EXPECT_EQ(KSOM_E_LEVELSSTILLDEFINED,
            regionHost->ItemRemoved(0, IID_IKSComplexLookupListBranch, static_cast<IUnknown*>(north_.Get())));
}

// A definition filing documents by folder containment: Region, then Site, below a root folder.
class FieldPathFoldersTest : public FieldPathDefinitionTest {
 protected:
  void SetUp() override {
    FieldPathDefinitionTest::SetUp();
    if (HasFatalFailure()) return;
    if (SectionLacksEventsOrContext()) GTEST_SKIP() << "the section passes no relation events or has no context yet";
    ASSERT_EQ(S_OK, definition_->put_ValuesLinkRole(BStr(kFolderContainment)));
    ASSERT_EQ(S_OK, definition_->put_ObjectLinkRole(BStr(kDocumentContainment)));
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Region"), -1, &regionLevel_));
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Site"), -1, &siteLevel_));
    root_ = NewObject(folderClass_.Get(), u"Projects");
    document_ = NewObject(documentClass_.Get(), u"Plan.dwg");
    ASSERT_TRUE(root_ && document_);
  }
  std::u16string FolderPath() {
    BStr path;
    EXPECT_EQ(S_OK, definition_->GetFolderPath(document_.Get(), &path)) << WideToUtf8(ErrorText());
    return std::u16string(path.View());
  }
  ComPtr<IKSObject> root_, document_;
  ComPtr<IKSComplexLookupListLevel> regionLevel_, siteLevel_;
};

TEST_F(FieldPathFoldersTest, TheRootFolderIsSetReplacedAndMarked) {
  ComPtr<IDispatch> root;
  EXPECT_EQ(S_OK, definition_->get_RootFolder(&root));
  EXPECT_EQ(nullptr, root.Get());
  EXPECT_EQ(u"\\", FolderPath());
  ComPtr<IKSObject> other = NewObject(folderClass_.Get(), u"Other");
  ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_FALSE, other.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->get_RootFolder(&root));
  ASSERT_NE(nullptr, root.Get());
  ComPtr<IKSObject> rootObject = PersistentOf(root.Get());
  GUID expected{}, actual{};
  EXPECT_EQ(S_OK, root_->GetID(&expected));
  EXPECT_EQ(S_OK, rootObject->GetID(&actual));
  EXPECT_EQ(expected, actual);
  // Refreshing lists each property once and marks the root for the folder rules.
  ASSERT_EQ(S_OK, regionLevel_->put_PropertyDef(region_.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, siteLevel_->put_PropertyDef(site_.Get())) << WideToUtf8(ErrorText());
  VariantValue names;
  ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(names.Ptr())) << WideToUtf8(ErrorText());
  ASSERT_EQ(VT_ARRAY | VT_BSTR, names.Type());
  LONG upper = -1;
  SafeArrayGetUBound(names.Get().parray, 1, &upper);
  EXPECT_EQ(1, upper);
  ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(nullptr)) << WideToUtf8(ErrorText());
  VariantValue mark;
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, root_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
  EXPECT_EQ(S_OK, extended->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), mark.Ptr()));
  EXPECT_EQ(VT_BSTR, mark.Type());
  LONG marked = 0;
  EXPECT_EQ(S_OK, PersistentOf(definition_.Get())->HasChild(root_.Get(), kKsRootFolderDefinitionLink, &marked));
  EXPECT_EQ(1, marked);
}

// The persistent object's folder rules act once the root is marked; here the root is found over its link
// alone until the path is read back, so that the folders are made and the document moved as plain links.
TEST_F(FieldPathFoldersTest, APathMadeBelowTheRootIsReadBackFromItsDocument) {
  ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get()));
  ASSERT_EQ(S_OK, PersistentOf(definition_.Get())->AddRelation(nullptr, root_.Get(), kKsRootFolderDefinitionLink, 0));
  EXPECT_EQ(u"\\", FolderPath());  // not filed yet
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"\\ North.\\Harbour\t"), document_.Get()))
      << WideToUtf8(ErrorText());
  // Blanks around a value and one dot at its end are not part of the folder's name.
  ComPtr<IKSObject> north, harbour;
  ASSERT_EQ(S_OK, root_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"North"), &north));
  ASSERT_EQ(S_OK, north->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Harbour"), &harbour));
  LONG filed = 0;
  EXPECT_EQ(S_OK, harbour->HasChild(document_.Get(), kKsDocumentContainmentLink, &filed));
  EXPECT_EQ(1, filed);
  // The same path again, without the leading backslash: no new folders.
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"North\\Harbour"), nullptr)) << WideToUtf8(ErrorText());
  LONG regions = 0;
  EXPECT_EQ(S_OK, root_->GetChildCount(kKsFolderContainmentLink, &regions));
  EXPECT_EQ(1, regions);
  // Another path takes the document out of its former folder.
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"South\\Quay"), document_.Get())) << WideToUtf8(ErrorText());
  LONG parents = 0;
  EXPECT_EQ(S_OK, document_->GetParentCount(kKsDocumentContainmentLink, &parents));
  EXPECT_EQ(1, parents);
  EXPECT_EQ(S_OK, root_->GetChildCount(kKsFolderContainmentLink, &regions));
  EXPECT_EQ(2, regions);
  // The folders marked as the folder rules mark them: the path names the marked folders only.
  ComPtr<IKSObject> south, quay, plain;
  ASSERT_EQ(S_OK, root_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"South"), &south));
  ASSERT_EQ(S_OK, south->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Quay"), &quay));
  for (IKSObject* folder : {south.Get(), quay.Get()}) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"__COMPLEXLOOKUPVALUELINKROLE"),
                                           VariantValue(u"{00000000-0000-0000-0000-000000000001}").Get()));
  }
  ASSERT_EQ(S_OK, definition_->MarkRootFolder()) << WideToUtf8(ErrorText());
  EXPECT_EQ(u"\\South\\Quay", FolderPath());
  // An object filed outside the structure has no path in it.
  ComPtr<IKSObject> elsewhere = NewObject(documentClass_.Get(), u"Loose.txt");
  BStr path;
  ASSERT_EQ(S_OK, definition_->GetFolderPath(elsewhere.Get(), &path));
  EXPECT_EQ(u"\\", path.View());
}

// Folders added below a marked root under the values role are filed for the level after their parent's: they
// name the level's property and are linked to the level over that property's ID.
TEST_F(FieldPathFoldersTest, AFolderAddedUnderTheValuesRoleIsFiledForItsLevel) {
  ASSERT_EQ(S_OK, regionLevel_->put_PropertyDef(region_.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, siteLevel_->put_PropertyDef(site_.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->MarkRootFolder()) << WideToUtf8(ErrorText());
  ComPtr<IKSObject> north = NewObject(folderClass_.Get(), u"North");
  ASSERT_EQ(S_OK, root_->AddRelation(nullptr, north.Get(), kKsFolderContainmentLink, 1)) << WideToUtf8(ErrorText());
  ComPtr<IKSObject> harbour = NewObject(folderClass_.Get(), u"Harbour");
  ASSERT_EQ(S_OK, north->AddRelation(nullptr, harbour.Get(), kKsFolderContainmentLink, 1)) << WideToUtf8(ErrorText());
  struct Case {
    const char* name;
    IKSObject* folder;
    IUnknown* level;
    IUnknown* property;
  } cases[] = {{"first level", north.Get(), regionLevel_.Get(), region_.Get()},
               {"second level", harbour.Get(), siteLevel_.Get(), site_.Get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GUID propertyId{};
    ASSERT_EQ(S_OK, PersistentOf(c.property)->GetID(&propertyId));
    BStr expected;
    ASSERT_EQ(S_OK, section_->IdToString(propertyId, &expected));
    VariantValue mark;
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, c.folder->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    EXPECT_EQ(S_OK, extended->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), mark.Ptr()));
    ASSERT_EQ(VT_BSTR, mark.Type());
    EXPECT_EQ(expected.View(), std::u16string_view(mark.Get().bstrVal));
    LONG linked = 0;
    EXPECT_EQ(S_OK, c.folder->HasChild(PersistentOf(c.level).Get(), propertyId, &linked));
    EXPECT_EQ(1, linked);
  }
  // A folder filed for the second level may not stand on the first; a folder kept elsewhere may not be copied in.
  EXPECT_EQ(KSOM_E_CANNOTMOVETODIFFERENTLEVEL, root_->AddRelation(nullptr, harbour.Get(), kKsFolderContainmentLink, 1));
  ComPtr<IKSObject> outside = NewObject(folderClass_.Get(), u"Outside");
  ComPtr<IKSObject> kept = NewObject(folderClass_.Get(), u"Kept");
  ASSERT_EQ(S_OK, outside->AddRelation(nullptr, kept.Get(), kKsFolderContainmentLink, 1)) << WideToUtf8(ErrorText());
  EXPECT_EQ(KSOM_E_CANNOTMOVEINTOLOOKUPLIST, root_->AddRelation(nullptr, kept.Get(), kKsFolderContainmentLink, 1));
  LONG regions = 0;
  EXPECT_EQ(S_OK, root_->GetChildCount(kKsFolderContainmentLink, &regions));
  EXPECT_EQ(1, regions);
}

// Where the level branches, a new folder's name chooses its branch: it is linked to it and filed for it.
TEST_F(FieldPathFoldersTest, AFolderOnABranchPointIsFiledUnderTheBranchItsNameChooses) {
  ASSERT_EQ(S_OK, regionLevel_->put_IsBranchPoint(VARIANT_TRUE)) << WideToUtf8(ErrorText());
  ComPtr<IKSComplexLookupListBranch> northBranch;
  ASSERT_EQ(S_OK, regionLevel_->AddBranch(BStr(u"North"), &northBranch)) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get())) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, definition_->MarkRootFolder()) << WideToUtf8(ErrorText());
  ComPtr<IKSObject> west = NewObject(folderClass_.Get(), u"West");
  EXPECT_EQ(KSOM_E_INVALIDBRANCHNAME, root_->AddRelation(nullptr, west.Get(), kKsFolderContainmentLink, 1));
  EXPECT_NE(std::u16string::npos, ErrorText().find(u"West")) << WideToUtf8(ErrorText());
  ComPtr<IKSObject> north = NewObject(folderClass_.Get(), u"North");
  ASSERT_EQ(S_OK, root_->AddRelation(nullptr, north.Get(), kKsFolderContainmentLink, 1)) << WideToUtf8(ErrorText());
  LONG linked = 0;
  EXPECT_EQ(S_OK, north->HasChild(PersistentOf(northBranch.Get()).Get(), kKsFieldPathBranchLink, &linked));
  EXPECT_EQ(1, linked);
}

TEST_F(FieldPathFoldersTest, PathsWithoutAValueAreRefused) {
  ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get()));
  ASSERT_EQ(S_OK, definition_->MarkRootFolder());
  struct Case {
    const char16_t* path;
    HRESULT expected;
  } cases[] = {{nullptr, E_INVALIDARG}, {u"", E_INVALIDARG}, {u"   ", KSOM_E_INVALIDNAME},
               {u"\\.", KSOM_E_INVALIDNAME}, {u"\\\t\t", KSOM_E_INVALIDNAME}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path ? c.path : u"(null)"));
    EXPECT_EQ(c.expected, definition_->CreateFolderPath(c.path ? BStr(c.path).Detach() : nullptr, nullptr));
  }
  ComPtr<IKSComplexLookupList> unbound;
  BStr path;
  EXPECT_EQ(E_INVALIDARG, definition_->GetFolderPath(nullptr, &path));
}

}  // namespace
