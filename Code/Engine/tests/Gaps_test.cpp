// The compound item service's query faces and the query extras on the fixture vault: queries from stored
// definitions, class IDs given to new queries, the cache preload's stop event, the row source's second ID and
// version sets.
#include "ItemService.h"
#include "QueryFixture.h"
#include "QueryObject.h"

#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Engine/EngineLinks.h>
#include <Sync/Event.h>
#include <Sync/KernelObject.h>

#include <string>
#include <vector>

namespace {

class GapsTest : public QueryFixture, public ::testing::WithParamInterface<StoreBackend> {
 protected:
  StoreBackend Backend() const override { return GetParam(); }
  void SetUp() override {
    QueryFixture::SetUp();
    ComPtr<IUnknown> service;
    ASSERT_EQ(ItemService::Create(nullptr, nullptr, txn_, &service), S_OK);
    ASSERT_EQ(service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&cis_)), S_OK);
    ASSERT_EQ(service->QueryInterface(IID_IKSQueryDefinitionService, reinterpret_cast<void**>(&definitions_)),
              S_OK);
  }
  ComPtr<IKSEngineQuery> Query(const std::vector<GUID>& ids) {
    ComPtr<IKSEngineQuery> query;
    EXPECT_EQ(QueryObject::Create(txn_, nullptr, ids, &query), S_OK);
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
  std::string NameOfText(BSTR text) {
    GUID id{};
    if (IIDFromString(text, &id) < 0) return "(bad)";
    return id == GUID_NULL ? "zero" : Name(id);
  }

  ComPtr<IKSCompoundItemService> cis_;
  ComPtr<IKSQueryDefinitionService> definitions_;
};

TEST_P(GapsTest, QueryFromDefinitionRunsThePathOverEveryItem) {
  struct Case {
    const char16_t* definition;
  } cases[] = {{u"?%X04750734ED4F21D0B37E000000000000*"}, {u"?%"}, {u"?%X0475*.%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.definition));
    BSTR text = SysAllocString(c.definition);
    ComPtr<IUnknown> made;
    HRESULT hr = definitions_->CreateQueryFromDefinition(text, &made);
    ComPtr<IKSEngineQuery> all, expected;
    ASSERT_EQ(QueryObject::CreateAllItems(txn_, nullptr, &all), S_OK);
    EXPECT_EQ(hr, all->ApplyPath(text, &expected));
    SysFreeString(text);
    if (FAILED(hr)) continue;
    ComPtr<IKSEngineQuery> query;
    ASSERT_EQ(made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&query)), S_OK);
    EXPECT_EQ(Members(query.Get()), Members(expected.Get()));
  }
  ComPtr<IUnknown> made;
  EXPECT_EQ(definitions_->CreateQueryFromDefinition(nullptr, &made), E_INVALIDARG);
  BSTR text = SysAllocString(u"?%");
  EXPECT_EQ(definitions_->CreateQueryFromDefinition(text, nullptr), E_POINTER);
  SysFreeString(text);
}

TEST_P(GapsTest, ClassIdsGivenToNewQueriesSelectTheInstances) {
  ASSERT_EQ(txn_->CreateItem(Id("Section"), kKsDataStoreRootClass), S_OK);
  ASSERT_EQ(txn_->CreateItem(Id("Section2"), kKsDataStoreRootClass), S_OK);
  Id("Unknown");
  struct Case {
    std::vector<GUID> given;
    const char* members;
  } cases[] = {
      {{kKsDataStoreRootClass, Id("Doc")}, "Section,Section2,Doc"},
      {{Id("ClassFolder")}, "ClassFolder"},       // an item's own ID names the item, not its instances
      {{Id("Unknown"), Id("Doc")}, "Unknown,Doc"},  // an ID naming neither is kept as given
  };
  for (const Case& c : cases) {
    ComPtr<IUnknown> set;
    ASSERT_EQ(cis_->CreateItemSet(static_cast<LONG>(c.given.size()), const_cast<GUID*>(c.given.data()), &set), S_OK);
    ComPtr<IKSEngineQuery> query;
    ASSERT_EQ(set->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&query)), S_OK);
    EXPECT_EQ(Members(query.Get()), c.members);
  }

  ComPtr<IKSEngineQuery> query = Query({});
  GUID id = kKsDataStoreRootClass;
  EXPECT_EQ(query->Add(&id), S_OK);
  EXPECT_EQ(query->Add(&id), S_FALSE);
  id = Id("Unknown");
  EXPECT_EQ(query->Add(&id), KSCI_E_INVALID_ID);
  EXPECT_EQ(Members(query.Get()), "Section,Section2");
}

