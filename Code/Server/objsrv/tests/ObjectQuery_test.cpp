// The object query over the real engine and a real section: link steps, property conditions with placeholders
// (bound as values, never pasted into an expression), set operations, table views filled through the writer, the
// context path and narrow flag carried to derived queries, and the argument checks.
#include "CKSObjectQuery.h"
#include "KsModelIds.h"
#include "KsPropertyArrays.h"
#include "KsQueryPlaceholders.h"
#include "QueryTestObjects.h"
#include "SectionTestSupport.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <TestSupport/ComOut.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr GUID kClass = {0x5A11C000, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kRole = {0x5A11C000, 0x2222, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

GUID ItemId(uint32_t n) { return GUID{0x5A11D000 + n, 0x3333, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}}; }

// A table view's writing side that keeps the row source the engine attaches.
class RecordingWriter final : public IKSTableViewWrite {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSTableViewWrite) return E_NOINTERFACE;
    *ppv = static_cast<IKSTableViewWrite*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT AppendRows(LONG, LONG, LONG) override { return S_OK; }
  HRESULT SetRows(LONG, LONG, LONG, const GUID*, LONG, const VARIANT*) override { return S_OK; }
  HRESULT AttachRowSource(IUnknown* source) override {
    return source->QueryInterface(IID_IKSRowSource, Out(rows));
  }
  ComPtr<IKSRowSource> rows;
};

// Cell values of a row source, rows of (ID text, second ID, values...).
std::vector<std::vector<VariantValue>> RowsOf(IKSRowSource* source) {
  std::vector<std::vector<VariantValue>> result;
  VariantValue rows;
  EXPECT_EQ(S_OK, source->GetRows(0, -1, rows.Ptr()));
  if (rows.Type() != (VT_ARRAY | VT_VARIANT)) return result;
  LONG upper = -1;
  SafeArrayGetUBound(rows.Get().parray, 1, &upper);
  for (LONG r = 0; r <= upper; ++r) {
    VariantValue row;
    SafeArrayGetElement(rows.Get().parray, &r, row.Ptr());
    LONG last = -1;
    SafeArrayGetUBound(row.Get().parray, 1, &last);
    std::vector<VariantValue> cells;
    for (LONG c = 0; c <= last; ++c) {
      VariantValue cell;
      SafeArrayGetElement(row.Get().parray, &c, cell.Ptr());
      cells.push_back(std::move(cell));
    }
    result.push_back(std::move(cells));
  }
  return result;
}

class ObjectQueryTest : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal_)));
    ASSERT_EQ(S_OK, internal_->get_CompoundItemService(&items_));
    LONG count = 0;
    GUID* ids = nullptr;
    ASSERT_EQ(S_OK, internal_->GetContextIds(&count, &ids));
    path_.assign(ids, ids + count);
    CoTaskMemFree(ids);
  }
  void TearDown() override {
    items_.Reset();
    internal_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }

  // A new item n with "Doc.Code" = code and "Doc.Size" = size in the section's context path.
  void MakeItem(uint32_t n, const char16_t* code, LONG size) {
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, items_->CreateItem(ItemId(n), kClass, &item));
    Set(item.Get(), u"Doc.Code", VariantValue(code));
    Set(item.Get(), u"Doc.Size", VariantValue(size));
  }
  void Set(IKSItem* item, const char16_t* name, const VariantValue& value) {
    ASSERT_EQ(S_OK, item->SetAttribute(BStr(name).Get(), 1, static_cast<LONG>(path_.size()), path_.data(),
                                       value.Get()));
  }
  void Link(uint32_t parent, uint32_t child) {
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, items_->OpenItem(ItemId(parent), &item));
    ASSERT_EQ(S_OK, item->AddLink(nullptr, ItemId(child), kRole, 0, static_cast<LONG>(path_.size()), path_.data(), 0));
  }
  // The items of the test's class as an object query in the section's context path.
  ComPtr<IKSInternalObjectQuery> Instances() {
    ComPtr<IUnknown> all;
    EXPECT_EQ(S_OK, items_->CreateQuery(0, 1, 0, 0, &all));
    ComPtr<IKSEngineQuery> engine, mine;
    if (all) all->QueryInterface(IID_IKSEngineQuery, Out(engine));
    GUID cls = kClass;
    if (engine) {
      EXPECT_EQ(S_OK, engine->SelectInstances(&cls, &mine));
    }
    ComPtr<IKSInternalObjectQuery> query;
    EXPECT_EQ(S_OK, CKSObjectQuery::CreateInSectionContext(nullptr, internal_.Get(), mine.Get(), &query));
    return query;
  }
  // The numbers n of the items a query holds, in its order.
  static std::vector<uint32_t> Members(IKSObjectQuery* query) {
    std::vector<uint32_t> found;
    ComPtr<IKSEngineQuery> engine;
    if (!query || FAILED(query->get_EngineQuery(&engine))) return {999};
    ULONG count = 0;
    engine->Count(&count);
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      engine->GetAt(i, &id);
      found.push_back(id.Data1 - 0x5A11D000);
    }
    return found;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
  ComPtr<IKSCompoundItemService> items_;
  std::vector<GUID> path_;
};

