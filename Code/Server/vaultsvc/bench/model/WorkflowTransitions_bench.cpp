// Taking N documents each through three transitions of a configurable workflow (Draft -> Review -> Check ->
// Approval, ordinary states of one definition): through the document model (the document's workflow executes each
// transition, which checks that the user may take it, moves the document and logs the step), against the object
// layer writing what each step writes directly (the state link, the workflow status, the to-do person, the status
// text and the to-do action, and the step's line appended to the document's log stream). The documents of both
// sides are made by the model in Draft beforehand, in folders of their own; each side commits once, at the end, on
// the same vault, and the side that runs first rotates. Counters: the milliseconds of each side per run, the ratio
// model/object layer, and the microseconds per transition of each side.
#include "folder/CKSFolder.h"
#include "workflow/CKSWorkflowDef.h"
#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsDocumentConfigurableWorkflow.h>
#include <vaultsvc/KsWorkflow.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 3;

template <class T>
ComPtr<T> As(IUnknown* object, REFIID iid) {
  ComPtr<T> typed;
  if (object) DocumentBenchVault::Check(object->QueryInterface(iid, reinterpret_cast<void**>(&typed)), "interface");
  return typed;
}

VariantValue Text(const std::u16string& text) {
  VariantValue value;
  value.Ptr()->vt = VT_BSTR;
  value.Ptr()->bstrVal = SysAllocString(text.c_str());
  return value;
}

std::u16string Number(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// The definition "Flow": Start -> Draft -> Review -> Check -> Approval -> Done, its states' and transitions' IDs.
struct Flow {
  BStr definition;
  BStr states[4];       // Draft, Review, Check, Approval
  BStr transitions[3];  // Draft -> Review, Review -> Check, Check -> Approval
  std::u16string names[4];
};

const Flow& TheFlow(DocumentBenchVault& vault) {
  static Flow flow = [&] {
    Flow made;
    ComPtr<IKSMetaStore> metaStore;
    DocumentBenchVault::Check(vault.Section()->get_MetaStore(&metaStore), "meta store");
    CKSError creator;
    ComPtr<IKSWorkflowDef> definition;
    DocumentBenchVault::Check(
        edm::CKSWorkflowDef::CreateNew(creator, nullptr, vault.NewModelObject(u"KSWorkflowDef").Get(),
                                       DocumentBenchVault::PersistentOf(metaStore.Get()).Get(), u"Flow", &definition),
        "definition");
    DocumentBenchVault::Check(definition->get_ID(&made.definition), "definition id");
    const std::pair<const char16_t*, LONG> states[] = {{u"Start", 1}, {u"Draft", 0}, {u"Review", 0},
                                                       {u"Check", 0}, {u"Approval", 0}, {u"Done", 2}};
    std::vector<ComPtr<IKSWorkflowState>> all;
    for (auto [name, type] : states) {
      ComPtr<IKSWorkflowState> state;
      DocumentBenchVault::Check(definition->NewState(BStr(name), type, &state), "state");
      all.push_back(state);
    }
    for (int i = 0; i < 4; ++i) {
      DocumentBenchVault::Check(all[static_cast<size_t>(i + 1)]->get_ID(&made.states[i]), "state id");
      made.names[i] = states[i + 1].first;
    }
    const char16_t* names[] = {u"Begin", u"Submit", u"Check", u"Approve", u"Finish"};
    for (int i = 0; i < 5; ++i) {
      ComPtr<IKSWorkflowTransition> transition;
      DocumentBenchVault::Check(definition->NewTransition(BStr(names[i]), all[static_cast<size_t>(i)].Get(),
                                                          all[static_cast<size_t>(i + 1)].Get(), &transition),
                                "transition");
      if (i >= 1 && i <= 3) DocumentBenchVault::Check(transition->get_ID(&made.transitions[i - 1]), "transition id");
    }
    vault.Commit();
    vault.Continue();
    return made;
  }();
  return flow;
}

ComPtr<IDispatch> OpenModel(DocumentBenchVault& vault, const BStr& id) {
  GUID guid{};
  DocumentBenchVault::Check(vault.Section()->IdFromString(id.Get(), &guid), "id");
  ComPtr<IKSObject> object;
  DocumentBenchVault::Check(vault.Section()->OpenObject(guid, &object), "open");
  ComPtr<IDispatch> typed;
  DocumentBenchVault::Check(object->GetTypedObject(&typed), "typed object");
  return typed;
}

// N documents made by the model in Draft in a new folder, committed; their objects' IDs.
std::vector<GUID> DraftDocuments(DocumentBenchVault& vault, const Flow& flow, const std::u16string& name, int count) {
  ComPtr<IKSObject> folder = vault.NewFolderObject(name);
  ComPtr<IDispatch> definition = OpenModel(vault, flow.definition);
  ComPtr<IDispatch> draft = OpenModel(vault, flow.states[0]);
  ComPtr<IKSObject> type;
  std::vector<GUID> ids;
  for (int d = 0; d < count; ++d) {
    ComPtr<IKSObject> made;
    ComPtr<IKSDocument> document;
    CKSError error;
    DocumentBenchVault::Check(
        edm::CKSFolder::CreateDocumentEx(error, vault.Section(), nullptr,
                                         DocumentBenchVault::PersistentOf(vault.DocumentType()).Get(), nullptr,
                                         folder.Get(), 0x1000, definition.Get(), draft.Get(), BStr(u"made").Get(),
                                         nullptr, &made, &document),
        "document in Draft");
    GUID id{};
    DocumentBenchVault::Check(made->GetID(&id), "document id");
    ids.push_back(id);
  }
  folder.Reset();
  definition.Reset();
  draft.Reset();
  vault.Commit();
  vault.Continue();
  return ids;
}

// The model's way: each document's workflow executes the three transitions.
void ByModel(DocumentBenchVault& vault, const Flow& flow, const std::vector<GUID>& documents) {
  ComPtr<IKSWorkflowTransition> steps[kSteps];
  for (int s = 0; s < kSteps; ++s) {
    steps[s] = As<IKSWorkflowTransition>(OpenModel(vault, flow.transitions[s]).Get(), IID_IKSWorkflowTransition);
  }
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  BStr comment(u"step");
  for (const GUID& id : documents) {
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault.Section()->OpenObject(id, &object), "open document");
    ComPtr<IDispatch> typed;
    DocumentBenchVault::Check(object->GetTypedObject(&typed), "document");
    ComPtr<IKSDocumentConfigurableWorkflow2> workflow =
        As<IKSDocumentConfigurableWorkflow2>(typed.Get(), IID_IKSDocumentConfigurableWorkflow2);
    for (auto& step : steps) {
      DocumentBenchVault::Check(workflow->ExecuteTransition(step.Get(), comment.Get(), &none, &none), "transition");
    }
  }
}

