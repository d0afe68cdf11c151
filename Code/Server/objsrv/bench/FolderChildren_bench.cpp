// Adding documents to one folder one by one and enumerating the folder's children: the object layer (a
// document object created and linked below the folder through AddRelation, then the folder's EnumChildren)
// against the engine doing the same storage work itself in the same run, on a temporary state root of its own.
// The baseline's work per document is what the object layer stores for one: two new IDs, the document's item and
// its version item, the version link from the document to it, the document's last-context value (the text of the
// context level it was made in), and the containment link from the folder; both
// sides work in one transaction of a data store made the same way (the same indexes and engine hints) and abort
// it, so neither pays for durability. What the object layer does beyond that (access rights, rules, its object
// cache) is the difference the ratio shows.
//
// Two figures: the object layer's time as a multiple of the engine's for `--children` documents (10,000 by
// default), and the cost per added child at the start of a large folder (children 1 to 1,000, and 1,001 to 2,000)
// against its cost at the end (the last 1,000 of `--large` children, 100,000 by default): flat means a ratio near 1.
//
// The benchmarks are registered statically and run before the object-layer benchmarks of this program; each
// sets up and ends its vault within its own run.
#include "BenchVaultSupport.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const GUID kEngineFolderClass = {0x0BE4C100, 0x0003, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineDocumentClass = {0x0BE4C100, 0x0004, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineLevel = {0x0BE4C100, 0x0005, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
const GUID kEngineVersionClass = {0x0BE4C100, 0x0006, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};
constexpr int kWindow = 1000;  // children per measured window of the large folder
constexpr size_t kSecond = 1;  // the window of children 1,001 to 2,000
constexpr size_t kTenth = 9;   // the window of children 9,001 to 10,000

int ChildrenFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}
// Sizes: OBJSRV_BENCH_CHILDREN and OBJSRV_BENCH_LARGE (the program's own arguments belong to its other part).
const int kChildren = ChildrenFromEnvironment("OBJSRV_BENCH_CHILDREN", 10000);
const int kLarge = ChildrenFromEnvironment("OBJSRV_BENCH_LARGE", 100000);

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ComPtr<IKSObject> PersistentObject(IUnknown* wrapper) {
  ComPtr<IPersistKSObject> persist;
  KsBenchCheck(wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)), "IPersistKSObject");
  ComPtr<IUnknown> object;
  KsBenchCheck(persist->GetPersistentObject(&object), "GetPersistentObject");
  ComPtr<IKSObject> persistent;
  KsBenchCheck(object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent)), "IKSObject");
  return persistent;
}

// A vault of the real engine with two data stores: "Folders" for the object layer, "Links" for the engine.
class FolderVault : public KsBenchVault {
 public:
  FolderVault() : KsBenchVault(u"Folders", u"Links") {}
};

// Seconds of adding children, in windows of kWindow children, and of the enumeration that follows.
struct Timing {
  std::vector<double> windows;
  double enumeration = 0;
  double Adding() const {
    double total = 0;
    for (double w : windows) total += w;
    return total;
  }
};