// ---- Property conditions

TEST_F(ObjectQueryTest, ConditionsSelectByBoundValuesAndLeaveTheCallersValuesAlone) {
  BStr user;
  ASSERT_EQ(S_OK, section_->get_User(&user));
  ASSERT_NO_FATAL_FAILURE(MakeItem(1, u"A-1", 10));
  ASSERT_NO_FATAL_FAILURE(MakeItem(2, u"B-2", 20));
  ASSERT_NO_FATAL_FAILURE(MakeItem(3, user.Get(), 30));
  // A text that would change an expression if it were pasted into one.
  ASSERT_NO_FATAL_FAILURE(MakeItem(4, u"x' OR '1'='1", 40));
  ComPtr<IKSInternalObjectQuery> all = Instances();
  ASSERT_TRUE(all);
  BStr code(u"Doc.Code"), size(u"Doc.Size");
  struct Case {
    const char* name;
    BSTR path;
    ULONG op;
    VariantValue value;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"equal text", code.Get(), 1, VariantValue(u"b-2"), {2}},
      {"the user placeholder", code.Get(), 1, VariantValue(u"%currentuser%"), {3}},
      {"a quote is only a character", code.Get(), 1, VariantValue(u"x' OR '1'='1"), {4}},
      {"an injected condition matches nothing", code.Get(), 1, VariantValue(u"' OR '1'='1"), {}},
      {"greater number", size.Get(), 5, VariantValue(LONG{20}), {3, 4}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ULONG op = c.op;
    const VariantValue before(c.value);
    ComPtr<IKSObjectQuery> selected;
    ASSERT_EQ(S_OK, all->SelectByPaths(0, 1, &c.path, &op, c.value.Ptr(), 0, 0, &selected))
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.expected, Members(selected.Get()));
    EXPECT_EQ(VARCMP_EQ, VarCmp(const_cast<VARIANT*>(&before.Get()), c.value.Ptr(), 0, 0));
  }
}

TEST_F(ObjectQueryTest, ConditionsFromACollectionAreConvertedToThePropertyTypeAndCounted) {
  ASSERT_NO_FATAL_FAILURE(MakeItem(1, u"A-1", 10));
  ASSERT_NO_FATAL_FAILURE(MakeItem(2, u"B-2", 20));
  ComPtr<IKSInternalObjectQuery> all = Instances();
  ASSERT_TRUE(all);
  // An automation collection of two paths, read by late binding.
  ValueList paths({VariantValue(u"Doc.Code"), VariantValue(u"Doc.Size")});
  ULONG ops[2] = {1, 1};
  VARIANT values[2];
  VariantValue code(u"A-1"), size(u"10");  // texts: types 1 (text) keep them as they are
  values[0] = code.Get();
  values[1] = size.Get();
  ComPtr<IKSObjectQuery> selected;
  EXPECT_EQ(E_INVALIDARG, all->SelectByProperties(0, 1, &paths, ops, values, 0, 0, &selected));
  EXPECT_EQ(S_OK, all->SelectByProperties(1, 2, &paths, ops, values, 0, 0, &selected))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(std::vector<uint32_t>{1}, Members(selected.Get()));
}

