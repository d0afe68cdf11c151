// Stored property-definition collections: made by the environment and named among its collections, handed out by
// the work-area template as its columns (the object layer serves the stored object as its model class), the list
// of definitions in order, the face the object layer reads a columns object through, and the answers of an
// unbound collection.
#include "search/CKSNavigationView.h"
#include "selection/CKSStoredPropertyDefCollection.h"
#include "selection/KsSelectionClasses.h"
#include "WorkTemplateTestModel.h"

#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsSelection.h>

#include <functional>
#include <vector>

namespace {

class StoredPropertyDefCollection : public WorkTemplateModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkTemplateModelTest::SetUp());
    edm::KsRegisterSelectionClasses(own_);
  }
  void TearDown() override {
    set_.Reset();
    WorkTemplateModelTest::TearDown();
  }
  ComPtr<IKSStoredPropertyDefCollection> NewCollection(const char16_t* name) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, environment_->NewStoredPropertyDefCollection(BStr(name), &made)) << Text();
    return As<IKSStoredPropertyDefCollection>(made.Get(), IID_IKSStoredPropertyDefCollection);
  }
  ComPtr<DKSPropertyDef2> Definition(const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    if (!set_) { EXPECT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Columns"), &set_)) << Text(); }
    ComPtr<DKSPropertyDef2> def;
    EXPECT_EQ(S_OK, As<IKSPropertySet2>(set_.Get(), IID_IKSPropertySet2)->CreatePropertyDefOfType(BStr(name), 2, 1,
                                                                                                    &def))
        << Text();
    return def;
  }
  ComPtr<DKSPropertyDef2> Existing(const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSPropertySet> set;
    EXPECT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"Columns"), &set)) << Text();
    ComPtr<DKSPropertyDef2> def;
    if (set) { EXPECT_EQ(S_OK, set->GetPropertyDef(BStr(name), &def)) << Text(); }
    return def;
  }
  static HRESULT Append(IKSTableViewCollection* list, DKSPropertyDef2* def) {
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = def;
    def->AddRef();
    VariantValue missing;
    missing.Ptr()->vt = VT_ERROR;
    missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    return list->Add(item.Get(), missing.Get(), missing.Get(), missing.Get());
  }
  static std::vector<std::u16string> Names(IKSStoredPropertyDefCollection* collection) {
    std::vector<std::u16string> names;
    ComPtr<IKSTableViewCollection> list;
    EXPECT_EQ(S_OK, collection->get_PropertyDefs(&list)) << Text();
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    for (LONG k = 0; k < count; ++k) {
      VariantValue index(k), item;
      EXPECT_EQ(S_OK, list->Item(index.Get(), item.Ptr())) << Text();
      ComPtr<DKSPropertyDef2> def = As<DKSPropertyDef2>(item.Get().pdispVal, IID_DKSPropertyDef2);
      BStr name;
      if (def) { EXPECT_EQ(S_OK, def->get_InternalName(&name)); }
      names.push_back(Str(name));
    }
    return names;
  }

  ComPtr<IKSPropertySet> set_;
};

