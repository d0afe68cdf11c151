// Table views over a vault through a real section: a view filled from a query over 10,000 objects with four
// columns reads only the rows a ranged fetch returns; sorting, a combination of two views, opening and editing a
// row's object (the change reaches the engine and the row), and a live row that follows a property change.
#include "CKSTableViewCollection.h"
#include "CKSObjectQuery.h"
#include "DefinitionPathQuery.h"
#include "KsModelIds.h"
#include "KsRegistration.h"
#include "SectionTestSupport.h"

#include <Com/ObjectRoot.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr LONG kText = 1, kLong = 4, kDouble = 6, kDate = 8;
constexpr LONG kUpToObjectLevel = 2;
// The objects: all but the last kOthers are the test user's.
constexpr LONG kOthers = 3;
constexpr LONG kObjects = 10000 + kOthers;
// A filled view of a section shows the vault's common properties (internal and display name) before the
// columns it was given.
constexpr LONG kCommon = 2;

// Forwards an engine row source and counts the rows it delivers.
class CountingSource : public CvObjectRoot, public IKSRowSource {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<CountingSource, IKSRowSource>(), CvEndEntry()};
    return table;
  }
  ComPtr<IKSRowSource> inner;
  LONG* rowsRead = nullptr;
  HRESULT GetRowCount(LONG* rows) override { return inner->GetRowCount(rows); }
  HRESULT GetColumnCount(LONG* columns) override { return inner->GetColumnCount(columns); }
  HRESULT GetRowIdText(LONG row, BSTR* text) override { return inner->GetRowIdText(row, text); }
  HRESULT GetRowSecondIdText(LONG row, BSTR* text) override { return inner->GetRowSecondIdText(row, text); }
  HRESULT GetRows(LONG first, LONG count, VARIANT* rows) override {
    HRESULT hr = inner->GetRows(first, count, rows);
    if (SUCCEEDED(hr) && rows->vt == (VT_ARRAY | VT_VARIANT)) *rowsRead += rows->parray->rgsabound[0].cElements;
    return hr;
  }
  HRESULT AppendObject(BSTR idText) override { return inner->AppendObject(idText); }
  HRESULT RemoveObject(BSTR idText) override { return inner->RemoveObject(idText); }
  HRESULT FindRow(BSTR key, LONG* row) override { return inner->FindRow(key, row); }
};

// The writer the engine sees: the view's, with the row source it attaches wrapped in a CountingSource.
class CountingWriter : public CvObjectRoot, public IKSTableViewWrite {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<CountingWriter, IKSTableViewWrite>(), CvEndEntry()};
    return table;
  }
  ComPtr<IKSTableViewWrite> view;
  LONG* rowsRead = nullptr;
  HRESULT AppendRows(LONG count, LONG ids, LONG columns) override { return view->AppendRows(count, ids, columns); }
  HRESULT SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount,
                  const VARIANT* values) override {
    return view->SetRows(first, count, idCount, ids, valueCount, values);
  }
  HRESULT AttachRowSource(IUnknown* source) override {
    auto* counting = new CountingSource();
    ComPtr<IKSRowSource> held;
    CvFinishCreation(counting, IID_IKSRowSource, Out(held));
    source->QueryInterface(IID_IKSRowSource, Out(counting->inner));
    counting->rowsRead = rowsRead;
    return view->AttachRowSource(held.Get());
  }
};