TEST_P(GapsTest, PreloadStopsWhenItsEventIsSet) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(cis_->PreloadCache(6, nullptr), S_OK);
  EXPECT_EQ(cis_->PreloadCache(6, stop), S_OK);
  ASSERT_TRUE(SetEvent(stop));
  EXPECT_EQ(cis_->PreloadCache(6, stop), KSCI_E_ABORTED);
  CloseHandle(stop);
}

TEST_P(GapsTest, RowsNameTheirVersionOrLinkObject) {
  struct Case {
    const char* item;
    const char* second;
  } cases[] = {{"Doc", "Version"}, {"Doc2", "RefObj"}, {"Root", "zero"}};
  std::vector<GUID> ids;
  for (const Case& c : cases) ids.push_back(Id(c.item));
  ComPtr<IKSEngineQuery> query = Query(ids);

  // Through a table view's row source...
  struct Writer : public CvObjectRoot, public IKSTableViewWrite {
    CV_IUNKNOWN_METHODS
    const CvInterfaceEntry* GetInterfaceTable() const override {
      static const CvInterfaceEntry table[] = {CvEntry<Writer, IKSTableViewWrite>(), CvEndEntry()};
      return table;
    }
    HRESULT AppendRows(LONG, LONG, LONG) override { return S_OK; }
    HRESULT SetRows(LONG, LONG, LONG idCount, const GUID* ids, LONG, const VARIANT*) override {
      written.assign(ids, ids + idCount);
      return S_OK;
    }
    HRESULT AttachRowSource(IUnknown* source) override {
      return source->QueryInterface(IID_IKSRowSource, reinterpret_cast<void**>(&attached));
    }
    std::vector<GUID> written;
    ComPtr<IKSRowSource> attached;
  };
  auto* writer = new Writer();
  ComPtr<IKSTableViewWrite> holder;
  ASSERT_EQ(CvFinishCreation(writer, IID_IKSTableViewWrite, reinterpret_cast<void**>(&holder)), S_OK);
  ASSERT_EQ(query->FillTableView(0, nullptr, 0, nullptr, writer, 0, 0, 0, 0, -1, 1, nullptr), S_OK);
  ASSERT_NE(writer->attached.Get(), nullptr);
  VARIANT rows;
  VariantInit(&rows);
  ASSERT_EQ(writer->attached->GetRows(0, -1, &rows), S_OK);
  VARIANT* data = nullptr;
  SafeArrayAccessData(rows.parray, reinterpret_cast<void**>(&data));
  for (LONG i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].item);
    BSTR text = nullptr;
    ASSERT_EQ(writer->attached->GetRowSecondIdText(i, &text), S_OK);
    EXPECT_EQ(NameOfText(text), cases[i].second);
    SysFreeString(text);
    VARIANT* row = nullptr;
    SafeArrayAccessData(data[i].parray, reinterpret_cast<void**>(&row));
    EXPECT_EQ(NameOfText(row[1].bstrVal), cases[i].second);
    SafeArrayUnaccessData(data[i].parray);
  }
  SafeArrayUnaccessData(rows.parray);
  VariantClear(&rows);

  // ... and through rows written by ReadValues.
  BSTR path = SysAllocString(u"CommonPropertySet._DISPLAYNAME");
  ASSERT_EQ(query->ReadValues(1, &path, 0, nullptr, 0, 0, writer, nullptr), S_OK);
  SysFreeString(path);
  ASSERT_EQ(writer->written.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].item);
    GUID second = writer->written[2 * i + 1];
    EXPECT_EQ(second == GUID_NULL ? "zero" : Name(second), cases[i].second);
  }
}

