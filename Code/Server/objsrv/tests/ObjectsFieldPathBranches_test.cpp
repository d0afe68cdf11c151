// Field-path structures that branch, through the real section: the folder of a branch point is filed for that
// level and under the branch its name chooses, the folders below it for the branch's own levels (not for the
// branch point again, nor for the level that follows the branch point on the main chain), a document saved
// with values of those levels is filed in them and moves when they change, "_" stands for a branch point
// without value, and a name that chooses no branch is refused wherever a folder of the branch point is named.
#include "ObjectModelTestSupport.h"
#include "QueryTestObjects.h"

#include "CKSError.h"
#include "KsFieldPathPaths.h"
#include "KsModelIds.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>

#include <Com/OleAuto.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr OLECHAR kFolderRole[] = u"{C4800880-716F-11D1-B47B-000000000000}";
constexpr OLECHAR kDocumentRole[] = u"{C4800881-716F-11D1-B47B-000000000000}";

VariantValue DispatchValue(IDispatch* object) {
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  return VariantValue(value);  // copies, with a reference of its own
}

// Region branches: North goes on with Plot, "_" (no region) with Lot; Site follows Region on the main chain, as
// it did before Region became a branch point. A document's properties Region, Plot and Lot are the levels'.
class FieldPathBranchesTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Project"), &set)) << Text();
    ComPtr<IKSPropertySet2> typedSet = As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2);
    constexpr LONG kText = 1;
    for (auto [name, def] : {std::pair{u"Region", &region_}, std::pair{u"Site", &site_}, std::pair{u"Plot", &plot_},
                             std::pair{u"Lot", &lot_}}) {
      ASSERT_EQ(S_OK, typedSet->CreatePropertyDefOfType(BStr(name), 1, kText, def)) << Text();
    }
    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())->AddRelation(nullptr, PersistentOf(set.Get()).Get(),
                                                                     kKsClassPropertySetLink, 0))
        << Text();
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, metaStore_->AddComplexLookupList(BStr(u"Projects"), &made)) << Text();
    definition_ = As<IKSComplexLookupList>(made.Get(), IID_IKSComplexLookupList);
    ASSERT_EQ(S_OK, definition_->put_ValuesLinkRole(BStr(kFolderRole)));
    ASSERT_EQ(S_OK, definition_->put_ObjectLinkRole(BStr(kDocumentRole)));
    ComPtr<IKSComplexLookupListLevel> site;
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Region"), -1, &regionLevel_)) << Text();
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Site"), -1, &site)) << Text();
    ASSERT_EQ(S_OK, regionLevel_->put_PropertyDef(region_.Get())) << Text();
    ASSERT_EQ(S_OK, site->put_PropertyDef(site_.Get())) << Text();
    ASSERT_EQ(S_OK, regionLevel_->put_IsBranchPoint(VARIANT_TRUE)) << Text();
    for (auto [name, branch, levelName, level, def] :
         {std::tuple{u"North", &northBranch_, u"Plot", &plotLevel_, plot_.Get()},
          std::tuple{u"_", &noRegionBranch_, u"Lot", &lotLevel_, lot_.Get()}}) {
      ASSERT_EQ(S_OK, regionLevel_->AddBranch(BStr(name), branch)) << Text();
      ASSERT_EQ(S_OK, (*branch)->AddLevel(BStr(levelName), -1, level)) << Text();
      ASSERT_EQ(S_OK, (*level)->put_PropertyDef(def)) << Text();
    }
    root_ = NewFolder(u"Projects");
    ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get())) << Text();
    ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(nullptr)) << Text();
    properties_ = std::make_unique<ValueList>(std::vector<VariantValue>{
        DispatchValue(region_.Get()), DispatchValue(plot_.Get()), DispatchValue(lot_.Get())});
    plan_ = NewDocument(u"Plan.dwg");
    ASSERT_TRUE(plan_);
  }

  HRESULT Save(const char16_t* region, const char16_t* plot, const char16_t* lot) {
    auto one = [](const char16_t* text) { return text ? VariantValue(text) : VariantValue(); };
    const std::vector<VariantValue> items{one(region), one(plot), one(lot)};
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
      SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&items[i].Get()));
    }
    VariantValue values;
    values.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    values.Ptr()->parray = array;
    VARIANT properties;
    properties.vt = VT_DISPATCH;
    properties.pdispVal = properties_.get();
    VariantValue status;
    const HRESULT hr =
        extended_->SavePropertyValuesWithOptions(plan_.Get(), properties, values.Get(), 0, 0, status.Ptr());
    statuses_.clear();
    if (status.Type() == (VT_ARRAY | VT_VARIANT)) {
      for (ULONG i = 0; i < status.Get().parray->rgsabound[0].cElements; ++i) {
        statuses_ += std::to_string(static_cast<VARIANT*>(status.Get().parray->pvData)[i].scode) + " ";
      }
    }
    return hr;
  }
  std::string statuses_;  // each property's result after a partly failed save
  std::u16string FolderPath() {
    BStr path;
    EXPECT_EQ(S_OK, definition_->GetFolderPath(plan_.Get(), &path)) << Text();
    return std::u16string(path.View());
  }
  LONG Filings() {
    LONG parents = -1;
    EXPECT_EQ(S_OK, plan_->GetParentCount(kKsDocumentContainmentLink, &parents));
    return parents;
  }
  // The value the document shows for a property of the set: through its folder path, else its own.
  std::u16string Shown(DKSPropertyDef2* property, const char16_t* name) {
    CKSError error;
    BStr path;
    EXPECT_EQ(S_OK, KsBuildPropertyPathOf(error, PersistentOf(property).Get(), nullptr, nullptr, u"Project", name,
                                          &path));
    VariantValue value = Attribute(plan_.Get(), path.View().data());
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : std::u16string(u"<none>");
  }
  ComPtr<IKSObject> Folder(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> found;
    EXPECT_EQ(S_OK, parent->FindChildByDisplayName(kKsFolderContainmentLink, BStr(name), &found)) << Text();
    return found;
  }
  // Whether folder stands for level: it names the level's property and is linked to the level over its ID.
  void ExpectFiledFor(IKSObject* folder, IUnknown* level, IUnknown* property) {
    GUID propertyId = IdOf(PersistentOf(property).Get());
    BStr expected;
    ASSERT_EQ(S_OK, section_->IdToString(propertyId, &expected));
    VariantValue mark = Attribute(folder, u"__COMPLEXLOOKUPVALUELINKROLE");
    ASSERT_EQ(VT_BSTR, mark.Type());
    EXPECT_EQ(expected.View(), std::u16string_view(mark.Get().bstrVal));
    LONG linked = 0;
    EXPECT_EQ(S_OK, folder->HasChild(PersistentOf(level).Get(), propertyId, &linked));
    EXPECT_EQ(1, linked);
  }

  // A further branch of the region level, named internally and for display as given, going on with a level
  // "Parcel" that stands for Lot (a property may serve levels on two branches).
  void AddBranch(const char16_t* name, const char16_t* displayName, ComPtr<IKSComplexLookupListBranch>& branch,
                 ComPtr<IKSComplexLookupListLevel>& parcel) {
    ASSERT_EQ(S_OK, regionLevel_->AddBranch(BStr(name), &branch)) << Text();
    ASSERT_EQ(S_OK, branch->put_DisplayName(BStr(displayName))) << Text();
    ASSERT_EQ(S_OK, branch->AddLevel(BStr(u"Parcel"), -1, &parcel)) << Text();
    ASSERT_EQ(S_OK, parcel->put_PropertyDef(lot_.Get())) << Text();
    ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(nullptr)) << Text();
  }
  LONG UnderBranch(IKSObject* folder, IUnknown* branch) {
    LONG linked = -1;
    EXPECT_EQ(S_OK, folder->HasChild(PersistentOf(branch).Get(), kKsFieldPathBranchLink, &linked)) << Text();
    return linked;
  }

  ComPtr<DKSPropertyDef2> region_, site_, plot_, lot_;
  ComPtr<IKSComplexLookupList> definition_;
  ComPtr<IKSComplexLookupListLevel> regionLevel_, plotLevel_, lotLevel_;
  ComPtr<IKSComplexLookupListBranch> northBranch_, noRegionBranch_;
  ComPtr<IKSObject> root_, plan_;
  std::unique_ptr<ValueList> properties_;
};