class TableViewSection : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    // The live rows' property sink is called through the library's own dispatch.
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_));
    ComPtr<IKSMetaStore2> store2;
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, Out(store2)));
    ASSERT_EQ(S_OK, store2->put_UseRoleBasedSecurity(VARIANT_FALSE));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Report"), &class_)) << WideToUtf8(KsTestThreadErrorText());
    // Its objects are handed out as the library's plain object wrapper.
    ASSERT_EQ(S_OK, class_->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}").Get()));
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"ReportData"), &set_));
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set_->QueryInterface(IID_IKSPropertySet2, Out(typed)));
    for (const auto& d : std::vector<std::pair<const char16_t*, LONG>>{
             {u"Title", kText}, {u"Amount", kDouble}, {u"Due", kDate}, {u"Number", kLong}}) {
      ComPtr<DKSPropertyDef2> def;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(d.first), kUpToObjectLevel, d.second, &def));
    }
    ASSERT_EQ(S_OK, PersistentOf(class_.Get())->AddRelation(nullptr, PersistentOf(set_.Get()).Get(),
                                                            kKsClassPropertySetLink, 0));
    // The owner of each object (the section's user) in a set of its own, for conditions on the user.
    ComPtr<IKSPropertySet> ownership;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Ownership"), &ownership));
    ComPtr<IKSPropertySet2> ownershipTyped;
    ASSERT_EQ(S_OK, ownership->QueryInterface(IID_IKSPropertySet2, Out(ownershipTyped)));
    ComPtr<DKSPropertyDef2> ownerDef;
    ASSERT_EQ(S_OK, ownershipTyped->CreatePropertyDefOfType(BStr(u"Owner"), kUpToObjectLevel, kText, &ownerDef));
    ASSERT_EQ(S_OK, PersistentOf(class_.Get())->AddRelation(nullptr, PersistentOf(ownership.Get()).Get(),
                                                            kKsClassPropertySetLink, 0));
    BStr user;
    ASSERT_EQ(S_OK, section_->get_User(&user));
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, class_->QueryInterface(IID_IDispatch, Out(wrapper)));
    for (LONG n = 0; n < kObjects; ++n) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, section_->CreateObject(wrapper.Get(), 0, &object)) << WideToUtf8(KsTestThreadErrorText());
      GUID id{};
      ASSERT_EQ(S_OK, object->GetID(&id));
      ids_.push_back(id);
      ComPtr<IKSExtendedObject> extended;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(extended)));
      const std::u16string title = u"T" + Utf8ToWide(std::to_string(100000 + n));
      ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"ReportData.Title").Get(),
                                             VariantValue(title.c_str()).Get()));
      ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"ReportData.Amount").Get(),
                                             VariantValue(double(n % 7)).Get()));
      ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"ReportData.Number").Get(),
                                             VariantValue(LONG(n)).Get()));
      ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"Ownership.Owner").Get(),
                                             VariantValue(n < kObjects - kOthers ? user.Get() : u"someone else").Get()));
    }
    // The column definitions: one row per column in the shape of a definitions view (name, display name, type,
    // length, effectivity, set name).
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, nullptr, nullptr, 0, 0, &columns_));
    const std::pair<const char16_t*, LONG> definitions[] = {
        {u"Title", kText}, {u"Amount", kDouble}, {u"Due", kDate}, {u"Number", kLong}};
    ASSERT_EQ(S_OK, columns_->AppendRows(4, 0, 6));
    std::vector<VariantValue> cells;
    for (const auto& [name, type] : definitions) {
      cells.emplace_back(name);
      cells.emplace_back(name);
      cells.emplace_back(type);
      cells.emplace_back(LONG{0});
      cells.emplace_back(LONG{0});
      cells.emplace_back(u"ReportData");
    }
    std::vector<VARIANT> values;
    for (const VariantValue& cell : cells) values.push_back(cell.Get());
    ASSERT_EQ(S_OK, columns_->SetRows(0, 4, 0, nullptr, 24, values.data()));
  }
  void TearDown() override {
    if (columns_) columns_->Release();
    class_.Reset();
    set_.Reset();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, Out(persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, Out(persistent)));
    }
    return persistent;
  }

  // A query over the objects first..first+count-1 (all by default); the rows its row source delivers are
  // counted in rowsRead_.
  ComPtr<DKSObjectQuery> Query(LONG first = 0, LONG count = kObjects) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IUnknown> set;
    EXPECT_EQ(S_OK, items->CreateItemSet(count, ids_.data() + first, &set));
    ComPtr<IKSEngineQuery> engine;
    EXPECT_EQ(S_OK, set->QueryInterface(IID_IKSEngineQuery, Out(engine)));
    ComPtr<DKSObjectQuery> face;
    DefinitionPathQuery::Make(engine.Get(), face)->wrapWriter = [this](IKSTableViewWrite* view) {
      auto* writer = new CountingWriter();
      ComPtr<IKSTableViewWrite> held;
      CvFinishCreation(writer, IID_IKSTableViewWrite, Out(held));
      writer->view = view;
      writer->rowsRead = &rowsRead_;
      return held;
    };
    return face;
  }

  // A new view of the section filled from query with the four columns, sorted as given.
  CKSTableViewCollection* Filled(DKSObjectQuery* query, LONG sort = -1) {
    CKSTableViewCollection* view = nullptr;
    EXPECT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
    EXPECT_EQ(S_OK, view->Fill(query, static_cast<IKSTableView2*>(columns_), sort))
        << WideToUtf8(KsTestThreadErrorText());
    return view;
  }

  static std::u16string Cell(IKSTableView* view, LONG row, LONG column) {
    VariantValue value;
    if (FAILED(view->GetValue(row, column, value.Ptr()))) return u"<failed>";
    VariantValue text;
    if (FAILED(VariantChangeType(text.Ptr(), &value.Get(), 0, VT_BSTR))) return u"<no text>";
    return text.Get().bstrVal;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSClass> class_;
  ComPtr<IKSPropertySet> set_;
  CKSTableViewCollection* columns_ = nullptr;
  std::vector<GUID> ids_;
  LONG rowsRead_ = 0;
};

