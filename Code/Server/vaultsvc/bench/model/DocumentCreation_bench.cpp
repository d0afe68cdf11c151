// Creating N documents of ten text properties each in a new folder: through the document model (the folder makes
// each document of the type "Drawing", renamed "Drawing <n>" as an import names it after its file, and the document
// saves the ten values of its "Plans" set), against the object layer making the same objects directly (an object
// of the document class, the same name, filed under the folder, the ten values set, and what else the model
// stores on a new document: its internal name, workflow status, file-system and versioning properties and a
// workflow log entry). Both commit once, at the end (the section's end, when the store writes them), on the same
// vault; each iteration takes a new folder for each side, and the side that runs first rotates, so that none
// gains from the others' growth of the vault. Counters: the milliseconds of each side
// per run, the ratio model/object layer, and the microseconds per document of each side (whose growth from 1,000
// to 10,000 documents in one folder shows whether a folder's size costs each new document). A third side, the
// object layer with the lookup of each name among the folder's children that the model makes before naming a
// document ("checked"), shows how much of the difference is that lookup.
#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <Com/VariantValue.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

VariantValue Text(const std::u16string& text) {
  VariantValue value;
  value.Ptr()->vt = VT_BSTR;
  value.Ptr()->bstrVal = SysAllocString(text.c_str());
  return value;
}

VariantValue Key(const std::u16string& name) { return Text(name); }

std::u16string Number(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

std::u16string Name(int d) { return u"Drawing " + Number(d + 1); }

// The model's way: the folder makes the document, the document saves its loaded set.
void ByModel(DocumentBenchVault& vault, IKSObject* folderObject, int documents) {
  ComPtr<IKSFolder> folder = DocumentBenchVault::ModelFolder(folderObject);
  for (int d = 0; d < documents; ++d) {
    ComPtr<IKSDocument> document;
    DocumentBenchVault::Check(folder->NewDocument(vault.DocumentType(), nullptr, &document), "new document");
    // Named as an import names it (the type's name, which the folder gives, is free for the next one).
    DocumentBenchVault::Check(document->put_DisplayName(BStr(Name(d).c_str())), "name");
    ComPtr<IDispatch> loaded;
    DocumentBenchVault::Check(document->LoadProperties(BStr(u"Plans"), &loaded), "load properties");
    ComPtr<DKSPropertyCollection> values;
    DocumentBenchVault::Check(loaded->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&values)),
                              "collection");
    for (int i = 0; i < DocumentBenchVault::kProperties; ++i) {
      ComPtr<DKSProperty> property;
      DocumentBenchVault::Check(values->get_Item(Key(DocumentBenchVault::PropertyName(i)).Get(), &property), "item");
      DocumentBenchVault::Check(property->put_Value(Text(DocumentBenchVault::PropertyValue(d, i)).Get()), "value");
    }
    DocumentBenchVault::Check(document->SaveProperties(loaded.Get()), "save properties");
    if (d == documents - 1) {  // the values saved are the object's (one read, of the last document)
      ComPtr<IKSExtendedObject> stored;
      DocumentBenchVault::Check(DocumentBenchVault::PersistentOf(document.Get())
                                    ->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&stored)),
                                "extended object");
      VariantValue value;
      DocumentBenchVault::Check(stored->GetAttribute(BStr(u"Plans.Field9"), value.Ptr()), "read back");
      if (value.Type() != VT_BSTR || DocumentBenchVault::PropertyValue(d, 9) != value.Get().bstrVal) {
        throw std::runtime_error("the model saved another value");
      }
    }
  }
}

VariantValue Typed(VARTYPE type, LONG number) {
  VariantValue value;
  value.Ptr()->vt = type;
  if (type == VT_BOOL) value.Ptr()->boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
  if (type == VT_I4) value.Ptr()->lVal = number;
  if (type == VT_DATE) value.Ptr()->date = 46000.5;
  return value;
}