TEST_F(FieldPathBranchesTest, ADocumentIsFiledBelowABranchAndMovesWhenItsValuesChange) {
  ASSERT_EQ(S_OK, Save(u"North", u"A1", nullptr)) << Text() << statuses_;
  EXPECT_EQ(u"\\North\\A1", FolderPath());
  EXPECT_EQ(1, Filings());
  EXPECT_EQ(u"North", Shown(region_.Get(), u"Region"));
  EXPECT_EQ(u"A1", Shown(plot_.Get(), u"Plot"));
  ComPtr<IKSObject> north = Folder(root_.Get(), u"North");
  ASSERT_TRUE(north);
  ExpectFiledFor(north.Get(), regionLevel_.Get(), region_.Get());
  LONG underBranch = 0;
  EXPECT_EQ(S_OK, north->HasChild(PersistentOf(northBranch_.Get()).Get(), kKsFieldPathBranchLink, &underBranch));
  EXPECT_EQ(1, underBranch);
  ComPtr<IKSObject> a1 = Folder(north.Get(), u"A1");
  ASSERT_TRUE(a1);
  ExpectFiledFor(a1.Get(), plotLevel_.Get(), plot_.Get());

  // A new value of the branch's level moves the document within the branch.
  ASSERT_EQ(S_OK, Save(u"North", u"B2", nullptr)) << Text() << statuses_;
  EXPECT_EQ(u"\\North\\B2", FolderPath());
  EXPECT_EQ(1, Filings());
  EXPECT_EQ(u"B2", Shown(plot_.Get(), u"Plot"));
  LONG plots = 0;
  EXPECT_EQ(S_OK, north->GetChildCount(kKsFolderContainmentLink, &plots));
  EXPECT_EQ(2, plots);

  // Without a region the walk goes on in the branch "_": the document moves over to it.
  ASSERT_EQ(S_OK, Save(nullptr, nullptr, u"C3")) << Text() << statuses_;
  EXPECT_EQ(u"\\_\\C3", FolderPath());
  EXPECT_EQ(1, Filings());
  EXPECT_EQ(u"C3", Shown(lot_.Get(), u"Lot"));
  ComPtr<IKSObject> noRegion = Folder(root_.Get(), u"_");
  ASSERT_TRUE(noRegion);
  EXPECT_EQ(S_OK, noRegion->HasChild(PersistentOf(noRegionBranch_.Get()).Get(), kKsFieldPathBranchLink, &underBranch));
  EXPECT_EQ(1, underBranch);
  ExpectFiledFor(Folder(noRegion.Get(), u"C3").Get(), lotLevel_.Get(), lot_.Get());
}