TEST_F(TableViewSection, ARangedFetchOfAFilledViewReadsOnlyTheRowsItReturns) {
  ComPtr<DKSObjectQuery> query = Query();
  CKSTableViewCollection* view = Filled(query.Get());
  LONG count = 0;
  EXPECT_EQ(S_OK, view->get_Count(&count));
  EXPECT_EQ(kObjects, count);
  EXPECT_EQ(S_OK, view->get_ColumnCount(&count));
  EXPECT_EQ(kCommon + 4, count);
  EXPECT_EQ(0, rowsRead_);
  for (const IID* iid : {&IID_IKSTableViewCollectionWrite2, &IID_IKSTableViewCollectionReOrder}) {
    ComPtr<IUnknown> face;  // the faces of a view with a section
    EXPECT_EQ(S_OK, static_cast<IKSTableView2*>(view)->QueryInterface(*iid, Out(face)));
  }

  VariantValue rows;
  ASSERT_EQ(S_OK, view->GetRows(5000, 100, rows.Ptr()));
  EXPECT_EQ(100, rowsRead_);
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, rows.Type());
  auto* row = static_cast<VARIANT*>(rows.Get().parray->pvData);
  auto* first = static_cast<VARIANT*>(row[0].parray->pvData);
  ASSERT_EQ(2u + kCommon + 4, row[0].parray->rgsabound[0].cElements);  // two ID texts, the columns
  EXPECT_EQ(u"T105000", std::u16string(first[2 + kCommon].bstrVal));
  GUID id{};
  ASSERT_EQ(S_OK, CLSIDFromString(first[0].bstrVal, &id));
  EXPECT_EQ(ids_[5000], id);
  EXPECT_EQ(u"T105099", Cell(view, 5099, kCommon));
  EXPECT_EQ(101, rowsRead_);

  // The row's object by its ID text, found through the engine's list without reading rows.
  BStr idText;
  ASSERT_EQ(S_OK, view->GetRowIdText(7321, &idText));
  LONG position = -1;
  EXPECT_EQ(S_OK, view->IndexOf(VariantValue(idText.Get()).Get(), &position));
  EXPECT_EQ(7321, position);
  EXPECT_EQ(101, rowsRead_);
  view->Release();
}

