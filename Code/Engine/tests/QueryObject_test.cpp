// The engine query's COM face on the fixture vault: set algebra, member edits, link steps, selections, value
// reading into arrays and table views, the row source, and failures with error information.
#include "ItemObject.h"
#include "PgConnection.h"
#include "QueryFixture.h"
#include "QueryObject.h"
#include "StoreCounters.h"
#include "StoreLogicalReads.h"

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Records what a query writes into a table view.
class RecordingWriter : public CvObjectRoot, public IKSTableViewWrite {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<RecordingWriter, IKSTableViewWrite>(), CvEndEntry()};
    return table;
  }
  HRESULT AppendRows(LONG count, LONG idsPerRow, LONG columns) override {
    appended = count;
    this->idsPerRow = idsPerRow;
    this->columns = columns;
    return S_OK;
  }
  HRESULT SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount, const VARIANT* values) override {
    this->ids.assign(ids, ids + idCount);
    for (LONG i = 0; i < valueCount; ++i) texts.push_back(values[i].vt == VT_BSTR ? WideToUtf8(values[i].bstrVal) : "-");
    return S_OK;
  }
  HRESULT AttachRowSource(IUnknown* source) override {
    attached = nullptr;
    return source->QueryInterface(IID_IKSRowSource, reinterpret_cast<void**>(&attached));
  }
  LONG appended = -1, idsPerRow = 0, columns = 0;
  std::vector<GUID> ids;
  std::vector<std::string> texts;
  ComPtr<IKSRowSource> attached;
};

// A new writer held by holder (one reference); the pointer stays valid while holder lives.
RecordingWriter* NewWriter(ComPtr<IKSTableViewWrite>& holder) {
  auto* writer = new RecordingWriter();
  EXPECT_EQ(CvFinishCreation(writer, IID_IKSTableViewWrite, reinterpret_cast<void**>(holder.ReleaseAndGetAddressOf())), S_OK);
  return writer;
}

// On each back end.
class QueryObjectTest : public QueryFixture, public ::testing::WithParamInterface<StoreBackend> {
 protected:
  StoreBackend Backend() const override { return GetParam(); }
  ComPtr<IKSEngineQuery> Query(const std::vector<std::string>& names) {
    std::vector<GUID> ids;
    for (const std::string& name : names) ids.push_back(Id(name));
    ComPtr<IKSEngineQuery> query;
    EXPECT_EQ(QueryObject::Create(txn_, nullptr, ids, &query), S_OK);
    return query;
  }
  ComPtr<IKSEngineQuery> All() {
    ComPtr<IKSEngineQuery> query;
    EXPECT_EQ(QueryObject::CreateAllItems(txn_, nullptr, &query), S_OK);
    return query;
  }
  std::string Members(IKSEngineQuery* query) {
    if (!query) return "(none)";
    ULONG count = 0;
    EXPECT_EQ(query->Count(&count), S_OK);
    std::string out;
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(query->GetAt(i, &id), S_OK);
      out += (out.empty() ? "" : ",") + Name(id);
    }
    return out;
  }
  // The members that count criteria select among every item t sees (the unlisted query) and among the same items
  // listed one by one.
  void SelectOverEveryAndListed(StoreTransaction* t, LONG count, BSTR* paths, ULONG* codes, VARIANT* operands,
                                std::string* every, std::string* listed) {
    std::vector<GUID> all;
    ASSERT_EQ(t->ListItems(nullptr, &all), S_OK);
    ComPtr<IKSEngineQuery> unlisted, allListed, found, foundListed;
    ASSERT_EQ(QueryObject::CreateAllItems(t, nullptr, &unlisted), S_OK);
    ASSERT_EQ(QueryObject::Create(t, nullptr, all, &allListed), S_OK);
    ASSERT_EQ(unlisted->Select(0, count, paths, codes, operands, 0, nullptr, 0, &found), S_OK);
    ASSERT_EQ(allListed->Select(0, count, paths, codes, operands, 0, nullptr, 0, &foundListed), S_OK);
    *every = Members(found.Get());
    *listed = Members(foundListed.Get());
  }
  static std::string ErrorText() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) return "";
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::string out = WideToUtf8(text ? text : u"");
    SysFreeString(text);
    info->Release();
    return out;
  }
};

TEST_P(QueryObjectTest, SetAlgebraKeepsThisQuerysOrder) {
  struct Case {
    std::vector<std::string> a, b;
    const char* intersect;
    const char* unite;
    const char* subtract;
  } cases[] = {
      {{"Doc", "Part", "Root"}, {"Sub", "Part", "Doc"}, "Doc,Part", "Doc,Part,Root,Sub", "Root"},
      {{"Doc"}, {}, "", "Doc", "Doc"},
      {{}, {"Doc"}, "", "Doc", ""},
  };
  for (const Case& c : cases) {
    ComPtr<IKSEngineQuery> a = Query(c.a), b = Query(c.b), result;
    ASSERT_EQ(a->Intersect(b.Get(), &result), S_OK);
    EXPECT_EQ(Members(result.Get()), c.intersect);
    ASSERT_EQ(a->Union(b.Get(), &result), S_OK);
    EXPECT_EQ(Members(result.Get()), c.unite);
    ASSERT_EQ(a->Subtract(b.Get(), &result), S_OK);
    EXPECT_EQ(Members(result.Get()), c.subtract);
    EXPECT_EQ(Members(a.Get()), Members(Query(c.a).Get()));  // the asked query is unchanged
  }
}

TEST_P(QueryObjectTest, MemberEditsCloseUpAndRejectUnknownIds) {
  ComPtr<IKSEngineQuery> query = Query({"Doc", "Part", "Root"});
  GUID id = Id("Part");
  EXPECT_EQ(query->Add(&id), S_FALSE);
  EXPECT_EQ(query->RemoveId(&id), S_OK);
  EXPECT_EQ(query->RemoveId(&id), S_FALSE);
  EXPECT_EQ(Members(query.Get()), "Doc,Root");
  LONG member = -1;
  EXPECT_EQ(query->Contains(&id, &member), S_OK);
  EXPECT_EQ(member, 0);
  GUID unknown = Id("NoSuchItem");
  EXPECT_EQ(query->Add(&unknown), KSCI_E_INVALID_ID);
  EXPECT_FALSE(ErrorText().empty());
  GUID out{};
  EXPECT_EQ(query->GetAt(2, &out), E_INVALIDARG);
  ComPtr<IKSEngineQuery> empty;
  ASSERT_EQ(query->CreateEmpty(&empty), S_OK);
  EXPECT_EQ(Members(empty.Get()), "");
}

TEST_P(QueryObjectTest, StepLinkKinds) {
  struct Case {
    std::vector<std::string> from;
    LONG kind;
    const char16_t* role;
    LONG withContexts;
    const char* expected;
  } cases[] = {
      {{"Root"}, 1, u"XC4800880716F11D1B47B000000000000", 1, "Sub"},
      {{"Sub"}, 2, u"XC4800880716F11D1B47B000000000000", 1, "Root"},
      {{"RoleA"}, 3, u"X04750734ED4F21D0B37E000000000000", 1, "Assign"},
      {{"Enclosure"}, 4, u"X04750734ED4F21D0B37E000000000000", 1, "Assign,AssignB"},
      {{"Root"}, 5, u"XC4800880716F11D1B47B000000000000", 1, "Root,Sub,Leaf"},
      {{"RefObj"}, 6, u"XC4900001716F11D1B47B000000000000", 1, "Doc2"},
      {{"Leaf"}, 7, u"XC4800880716F11D1B47B000000000000", 1, "Leaf,Sub,Root"},
      {{"Doc"}, 1, u"X14DD99E1520311D10000000000000000", 1, "Version"},             // the transaction's path
      {{"Doc"}, 1, u"X14DD99E1520311D10000000000000000", 0, "Version,OtherVersion"},  // every context
      {{"Root", "Sub"}, 1, u"XC4800880716F11D1B47B000000000000", 1, "Sub,Leaf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + WideToUtf8(c.role));
    GUID role = Role(c.role);
    ComPtr<IKSEngineQuery> result;
    ASSERT_EQ(Query(c.from)->StepLink(c.kind, &role, c.withContexts, 1, 0, nullptr, 0, &result), S_OK);
    EXPECT_EQ(Members(result.Get()), c.expected);
  }
  GUID role = Role(u"XC4800880716F11D1B47B000000000000");
  ComPtr<IKSEngineQuery> result;
  EXPECT_EQ(Query({"Root"})->StepLink(8, &role, 1, 1, 0, nullptr, 0, &result), E_INVALIDARG);
  EXPECT_FALSE(ErrorText().empty());
}

TEST_P(QueryObjectTest, SelectCombinesCriteria) {
  struct Criterion {
    const char* path;
    ULONG code;
    const char* text;  // nullptr: VT_NULL; "true": VT_BOOL
  };
  struct Case {
    LONG mode;
    std::vector<Criterion> criteria;
    const char* expected;
  } cases[] = {
      {0, {{"__workflow_state", 1, "released"}}, "Doc"},
      {0, {{"*class%.CommonPropertySet._INTERNALNAME", 1, "KSFolder"}}, "Root,Sub,Leaf,Enclosure"},
      {1, {{"P", 1, "own P"}, {"__WORKFLOW_STATE", 1, "Released"}}, "Doc,Part2"},
      {0, {{"*class%._ISENCLOSURE", 1, "true"}, {"CommonPropertySet._DISPLAYNAME", 9, nullptr}},
       "Sub,Leaf,Enclosure"},
      {0, {{"?*XC4800880716F11D1B47B000000000000%", 10, nullptr}}, "Sub,Leaf"},
      {0, {{"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.CommonPropertySet."
            "_DISPLAYNAME", 13, "root"}},
       "Doc"},
      {0, {}, "Root,Sub,Leaf,Doc"},
  };
  ComPtr<IKSEngineQuery> all = All();
  ComPtr<IKSEngineQuery> some = Query({"Root", "Sub", "Leaf", "Doc"});
  for (const Case& c : cases) {
    std::vector<BSTR> paths;
    std::vector<ULONG> codes;
    std::vector<VARIANT> values(c.criteria.size());
    for (size_t i = 0; i < c.criteria.size(); ++i) {
      paths.push_back(SysAllocString(Utf8ToWide(c.criteria[i].path).c_str()));
      codes.push_back(c.criteria[i].code);
      VariantInit(&values[i]);
      const char* text = c.criteria[i].text;
      if (!text) {
        values[i].vt = VT_NULL;
      } else if (std::string(text) == "true") {
        values[i].vt = VT_BOOL;
        values[i].boolVal = VARIANT_TRUE;
      } else {
        values[i].vt = VT_BSTR;
        values[i].bstrVal = SysAllocString(Utf8ToWide(text).c_str());
      }
    }
    SCOPED_TRACE(c.expected);
    ComPtr<IKSEngineQuery> result;
    IKSEngineQuery* from = c.criteria.empty() ? some.Get() : all.Get();
    EXPECT_EQ(from->Select(c.mode, static_cast<LONG>(paths.size()), paths.data(), codes.data(), values.data(), 0,
                           nullptr, 0, &result),
              S_OK);
    EXPECT_EQ(Members(result.Get()), c.expected);
    for (BSTR p : paths) SysFreeString(p);
    for (VARIANT& v : values) VariantClear(&v);
  }
}

TEST_P(QueryObjectTest, BadInputFailsWithErrorInfo) {
  struct Case {
    LONG mode;
    const char16_t* path;
    ULONG code;
    HRESULT expected;
  } cases[] = {
      {0, u"P", 16, E_INVALIDARG},
      {0, u"P", 20, E_INVALIDARG},
      {2, u"P", 1, E_INVALIDARG},
      {0, u"*XC4800880716F11D1B47B0000%.P", 1, KSCI_E_PATH_INVALID_ROUTE},
      {0, u"*class%", 1, S_OK},
  };
  ComPtr<IKSEngineQuery> query = Query({"Doc"});
  for (const Case& c : cases) {
    for (bool listed : {true, false}) {  // a listed query, and one still to list (every item)
      SCOPED_TRACE(WideToUtf8(c.path) + (listed ? " listed" : " unlisted"));
      BSTR path = SysAllocString(c.path);
      VARIANT value;
      VariantInit(&value);
      ComPtr<IKSEngineQuery> result;
      EXPECT_EQ((listed ? query : All())->Select(c.mode, 1, &path, const_cast<ULONG*>(&c.code), &value, 0, nullptr, 0,
                                                  &result),
                c.expected);
      EXPECT_EQ(result == nullptr, c.expected != S_OK);
      if (c.expected != S_OK) {
        EXPECT_FALSE(ErrorText().empty());
      }
      SysFreeString(path);
    }
  }
  BSTR path = SysAllocString(u"*class%.");
  ComPtr<IKSEngineQuery> result;
  EXPECT_EQ(query->ApplyPath(path, &result), KSCI_E_PATH_UNEXPECTED_END);
  EXPECT_NE(ErrorText().find("position"), std::string::npos);
  SysFreeString(path);
}

// A path read as an attribute of an item gives what the same text gives as a ReadValues column, for every
// form a path may begin with.
TEST_P(QueryObjectTest, ItemReadsPathsAsReadValuesDoes) {
  struct Case {
    const char* start;
    const char16_t* path;
    const char* value;
  } cases[] = {
      {"Leaf", u"!*XC4800880716F11D1B47B000000000000%", "id:Leaf"},
      {"Sub", u"?*XC4800880716F11D1B47B000000000000%.__COMPLEXLOOKUPVALUELINKROLE", "lookup"},
      {"Part", u"P;*X14DD99E3520311D10000000000000000%.P", "main P"},
      {"Part2", u"P;*X14DD99E3520311D10000000000000000%.P", "own P"},
      {"Doc", u"*class%.CommonPropertySet._INTERNALNAME", "KSDocument"},
      {"Doc", u"&XC4900001716F11D1B47B000000000000*", "id:RefObj"},
  };
  auto render = [&](const VARIANT& v) {
    StoreValue value;
    EXPECT_GE(StoreValueFromVariant(v, &value), 0);
    return Render(value);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + WideToUtf8(c.path));
    BStr path(c.path);
    ComPtr<IKSItem> item;
    ASSERT_EQ(ItemObject::Create(nullptr, txn_, Id(c.start), &item), S_OK);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(item->GetAttribute(path, 0, nullptr, &value), S_OK);
    EXPECT_EQ(render(value), c.value) << "through the item";
    VariantClear(&value);

    BSTR column = path;
    VARIANT values;
    VariantInit(&values);
    ASSERT_EQ(Query({c.start})->ReadValues(1, &column, 0, nullptr, 0, 0, nullptr, &values), S_OK);
    VARIANT* data = nullptr;
    SafeArrayAccessData(values.parray, reinterpret_cast<void**>(&data));
    EXPECT_EQ(render(data[0]), c.value) << "as a column";
    SafeArrayUnaccessData(values.parray);
    VariantClear(&values);
  }
}

