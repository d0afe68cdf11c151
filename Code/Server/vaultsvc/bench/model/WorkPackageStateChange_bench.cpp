// The state change of a work package with many documents: the package's transition (the model's checks, the
// documents submitted one by one through their versionable part, the parent's stamps, the package moved to its
// target state) against the object layer handing the same documents over directly (the same stamps written and
// each document's revision submitted, the state link moved), both in one transaction committed at the end.
//
// Each run makes a new package of the test template's Project kind below the main area with its documents first
// (not timed); the documents are new, so each is submitted as a changed one.
#include "ModelBenchmarks.h"
#include "WorkPackageTemplateTestModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class WorkPackageBenchVault : public WorkPackageTemplateTest {
 public:
  WorkPackageBenchVault() {
    SetUp();
    if (HasFatalFailure()) throw std::runtime_error("the vault could not be set up");
  }
  ~WorkPackageBenchVault() override { TearDown(); }
  void TestBody() override {}

  static void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed: " + Text());
  }

  // A new Project package below the main area with `documents` new documents in it, committed.
  GUID NewPackage(int documents) {
    GUID id{};
    {
      ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
      ComPtr<IKSWorkPackage4> main = MainArea(section.Get());
      ComPtr<IDispatch> made;
      Check(KsTestCallAs(kTestAlice, [&] {
              return main->NewSubWorkPackage(TemplateIn(section.Get(), projectId_).Get(), &made);
            }),
            "package");
      ComPtr<IKSWorkPackage> package;
      Check(made->QueryInterface(IID_IKSWorkPackage, reinterpret_cast<void**>(&package)), "package face");
      BStr text;
      Check(package->get_ID(&text), "package id");
      Check(section->IdFromString(text.Get(), &id), "package guid");
      Check(section->Commit(), "commit package");
    }
    ComPtr<IKSSection> section = SectionAs(kTestAlice, id, false);
    documents_.clear();
    for (int i = 0; i < documents; ++i) {
      ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
      if (!object) throw std::runtime_error("document");
      Check(Bind(section.Get(), object.Get())->Part()->InitializeNewDocument(16, 0), "document");
      documents_.push_back(IdOfObject(object.Get()));
    }
    Check(section->Commit(), "commit documents");
    return id;
  }

  // The model's state change: the package's own "skip" transition (open to closed, every document submitted).
  void ChangeState(const GUID& packageId) {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, packageId, false);
    ComPtr<IKSWorkPackage4> package = WorkPackageIn(section.Get(), packageId);
    ComPtr<IKSObject> own = ObjectOf(package.Get()), transition;
    Check(own->FindChildByInternalName(kKsLinkWorkPackageTransitions, BStr(u"skip").Get(), &transition), "skip");
    ComPtr<EdmTestModel> model;
    model.Attach(new EdmTestModel());
    Check(model->InitPersist(section.Get(), transition.Get()), "transition");
    Check(KsTestCallAs(kTestAlice, [&] { return package->ChangeState(model.Get(), nullptr, nullptr); }),
          "state change");
    Check(section->Commit(), "commit state change");
  }

  // The object layer alone: the same documents stamped and submitted, the state link moved, one transaction.
  void HandOverDirectly(const GUID& packageId) {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, packageId, false);
    VariantValue none;
    none.Ptr()->vt = VT_NULL;
    const struct {
      const char16_t* name;
      LONG elementType;
      VariantValue value;
    } stamps[] = {{u"KSVersionablePropertySet._UNDERREVISIONBY", 3, none},
                  {u"KSVersionablePropertySet._ISUNDERREVISION", 3, VariantValue(false)},
                  {u"KSVersionablePropertySet._WORKPACKAGE", 3, none},
                  {u"KSVersionablePropertySet._WORKPACKAGEPATH", 3, VariantValue(u"\\")},
                  {u"KSVersionablePropertySet._CONTEXTPATH", 3, VariantValue(u"\\")},
                  {u"KSVersionablePropertySet._CHANGED", 2, VariantValue(true)}};
    Check(KsTestCallAs(kTestAlice, [&] {
            for (const GUID& id : documents_) {
              ComPtr<IKSObject> object;
              HRESULT hr = section->OpenObject(id, &object);
              if (SUCCEEDED(hr)) hr = object->SubmitRevision(0);
              ComPtr<IKSExtendedObject> extended;
              if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended));
              for (const auto& stamp : stamps) {
                if (SUCCEEDED(hr)) hr = extended->SetAttribute(0, stamp.elementType, BStr(stamp.name).Get(), stamp.value.Get());
              }
              if (FAILED(hr)) return hr;
            }
            ComPtr<IKSObject> own, closed;
            HRESULT hr = section->OpenObject(packageId, &own);
            if (SUCCEEDED(hr)) hr = own->FindChildByInternalName(kKsLinkWorkPackageStates, BStr(u"closed").Get(), &closed);
            if (SUCCEEDED(hr)) hr = own->RemoveUniqueChild(kKsLinkWorkPackageCurrentState);
            if (SUCCEEDED(hr)) hr = own->AddRelation(nullptr, closed.Get(), kKsLinkWorkPackageCurrentState, 0);
            return hr;
          }),
          "hand over");
    Check(section->Commit(), "commit hand over");
  }

 private:
  std::vector<GUID> documents_;  // the documents of the package made last
};

std::unique_ptr<WorkPackageBenchVault>& PackageVault() {
  static std::unique_ptr<WorkPackageBenchVault> vault;
  return vault;
}

void EndPackageVault() { PackageVault().reset(); }

WorkPackageBenchVault& BenchVault() {
  auto& vault = PackageVault();
  if (!vault) {
    TakeTurnForBenchVault(&EndPackageVault);
    vault = std::make_unique<WorkPackageBenchVault>();
  }
  return *vault;
}

void BM_WorkPackageStateChange(benchmark::State& state) {
  WorkPackageBenchVault& vault = BenchVault();
  const int documents = static_cast<int>(state.range(0));
  const bool model = state.range(1) != 0;
  try {
    for (auto _ : state) {
      state.PauseTiming();
      const GUID package = vault.NewPackage(documents);
      state.ResumeTiming();
      if (model) {
        vault.ChangeState(package);
      } else {
        vault.HandOverDirectly(package);
      }
    }
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
  }
  state.SetLabel(model ? "model" : "object layer");
  state.counters["documents"] = documents;
}

}  // namespace

void RegisterWorkPackageBenchmarks(int documents, int runs) {
  for (int model : {1, 0}) {
    benchmark::RegisterBenchmark("BM_WorkPackageStateChange", BM_WorkPackageStateChange)
        ->Args({documents, model})
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
  }
}
