// Field-path placement through the real section: values of the properties that stand for a definition's
// levels compose a folder path (empty levels as "_", trailing empty ones left out), a save files the object
// there and moves it when the values change, a required level insists on its value, a value holding a
// backslash is refused with nothing written, and the compute operations only tell the path.
#include "KsModelIds.h"
#include "ObjectModelTestSupport.h"
#include "QueryTestObjects.h"

#include <objsrv/KsomAutomation.h>

#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr OLECHAR kFolderRole[] = u"{C4800880-716F-11D1-B47B-000000000000}";
constexpr OLECHAR kDocumentRole[] = u"{C4800881-716F-11D1-B47B-000000000000}";

VariantValue Array(const std::vector<VariantValue>& items) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&items[i].Get()));
  }
  VariantValue value;
  value.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  value.Ptr()->parray = array;
  return value;
}

VariantValue DispatchValue(IDispatch* object) {
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  return VariantValue(value);  // copies, with a reference of its own
}

// A definition filing documents by folder containment: Region, Site and Lot below a root folder; a document's
// properties Region, Site, Lot (the levels') and Note (its own).
class SectionFieldPath : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Project"), &set)) << Text();
    ComPtr<IKSPropertySet2> typedSet = As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2);
    constexpr LONG kText = 1;
    for (auto [name, def] : {std::pair{u"Region", &region_}, std::pair{u"Site", &site_}, std::pair{u"Lot", &lot_},
                             std::pair{u"Note", &note_}}) {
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
    for (auto [name, level, def] : {std::tuple{u"Region", &regionLevel_, region_.Get()},
                                    std::tuple{u"Site", &siteLevel_, site_.Get()},
                                    std::tuple{u"Lot", &lotLevel_, lot_.Get()}}) {
      ASSERT_EQ(S_OK, definition_->AddLevel(BStr(name), -1, level)) << Text();
      ASSERT_EQ(S_OK, (*level)->put_PropertyDef(def)) << Text();
    }
    root_ = NewFolder(u"Projects");
    ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get())) << Text();
    ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(nullptr)) << Text();
    properties_ = std::make_unique<ValueList>(std::vector<VariantValue>{
        DispatchValue(region_.Get()), DispatchValue(site_.Get()), DispatchValue(lot_.Get()),
        DispatchValue(note_.Get())});
    plan_ = NewDocument(u"Plan.dwg");
    ASSERT_TRUE(plan_);
  }

  VARIANT Properties() {
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = properties_.get();
    return value;
  }
  static VariantValue Values(const char16_t* region, const char16_t* site, const char16_t* lot) {
    auto one = [](const char16_t* text) { return text ? VariantValue(text) : VariantValue(); };
    return Array({one(region), one(site), one(lot), VariantValue(u"kept")});
  }
  HRESULT Save(const VariantValue& values, LONG allowEmptyLevels = 0, LONG keepLocation = 0) {
    VariantValue status;
    const HRESULT hr = extended_->SavePropertyValuesWithOptions(plan_.Get(), Properties(), values.Get(),
                                                                keepLocation, allowEmptyLevels, status.Ptr());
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

  ComPtr<DKSPropertyDef2> region_, site_, lot_, note_;
  ComPtr<IKSComplexLookupList> definition_;
  ComPtr<IKSComplexLookupListLevel> regionLevel_, siteLevel_, lotLevel_;
  ComPtr<IKSObject> root_, plan_;
  std::unique_ptr<ValueList> properties_;
};

TEST_F(SectionFieldPath, TheComputedPathNamesEveryLevelUpToTheLastValue) {
  const struct Case {
    const char* name;
    const char16_t *region, *site, *lot;
    const char16_t* path;
  } cases[] = {
      {"every level", u"North", u"Harbour", u"A1", u"\\North\\Harbour\\A1"},
      {"an empty level between two values", nullptr, u"Harbour", nullptr, u"\\_\\Harbour"},
      {"an empty text is no value", u"", u"Harbour", u"", u"\\_\\Harbour"},
      {"no value at all", nullptr, nullptr, nullptr, u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG result = 0;
    BStr path;
    ASSERT_EQ(S_OK, extended_->GetFieldPath(plan_.Get(), Properties(), Values(c.region, c.site, c.lot).Get(),
                                           definition_.Get(), &result, &path))
        << Text();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(c.path, path.View());
  }
  // The extended form also names the definition's first level; nothing was written or filed.
  ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section_.Get(), IID_IKSInternalSection);
  GUID first{};
  LONG result = 0;
  BStr path;
  ASSERT_EQ(S_OK, internal->GetFieldPathEx(plan_.Get(), Properties(), Values(u"North", nullptr, nullptr).Get(),
                                           definition_.Get(), &first, &result, &path))
      << Text();
  EXPECT_EQ(IdOf(PersistentOf(regionLevel_.Get()).Get()), first);
  EXPECT_EQ(u"\\North", path.View());
  EXPECT_EQ(0, Filings());
  EXPECT_NE(VT_BSTR, Attribute(plan_.Get(), u"Project.Note").Type());
}