// The object layer's way: what each step writes, written directly.
void ByObjectLayer(DocumentBenchVault& vault, const Flow& flow, const std::vector<GUID>& documents) {
  BStr user;
  DocumentBenchVault::Check(vault.Section()->get_User(&user), "user");
  ComPtr<IKSMetaStore> metaStore;
  DocumentBenchVault::Check(vault.Section()->get_MetaStore(&metaStore), "meta store");
  ComPtr<IKSClass> documentClass;
  DocumentBenchVault::Check(metaStore->GetClass(BStr(u"KSDocument"), &documentClass), "document class");
  ComPtr<IDispatch> logStorage;
  DocumentBenchVault::Check(documentClass->GetStorage(BStr(u"LOG"), &logStorage), "log storage");
  const VariantValue running(LONG{0x1000}), person = Text(user.Get());
  VariantValue states[kSteps], names[kSteps], empty = Text(u"");
  for (int s = 0; s < kSteps; ++s) {
    states[s] = Text(flow.states[s + 1].Get());
    names[s] = Text(flow.names[s + 1]);
  }
  const BStr state(u"__WORKFLOW_STATE"), status(u"KSDocumentWorkFlowPropertySet._STATUS"),
      toDo(u"KSDocumentWorkFlowPropertySet._TODOPERSON"), statusText(u"KSDocumentWorkFlowPropertySet._STATUSTEXT"),
      action(u"KSDocumentWorkFlowPropertySet._TODOACTION");
  for (const GUID& id : documents) {
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault.Section()->OpenObject(id, &object), "open document");
    ComPtr<IKSExtendedObject> values = As<IKSExtendedObject>(object.Get(), IID_IKSExtendedObject);
    ComPtr<DKSObject> streams = As<DKSObject>(object.Get(), IID_DKSObject);
    for (int s = 0; s < kSteps; ++s) {
      DocumentBenchVault::Check(values->SetAttribute(1, 3, state.Get(), states[s].Get()), "state");
      DocumentBenchVault::Check(values->SetAttribute(1, 2, status.Get(), running.Get()), "status");
      DocumentBenchVault::Check(values->SetAttribute(1, 2, toDo.Get(), person.Get()), "to-do person");
      DocumentBenchVault::Check(values->SetAttribute(1, 2, statusText.Get(), names[s].Get()), "status text");
      DocumentBenchVault::Check(values->SetAttribute(1, 2, action.Get(), empty.Get()), "to-do action");
      ComPtr<IUnknown> opened;
      DocumentBenchVault::Check(streams->OpenStream(logStorage.Get(), 2, &opened), "log stream");
      ComPtr<IStream> log = As<IStream>(opened.Get(), IID_IStream);
      const std::u16string line =
          u"\r\n01.01.2026 12:00:00 '" + std::u16string(user.View()) + u"' executed transition to state " +
          std::u16string(names[s].Get().bstrVal) + u".: step";
      LARGE_INTEGER end{};
      DocumentBenchVault::Check(log->Seek(end, STREAM_SEEK_END, nullptr), "seek");
      ULONG written = 0;
      DocumentBenchVault::Check(log->Write(line.data(), static_cast<ULONG>(line.size() * 2), &written), "log");
      DocumentBenchVault::Check(log->Commit(0), "log commit");
    }
  }
}

