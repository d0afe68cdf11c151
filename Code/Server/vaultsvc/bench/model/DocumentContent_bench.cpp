// Importing content: N documents made in a new folder, each with K KB written through its content stream in
// chunks of 64 KB (as a client streams a file), against writing the same bytes to N new files in a folder of the
// same disk with the file system. Durability is the same on both sides: the section commits after every C
// documents (the argument), and the files of those C documents (and their folder's entries) are synced with fsync
// at the same points. Reading back: every document's content read through its stream in a new section, against
// reading the files; both from a warm page cache. Counters: the milliseconds of each side per run, the ratio
// model/file system, each side's MB/s, and the part of the model's time spent in the content streams alone
// (opening the content storage's stream and writing or reading it) with its ratio to the files.
#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr LONG kRead = 0;
constexpr LONG kWrite = 2;
constexpr size_t kChunk = 65536;

void Check(HRESULT hr, const char* what) { DocumentBenchVault::Check(hr, what); }
void CheckSys(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed: " + std::strerror(errno));
}

// The content of file `seed`: a pattern that differs between files, so that neither side can share pages.
Bytes Pattern(size_t size, unsigned seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 4093) & 0xFF);
  return bytes;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Content {
  std::vector<Bytes> files;
  size_t total = 0;
};

const Content& ContentOf(int files, int kilobytes) {
  static Content content;
  if (content.files.empty()) {
    for (int i = 0; i < files; ++i) content.files.push_back(Pattern(static_cast<size_t>(kilobytes) * 1024, i + 1));
    content.total = static_cast<size_t>(files) * kilobytes * 1024;
  }
  return content;
}

// ---- The model's side

ComPtr<IKSDocument> Open(DocumentBenchVault& vault, const GUID& id) {
  ComPtr<IKSObject> object;
  Check(vault.Section()->OpenObject(id, &object), "open document");
  ComPtr<IDispatch> wrapper;
  Check(object->GetTypedObject(&wrapper), "document wrapper");
  ComPtr<IKSDocument> document;
  Check(wrapper->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document)), "document");
  return document;
}

void WriteContent(IKSDocument* document, const Bytes& bytes) {
  ComPtr<IUnknown> storage, stream;
  Check(document->get_ContentStorage(&storage), "content storage");
  Check(document->GetStream(storage.Get(), kWrite, &stream), "write stream");
  ComPtr<IStream> typed;
  Check(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)), "stream");
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    const ULONG chunk = static_cast<ULONG>(std::min(kChunk, bytes.size() - at));
    ULONG written = 0;
    Check(typed->Write(bytes.data() + at, chunk, &written), "write");
    if (written != chunk) throw std::runtime_error("short write");
  }
}

size_t ReadContent(IKSDocument* document) {
  ComPtr<IUnknown> storage, stream;
  Check(document->get_ContentStorage(&storage), "content storage");
  Check(document->GetStream(storage.Get(), kRead, &stream), "read stream");
  ComPtr<IStream> typed;
  Check(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)), "stream");
  static unsigned char chunk[kChunk];
  size_t total = 0;
  for (;;) {
    ULONG read = 0;
    Check(typed->Read(chunk, sizeof chunk, &read), "read");
    if (read == 0) break;
    total += read;
  }
  return total;
}

// Imports every file as a new document of the folder, committing after every `commitEvery` documents (the
// section ends, the store commits, and the next documents are made in a new section, as each unit of a client's
// work is); the IDs of the documents made are returned, the time of the whole import in ms and the part spent in
// the content streams added to streamMs.
std::vector<GUID> ImportByModel(DocumentBenchVault& vault, const Content& content, int commitEvery,
                                const std::u16string& folderName, double* ms, double* streamMs = nullptr) {
  GUID folderId{};
  Check(vault.NewFolderObject(folderName)->GetID(&folderId), "folder id");
  vault.Continue();
  std::vector<GUID> ids;
  const auto start = Clock::now();
  ComPtr<IKSFolder> folder;
  int pending = 0;
  for (const Bytes& bytes : content.files) {
    if (!folder) {
      ComPtr<IKSObject> folderObject;
      Check(vault.Section()->OpenObject(folderId, &folderObject), "open folder");
      folder = DocumentBenchVault::ModelFolder(folderObject.Get());
    }
    ComPtr<IKSDocument> document;
    Check(folder->NewDocument(vault.DocumentType(), nullptr, &document), "new document");
    // Named after its file, as an import names it (the type's name, which the folder gives, is free again).
    const std::string name = "file" + std::to_string(ids.size());
    Check(document->put_DisplayName(BStr(std::u16string(name.begin(), name.end()).c_str())), "name");
    const auto writing = Clock::now();
    WriteContent(document.Get(), bytes);
    if (streamMs) *streamMs += Since(writing);
    GUID id{};
    Check(DocumentBenchVault::PersistentOf(document.Get())->GetID(&id), "id");
    ids.push_back(id);
    const bool last = ids.size() == content.files.size();
    if (++pending == commitEvery || last) {
      document.Reset();
      folder.Reset();
      if (last) vault.Finish();
      else vault.Continue();
      pending = 0;
    }
  }
  *ms = Since(start);
  vault.Reopen();
  return ids;
}

double ReadByModel(DocumentBenchVault& vault, const std::vector<GUID>& ids, size_t expected, double* streamMs) {
  vault.Continue();  // a new section: nothing of the import is held
  const auto start = Clock::now();
  size_t total = 0;
  for (const GUID& id : ids) {
    ComPtr<IKSDocument> document = Open(vault, id);
    const auto reading = Clock::now();
    total += ReadContent(document.Get());
    *streamMs += Since(reading);
  }
  const double ms = Since(start);
  if (total != expected) throw std::runtime_error("the model read back another size");
  return ms;
}