// ---- Steps, set operations, derived queries

TEST_F(ObjectQueryTest, StepsAndSetOperationsDeriveNewQueriesInTheSameContext) {
  for (uint32_t n = 1; n <= 4; ++n) ASSERT_NO_FATAL_FAILURE(MakeItem(n, u"c", LONG(n)));
  ASSERT_NO_FATAL_FAILURE(Link(1, 2));
  ASSERT_NO_FATAL_FAILURE(Link(1, 3));
  ASSERT_NO_FATAL_FAILURE(Link(3, 4));
  ComPtr<IKSInternalObjectQuery> all = Instances();
  ASSERT_TRUE(all);
  BStr code(u"Doc.Size");
  ULONG op = 1;
  VariantValue one(LONG{1}), three(LONG{3});
  BSTR path = code.Get();
  ComPtr<IKSObjectQuery> first, third, children, parents, below, both, either, rest;
  ASSERT_EQ(S_OK, all->SelectByPaths(0, 1, &path, &op, one.Ptr(), 0, 0, &first));
  ASSERT_EQ(S_OK, all->SelectByPaths(0, 1, &path, &op, three.Ptr(), 0, 0, &third));
  ASSERT_EQ(S_OK, first->Navigate1(kRole, 0, &children));
  EXPECT_EQ((std::vector<uint32_t>{2, 3}), Members(children.Get()));
  ASSERT_EQ(S_OK, third->Navigate2(kRole, 0, &parents));
  EXPECT_EQ(std::vector<uint32_t>{1}, Members(parents.Get()));
  ASSERT_EQ(S_OK, first->Navigate5(kRole, 0, &below));
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), Members(below.Get()));
  ComPtr<IKSInternalObjectQuery> thirdQuery, childrenQuery;
  ASSERT_EQ(S_OK, third->QueryInterface(IID_IKSInternalObjectQuery, Out(thirdQuery)));
  ASSERT_EQ(S_OK, children->QueryInterface(IID_IKSInternalObjectQuery, Out(childrenQuery)));
  ASSERT_EQ(S_OK, children->Intersect(thirdQuery.Get(), &both));
  EXPECT_EQ(std::vector<uint32_t>{3}, Members(both.Get()));
  ASSERT_EQ(S_OK, first->Union(childrenQuery.Get(), &either));
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), Members(either.Get()));
  ASSERT_EQ(S_OK, children->Subtract(thirdQuery.Get(), &rest));
  EXPECT_EQ(std::vector<uint32_t>{2}, Members(rest.Get()));
  LONG count = 0;
  ASSERT_EQ(S_OK, either->get_Count(&count));
  EXPECT_EQ(3, count);
  LONG member = 0;
  ASSERT_EQ(S_OK, either->ForwardA(ItemId(2), 0, &member));
  EXPECT_EQ(1, member);
  // The automation face takes the link class as text.
  ComPtr<DKSObjectQuery> automation, stepped;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_DKSObjectQuery, Out(automation)));
  BStr roleText(u"{5A11C000-2222-4000-8000-000000000002}");
  ASSERT_EQ(S_OK, automation->Navigate1(roleText.Get(), VARIANT_FALSE, &stepped))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObjectQuery> steppedQuery;
  ASSERT_EQ(S_OK, stepped->QueryInterface(IID_IKSObjectQuery, Out(steppedQuery)));
  EXPECT_EQ((std::vector<uint32_t>{2, 3}), Members(steppedQuery.Get()));
}