// A name that chooses no branch is refused, naming it, whether the folder is added, made by a path, or renamed
// (a refused rename is a refused attribute write, which keeps the reason).
TEST_F(FieldPathBranchesTest, ANameThatChoosesNoBranchIsRefused) {
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"\\North\\A1"), nullptr)) << Text();
  ComPtr<IKSObject> north = Folder(root_.Get(), u"North");
  ASSERT_TRUE(north);
  ComPtr<IKSObject> west = NewFolder(u"West");
  const struct Case {
    const char* name;
    std::function<HRESULT()> act;
    HRESULT expected;
  } cases[] = {
      {"a folder added", [&] { return root_->AddRelation(nullptr, west.Get(), kKsFolderContainmentLink, 1); },
       KSOM_E_INVALIDBRANCHNAME},
      {"a path made", [&] { return definition_->CreateFolderPath(BStr(u"\\West\\A1"), plan_.Get()); },
       KSOM_E_INVALIDBRANCHNAME},
      {"a folder renamed", [&] { return north->PutDisplayName(BStr(u"West")); }, KSOM_E_CANNOTSETATTRIBUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.act());
    EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"'West'")) << Text();
  }
  EXPECT_EQ(0, Filings());
  EXPECT_EQ(u"North", DisplayName(north.Get()));
  LONG regions = 0;
  EXPECT_EQ(S_OK, root_->GetChildCount(kKsFolderContainmentLink, &regions));
  EXPECT_EQ(1, regions);
}

