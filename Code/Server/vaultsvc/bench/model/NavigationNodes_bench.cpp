// The nodes of a navigation view's levels over the searched documents (SearchedDocuments.h): a view "Plants" with
// the levels Field7 ("Area"), Field8 ("Kind") and Field9 ("Lot"), ten values each. Level k lists the distinct values
// of its property among the documents below one chosen value at each of the first k levels (level 0: every
// document). The model's side is the repository's GetNavigationItems for the view and that path (the view's use
// checked, its documents searched, the path's conditions applied, the level's values read and grouped into a table
// view, whose rows are read); the engine's side is the same distinct query done by hand: the section's query of all
// documents narrowed by the same "is folder" condition and the path's conditions, the level's values read in one
// call and put in a hash set without letter case. Each run times both sides, the side that runs first alternating.
// Counters: the milliseconds of each side per run at that level, the ratio model/engine, the nodes.
#include "environment/CKSEDMEnvironment.h"
#include "search/CKSNavigationView.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"
#include "ModelBenchmarks.h"
#include "SearchedDocuments.h"

#include <Base/WideString.h>
#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineQuery.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int navigatedDocuments = 100000;
constexpr int kLevelFields[] = {7, 8, 9};
constexpr int kValuesPerLevel = 10;
constexpr const char16_t* kIsFolderPath = u"KSFSObjectPropertySet._ISFOLDER";

template <class T>
ComPtr<T> As(IUnknown* from, REFIID iid) {
  ComPtr<T> to;
  if (from) DocumentBenchVault::Check(from->QueryInterface(iid, reinterpret_cast<void**>(&to)), "interface");
  if (!to) throw std::runtime_error("no such interface");
  return to;
}

VariantValue Text(const std::u16string& text) {
  VariantValue value;
  value.Ptr()->vt = VT_BSTR;
  value.Ptr()->bstrVal = SysAllocString(text.c_str());
  return value;
}

std::u16string FieldPath(int field) { return u"Plans." + DocumentBenchVault::PropertyName(field); }

// The chosen path: "Area 3", "Kind 4", "Lot 5", its first `level` values.
std::vector<std::u16string> PathTo(int level) {
  const std::vector<std::u16string> path{u"Area 3", u"Kind 4", u"Lot 5"};
  return std::vector<std::u16string>(path.begin(), path.begin() + level);
}

// The view, made once in the benchmarks' vault (committed), and the classes that serve it.
class NavigatedView {
 public:
  static NavigatedView& Of(DocumentBenchVault& vault) {
    static NavigatedView view(vault);
    return view;
  }
  // The view and a repository on the vault's current section.
  void Open(DocumentBenchVault& vault, ComPtr<CKSDocumentRepository>* repository, ComPtr<IKSNavigationView>* view) {
    repository->Reset();
    view->Reset();
    repository->Attach(new CKSDocumentRepository(nullptr));
    DocumentBenchVault::Check((*repository)->InitializeSection(vault.Section()), "repository");
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault.Section()->OpenObject(id_, &object), "view object");
    ComPtr<IDispatch> model;
    DocumentBenchVault::Check(object->GetTypedObject(&model), "view model");
    *view = As<IKSNavigationView>(model.Get(), IID_IKSNavigationView);
  }

 private:
  explicit NavigatedView(DocumentBenchVault& vault) {
    edm::KsRegisterSearchClasses(cookies_);
    edm::KsRegisterSelectionClasses(cookies_);
    ComPtr<IUnknown> factory;
    DocumentBenchVault::Check(CvClassFactory::Make(&edm::CKSEDMEnvironment::CreateInstance, IID_IUnknown,
                                                   reinterpret_cast<void**>(&factory)),
                              "environment factory");
    DWORD cookie = 0;
    DocumentBenchVault::Check(CoRegisterClassObject(CLSID_KSEDMEnvironment, factory.Get(), CLSCTX_INPROC_SERVER,
                                                    REGCLS_MULTIPLEUSE, &cookie),
                              "environment class");
    cookies_.push_back(cookie);
    Make(vault);
    // Committed in the vault's section, which goes on (the searched documents' repository holds it).
    vault.Commit();
  }
  void Make(DocumentBenchVault& vault) {
    ComPtr<IKSObject> owner = vault.NewFolderObject(u"Views");
    ComPtr<IKSObject> object = vault.NewModelObject(u"KSNavigationView");
    CKSError error;
    ComPtr<IKSNavigationView> view;
    DocumentBenchVault::Check(edm::CKSNavigationView::CreateNew(error, nullptr, object.Get(), owner.Get(), u"Plants",
                                                                &view),
                              "view");
    DocumentBenchVault::Check(owner->AddRelation(nullptr, object.Get(), kKsNavigationViewsLink, 1), "view filing");
    // Enclosed by the vault's root context, as the environment makes views.
    ComPtr<IKSObject> root;
    DocumentBenchVault::Check(vault.Section()->get_RootObject(&root), "root object");
    DocumentBenchVault::Check(root->AddRelation(nullptr, object.Get(), kKsNavigationViewEnclosureLink, 0),
                              "view enclosure");
    DocumentBenchVault::Check(object->GetID(&id_), "view id");
    ComPtr<IKSMetaStore> metaStore;
    DocumentBenchVault::Check(vault.Section()->get_MetaStore(&metaStore), "meta store");
    ComPtr<IKSPropertySet> plans;
    DocumentBenchVault::Check(metaStore->GetPropertySet(BStr(u"Plans"), &plans), "property set");
    for (int field : kLevelFields) {
      ComPtr<IKSNavigationLevel> level;
      DocumentBenchVault::Check(view->NewLevel(nullptr, &level), "level");
      ComPtr<IKSTableViewCollection> properties;
      DocumentBenchVault::Check(level->get_PropertyDefs(&properties), "level properties");
      ComPtr<DKSPropertyDef2> def;
      DocumentBenchVault::Check(plans->GetPropertyDef(BStr(DocumentBenchVault::PropertyName(field).c_str()), &def),
                                "definition");
      VariantValue item;
      item.Ptr()->vt = VT_DISPATCH;
      item.Ptr()->pdispVal = def.Detach();
      VariantValue missing;
      missing.Ptr()->vt = VT_ERROR;
      missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
      DocumentBenchVault::Check(properties->Add(item.Get(), missing.Get(), missing.Get(), missing.Get()),
                                "level property");
    }
  }

  std::vector<DWORD> cookies_;
  GUID id_{};
};

