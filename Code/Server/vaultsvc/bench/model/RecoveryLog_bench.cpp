// The recovery log of a vault of N documents with content (100 folders under one folder of the root folder, the
// documents spread over them), written by the repository into the data store's folder for logs, against listing
// the same documents: the same walk over the vault's folders reading each document's name, without opening its
// stream or writing anything. Both run on the same section after the documents are committed. Counters: the
// milliseconds of each side, their ratio (log/list), the microseconds per document of the log, and the commands
// the log holds (every document of the vault with content).
#include "DocumentBenchVault.h"
#include "edm/KsLinkedIds.h"
#include "KsProductRoot.h"
#include "ModelBenchmarks.h"

#include <Base/Utf.h>
#include <Com/StdStream.h>
#include <Registry/Registry.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFolders = 100;
constexpr LONG kWriteMode = 2;

std::u16string Number(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

void ConfigureLogFolder(const std::string& folder) {
  std::filesystem::create_directories(folder);
  HKEY key = nullptr;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main";
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("data store key");
  }
  const std::u16string text = Utf8ToWide(folder);
  RegSetValueExW(key, u"RecoveryLogFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// N documents with a small content each, under "Recovery <N>" in folders of their own; committed.
void MakeDocuments(DocumentBenchVault& vault, int documents) {
  ComPtr<IKSObject> top = vault.NewFolderObject(u"Recovery " + Number(documents));
  ComPtr<IKSClass> cls;
  ComPtr<IKSMetaStore> metaStore;
  DocumentBenchVault::Check(vault.Section()->get_MetaStore(&metaStore), "meta store");
  DocumentBenchVault::Check(metaStore->GetClass(BStr(u"KSDocument"), &cls), "class");
  ComPtr<IDispatch> storage;
  DocumentBenchVault::Check(cls->GetStorage(BStr(u"CONT"), &storage), "storage");
  ComPtr<IKSClass> folderClass;
  DocumentBenchVault::Check(metaStore->GetClass(BStr(u"KSFolder"), &folderClass), "folder class");
  const int perFolder = documents / kFolders > 0 ? documents / kFolders : 1;
  ComPtr<IKSObject> folder;
  for (int d = 0; d < documents; ++d) {
    if (d % perFolder == 0) {
      folder.Reset();
      DocumentBenchVault::Check(vault.Section()->CreateObject(folderClass.Get(), 0, &folder), "folder");
      DocumentBenchVault::Check(folder->PutDisplayName(BStr((u"Folder " + Number(d)).c_str())), "folder name");
      DocumentBenchVault::Check(top->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 1), "filing");
    }
    ComPtr<IKSObject> object;
    DocumentBenchVault::Check(vault.Internal()->CreateObject(vault.DocumentClass(), 1, &object), "document");
    DocumentBenchVault::Check(object->PutDisplayName(BStr((u"Drawing " + Number(d) + u" & 100%").c_str())), "name");
    DocumentBenchVault::Check(folder->AddRelation(nullptr, object.Get(), kKsDocumentContainmentLink, 1), "filing");
    ComPtr<IInternalKSObject> internal;
    DocumentBenchVault::Check(object->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(&internal)), "i");
    ComPtr<IUnknown> opened;
    DocumentBenchVault::Check(internal->OpenStorageStream(1, storage.Get(), kWriteMode, IID_IStream, &opened),
                              "stream");
    ComPtr<IStream> stream;
    DocumentBenchVault::Check(opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), "IStream");
    const std::string content = "content of document " + std::to_string(d);
    ULONG written = 0;
    DocumentBenchVault::Check(stream->Write(content.data(), static_cast<ULONG>(content.size()), &written), "write");
  }
  vault.Commit();
  vault.Continue();
}

// The listing: every document's name, by the same walk over the folders.
long ListDocuments(IKSSection* section, IKSObject* folder) {
  CKSError error;
  long count = 0;
  std::vector<GUID> ids;
  DocumentBenchVault::Check(edm::KsLinkedIds(error, folder, kKsDocumentContainmentLink, false, &ids), "documents");
  for (const GUID& id : ids) {
    ComPtr<IKSObject> document;
    DocumentBenchVault::Check(section->OpenObject(id, &document), "open document");
    BStr name;
    DocumentBenchVault::Check(document->GetDisplayName(&name), "document name");
    if (name.Length()) ++count;
  }
  ids.clear();
  DocumentBenchVault::Check(edm::KsLinkedIds(error, folder, kKsFolderContainmentLink, false, &ids), "folders");
  for (const GUID& id : ids) {
    ComPtr<IKSObject> child;
    DocumentBenchVault::Check(section->OpenObject(id, &child), "open folder");
    BStr name;
    DocumentBenchVault::Check(child->GetDisplayName(&name), "folder name");
    count += ListDocuments(section, child.Get());
  }
  return count;
}

void BM_RecoveryLog(benchmark::State& state) {
  DocumentBenchVault& vault = ModelBenchVault();
  const int documents = static_cast<int>(state.range(0));
  const std::string logs = vault.Root() + "/recovery-logs";
  ConfigureLogFolder(logs);
  MakeDocuments(vault, documents);
  double logTotal = 0, listTotal = 0;
  CKSDocumentRepository::RecoveryLogOutcome outcome;
  long listed = 0;
  int run = 0;
  for (auto _ : state) {
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    DocumentBenchVault::Check(repository->InitializeSection(vault.Section()), "repository");
    auto start = Clock::now();
    DocumentBenchVault::Check(repository->WriteRecoveryLog(BStr(u"bench.bat").Get(), false, false, &outcome), "log");
    const double logMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ComPtr<IKSObject> root, rootFolder;
    DocumentBenchVault::Check(vault.Section()->get_RootObject(&root), "root");
    DocumentBenchVault::Check(root->GetUniqueChild(kKsRootFolderLink, &rootFolder), "root folder");
    start = Clock::now();
    listed = ListDocuments(vault.Section(), rootFolder.Get());
    const double listMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    logTotal += logMs;
    listTotal += listMs;
    state.SetIterationTime(logMs / 1000.0);
    ++run;
  }
  if (outcome.written < documents) throw std::runtime_error("the log holds fewer documents than were made");
  state.counters["log_ms"] = logTotal / run;
  state.counters["list_ms"] = listTotal / run;
  state.counters["ratio"] = logTotal / listTotal;
  state.counters["log_us_per_doc"] = 1000.0 * logTotal / run / outcome.written;
  state.counters["commands"] = outcome.written;
  state.counters["listed"] = static_cast<double>(listed);
}

}  // namespace

void RegisterRecoveryLogBenchmarks(int documents, int runs) {
  benchmark::RegisterBenchmark("BM_RecoveryLog", BM_RecoveryLog)
      ->Arg(documents)
      ->Iterations(runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