// ---- The file system's side

std::string NewDirectory(DocumentBenchVault& vault, const std::string& name) {
  const std::string path = vault.Root() + "/" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

void Sync(std::vector<int>& open, int directory) {
  for (int fd : open) {
    CheckSys(fsync(fd) == 0, "fsync");
    close(fd);
  }
  open.clear();
  CheckSys(fsync(directory) == 0, "fsync of the folder");
}

double ImportByFiles(const Content& content, int commitEvery, const std::string& directory) {
  const auto start = Clock::now();
  const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  CheckSys(folder >= 0, "open of the folder");
  std::vector<int> pending;
  int index = 0;
  for (const Bytes& bytes : content.files) {
    const std::string path = directory + "/file" + std::to_string(index++);
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    CheckSys(fd >= 0, "create");
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
      const size_t chunk = std::min(kChunk, bytes.size() - at);
      CheckSys(write(fd, bytes.data() + at, chunk) == static_cast<ssize_t>(chunk), "write");
    }
    pending.push_back(fd);
    if (static_cast<int>(pending.size()) == commitEvery) Sync(pending, folder);
  }
  if (!pending.empty()) Sync(pending, folder);
  close(folder);
  return Since(start);
}

double ReadByFiles(const std::string& directory, int files, size_t expected) {
  const auto start = Clock::now();
  static unsigned char chunk[kChunk];
  size_t total = 0;
  for (int i = 0; i < files; ++i) {
    const std::string path = directory + "/file" + std::to_string(i);
    const int fd = open(path.c_str(), O_RDONLY);
    CheckSys(fd >= 0, "open");
    for (;;) {
      const ssize_t read = ::read(fd, chunk, sizeof chunk);
      CheckSys(read >= 0, "read");
      if (read == 0) break;
      total += static_cast<size_t>(read);
    }
    close(fd);
  }
  const double ms = Since(start);
  if (total != expected) throw std::runtime_error("the files read back another size");
  return ms;
}

// ---- The benchmarks

struct Totals {
  double model = 0, files = 0, stream = 0;
  int runs = 0;
  void Report(benchmark::State& state, size_t bytes) const {
    state.counters["model_ms"] = model / runs;
    state.counters["files_ms"] = files / runs;
    state.counters["ratio"] = model / files;
    state.counters["model_MB/s"] = bytes / 1e6 * runs / (model / 1000.0);
    state.counters["files_MB/s"] = bytes / 1e6 * runs / (files / 1000.0);
    if (stream > 0) {
      // The content alone: the documents' making, naming and commits (or their opening) left out.
      state.counters["model_stream_ms"] = stream / runs;
      state.counters["stream_ratio"] = stream / files;
    }
  }
};

void BM_ImportContent(benchmark::State& state, int files, int kilobytes) {
  DocumentBenchVault& vault = ModelBenchVault();
  const Content& content = ContentOf(files, kilobytes);
  const int commitEvery = static_cast<int>(state.range(0));
  Totals totals;
  for (auto _ : state) {
    const std::string tag = std::to_string(commitEvery) + "-" + std::to_string(totals.runs);
    const std::u16string folderName = u"Import " + std::u16string(tag.begin(), tag.end());
    const std::string directory = NewDirectory(vault, "import-" + tag);
    double model = 0, plain = 0;
    if (totals.runs % 2 == 0) {
      ImportByModel(vault, content, commitEvery, folderName, &model, &totals.stream);
      plain = ImportByFiles(content, commitEvery, directory);
    } else {
      plain = ImportByFiles(content, commitEvery, directory);
      ImportByModel(vault, content, commitEvery, folderName, &model, &totals.stream);
    }
    std::filesystem::remove_all(directory);
    state.SetIterationTime(model / 1000.0);
    totals.model += model;
    totals.files += plain;
    ++totals.runs;
  }
  totals.Report(state, content.total);
}

void BM_ReadContent(benchmark::State& state, int files, int kilobytes) {
  DocumentBenchVault& vault = ModelBenchVault();
  const Content& content = ContentOf(files, kilobytes);
  double ignored = 0;
  const std::vector<GUID> ids = ImportByModel(vault, content, files, u"Read back", &ignored);
  const std::string directory = NewDirectory(vault, "read-back");
  ImportByFiles(content, files, directory);
  Totals totals;
  for (auto _ : state) {
    double model = 0, plain = 0;
    if (totals.runs % 2 == 0) {
      model = ReadByModel(vault, ids, content.total, &totals.stream);
      plain = ReadByFiles(directory, files, content.total);
    } else {
      plain = ReadByFiles(directory, files, content.total);
      model = ReadByModel(vault, ids, content.total, &totals.stream);
    }
    state.SetIterationTime(model / 1000.0);
    totals.model += model;
    totals.files += plain;
    ++totals.runs;
  }
  std::filesystem::remove_all(directory);
  totals.Report(state, content.total);
}

}  // namespace

void RegisterDocumentContentBenchmarks(int files, int kilobytes) {
  // One commit per document (each file imported on its own) and one commit for the whole import.
  benchmark::RegisterBenchmark("BM_ImportContent", BM_ImportContent, files, kilobytes)
      ->Arg(1)
      ->Arg(files)
      ->Iterations(4)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadContent", BM_ReadContent, files, kilobytes)
      ->Iterations(10)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