// The model's nodes: GetNavigationItems for the path, every row's values read.
long ByModel(CKSDocumentRepository* repository, IKSNavigationView* view, const std::vector<std::u16string>& path) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(path.size()));
  VariantValue values;
  values.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  values.Ptr()->parray = array;
  for (size_t i = 0; i < path.size(); ++i) {
    VariantValue value = Text(path[i]);
    VariantCopy(&static_cast<VARIANT*>(array->pvData)[i], value.Ptr());
  }
  ComPtr<IDispatch> items;
  DocumentBenchVault::Check(repository->GetNavigationItems(view, values.Get(), nullptr, -1, &items), "nodes");
  ComPtr<IKSTableView> table = As<IKSTableView>(items.Get(), IID_IKSTableView);
  VariantValue rows;
  DocumentBenchVault::Check(table->GetRows(0, -1, rows.Ptr()), "node rows");
  LONG count = 0;
  DocumentBenchVault::Check(table->get_RowCount(&count), "node count");
  return count;
}

// The engine's nodes: the documents of the path, the level's values read in one call, distinct without case.
long ByEngine(DocumentBenchVault& vault, const std::vector<std::u16string>& path, int field) {
  ComPtr<IKSObjectQuery> all, documents, found;
  DocumentBenchVault::Check(vault.Section()->CreateQuery(1, 0, &all), "query of all objects");
  std::vector<BStr> paths{BStr(kIsFolderPath)};
  std::vector<VariantValue> values{VariantValue(false)};
  for (size_t i = 0; i < path.size(); ++i) {
    paths.emplace_back(FieldPath(kLevelFields[i]).c_str());
    values.push_back(Text(path[i]));
  }
  std::vector<BSTR> raw;
  std::vector<VARIANT> conditions;
  for (BStr& p : paths) raw.push_back(p.Get());
  for (VariantValue& v : values) conditions.push_back(v.Get());
  const std::vector<ULONG> operators(raw.size(), SearchedDocuments::kEqual);
  DocumentBenchVault::Check(all->SelectByPaths(0, static_cast<ULONG>(raw.size()), raw.data(),
                                               const_cast<ULONG*>(operators.data()), conditions.data(), 0, 1, &found),
                            "select by paths");
  ComPtr<IKSEngineQuery> engine;
  DocumentBenchVault::Check(found->get_EngineQuery(&engine), "engine query");
  BStr level(FieldPath(field).c_str());
  BSTR levelPaths[] = {level.Get()};
  VariantValue read;
  DocumentBenchVault::Check(engine->ReadValues(1, levelPaths, 0, nullptr, 0, 0, nullptr, read.Ptr()), "values");
  std::unordered_set<std::u16string> distinct;
  if (read.Type() == (VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* array = read.Get().parray;
    const auto* items = static_cast<const VARIANT*>(array->pvData);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
      if (items[i].vt == VT_BSTR) distinct.insert(CvToUpper(items[i].bstrVal));
    }
  }
  return static_cast<long>(distinct.size());
}

template <class Side>
double Milliseconds(Side side, long expected) {
  const auto start = Clock::now();
  const long rows = side();
  const auto end = Clock::now();
  if (rows != expected) {
    throw std::runtime_error("found " + std::to_string(rows) + " nodes, not " + std::to_string(expected));
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_NavigationNodes(benchmark::State& state) {
  SearchedDocuments& searched = SearchedDocuments::Of(navigatedDocuments);
  DocumentBenchVault& vault = ModelBenchVault();
  NavigatedView& navigated = NavigatedView::Of(vault);
  ComPtr<CKSDocumentRepository> repository;
  ComPtr<IKSNavigationView> view;
  navigated.Open(vault, std::addressof(repository), std::addressof(view));
  const int level = static_cast<int>(state.range(0));
  const std::vector<std::u16string> path = PathTo(level);
  double model = 0, engine = 0;
  int run = 0;
  for (auto _ : state) {
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if ((run + k) % 2 == 0) {
        times[0] = Milliseconds([&] { return ByModel(repository.Get(), view.Get(), path); }, kValuesPerLevel);
      } else {
        times[1] = Milliseconds([&] { return ByEngine(vault, path, kLevelFields[level]); }, kValuesPerLevel);
      }
    }
    model += times[0];
    engine += times[1];
    state.SetIterationTime(times[0] / 1000.0);
    ++run;
  }
  state.counters["documents"] = searched.Documents();
  state.counters["level"] = level;
  state.counters["nodes"] = kValuesPerLevel;
  state.counters["model_ms"] = model / run;
  state.counters["engine_ms"] = engine / run;
  state.counters["ratio"] = model / engine;
}

}  // namespace

void RegisterNavigationNodeBenchmarks(int documents, int runs) {
  navigatedDocuments = documents;
  for (int level = 0; level < 3; ++level) {
    benchmark::RegisterBenchmark("BM_NavigationNodes", BM_NavigationNodes)
        ->Arg(level)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}
