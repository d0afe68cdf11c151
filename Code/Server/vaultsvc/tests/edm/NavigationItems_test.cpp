// What the repository lists of a navigation view on a real section: the nodes of the level a path of values
// reaches (distinct values, letter case ignored, the not-categorised node where the level asks for it), the
// documents below a path, the documents without a value at the next level, the checks of the path, and for a
// second account the nodes of the documents it may read only, and a view it may not use.
//
// The vault (every document in the root folder; Area, Kind and Year of the property set "Grouping"):
//   Alpha  North  Pipe   2020
//   Beta   north  Valve  2021
//   Gamma  South  Pipe   2020
//   Delta  -      Pipe   -
//   Omega  East   Pump   2022   (only alice may read it, once the accounts are in place)
// The view "Plants" has the levels Area, Kind, Year; the view "Pairs" one level of Area and Kind together.
#include "repository/CKSDocumentRepository.h"
#include "environment/CKSEDMEnvironment.h"
#include "search/CKSNavigationView.h"
#include "DocumentTestModel.h"
#include "EdmAccountsTest.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"

#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsedmRepository.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::u16string>;

class NavigationItemsTest : public EdmAccountsTest<DocumentModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    edm::KsRegisterSearchClasses(cookies_);
    edm::KsRegisterSelectionClasses(cookies_);  // the views' column sets
    ASSERT_NO_FATAL_FAILURE(
        EdmTestServeClass(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment, cookies_));
    {
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
      ComPtr<IKSPropertySet> set;
      ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Grouping"), &set)) << Text();
      for (auto [name, type] : {std::pair{u"Area", 1}, std::pair{u"Kind", 1}, std::pair{u"Year", 4}}) {
        ComPtr<DKSPropertyDef2> def;
        ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)
                            ->CreatePropertyDefOfType(BStr(name), 2, type, &def))
            << Text();
        defs_[name] = def;
      }
    }
    const struct {
      const char16_t* name;
      const char16_t* area;
      const char16_t* kind;
      LONG year;
    } documents[] = {{u"Alpha", u"North", u"Pipe", 2020},
                     {u"Beta", u"north", u"Valve", 2021},
                     {u"Gamma", u"South", u"Pipe", 2020},
                     {u"Delta", nullptr, u"Pipe", 0},
                     {u"Omega", u"East", u"Pump", 2022}};
    for (const auto& d : documents) {
      ComPtr<IKSObject> document = DocumentIn(rootFolder_.Get(), d.name);
      ASSERT_TRUE(document);
      Set(document.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(false));
      if (d.area) Set(document.Get(), u"Grouping.Area", VariantValue(d.area));
      Set(document.Get(), u"Grouping.Kind", VariantValue(d.kind));
      if (d.year) Set(document.Get(), u"Grouping.Year", VariantValue(d.year));
      GUID id{};
      ASSERT_EQ(S_OK, document->GetID(&id));
      ids_[d.name] = id;
    }
    owner_ = FolderIn(rootFolder_.Get(), u"Environment");
    ASSERT_EQ(S_OK, owner_->GetID(&ownerId_));
    plants_ = NewView(u"Plants", {{u"Area"}, {u"Kind"}, {u"Year"}});
    pairs_ = NewView(u"Pairs", {{u"Area", u"Kind"}});
    ASSERT_TRUE(plants_ && pairs_);
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    // The work is written when the section ends, with the last object opened in it.
    ASSERT_NO_FATAL_FAILURE(Reopen(section_));
  }
  void TearDown() override {
    repository_.Reset();
    plants_.Reset();
    pairs_.Reset();
    owner_.Reset();
    defs_.clear();
    rootFolder_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    EdmAccountsTest::TearDown();
  }
  template <class Face>
  static ComPtr<Face> As(IUnknown* object, REFIID iid) {
    ComPtr<Face> face;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&face));
    return face;
  }
  static void Set(IKSObject* object, const char16_t* path, VariantValue value) {
    ComPtr<IKSExtendedObject> extended = As<IKSExtendedObject>(object, IID_IKSExtendedObject);
    ASSERT_TRUE(extended);
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(path), value.Get())) << Text();
  }
  static VariantValue Missing() {
    VariantValue missing;
    missing.Ptr()->vt = VT_ERROR;
    missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }
  static void AddItem(IKSTableViewCollection* collection, IDispatch* item) {
    VariantValue value;
    value.Ptr()->vt = VT_DISPATCH;
    value.Ptr()->pdispVal = item;
    item->AddRef();
    ASSERT_EQ(S_OK, collection->Add(value.Get(), Missing().Get(), Missing().Get(), Missing().Get())) << Text();
  }
  // A view below owner_ whose levels group by the properties named.
  ComPtr<IKSNavigationView> NewView(const char16_t* name, const std::vector<std::vector<std::u16string>>& levels) {
    ComPtr<IKSObject> object = NewObject(u"KSNavigationView", nullptr);
    ComPtr<IKSNavigationView> view;
    EXPECT_EQ(S_OK, edm::CKSNavigationView::CreateNew(error_, nullptr, object.Get(), owner_.Get(), name, &view))
        << Text();
    EXPECT_EQ(S_OK, owner_->AddRelation(nullptr, object.Get(), kKsNavigationViewsLink, 1)) << Text();
    for (const auto& properties : levels) {
      ComPtr<IKSNavigationLevel> level;
      EXPECT_EQ(S_OK, view->NewLevel(nullptr, &level)) << Text();
      ComPtr<IKSTableViewCollection> defs;
      EXPECT_EQ(S_OK, level->get_PropertyDefs(&defs)) << Text();
      for (const auto& property : properties) AddItem(defs.Get(), defs_.at(property).Get());
    }
    return view;
  }
  // Lets go of the fixture's section and what was opened in it.
  void Close() {
    defs_.clear();
    repository_.Reset();
    plants_.Reset();
    pairs_.Reset();
    owner_.Reset();
    rootFolder_.Reset();
    columns_.Reset();
  }
  // The fixture's section (uid 0), or a section of the account of uid, opened anew with the views and the
  // repository on it.
  void Reopen(ComPtr<IKSSection>& section, uid_t uid = 0) {
    Close();
    section = uid ? SectionOf(uid) : nullptr;
    if (!uid) { ASSERT_NO_FATAL_FAILURE(Open()); }
    ASSERT_TRUE(section);
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section.Get())) << Text();
    ASSERT_EQ(S_OK, section->OpenObject(ownerId_, &owner_)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"Grouping"), &set)) << Text();
    for (const char16_t* name : {u"Area", u"Kind", u"Year"}) {
      ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(name), &defs_[name])) << Text();
    }
    for (auto [name, view] :
         {std::pair{u"Plants", std::addressof(plants_)}, std::pair{u"Pairs", std::addressof(pairs_)}}) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, owner_->FindChildByInternalName(kKsNavigationViewsLink, BStr(name), &object)) << Text();
      ComPtr<IDispatch> model;
      ASSERT_EQ(S_OK, object->GetTypedObject(&model)) << Text();
      *view = As<IKSNavigationView>(model.Get(), IID_IKSNavigationView);
      ASSERT_TRUE(*view);
    }
  }
  ComPtr<IKSNavigationLevel> Level(IKSNavigationView* view, int index) {
    ComPtr<IKSNavigationLevel> level;
    EXPECT_EQ(S_OK, view->get_FirstLevel(&level)) << Text();
    for (int i = 0; i < index && level; ++i) {
      ComPtr<IKSNavigationLevel> next;
      EXPECT_EQ(S_OK, level->get_NextLevel(&next)) << Text();
      level = next;
    }
    return level;
  }
  // values as an array of VARIANTs counted from lower.
  static VariantValue Path(const std::vector<VariantValue>& values, LONG lower = 0) {
    VariantValue path;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      VariantCopy(&static_cast<VARIANT*>(array->pvData)[i], const_cast<VARIANT*>(&values[i].Get()));
    }
    path.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    path.Ptr()->parray = array;
    return path;
  }
  static VariantValue Null() {
    VariantValue value;
    value.Ptr()->vt = VT_NULL;
    return value;
  }
  // The rows of a listing: a node's values joined by "/" ("-" for none), a document's name.
  Rows RowsOf(IDispatch* items, bool documents) {
    Rows rows;
    ComPtr<IKSTableView2> table = As<IKSTableView2>(items, IID_IKSTableView2);
    if (!table) return {u"<no table>"};
    LONG count = 0, columns = 0;
    EXPECT_EQ(S_OK, table->get_RowCount(&count));
    EXPECT_EQ(S_OK, table->get_ColumnCount(&columns));
    for (LONG row = 0; row < count; ++row) {
      std::u16string text;
      if (documents) {
        GUID id{};
        EXPECT_EQ(S_OK, table->GetRowId(row, &id));
        for (const auto& [name, known] : ids_) {
          if (IsEqualGUID(id, known)) text = name;
        }
      } else {
        for (LONG column = 0; column < columns; ++column) {
          VariantValue value;
          EXPECT_EQ(S_OK, table->GetValue(row, column, value.Ptr()));
          if (column) text += u"/";
          if (value.Type() == VT_BSTR) text += value.Get().bstrVal;
          if (value.Type() == VT_I4) text += Wide(std::to_string(value.Get().lVal));
          if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) text += u"-";
        }
      }
      rows.push_back(text);
    }
    if (documents) std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
  IDispatch* Columns(IKSNavigationView* view) {
    columns_.Reset();
    EXPECT_EQ(S_OK, view->get_PropertyDefCollection(&columns_)) << Text();
    return columns_.Get();
  }

  CKSError error_;
  std::vector<DWORD> cookies_;
  std::map<std::u16string, ComPtr<DKSPropertyDef2>> defs_;
  std::map<std::u16string, GUID> ids_;
  GUID ownerId_{};
  ComPtr<IKSObject> owner_;
  ComPtr<IKSNavigationView> plants_, pairs_;
  ComPtr<CKSDocumentRepository> repository_;
  ComPtr<IDispatch> columns_;
};