TEST_F(SectionFieldPath, SavingFilesTheObjectAndMovesItWhenTheValuesChange) {
  ASSERT_EQ(S_OK, Save(Values(u"North", u"Harbour", u"A1"))) << Text() << statuses_;
  EXPECT_EQ(u"\\North\\Harbour\\A1", FolderPath());
  EXPECT_EQ(1, Filings());
  EXPECT_EQ(u"kept", std::u16string(Attribute(plan_.Get(), u"Project.Note").Get().bstrVal));
  ComPtr<IKSObject> north;
  ASSERT_EQ(S_OK, root_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"North"), &north)) << Text();
  // New values move it; the folders it left stay.
  ASSERT_EQ(S_OK, Save(Values(u"North", u"Quay", nullptr))) << Text();
  EXPECT_EQ(u"\\North\\Quay", FolderPath());
  EXPECT_EQ(1, Filings());
  LONG sites = 0;
  EXPECT_EQ(S_OK, north->GetChildCount(kKsFolderContainmentLink, &sites));
  EXPECT_EQ(2, sites);
  // The same values again change nothing.
  ASSERT_EQ(S_OK, Save(Values(u"North", u"Quay", nullptr))) << Text();
  EXPECT_EQ(u"\\North\\Quay", FolderPath());
  EXPECT_EQ(S_OK, north->GetChildCount(kKsFolderContainmentLink, &sites));
  EXPECT_EQ(2, sites);
}

TEST_F(SectionFieldPath, RefusedValuesWriteAndMoveNothing) {
  ASSERT_EQ(S_OK, siteLevel_->put_Required(VARIANT_TRUE)) << Text();
  const struct Case {
    const char* name;
    VariantValue values;
    HRESULT expected;
  } cases[] = {
      {"a folder name holding a backslash", Values(u"North\\East", u"Harbour", nullptr), KSOM_E_INVALIDNAME},
      {"a required level without value", Values(u"North", nullptr, u"A1"), KSOM_E_PROPERTYREQUIRED},
      {"a value that is no text", Array({VariantValue(LONG{7}), VariantValue(u"Harbour"), VariantValue(),
                                         VariantValue(u"kept")}),
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Save(c.values));
    EXPECT_EQ(0, Filings());
    EXPECT_NE(VT_BSTR, Attribute(plan_.Get(), u"Project.Note").Type());
    LONG regions = -1;
    EXPECT_EQ(S_OK, root_->GetChildCount(kKsFolderContainmentLink, &regions));
    EXPECT_EQ(0, regions);
  }
  // With empty levels allowed the required level's folder is "_": kept where it is, the object only has the
  // folders made; filed there, the object would lack the value filing insists on.
  ASSERT_EQ(S_OK, Save(Values(u"North", nullptr, u"A1"), 1, 1)) << Text();
  EXPECT_EQ(0, Filings());
  ComPtr<IKSObject> north, unnamed, lot;
  ASSERT_EQ(S_OK, root_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"North"), &north)) << Text();
  ASSERT_EQ(S_OK, north->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"_"), &unnamed)) << Text();
  EXPECT_EQ(S_OK, unnamed->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"A1"), &lot)) << Text();
  EXPECT_EQ(KSOM_E_PROPERTYREQUIRED, Save(Values(u"North", nullptr, u"A1"), 1));
  EXPECT_EQ(0, Filings());
  // A required level's value stays the object's own as well.
  ASSERT_EQ(S_OK, Save(Values(u"North", u"Harbour", nullptr))) << Text();
  EXPECT_EQ(u"\\North\\Harbour", FolderPath());
  EXPECT_EQ(u"Harbour", std::u16string(Attribute(plan_.Get(), u"Project.Site").Get().bstrVal));
}

}  // namespace