TEST_F(ObjectQueryTest, DerivedQueriesKeepTheContextPathAndTheNarrowFlag) {
  ASSERT_NO_FATAL_FAILURE(MakeItem(1, u"c", 1));
  ComPtr<IKSInternalObjectQuery> all = Instances();
  ASSERT_TRUE(all);
  auto* own = static_cast<CKSObjectQuery*>(all.Get());
  EXPECT_EQ(path_.size(), own->ContextIds().size());
  ASSERT_EQ(S_OK, all->put_NarrowDerived(1));
  EXPECT_FALSE(own->Narrow());
  ASSERT_EQ(S_OK, all->put_NarrowDerived(VARIANT_TRUE));
  EXPECT_TRUE(own->Narrow());
  ASSERT_EQ(S_OK, all->put_NarrowDerived(VARIANT_FALSE));
  ComPtr<IKSObjectQuery> copy, other;
  ASSERT_EQ(S_OK, all->DeriveQueryC(&copy));
  auto* derived = static_cast<CKSObjectQuery*>(static_cast<IKSInternalObjectQuery*>(
      static_cast<IKSObjectQuery5*>(static_cast<IKSObjectQuery4*>(static_cast<IKSObjectQuery3*>(
          static_cast<IKSObjectQuery2*>(copy.Get()))))));
  EXPECT_EQ(own->ContextIds().size(), derived->ContextIds().size());
  EXPECT_EQ(std::vector<uint32_t>{1}, Members(copy.Get()));
  // A property step is bound to the context path its caller gives.
  GUID none[1] = {};
  ComPtr<IKSObjectQuery> stepped;
  ASSERT_EQ(S_OK, all->StepProperty(BStr(u"Doc.Code").Get(), 0, none, 0, &stepped));
  EXPECT_TRUE(static_cast<CKSObjectQuery*>(static_cast<IKSInternalObjectQuery*>(
      static_cast<IKSObjectQuery5*>(static_cast<IKSObjectQuery4*>(static_cast<IKSObjectQuery3*>(
          static_cast<IKSObjectQuery2*>(stepped.Get()))))))->ContextIds().empty());
  std::vector<GUID> tooMany(CKSObjectQuery::kMaxContexts + 1);
  EXPECT_EQ(E_INVALIDARG, all->StepProperty(BStr(u"Doc.Code").Get(), static_cast<ULONG>(tooMany.size()),
                                            tooMany.data(), 0, &other));
}

// ---- Table views and values

TEST_F(ObjectQueryTest, TableViewsAreFilledThroughTheWriterWithOneColumnPerPathSortedWhenAsked) {
  ASSERT_NO_FATAL_FAILURE(MakeItem(1, u"Bravo", 2));
  ASSERT_NO_FATAL_FAILURE(MakeItem(2, u"Alpha", 1));
  ASSERT_NO_FATAL_FAILURE(MakeItem(3, u"Charlie", 3));
  ComPtr<IKSInternalObjectQuery> all = Instances();
  ASSERT_TRUE(all);
  BStr code(u"Doc.Code"), size(u"Doc.Size");
  BSTR paths[2] = {code.Get(), size.Get()};
  RecordingWriter writer;
  ASSERT_EQ(S_OK, all->FillTableViewSorted(2, paths, &writer, 0, VARIANT_TRUE)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_TRUE(writer.rows);
  auto rows = RowsOf(writer.rows.Get());
  ASSERT_EQ(3u, rows.size());
  const char16_t* expected[] = {u"Alpha", u"Bravo", u"Charlie"};
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(4u, rows[r].size());
    EXPECT_EQ(std::u16string(expected[r]), std::u16string(rows[r][2].Get().bstrVal));
  }
  // Values read into a VARIANT: one value per object for one path.
  VariantValue values;
  ASSERT_EQ(S_OK, all->ReadValues(nullptr, values.Ptr(), 1, &paths[1], 0, 0, 0));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, values.Type());
  LONG upper = -1;
  SafeArrayGetUBound(values.Get().parray, 1, &upper);
  EXPECT_EQ(2, upper);
}