// What the model stores on a new document besides its name and the set's values: its internal name, its
// workflow's status, its file-system and versioning properties (a user's name where the model writes the
// creator), and its workflow's log (one entry, in the "LOG" stream of the document class's storage).
struct ModelProperty {
  const char16_t* path;
  VARTYPE type;
  const char16_t* text;  // VT_BSTR
  LONG number;           // VT_I4, VT_BOOL
};
constexpr char16_t kUser[] = u"User NT AUTHORITY\\SYSTEM";
const ModelProperty kModelProperties[] = {
    {u"KSDocumentWorkFlowPropertySet._COMMENT", VT_BSTR, u"", 0},
    {u"KSDocumentWorkFlowPropertySet._MANAGER", VT_BSTR, kUser, 0},
    {u"KSDocumentWorkFlowPropertySet._STATUS", VT_I4, nullptr, 16},
    {u"KSDocumentWorkFlowPropertySet._STATUSTEXT", VT_BSTR, u"Under Change", 0},
    {u"KSDocumentWorkFlowPropertySet._TODOACTION", VT_BSTR, u"Change", 0},
    {u"KSDocumentWorkFlowPropertySet._TODOPERSON", VT_BSTR, kUser, 0},
    {u"KSFSObjectPropertySet._CREATED", VT_DATE, nullptr, 0},
    {u"KSFSObjectPropertySet._CREATEDBY", VT_BSTR, kUser, 0},
    {u"KSFSObjectPropertySet._ISFOLDER", VT_BOOL, nullptr, 0},
    {u"KSFSObjectPropertySet._MODIFIED", VT_DATE, nullptr, 0},
    {u"KSFSObjectPropertySet._MODIFIEDBY", VT_BSTR, kUser, 0},
    {u"KSFSObjectPropertySet._SIZE", VT_I4, nullptr, 0},
    {u"KSVersionablePropertySet._CONTEXTPATH", VT_BSTR, u"\\000005B0000000000000DF2597F5C1FB", 0},
    {u"KSVersionablePropertySet._ISUNDERREVISION", VT_BOOL, nullptr, 1},
    {u"KSVersionablePropertySet._UNDERREVISIONBY", VT_BSTR, kUser, 0},
    {u"KSVersionablePropertySet._VERSIONNUMBER", VT_BSTR, u"", 0},
    {u"KSVersionablePropertySet._WC_CREATEDBY", VT_BSTR, kUser, 0},
    {u"KSVersionablePropertySet._WORKPACKAGEPATH", VT_BSTR, u"\\", 0},
};
constexpr char16_t kLogEntry[] = u"14-Dec-26 03:37:43 User NT AUTHORITY\\SYSTEM Start Change: ";

void WriteModelState(IKSObject* object, IKSExtendedObject* extended, IUnknown* logStorage, int d) {
  const std::u16string internalName = u"Document_" + Number(d + 1);
  DocumentBenchVault::Check(
      extended->SetAttribute(1, 2, BStr(u"CommonPropertySet._INTERNALNAME"), Text(internalName).Get()), "internal");
  for (const ModelProperty& p : kModelProperties) {
    const VariantValue value = p.type == VT_BSTR ? Text(p.text) : Typed(p.type, p.number);
    DocumentBenchVault::Check(extended->SetAttribute(1, 2, BStr(p.path), value.Get()), "model property");
  }
  ComPtr<IInternalKSObject> internal;
  DocumentBenchVault::Check(object->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(&internal)),
                            "internal object");
  ComPtr<IUnknown> opened;
  DocumentBenchVault::Check(internal->OpenStorageStream(0, logStorage, 2, IID_IStream, &opened), "log stream");
  ComPtr<IStream> log;
  DocumentBenchVault::Check(opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&log)), "stream");
  const ULONG bytes = static_cast<ULONG>((std::size(kLogEntry) - 1) * sizeof(char16_t));
  ULONG written = 0;
  DocumentBenchVault::Check(log->Write(kLogEntry, bytes, &written), "log entry");
  DocumentBenchVault::Check(log->Commit(0), "log commit");
}