// The engine alone: a folder item and `children` document items, each with its version item, linked below it in
// one transaction.
Timing EngineFolder(FolderVault& vault, int children) {
  ComPtr<IKSDataServer> server = vault.EngineDataServer();
  ComPtr<IUnknown> begun;
  KsBenchCheck(server->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()),
        "BeginTransaction");
  ComPtr<IKSTransaction> transaction;
  KsBenchCheck(begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction)), "IKSTransaction");
  ComPtr<IKSServiceProvider> services;
  KsBenchCheck(begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services)), "services");
  ComPtr<IUnknown> service;
  ComPtr<IKSCompoundItemService> items;
  ComPtr<IKSIdService> ids;
  KsBenchCheck(services->GetService(IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf()), "item service");
  KsBenchCheck(service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items)), "item service");
  KsBenchCheck(services->GetService(IID_IKSIdService, service.ReleaseAndGetAddressOf()), "ID service");
  KsBenchCheck(service->QueryInterface(IID_IKSIdService, reinterpret_cast<void**>(&ids)), "ID service");
  GUID folderId{};
  KsBenchCheck(ids->NewId(&folderId), "NewId");
  ComPtr<IKSItem> folder;
  KsBenchCheck(items->CreateItem(folderId, kEngineFolderClass, folder.ReleaseAndGetAddressOf()), "CreateItem");
  GUID level = kEngineLevel;
  OLECHAR levelText[40];
  StringFromGUID2(level, levelText, 40);
  const BStr lastContextName(kKsLastContextName);
  Timing timing;
  for (int done = 0; done < children;) {
    const int window = std::min(kWindow, children - done);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < window; ++i) {
      GUID id{};
      KsBenchCheck(ids->NewId(&id), "NewId");
      ComPtr<IKSItem> item;
      KsBenchCheck(items->CreateItem(id, kEngineDocumentClass, item.ReleaseAndGetAddressOf()), "CreateItem");
      GUID versionId{};
      KsBenchCheck(ids->NewId(&versionId), "NewId");
      ComPtr<IKSItem> version;
      KsBenchCheck(items->CreateItem(versionId, kEngineVersionClass, version.ReleaseAndGetAddressOf()), "CreateItem");
      KsBenchCheck(item->AddLink(nullptr, versionId, kKsVersionLink, 0xFFFF, 1, &level, 7), "AddLink");
      VariantValue lastContext(levelText);
      KsBenchCheck(item->SetAttribute(lastContextName, 1, 0, nullptr, lastContext.Get()), "SetAttribute");
      KsBenchCheck(folder->AddLink(nullptr, id, kKsDocumentContainmentLink, 0xFFFF, 1, &level, 7), "AddLink");
    }
    timing.windows.push_back(SecondsSince(start));
    done += window;
  }
  const auto start = std::chrono::steady_clock::now();
  ComPtr<IEnumKSLINK> links;
  GUID role = kKsDocumentContainmentLink;
  KsBenchCheck(folder->EnumChildren(&role, 1, 1, 1, &level, links.ReleaseAndGetAddressOf()), "EnumChildren");
  int seen = 0;
  KSLINK link{};
  ULONG got = 0;
  while (links->Next(1, &link, &got) == S_OK && got == 1) ++seen;
  timing.enumeration = SecondsSince(start);
  if (seen != children) throw std::runtime_error("the engine enumerated another number of children");
  KsBenchCheck(transaction->Abort(), "Abort");
  return timing;
}

// The object layer: a folder object and `children` document objects, each created and linked below it through
// AddRelation in one section, then the folder's children enumerated.
Timing ObjectFolder(FolderVault& vault, int children) {
  GUID folderClass{}, documentClass{};
  {
    ComPtr<IKSSection> section = vault.OpenSection();
    ComPtr<IKSMetaStore> metaStore;
    KsBenchCheck(section->get_MetaStore(&metaStore), "get_MetaStore");
    for (auto [name, id] : {std::pair{u"BenchFolder", &folderClass}, std::pair{u"BenchDocument", &documentClass}}) {
      ComPtr<IKSClass> cls;
      HRESULT hr = metaStore->GetClass(BStr(name), &cls);
      if (FAILED(hr)) KsBenchCheck(metaStore->AddClass(BStr(name), &cls), "AddClass");
      KsBenchCheck(PersistentObject(cls.Get())->GetID(id), "GetID");
    }
    KsBenchCheck(section->Commit(), "Commit");
  }
  ComPtr<IKSSection> section = vault.OpenSection();
  ComPtr<IKSExtendedSection> creator;
  KsBenchCheck(section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&creator)), "IKSExtendedSection");
  ComPtr<IKSObject> folder;
  KsBenchCheck(creator->CreateObjectEx(folderClass, 0, &folder), "CreateObjectEx");
  Timing timing;
  for (int done = 0; done < children;) {
    const int window = std::min(kWindow, children - done);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < window; ++i) {
      ComPtr<IKSObject> document;
      KsBenchCheck(creator->CreateObjectEx(documentClass, 0, &document), "CreateObjectEx");
      KsBenchCheck(folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1), "AddRelation");
    }
    timing.windows.push_back(SecondsSince(start));
    done += window;
  }
  const auto start = std::chrono::steady_clock::now();
  ComPtr<IEnumKSLINK> links;
  KsBenchCheck(folder->EnumChildren(kKsDocumentContainmentLink, &links), "EnumChildren");
  int seen = 0;
  KSLINK link{};
  ULONG got = 0;
  while (links->Next(1, &link, &got) == S_OK && got == 1) ++seen;
  timing.enumeration = SecondsSince(start);
  if (seen != children) throw std::runtime_error("the object layer enumerated another number of children");
  KsBenchCheck(section->Abort(), "Abort");
  return timing;
}

