// The object layer against the engine alone in the same run, on a temporary state root: a section creates
// objects of a class with a property set of ten definitions (made through the meta store) in one transaction,
// ten properties each, and commits; a new section opens them one by one and reads the ten properties. The
// engine does the same items and attributes through its data server, transaction and compound item service.
// The object layer's results carry "x_engine", their time as a multiple of the engine's measured just before
// them; the two ratios are printed at the end as well.
//
//   objsrv_bench [--objects=N] [--rounds=R] [benchmark flags]      (10,000 objects, 3 rounds by default)
#include "BenchVaultSupport.h"
#include "KsModelIds.h"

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
#include <Engine/EngineServer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kProperties = 10;
const GUID kEngineItemClass = {0x0BE4C100, 0x0001, 0x0002, {0xB3, 0x7E, 0, 0, 0, 0, 0, 1}};

// The ten properties: name and type code of the property definition (1 text, 4 long, 6 double, 7 boolean,
// 8 date).
const struct {
  const char16_t* name;
  LONG type;
  VARTYPE vt;
} kProperty[kProperties] = {
    {u"Title", 1, VT_BSTR},  {u"Code", 1, VT_BSTR},  {u"Owner", 1, VT_BSTR},    {u"Note", 1, VT_BSTR},
    {u"Count", 4, VT_I4},    {u"Rank", 4, VT_I4},    {u"Weight", 6, VT_R8},     {u"Price", 6, VT_R8},
    {u"Released", 8, VT_DATE}, {u"Approved", 7, VT_BOOL},
};

int objectCount = 10000;
int rounds = 3;

// The times of each round (seconds), and the IDs the last creations made for the reading runs.
struct Results {
  std::vector<double> engineCreate, engineRead, objectsCreate, objectsRead;
  std::vector<GUID> itemIds, objectIds;
} results;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The value of property p of object n: different for every object, of the definition's type.
VariantValue PropertyValue(int n, int p) {
  switch (kProperty[p].vt) {
    case VT_BSTR:
      return VariantValue(Utf8ToWide("Object " + std::to_string(n) + " property " + std::to_string(p)).c_str());
    case VT_I4:
      return VariantValue(static_cast<LONG>(n * kProperties + p));
    case VT_R8:
      return VariantValue(n + p / 10.0);
    case VT_BOOL:
      return VariantValue(n % 2 == 0);
    default: {
      VARIANT date;
      VariantInit(&date);
      date.vt = VT_DATE;
      date.date = 45000.0 + n;
      return VariantValue(date);
    }
  }
}

// The ten values of every object, made before any run so that no run counts their making.
const std::vector<VariantValue>& Values() {
  static std::vector<VariantValue> values = [] {
    std::vector<VariantValue> made;
    made.reserve(static_cast<size_t>(objectCount) * kProperties);
    for (int n = 0; n < objectCount; ++n) {
      for (int p = 0; p < kProperties; ++p) made.push_back(PropertyValue(n, p));
    }
    return made;
  }();
  return values;
}

// The qualified names ("set.definition") of the ten properties.
std::vector<BStr> QualifiedNames(const char16_t* set) {
  std::vector<BStr> names;
  for (const auto& property : kProperty) names.emplace_back(std::u16string(set) + u"." + property.name);
  return names;
}

// The process's vault: two data stores, "Objects" for the object layer and "Engine" for the engine alone.
class BenchVault : public KsBenchVault {
 public:
  BenchVault() : KsBenchVault(u"Objects", u"Engine") {}
};

std::unique_ptr<BenchVault> vault;

BenchVault& Vault() {
  if (!vault) vault = std::make_unique<BenchVault>();
  return *vault;
}

// ---- The engine alone

// A present-time transaction of the engine's data server with its compound item and ID services.
struct EngineTransaction {
  ComPtr<IKSTransaction> transaction;
  ComPtr<IKSCompoundItemService> items;
  ComPtr<IKSIdService> ids;