// A work-area template's columns are a stored collection made on first use: the object layer serves it as the
// collection class, whose list keeps its definitions in the order they were added.
TEST_F(StoredPropertyDefCollection, TheTemplatesColumnsAreAWorkingCollection) {
  for (const char16_t* name : {u"Title", u"Author", u"Size"}) ASSERT_TRUE(Definition(name));
  set_.Reset();
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IKSWorkPackageTemplate> crew = NewTemplate(u"Crew");
  ASSERT_TRUE(crew);
  ComPtr<IDispatch> columns;
  ASSERT_EQ(S_OK, crew->get_ColumnPropertyDefCollection(&columns)) << Text();
  ComPtr<IKSStoredPropertyDefCollection> collection =
      As<IKSStoredPropertyDefCollection>(columns.Get(), IID_IKSStoredPropertyDefCollection);
  ASSERT_TRUE(collection);
  EXPECT_TRUE(Names(collection.Get()).empty());
  ComPtr<IKSTableViewCollection> list;
  ASSERT_EQ(S_OK, collection->get_PropertyDefs(&list)) << Text();
  for (const char16_t* name : {u"Title", u"Author", u"Size"}) {
    ASSERT_EQ(S_OK, Append(list.Get(), Existing(name).Get())) << Text();
  }
  BStr id;
  ASSERT_EQ(S_OK, crew->get_ID(&id)) << Text();
  list.Reset();
  columns.Reset();
  collection.Reset();
  crew.Reset();
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, environment_->GetWorkPackageTemplateByID(id, &found)) << Text();
  crew = As<IKSWorkPackageTemplate>(found.Get(), IID_IKSWorkPackageTemplate);
  ASSERT_TRUE(crew);
  ASSERT_EQ(S_OK, crew->get_ColumnPropertyDefCollection(&columns)) << Text();
  collection = As<IKSStoredPropertyDefCollection>(columns.Get(), IID_IKSStoredPropertyDefCollection);
  ASSERT_TRUE(collection);
  EXPECT_EQ((std::vector<std::u16string>{u"Title", u"Author", u"Size"}), Names(collection.Get()));
  // The object layer reads the list as a columns object.
  ComPtr<IKSPropertyDefContainer> container = As<IKSPropertyDefContainer>(collection.Get(), IID_IKSPropertyDefContainer);
  ASSERT_TRUE(container);
  GUID link = GUID_NULL;
  ASSERT_EQ(S_OK, container->GetDefinitionLinkClass(&link));
  EXPECT_EQ(kKsPropertyDefCollectionMemberLink, link);
  ComPtr<IUnknown> view;
  ASSERT_EQ(S_OK, container->GetDefinitionsView(&view)) << Text();
  ComPtr<IKSTableView> rows = As<IKSTableView>(view.Get(), IID_IKSTableView);
  ASSERT_TRUE(rows);
  LONG count = 0;
  ASSERT_EQ(S_OK, rows->get_RowCount(&count));
  EXPECT_EQ(3, count);
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, container->EnumPropertyDefs(&items)) << Text();
  ULONG fetched = 0;
  VariantValue first;
  ASSERT_EQ(S_OK, items->Next(1, first.Ptr(), &fetched));
  EXPECT_EQ(1u, fetched);
}

// A navigation view's column set is made by the environment on first use and found again afterwards; the object
// layer takes the collection as the columns of a table view of children.
TEST_F(StoredPropertyDefCollection, AViewsColumnSetIsMadeOnceAndServesAsColumns) {
  for (const char16_t* name : {u"Title", u"Author"}) ASSERT_TRUE(Definition(name));
  set_.Reset();
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IKSObject> viewObject = NewObject(u"KSNavigationView", nullptr);
  ASSERT_TRUE(viewObject);
  ComPtr<IKSNavigationView> view;
  CKSError error;
  ASSERT_EQ(S_OK, edm::CKSNavigationView::CreateNew(error, nullptr, viewObject.Get(), root_.Get(), u"Plans", &view))
      << Text();
  ASSERT_EQ(S_OK, root_->AddRelation(nullptr, viewObject.Get(), kKsNavigationViewsLink, 1)) << Text();
  ComPtr<IDispatch> first, again;
  ASSERT_EQ(S_OK, view->get_PropertyDefCollection(&first)) << Text();
  ASSERT_EQ(S_OK, view->get_PropertyDefCollection(&again)) << Text();
  EXPECT_EQ(PersistentOf(first.Get()).Get(), PersistentOf(again.Get()).Get());
  ComPtr<IKSStoredPropertyDefCollection> columns =
      As<IKSStoredPropertyDefCollection>(first.Get(), IID_IKSStoredPropertyDefCollection);
  ASSERT_TRUE(columns);
  ComPtr<IKSTableViewCollection> list;
  ASSERT_EQ(S_OK, columns->get_PropertyDefs(&list)) << Text();
  const LONG before = [&] {
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    return count;
  }();
  for (const char16_t* name : {u"Title", u"Author"}) ASSERT_EQ(S_OK, Append(list.Get(), Existing(name).Get()));
  // The children of a folder read through the collection: one column per member definition, after the built-in
  // ones (those a folder read through an empty collection shows).
  ComPtr<IKSStoredPropertyDefCollection> empty = NewCollection(u"Empty");
  ASSERT_TRUE(empty);
  const auto columnsOf = [&](const char16_t* name, IUnknown* collection) {
    ComPtr<IKSObject> folder = NewObject(u"KSFolder", name);
    ComPtr<IKSObject> document = NewObject(u"KSDocument", nullptr);
    EXPECT_TRUE(folder && document);
    EXPECT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1)) << Text();
    ComPtr<IUnknown> children;
    EXPECT_EQ(S_OK, folder->GetChildrenTable(kKsDocumentContainmentLink, GUID_NULL, IID_IUnknown, 1, collection, -1,
                                             &children))
        << Text();
    ComPtr<IKSTableView> rows = As<IKSTableView>(children.Get(), IID_IKSTableView);
    LONG rowCount = 0, columnCount = -1;
    if (rows) {
      EXPECT_EQ(S_OK, rows->get_RowCount(&rowCount));
      EXPECT_EQ(S_OK, rows->get_ColumnCount(&columnCount));
    }
    EXPECT_EQ(1, rowCount);
    return columnCount;
  };
  const LONG builtIn = columnsOf(u"Valves", empty.Get());
  EXPECT_EQ(builtIn + before + 2, columnsOf(u"Pumps", columns.Get()));
}