TEST_F(TableViewSection, SortedAndCombinedViews) {
  // Amount descending (bit 30), the query's order among equal amounts.
  ComPtr<DKSObjectQuery> query = Query(0, 20);
  CKSTableViewCollection* sorted = Filled(query.Get(), (kCommon + 1) | 0x40000000);
  EXPECT_EQ(u"6", Cell(sorted, 0, kCommon + 1));
  EXPECT_EQ(u"T100006", Cell(sorted, 0, kCommon));
  EXPECT_EQ(u"T100013", Cell(sorted, 1, kCommon));
  EXPECT_EQ(u"0", Cell(sorted, 19, kCommon + 1));
  CKSTableViewCollection* ascending = Filled(query.Get(), kCommon + 3);
  EXPECT_EQ(u"T100000", Cell(ascending, 0, kCommon));
  CKSTableViewCollection* failed = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &failed));
  EXPECT_EQ(E_INVALIDARG, failed->Fill(query.Get(), nullptr, -6));
  failed->Release();

  // Two views one after another.
  ComPtr<DKSObjectQuery> tail = Query(9990, 10);
  CKSTableViewCollection* second = Filled(tail.Get());
  CKSTableViewCollection* combined = nullptr;
  IUnknown* parts[] = {static_cast<IKSTableView2*>(sorted), static_cast<IKSTableView2*>(second)};
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateCombined(library_, 2, parts, 0, &combined));
  LONG count = 0;
  EXPECT_EQ(S_OK, combined->get_Count(&count));
  EXPECT_EQ(30, count);
  EXPECT_EQ(u"T109992", Cell(combined, 22, kCommon));
  VariantValue rows;
  EXPECT_EQ(S_OK, combined->GetRows(18, 4, rows.Ptr()));
  GUID id{};
  EXPECT_EQ(S_OK, combined->GetRowId(29, &id));
  EXPECT_EQ(ids_[9999], id);

  // The engine's list of the second view answers for ID keys; a removed row leaves it too.
  OLECHAR text[40];
  StringFromGUID2(ids_[0], text, 40);
  LONG position = -1;
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, second->IndexOf(VariantValue(text).Get(), &position));
  EXPECT_EQ(S_OK, second->Remove(VariantValue(LONG(0)).Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, second->get_Count(&count));
  EXPECT_EQ(9, count);
  EXPECT_EQ(u"T109991", Cell(second, 0, kCommon));
  StringFromGUID2(ids_[9999], text, 40);
  EXPECT_EQ(S_OK, second->IndexOf(VariantValue(text).Get(), &position));
  EXPECT_EQ(8, position);
  EXPECT_EQ(S_OK, combined->get_Count(&count));
  EXPECT_EQ(29, count);  // the combined view counted the part again
  for (CKSTableViewCollection* view : {combined, second, ascending, sorted}) view->Release();
}