// ---- Argument and state checks

TEST_F(ObjectQueryTest, ArgumentsAndMissingEngineSetsAreRefused) {
  ComPtr<IKSInternalObjectQuery> empty, all;
  ASSERT_EQ(S_OK, CKSObjectQuery::CreateInstance(nullptr, internal_.Get(), nullptr, 0, nullptr, false, &empty));
  all = Instances();
  ASSERT_TRUE(all);
  ComPtr<IKSObjectQuery> out;
  ComPtr<IKSEngineQuery> engine;
  LONG count = 0;
  RecordingWriter writer;
  BStr code(u"Doc.Code");
  BSTR path = code.Get();
  VariantValue filled(u"x");
  ValueList two({VariantValue(u"Doc.Code"), VariantValue(u"Doc.Size")});
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"step without engine set", [&] { return empty->Navigate1(kRole, 0, &out); }, E_UNEXPECTED},
      {"count without engine set", [&] { return empty->get_Count(&count); }, E_UNEXPECTED},
      {"engine set that is missing", [&] { return empty->get_EngineQuery(&engine); }, E_FAIL},
      {"form D without engine set", [&] { return empty->DeriveQueryD(&out); }, E_FAIL},
      {"removal without engine set", [&] { return empty->ForwardC(ItemId(1)); }, E_FAIL},
      {"reserved", [&] { return all->Reserved(); }, E_NOTIMPL},
      {"step without out pointer", [&] { return all->Navigate1(kRole, 0, nullptr); }, E_INVALIDARG},
      {"engine set without out pointer", [&] { return all->get_EngineQuery(nullptr); }, E_INVALIDARG},
      {"restriction without out pointer", [&] { return all->RestrictToContexts(nullptr); }, E_INVALIDARG},
      {"intersection with nothing", [&] { return all->Intersect(nullptr, &out); }, E_INVALIDARG},
      {"fill without a view", [&] { return all->FillTableView(nullptr, nullptr, -1, 0); }, E_INVALIDARG},
      {"sort column without columns", [&] { return all->FillTableView(&writer, nullptr, 0, 0); }, E_INVALIDARG},
      {"sort column beyond the columns", [&] { return all->FillTableView(&writer, &two, 2, 0); }, E_INVALIDARG},
      {"one column asked, two given", [&] { return all->ReadColumn(&writer, &two, 0, 0, 0); }, E_INVALIDARG},
      {"values not empty", [&] { return all->ReadValues(nullptr, filled.Ptr(), 1, &path, 0, 0, 0); }, E_INVALIDARG},
      {"too many context levels",
       [&] {
         std::vector<GUID> levels(CKSObjectQuery::kMaxContexts + 1);
         ComPtr<IKSInternalObjectQuery> made;
         return CKSObjectQuery::CreateInstance(nullptr, nullptr, nullptr, static_cast<ULONG>(levels.size()),
                                               levels.data(), false, &made);
       },
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.call());
  }
}

// ---- Placeholders

// A section that answers only what the placeholders ask: the user name and the moment.
class PlaceholderSection final : public IKSSectionNotImpl {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSSection) return E_NOINTERFACE;
    *ppv = static_cast<IKSSection*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_User(BSTR* name) override {
    *name = SysAllocString(user.c_str());
    return S_OK;
  }
  HRESULT get_MomentDate(DATE* moment) override {
    *moment = 45000.25;
    return S_OK;
  }
  std::u16string user = u"jdoe";
};