  explicit EngineTransaction(IKSDataServer* server) {
    ComPtr<IUnknown> begun;
    KsBenchCheck(server->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, begun.ReleaseAndGetAddressOf()),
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
};

class EngineRun {
 public:
  EngineRun() : server_(Vault().EngineDataServer()), names_(QualifiedNames(u"BenchEngineSet")) {
    // The attributes enter the catalogue as the property definitions enter them.
    EngineTransaction catalogue(server_.Get());
    for (int p = 0; p < kProperties; ++p) {
      KsBenchCheck(catalogue.items->RegisterAttribute(names_[p].Get(), kProperty[p].vt, 0), "RegisterAttribute");
    }
    KsBenchCheck(catalogue.transaction->Commit(), "Commit");
  }

  // Seconds to create the items with their attributes and commit.
  double Create(std::vector<GUID>* created) {
    const std::vector<VariantValue>& values = Values();
    created->assign(static_cast<size_t>(objectCount), GUID_NULL);
    const auto start = std::chrono::steady_clock::now();
    {
      EngineTransaction t(server_.Get());
      for (int n = 0; n < objectCount; ++n) {
        GUID& id = (*created)[static_cast<size_t>(n)];
        KsBenchCheck(t.ids->NewId(&id), "NewId");
        ComPtr<IKSItem> item;
        KsBenchCheck(t.items->CreateItem(id, kEngineItemClass, item.ReleaseAndGetAddressOf()), "CreateItem");
        for (int p = 0; p < kProperties; ++p) {
          KsBenchCheck(item->SetAttribute(names_[p].Get(), 0, 0, nullptr, values[static_cast<size_t>(n) * kProperties + p].Get()),
                "SetAttribute");
        }
      }
      KsBenchCheck(t.transaction->Commit(), "Commit");
    }
    return SecondsSince(start);
  }

  // Seconds to open each item and read its ten attributes in a new transaction.
  double Read(const std::vector<GUID>& ids) {
    EngineTransaction t(server_.Get());
    const auto start = std::chrono::steady_clock::now();
    for (const GUID& id : ids) {
      ComPtr<IKSItem> item;
      KsBenchCheck(t.items->OpenItem(id, item.ReleaseAndGetAddressOf()), "OpenItem");
      for (int p = 0; p < kProperties; ++p) {
        VariantValue value;
        KsBenchCheck(item->GetAttribute(names_[p].Get(), 0, nullptr, &value), "GetAttribute");
        if (value.Type() != kProperty[p].vt) throw std::runtime_error("an attribute reads back of another type");
      }
    }
    return SecondsSince(start);
  }

 private:
  ComPtr<IKSDataServer> server_;
  std::vector<BStr> names_;
};

// ---- The object layer

// The persistent object behind a schema object's wrapper.
ComPtr<IKSObject> PersistentObject(IUnknown* wrapper) {
  ComPtr<IPersistKSObject> persist;
  KsBenchCheck(wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)), "IPersistKSObject");
  ComPtr<IUnknown> object;
  KsBenchCheck(persist->GetPersistentObject(&object), "GetPersistentObject");
  ComPtr<IKSObject> persistent;
  KsBenchCheck(object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent)), "IKSObject");
  return persistent;
}