TEST_F(StoredPropertyDefCollection, NamesAreUniqueAmongTheEnvironmentsCollections) {
  ComPtr<IKSStoredPropertyDefCollection> plans = NewCollection(u"Plans");
  ComPtr<IKSStoredPropertyDefCollection> sheets = NewCollection(u"Sheets");
  ASSERT_TRUE(plans && sheets);
  BStr name, display;
  ASSERT_EQ(S_OK, sheets->get_Name(&name));
  ASSERT_EQ(S_OK, sheets->get_DisplayName(&display));
  EXPECT_EQ(u"Sheets", Str(name));
  EXPECT_EQ(u"Sheets", Str(display));
  EXPECT_EQ(KSEDM_E_SPDCALREADYEXISTS, sheets->put_DisplayName(BStr(u"Plans")));
  EXPECT_EQ(S_FALSE, sheets->put_DisplayName(BStr(u"Sheets")));
  EXPECT_EQ(S_OK, sheets->put_DisplayName(BStr(u"Drawings"))) << Text();
  BStr id;
  ASSERT_EQ(S_OK, sheets->get_ID(&id));
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, environment_->GetStoredPropertyDefCollectionByID(id, &found)) << Text();
  ComPtr<IDispatch> environment;
  ASSERT_EQ(S_OK, sheets->get_Environment(&environment)) << Text();
  EXPECT_TRUE(environment);
  // The environment's list hands out the collections as their model class.
  ComPtr<IDispatch> all;
  ASSERT_EQ(S_OK, environment_->get_StoredPropertyDefCollections(&all)) << Text();
  ComPtr<IKSTableViewCollectionBase> named = As<IKSTableViewCollectionBase>(all.Get(), IID_IKSTableViewCollectionBase);
  ASSERT_TRUE(named);
  VariantValue key(u"Plans"), item;
  ASSERT_EQ(S_OK, named->Item(key.Get(), item.Ptr())) << Text();
  EXPECT_TRUE(As<IKSStoredPropertyDefCollection>(item.Get().pdispVal, IID_IKSStoredPropertyDefCollection));
}

TEST_F(StoredPropertyDefCollection, AnUnboundCollectionAnswersNotInitialized) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, edm::CKSStoredPropertyDefCollection::CreateInstanceDirect(nullptr, &made));
  ComPtr<IKSStoredPropertyDefCollection> c =
      As<IKSStoredPropertyDefCollection>(made.Get(), IID_IKSStoredPropertyDefCollection);
  ComPtr<IKSPropertyDefContainer> container = As<IKSPropertyDefContainer>(made.Get(), IID_IKSPropertyDefContainer);
  ASSERT_TRUE(c && container);
  BStr text;
  ComPtr<IKSTableViewCollection> list;
  ComPtr<IDispatch> environment;
  ComPtr<IUnknown> unknown;
  GUID link = GUID_NULL;
  const std::vector<std::function<HRESULT()>> calls = {
      [&] { return c->get_Name(&text); },          [&] { return c->get_DisplayName(&text); },
      [&] { return c->put_DisplayName(BStr(u"X")); }, [&] { return c->get_PropertyDefs(&list); },
      [&] { return c->get_Environment(&environment); }, [&] { return c->get__NewEnum(&unknown); },
      [&] { return c->get_ID(&text); },            [&] { return container->GetDefinitionLinkClass(&link); },
      [&] { return container->GetDefinitionsView(&unknown); },
  };
  for (size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(KSEDM_E_SPDCNOTINITIALIZED, calls[k]()) << k;
  EXPECT_EQ(E_INVALIDARG, c->get__NewEnum(nullptr));
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(made.Get(), IID_IPersistKSObject);
  ASSERT_TRUE(persist);
  ASSERT_EQ(S_OK, persist->GetClassID(&text));
  OLECHAR expected[40];
  ASSERT_TRUE(StringFromGUID2(kKsStoredPropertyDefCollectionClassId, expected, 40));
  EXPECT_EQ(std::u16string(expected), Str(text));
}

}  // namespace