TEST(ObjectQueryPlaceholders, PlaceholdersAreReplacedAtTheFirstPercentOnly) {
  KsTestAttach();
  PlaceholderSection section;
  CKSError error;
  DATE weekAgo = 0, today = 0;
  ASSERT_EQ(S_OK, error.GetCurrentDate(u'-', 7, &weekAgo));
  ASSERT_EQ(S_OK, error.GetCurrentDate(u'+', 0, &today));
  struct Case {
    const char* name;
    VariantValue given;
    VariantValue expected;  // VT_DATE 0: a date near now
  } cases[] = {
      {"user in any case", VariantValue(u"%CurrentUser%"), VariantValue(u"jdoe")},
      {"words around the user", VariantValue(u"owner %CURRENTUSER%!"), VariantValue(u"owner jdoe!")},
      {"the user twice", VariantValue(u"%CURRENTUSER%/%currentuser%"), VariantValue(u"jdoe/jdoe")},
      {"a percentage first", VariantValue(u"50% %CURRENTUSER%"), VariantValue(u"50% %CURRENTUSER%")},
      {"moment, word lost", VariantValue(u"since %CURRENTDATETIME%"), VariantValue(45000.25)},
      {"date a week back", VariantValue(u"  %currentdate% - 7"), VariantValue(weekAgo)},
      {"date with a letter after the sign", VariantValue(u"%CURRENTDATE%+x"), VariantValue(today)},
      {"date after a word stays text", VariantValue(u"due %CURRENTDATE%"), VariantValue(u"due %CURRENTDATE%")},
      {"plain text", VariantValue(u"plain"), VariantValue(u"plain")},
      {"a number", VariantValue(LONG{7}), VariantValue(LONG{7})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VariantValue> values{c.given};
    ASSERT_EQ(S_OK, KsReplaceQueryPlaceholders(error, &section, values));
    if (c.expected.Type() == VT_R8) {
      ASSERT_EQ(VT_DATE, values[0].Type());
      EXPECT_DOUBLE_EQ(c.expected.Get().dblVal, values[0].Get().date);
    } else {
      EXPECT_EQ(VARCMP_EQ, VarCmp(c.expected.Ptr(), values[0].Ptr(), 0, 0));
    }
  }
  // The real time stamp, and a user name that holds the placeholder itself (replaced once, no endless loop).
  std::vector<VariantValue> values{VariantValue(u"%CURRENTREALDATETIME%"), VariantValue(u"%CURRENTUSER%")};
  section.user = u"%CURRENTUSER%x";
  ASSERT_EQ(S_OK, KsReplaceQueryPlaceholders(error, &section, values));
  EXPECT_EQ(VT_DATE, values[0].Type());
  EXPECT_EQ(std::u16string(u"%CURRENTUSER%x"), std::u16string(values[1].Get().bstrVal));
}

}  // namespace

namespace {

constexpr GUID kEnclosureClass = {0x5A11C000, 0x4444, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};

class ActiveEnclosureTest : public ObjectQueryTest {
 protected:
  // Items 1 and 2 are enclosures (their class says so), 3 is not; enclosure 1 has an entry (item 4 below it
  // over the entry link).
  void MakeEnclosures() {
    ComPtr<IKSItem> cls, item;
    ASSERT_EQ(S_OK, items_->CreateItem(kEnclosureClass, kClass, &cls));
    ASSERT_NO_FATAL_FAILURE(Set(cls.Get(), u"_ISENCLOSURE", VariantValue(true)));
    for (uint32_t n : {1u, 2u, 4u}) ASSERT_EQ(S_OK, items_->CreateItem(ItemId(n), kEnclosureClass, &item));
    ASSERT_NO_FATAL_FAILURE(MakeItem(3, u"plain", 3));
    ASSERT_EQ(S_OK, items_->OpenItem(ItemId(1), &item));
    ASSERT_EQ(S_OK, item->AddLink(nullptr, ItemId(4), kKsEnclosureAssignmentLink, 0, static_cast<LONG>(path_.size()),
                                  path_.data(), 0));
  }
  // An engine set of the items n.
  ComPtr<IKSEngineQuery> SetOf(std::vector<uint32_t> members) {
    ComPtr<IUnknown> all;
    EXPECT_EQ(S_OK, items_->CreateQuery(0, 1, 0, 0, &all));
    ComPtr<IKSEngineQuery> engine, empty;
    all->QueryInterface(IID_IKSEngineQuery, Out(engine));
    EXPECT_EQ(S_OK, engine->CreateEmpty(&empty));
    for (uint32_t n : members) {
      GUID id = ItemId(n);
      EXPECT_EQ(S_OK, empty->Add(&id));
    }
    return empty;
  }
  static std::vector<uint32_t> MembersOf(IKSEngineQuery* set) {
    std::vector<uint32_t> found;
    ULONG count = 0;
    set->Count(&count);
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      set->GetAt(i, &id);
      found.push_back(id.Data1 - 0x5A11D000);
    }
    return found;
  }
};