class ObjectLayerRun {
 public:
  // The class "BenchItem" with the property set "BenchSet" of the ten definitions, made and committed in a
  // section of its own.
  ObjectLayerRun() : names_(QualifiedNames(u"BenchSet")) {
    ComPtr<IKSSection> section = Vault().OpenSection();
    ComPtr<IKSMetaStore> metaStore;
    KsBenchCheck(section->get_MetaStore(&metaStore), "get_MetaStore");
    ComPtr<IKSClass> cls;
    KsBenchCheck(metaStore->AddClass(BStr(u"BenchItem"), &cls), "AddClass");
    ComPtr<IKSPropertySet> set;
    KsBenchCheck(metaStore->AddPropertySet(BStr(u"BenchSet"), &set), "AddPropertySet");
    ComPtr<IKSPropertySet2> typed;
    KsBenchCheck(set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)), "IKSPropertySet2");
    for (const auto& property : kProperty) {
      ComPtr<DKSPropertyDef2> definition;
      KsBenchCheck(typed->CreatePropertyDefOfType(BStr(property.name), 0, property.type, &definition),
            "CreatePropertyDefOfType");
    }
    AttachPropertySet(cls.Get(), set.Get());
    KsBenchCheck(PersistentObject(cls.Get())->GetID(&classId_), "GetID");
    KsBenchCheck(section->Commit(), "Commit");
  }

  // Seconds to create the objects with their properties in one section and commit (at the section's end).
  double Create(std::vector<GUID>* created) {
    const std::vector<VariantValue>& values = Values();
    created->assign(static_cast<size_t>(objectCount), GUID_NULL);
    ComPtr<IKSSection> section = Vault().OpenSection();
    ComPtr<IKSExtendedSection> creator;
    KsBenchCheck(section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&creator)), "IKSExtendedSection");
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < objectCount; ++n) {
      ComPtr<IKSObject> object;
      KsBenchCheck(creator->CreateObjectEx(classId_, 0, &object), "CreateObjectEx");
      KsBenchCheck(object->GetID(&(*created)[static_cast<size_t>(n)]), "GetID");
      ComPtr<IKSExtendedObject> extended;
      KsBenchCheck(object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)), "IKSExtendedObject");
      for (int p = 0; p < kProperties; ++p) {
        KsBenchCheck(extended->SetAttribute(1, 0, names_[p].Get(), values[static_cast<size_t>(n) * kProperties + p].Get()),
              "SetAttribute");
      }
    }
    KsBenchCheck(section->Commit(), "Commit");
    creator.Reset();
    section.Reset();
    return SecondsSince(start);
  }

  // Seconds to open each object and read its ten properties in a new section.
  double Read(const std::vector<GUID>& ids) {
    ComPtr<IKSSection> section = Vault().OpenSection();
    const auto start = std::chrono::steady_clock::now();
    for (const GUID& id : ids) {
      ComPtr<IKSObject> object;
      KsBenchCheck(section->OpenObject(id, &object), "OpenObject");
      ComPtr<IKSExtendedObject> extended;
      KsBenchCheck(object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)), "IKSExtendedObject");
      for (int p = 0; p < kProperties; ++p) {
        VariantValue value;
        KsBenchCheck(extended->GetAttribute(names_[p].Get(), &value), "GetAttribute");
        if (value.Type() != kProperty[p].vt) throw std::runtime_error("a property reads back of another type");
      }
    }
    const double seconds = SecondsSince(start);
    KsBenchCheck(section->Abort(), "Abort");
    return seconds;
  }

 private:
  // Links the set below the class as the bootstrap schema links its own (the class's view of its property sets
  // is not built yet), and checks that the class finds it.
  static void AttachPropertySet(IKSClass* cls, IKSPropertySet* set) {
    KsBenchCheck(PersistentObject(cls)->AddRelation(nullptr, PersistentObject(set).Get(), kKsClassPropertySetLink, 0),
          "linking the property set to the class");
    ComPtr<IKSPropertySet> found;
    KsBenchCheck(cls->GetPropertySet(BStr(u"BenchSet"), &found), "GetPropertySet");
  }

  std::vector<BStr> names_;
  GUID classId_{};
};

// ---- Benchmarks
// Each round runs the four benchmarks in turn, each once (one whole transaction of objectCount objects, timed
// by the run itself); an object-layer result is compared with the engine's of the same round, measured just
// before it. The summary compares the best round of each, the one least disturbed by other load.

