// Creating N documents of ten text properties each in a new folder: through the document model (the folder makes
// each document of the type "Drawing", renamed "Drawing <n>" as an import names it after its file, and the document
// saves the ten values of its "Plans" set), against the object layer making the same objects directly (an object
// of the document class, the same name, filed under the folder, the ten values set). Both commit once, at the
// end, on the same vault; each iteration takes a new folder for each side, and the side that runs first
// rotates, so that none gains from the others' growth of the vault. Counters: the milliseconds of each side
// per run, the ratio model/object layer, and the microseconds per document of each side (whose growth from 1,000
// to 10,000 documents in one folder shows whether a folder's size costs each new document). A third side, the
// object layer with the lookup of each name among the folder's children that the model makes before naming a
// document ("checked"), shows how much of the difference is that lookup.
#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <Com/VariantValue.h>

#include <benchmark/benchmark.h>

#include <chrono>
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

// The object layer's way: the same objects, names, links and values, set directly; with `checked`, each name is
// first looked up among the folder's children as the model does before it names a document (the one piece of the
// model's work whose cost grows with the folder).
void MakeObjects(DocumentBenchVault& vault, IKSObject* folder, int documents, bool checked) {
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
  vault.Commit();
  const auto start = Clock::now();
  work(vault, folder.Get(), documents);
  vault.Commit();
  const auto end = Clock::now();
  LONG made = 0;
  DocumentBenchVault::Check(folder->GetChildCount(kKsDocumentContainmentLink, &made), "count");
  if (made != documents) throw std::runtime_error("the folder holds another number of documents");
  folder.Reset();
  vault.Continue();
  return std::chrono::duration<double, std::milli>(end - start).count();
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
