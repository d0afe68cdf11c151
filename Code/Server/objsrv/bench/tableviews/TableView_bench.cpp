// Table views against the engine alone, in the same run, on a temporary state root: a view of N items (100,000
// by default) with five columns is filled from a query and fetched in pages of 100 rows; the engine fills its
// own row source of the same set and columns (the FillTableView call the object query makes) and reads the same
// pages from it. The view is filled by the library's object query over the engine's set.
// The view's results carry "x_engine", their time as a multiple of the engine's measured just before them; the
// ratios are printed at the end as well.
//
//   tableview_bench [--items=N] [--rounds=R] [benchmark flags]      (100,000 items, 3 rounds by default)
#include "BenchVaultSupport.h"
#include "CKSTableViewCollection.h"
#include "CLibrary.h"
#include "CKSObjectQuery.h"
#include "EngineTestSupport.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 5;
constexpr LONG kPage = 100;
const GUID kItemClass = {0x0BE4C100, 0x0001, 0x0003, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
// Each column's name, value type and property-definition type code (1 text, 4 long, 6 double, 8 date).
const struct {
  const char16_t* name;
  VARTYPE vt;
  LONG type;
} kColumn[kColumns] = {
    {u"Title", VT_BSTR, 1}, {u"Count", VT_I4, 4}, {u"Weight", VT_R8, 6}, {u"Owner", VT_BSTR, 1},
    {u"Released", VT_DATE, 8},
};
constexpr char16_t kSet[] = u"BenchSet";

int itemCount = 100000;
int rounds = 3;
std::vector<double> engineTimes, viewTimes;

VariantValue ColumnValue(int n, int c) {
  switch (kColumn[c].vt) {
    case VT_BSTR:
      return VariantValue(Utf8ToWide("Item " + std::to_string(n) + " column " + std::to_string(c)).c_str());
    case VT_I4:
      return VariantValue(static_cast<LONG>(n));
    case VT_R8:
      return VariantValue(n / 10.0);
    default: {
      VARIANT date;
      VariantInit(&date);
      date.vt = VT_DATE;
      date.date = 45000.0 + n;
      return VariantValue(date);
    }
  }
}

// The engine's column paths "<set>.<column>".
std::vector<BStr> Paths() {
  std::vector<BStr> paths;
  for (const auto& column : kColumn) paths.emplace_back(std::u16string(kSet) + u"." + column.name);
  return paths;
}

// The engine with one registered data store of N items with five attributes, and a query over them read in a
// present-time transaction.
class BenchStore {
 public:
  BenchStore() {
    KsTestRegisterEngineDataStore(Utf8ToWide(root_.path()), u"Bench");
    library_ = new CLibrary();
    KsBenchCheck(DataServer(FALSE)->CreateDatabase(BStr(KsTestDataStoreKey(u"Bench")).Get()), "CreateDatabase");
    server_ = DataServer(TRUE);
    Fill();
    ComPtr<IKSIdService> unused;
    Begin(reader_, readItems_, unused);
    ComPtr<IUnknown> set;
    KsBenchCheck(readItems_->CreateItemSet(static_cast<LONG>(ids_.size()), ids_.data(), set.ReleaseAndGetAddressOf()),
          "CreateItemSet");
    KsBenchCheck(set->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&query_)), "IKSEngineQuery");
  }
  ~BenchStore() {
    query_.Reset();
    readItems_.Reset();
    if (reader_) reader_->Abort();
    reader_.Reset();
    server_.Reset();
    if (library_) library_->Release();
  }
  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;

  IKSEngineQuery* Query() const { return query_.Get(); }
  CLibrary* Library() const { return library_; }

 private:
  ComPtr<IKSDataServer> DataServer(BOOL open) {
    BSTR name = SysAllocString(u"Bench");
    ComPtr<IUnknown> made;
    const HRESULT hr = library_->CreateDataServer(library_->Error(), &name, open, made.ReleaseAndGetAddressOf());
    SysFreeString(name);
    KsBenchCheck(hr, "CreateDataServer");
    ComPtr<IKSDataServer> server;
    KsBenchCheck(made->QueryInterface(IID_IKSDataServer, reinterpret_cast<void**>(&server)), "IKSDataServer");
    return server;
  }

  void Begin(ComPtr<IKSTransaction>& transaction, ComPtr<IKSCompoundItemService>& items, ComPtr<IKSIdService>& ids) {
    ComPtr<IUnknown> begun;
    KsBenchCheck(server_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()),
          "BeginTransaction");
    KsBenchCheck(begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction)), "IKSTransaction");
    ComPtr<IKSServiceProvider> services;
    KsBenchCheck(begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services)), "services");
    ComPtr<IUnknown> service;
    KsBenchCheck(services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf()), "item service");
    KsBenchCheck(service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items)), "item service");
    KsBenchCheck(services->GetService(IID_IKSIdService, service.ReleaseAndGetAddressOf()), "ID service");
    KsBenchCheck(service->QueryInterface(IID_IKSIdService, reinterpret_cast<void**>(&ids)), "ID service");
  }

  void Fill() {
    const std::vector<BStr> paths = Paths();
    ComPtr<IKSTransaction> transaction;
    ComPtr<IKSCompoundItemService> items;
    ComPtr<IKSIdService> ids;
    Begin(transaction, items, ids);
    for (int c = 0; c < kColumns; ++c) KsBenchCheck(items->RegisterAttribute(paths[c].Get(), kColumn[c].vt, 0), "attribute");
    ids_.assign(static_cast<size_t>(itemCount), GUID_NULL);
    for (int n = 0; n < itemCount; ++n) {
      KsBenchCheck(ids->NewId(&ids_[static_cast<size_t>(n)]), "NewId");
      ComPtr<IKSItem> item;
      KsBenchCheck(items->CreateItem(ids_[static_cast<size_t>(n)], kItemClass, item.ReleaseAndGetAddressOf()), "CreateItem");
      for (int c = 0; c < kColumns; ++c) {
        KsBenchCheck(item->SetAttribute(paths[c].Get(), 0, 0, nullptr, ColumnValue(n, c).Get()), "SetAttribute");
      }
    }
    KsBenchCheck(transaction->Commit(), "Commit");
  }

  CvTempStateRoot root_;
  KsBenchProcess process_;
  CLibrary* library_ = nullptr;
  ComPtr<IKSDataServer> server_;
  ComPtr<IKSTransaction> reader_;
  ComPtr<IKSCompoundItemService> readItems_;
  ComPtr<IKSEngineQuery> query_;
  std::vector<GUID> ids_;
};