// The object layer's way: the same objects, names, links, values and log, set directly; with `checked`, each
// name is first looked up among the folder's children as the model does before it names a document (the one
// piece of the model's work whose cost grows with the folder).
void MakeObjects(DocumentBenchVault& vault, IKSObject* folder, int documents, bool checked) {
  ComPtr<IKSClass> documentClass;
  DocumentBenchVault::Check(
      vault.DocumentClass()->QueryInterface(IID_IKSClass, reinterpret_cast<void**>(&documentClass)), "class");
  ComPtr<IDispatch> logStorage;
  DocumentBenchVault::Check(documentClass->GetStorage(BStr(u"LOG"), &logStorage), "log storage");
  for (int d = 0; d < documents; ++d) {
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault.Internal()->CreateObject(vault.DocumentClass(), 1, &object), "create object");
    BStr name(Name(d).c_str());
    if (checked) {
      for (const GUID& link : {kKsFolderContainmentLink, kKsDocumentContainmentLink}) {
        LONG found = 0;
        DocumentBenchVault::Check(folder->HasChildWithDisplayName(link, name.Get(), 0, nullptr, &found), "lookup");
        if (found) throw std::runtime_error("the name is taken");
      }
    }
    DocumentBenchVault::Check(object->PutDisplayName(name.Get()), "name");
    DocumentBenchVault::Check(folder->AddRelation(nullptr, object.Get(), kKsDocumentContainmentLink, 1), "filing");
    ComPtr<IKSExtendedObject> extended;
    DocumentBenchVault::Check(object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)),
                              "extended object");
    for (int i = 0; i < DocumentBenchVault::kProperties; ++i) {
      const std::u16string path = u"Plans." + DocumentBenchVault::PropertyName(i);
      DocumentBenchVault::Check(
          extended->SetAttribute(1, 2, BStr(path.c_str()), Text(DocumentBenchVault::PropertyValue(d, i)).Get()),
          "value");
    }
    WriteModelState(object.Get(), extended.Get(), logStorage.Get(), d);
  }
}
void ByObjectLayer(DocumentBenchVault& vault, IKSObject* folder, int documents) {
  MakeObjects(vault, folder, documents, false);
}
void ByObjectLayerChecked(DocumentBenchVault& vault, IKSObject* folder, int documents) {
  MakeObjects(vault, folder, documents, true);
}

template <class Work>
double Milliseconds(DocumentBenchVault& vault, const std::u16string& folderName, int documents, Work work) {
  ComPtr<IKSObject> folder = vault.NewFolderObject(folderName);
  const auto start = Clock::now();
  work(vault, folder.Get(), documents);
  const auto made = Clock::now();
  LONG count = 0;
  DocumentBenchVault::Check(folder->GetChildCount(kKsDocumentContainmentLink, &count), "count");
  folder.Reset();
  // The commit is the section's end: the documents are stored only then.
  const auto committing = Clock::now();
  vault.Finish();
  const auto end = Clock::now();
  vault.Reopen();
  if (count != documents) throw std::runtime_error("the folder holds another number of documents");
  return std::chrono::duration<double, std::milli>((made - start) + (end - committing)).count();
}

void BM_CreateDocuments(benchmark::State& state) {
  DocumentBenchVault& vault = ModelBenchVault();
  const int documents = static_cast<int>(state.range(0));
  using Side = void (*)(DocumentBenchVault&, IKSObject*, int);
  const struct {
    const char16_t* name;
    Side work;
  } sides[] = {{u"Model ", ByModel}, {u"Objects ", ByObjectLayer}, {u"Checked ", ByObjectLayerChecked}};
  double totals[3] = {0, 0, 0};
  int run = 0;
  for (auto _ : state) {
    const std::u16string tag = Number(documents) + u"-" + Number(run);
    // Each run starts with another side, so that none gains from the others' growth of the vault.
    double times[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const int side = (run + k) % 3;
      times[side] = Milliseconds(vault, sides[side].name + tag, documents, sides[side].work);
      totals[side] += times[side];
    }
    state.SetIterationTime(times[0] / 1000.0);
    ++run;
  }
  const double model = totals[0], objects = totals[1], checked = totals[2];
  state.counters["model_ms"] = model / run;
  state.counters["objects_ms"] = objects / run;
  state.counters["checked_ms"] = checked / run;
  state.counters["ratio"] = model / objects;
  state.counters["ratio_checked"] = model / checked;
  state.counters["model_us_per_doc"] = 1000.0 * model / run / documents;
  state.counters["objects_us_per_doc"] = 1000.0 * objects / run / documents;
  state.counters["checked_us_per_doc"] = 1000.0 * checked / run / documents;
}

}  // namespace

void RegisterDocumentCreationBenchmarks(const std::vector<int>& sizes, int runs) {
  for (int documents : sizes) {
    benchmark::RegisterBenchmark("BM_CreateDocuments", BM_CreateDocuments)
        ->Arg(documents)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}