// A selection over all items that the value index serves answers what the same criterion gives member by
// member, for numbers, dates and texts, committed or pending, and with values of other types mixed in.
TEST_P(QueryObjectTest, IndexedSelectionsAnswerAsTheMemberByMemberOne) {
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  auto put = [&](StoreTransaction& into, uint32_t n, StoreValue v) {
    GUID id{};
    id.Data1 = 5000 + n;
    ASSERT_EQ(into.CreateItem(id, GUID{}), S_OK);
    ASSERT_EQ(into.WriteAttribute(id, u"Set._V", 0, {}, v), S_OK);
  };
  for (uint32_t n = 0; n < 40; ++n) {
    StoreValue v;
    switch (n % 4) {
      case 0: v.vt = VT_I4, v.i = static_cast<int64_t>(n) - 20; break;
      case 1: v.vt = VT_R8, v.d = n / 4.0; break;
      case 2: v.vt = VT_DATE, v.d = 45000 + n; break;
      default: v.vt = VT_BSTR, v.s = (n % 8 == 3 ? u"Alpha " : u"beta ") + std::u16string(1, u'0' + n % 10); break;
    }
    put(*t, n, v);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  StoreValue pending;
  pending.vt = VT_I2, pending.i = 3;
  put(*t, 100, pending);

  auto i4 = [](LONG x) { VARIANT v; VariantInit(&v); v.vt = VT_I4; v.lVal = x; return v; };
  auto r8 = [](double x) { VARIANT v; VariantInit(&v); v.vt = VT_R8; v.dblVal = x; return v; };
  auto date = [](double x) { VARIANT v; VariantInit(&v); v.vt = VT_DATE; v.date = x; return v; };
  struct Case {
    ULONG code;
    VARIANT value;
    const char16_t* text;
  } cases[] = {
      {1, i4(-8), nullptr}, {1, i4(3), nullptr}, {2, i4(0), nullptr}, {3, i4(-4), nullptr}, {4, r8(2.5), nullptr},
      {5, r8(2.5), nullptr}, {5, date(45020), nullptr}, {2, date(45010.5), nullptr}, {1, r8(1.25), nullptr},
      {13, {}, u"alp"}, {13, {}, u"BETA 1"}, {13, {}, u"Beta"}, {1, {}, u"alpha 3"},
  };
  BSTR path = SysAllocString(u"Set._V");
  for (Case& c : cases) {
    if (c.text) {
      VariantInit(&c.value);
      c.value.vt = VT_BSTR;
      c.value.bstrVal = SysAllocString(c.text);
    }
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.value.vt));
    ComPtr<IKSEngineQuery> all, every, indexed, scanned;
    ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
    ASSERT_EQ(all->Select(0, 1, &path, &c.code, &c.value, 0, nullptr, 0, &indexed), S_OK);
    std::vector<GUID> ids;
    ASSERT_EQ(t->ListItems(nullptr, &ids), S_OK);
    ASSERT_EQ(QueryObject::Create(t.get(), nullptr, ids, &every), S_OK);
    ASSERT_EQ(every->Select(0, 1, &path, &c.code, &c.value, 0, nullptr, 0, &scanned), S_OK);
    std::string want = Members(scanned.Get()), got = Members(indexed.Get());
    std::vector<std::string> a, b;
    for (size_t p = 0; p <= want.size();) { size_t q = want.find(',', p); if (q == std::string::npos) q = want.size(); a.push_back(want.substr(p, q - p)); p = q + 1; }
    for (size_t p = 0; p <= got.size();) { size_t q = got.find(',', p); if (q == std::string::npos) q = got.size(); b.push_back(got.substr(p, q - p)); p = q + 1; }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.empty() || a.front().empty()) << "the case selects something";
    VariantClear(&c.value);
  }
  SysFreeString(path);
}

TEST_P(QueryObjectTest, ReadValuesGivesOneValuePerMember) {
  ComPtr<IKSEngineQuery> query = Query({"Doc", "Root", "Doc2"});
  BSTR path = SysAllocString(u"CommonPropertySet._DISPLAYNAME");
  VARIANT values;
  VariantInit(&values);
  ASSERT_EQ(query->ReadValues(1, &path, 0, nullptr, 0, 0, nullptr, &values), S_OK);
  ASSERT_EQ(values.vt, VT_ARRAY | VT_VARIANT);
  VARIANT* data = nullptr;
  SafeArrayAccessData(values.parray, reinterpret_cast<void**>(&data));
  EXPECT_EQ(data[0].vt, VT_EMPTY);
  EXPECT_EQ(WideToUtf8(data[1].bstrVal), "Root folder");
  EXPECT_EQ(WideToUtf8(data[2].bstrVal), "Target");
  SafeArrayUnaccessData(values.parray);
  EXPECT_EQ(query->ReadValues(1, &path, 0, nullptr, 0, 0, nullptr, &values), E_INVALIDARG);  // not VT_EMPTY
  VariantClear(&values);

  ComPtr<IKSTableViewWrite> holder;
  RecordingWriter* writer = NewWriter(holder);
  ASSERT_EQ(query->ReadValues(1, &path, 0, nullptr, 0, 0, writer, nullptr), S_OK);
  EXPECT_EQ(writer->appended, 3);
  EXPECT_EQ(writer->idsPerRow, 2);
  ASSERT_EQ(writer->ids.size(), 6u);
  EXPECT_EQ(Name(writer->ids[2]), "Root");
  EXPECT_EQ(writer->texts, (std::vector<std::string>{"-", "Root folder", "Target"}));
  SysFreeString(path);
}

TEST_P(QueryObjectTest, FillTableViewAttachesSortedRowSource) {
  ComPtr<IKSEngineQuery> query = Query({"Doc2", "Doc", "Root"});
  BSTR path = SysAllocString(u"CommonPropertySet._DISPLAYNAME");
  ComPtr<IKSTableViewWrite> holder;
  RecordingWriter* writer = NewWriter(holder);
  ASSERT_EQ(query->FillTableView(1, &path, 0, nullptr, writer, 0, 0, 0, 0, 0, 1, nullptr), S_OK);
  EXPECT_EQ(query->FillTableView(1, &path, 0, nullptr, writer, 0, 0, 0, 0, 1, 1, nullptr), E_INVALIDARG);
  SysFreeString(path);
  IKSRowSource* source = writer->attached.Get();
  ASSERT_NE(source, nullptr);
  LONG rows = 0, columns = 0;
  EXPECT_EQ(source->GetRowCount(&rows), S_OK);
  EXPECT_EQ(source->GetColumnCount(&columns), S_OK);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 3);
  VARIANT fetched;
  VariantInit(&fetched);
  ASSERT_EQ(source->GetRows(1, -1, &fetched), S_OK);
  VARIANT* data = nullptr;
  SafeArrayAccessData(fetched.parray, reinterpret_cast<void**>(&data));
  VARIANT* row = nullptr;
  SafeArrayAccessData(data[0].parray, reinterpret_cast<void**>(&row));
  EXPECT_EQ(WideToUtf8(row[0].bstrVal), WideToUtf8(PathEvaluator::BracedIdText(Id("Root"))));
  EXPECT_EQ(WideToUtf8(row[1].bstrVal), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(WideToUtf8(row[2].bstrVal), "Root folder");
  SafeArrayUnaccessData(data[0].parray);
  SafeArrayUnaccessData(fetched.parray);
  VariantClear(&fetched);
  EXPECT_EQ(source->GetRows(2, 2, &fetched), E_INVALIDARG);

  BSTR key = SysAllocString(PathEvaluator::BracedIdText(Id("Doc2")).c_str());
  LONG found = -1;
  EXPECT_EQ(source->FindRow(key, &found), S_OK);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(source->RemoveObject(key), S_OK);
  EXPECT_EQ(source->FindRow(key, &found), KSCI_E_KEYNOTFOUND);
  EXPECT_EQ(source->RemoveObject(key), KSCI_E_KEYNOTFOUND);
  EXPECT_EQ(source->AppendObject(key), S_OK);
  EXPECT_EQ(source->FindRow(key, &found), S_OK);
  EXPECT_EQ(found, 2);
  SysFreeString(key);
  BSTR bad = SysAllocString(u"not an id");
  EXPECT_EQ(source->AppendObject(bad), E_INVALIDARG);
  SysFreeString(bad);
}

TEST_P(QueryObjectTest, LinkAllToAndUnlinkAllFrom) {
  ComPtr<IKSEngineQuery> members = Query({"Doc", "Doc2"});
  GUID marker = Id("Marker"), role = Role(u"X0123456789ABCDEF0123456789ABCDEF");
  GUID context = Id("RootContext");
  ASSERT_EQ(members->LinkAllTo(&marker, &role, 0xFFFF, 1, 1, &context, 7), S_OK);
  ASSERT_EQ(members->LinkAllTo(&marker, &role, 0xFFFF, 1, 1, &context, 7), S_OK);  // already linked: passed over
  ComPtr<IKSEngineQuery> linked;
  ASSERT_EQ(Query({"Marker"})->StepLink(1, &role, 1, 1, 0, nullptr, 0, &linked), S_OK);
  EXPECT_EQ(Members(linked.Get()), "Doc,Doc2");
  ASSERT_EQ(members->UnlinkAllFrom(&marker, &role, 1, 1, 1, &context, 7), S_OK);
  ASSERT_EQ(Query({"Marker"})->StepLink(1, &role, 1, 1, 0, nullptr, 0, &linked), S_OK);
  EXPECT_EQ(Members(linked.Get()), "");
  EXPECT_EQ(members->LinkAllTo(&marker, &role, 0, 2, 1, &context, 7), E_INVALIDARG);
}

TEST_P(QueryObjectTest, PathStepsAndPropertySteps) {
  ComPtr<IKSEngineQuery> all = All(), result;
  BSTR path = SysAllocString(u"?%X04750734ED4F21D0B37E000000000000*");
  ASSERT_EQ(all->ApplyPath(path, &result), S_OK);  // a "?" path over every item filters the whole store
  EXPECT_EQ(Members(result.Get()), "Enclosure");
  SysFreeString(path);

  StoreValue ref;
  ref.vt = VT_BSTR;
  ref.s = PathEvaluator::BracedIdText(Id("Sub"));
  ASSERT_EQ(txn_->WriteAttribute(Id("Doc"), u"__ACTIVE_ENCLOSURE", 0, {}, ref), S_OK);
  ref.s = PathParser::FormatIdText(Id("Root"));
  ASSERT_EQ(txn_->WriteAttribute(Id("Doc2"), u"__ACTIVE_ENCLOSURE", 0, {}, ref), S_OK);
  BSTR property = SysAllocString(u"__ACTIVE_ENCLOSURE");
  ASSERT_EQ(Query({"Doc", "Doc2", "Part"})->StepProperty(property, 0, nullptr, 0, &result), S_OK);
  EXPECT_EQ(Members(result.Get()), "Sub,Root");
  ASSERT_EQ(Query({"Doc", "Doc2", "Part"})->StepPropertyFrom(property, 0, Query({"Root"}).Get(), 0, nullptr, 0,
                                                                &result),
            S_OK);
  EXPECT_EQ(Members(result.Get()), "Doc2");
  SysFreeString(property);

  GUID folderClass = Id("ClassFolder");
  ASSERT_EQ(all->SelectInstances(&folderClass, &result), S_OK);
  EXPECT_EQ(Members(result.Get()), "Root,Sub,Leaf,Enclosure");
  ASSERT_EQ(Query({"Doc", "Sub"})->SelectInstances(&folderClass, &result), S_OK);
  EXPECT_EQ(Members(result.Get()), "Sub");
}