std::unique_ptr<BenchStore> store;

BenchStore& Store() {
  if (!store) store = std::make_unique<BenchStore>();
  return *store;
}

// The engine's own table-view writer: keeps the row source it is handed.
class SourceKeeper : public CvObjectRoot, public IKSTableViewWrite {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<SourceKeeper, IKSTableViewWrite>(), CvEndEntry()};
    return table;
  }
  ComPtr<IKSRowSource> source;
  HRESULT AppendRows(LONG, LONG, LONG) override { return E_UNEXPECTED; }
  HRESULT SetRows(LONG, LONG, LONG, const GUID*, LONG, const VARIANT*) override { return E_UNEXPECTED; }
  HRESULT AttachRowSource(IUnknown* given) override {
    return given->QueryInterface(IID_IKSRowSource, reinterpret_cast<void**>(source.ReleaseAndGetAddressOf()));
  }
};

// A view of the five column definitions as the object query reads one: one row per column with the
// property's name, display name, type, length, effectivity and last its set's name.
ComPtr<IKSTableView> ColumnDefinitions() {
  constexpr LONG kDefinitionColumns = 6;
  CKSTableViewCollection* made = nullptr;
  KsBenchCheck(CKSTableViewCollection::CreateInstanceWith(Store().Library(), nullptr, nullptr, 0, 0, &made), "columns");
  ComPtr<IKSTableView> view;
  view.Attach(static_cast<IKSTableView2*>(made));
  KsBenchCheck(made->AppendRows(kColumns, 0, kDefinitionColumns), "AppendRows");
  std::vector<VariantValue> cells;
  for (const auto& column : kColumn) {
    cells.emplace_back(column.name);
    cells.emplace_back(column.name);
    cells.emplace_back(LONG{column.type});
    cells.emplace_back(LONG{0});
    cells.emplace_back(LONG{0});
    cells.emplace_back(kSet);
  }
  std::vector<VARIANT> values;
  for (const VariantValue& cell : cells) values.push_back(cell.Get());
  KsBenchCheck(made->SetRows(0, kColumns, 0, nullptr, kDefinitionColumns * kColumns, values.data()), "SetRows");
  return view;
}