// The sort argument names a visible column (its number, descending with bit 30) or one of the two hidden ID
// columns (-2 and -3 the object ID and the second ID ascending, -4 and -5 descending); anything else is refused.
TEST_F(TableViewSection, SortArgumentsNameVisibleColumnsOrTheHiddenIdColumns) {
  constexpr LONG kNumber = kCommon + 3;
  constexpr LONG kDescending = 0x40000000;
  constexpr LONG kRows = 20;
  enum class Key { Number, Id, SecondId };
  struct Case {
    const char* name;
    LONG sort;
    HRESULT expected;
    Key key;
    bool ascending;
  };
  const Case cases[] = {
      {"visible column", kNumber, S_OK, Key::Number, true},
      {"visible column descending", kNumber | kDescending, S_OK, Key::Number, false},
      {"object ID", -2, S_OK, Key::Id, true},
      {"second ID", -3, S_OK, Key::SecondId, true},
      {"object ID descending", -4, S_OK, Key::Id, false},
      {"second ID descending", -5, S_OK, Key::SecondId, false},
      {"below the ID columns", -6, E_INVALIDARG, Key::Number, true},
      {"past the last visible column", kCommon + 4, E_INVALIDARG, Key::Number, true},
      {"past the last visible column descending", (kCommon + 4) | kDescending, E_INVALIDARG, Key::Number, true},
  };
  // The object IDs of the query's rows in the order of their texts, as the engine orders its ID columns.
  std::vector<std::u16string> idTexts;
  for (LONG n = 0; n < kRows; ++n) {
    OLECHAR text[40];
    StringFromGUID2(ids_[static_cast<size_t>(n)], text, 40);
    idTexts.emplace_back(text);
  }
  std::sort(idTexts.begin(), idTexts.end());
  ComPtr<DKSObjectQuery> query = Query(0, kRows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKSTableViewCollection* view = nullptr;
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
    const HRESULT hr = view->Fill(query.Get(), static_cast<IKSTableView2*>(columns_), c.sort);
    EXPECT_EQ(c.expected, hr) << WideToUtf8(KsTestThreadErrorText());
    if (hr == S_OK) {
      LONG count = 0;
      EXPECT_EQ(S_OK, view->get_Count(&count));
      ASSERT_EQ(kRows, count);
      std::vector<std::u16string> keys;
      for (LONG row = 0; row < kRows; ++row) {
        if (c.key == Key::Number) {
          keys.push_back(Cell(view, row, kNumber));
          continue;
        }
        BStr text;
        EXPECT_EQ(S_OK, c.key == Key::Id ? view->GetRowIdText(row, &text) : view->GetRowSecondIdText(row, &text));
        keys.emplace_back(text.View());
      }
      if (c.key == Key::Number) {
        for (LONG row = 0; row < kRows; ++row) {
          const LONG expected = c.ascending ? row : kRows - 1 - row;
          EXPECT_EQ(Utf8ToWide(std::to_string(expected)), keys[static_cast<size_t>(row)]) << "row " << row;
        }
      } else if (c.key == Key::Id) {
        std::vector<std::u16string> expected = idTexts;
        if (!c.ascending) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(expected, keys);
      } else {
        std::vector<std::u16string> ordered = keys;
        std::stable_sort(ordered.begin(), ordered.end());
        if (!c.ascending) std::reverse(ordered.begin(), ordered.end());
        EXPECT_EQ(ordered, keys);
      }
    }
    view->Release();
  }
}

TEST_F(TableViewSection, ARowsObjectIsOpenedAndItsEditShowsInTheRow) {
  ComPtr<DKSObjectQuery> query = Query(0, 50);
  CKSTableViewCollection* view = Filled(query.Get());
  // The row's object, opened by the row's ID in the view's section.
  VariantValue item;
  ASSERT_EQ(S_OK, view->Item(VariantValue(LONG(12)).Get(), item.Ptr())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(VT_DISPATCH, item.Type());
  ComPtr<IKSObject> object = PersistentOf(item.Get().pdispVal);
  ASSERT_TRUE(object);
  GUID id{};
  EXPECT_EQ(S_OK, object->GetID(&id));
  EXPECT_EQ(ids_[12], id);

  // Written back to the object: the row (not cached) shows the stored value when it is read next.
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(extended)));
  ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"ReportData.Title").Get(),
                                         VariantValue(u"Edited").Get()));
  EXPECT_EQ(u"Edited", Cell(view, 12, kCommon));

  // A cached row whose object is live follows the changes of its properties.
  ASSERT_EQ(S_OK, view->put_CacheRows(VARIANT_TRUE));
  ASSERT_EQ(S_OK, view->GetRows(0, 50, nullptr));
  ComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, object->GetPropertyCollection(set_.Get(), &collection));
  ComPtr<DKSPropertyCollection> properties;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_DKSPropertyCollection, Out(properties)));
  ComPtr<DKSProperty> amount;
  ASSERT_EQ(S_OK, properties->get_Item(VariantValue(u"Amount").Get(), &amount));
  ASSERT_EQ(S_OK, amount->put_Value(VariantValue(42.0).Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"42", Cell(view, 12, kCommon + 1));
  EXPECT_EQ(u"4", Cell(view, 11, kCommon + 1));  // other rows keep theirs
  view->Release();
}

