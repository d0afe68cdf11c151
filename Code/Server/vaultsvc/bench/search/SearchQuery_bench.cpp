// The property search of the query builder against the engine's own query for the same condition, over N
// documents of one folder in a vault of the real object layer and engine (the test vault, on a temporary state
// root of its own). Each document holds "Plans.Count" = its number modulo 100 and a title; the condition is
// "Count equals 42" (N/100 documents), as a stored property filter run through the builder, and as the engine's
// Select of the same path, operator and value on the same set. The ratio of the two is the builder's cost; the
// documents are made and committed once per N.
#include "search/CKSFilterQueryBuilder.h"
#include "workflow/CKSPropertyFilter.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "KsObjectModelFixture.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed");
}

// The vault with N documents, a filter owner and one stored filter "Count equals 42".
class SearchVault : public KsObjectModelFixture<KsVaultTest> {
 public:
  explicit SearchVault(int documents) {
    SetUp();
    EdmTestLoadMessages();
    ComPtr<IKSPropertySet> plans;
    Check(metaStore_->AddPropertySet(BStr(u"Plans"), &plans), "property set");
    ComPtr<IKSPropertySet2> typed = As<IKSPropertySet2>(plans.Get(), IID_IKSPropertySet2);
    Check(typed->CreatePropertyDefOfType(BStr(u"Count"), 2, 4, &count_), "definition");
    ComPtr<IKSClass> filterClass;
    Check(metaStore_->AddClass(BStr(u"KSPropertyFilter"), &filterClass), "filter class");
    ComPtr<IKSPropertySet> filterSet;
    Check(metaStore_->AddPropertySet(BStr(u"KSPropertyFilterPropertySet"), &filterSet), "filter set");
    ComPtr<IKSPropertySet2> filterTyped = As<IKSPropertySet2>(filterSet.Get(), IID_IKSPropertySet2);
    ComPtr<DKSPropertyDef2> def;
    Check(filterTyped->CreatePropertyDefOfType(BStr(u"_OPERATOR"), 2, 4, def.ReleaseAndGetAddressOf()), "op");
    Check(filterTyped->CreatePropertyDefOfType(BStr(u"_VALUE"), 2, 1, def.ReleaseAndGetAddressOf()), "value");
    folder_ = NewFolder(u"Plans folder");
    for (int i = 0; i < documents; ++i) {
      ComPtr<IKSObject> document = NewDocument(nullptr);
      Check(folder_->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0), "filing");
      Check(SetAttribute(document.Get(), u"Plans.Count", VariantValue(LONG{i % 100}).Get()), "count");
    }
    owner_ = NewFolder(u"Filters");
    model_.Attach(new EdmTestModel());
    Check(model_->InitPersist(section_.Get(), owner_.Get()), "model");
    ComPtr<IKSObject> filterObject = NewObject(filterClass.Get(), nullptr);
    Check(edm::CKSPropertyFilter::CreateNew(model_->Error(), nullptr, filterObject.Get(), owner_.Get(), nullptr,
                                            &filter_),
          "filter");
    Check(owner_->AddRelation(nullptr, filterObject.Get(), kKsPropertyFilterOwnerLink, 0), "filter link");
    Check(filter_->putref_PropertyDef(count_.Get()), "filter property");
    Check(filter_->put_Operator(1), "filter operator");
    Check(filter_->put_Value(VariantValue(LONG{42}).Get()), "filter value");
    // Committed, as a vault's documents are when someone searches them: the engine may use its value index.
    Check(section_->Commit(), "commit");
  }
  ~SearchVault() override {
    filter_.Reset();
    model_.Reset();
    owner_.Reset();
    folder_.Reset();
    count_.Reset();
    TearDown();
  }
  void TestBody() override {}

  ComPtr<IKSObjectQuery> Documents() {
    ComPtr<IKSObjectQuery> all, documents;
    Check(section_->CreateQuery(0, 1, &all), "query");
    Check(all->Navigate1(kKsDocumentContainmentLink, 1, &documents), "documents");
    return documents;
  }
  LONG ByBuilder() {
    edm::CKSFilterQueryBuilder builder(*model_);
    IKSObjectQuery* query = Documents().Detach();
    IKSPropertyFilter* filters[] = {filter_.Get()};
    Check(builder.Build(filters, 1, false, &query), "build");
    LONG found = 0;
    Check(query->get_Count(&found), "count");
    query->Release();
    return found;
  }
  LONG ByEngine() {
    ComPtr<IKSEngineQuery> engine, selected;
    Check(Documents()->get_EngineQuery(&engine), "engine query");
    BStr path(u"Plans.Count");
    BSTR paths[] = {path.Get()};
    ULONG operators[] = {1};
    VariantValue value(LONG{42});
    Check(engine->Select(0, 1, paths, operators, value.Ptr(), 0, nullptr, 0, &selected), "select");
    ULONG found = 0;
    Check(selected->Count(&found), "count");
    return static_cast<LONG>(found);
  }

 private:
  ComPtr<DKSPropertyDef2> count_;
  ComPtr<IKSObject> folder_, owner_;
  ComPtr<EdmTestModel> model_;
  ComPtr<IKSPropertyFilter> filter_;
};

SearchVault& VaultOf(int documents) {
  static std::map<int, std::unique_ptr<SearchVault>> vaults;
  auto& vault = vaults[documents];
  if (!vault) {
    vaults.clear();  // one vault at a time
    vaults[documents] = std::make_unique<SearchVault>(documents);
    return *vaults[documents];
  }
  return *vault;
}

void BM_PropertySearch_Builder(benchmark::State& state) {
  SearchVault& vault = VaultOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vault.ByBuilder());
  state.counters["found"] = static_cast<double>(vault.ByBuilder());
}

void BM_PropertySearch_Engine(benchmark::State& state) {
  SearchVault& vault = VaultOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vault.ByEngine());
  state.counters["found"] = static_cast<double>(vault.ByEngine());
}

BENCHMARK(BM_PropertySearch_Builder)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertySearch_Engine)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertySearch_Builder)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertySearch_Engine)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
