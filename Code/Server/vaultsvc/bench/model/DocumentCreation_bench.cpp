// Creating N documents of ten text properties each in a new folder: through the document model (the folder makes
// each document of the type "Drawing", renamed "Drawing <n>" as an import names it after its file, and the document
// saves the ten values of its "Plans" set), against the object layer making the same objects directly (an object
// of the document class, the same name, filed under the folder, the ten values set). Both commit once, at the
// end, on the same vault; each iteration takes a new folder for each side, and the side that runs first
// alternates, so that neither gains from the other's growth of the vault. Counters: the milliseconds of each side
// per run, the ratio model/object layer, and the microseconds per document of each side (whose growth from 1,000
// to 10,000 documents in one folder shows whether a folder's size costs each new document).
#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <Com/VariantValue.h>

#include <benchmark/benchmark.h>

#include <chrono>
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
  }
}

// The object layer's way: the same objects, names, links and values, set directly.
void ByObjectLayer(DocumentBenchVault& vault, IKSObject* folder, int documents) {
  for (int d = 0; d < documents; ++d) {
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault.Internal()->CreateObject(vault.DocumentClass(), 1, &object), "create object");
    DocumentBenchVault::Check(object->PutDisplayName(BStr(Name(d).c_str())), "name");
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

template <class Work>
double Milliseconds(DocumentBenchVault& vault, const std::u16string& folderName, int documents, Work work) {
  ComPtr<IKSObject> folder = vault.NewFolderObject(folderName);
  vault.Commit();
  const auto start = Clock::now();
  work(vault, folder.Get(), documents);
  vault.Commit();
  const auto end = Clock::now();
  folder.Reset();
  vault.Continue();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_CreateDocuments(benchmark::State& state) {
  DocumentBenchVault& vault = ModelBenchVault();
  const int documents = static_cast<int>(state.range(0));
  double model = 0, objects = 0;
  int run = 0;
  for (auto _ : state) {
    const std::u16string tag = Number(documents) + u"-" + Number(run);
    double m = 0, o = 0;
    if (run % 2 == 0) {
      m = Milliseconds(vault, u"Model " + tag, documents, ByModel);
      o = Milliseconds(vault, u"Objects " + tag, documents, ByObjectLayer);
    } else {
      o = Milliseconds(vault, u"Objects " + tag, documents, ByObjectLayer);
      m = Milliseconds(vault, u"Model " + tag, documents, ByModel);
    }
    state.SetIterationTime(m / 1000.0);
    model += m;
    objects += o;
    ++run;
  }
  state.counters["model_ms"] = model / run;
  state.counters["objects_ms"] = objects / run;
  state.counters["ratio"] = model / objects;
  state.counters["model_us_per_doc"] = 1000.0 * model / run / documents;
  state.counters["objects_us_per_doc"] = 1000.0 * objects / run / documents;
}

}  // namespace

void RegisterDocumentCreationBenchmarks(const std::vector<int>& sizes) {
  for (int documents : sizes) {
    benchmark::RegisterBenchmark("BM_CreateDocuments", BM_CreateDocuments)
        ->Arg(documents)
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}