TEST_P(QueryObjectTest, ReadFilterHidesDeniedItems) {
  StoreValue descriptor;
  descriptor.vt = VT_BSTR;
  descriptor.s = PathEvaluator::BracedIdText(Id("DeniedDescriptor"));
  ASSERT_EQ(txn_->WriteAttribute(Id("Leaf"), u"__X_SD2_", 0, {}, descriptor), S_OK);
  txn_->SetReadFilter(u"__X_SD2_", {PathEvaluator::BracedIdText(Id("DeniedDescriptor"))});
  GUID folder = Role(u"XC4800880716F11D1B47B000000000000");
  ComPtr<IKSEngineQuery> result;
  ASSERT_EQ(Query({"Root"})->StepLink(5, &folder, 1, 1, 0, nullptr, 0, &result), S_OK);
  EXPECT_EQ(Members(result.Get()), "Root,Sub");
  GUID folderClass = Id("ClassFolder");
  ASSERT_EQ(All()->SelectInstances(&folderClass, &result), S_OK);
  EXPECT_EQ(Members(result.Get()), "Root,Sub,Enclosure");
}

}  // namespace

namespace {

// A Select of one "equal to a text" criterion on the lazy children of a query (or on every item) is answered
// from the value index; it must give what the same Select gives on the listed members.
TEST_P(QueryObjectTest, IndexedSelectAgreesWithListedMembers) {
  auto write = [&](const char* item, const char16_t* name, StoreValue value) {
    ASSERT_EQ(txn_->WriteAttribute(Id(item), name, 0, {}, value), S_OK);
  };
  StoreValue five;
  five.vt = VT_I4;
  five.i = 5;
  write("Leaf", u"KSFSObjectPropertySet._NAME", five);  // not text: found by conversion
  StoreValue pending;
  pending.vt = VT_BSTR;
  pending.s = u"SUB FOLDER";
  write("Enclosure", u"KSFSObjectPropertySet._NAME", pending);  // an uncommitted change, not a child of Root
  ASSERT_EQ(txn_->WriteAttribute(Id("Part"), u"KSFSObjectPropertySet._NAME", 0, {Id("OtherContext")}, pending),
            S_OK);  // at a context off the transaction's path
  {
    // Committed values that are not text: the bytes of a text equal it, other bytes and numbers do not.
    VARIANT text, bytes;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"AB");
    VariantInit(&bytes);
    ASSERT_EQ(VariantChangeType(&bytes, &text, 0, static_cast<VARTYPE>(VT_ARRAY | VT_UI1)), S_OK);
    StoreValue ab, other = five;
    ASSERT_EQ(StoreValueFromVariant(bytes, &ab), S_OK);
    VariantClear(&text);
    VariantClear(&bytes);
    other.vt = static_cast<uint16_t>(VT_ARRAY | VT_UI1);
    other.bytes = {1, 2, 3, 4};
    std::unique_ptr<StoreTransaction> commit;
    ASSERT_EQ(store_->Begin(nullptr, {}, &commit), S_OK);
    ASSERT_EQ(commit->WriteAttribute(Id("Level"), u"KSFSObjectPropertySet._NAME", 0, {}, ab), S_OK);
    ASSERT_EQ(commit->WriteAttribute(Id("ValueItem"), u"KSFSObjectPropertySet._NAME", 0, {}, other), S_OK);
    ASSERT_EQ(commit->WriteAttribute(Id("PropSet"), u"KSFSObjectPropertySet._NAME", 0, {}, five), S_OK);
    ASSERT_EQ(commit->Commit(), S_OK);
  }
  struct Case {
    std::vector<std::string> from;  // empty: every item
    const char16_t* value;
    const char* expected;
  } cases[] = {
      {{"Root"}, u"sub folder", "Sub"},
      {{"Sub"}, u"5", "Leaf"},
      {{"Sub"}, u"sub folder", ""},
      {{"Root", "Sub"}, u"Sub Folder", "Sub"},
      {{}, u"sub folder", "Sub,Enclosure"},
      {{}, u"nothing", ""},
      {{}, u"AB", "Level"},
      {{}, u"ab", ""},
      {{}, u"5", "PropSet,Leaf"},
  };
  GUID folder = Role(u"XC4800880716F11D1B47B000000000000");
  BSTR path = SysAllocString(u"KSFSObjectPropertySet._NAME");
  ULONG equal = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ComPtr<IKSEngineQuery> lazy, listed, viaIndex, viaList;
    if (c.from.empty()) {
      lazy = All();
    } else {
      ASSERT_EQ(Query(c.from)->StepLink(1, &folder, 1, 1, 0, nullptr, 0, &lazy), S_OK);
    }
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(c.value);
    ASSERT_EQ(lazy->Select(0, 1, &path, &equal, &value, 0, nullptr, 0, &viaIndex), S_OK);
    ASSERT_EQ(lazy->Derive(0, 1, &listed), S_OK);  // not lazy any more (after the lookup, which it would spare)
    ASSERT_EQ(listed->Select(0, 1, &path, &equal, &value, 0, nullptr, 0, &viaList), S_OK);
    EXPECT_EQ(Members(viaIndex.Get()), c.expected);
    EXPECT_EQ(Members(viaList.Get()), c.expected);
    VariantClear(&value);
  }
  SysFreeString(path);
}

}  // namespace

namespace {

VARIANT Number(VARTYPE vt, double x) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_R8) v.dblVal = x;
  else if (vt == VT_DATE) v.date = x;
  else if (vt == VT_I2) v.iVal = static_cast<SHORT>(x);
  else if (vt == VT_I8) v.llVal = static_cast<LONGLONG>(x);
  else if (vt == VT_CY) v.cyVal.int64 = std::llround(x * 10000);
  else if (vt == VT_BOOL) v.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  else v.lVal = static_cast<LONG>(x);
  return v;
}

VARIANT TextOperand(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

// The sorted member names of a query, for comparisons that ignore order.
std::vector<std::string> SortedNames(const std::string& members) {
  std::vector<std::string> out;
  for (size_t p = 0; p < members.size();) {
    size_t q = members.find(',', p);
    if (q == std::string::npos) q = members.size();
    out.push_back(members.substr(p, q - p));
    p = q + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Selections over all items that the index answers by its own comparison (numbers per stored type, texts equal
// or in a prefix's range) give what the member-by-member comparison gives: for every stored number type (an
// operand that does not fit a small type matches none of its rows; a fraction meets integers as the conversion
// rounds it), currency, booleans and error codes, for two 64-bit integers that share one number key, with older
// versions and context-level rows beside the current ones, and with the reading transaction's own changes (a new
// value, a removed value, a purged item) or none.
TEST_P(QueryObjectTest, IndexDecidedSelectionsAnswerAsTheMemberByMemberOne) {
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 7000 + n;
    return id;
  };
  auto value = [](uint32_t n, int64_t x) {
    StoreValue v;
    static const uint16_t kTypes[] = {VT_I4, VT_I2,  VT_UI1,   VT_R8, VT_R4,   VT_DATE, VT_I8,
                                      VT_UI4, VT_BOOL, VT_CY, VT_BSTR, VT_BSTR, VT_ERROR, VT_UI8};
    v.vt = kTypes[n % 14];
    if (v.vt == VT_R8 || v.vt == VT_R4 || v.vt == VT_DATE) v.d = static_cast<double>(x) + (v.vt == VT_DATE ? 0 : 0.5);
    else if (v.vt == VT_BOOL) v.i = x % 2 ? -1 : 0;
    else if (v.vt == VT_CY) v.i = x * 10000;
    else if (v.vt == VT_BSTR) v.s = n % 28 == 10 ? std::u16string(1, u'0' + x % 10) : u"Beta " + std::u16string(1, u'0' + x % 10);
    else v.i = v.vt == VT_UI1 || v.vt == VT_UI8 ? x & 0xFF : x;
    return v;
  };
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < 72; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Set._W", 0, {}, value(n, static_cast<int64_t>(n) - 30)), S_OK);
  }
  // Two integers with one number key (the nearest floating number to both): a lookup by the key finds both, and
  // the comparison must drop the one that differs.
  constexpr int64_t kTwoTo53 = int64_t{1} << 53;
  for (uint32_t n : {72u, 73u}) {
    StoreValue big;
    big.vt = VT_I8;
    big.i = kTwoTo53 + (n - 72);
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Set._W", 0, {}, big), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  // Older versions and rows of a context level beside the current context-free ones.
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < 72; n += 5) {
    ASSERT_EQ(t->WriteAttribute(item(n), u"Set._W", 0, {}, value(n, static_cast<int64_t>(n) * 7 % 50)), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n + 1), u"Set._W", 0, {Id("OtherContext")}, value(n, 3)), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);

  const VARIANT operands[] = {Number(VT_I4, 3),     Number(VT_I4, -1),      Number(VT_I4, 300),
                              Number(VT_I4, 90000), Number(VT_I2, 12),      Number(VT_R8, 2.5),
                              Number(VT_R8, -0.5),  Number(VT_DATE, 20),    TextOperand(u"3"),
                              TextOperand(u"beta"), TextOperand(u"BETA 1"), TextOperand(u"7"),
                              TextOperand(u"-"),    Number(VT_R8, -0.0),    Number(VT_CY, 3),
                              Number(VT_CY, 2.5),   Number(VT_BOOL, 1),     Number(VT_BOOL, 0),
                              Number(VT_I8, 3),     Number(VT_I8, 0x1p53),  [] {
                                // beside 2^53, with the same number key
                                VARIANT v = Number(VT_I8, 0);
                                v.llVal = (LONGLONG{1} << 53) + 1;
                                return v;
                              }(),
                              Number(VT_ERROR, 24),   Number(VT_R8, HUGE_VAL), Number(VT_R8, -HUGE_VAL)};
  BSTR path = SysAllocString(u"Set._W");
  for (bool ownChanges : {false, true}) {
    ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
    if (ownChanges) {
      ASSERT_EQ(t->WriteAttribute(item(3), u"Set._W", 0, {}, value(3, 3)), S_OK);
      ASSERT_EQ(t->WriteAttribute(item(12), u"Set._W", 0, {}, StoreValue{}), S_OK);
      ASSERT_EQ(t->PurgeItem(item(15)), S_OK);
    }
    for (const VARIANT& operand : operands) {
      for (ULONG code : {1u, 2u, 3u, 4u, 5u, 13u}) {
        SCOPED_TRACE(std::to_string(ownChanges) + " code " + std::to_string(code) + " operand type " +
                     std::to_string(operand.vt) + " " + (operand.vt == VT_BSTR ? WideToUtf8(operand.bstrVal) : ""));
        VARIANT x = operand;
        ComPtr<IKSEngineQuery> all, every, indexed, scanned;
        ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
        ASSERT_EQ(all->Select(0, 1, &path, &code, &x, 0, nullptr, 0, &indexed), S_OK);
        std::vector<GUID> ids;
        ASSERT_EQ(t->ListItems(nullptr, &ids), S_OK);
        ASSERT_EQ(QueryObject::Create(t.get(), nullptr, ids, &every), S_OK);
        ASSERT_EQ(every->Select(0, 1, &path, &code, &x, 0, nullptr, 0, &scanned), S_OK);
        EXPECT_EQ(SortedNames(Members(indexed.Get())), SortedNames(Members(scanned.Get())));
      }
    }
    ASSERT_EQ(t->Abort(), S_OK);
  }
  for (const VARIANT& operand : operands) VariantClear(const_cast<VARIANT*>(&operand));
  SysFreeString(path);
}

// A criterion path of filter steps over all items (answered from the value index joined with the links when
// the transaction has no changes) gives what the path gives member by member: links ended or at a context level,
// the class pseudo-link both ways, two steps, closure and class steps, a path that is not only filters, and a
// transaction with changes of its own.
TEST_P(QueryObjectTest, FilterPathSelectionsAnswerAsTheMemberByMemberOne) {
  const GUID folders = Role(u"XC4800880716F11D1B47B000000000000");
  const GUID marks = Role(u"XAB000001000000000000000000000000");
  auto number = [](int64_t x) {
    StoreValue v;
    v.vt = VT_I4;
    v.i = x;
    return v;
  };
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  ASSERT_EQ(t->CreateItem(Id("Shelf"), folders), S_OK);   // of the link class: reaches its class item
  ASSERT_EQ(t->CreateItem(folders, GUID{}), S_OK);        // the class item: its instances are its "parents"
  ASSERT_EQ(t->WriteAttribute(folders, u"Set._Q", 0, {}, number(1)), S_OK);
  ASSERT_EQ(t->WriteAttribute(Id("Shelf"), u"Set._Q", 0, {}, number(2)), S_OK);
  ASSERT_EQ(t->CreateItem(Id("EmptyShelf"), folders), S_OK);  // no links: only the class pseudo-link
  ASSERT_EQ(t->WriteAttribute(Id("EmptyShelf"), u"Set._Q", 0, {}, number(3)), S_OK);
  for (int n = 0; n < 12; ++n) {
    const GUID id = Id("Card" + std::to_string(n));
    ASSERT_EQ(t->CreateItem(id, GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(id, u"Set._Q", 0, {}, number(n % 4)), S_OK);
    if (n % 3 == 0) {
      ASSERT_EQ(t->AddLink({Id("Shelf"), id, GUID{}, folders}, 0, 0, {}), S_OK);
    }
  }
  ASSERT_EQ(t->AddLink({Id("Shelf"), Id("Card1"), GUID{}, folders}, 0, 0, {}), S_OK);
  ASSERT_EQ(t->AddLink({Id("Shelf"), Id("Card2"), GUID{}, folders}, 0, 0, {Id("OtherContext")}), S_OK);
  ASSERT_EQ(t->AddLink({Id("Card5"), Id("Card6"), GUID{}, marks}, 0, 0, {}), S_OK);
  ASSERT_EQ(t->AddLink({Id("Card9"), Id("Card10"), GUID{}, marks}, 0, 0, {}), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  ASSERT_EQ(t->DeleteLink({Id("Shelf"), Id("Card1"), GUID{}, folders}, 0, 0, {}), S_OK);  // ended
  ASSERT_EQ(t->Commit(), S_OK);

  const char16_t* const paths[] = {
      u"?*XC4800880716F11D1B47B000000000000%.Set._Q",
      u"?%XC4800880716F11D1B47B000000000000*.Set._Q",
      u"?%XAB000001000000000000000000000000*.Set._Q",
      u"?*XC4800880716F11D1B47B000000000000%.?%XAB000001000000000000000000000000*.Set._Q",
      u"?!*XAB000001000000000000000000000000%.Set._Q",
      u"?*class%.Set._Q",
      u"*XC4800880716F11D1B47B000000000000%.Set._Q",
  };
  VARIANT operand = Number(VT_I4, 1);
  for (bool ownChanges : {false, true}) {
    ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
    if (ownChanges) {
      ASSERT_EQ(t->WriteAttribute(Id("Card3"), u"Set._Q", 0, {}, number(1)), S_OK);
    }
    for (const char16_t* text : paths) {
      for (ULONG code : {1u, 4u}) {
        SCOPED_TRACE(WideToUtf8(text) + " code " + std::to_string(code) + " changes " + std::to_string(ownChanges));
        BSTR path = SysAllocString(text);
        ComPtr<IKSEngineQuery> all, every, indexed, scanned;
        ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
        ASSERT_EQ(all->Select(0, 1, &path, &code, &operand, 0, nullptr, 0, &indexed), S_OK);
        std::vector<GUID> ids;
        ASSERT_EQ(t->ListItems(nullptr, &ids), S_OK);
        ASSERT_EQ(QueryObject::Create(t.get(), nullptr, ids, &every), S_OK);
        ASSERT_EQ(every->Select(0, 1, &path, &code, &operand, 0, nullptr, 0, &scanned), S_OK);
        EXPECT_EQ(SortedNames(Members(indexed.Get())), SortedNames(Members(scanned.Get())));
        SysFreeString(path);
      }
    }
    ASSERT_EQ(t->Abort(), S_OK);
  }
}

// Selections over every item that the value index serves give what the member-by-member comparison gives, for
// readers at the present and at a past moment, with and without a context path, over older versions, context
// rows and purged items, and texts that differ in case (also beyond ASCII) or hold the characters a pattern
// gives meaning to. On a server store they read in sets: a few statements, however many items there are.
TEST_P(QueryObjectTest, IndexedSelectionsReadInSetsAndAnswerAsTheMemberByMemberOne) {
  const std::u16string texts[] = {u"Alpha",     u"ALPHA",     u"\u0131stanbul", u"Istanbul", u"\u00E9cole",
                                  u"\u00C9cole", u"a\\b%_x", u"%_",            u"Stra\u00DFe", u"Alpha beta"};
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 9000 + n;
    return id;
  };
  auto number = [](int64_t x) {
    StoreValue v;
    v.vt = VT_I4;
    v.i = x;
    return v;
  };
  auto text = [](const std::u16string& s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = s;
    return v;
  };
  const GUID context = Id("RootContext");
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < 150; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Set._R", 0, {}, number(n % 10)), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Set._T", 0, {}, text(texts[n % 10])), S_OK);
    if (n % 7 == 0) {
      ASSERT_EQ(t->WriteAttribute(item(n), u"Set._R", 0, {context}, number(99)), S_OK);
      ASSERT_EQ(t->WriteAttribute(item(n), u"Set._T", 0, {context}, text(u"alpha")), S_OK);
    }
  }
  ASSERT_EQ(t->Commit(), S_OK);
  const Moment first = store_->LastMoment();
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < 150; n += 5) ASSERT_EQ(t->WriteAttribute(item(n), u"Set._R", 0, {}, number(50)), S_OK);
  for (uint32_t n = 3; n < 150; n += 11) ASSERT_EQ(t->PurgeItem(item(n)), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);

  struct Criterion {
    const char16_t* name;
    ULONG code;
    VARIANT operand;
    bool beyondAscii;  // equal texts differ in case beyond ASCII: the embedded store's index folds ASCII only
  };
  std::vector<Criterion> criteria = {
      {u"Set._R", 1, Number(VT_I4, 3), false},            {u"Set._R", 5, Number(VT_I4, 7), false},
      {u"Set._R", 1, Number(VT_I4, 99), false},           {u"Set._R", 3, Number(VT_R8, 50.5), false},
      {u"Set._T", 1, TextOperand(u"alpha"), false},       {u"Set._T", 13, TextOperand(u"IST"), true},
      {u"Set._T", 1, TextOperand(u"\u00E9COLE"), true},  {u"Set._T", 13, TextOperand(u"\u00C9co"), true},
      {u"Set._T", 1, TextOperand(u"A\\B%_X"), false},    {u"Set._T", 13, TextOperand(u"%"), false},
      {u"Set._T", 13, TextOperand(u"_"), false},          {u"Set._T", 1, TextOperand(u"STRASSE"), false},
      {u"Set._T", 13, TextOperand(u"alpha "), false},     {u"Set._T", 1, TextOperand(u"\u0130stanbul"), true},
  };
  const Moment past = first;
  struct Reader {
    const Moment* moment;
    StorePath path;
  } readers[] = {{nullptr, {}}, {nullptr, {context}}, {&past, {}}, {&past, {context}}};
  for (const Reader& reader : readers) {
    ASSERT_EQ(store_->Begin(reader.moment, reader.path, &t), S_OK);
    for (Criterion& c : criteria) {
      SCOPED_TRACE(WideToUtf8(c.name) + " code " + std::to_string(c.code) + " " +
                   (c.operand.vt == VT_BSTR ? WideToUtf8(c.operand.bstrVal) : std::to_string(c.operand.lVal)) +
                   (reader.moment ? " past" : " present") + (reader.path.empty() ? "" : " in context"));
      BSTR path = SysAllocString(c.name);
      ComPtr<IKSEngineQuery> all, every, indexed, scanned;
      ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
      const LONGLONG before = LogicalReads(*store_);
      ASSERT_EQ(all->Select(0, 1, &path, &c.code, &c.operand, 0, nullptr, 0, &indexed), S_OK);
      const LONGLONG reads = LogicalReads(*store_) - before;
      std::vector<GUID> ids;
      ASSERT_EQ(t->ListItems(nullptr, &ids), S_OK);
      ASSERT_EQ(QueryObject::Create(t.get(), nullptr, ids, &every), S_OK);
      ASSERT_EQ(every->Select(0, 1, &path, &c.code, &c.operand, 0, nullptr, 0, &scanned), S_OK);
      if (store_->IsServer() || !c.beyondAscii) {
        EXPECT_EQ(SortedNames(Members(indexed.Get())), SortedNames(Members(scanned.Get())));
      }
      if (store_->IsServer()) {
        ASSERT_GE(before, 0) << "the store publishes its counters";
        EXPECT_LE(reads, 4) << "statements of the selection";
      }
      SysFreeString(path);
    }
  }
  for (Criterion& c : criteria) VariantClear(&c.operand);
}