TEST_F(TableViewSection, RowsAddedToAKeptViewTakeTheirValuesFromTheirObjects) {
  CKSTableViewCollection* view = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
  ComPtr<DKSObjectQuery> query = Query(0, 5);
  ASSERT_EQ(S_OK, view->FillInSection(query.Get(), section_.Get(), static_cast<IKSTableView2*>(columns_)))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(5, rowsRead_);  // read at once and kept
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(S_OK, view->AddEntry(0, GUID_NULL, 0, ids_[20], VariantValue(u"twenty").Get(), VariantValue(LONG(7)).Get()))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"T100020", Cell(view, 5, kCommon));
  EXPECT_EQ(u"6", Cell(view, 5, kCommon + 1));
  LONG position = -1;
  EXPECT_EQ(S_OK, view->IndexOf(VariantValue(u"TWENTY").Get(), &position));
  EXPECT_EQ(5, position);
  VariantValue data;
  EXPECT_EQ(S_OK, view->GetItemData(VariantValue(LONG(5)).Get(), data.Ptr()));
  EXPECT_EQ(7, data.Get().lVal);

  // An object added as an item: its ID and values come from it.
  ComPtr<IKSObject> other;
  ASSERT_EQ(S_OK, section_->OpenObject(ids_[21], &other));
  ComPtr<IDispatch> wrapper;
  ASSERT_EQ(S_OK, other->GetTypedObject(&wrapper));
  VariantValue added;
  added.Ptr()->vt = VT_DISPATCH;
  added.Ptr()->pdispVal = wrapper.Detach();
  ASSERT_EQ(S_OK, view->Add(added.Get(), VariantValue(u"k21").Get(), none, none)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"T100021", Cell(view, 6, kCommon));
  GUID id{};
  EXPECT_EQ(S_OK, view->GetRowId(6, &id));
  EXPECT_EQ(ids_[21], id);

  // In context mode a row's item must be a context (its host object is handed out); these objects are none.
  EXPECT_EQ(S_OK, view->put_ContextMode(1));
  LONG mode = 0;
  EXPECT_EQ(S_OK, view->get_ContextMode(&mode));
  EXPECT_EQ(1, mode);
  VariantValue item;
  EXPECT_EQ(E_NOINTERFACE, view->Item(VariantValue(LONG(2)).Get(), item.Ptr()));
  EXPECT_EQ(S_OK, view->put_ContextMode(0));
  EXPECT_EQ(S_OK, view->Item(VariantValue(LONG(2)).Get(), item.Ptr()));
  EXPECT_EQ(VT_DISPATCH, item.Type());
  view->Release();
}