namespace {

// Region branches: its value names the branch the walk goes on in (North: Plot, by the Lot property); a value
// naming no branch ends the walk before the level.
TEST_F(SectionFieldPath, ABranchPointContinuesAtTheBranchItsValueNames) {
  ASSERT_EQ(S_OK, regionLevel_->put_IsBranchPoint(VARIANT_TRUE)) << Text();
  ComPtr<IKSComplexLookupListBranch> north;
  ASSERT_EQ(S_OK, regionLevel_->AddBranch(BStr(u"North"), &north)) << Text();
  ComPtr<IKSComplexLookupListLevel> plot;
  ASSERT_EQ(S_OK, north->AddLevel(BStr(u"Plot"), -1, &plot)) << Text();
  ASSERT_EQ(S_OK, plot->put_PropertyDef(lot_.Get())) << Text();
  const struct Case {
    const char* name;
    const char16_t *region, *site, *lot;
    const char16_t* path;
  } cases[] = {
      {"the branch's level follows", u"North", u"Harbour", u"A1", u"\\North\\A1"},
      {"a value naming no branch", u"West", u"Harbour", u"A1", u"\\"},
      {"no value and no branch \"_\"", nullptr, u"Harbour", u"A1", u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG result = 0;
    BStr path;
    ASSERT_EQ(S_OK, extended_->GetFieldPath(plan_.Get(), Properties(), Values(c.region, c.site, c.lot).Get(),
                                            definition_.Get(), &result, &path))
        << Text();
    EXPECT_EQ(c.path, path.View());
  }
}

}  // namespace

namespace {

// Region branches into North, whose required level Plot takes the Lot property; a Region value naming no branch
// ends the walk there, so Lot's value reaches no level and is kept as the object's own. A required level the
// walk did not reach still insists on its value (the allow-empty-levels option only lets levels of the path
// stand empty); a level that is not required does not.
TEST_F(SectionFieldPath, ARequiredLevelTheWalkDoesNotReachStillNeedsItsValue) {
  ASSERT_EQ(S_OK, regionLevel_->put_IsBranchPoint(VARIANT_TRUE)) << Text();
  ComPtr<IKSComplexLookupListBranch> north;
  ASSERT_EQ(S_OK, regionLevel_->AddBranch(BStr(u"North"), &north)) << Text();
  ComPtr<IKSComplexLookupListLevel> plot;
  ASSERT_EQ(S_OK, north->AddLevel(BStr(u"Plot"), -1, &plot)) << Text();
  ASSERT_EQ(S_OK, plot->put_PropertyDef(lot_.Get())) << Text();
  ASSERT_EQ(S_OK, plot->put_Required(VARIANT_TRUE)) << Text();
  const struct Case {
    const char* name;
    const char16_t *region, *lot;
    LONG allowEmptyLevels, keepLocation;
    HRESULT expected;
  } cases[] = {
      {"an unreached required level without value", u"West", nullptr, 0, 0, KSOM_E_PROPERTYREQUIRED},
      {"an empty text is no value", u"West", u"", 0, 0, KSOM_E_PROPERTYREQUIRED},
      {"empty levels allowed: it is no level of the path", u"West", nullptr, 1, 1, KSOM_E_PROPERTYREQUIRED},
      {"reached and empty levels allowed", u"North", nullptr, 1, 1, S_OK},
      // Site is not reached either, and it is not required: its missing value is no fault.
      {"an unreached required level with its value", u"West", u"A1", 0, 0, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HRESULT hr = Save(Values(c.region, nullptr, c.lot), c.allowEmptyLevels, c.keepLocation);
    EXPECT_EQ(c.expected, hr) << Text();
    if (hr == KSOM_E_PROPERTYREQUIRED) {
      EXPECT_NE(std::string::npos, Text().find("Plot")) << Text();
      EXPECT_NE(VT_BSTR, Attribute(plan_.Get(), u"Project.Note").Type());
    }
    EXPECT_EQ(0, Filings());
  }
  EXPECT_EQ(u"A1", std::u16string(Attribute(plan_.Get(), u"Project.Lot").Get().bstrVal));
  EXPECT_EQ(u"kept", std::u16string(Attribute(plan_.Get(), u"Project.Note").Get().bstrVal));
  // The compute operations check it as well.
  LONG result = 0;
  BStr path;
  EXPECT_EQ(KSOM_E_PROPERTYREQUIRED, extended_->GetFieldPath(plan_.Get(), Properties(),
                                                             Values(u"West", nullptr, nullptr).Get(),
                                                             definition_.Get(), &result, &path));
}

}  // namespace

namespace {

// A placement renews the object's full-text mark ("_FTUPDATED") when the data store's full-text switch is on,
// so that the index looks again at an object whose folder values changed; with the switch off, or when only
// the folders are made (the location kept), nothing is recorded.
TEST_F(SectionFieldPath, PlacingTheObjectRenewsItsFullTextMarkWithFullTextOn) {
  const struct Case {
    const char* name;
    DWORD fullText;
    LONG keepLocation;
    bool marked;
  } cases[] = {
      {"full text on", 1, 0, true},
      {"full text off", 0, 0, false},
      {"full text on, location kept", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, u"EnableFullTextSearch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.fullText),
                   sizeof c.fullText);
    RegCloseKey(key);
    ASSERT_EQ(S_OK, section_->Commit()) << Text();  // the section reads the switch afresh from here
    plan_ = NewDocument(u"Survey.dwg");
    ASSERT_TRUE(plan_);
    ASSERT_EQ(S_OK, Save(Values(u"North", u"Harbour", u"A1"), 0, c.keepLocation)) << Text();
    EXPECT_EQ(c.keepLocation ? 0 : 1, Filings());
    const VariantValue mark = Attribute(plan_.Get(), u"_FTUPDATED");
    EXPECT_EQ(c.marked ? VT_DATE : VT_NULL, mark.Type());
  }
}

}  // namespace