// ApplyPath over every item with a path every existing item passes ("?*class%", alone, twice or with a filtered
// closure) answers from the list of every item; it gives what the path gives on the listed items, with the
// transaction's own new and purged items, at a past moment, and beside paths that do not pass every item.
TEST_P(QueryObjectTest, ClassFilterPathsOverEveryItemAnswerAsOnTheListedItems) {
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  ASSERT_EQ(t->PurgeItem(Id("Leaf")), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  const Moment past = store_->LastMoment();
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  ASSERT_EQ(t->CreateItem(Id("Leaf"), Id("Doc")), S_OK);  // back, of another class
  ASSERT_EQ(t->CreateItem(Id("Newcomer"), GUID{}), S_OK);
  ASSERT_EQ(t->PurgeItem(Id("Part")), S_OK);
  std::unique_ptr<StoreTransaction> before;
  ASSERT_EQ(store_->Begin(&past, {}, &before), S_OK);
  const char16_t* const paths[] = {u"?*class%", u"?*class%.?*class%",
                                   u"?!*XC4800880716F11D1B47B000000000000%.?*class%", u"*class%",
                                   u"?*XC4800880716F11D1B47B000000000000%"};
  for (StoreTransaction* reader : {t.get(), before.get()}) {
    for (const char16_t* text : paths) {
      SCOPED_TRACE(WideToUtf8(text) + (reader == before.get() ? " past" : " present"));
      BSTR path = SysAllocString(text);
      ComPtr<IKSEngineQuery> all, listed, viaAll, viaList;
      ASSERT_EQ(QueryObject::CreateAllItems(reader, nullptr, &all), S_OK);
      ASSERT_EQ(all->ApplyPath(path, &viaAll), S_OK);
      std::vector<GUID> ids;
      ASSERT_EQ(reader->ListItems(nullptr, &ids), S_OK);
      ASSERT_EQ(QueryObject::Create(reader, nullptr, ids, &listed), S_OK);
      ASSERT_EQ(listed->ApplyPath(path, &viaList), S_OK);
      EXPECT_EQ(Members(viaAll.Get()), Members(viaList.Get()));
      SysFreeString(path);
    }
  }
  ComPtr<IKSEngineQuery> all, kept;
  BSTR path = SysAllocString(u"?*class%");
  ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
  ASSERT_EQ(all->ApplyPath(path, &kept), S_OK);
  const std::vector<std::string> members = SortedNames(Members(kept.Get()));
  EXPECT_TRUE(std::binary_search(members.begin(), members.end(), "Newcomer"));
  EXPECT_FALSE(std::binary_search(members.begin(), members.end(), "Part"));
  SysFreeString(path);
}

// The read filter over every item hides the items whose descriptor (seen through the reader's contexts) is
// denied, and on a server store reads the descriptors in sets, not one statement per item.
TEST_P(QueryObjectTest, ReadFilterOverEveryItemReadsInSets) {
  const std::u16string denied = PathEvaluator::BracedIdText(Id("DeniedDescriptor"));
  const std::u16string allowed = PathEvaluator::BracedIdText(Id("AllowedDescriptor"));
  auto text = [](const std::u16string& s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = s;
    return v;
  };
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 11000 + n;
    return id;
  };
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  std::set<GUID> hidden;
  for (uint32_t n = 0; n < 120; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    if (n % 3 != 2) { ASSERT_EQ(t->WriteAttribute(item(n), u"__X_SD2_", 0, {}, text(n % 3 ? allowed : denied)), S_OK); }
    if (n % 10 == 0) {
      ASSERT_EQ(t->WriteAttribute(item(n), u"__X_SD2_", 0, {Id("RootContext")}, text(n % 20 ? denied : allowed)), S_OK);
    }
    if (n % 10 == 0 ? n % 20 != 0 : n % 3 == 0) hidden.insert(item(n));
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &t), S_OK);
  std::vector<GUID> every;
  ASSERT_EQ(t->ListItems(nullptr, &every), S_OK);
  t->SetReadFilter(u"__X_SD2_", {denied});
  ComPtr<IKSEngineQuery> all;
  ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
  const LONGLONG before = LogicalReads(*store_);
  ULONG count = 0;
  ASSERT_EQ(all->Count(&count), S_OK);
  const LONGLONG reads = LogicalReads(*store_) - before;
  EXPECT_EQ(count, every.size() - hidden.size());
  for (ULONG i = 0; i < count; ++i) {
    GUID id{};
    ASSERT_EQ(all->GetAt(i, &id), S_OK);
    EXPECT_EQ(hidden.count(id), 0u) << Name(id);
  }
  if (store_->IsServer()) {
    ASSERT_GE(before, 0) << "the store publishes its counters";
    EXPECT_LE(reads, 4) << "statements of the listing and the filter";
  }
}