TEST_F(ActiveEnclosureTest, EnclosuresWithEntriesAndEnclosuresNotAllowedAreRemoved) {
  ASSERT_NO_FATAL_FAILURE(MakeEnclosures());
  CKSError error;
  struct Case {
    const char* name;
    std::vector<uint32_t> set;
    bool withAllowed;
    std::vector<uint32_t> allowed;
    std::vector<uint32_t> expected;
    bool unchanged;
  } cases[] = {
      {"no list: every enclosure without entries stays", {1, 2, 3}, false, {}, {2, 3}, false},
      {"an empty list allows none", {1, 2, 3}, true, {}, {3}, false},
      {"the list allows enclosure 2", {1, 2, 3}, true, {2}, {2, 3}, false},
      {"no enclosure objects: unchanged", {3}, false, {}, {3}, true},
      {"no enclosure with entries: unchanged", {2, 3}, true, {}, {2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IKSEngineQuery> set = SetOf(c.set);
    ComPtr<IKSEngineQuery> allowed = c.withAllowed ? SetOf(c.allowed) : nullptr;
    IKSEngineQuery* given = set.Get();
    IKSEngineQuery* q = set.Detach();
    ASSERT_EQ(S_OK, CKSObjectQuery::RemoveForbiddenEnclosures(error, allowed.Get(), &q))
        << WideToUtf8(error.Description() ? error.Description() : u"");
    set.Attach(q);
    EXPECT_EQ(c.expected, MembersOf(set.Get()));
    EXPECT_EQ(c.unchanged, q == given);
  }
  EXPECT_EQ(E_INVALIDARG, CKSObjectQuery::RemoveForbiddenEnclosures(error, nullptr, nullptr));
}

TEST_F(ActiveEnclosureTest, APrivilegedCallerGetsTheQueryItself) {
  ASSERT_NO_FATAL_FAILURE(MakeItem(1, u"c", 1));
  ComPtr<IKSInternalObjectQuery> all = Instances();
  ASSERT_TRUE(all);
  // The test's own account logs on as the vault's manager: its security part runs privileged.
  VARIANT_BOOL privileged = VARIANT_FALSE;
  ASSERT_EQ(S_OK, internal_->get_IsPrivilegedMode(&privileged));
  ASSERT_EQ(VARIANT_TRUE, privileged);
  ComPtr<IKSObjectQuery> restricted;
  ASSERT_EQ(S_OK, all->GetActiveEnclosureQuery(&restricted));
  EXPECT_EQ(static_cast<IKSObjectQuery*>(all.Get()), restricted.Get());
  EXPECT_EQ(E_POINTER, all->GetActiveEnclosureQuery(nullptr));
  ComPtr<IKSInternalObjectQuery> detached;
  ASSERT_EQ(S_OK, CKSObjectQuery::CreateInstance(nullptr, nullptr, nullptr, 0, nullptr, false, &detached));
  EXPECT_EQ(E_UNEXPECTED, detached->GetActiveEnclosureQuery(&restricted));
}

}  // namespace