// A property may stand for levels on two branches; every such level leads to the one definition, so its paths
// are built and the document is filed on either branch.
TEST_F(FieldPathBranchesTest, APropertyUsedOnTwoBranchesFilesTheDocumentOnEither) {
  ASSERT_EQ(S_OK, lotLevel_->put_PropertyDef(plot_.Get())) << Text();
  ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(nullptr)) << Text();
  ASSERT_EQ(S_OK, Save(u"North", u"A1", nullptr)) << Text() << statuses_;
  EXPECT_EQ(u"\\North\\A1", FolderPath());
  EXPECT_EQ(u"A1", Shown(plot_.Get(), u"Plot"));
  ASSERT_EQ(S_OK, Save(nullptr, u"C3", nullptr)) << Text() << statuses_;
  EXPECT_EQ(u"\\_\\C3", FolderPath());
  EXPECT_EQ(1, Filings());
  EXPECT_EQ(u"C3", Shown(plot_.Get(), u"Plot"));
  ComPtr<IKSObject> noRegion = Folder(root_.Get(), u"_");
  ASSERT_TRUE(noRegion);
  ExpectFiledFor(Folder(noRegion.Get(), u"C3").Get(), lotLevel_.Get(), plot_.Get());
}

// Values that compose no folder path (none at all, or a branch-point value naming no branch) leave a document
// that is not filed unfiled, and the values the walk did not reach are written as its own.
TEST_F(FieldPathBranchesTest, ValuesThatComposeNoPathLeaveTheDocumentUnfiled) {
  const struct Case {
    const char* name;
    const char16_t* region;
    const char16_t* plot;
    const char16_t* shownPlot;
    const char16_t* shownRegion;  // a value that chooses no branch stays the document's own
  } cases[] = {
      {"no values", nullptr, nullptr, u"<none>", u"<none>"},
      {"a region naming no branch", u"West", u"A1", u"A1", u"West"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, Save(c.region, c.plot, nullptr)) << Text() << statuses_;
    EXPECT_EQ(0, Filings());
    EXPECT_EQ(c.shownPlot, Shown(plot_.Get(), u"Plot"));
    EXPECT_EQ(c.shownRegion, Shown(region_.Get(), u"Region"));
  }
  LONG folders = -1;
  EXPECT_EQ(S_OK, root_->GetChildCount(kKsFolderContainmentLink, &folders));
  EXPECT_EQ(0, folders);
}

// A branch is chosen by its display name, the name its folders bear; its internal name chooses nothing, whether
// a folder is added, made by a path or renamed.
TEST_F(FieldPathBranchesTest, ABranchIsChosenByItsDisplayNameWhereverAFolderIsNamed) {
  ComPtr<IKSComplexLookupListBranch> south;
  ComPtr<IKSComplexLookupListLevel> parcel;
  ASSERT_NO_FATAL_FAILURE(AddBranch(u"S", u"South", south, parcel));
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"\\North\\A1"), nullptr)) << Text();
  ComPtr<IKSObject> north = Folder(root_.Get(), u"North");
  ASSERT_TRUE(north);
  ComPtr<IKSObject> byInternalName = NewFolder(u"S");
  const struct Case {
    const char* name;
    std::function<HRESULT()> act;
    HRESULT expected;
  } refused[] = {
      {"a folder added", [&] { return root_->AddRelation(nullptr, byInternalName.Get(), kKsFolderContainmentLink, 1); },
       KSOM_E_INVALIDBRANCHNAME},
      {"a path made", [&] { return definition_->CreateFolderPath(BStr(u"\\S\\P1"), plan_.Get()); },
       KSOM_E_INVALIDBRANCHNAME},
      {"a folder renamed", [&] { return north->PutDisplayName(BStr(u"S")); }, KSOM_E_CANNOTSETATTRIBUTE},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.act());
    EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"'S'")) << Text();
  }
  EXPECT_EQ(u"North", DisplayName(north.Get()));
  EXPECT_EQ(1, UnderBranch(north.Get(), northBranch_.Get()));
  ComPtr<IKSObject> byDisplayName = NewFolder(u"South");
  ASSERT_EQ(S_OK, root_->AddRelation(nullptr, byDisplayName.Get(), kKsFolderContainmentLink, 1)) << Text();
  EXPECT_EQ(1, UnderBranch(byDisplayName.Get(), south.Get()));
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"\\South\\P1"), plan_.Get())) << Text();
  EXPECT_EQ(u"\\South\\P1", FolderPath());
  ExpectFiledFor(Folder(byDisplayName.Get(), u"P1").Get(), parcel.Get(), lot_.Get());
}