// A selection from many listed members (a query made of IDs or derived from another) starts from the items the
// value index names for one criterion, and answers as reading every member does (in parts small enough to be read
// member by member): in member order, with values at the reader's context level and off its path, the reader's
// own changes, case ignored as the comparison ignores it (ASCII, the dotless i and the long s, and beyond ASCII),
// numbers, texts compared with numbers, and several criteria (all or any). An equality reads few rows.
TEST_P(QueryObjectTest, SelectionsFromManyListedMembersAnswerAsReadingEach) {
  auto text = [](const std::u16string& s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = s;
    return v;
  };
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 12000 + n;
    return id;
  };
  auto number = [](uint32_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
  };
  const std::u16string forms[] = {u"Item ", u"ITEM ", u"\u0131tem ", u"Stone ", u"\u017Ftone ", u"\u00C4rger ",
                                  u"\u00E4RGER "};
  constexpr uint32_t kItems = 600;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    if (n % 50 != 49) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {}, text(forms[n % 7] + number(n))), S_OK); }
    StoreValue size;
    size.vt = VT_I4;
    size.i = n;
    ASSERT_EQ(t->WriteAttribute(item(n), u"Size", 0, {}, size), S_OK);
  }
  ASSERT_EQ(t->WriteAttribute(item(10), u"_NAME", 0, {Id("RootContext")}, text(u"Context 10")), S_OK);
  ASSERT_EQ(t->WriteAttribute(item(11), u"_NAME", 0, {Id("OtherContext")}, text(u"Hidden 11")), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &t), S_OK);
  ASSERT_EQ(t->WriteAttribute(item(5), u"_NAME", 0, {}, text(u"Renamed 5")), S_OK);
  ASSERT_EQ(t->WriteAttribute(item(6), u"_NAME", 0, {}, StoreValue{}), S_OK);
  std::vector<GUID> members;  // every item but each third, last first
  for (uint32_t n = kItems; n-- > 0;) {
    if (n % 3) members.push_back(item(n));
  }
  ComPtr<IKSEngineQuery> listed;
  ASSERT_EQ(QueryObject::Create(t.get(), nullptr, members, &listed), S_OK);
  struct Criterion {
    const char16_t* name;
    ULONG code;
    VARIANT operand;
  };
  struct Case {
    const char* label;
    LONG mode;
    std::vector<Criterion> criteria;
  };
  const ULONG kEqual = 1, kLess = 2, kAtLeast = 4, kBegins = 13;
  std::vector<Case> cases = {
      {"equal", 0, {{u"_NAME", kEqual, TextOperand(u"item 22")}}},
      {"equal, dotless i", 0, {{u"_NAME", kEqual, TextOperand(u"ITEM 2")}}},
      {"begins", 0, {{u"_NAME", kBegins, TextOperand(u"item 1")}}},
      {"begins, long s", 0, {{u"_NAME", kBegins, TextOperand(u"STONE")}}},
      {"beyond ASCII", 0, {{u"_NAME", kEqual, TextOperand(u"\u00C4RGER 13")}}},
      {"pending", 0, {{u"_NAME", kEqual, TextOperand(u"renamed 5")}}},
      {"renamed away", 0, {{u"_NAME", kEqual, TextOperand(u"\u0131tem 5")}}},
      {"removed", 0, {{u"_NAME", kEqual, TextOperand(u"Item 6")}}},
      {"context level", 0, {{u"_NAME", kEqual, TextOperand(u"context 10")}}},
      {"off the path", 0, {{u"_NAME", kEqual, TextOperand(u"Hidden 11")}}},
      {"number", 0, {{u"Size", kLess, Number(VT_I4, 20)}}},
      {"text with number", 0, {{u"Size", kEqual, TextOperand(u"44")}}},
      {"all", 0, {{u"_NAME", kBegins, TextOperand(u"item")}, {u"Size", kAtLeast, Number(VT_I4, 500)}}},
      {"any", 1, {{u"_NAME", kEqual, TextOperand(u"Item 7")}, {u"Size", kEqual, Number(VT_I4, 8)}}},
  };
  auto select = [&](IKSEngineQuery* from, const Case& c, std::string* out) {
    std::vector<BSTR> paths;
    std::vector<ULONG> codes;
    std::vector<VARIANT> operands;
    for (const Criterion& criterion : c.criteria) {
      paths.push_back(SysAllocString(criterion.name));
      codes.push_back(criterion.code);
      operands.push_back(criterion.operand);
    }
    ComPtr<IKSEngineQuery> found;
    EXPECT_EQ(from->Select(c.mode, static_cast<LONG>(paths.size()), paths.data(), codes.data(), operands.data(), 0,
                           nullptr, 0, &found),
              S_OK);
    for (BSTR path : paths) SysFreeString(path);
    *out += (out->empty() || Members(found.Get()).empty() ? "" : ",") + Members(found.Get());
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string narrowed, read;
    const LONGLONG before = LogicalReads(*store_);
    select(listed.Get(), c, &narrowed);
    const LONGLONG reads = LogicalReads(*store_) - before;
    for (size_t first = 0; first < members.size(); first += 200) {  // parts read member by member
      ComPtr<IKSEngineQuery> part;
      const size_t last = std::min(members.size(), first + 200);
      ASSERT_EQ(QueryObject::Create(t.get(), nullptr, {members.begin() + first, members.begin() + last}, &part), S_OK);
      select(part.Get(), c, &read);
    }
    EXPECT_EQ(narrowed, read);
    if (std::string(c.label) == "equal") {
      EXPECT_FALSE(read.empty());
      ASSERT_GE(before, 0) << "the store publishes its counters";
      EXPECT_LT(reads, 20) << "rows read for one equality among " << members.size() << " members";
    }
    for (Criterion& criterion : c.criteria) VariantClear(&criterion.operand);
  }
}

// Every Select kind over many members (listed, or every item kept unlisted) answers as selecting each member on its
// own does: the operators no index serves, several criteria in either mode, a path beside a plain name, values at a
// context level and the reader's own changes. On a server store the values are read in sets, not member by member.
TEST_P(QueryObjectTest, SelectionsOfEveryKindOverManyMembersAnswerAsEachMemberAlone) {
  auto text = [](const std::u16string& s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = s;
    return v;
  };
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 15000 + n;
    return id;
  };
  constexpr uint32_t kItems = 900;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    const std::string name = (n % 4 == 0 ? "Pump " : n % 4 == 1 ? "valve " : "Motor ") + std::to_string(n);
    if (n % 9 != 8) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {}, text(Utf8ToWide(name))), S_OK); }
    StoreValue size;
    size.vt = VT_I4;
    size.i = n % 100;
    ASSERT_EQ(t->WriteAttribute(item(n), u"Size", 0, {}, size), S_OK);
  }
  ASSERT_EQ(t->WriteAttribute(item(10), u"_NAME", 0, {Id("RootContext")}, text(u"Pump in context")), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &t), S_OK);
  ASSERT_EQ(t->WriteAttribute(item(5), u"_NAME", 0, {}, text(u"Pump renamed")), S_OK);
  ASSERT_EQ(t->WriteAttribute(item(4), u"_NAME", 0, {}, StoreValue{}), S_OK);
  std::vector<GUID> members;  // every item but each fourth, last first
  for (uint32_t n = kItems; n-- > 0;) {
    if (n % 4 != 3) members.push_back(item(n));
  }
  struct Criterion {
    const char16_t* name;
    ULONG code;
    VARIANT operand;
  };
  struct Case {
    const char* label;
    LONG mode;
    std::vector<Criterion> criteria;
  };
  std::vector<Case> cases = {
      {"contains", 0, {{u"_NAME", 7, TextOperand(u"UMP")}}},
      {"does not contain", 0, {{u"_NAME", 8, TextOperand(u"ump")}}},
      {"has no value", 0, {{u"_NAME", 9, TextOperand(u"")}}},
      {"differs", 0, {{u"Size", 6, Number(VT_I4, 3)}}},
      {"differs, absence counting", 0, {{u"_NAME", 10, TextOperand(u"valve 1")}}},
      {"wildcard", 0, {{u"_NAME", 11, TextOperand(u"p*1?")}}},
      {"does not begin with", 0, {{u"_NAME", 12, TextOperand(u"MOTOR")}}},
      {"ends with", 0, {{u"_NAME", 14, TextOperand(u"7")}}},
      {"two, all", 0, {{u"_NAME", 7, TextOperand(u"pump")}, {u"Size", 5, Number(VT_I4, 50)}}},
      {"two, any", 1, {{u"_NAME", 14, TextOperand(u"00")}, {u"Size", 1, Number(VT_I4, 7)}}},
      {"path and name", 0, {{u"?*class%._NAME", 7, TextOperand(u"motor")}, {u"Size", 2, Number(VT_I4, 30)}}},
  };
  auto select = [&](IKSEngineQuery* from, const Case& c) {
    std::vector<BSTR> paths;
    std::vector<ULONG> codes;
    std::vector<VARIANT> operands;
    for (const Criterion& criterion : c.criteria) {
      paths.push_back(SysAllocString(criterion.name));
      codes.push_back(criterion.code);
      operands.push_back(criterion.operand);
    }
    ComPtr<IKSEngineQuery> found;
    EXPECT_EQ(from->Select(c.mode, static_cast<LONG>(paths.size()), paths.data(), codes.data(), operands.data(), 0,
                           nullptr, 0, &found),
              S_OK);
    for (BSTR path : paths) SysFreeString(path);
    return Members(found.Get());
  };
  ASSERT_GE(LogicalReads(*store_), 0) << "the store publishes its counters";
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string alone;
    for (const GUID& member : members) {
      ComPtr<IKSEngineQuery> one;
      ASSERT_EQ(QueryObject::Create(t.get(), nullptr, {member}, &one), S_OK);
      const std::string found = select(one.Get(), c);
      if (!found.empty()) alone += (alone.empty() ? "" : ",") + found;
    }
    ComPtr<IKSEngineQuery> listed, every;
    ASSERT_EQ(QueryObject::Create(t.get(), nullptr, members, &listed), S_OK);
    LONGLONG before = LogicalReads(*store_);
    EXPECT_EQ(select(listed.Get(), c), alone);
    const LONGLONG listedReads = LogicalReads(*store_) - before;
    std::vector<GUID> all;
    ASSERT_EQ(t->ListItems(nullptr, &all), S_OK);
    ComPtr<IKSEngineQuery> allListed, allUnlisted;
    ASSERT_EQ(QueryObject::Create(t.get(), nullptr, all, &allListed), S_OK);
    ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &allUnlisted), S_OK);
    const std::string expected = select(allListed.Get(), c);
    before = LogicalReads(*store_);
    EXPECT_EQ(SortedNames(select(allUnlisted.Get(), c)), SortedNames(expected));
    const LONGLONG everyReads = LogicalReads(*store_) - before;
    if (store_->IsServer()) {
      // A path criterion is read member by member for the members the names before it leave undecided.
      const bool path = c.criteria[0].name[0] == u'?';
      EXPECT_LT(listedReads, path ? LONGLONG{members.size()} * 2 : 30) << "reads for " << members.size() << " members";
      EXPECT_LT(everyReads, path ? LONGLONG{all.size()} * 2 : 30) << "reads for every item";
    }
    for (Criterion& criterion : c.criteria) VariantClear(&criterion.operand);
  }
}

// A Select over tens of thousands of members (every item, or a listed query of most of them) answers as the same
// Select over the members in parts of a thousand does, in the same order: on a server store the large sets are read
// by ranges of IDs, the parts item by item.
TEST_P(QueryObjectTest, SelectionsOverTensOfThousandsOfMembersAnswerAsOverTheirParts) {
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 30000 + n;
    return id;
  };
  auto text = [](const std::string& s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = Utf8ToWide(s);
    return v;
  };
  constexpr uint32_t kItems = 45000;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    if (n % 11 != 10) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {}, text((n % 3 ? "Pump " : "Valve ") + std::to_string(n))), S_OK); }
    if (n % 13 == 0) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {Id("RootContext")}, text("Valve in context")), S_OK); }
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &t), S_OK);
  ASSERT_EQ(t->WriteAttribute(item(3), u"_NAME", 0, {}, text("Valve renamed")), S_OK);
  std::vector<GUID> members;  // all but each seventh, in ID order
  for (uint32_t n = 0; n < kItems; ++n) {
    if (n % 7 != 6) members.push_back(item(n));
  }
  const ULONG codes[] = {7, 8};  // contains, does not contain
  BSTR name = SysAllocString(u"_NAME");
  for (ULONG code : codes) {
    SCOPED_TRACE("code " + std::to_string(code));
    VARIANT operand = TextOperand(u"VALVE");
    auto select = [&](IKSEngineQuery* from) {
      ComPtr<IKSEngineQuery> found;
      EXPECT_EQ(from->Select(0, 1, &name, const_cast<ULONG*>(&code), &operand, 0, nullptr, 0, &found), S_OK);
      return Members(found.Get());
    };
    std::string parts;
    for (size_t first = 0; first < members.size(); first += 1000) {
      ComPtr<IKSEngineQuery> part;
      ASSERT_EQ(QueryObject::Create(t.get(), nullptr,
                                    {members.begin() + first, members.begin() + std::min(members.size(), first + 1000)},
                                    &part),
                S_OK);
      const std::string found = select(part.Get());
      if (!found.empty()) parts += (parts.empty() ? "" : ",") + found;
    }
    ComPtr<IKSEngineQuery> listed, every;
    ASSERT_EQ(QueryObject::Create(t.get(), nullptr, members, &listed), S_OK);
    EXPECT_EQ(select(listed.Get()), parts);
    ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &every), S_OK);
    std::vector<std::string> fromEvery = SortedNames(select(every.Get())), fromParts = SortedNames(parts);
    std::vector<std::string> fromEveryMembers;  // every item also lists those left out of the members
    std::set<std::string> left;
    for (uint32_t n = 6; n < kItems; n += 7) left.insert(Name(item(n)));
    for (const std::string& found : fromEvery) {
      if (!left.count(found) && found.rfind("{0000", 0) == 0) fromEveryMembers.push_back(found);
    }
    std::vector<std::string> partsOfItems;
    for (const std::string& found : fromParts) {
      if (found.rfind("{0000", 0) == 0) partsOfItems.push_back(found);
    }
    EXPECT_EQ(fromEveryMembers, partsOfItems);
    VariantClear(&operand);
  }
  SysFreeString(name);
}