// Runs fn once as the benchmark's iteration and keeps its seconds in times[round].
template <typename Fn>
void RunOnce(benchmark::State& state, std::vector<double>& times, int round, Fn fn) {
  double seconds = 0;
  try {
    for (auto _ : state) {
      seconds = fn();
      state.SetIterationTime(seconds);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  times.resize(static_cast<size_t>(rounds));
  times[static_cast<size_t>(round)] = seconds;
  state.counters["us_per_object"] = seconds * 1e6 / objectCount;
}

void SetRatio(benchmark::State& state, const std::vector<double>& times, const std::vector<double>& baselines,
              int round) {
  const size_t r = static_cast<size_t>(round);
  if (r < times.size() && r < baselines.size() && baselines[r] > 0) {
    state.counters["x_engine"] = times[r] / baselines[r];
  }
}

// Made on first use, and ended before the vault.
std::unique_ptr<EngineRun> engineRun;
std::unique_ptr<ObjectLayerRun> objectLayerRun;

EngineRun& Engine() {
  if (!engineRun) engineRun = std::make_unique<EngineRun>();
  return *engineRun;
}

ObjectLayerRun& Objects() {
  if (!objectLayerRun) objectLayerRun = std::make_unique<ObjectLayerRun>();
  return *objectLayerRun;
}

void BM_Create_Engine(benchmark::State& state, int round) {
  RunOnce(state, results.engineCreate, round, [] { return Engine().Create(&results.itemIds); });
}

void BM_Create_ObjectLayer(benchmark::State& state, int round) {
  RunOnce(state, results.objectsCreate, round, [] { return Objects().Create(&results.objectIds); });
  SetRatio(state, results.objectsCreate, results.engineCreate, round);
}

void BM_Read_Engine(benchmark::State& state, int round) {
  RunOnce(state, results.engineRead, round, [] {
    if (results.itemIds.empty()) Engine().Create(&results.itemIds);
    return Engine().Read(results.itemIds);
  });
}

void BM_Read_ObjectLayer(benchmark::State& state, int round) {
  RunOnce(state, results.objectsRead, round, [] {
    if (results.objectIds.empty()) Objects().Create(&results.objectIds);
    return Objects().Read(results.objectIds);
  });
  SetRatio(state, results.objectsRead, results.engineRead, round);
}

// Takes "--objects=N" and "--rounds=N" out of the arguments (the rest are the benchmark library's).
void TakeOwnArguments(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--objects=", 10) == 0) {
      objectCount = std::max(1, std::atoi(argv[i] + 10));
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

void PrintRatio(const char* what, const std::vector<double>& objects, const std::vector<double>& engine) {
  const double best = Best(objects), baseline = Best(engine);
  if (best <= 0 || baseline <= 0) return;
  char line[160];
  std::snprintf(line, sizeof line, "object layer / engine, %s: %.2fx (best rounds: %.1f us against %.1f us per object)\n",
                what, best / baseline, best * 1e6 / objectCount, baseline * 1e6 / objectCount);
  std::cout << line;
}

}  // namespace

int main(int argc, char** argv) {
  TakeOwnArguments(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int round = 0; round < rounds; ++round) {
    for (auto [name, fn] : {std::pair{"BM_Create_Engine", &BM_Create_Engine},
                            std::pair{"BM_Create_ObjectLayer", &BM_Create_ObjectLayer},
                            std::pair{"BM_Read_Engine", &BM_Read_Engine},
                            std::pair{"BM_Read_ObjectLayer", &BM_Read_ObjectLayer}}) {
      benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round + 1)).c_str(), fn, round)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  std::cout << objectCount << " objects of " << kProperties << " properties, " << rounds << " rounds\n";
  PrintRatio("creation", results.objectsCreate, results.engineCreate);
  PrintRatio("reading", results.objectsRead, results.engineRead);
  engineRun.reset();
  objectLayerRun.reset();
  vault.reset();
  benchmark::Shutdown();
  return 0;
}