TEST_F(NavigationItemsTest, ALevelListsItsNodesOrTheDocumentsBelowThePath) {
  const struct {
    const char* what;
    std::vector<VariantValue> path;
    bool documents;
    Rows expected;
  } cases[] = {
      // Letter case does not split a node: the first spelling names it.
      {"top level", {}, false, {u"East", u"North", u"South"}},
      {"below an area", {VariantValue(u"NORTH")}, false, {u"Pipe", u"Valve"}},
      {"below area and kind", {VariantValue(u"North"), VariantValue(u"Pipe")}, false, {u"2020"}},
      {"a path that reaches no document", {VariantValue(u"West")}, false, {}},
      {"documents of an area", {VariantValue(u"north")}, true, {u"Alpha", u"Beta"}},
      {"documents of a kind", {VariantValue(u"South"), VariantValue(u"Pipe")}, true, {u"Gamma"}},
      {"documents without an area", {Null()}, true, {u"Delta"}},
      {"every document of the view", {}, true, {u"Alpha", u"Beta", u"Delta", u"Gamma", u"Omega"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> items;
    ASSERT_EQ(S_OK, repository_->GetNavigationItems(plants_.Get(), Path(c.path).Get(),
                                                    c.documents ? Columns(plants_.Get()) : nullptr, -1, &items))
        << Text();
    EXPECT_EQ(c.expected, RowsOf(items.Get(), c.documents));
  }
  // A level of two properties takes two values and groups by both: each pair is named by its first spelling.
  ComPtr<IDispatch> pairs;
  ASSERT_EQ(S_OK, repository_->GetNavigationItems(pairs_.Get(), VariantValue().Get(), nullptr, -1, &pairs)) << Text();
  EXPECT_EQ((Rows{u"East/Pump", u"North/Pipe", u"north/Valve", u"South/Pipe", u"-/Pipe"}), RowsOf(pairs.Get(), false));
}

// A section that shows a past moment lists a view only when the view allows history mode, and then the values of
// that moment; the view is read through the present section (its levels taken by position).
TEST_F(NavigationItemsTest, APastMomentListsItsValuesWhereTheViewAllowsHistoryMode) {
  DATE past = 0;
  ASSERT_EQ(S_OK, section_->get_MomentDate(&past)) << Text();
  {
    ComPtr<IKSObject> alpha;
    ASSERT_EQ(S_OK, section_->OpenObject(ids_[u"Alpha"], &alpha)) << Text();
    Set(alpha.Get(), u"Grouping.Kind", VariantValue(u"Hose"));
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(Reopen(section_));
  ComPtr<IKSSection> then;
  ASSERT_EQ(S_OK, section_->OpenSectionAtMoment(past, &then)) << Text();
  ComPtr<CKSDocumentRepository> historic;
  historic.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, historic->InitializeSection(then.Get())) << Text();
  const struct {
    const char* what;
    CKSDocumentRepository* repository;
    VARIANT_BOOL allowed;
    HRESULT hr;
    Rows nodes;
  } cases[] = {
      {"present", repository_.Get(), VARIANT_FALSE, S_OK, {u"Hose", u"Valve"}},
      {"past, not allowed", historic.Get(), VARIANT_FALSE, KSEDM_E_NVNOTALLOWEDINHISTORYMODE, {}},
      {"past, allowed", historic.Get(), VARIANT_TRUE, S_OK, {u"Pipe", u"Valve"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, plants_->put_AllowHistoryMode(c.allowed)) << Text();
    ComPtr<IDispatch> items;
    ASSERT_EQ(c.hr, c.repository->GetNavigationItems(plants_.Get(), Path({VariantValue(u"North")}).Get(), nullptr,
                                                     -1, &items))
        << Text();
    if (SUCCEEDED(c.hr)) { EXPECT_EQ(c.nodes, RowsOf(items.Get(), false)); }
  }
}

TEST_F(NavigationItemsTest, DocumentsWithoutAValueFormANodeOnlyWhereTheLevelAsks) {
  ComPtr<IKSNavigationLevel> top = Level(plants_.Get(), 0);
  ASSERT_TRUE(top);
  const struct {
    VARIANT_BOOL levelAsks;
    VARIANT_BOOL viewListsThemApart;
    Rows expected;
  } cases[] = {
      {VARIANT_FALSE, VARIANT_FALSE, {u"East", u"North", u"South"}},
      {VARIANT_TRUE, VARIANT_FALSE, {u"East", u"North", u"South", u"-"}},
      // A view that lists them apart (GetNotCategorizedNavigationItems) leaves them out of its nodes.
      {VARIANT_TRUE, VARIANT_TRUE, {u"East", u"North", u"South"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, top->put_IncludeNotCategorised(c.levelAsks)) << Text();
    ASSERT_EQ(S_OK, plants_->put_FlexibleDepth(c.viewListsThemApart)) << Text();
    ComPtr<IDispatch> items;
    ASSERT_EQ(S_OK, repository_->GetNavigationItems(plants_.Get(), VariantValue().Get(), nullptr, -1, &items))
        << Text();
    EXPECT_EQ(c.expected, RowsOf(items.Get(), false)) << c.levelAsks << " " << c.viewListsThemApart;
  }
}

TEST_F(NavigationItemsTest, NotCategorisedDocumentsHaveNoValueAtTheNextLevel) {
  ComPtr<IDispatch> none;
  EXPECT_EQ(S_OK, repository_->GetNotCategorizedNavigationItems(plants_.Get(), VariantValue().Get(), nullptr, -1,
                                                                 &none))
      << Text();
  EXPECT_FALSE(none);  // the view does not offer them
  ASSERT_EQ(S_OK, plants_->put_FlexibleDepth(VARIANT_TRUE)) << Text();
  const struct {
    const char* what;
    VariantValue path;
    Rows expected;
  } cases[] = {
      {"no values", VariantValue(), {u"Delta"}},
      {"an empty text", VariantValue(u""), {u"Delta"}},
      {"below an area", Path({VariantValue(u"South")}), {}},
      {"below an area, counted from one", Path({VariantValue(u"South")}, 1), {}},
      {"below area and kind", Path({VariantValue(u"North"), VariantValue(u"Pipe")}), {}},
      {"below the kind of the area-less document", Path({Null(), VariantValue(u"Pipe")}), {u"Delta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> items;
    ASSERT_EQ(S_OK, repository_->GetNotCategorizedNavigationItems(plants_.Get(), c.path.Get(), nullptr, -1, &items))
        << Text();
    EXPECT_EQ(c.expected, RowsOf(items.Get(), true));
  }
  // One "no value" is too few for a level of two properties.
  ASSERT_EQ(S_OK, pairs_->put_FlexibleDepth(VARIANT_TRUE)) << Text();
  ComPtr<IDispatch> items;
  EXPECT_EQ(E_INVALIDARG,
            repository_->GetNotCategorizedNavigationItems(pairs_.Get(), VariantValue().Get(), nullptr, -1, &items));
  EXPECT_FALSE(items);
}

TEST_F(NavigationItemsTest, PathsAndLevelsAreChecked) {
  ComPtr<IKSNavigationView> bare = NewView(u"Bare", {{}});
  ComPtr<IKSNavigationView> empty = NewView(u"Empty", {});
  const struct {
    const char* what;
    IKSNavigationView* view;
    VariantValue path;
    HRESULT expected;
  } cases[] = {
      {"values that end inside a level", pairs_.Get(), Path({VariantValue(u"North")}), E_INVALIDARG},
      {"values below the last level",
       plants_.Get(),
       Path({VariantValue(u"North"), VariantValue(u"Pipe"), VariantValue(static_cast<LONG>(2020)), VariantValue(u"x")}),
       KSEDM_E_NONEXTNAVIGATIONLEVEL},
      {"a view without levels", empty.Get(), VariantValue(), KSEDM_E_NONEXTNAVIGATIONLEVEL},
      {"a level without properties", bare.Get(), VariantValue(), KSEDM_E_NOLEVELPROPERTIESDEFINED},
      {"a path that is a number", plants_.Get(), VariantValue(static_cast<LONG>(3)), E_INVALIDARG},
      {"a path that is a text", plants_.Get(), VariantValue(u"North"), E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> items;
    EXPECT_EQ(c.expected, repository_->GetNavigationItems(c.view, c.path.Get(), nullptr, -1, &items));
    EXPECT_FALSE(items);
  }
  // The failure is described to the caller.
  ComPtr<IDispatch> items;
  EXPECT_EQ(KSEDM_E_NOLEVELPROPERTIESDEFINED,
            repository_->GetNavigationItems(bare.Get(), VariantValue().Get(), nullptr, -1, &items));
  EXPECT_NE(std::string::npos, Text().find("No level properties defined")) << Text();
  // A search area that names no folder leaves nothing to list.
  ASSERT_EQ(S_OK, repository_->GetNavigationItemsWithSearchArea(plants_.Get(), VariantValue().Get(), nullptr, -1,
                                                                VARIANT_TRUE, 1, BStr(u"\\Nowhere"), &items))
      << Text();
  EXPECT_EQ(Rows{}, RowsOf(items.Get(), false));
}

// Once the accounts are in place, bob may use "Plants" but not read Omega: the node only Omega holds is not his to
// see, nor is anything below it. "Pairs" is alice's alone to use.
TEST_F(NavigationItemsTest, AnotherAccountSeesOnlyTheNodesOfWhatItMayRead) {
  Close();
  extended_.Reset();
  section_.Reset();
  ASSERT_NO_FATAL_FAILURE(SecureRoot(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0xA000;;;S-1-22-1-{1})"));
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> omega, owner, pairs;
    ASSERT_EQ(S_OK, section->OpenObject(ids_.at(u"Omega"), &omega)) << Text();
    ASSERT_EQ(S_OK, PutDescriptor(omega.Get(), u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})")) << Text();
    ASSERT_EQ(S_OK, section->OpenObject(ownerId_, &owner)) << Text();
    ASSERT_EQ(S_OK, owner->FindChildByInternalName(kKsNavigationViewsLink, BStr(u"Pairs"), &pairs)) << Text();
    ASSERT_EQ(S_OK, PutDescriptor(pairs.Get(), u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})"))
        << Text();
    omega.Reset();
    pairs.Reset();
    owner.Reset();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  const struct {
    uid_t uid;
    Rows nodes;
    Rows belowEast;
    HRESULT pairs;
  } cases[] = {
      {kTestAlice, {u"East", u"North", u"South"}, {u"Pump"}, S_OK},
      {kTestBob, {u"North", u"South"}, {}, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    ComPtr<IKSSection> section;
    ASSERT_NO_FATAL_FAILURE(Reopen(section, c.uid));
    ComPtr<IDispatch> items, below, pairs;
    ASSERT_EQ(S_OK, repository_->GetNavigationItems(plants_.Get(), VariantValue().Get(), nullptr, -1, &items))
        << Text();
    EXPECT_EQ(c.nodes, RowsOf(items.Get(), false));
    ASSERT_EQ(S_OK, repository_->GetNavigationItems(plants_.Get(), Path({VariantValue(u"East")}).Get(), nullptr, -1,
                                                    &below))
        << Text();
    EXPECT_EQ(c.belowEast, RowsOf(below.Get(), false));
    EXPECT_EQ(c.pairs, repository_->GetNavigationItems(pairs_.Get(), VariantValue().Get(), nullptr, -1, &pairs));
    EXPECT_EQ(SUCCEEDED(c.pairs), pairs != nullptr);
  }
}

}  // namespace