// The text criteria no index serves (contains, ends with, the wildcard matches, and the negations: does not
// contain, does not begin with, differs), alone or two together, over every item and over many listed members,
// answer as the same Select over parts small enough to be read value by value: characters a server's pattern treats
// specially (%, _, backslash, NUL), letters that compare equal without case beyond ASCII (the dotless i, the long
// s, umlauts), characters beyond the basic plane (a "?" takes half of one), values of other types compared by their
// text, items without the value (never written, empty, deleted by a later commit or by the reader), values at the
// reader's context level and off its path, and the reader's own changes, with and without contexts (and a reader
// without changes, whose negations the server answers whole).
TEST_P(QueryObjectTest, TextCriteriaNoIndexServesAnswerAsReadingEachValue) {
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 60000 + n;
    return id;
  };
  auto text = [](const std::u16string& s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = s;
    return v;
  };
  const std::u16string texts[] = {u"Pump ", u"PUMP_a ", u"50% off ", u"back\\slash ", std::u16string(u"nul\0in ", 7),
                                  u"\u0131nlet ", u"\u017Fhaft ", u"\u00C4rger ", u"Stra\u00DFe ",
                                  u"emoji \U0001F600 end ", u"star*ring ", u""};
  constexpr uint32_t kForms = 16;  // the texts, then an integer, a double, a date and bytes
  constexpr uint32_t kItems = 330;
  auto value = [&](uint32_t n) {
    const uint32_t form = n % kForms;
    StoreValue v;
    if (form < std::size(texts)) {
      const std::string number = std::to_string(n);
      v = text(form + 1 == std::size(texts) ? u"" : texts[form] + std::u16string(number.begin(), number.end()));
    } else if (form == 12) {
      v.vt = VT_I4, v.i = n * 1000 + 234;
    } else if (form == 13 || form == 14) {
      v.vt = form == 13 ? VT_R8 : VT_DATE, v.d = 45000 + n + 0.25;
    } else {
      const GUID id = item(n);
      v.vt = VT_ARRAY | VT_UI1;
      v.bytes.assign(reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + sizeof id);
    }
    return v;
  };
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    if (n % 43 != 5) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {}, value(n)), S_OK); }
    StoreValue size;
    size.vt = VT_I4, size.i = n % 50;
    ASSERT_EQ(t->WriteAttribute(item(n), u"Size", 0, {}, size), S_OK);
    if (n % 37 == 0) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {Id("RootContext")}, text(u"Pump in context")), S_OK); }
    if (n % 41 == 1) { ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {Id("OtherContext")}, text(u"Pump elsewhere")), S_OK); }
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);  // values deleted by a later commit
  for (uint32_t n = 6; n < kItems; n += 47) ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {}, StoreValue{}), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  struct Criterion {
    ULONG code;
    std::u16string operand;
    LONG size = -1;  // a criterion on Size with this number instead
  };
  struct Case {
    const char* label;
    LONG mode;
    std::vector<Criterion> criteria;
  };
  const ULONG kContains = 7, kNotContains = 8, kDiffers = 10, kLike = 11, kNotBeginsWith = 12, kEndsWith = 14,
              kWildcard = 15;
  const std::vector<Case> cases = {
      {"contains", 0, {{kContains, u"ump"}}},
      {"percent sign", 0, {{kContains, u"50%"}}},
      {"underscore", 0, {{kContains, u"p_a"}}},
      {"backslash", 0, {{kContains, u"\\"}}},
      {"NUL", 0, {{kContains, std::u16string(u"L\0I", 3)}}},
      {"dotless i", 0, {{kContains, u"INLET"}}},
      {"long s", 0, {{kContains, u"SHAFT"}}},
      {"umlaut", 0, {{kContains, u"\u00E4RGER"}}},
      {"sharp s", 0, {{kContains, u"STRA\u00DFE 8"}}},
      {"beyond the basic plane", 0, {{kContains, u"\U0001F600 E"}}},
      {"number as text", 0, {{kContains, u"234"}}},
      {"empty operand", 0, {{kContains, u""}}},
      {"ends with", 0, {{kEndsWith, u"7"}}},
      {"ends with, umlaut", 0, {{kEndsWith, u"\u00E4rger 23"}}},
      {"wildcard", 0, {{kWildcard, u"p*1?"}}},
      {"wildcard, escaped star", 0, {{kWildcard, u"*\\**"}}},
      {"wildcard, half a pair", 0, {{kLike, u"emoji ?? end*"}}},
      {"wildcard, whole text", 0, {{kLike, u"PUMP 16"}}},
      {"two, all", 0, {{kContains, u"p"}, {kEndsWith, u"1"}}},
      {"two, any", 1, {{kContains, u"inlet"}, {kWildcard, u"*RING*"}}},
      {"two names, all", 0, {{kContains, u"pump"}, {5, u"", 40}, {kEndsWith, u"1"}}},
      {"does not contain", 0, {{kNotContains, u"ump"}}},
      {"does not contain, special characters", 0, {{kNotContains, u"50%"}}},
      {"does not contain, NUL", 0, {{kNotContains, std::u16string(u"L\0I", 3)}}},
      {"does not contain, dotless i", 0, {{kNotContains, u"INLET"}}},
      {"does not contain, number as text", 0, {{kNotContains, u"234"}}},
      {"does not contain, empty operand", 0, {{kNotContains, u""}}},
      {"does not begin with", 0, {{kNotBeginsWith, u"pump"}}},
      {"does not begin with, umlaut", 0, {{kNotBeginsWith, u"\u00E4rger 2"}}},
      {"does not begin with, beyond the basic plane", 0, {{kNotBeginsWith, u"EMOJI \U0001F600"}}},
      {"does not begin with, a number's start", 0, {{kNotBeginsWith, u"1"}}},
      {"differs", 0, {{kDiffers, u"pump 16"}}},
      {"differs, long s", 0, {{kDiffers, u"SHAFT 22"}}},
      {"differs, a number as text", 0, {{kDiffers, u"12234"}}},
      {"differs, empty operand", 0, {{kDiffers, u""}}},
      {"negations, all", 0, {{kNotContains, u"p"}, {kNotBeginsWith, u"\u0131"}}},
      {"negations, any", 1, {{kNotContains, u"pump"}, {kDiffers, u"Stra\u00DFe 8"}}},
      {"negation and a number", 0, {{kNotContains, u"pump"}, {5, u"", 40}}},
  };
  // Whether a case has a negation: the server narrows those for sets of members too, so they are compared with
  // each member selected on its own.
  auto negated = [&](const Case& c) {
    return std::any_of(c.criteria.begin(), c.criteria.end(), [&](const Criterion& criterion) {
      return criterion.size < 0 && (criterion.code == kNotContains || criterion.code == kNotBeginsWith ||
                                    criterion.code == kDiffers);
    });
  };
  auto select = [&](IKSEngineQuery* from, const Case& c) {
    std::vector<BSTR> paths;
    std::vector<ULONG> codes;
    std::vector<VARIANT> operands;
    for (const Criterion& criterion : c.criteria) {
      paths.push_back(SysAllocString(criterion.size < 0 ? u"_NAME" : u"Size"));
      codes.push_back(criterion.code);
      VARIANT operand = Number(VT_I4, criterion.size);
      if (criterion.size < 0) {
        operand.vt = VT_BSTR;
        operand.bstrVal = SysAllocStringLen(criterion.operand.data(), static_cast<UINT>(criterion.operand.size()));
      }
      operands.push_back(operand);
    }
    ComPtr<IKSEngineQuery> found;
    EXPECT_EQ(from->Select(c.mode, static_cast<LONG>(paths.size()), paths.data(), codes.data(), operands.data(), 0,
                           nullptr, 0, &found),
              S_OK);
    for (size_t i = 0; i < paths.size(); ++i) {
      SysFreeString(paths[i]);
      VariantClear(&operands[i]);
    }
    return Members(found.Get());
  };
  // The Select over ids in parts of a hundred, each read value by value (a negation: parts of one member).
  auto overParts = [&](StoreTransaction* reader, const std::vector<GUID>& ids, const Case& c) {
    std::string found;
    const size_t size = negated(c) ? 1 : 100;
    for (size_t first = 0; first < ids.size(); first += size) {
      ComPtr<IKSEngineQuery> part;
      EXPECT_EQ(QueryObject::Create(reader, nullptr,
                                    {ids.begin() + first, ids.begin() + std::min(ids.size(), first + size)}, &part),
                S_OK);
      const std::string more = select(part.Get(), c);
      if (!more.empty()) found += (found.empty() ? "" : ",") + more;
    }
    return found;
  };
  for (const StorePath& contexts : {StorePath{}, StorePath{Id("RootContext")}}) {
    SCOPED_TRACE(contexts.empty() ? "without contexts" : "in a context");
    ASSERT_EQ(store_->Begin(nullptr, contexts, &t), S_OK);
    if (contexts.empty()) {  // a reader without changes of its own: the committed rows alone decide
      std::vector<GUID> committed;
      ASSERT_EQ(t->ListItems(nullptr, &committed), S_OK);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", a reader without changes");
        ComPtr<IKSEngineQuery> every;
        ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &every), S_OK);
        EXPECT_EQ(SortedNames(select(every.Get(), c)), SortedNames(overParts(t.get(), committed, c)));
      }
    }
    ASSERT_EQ(t->WriteAttribute(item(3), u"_NAME", 0, {}, text(u"Renamed pump 3")), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(16), u"_NAME", 0, {}, StoreValue{}), S_OK);
    ASSERT_EQ(t->CreateItem(item(kItems), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(kItems), u"_NAME", 0, {}, text(u"New pump 1")), S_OK);
    StoreValue size;
    size.vt = VT_I4, size.i = 45;
    ASSERT_EQ(t->WriteAttribute(item(kItems), u"Size", 0, {}, size), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(161), u"Size", 0, {}, size), S_OK);  // "PUMP_a 161" now large
    ASSERT_EQ(t->WriteAttribute(item(241), u"Size", 0, {}, StoreValue{}), S_OK);  // "PUMP_a 241" no longer
    std::vector<GUID> members, all;  // every item but each fifth, last first
    for (uint32_t n = kItems + 1; n-- > 0;) {
      if (n % 5 != 2) members.push_back(item(n));
    }
    ASSERT_EQ(t->ListItems(nullptr, &all), S_OK);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      ComPtr<IKSEngineQuery> listed, every;
      ASSERT_EQ(QueryObject::Create(t.get(), nullptr, members, &listed), S_OK);
      const std::string expected = overParts(t.get(), members, c);
      EXPECT_EQ(select(listed.Get(), c), expected);
      ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &every), S_OK);
      EXPECT_EQ(SortedNames(select(every.Get(), c)), SortedNames(overParts(t.get(), all, c)));
      if (std::string(c.label) == "contains") { EXPECT_FALSE(expected.empty()); }
    }
  }
}