using Side = void (*)(DocumentBenchVault&, const Flow&, const std::vector<GUID>&);

double Milliseconds(DocumentBenchVault& vault, const Flow& flow, const std::vector<GUID>& documents, Side work) {
  const auto start = Clock::now();
  work(vault, flow, documents);
  vault.Finish();  // the store commits as the section ends
  const auto end = Clock::now();
  vault.Reopen();
  // Every document stands in Approval.
  ComPtr<IKSObject> object;
  DocumentBenchVault::Check(vault.Section()->OpenObject(documents.back(), &object), "open document");
  VariantValue reached;
  DocumentBenchVault::Check(As<IKSExtendedObject>(object.Get(), IID_IKSExtendedObject)
                                ->GetAttribute(BStr(u"__WORKFLOW_STATE"), reached.Ptr()),
                            "read back");
  if (reached.Type() != VT_BSTR || flow.states[3].View() != reached.Get().bstrVal) {
    throw std::runtime_error("the document did not reach Approval");
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_WorkflowTransitions(benchmark::State& state) {
  DocumentBenchVault& vault = ModelBenchVault();
  vault.RegisterFolders();
  const Flow& flow = TheFlow(vault);
  const int documents = static_cast<int>(state.range(0));
  const Side sides[] = {ByModel, ByObjectLayer};
  const char16_t* tags[] = {u"Flow model ", u"Flow objects "};
  double totals[2] = {0, 0};
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<GUID> made[2];
    for (int side = 0; side < 2; ++side) {
      made[side] = DraftDocuments(vault, flow, tags[side] + Number(documents) + u"-" + Number(run), documents);
    }
    state.ResumeTiming();
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const int side = (run + k) % 2;
      times[side] = Milliseconds(vault, flow, made[side], sides[side]);
      totals[side] += times[side];
    }
    state.SetIterationTime(times[0] / 1000.0);
    ++run;
  }
  const double steps = 1.0 * run * documents * kSteps;
  state.counters["model_ms"] = totals[0] / run;
  state.counters["objects_ms"] = totals[1] / run;
  state.counters["ratio"] = totals[0] / totals[1];
  state.counters["model_us_per_step"] = 1000.0 * totals[0] / steps;
  state.counters["objects_us_per_step"] = 1000.0 * totals[1] / steps;
}

}  // namespace

void RegisterWorkflowTransitionBenchmarks(int documents, int runs) {
  benchmark::RegisterBenchmark("BM_WorkflowTransitions", BM_WorkflowTransitions)
      ->Arg(documents)
      ->Iterations(runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