// Reads every page of 100 rows through fetch, checking the shape of each.
template <typename Fetch>
void ReadPages(LONG rows, Fetch&& fetch) {
  for (LONG first = 0; first < rows; first += kPage) {
    VariantValue page;
    KsBenchCheck(fetch(first, std::min(kPage, rows - first), page.Ptr()), "GetRows");
    if (page.Type() != (VT_ARRAY | VT_VARIANT)) throw std::runtime_error("a page is not an array of rows");
  }
}

double Engine() {
  IKSEngineQuery* query = Store().Query();  // the store is made before any run is timed
  const auto start = std::chrono::steady_clock::now();
  auto* keeper = new SourceKeeper();
  ComPtr<IKSTableViewWrite> writer;
  KsBenchCheck(CvFinishCreation(keeper, IID_IKSTableViewWrite, reinterpret_cast<void**>(&writer)), "writer");
  std::vector<BStr> paths = Paths();
  std::vector<BSTR> raw;
  for (BStr& path : paths) raw.push_back(path.Get());
  KsBenchCheck(query->FillTableView(kColumns, raw.data(), 0, nullptr, writer.Get(), 0, 0, 0, 0, -1, 1, nullptr),
        "engine FillTableView");
  LONG rows = 0;
  KsBenchCheck(keeper->source->GetRowCount(&rows), "GetRowCount");
  ReadPages(rows, [&](LONG first, LONG count, VARIANT* page) { return keeper->source->GetRows(first, count, page); });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double View() {
  ComPtr<IKSTableView> columns = ColumnDefinitions();
  ComPtr<IKSInternalObjectQuery> query;
  KsBenchCheck(CKSObjectQuery::CreateInstance(nullptr, nullptr, Store().Query(), 0, nullptr, false, &query), "query");
  ComPtr<DKSObjectQuery> face;
  KsBenchCheck(query->QueryInterface(IID_DKSObjectQuery, reinterpret_cast<void**>(&face)), "DKSObjectQuery");
  const auto start = std::chrono::steady_clock::now();
  CKSTableViewCollection* view = nullptr;
  KsBenchCheck(CKSTableViewCollection::CreateInstanceWith(Store().Library(), nullptr, nullptr, 0, 0, &view), "view");
  ComPtr<IKSTableView> held;
  held.Attach(static_cast<IKSTableView2*>(view));
  KsBenchCheck(view->Fill(face.Get(), columns.Get(), -1), "Fill");
  LONG rows = 0;
  KsBenchCheck(view->get_RowCount(&rows), "RowCount");
  if (rows != itemCount) throw std::runtime_error("the view does not hold every item");
  ReadPages(rows, [&](LONG first, LONG count, VARIANT* page) { return view->GetRows(first, count, page); });
  held.Reset();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(benchmark::State& state, std::vector<double>& times, int round, double (*body)()) {
  double seconds = 0;
  try {
    for (auto _ : state) {
      seconds = body();
      state.SetIterationTime(seconds);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  times.resize(static_cast<size_t>(rounds));
  times[static_cast<size_t>(round)] = seconds;
  state.counters["us_per_row"] = seconds * 1e6 / itemCount;
}

void BM_FillAndPage_Engine(benchmark::State& state, int round) { Run(state, engineTimes, round, &Engine); }

void BM_FillAndPage_TableView(benchmark::State& state, int round) {
  Run(state, viewTimes, round, &View);
  const size_t r = static_cast<size_t>(round);
  if (r < engineTimes.size() && engineTimes[r] > 0) state.counters["x_engine"] = viewTimes[r] / engineTimes[r];
}

void TakeOwnArguments(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--items=", 8) == 0) {
      itemCount = std::max(1, std::atoi(argv[i] + 8));
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

double Best(const std::vector<double>& times) {
  double best = 0;
  for (double t : times) {
    if (t > 0 && (best == 0 || t < best)) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  TakeOwnArguments(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int round = 0; round < rounds; ++round) {
    for (auto [name, fn] : {std::pair{"BM_FillAndPage_Engine", &BM_FillAndPage_Engine},
                            std::pair{"BM_FillAndPage_TableView", &BM_FillAndPage_TableView}}) {
      benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round + 1)).c_str(), fn, round)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  const double view = Best(viewTimes), engine = Best(engineTimes);
  if (view > 0 && engine > 0) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "table view / engine, filling %d rows of %d columns and fetching them in pages of %ld: %.2fx "
                  "(best rounds: %.1f ms against %.1f ms)\n",
                  itemCount, kColumns, static_cast<long>(kPage), view / engine, view * 1e3, engine * 1e3);
    std::cout << line;
  }
  store.reset();
  benchmark::Shutdown();
  return 0;
}