// StepLink of every kind from many listed members answers as stepping from each member on its own does, in the
// same order (each item once, at its first place): links at the reader's context level and off its path, ended
// links, link objects, and the reader's own added and ended links. On a server store the links are read in sets.
TEST_P(QueryObjectTest, LinkStepsFromManyMembersAnswerAsEachMemberAlone) {
  const GUID role = Role(u"XAB000002000000000000000000000000");
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 17000 + n;
    return id;
  };
  constexpr uint32_t kParents = 300;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kParents * 4; ++n) ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
  for (uint32_t n = 0; n < kParents; ++n) {
    // Parent n: children kParents + 3n and + 3n+1 (the second over a link object), and the next parent as a child.
    ASSERT_EQ(t->AddLink({item(n), item(kParents + 3 * n), GUID{}, role}, 0, 7, {}), S_OK);
    ASSERT_EQ(t->AddLink({item(n), item(kParents + 3 * n + 1), item(kParents + 3 * n + 2), role}, 0, 7, {}), S_OK);
    if (n + 1 < kParents && n % 10 != 9) { ASSERT_EQ(t->AddLink({item(n), item(n + 1), GUID{}, role}, 0, 7, {}), S_OK); }
    if (n % 7 == 0) { ASSERT_EQ(t->AddLink({item(n), item(3 * kParents + n), GUID{}, role}, 0, 7, {Id("RootContext")}), S_OK); }
    if (n % 7 == 1) { ASSERT_EQ(t->AddLink({item(n), item(3 * kParents + n), GUID{}, role}, 0, 7, {Id("OtherContext")}), S_OK); }
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kParents; n += 5) ASSERT_EQ(t->DeleteLink({item(n), item(kParents + 3 * n), GUID{}, role}, 0, 0, {}), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &t), S_OK);
  ASSERT_EQ(t->AddLink({item(4), item(2 * kParents), GUID{}, role}, 0, 7, {}), S_OK);
  ASSERT_EQ(t->DeleteLink({item(6), item(kParents + 18), GUID{}, role}, 0, 0, {}), S_OK);
  std::vector<GUID> parents, children, objects;  // last first
  for (uint32_t n = kParents; n-- > 0;) {
    parents.push_back(item(n));
    children.push_back(item(kParents + 3 * n + 1));
    children.push_back(item(n));
    objects.push_back(item(kParents + 3 * n + 2));
  }
  auto step = [&](const std::vector<GUID>& from, LONG kind, LONG withContexts) {
    ComPtr<IKSEngineQuery> query, found;
    EXPECT_EQ(QueryObject::Create(t.get(), nullptr, from, &query), S_OK);
    GUID linkClass = role;
    EXPECT_EQ(query->StepLink(kind, &linkClass, withContexts, 1, 0, nullptr, 0, &found), S_OK);
    return Members(found.Get());
  };
  struct Case {
    LONG kind;
    const std::vector<GUID>* from;
  } cases[] = {{1, &parents}, {2, &children}, {3, &children}, {4, &parents}, {6, &objects}, {5, &parents}, {7, &children}};
  ASSERT_GE(LogicalReads(*store_), 0) << "the store publishes its counters";
  for (const Case& c : cases) {
    for (LONG withContexts : {1, 0}) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + (withContexts ? " through the path" : " any level"));
      std::string alone;
      std::set<std::string> seen;
      if (c.kind == 5 || c.kind == 7) {
        // At any depth: the members, then what each reached member reaches, in the order reached.
        std::vector<GUID> reached = *c.from;
        std::set<GUID> known(reached.begin(), reached.end());
        for (size_t next = 0; next < reached.size(); ++next) {
          ComPtr<IKSEngineQuery> one, found;
          ASSERT_EQ(QueryObject::Create(t.get(), nullptr, {reached[next]}, &one), S_OK);
          GUID linkClass = role;
          ASSERT_EQ(one->StepLink(c.kind == 5 ? 1 : 2, &linkClass, withContexts, 1, 0, nullptr, 0, &found), S_OK);
          ULONG count = 0;
          ASSERT_EQ(found->Count(&count), S_OK);
          for (ULONG i = 0; i < count; ++i) {
            GUID id{};
            ASSERT_EQ(found->GetAt(i, &id), S_OK);
            if (known.insert(id).second) reached.push_back(id);
          }
        }
        for (const GUID& id : reached) alone += (alone.empty() ? "" : ",") + Name(id);
      } else {
        for (const GUID& member : *c.from) {
          std::string found = step({member}, c.kind, withContexts);
          size_t at = 0;
          while (!found.empty() && at != std::string::npos) {
            const size_t comma = found.find(',', at);
            const std::string name = found.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (seen.insert(name).second) alone += (alone.empty() ? "" : ",") + name;
            at = comma == std::string::npos ? comma : comma + 1;
          }
        }
      }
      const LONGLONG before = LogicalReads(*store_);
      EXPECT_EQ(step(*c.from, c.kind, withContexts), alone);
      const LONGLONG reads = LogicalReads(*store_) - before;
      if (store_->IsServer()) EXPECT_LT(reads, 40) << "reads for " << c.from->size() << " members";
    }
  }
}

// A reader without changes of its own steps from many members at once (on a server store, one read of the far ends
// where its view allows): the same items in the same order as its links list them member by member (FindLinks),
// through an empty path (the context-free rows alone), at every level and through a context (where the links are
// read in sets): links at a context level, ended links, link objects, a far end reached from many members and one
// reached twice from one member, and links of a later commit (later in their member's order).
TEST_P(QueryObjectTest, LinkStepsOfAReaderWithoutChangesAnswerAsItsLinks) {
  const GUID role = Role(u"XAB000003000000000000000000000000");
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 18000 + n;
    return id;
  };
  constexpr uint32_t kParents = 200;
  auto child = [&](uint32_t n) { return item(kParents + 2 * (n % kParents)); };
  auto object = [&](uint32_t n) { return item(kParents + 2 * n + 1); };
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kParents * 3; ++n) ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
  for (uint32_t n = 0; n < kParents; ++n) {
    ASSERT_EQ(t->AddLink({item(n), child(n), GUID{}, role}, 0, 7, {}), S_OK);
    ASSERT_EQ(t->AddLink({item(n), child(n + 1), object(n), role}, 0, 7, {}), S_OK);
    if (n % 3 == 0) { ASSERT_EQ(t->AddLink({item(n), child(n / 2 + 1), GUID{}, role}, 0, 7, {Id("RootContext")}), S_OK); }
    if (n % 11 == 0) { ASSERT_EQ(t->AddLink({item(n), child(7), GUID{}, role}, 0, 7, {}), S_OK); }
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kParents; n += 5) ASSERT_EQ(t->DeleteLink({item(n), child(n), GUID{}, role}, 0, 0, {}), S_OK);
  for (uint32_t n = 0; n < kParents; n += 4) ASSERT_EQ(t->AddLink({item(n), child(3 * n), GUID{}, role}, 0, 7, {}), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  std::vector<GUID> parents, children, objects;  // in an order of their own: last first
  for (uint32_t n = kParents; n-- > 0;) {
    parents.push_back(item(n));
    children.push_back(child(n));
    objects.push_back(object(n));
  }
  struct Case {
    LONG kind;
    const std::vector<GUID>* from;
    std::optional<GUID> StoreLinkFilter::*near;
  } cases[] = {{1, &parents, &StoreLinkFilter::parent}, {2, &children, &StoreLinkFilter::child},
               {3, &children, &StoreLinkFilter::child}, {4, &parents, &StoreLinkFilter::parent},
               {6, &objects, &StoreLinkFilter::linkObject}};
  for (const StorePath& contexts : {StorePath{}, StorePath{Id("RootContext")}}) {
    std::unique_ptr<StoreTransaction> reader;
    ASSERT_EQ(store_->Begin(nullptr, contexts, &reader), S_OK);
    for (const Case& c : cases) {
      for (LONG withContexts : {1, 0}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (withContexts ? " through the path" : " any level") +
                     (contexts.empty() ? "" : " in a context"));
        // What the reader's links list, member by member, each far end once at its first place.
        std::string expected;
        std::set<GUID> seen;
        for (const GUID& member : *c.from) {
          StoreLinkFilter filter;
          filter.*c.near = member;
          filter.role = role;
          filter.anyLevel = withContexts == 0;
          std::vector<StoreLink> links;
          ASSERT_EQ(reader->FindLinks(filter, contexts, &links), S_OK);
          for (const StoreLink& l : links) {
            const GUID far = c.kind == 1 || c.kind == 6 ? l.key.child : c.kind == 2 ? l.key.parent : l.key.linkObject;
            if (far != GUID{} && seen.insert(far).second) expected += (expected.empty() ? "" : ",") + Name(far);
          }
        }
        ASSERT_FALSE(expected.empty());
        ComPtr<IKSEngineQuery> query, found;
        ASSERT_EQ(QueryObject::Create(reader.get(), nullptr, *c.from, &query), S_OK);
        GUID linkClass = role;
        ASSERT_EQ(query->StepLink(c.kind, &linkClass, withContexts, 1, 0, nullptr, 0, &found), S_OK);
        EXPECT_EQ(Members(found.Get()), expected);
      }
    }
  }
}

// The steps still unlisted (children of listed items, parents of every item) answer as their listing does: their
// members, the instances of a class among them, a selection by a value (from the index) with and without the
// reader's own change.
TEST_P(QueryObjectTest, UnlistedStepsAnswerAsTheirListing) {
  GUID folder = Role(u"XC4800880716F11D1B47B000000000000");
  GUID classFolder = Id("ClassFolder");
  auto parents = [&] {
    ComPtr<IKSEngineQuery> lazy;
    EXPECT_EQ(All()->StepLink(2, &folder, 1, 1, 0, nullptr, 0, &lazy), S_OK);
    return lazy;
  };
  auto children = [&] {
    ComPtr<IKSEngineQuery> lazy;
    EXPECT_EQ(Query({"Root", "Sub"})->StepLink(1, &folder, 1, 1, 0, nullptr, 0, &lazy), S_OK);
    return lazy;
  };
  ComPtr<IKSEngineQuery> instances;
  ASSERT_EQ(children()->SelectInstances(&classFolder, &instances), S_OK);
  EXPECT_EQ(Members(instances.Get()), "Sub,Leaf");
  ASSERT_EQ(parents()->SelectInstances(&classFolder, &instances), S_OK);
  EXPECT_EQ(Members(instances.Get()), "Root,Sub");
  EXPECT_EQ(Members(parents().Get()), "Root,Sub");
  BSTR path = SysAllocString(u"CommonPropertySet._DISPLAYNAME");
  ULONG equal = 1;
  const struct {
    const char16_t* value;
    const char* expected[2];  // before and after the change
  } cases[] = {{u"ROOT FOLDER", {"Root", "Root"}}, {u"Target", {"", ""}}, {u"Sub folder", {"", "Sub"}}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.value));
      VARIANT value = TextOperand(c.value);
      ComPtr<IKSEngineQuery> lazy = parents(), listed, viaIndex, viaList;
      ASSERT_EQ(parents()->Derive(0, 1, &listed), S_OK);
      ASSERT_EQ(lazy->Select(0, 1, &path, &equal, &value, 0, nullptr, 0, &viaIndex), S_OK);
      ASSERT_EQ(listed->Select(0, 1, &path, &equal, &value, 0, nullptr, 0, &viaList), S_OK);
      EXPECT_EQ(Members(viaIndex.Get()), c.expected[pass]);
      EXPECT_EQ(Members(viaIndex.Get()), Members(viaList.Get()));
      VariantClear(&value);
    }
    // The reader's own change: Sub takes the name, Leaf (a parent of none) too.
    StoreValue name;
    name.vt = VT_BSTR;
    name.s = u"Sub folder";
    ASSERT_EQ(txn_->WriteAttribute(Id("Sub"), u"CommonPropertySet._DISPLAYNAME", 0, {}, name), S_OK);
    ASSERT_EQ(txn_->WriteAttribute(Id("Leaf"), u"CommonPropertySet._DISPLAYNAME", 0, {}, name), S_OK);
  }
  SysFreeString(path);
}

// A selection the index cannot serve (a flag) from a query still to list stays unlisted, so that a following
// selection the index serves starts from the index: it answers as the listed query does (also after a chain of
// such selections, and for counting the members), and reads few rows.
TEST_P(QueryObjectTest, SelectionsKeptUnlistedAnswerAsTheirListing) {
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 13000 + n;
    return id;
  };
  auto flag = [](bool on) {
    StoreValue v;
    v.vt = VT_BOOL;
    v.i = on ? -1 : 0;
    return v;
  };
  constexpr uint32_t kItems = 400;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    StoreValue name;
    name.vt = VT_BSTR;
    const std::string text = "Name " + std::to_string(n);
    name.s.assign(text.begin(), text.end());
    ASSERT_EQ(t->WriteAttribute(item(n), u"_NAME", 0, {}, name), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"IsDoc", 0, {}, flag(n % 4 == 0)), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Odd", 0, {}, flag(n % 2 == 1)), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &t), S_OK);
  std::vector<GUID> every;
  ASSERT_EQ(t->ListItems(nullptr, &every), S_OK);
  VARIANT no, yes;
  VariantInit(&no);
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  yes = no;
  yes.boolVal = VARIANT_TRUE;
  BSTR isDoc = SysAllocString(u"IsDoc"), odd = SysAllocString(u"Odd"), name = SysAllocString(u"_NAME");
  ULONG equal = 1, begins = 13;
  struct Case {
    const char* label;
    bool chained;  // Odd = true after IsDoc = false
    ULONG* code;
    const char16_t* text;
  } cases[] = {{"equal", false, &equal, u"name 7"},
               {"equal, left out by the flag", false, &equal, u"NAME 8"},
               {"begins", false, &begins, u"name 1"},
               {"chained", true, &equal, u"name 9"},
               {"chained, begins", true, &begins, u"Name 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ComPtr<IKSEngineQuery> all, listed, unlisted;
    ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &all), S_OK);
    ASSERT_EQ(QueryObject::Create(t.get(), nullptr, every, &listed), S_OK);
    std::string answers[2];
    LONGLONG reads = 0;
    for (int side = 0; side < 2; ++side) {
      ComPtr<IKSEngineQuery> from = side ? listed : all, step, found;
      ASSERT_EQ(from->Select(0, 1, &isDoc, &equal, &no, 0, nullptr, 0, &step), S_OK);
      if (c.chained) {
        ASSERT_EQ(step->Select(0, 1, &odd, &equal, &yes, 0, nullptr, 0, from.ReleaseAndGetAddressOf()), S_OK);
        step = from;
      }
      VARIANT value = TextOperand(c.text);
      const LONGLONG before = LogicalReads(*store_);
      ASSERT_EQ(step->Select(0, 1, &name, c.code, &value, 0, nullptr, 0, &found), S_OK);
      if (side == 0) reads = LogicalReads(*store_) - before;
      VariantClear(&value);
      answers[side] = Members(found.Get());
      ULONG counted = 0;
      ASSERT_EQ(step->Count(&counted), S_OK);
      EXPECT_EQ(counted, c.chained ? kItems / 2 : kItems * 3 / 4) << "the members of the kept selection";
    }
    EXPECT_EQ(SortedNames(answers[0]), SortedNames(answers[1]));
    if (*c.code == equal) { EXPECT_LT(reads, 50) << "rows read for one equality after a kept selection"; }
  }
  SysFreeString(isDoc);
  SysFreeString(odd);
  SysFreeString(name);
}