// The object layer against the engine for kChildren documents, both sides in the same state: each runs once
// untimed first (the process's first run of a side pays for what a later one finds made: heap pages, the data
// store's first pages, the libraries' first calls), then both in turns, the side that goes first alternating, and
// each side's mean is taken. Counters: x_engine (adding and enumerating), and each side's microseconds per child.
void BM_FolderChildren_AgainstEngine(benchmark::State& state) {
  constexpr int kTurns = 4;
  try {
    FolderVault vault;
    for (auto _ : state) {
      EngineFolder(vault, kChildren);
      ObjectFolder(vault, kChildren);
      double engineAdding = 0, engineEnumeration = 0, objectsAdding = 0, objectsEnumeration = 0;
      auto runEngine = [&] {
        const Timing t = EngineFolder(vault, kChildren);
        engineAdding += t.Adding(), engineEnumeration += t.enumeration;
      };
      auto runObjects = [&] {
        const Timing t = ObjectFolder(vault, kChildren);
        objectsAdding += t.Adding(), objectsEnumeration += t.enumeration;
      };
      for (int turn = 0; turn < kTurns; ++turn) {
        if (turn % 2 == 0) {
          runEngine();
          runObjects();
        } else {
          runObjects();
          runEngine();
        }
      }
      const double engineTotal = (engineAdding + engineEnumeration) / kTurns;
      const double objectsTotal = (objectsAdding + objectsEnumeration) / kTurns;
      state.SetIterationTime(objectsTotal);
      state.counters["x_engine"] = objectsTotal / engineTotal;
      state.counters["x_engine_add"] = objectsAdding / engineAdding;
      state.counters["x_engine_enum"] = objectsEnumeration / engineEnumeration;
      state.counters["us_per_child"] = objectsTotal * 1e6 / kChildren;
      state.counters["engine_us_per_child"] = engineTotal * 1e6 / kChildren;
      std::printf("folder of %d children, object layer / engine: %.2fx (adding %.2fx, enumerating %.2fx)\n",
                  kChildren, objectsTotal / engineTotal, objectsAdding / engineAdding,
                  objectsEnumeration / engineEnumeration);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// The last window's cost per child against the one of window `index` (children index * kWindow + 1 on), for
// both sides, as counters last_over_<name> and engine_last_over_<name>; nothing when the folder is smaller.
void ReportAgainstWindow(benchmark::State& state, const Timing& engine, const Timing& objects, size_t index,
                         const std::string& name) {
  if (engine.windows.size() <= index || objects.windows.size() <= index) return;
  const double lastObjects = objects.windows.back() * 1e6 / kWindow;
  const double lastEngine = engine.windows.back() * 1e6 / kWindow;
  const double windowObjects = objects.windows[index] * 1e6 / kWindow;
  const double windowEngine = engine.windows[index] * 1e6 / kWindow;
  state.counters["last_over_" + name] = lastObjects / windowObjects;
  state.counters["engine_last_over_" + name] = lastEngine / windowEngine;
  std::printf("against children %zu to %zu: object layer %.1f us (last %.2fx), engine %.1f us (last %.2fx)\n",
              index * kWindow + 1, (index + 1) * kWindow, windowObjects, lastObjects / windowObjects, windowEngine,
              lastEngine / windowEngine);
}

// The cost per added child of the first and of the last kWindow children of a folder of kLarge children,
// for the object layer and (as a baseline of the same run) for the engine.
void BM_FolderChildren_CostPerChild(benchmark::State& state) {
  try {
    FolderVault vault;
    for (auto _ : state) {
      const Timing engine = EngineFolder(vault, kLarge);
      const Timing objects = ObjectFolder(vault, kLarge);
      const double firstObjects = objects.windows.front() * 1e6 / kWindow;
      const double lastObjects = objects.windows.back() * 1e6 / kWindow;
      const double firstEngine = engine.windows.front() * 1e6 / kWindow;
      const double lastEngine = engine.windows.back() * 1e6 / kWindow;
      state.SetIterationTime(objects.Adding());
      state.counters["first_us_per_child"] = firstObjects;
      state.counters["last_us_per_child"] = lastObjects;
      state.counters["last_over_first"] = lastObjects / firstObjects;
      state.counters["engine_last_over_first"] = lastEngine / firstEngine;
      std::printf("folder of %d children, cost per added child: first %d %.1f us, last %d %.1f us (%.2fx); "
                  "engine %.1f us and %.1f us (%.2fx)\n",
                  kLarge, kWindow, firstObjects, kWindow, lastObjects, lastObjects / firstObjects, firstEngine,
                  lastEngine, lastEngine / firstEngine);
      // A change set of some thousand rows moves to the engine's overflow store, so the first window is cheaper
      // than any later one for a reason other than the folder's size: the windows that start at 1,000 children
      // and end at 10,000 children are baselines past that step.
      ReportAgainstWindow(state, engine, objects, kSecond, "second");
      ReportAgainstWindow(state, engine, objects, kTenth, "tenth");
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

BENCHMARK(BM_FolderChildren_AgainstEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderChildren_CostPerChild)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