class VersionSetTest : public GapsTest {
 protected:
  // The single version of item in the version query, checked to hang below item over the version link.
  GUID VersionOf(IKSEngineQuery* versions, const GUID& item) {
    ULONG count = 0;
    EXPECT_EQ(versions->Count(&count), S_OK);
    EXPECT_EQ(count, 1u);
    GUID version{};
    EXPECT_EQ(versions->GetAt(0, &version), S_OK);
    StoreLinkFilter filter;
    filter.parent = item;
    filter.child = version;
    filter.role = kKsVersionLink;
    std::vector<StoreLink> links;
    EXPECT_EQ(txn_->FindLinks(filter, txn_->Contexts(), &links), S_OK);
    EXPECT_EQ(links.size(), 1u);
    if (!links.empty()) {
      EXPECT_EQ(links[0].level, Id("RootContext"));
    }
    return version;
  }
  std::string Title(const GUID& item) {
    StoreValue value;
    EXPECT_GE(txn_->ReadAttribute(item, u"CommonPropertySet._DISPLAYNAME", {}, &value), S_OK);
    return value.IsNone() ? "null" : WideToUtf8(value.s);
  }
};

TEST_P(VersionSetTest, VersionsFreezeTheMembersAtTheDate) {
  Moment before = StoreNow();
  {
    std::unique_ptr<StoreTransaction> change;
    ASSERT_EQ(store_->Begin(nullptr, {}, &change), S_OK);
    StoreValue value;
    value.vt = VT_BSTR;
    value.s = u"Changed";
    ASSERT_EQ(change->WriteAttribute(Id("Doc2"), u"CommonPropertySet._DISPLAYNAME", 0, {}, value), S_OK);
    ASSERT_EQ(change->Commit(), S_OK);
  }
  struct Case {
    Moment date;
    const char* title;
  } cases[] = {{0, "Changed"}, {before, "Target"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ComPtr<IKSEngineQuery> versions;
    ASSERT_EQ(Query({Id("Doc2")})->GetVersionSet(c.date, 0, nullptr, &versions), S_OK);
    GUID version = VersionOf(versions.Get(), Id("Doc2"));
    StoreItem row;
    ASSERT_EQ(txn_->GetItem(version, &row), S_OK);
    EXPECT_EQ(row.classId, Id("ClassDocument"));
    EXPECT_EQ(Title(version), c.title);
    EXPECT_EQ(versions->Complete(), S_OK);
  }
}

TEST_P(VersionSetTest, PastMomentsAndMissingItemsAreRefused) {
  ComPtr<IKSEngineQuery> versions;
  Id("Gone");
  EXPECT_EQ(Query({Id("Gone")})->GetVersionSet(0, 0, nullptr, &versions), KSCI_E_NOOBJECT);
  EXPECT_EQ(versions.Get(), nullptr);

  Moment past = store_->LastMoment();
  std::unique_ptr<StoreTransaction> history;
  ASSERT_EQ(store_->Begin(&past, {}, &history), S_OK);
  ComPtr<IKSEngineQuery> query;
  ASSERT_EQ(QueryObject::Create(history.get(), nullptr, {Id("Doc")}, &query), S_OK);
  EXPECT_EQ(query->GetVersionSet(0, 0, nullptr, &versions), E_ACCESSDENIED);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, GapsTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
INSTANTIATE_TEST_SUITE_P(Backends, VersionSetTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);