TEST_F(TableViewSection, AQueryWithAPlaceholderFillsTheViewOfTheUsersObjects) {
  // The object query over every object, narrowed to those whose owner is the current user.
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, Out(extended)));
  ComPtr<IKSCompoundItemService> items;
  ASSERT_EQ(S_OK, extended->get_CompoundItemService(&items));
  ComPtr<IUnknown> set;
  ASSERT_EQ(S_OK, items->CreateItemSet(kObjects, ids_.data(), &set));
  ComPtr<IKSEngineQuery> engine;
  ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSEngineQuery, Out(engine)));
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal)));
  ComPtr<IKSInternalObjectQuery> all;
  ASSERT_EQ(S_OK, CKSObjectQuery::CreateInSectionContext(nullptr, internal.Get(), engine.Get(), &all));
  BStr path(u"Ownership.Owner");
  BSTR paths[] = {path.Get()};
  ULONG equal = 1;
  VariantValue owner(u"%CURRENTUSER%");
  ComPtr<IKSObjectQuery> mine;
  ASSERT_EQ(S_OK, all->SelectByPaths(0, 1, paths, &equal, owner.Ptr(), 0, 0, &mine))
      << WideToUtf8(KsTestThreadErrorText());

  CKSTableViewCollection* view = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
  ASSERT_EQ(S_OK, view->Fill(mine.Get(), set_.Get(), -1)) << WideToUtf8(KsTestThreadErrorText());
  LONG count = 0;
  EXPECT_EQ(S_OK, view->get_Count(&count));
  EXPECT_EQ(kObjects - kOthers, count);
  EXPECT_EQ(S_OK, view->get_ColumnCount(&count));
  EXPECT_EQ(kCommon + 4, count);
  VariantValue rows;
  ASSERT_EQ(S_OK, view->GetRows(5000, 100, rows.Ptr()));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, rows.Type());
  EXPECT_EQ(100u, rows.Get().parray->rgsabound[0].cElements);
  EXPECT_EQ(u"T105099", Cell(view, 5099, kCommon));
  EXPECT_EQ(u"5099", Cell(view, 5099, kCommon + 3));
  view->Release();
}

TEST_F(TableViewSection, APropertySetGivesItsDefinitionsInTheirOrderAsColumns) {
  ComPtr<IKSObject> named;
  ASSERT_EQ(S_OK, section_->OpenObject(ids_[7], &named));
  ASSERT_EQ(S_OK, named->PutInternalName(BStr(u"seventh").Get())) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSObjectQuery> query = Query(0, 10);
  CKSTableViewCollection* view = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
  ASSERT_EQ(S_OK, view->Fill(query.Get(), set_.Get(), -1)) << WideToUtf8(KsTestThreadErrorText());
  LONG columns = 0;
  EXPECT_EQ(S_OK, view->get_ColumnCount(&columns));
  EXPECT_EQ(kCommon + 4, columns);
  EXPECT_EQ(u"seventh", Cell(view, 7, 0));  // the common properties come first
  EXPECT_EQ(u"T100007", Cell(view, 7, kCommon));
  EXPECT_EQ(u"0", Cell(view, 7, kCommon + 1));
  EXPECT_EQ(u"7", Cell(view, 7, kCommon + 3));
  view->Release();
}

// A view that no query fills takes its columns before its first row; each row added by ID then reads its values
// from its object. Columns come only once and only to an empty view of a section.
TEST_F(TableViewSection, AViewOfRowsAddedByIdTakesItsColumnsBeforeItsFirstRow) {
  CKSTableViewCollection* view = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
  ComPtr<IKSTableViewCollectionWrite3> write;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionWrite3, Out(write)));
  ASSERT_EQ(S_OK, write->SetEntryColumns(static_cast<IKSTableView2*>(columns_))) << WideToUtf8(KsTestThreadErrorText());
  LONG columns = 0;
  EXPECT_EQ(S_OK, view->get_ColumnCount(&columns));
  EXPECT_EQ(kCommon + 4, columns);
  VARIANT none;
  VariantInit(&none);
  for (LONG n : {20, 3}) {
    ASSERT_EQ(S_OK, write->AddEntry(0, GUID_NULL, 0, ids_[n], none, none)) << WideToUtf8(KsTestThreadErrorText());
  }
  EXPECT_EQ(u"T100020", Cell(view, 0, kCommon));
  EXPECT_EQ(u"3", Cell(view, 1, kCommon + 3));

  CKSTableViewCollection* filled = Filled(Query(0, 2).Get());
  CKSTableViewCollection* sectionless = nullptr;
  ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, nullptr, nullptr, 0, 0, &sectionless));
  const struct Case {
    const char* what;
    CKSTableViewCollection* view;
  } refused[] = {{"columns twice", view}, {"a view filled by a query", filled}, {"a view without section", sectionless}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(E_UNEXPECTED, c.view->SetEntryColumns(static_cast<IKSTableView2*>(columns_)));
  }
  ComPtr<IKSTableViewCollectionWrite3> none3;
  EXPECT_EQ(E_NOINTERFACE, sectionless->QueryInterface(IID_IKSTableViewCollectionWrite3, Out(none3)));
  sectionless->Release();
  filled->Release();
  view->Release();
}