// A parent's child by its name, looked up through the value index from the lazy children of one parent, answers
// as reading each listed child does: links from another parent, at a context level only, ended or from a purged
// child do not count, nor a name changed since or held at a context level only; a past reader sees the children
// and names of its moment (a purged child is gone from every moment), and a transaction its own changes.
TEST_P(QueryObjectTest, ChildByNameAnswersAsTheListedChildren) {
  const GUID folders = Role(u"XC4800880716F11D1B47B000000000000");
  const char16_t* const kName = u"KSFSObjectPropertySet._NAME";
  auto text = [](const char16_t* s) {
    StoreValue v;
    v.vt = VT_BSTR;
    v.s = s;
    return v;
  };
  auto link = [&](const char* parent, const char* child) {
    return StoreLinkKey{Id(parent), Id(child), GUID{}, folders};
  };
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (const char* parent : {"Shelf", "OtherShelf"}) ASSERT_EQ(t->CreateItem(Id(parent), GUID{}), S_OK);
  struct Kid {
    const char* name;
    const char16_t* value;
    const char* parent;
    bool atContext;  // linked at a context level only
  } kids[] = {
      {"Kid1", u"Alpha", "Shelf", false},      {"Kid2", u"ALPHA", "Shelf", false},
      {"Kid3", u"Alpha", "OtherShelf", false}, {"Kid4", u"Alpha", "Shelf", true},
      {"Kid5", u"Alpha", "Shelf", false},      {"Kid6", u"Alpha", "Shelf", false},
      {"Kid7", u"Alpha", "Shelf", false},      {"Kid8", u"Beta", "Shelf", false},
  };
  for (const Kid& kid : kids) {
    ASSERT_EQ(t->CreateItem(Id(kid.name), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(Id(kid.name), kName, 0, {}, text(kid.value)), S_OK);
    const StorePath level = kid.atContext ? StorePath{Id("OtherContext")} : StorePath{};
    ASSERT_EQ(t->AddLink(link(kid.parent, kid.name), 0xFFFF, 7, level), S_OK);
  }
  ASSERT_EQ(t->WriteAttribute(Id("Kid8"), kName, 0, {Id("OtherContext")}, text(u"Alpha")), S_OK);
  // Names of other types, which a text meets when it converts to them: a number, and the bytes of "AB".
  StoreValue twelve, bytes;
  twelve.vt = VT_I4;
  twelve.i = 12;
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.bytes = {'A', 0, 'B', 0};
  for (const auto& [kid, value] : {std::pair{"Kid10", text(u"12")}, std::pair{"Kid11", twelve},
                                   std::pair{"Kid12", bytes}}) {
    ASSERT_EQ(t->CreateItem(Id(kid), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(Id(kid), kName, 0, {}, value), S_OK);
    ASSERT_EQ(t->AddLink(link("Shelf", kid), 0xFFFF, 7, {}), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  const Moment past = store_->LastMoment();
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  ASSERT_EQ(t->DeleteLink(link("Shelf", "Kid5"), 0, 0, {}), S_OK);
  ASSERT_EQ(t->WriteAttribute(Id("Kid6"), kName, 0, {}, text(u"Gamma")), S_OK);
  ASSERT_EQ(t->PurgeItem(Id("Kid7")), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);

  std::unique_ptr<StoreTransaction> present, before, changing;
  ASSERT_EQ(store_->Begin(nullptr, {}, &present), S_OK);
  ASSERT_EQ(store_->Begin(&past, {}, &before), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &changing), S_OK);
  ASSERT_EQ(changing->WriteAttribute(Id("Kid1"), kName, 0, {}, text(u"Delta")), S_OK);
  ASSERT_EQ(changing->DeleteLink(link("Shelf", "Kid2"), 0, 0, {}), S_OK);
  ASSERT_EQ(changing->AddLink(link("Shelf", "Kid3"), 0xFFFF, 7, {}), S_OK);
  ASSERT_EQ(changing->CreateItem(Id("Kid9"), GUID{}), S_OK);
  ASSERT_EQ(changing->WriteAttribute(Id("Kid9"), kName, 0, {}, text(u"alpha")), S_OK);
  ASSERT_EQ(changing->AddLink(link("Shelf", "Kid9"), 0xFFFF, 7, {}), S_OK);

  const GUID context = Id("OtherContext");
  struct Case {
    StoreTransaction* reader;
    LONG withContexts;  // 0: links at every level count
    bool selectInContext;
    const char16_t* value;
    const char* expected;  // sorted; null: as the listed children answer
  } cases[] = {
      {present.get(), 1, false, u"alpha", "Kid1,Kid2"},
      {present.get(), 1, false, u"12", "Kid10,Kid11"},  // a text that converts to a number, then one that does not
      {present.get(), 1, false, u"AB", "Kid12"},
      {present.get(), 0, false, u"alpha", "Kid1,Kid2,Kid4"},
      {present.get(), 1, false, u"Gamma", "Kid6"},
      {present.get(), 1, false, u"Beta", "Kid8"},
      {present.get(), 1, false, u"nothing", ""},
      {present.get(), 1, true, u"Alpha", nullptr},
      {before.get(), 1, false, u"Alpha", "Kid1,Kid2,Kid5,Kid6"},  // a purge leaves no past
      {before.get(), 1, false, u"Gamma", ""},
      {changing.get(), 1, false, u"Alpha", "Kid3,Kid9"},
      {changing.get(), 1, false, u"delta", "Kid1"},
  };
  BSTR path = SysAllocString(kName);
  ULONG equal = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.value) + " reader " + std::to_string(&c - cases) + " contexts " +
                 std::to_string(c.withContexts));
    ComPtr<IKSEngineQuery> parent, lazy, listed, viaIndex, viaList;
    ASSERT_EQ(QueryObject::Create(c.reader, nullptr, {Id("Shelf")}, &parent), S_OK);
    ASSERT_EQ(parent->StepLink(1, const_cast<GUID*>(&folders), c.withContexts, 1, 0, nullptr, 0, &lazy), S_OK);
    VARIANT value = TextOperand(c.value);
    const LONG contexts = c.selectInContext ? 1 : 0;
    GUID* contextIds = c.selectInContext ? const_cast<GUID*>(&context) : nullptr;
    ASSERT_EQ(lazy->Select(0, 1, &path, &equal, &value, contexts, contextIds, 0, &viaIndex), S_OK);
    ASSERT_EQ(lazy->Derive(0, 1, &listed), S_OK);  // lists the children (after the lookup, which it would spare)
    ASSERT_EQ(listed->Select(0, 1, &path, &equal, &value, contexts, contextIds, 0, &viaList), S_OK);
    VariantClear(&value);
    std::vector<std::string> found = SortedNames(Members(viaIndex.Get()));
    if (found == std::vector<std::string>{""}) found.clear();
    std::vector<std::string> expected = c.expected ? SortedNames(c.expected) : SortedNames(Members(viaList.Get()));
    if (expected == std::vector<std::string>{""}) expected.clear();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(SortedNames(Members(viaList.Get())), SortedNames(Members(viaIndex.Get())));
  }
  SysFreeString(path);
}

// Two criteria of which neither name's sample shows few matches (an equality that thousands of items meet, ranges)
// answer as over the items listed, however many rows each name's criterion meets: on a server store the names' rows
// are counted in the lookup's one statement, each criterion's read limited on its own, and the rows of names that all
// meet few are joined as read, the fewer lead where one meets many, and names that all meet many join as the server
// plans.
TEST_P(QueryObjectTest, TwoCriteriaOfManyMatchesEachAnswerAsOverTheListedItems) {
  constexpr uint32_t kItems = 9000;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    GUID id{};
    id.Data1 = 60000 + n;
    StoreValue serial, half, tenth;
    serial.vt = half.vt = tenth.vt = VT_I4;
    serial.i = n;
    half.i = n % 2;
    tenth.i = n % 10;
    ASSERT_EQ(t->CreateItem(id, GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(id, u"Serial", 0, {}, serial), S_OK);
    ASSERT_EQ(t->WriteAttribute(id, u"Half", 0, {}, half), S_OK);
    ASSERT_EQ(t->WriteAttribute(id, u"Tenth", 0, {}, tenth), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  constexpr LONG kLast = static_cast<LONG>(kItems) - 100, kHalf = static_cast<LONG>(kItems) / 2;
  const struct {
    const char* what;
    const char16_t* names[2];
    ULONG codes[2];
    LONG values[2];
    size_t matches;
  } cases[] = {
      {"an equality of many, a range of few", {u"Half", u"Serial"}, {1, 5}, {1, kLast}, 50},
      {"a range of few, a range of many", {u"Serial", u"Half"}, {5, 5}, {kLast, 0}, 50},
      {"a range of many, a range of few", {u"Half", u"Serial"}, {5, 5}, {0, kLast}, 50},
      {"two ranges of few", {u"Tenth", u"Serial"}, {2, 5}, {1, kLast - 900}, 99},
      {"two ranges of many", {u"Half", u"Serial"}, {5, 5}, {0, kHalf}, kItems / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BSTR paths[2] = {SysAllocString(c.names[0]), SysAllocString(c.names[1])};
    ULONG codes[2] = {c.codes[0], c.codes[1]};
    VARIANT operands[2] = {Number(VT_I4, c.values[0]), Number(VT_I4, c.values[1])};
    std::string every, listed;
    ASSERT_NO_FATAL_FAILURE(SelectOverEveryAndListed(t.get(), 2, paths, codes, operands, &every, &listed));
    EXPECT_EQ(SortedNames(every).size(), c.matches);
    EXPECT_EQ(SortedNames(every), SortedNames(listed));
    if (store_->IsServer() && c.codes[0] != 1) {
      ComPtr<IKSEngineQuery> unlisted, found;
      ASSERT_EQ(QueryObject::CreateAllItems(t.get(), nullptr, &unlisted), S_OK);
      const uint64_t before = PgConnection::StatementsSent();
      ASSERT_EQ(unlisted->Select(0, 2, paths, codes, operands, 0, nullptr, 0, &found), S_OK);
      EXPECT_EQ(PgConnection::StatementsSent() - before, 1u) << "the names' rows counted apart";
    }
    SysFreeString(paths[0]);
    SysFreeString(paths[1]);
  }
}

// Two criteria over every item answer as over the items listed, whichever name leads the lookup. On a server store
// a name whose values its sample shows each held once leads without its rows being counted first (one statement);
// once most items share its value, a sample taken before still only chooses the plan, never the answer.
TEST_P(QueryObjectTest, TwoCriteriaAnswerAsOverTheListedItemsWhicheverNameLeads) {
  auto item = [](uint32_t n) {
    GUID id{};
    id.Data1 = 50000 + n;
    return id;
  };
  auto number = [](int64_t i) {
    StoreValue v;
    v.vt = VT_I4;
    v.i = i;
    return v;
  };
  constexpr uint32_t kItems = 300;
  std::unique_ptr<StoreTransaction> t;
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; ++n) {
    ASSERT_EQ(t->CreateItem(item(n), GUID{}), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Serial", 0, {}, number(n)), S_OK);
    ASSERT_EQ(t->WriteAttribute(item(n), u"Group", 0, {}, number(n % 3)), S_OK);
  }
  ASSERT_EQ(t->Commit(), S_OK);
  BSTR paths[2] = {SysAllocString(u"Group"), SysAllocString(u"Serial")};
  ULONG codes[2] = {1, 1};
  auto select = [&](LONG group, LONG serial, std::string* everyItem, std::string* listed) {
    std::unique_ptr<StoreTransaction> reader;
    ASSERT_EQ(store_->Begin(nullptr, {}, &reader), S_OK);
    VARIANT operands[2] = {Number(VT_I4, group), Number(VT_I4, serial)};
    SelectOverEveryAndListed(reader.get(), 2, paths, codes, operands, everyItem, listed);
  };
  std::string every, listed;
  select(1, 7, &every, &listed);
  EXPECT_EQ(every, Name(item(7)));
  EXPECT_EQ(every, listed);
  if (store_->IsServer()) {
    std::unique_ptr<StoreTransaction> reader;
    ASSERT_EQ(store_->Begin(nullptr, {}, &reader), S_OK);
    ComPtr<IKSEngineQuery> unlisted, found;
    ASSERT_EQ(QueryObject::CreateAllItems(reader.get(), nullptr, &unlisted), S_OK);
    VARIANT operands[2] = {Number(VT_I4, 0), Number(VT_I4, 9)};
    const uint64_t before = PgConnection::StatementsSent();
    ASSERT_EQ(unlisted->Select(0, 2, paths, codes, operands, 0, nullptr, 0, &found), S_OK);
    EXPECT_EQ(PgConnection::StatementsSent() - before, 1u) << "the name of unique values leads by its sample";
    EXPECT_EQ(Members(found.Get()), Name(item(9)));
  }
  // Most items now share one serial: the sample kept from before says otherwise.
  ASSERT_EQ(store_->Begin(nullptr, {}, &t), S_OK);
  for (uint32_t n = 0; n < kItems; n += 5) ASSERT_EQ(t->WriteAttribute(item(n), u"Serial", 0, {}, number(1000)), S_OK);
  ASSERT_EQ(t->Commit(), S_OK);
  select(2, 1000, &every, &listed);
  EXPECT_EQ(SortedNames(every), SortedNames(listed));
  EXPECT_EQ(SortedNames(every).size(), 20u) << "every fifth item of each third";
  SysFreeString(paths[0]);
  SysFreeString(paths[1]);
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryObjectTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