// Renaming the folder of a branch point to the name of another branch moves it to that branch: the folders
// below it keep their places, the documents in them show the new value, and new folders below it stand on the
// levels of its new branch. A rename that changes the case only keeps the branch.
TEST_F(FieldPathBranchesTest, RenamingABranchPointFolderMovesItToTheBranchItsNewNameChooses) {
  ComPtr<IKSComplexLookupListBranch> south;
  ComPtr<IKSComplexLookupListLevel> parcel;
  ASSERT_NO_FATAL_FAILURE(AddBranch(u"S", u"South", south, parcel));
  ASSERT_EQ(S_OK, Save(u"North", u"A1", nullptr)) << Text() << statuses_;
  ComPtr<IKSObject> north = Folder(root_.Get(), u"North");
  ASSERT_TRUE(north);
  ASSERT_EQ(S_OK, north->PutDisplayName(BStr(u"South"))) << Text();
  EXPECT_EQ(1, UnderBranch(north.Get(), south.Get()));
  EXPECT_EQ(0, UnderBranch(north.Get(), northBranch_.Get()));
  ExpectFiledFor(north.Get(), regionLevel_.Get(), region_.Get());
  EXPECT_EQ(u"\\South\\A1", FolderPath());
  EXPECT_EQ(1, Filings());
  EXPECT_EQ(u"South", Shown(region_.Get(), u"Region"));
  ExpectFiledFor(Folder(north.Get(), u"A1").Get(), plotLevel_.Get(), plot_.Get());
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"\\South\\P9"), nullptr)) << Text();
  ExpectFiledFor(Folder(north.Get(), u"P9").Get(), parcel.Get(), lot_.Get());

  ASSERT_EQ(S_OK, north->PutDisplayName(BStr(u"south"))) << Text();
  EXPECT_EQ(1, UnderBranch(north.Get(), south.Get()));
  LONG branches = -1;
  EXPECT_EQ(S_OK, north->GetChildCount(kKsFieldPathBranchLink, &branches));
  EXPECT_EQ(1, branches);
}

// A document filed in the structure whose saved values compose no folder moves to the root folder, the path
// "\" names; there it shows none of the values it had from its former folders.
TEST_F(FieldPathBranchesTest, AFiledDocumentWhoseValuesComposeNoPathMovesToTheRootFolder) {
  ASSERT_EQ(S_OK, Save(u"North", u"A1", nullptr)) << Text() << statuses_;
  ASSERT_EQ(u"\\North\\A1", FolderPath());
  ASSERT_EQ(S_OK, Save(nullptr, nullptr, nullptr)) << Text() << statuses_;
  EXPECT_EQ(u"\\", FolderPath());
  EXPECT_EQ(1, Filings());
  LONG inRoot = 0;
  EXPECT_EQ(S_OK, root_->HasChild(plan_.Get(), kKsDocumentContainmentLink, &inRoot));
  EXPECT_EQ(1, inRoot);
  EXPECT_EQ(u"<none>", Shown(region_.Get(), u"Region"));
  EXPECT_EQ(u"<none>", Shown(plot_.Get(), u"Plot"));
  // Filed again from the root folder by new values.
  ASSERT_EQ(S_OK, Save(u"North", u"B2", nullptr)) << Text() << statuses_;
  EXPECT_EQ(u"\\North\\B2", FolderPath());
  EXPECT_EQ(1, Filings());
}

}  // namespace