TEST_F(TableViewSection, WithoutColumnsAViewShowsTheVaultsCommonProperties) {
  ComPtr<IKSObject> named;
  ASSERT_EQ(S_OK, section_->OpenObject(ids_[3], &named));
  ASSERT_EQ(S_OK, named->PutInternalName(BStr(u"third").Get())) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSObjectQuery> query = Query(0, 10);
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal)));
  const GUID key = {0x1F2644F0, 0x0769, 0x11D2, {0xB5, 0x20, 0, 0, 0, 0, 0, 0}};
  auto fillAndFindShared = [&](ComPtr<IUnknown>& cached) {
    CKSTableViewCollection* view = nullptr;
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
    ASSERT_EQ(S_OK, view->Fill(query.Get(), nullptr, -1)) << WideToUtf8(KsTestThreadErrorText());
    LONG columns = 0;
    EXPECT_EQ(S_OK, view->get_ColumnCount(&columns));
    EXPECT_EQ(2, columns);  // internal name, display name
    EXPECT_EQ(u"third", Cell(view, 3, 0));
    view->Release();
    cached.Reset();
    EXPECT_TRUE(SUCCEEDED(internal->FindKeyedObject(key, key, &cached)));
  };
  // A section that caches no objects keeps no definitions view: each view makes its own.
  ComPtr<IUnknown> first, second;
  ASSERT_NO_FATAL_FAILURE(fillAndFindShared(first));
  EXPECT_FALSE(first);
  // While a client holds the section from outside it caches objects: one definitions view serves every view.
  ComPtr<IExternalConnection> connection;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IExternalConnection, Out(connection)));
  connection->AddConnection(EXTCONN_STRONG, 0);
  ASSERT_NO_FATAL_FAILURE(fillAndFindShared(first));
  ASSERT_NO_FATAL_FAILURE(fillAndFindShared(second));
  EXPECT_TRUE(first);
  EXPECT_EQ(first.Get(), second.Get());
  first.Reset();
  second.Reset();
  connection->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
}

TEST_F(TableViewSection, TheVisibilityFilterMakesTheNextFillUseTheQuerysEnclosedForm) {
  ComPtr<DKSObjectQuery> all = Query(0, 30);
  ComPtr<DKSObjectQuery> enclosed = Query(0, 10);
  ComPtr<IKSObjectQuery> enclosedForm;
  ASSERT_EQ(S_OK, enclosed->QueryInterface(IID_IKSObjectQuery, Out(enclosedForm)));
  static_cast<DefinitionPathQuery*>(all.Get())->enclosed = enclosedForm;
  ComPtr<IKSMetaStore3> filterSwitch;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore3, Out(filterSwitch)));
  struct Case {
    const char* name;
    VARIANT_BOOL inUse;
    bool switchedOn;
    LONG rows;
  } cases[] = {
      {"filter in use and switched on", VARIANT_TRUE, true, 10},
      {"filter in use, not switched on", VARIANT_TRUE, false, 30},
      {"filter not in use", VARIANT_FALSE, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, filterSwitch->put_UseVisibilityFilter(c.inUse));
    CKSTableViewCollection* view = nullptr;
    ASSERT_EQ(S_OK, CKSTableViewCollection::CreateInstanceWith(library_, section_.Get(), nullptr, 0, 0, &view));
    if (c.switchedOn) {
      EXPECT_EQ(S_OK, view->SetFilterActive());
    }
    EXPECT_EQ(S_OK, view->Fill(all.Get(), static_cast<IKSTableView2*>(columns_), -1));
    LONG count = 0;
    view->get_Count(&count);
    EXPECT_EQ(c.rows, count);
    view->Release();
  }
}

}  // namespace
