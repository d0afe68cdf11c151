// The repository from a client process over the local transport, against the object layer in the process that
// holds the vault, and against the file system. A vault server is started in the foreground on a temporary state
// root; this program, as its client, makes a data store "Listing" through it (the document model's schema
// registered), a document type "Drawing" and a folder "Listing" of N documents of that type made through the
// repository (the folder's NewDocument, in the user's own context), committed once. Then:
//
//   BM_Repository_OpenClose     OpenRepository and CloseRepository (no commit) of that vault, over the transport;
//   BM_Section_OpenClose        the baseline: a section of the same data store opened, its root object read and
//                               released, over the same transport (the object layer's share of the open);
//   BM_Repository_ListFolder    the folder's documents listed through the repository over the transport: the
//                               folder's ElementsEx with three named columns, every row fetched by one GetRows;
//   BM_Repository_ImportContent a new document of the type in the root folder whose content of K kilobytes this
//                               client writes through the content stream over the transport, in chunks of C bytes
//                               made as it goes (the client never holds the whole content; by default the chunk a
//                               stream copy writes, 1 MB), committed by the
//                               repository's close; the vault server's resident size before the first import (its
//                               idle size, after one small import) and its peak during the imports are reported;
//   BM_FileSystem_WriteContent  the baseline: the same chunks written into a new file of the state root's file
//                               system as the engine makes a content (a staged file flushed to disk, renamed
//                               into its folder, the folders flushed);
//   each timed run of these two starts from the same state of the file system and of the memory (see
//   SettleBeforeContentRun), so that one does not pay for what another left; their spread shows with
//   --benchmark_repetitions=N, and --benchmark_enable_random_interleaving=true runs the two in turns, so that a
//   machine whose load changes during the run weighs on both alike;
//   BM_Section_ListFolder       the baseline, run last: the server is stopped and the same data store is opened by
//                               the object layer in this process, aggregated in the local-server object as the
//                               server holds it; the same folder's documents are listed through a section of the
//                               same user's context: the folder's containment query filled into a section table
//                               view with the same column view (built from the same names for each listing, as the
//                               repository does), every row fetched by one GetRows.
//
// Each listing checks that it fetched N rows, and the baseline as many visible columns as the repository's listing.
// Counters: rows; on the baselines x_repository (the repository's time per call over the baseline's, when the
// repository's benchmark ran in the same run; for the import, the median of its repetitions); on the import
// server_idle_MB, server_peak_MB and peak_above_idle_MB.
// Run as root, the program runs as a test account (see main).
//
//   vaultsvc_repository_bench [--documents=N] [--kilobytes=K] [--chunk=C] [benchmark flags]
//                             (10000 documents, 1 GB, 1 MB chunks)
#include "CKSLocalServer.h"
#include "columns/KsColumnsTableView.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"

#include <CKSError.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Com/Streams.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/ProcessMemory.h>
#include <TestSupport/TestAccountIds.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char16_t kStore[] = u"Listing";  // the data store of the benchmark's vault
constexpr char16_t kVaultSchema[] = u"{C4800780-716F-11D1-B47B-000000000000}";
constexpr LONG kSchemaVersion = 180;
constexpr LONG kDocumentsOnly = 1;
constexpr LONG kReadOnlyView = 1;
constexpr LONG kNoSort = -1;
constexpr auto kServerBound = std::chrono::seconds(60);
// The columns of both listings.
const char16_t* const kColumns[] = {u"CommonPropertySet._DISPLAYNAME", u"CommonPropertySet._INTERNALNAME",
                                    u"KSDocumentPropertySet._ISHYBRID"};
constexpr LONG kColumnCount = 3;
constexpr LONG kWriteContent = 2;          // the mode of a content stream opened for writing
size_t chunkBytes = kCvStreamCopyChunk;  // what the client writes at a time, on both sides of the import

int documentCount = 10000;
long long contentKilobytes = 1024 * 1024;
std::string statePath;  // the temporary state root, where the file system's baseline writes its files
BStr documentTypeId;    // the ID text of the vault's document type
// Per import, of each run measured, with the run's iteration count: the library's probing runs (fewer
// iterations) are not among the repetitions it reports.
std::vector<std::pair<benchmark::IterationCount, double>> importSeconds;
int importedDocuments = 0;  // the imports so far: the next one's name is unique (a run is repeated as it grows)
std::u16string folderId;  // the listed folder's ID text
double repositoryOpenSeconds = 0, repositoryListSeconds = 0;  // per call, when measured

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw std::runtime_error(std::string(what) + " failed: " + code);
  }
}

template <class T>
ComPtr<T> As(IUnknown* from, REFIID iid, const char* what) {
  ComPtr<T> to;
  Check(from ? from->QueryInterface(iid, reinterpret_cast<void**>(&to)) : E_POINTER, what);
  return to;
}

// Runs arguments[0] with the arguments; it ends when this process ends, however that happens, so that no server
// outlives a benchmark that failed or was killed.
pid_t Spawn(std::vector<std::string> arguments, int outputFd = -1) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (outputFd >= 0) dup2(outputFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The vault server in the foreground, its log read until it has started; stopped in order (SIGTERM, its log read
// to its end within a bound, then ended if it still runs).
class Server {
 public:
  explicit Server(const std::string& folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = Spawn({VAULTSVC_PROGRAM, "-foreground", "-apartments", "2", "-datastore", "Main", "-datafolder", folder},
                 out[1]);
    close(out[1]);
    output_ = out[0];
    started_ = ReadUntil(Clock::now() + kServerBound, "has started");
  }
  ~Server() {
    Stop();
    if (output_ >= 0) close(output_);
  }
  bool Started() const { return started_; }
  const std::string& Log() const { return log_; }
  pid_t Pid() const { return pid_; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    ReadUntil(Clock::now() + kServerBound, nullptr);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  bool ReadUntil(Clock::time_point deadline, const char* text) {
    char buffer[4096];
    while (output_ >= 0) {
      if (text && log_.find(text) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      log_.append(buffer, static_cast<size_t>(got));
    }
    return false;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string log_;
  bool started_ = false;
};

Server* server = nullptr;

ComPtr<DKSServer> RemoteServer() {
  ComPtr<DKSServer> remote;
  Check(CoCreateInstance(CLSID_KSLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                         reinterpret_cast<void**>(&remote)),
        "server");
  return remote;
}

ComPtr<DKSDataStore> RemoteStore() {
  ComPtr<IDispatch> found;
  Check(RemoteServer()->GetDataStore(BStr(kStore).Get(), &found), "data store");
  return As<DKSDataStore>(found.Get(), IID_DKSDataStore, "data store face");
}

ComPtr<DKSSection> OpenRemoteSection(DKSDataStore* store) {
  ComPtr<IDispatch> opened;
  Check(store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened), "section");
  return As<DKSSection>(opened.Get(), IID_DKSSection, "section face");
}

// The data store made through the server under folder, as a client makes one; of the behaviours registered for a
// new store only the document model's registration is kept (the others are a client's own, not installed here).
void MakeDataStore(const std::string& folder) {
  Check(RemoteServer()->CreateDataStore(BStr(kStore).Get(), BStr(Utf8ToWide(folder + "/streams")).Get(),
                                        BStr(Utf8ToWide(folder + "/data")).Get(), BStr(u"").Get()),
        "new data store");
  HKEY behaviours = nullptr;
  const std::u16string path =
      std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + kStore + u"\\RegisterBehaviors";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &behaviours) != ERROR_SUCCESS) {
    throw std::runtime_error("no behaviours of the new data store");
  }
  RegDeleteValueW(behaviours, u"Frontcue.Register");
  RegCloseKey(behaviours);
}

// The vault's schema version stamped, its schema registered (the meta store made) and a document type "Drawing"
// of the document class, committed; the type's ID text.
BStr SeedVault() {
  ComPtr<DKSDataStore> store = RemoteStore();
  Check(store->SetDataVersion(BStr(kVaultSchema).Get(), kSchemaVersion), "schema version");
  ComPtr<DKSSection> section = OpenRemoteSection(store.Get());
  ComPtr<IDispatch> metaFace, classFace, typeFace;
  Check(section->get_MetaStore(&metaFace), "meta store");
  ComPtr<IKSMetaStore> metaStore = As<IKSMetaStore>(metaFace.Get(), IID_IKSMetaStore, "meta store face");
  ComPtr<IKSClass> typeClass, documentClass;
  Check(metaStore->GetClass(BStr(u"KSDocumentType").Get(), &typeClass), "type class");
  Check(metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass), "document class");
  BStr documentClassId, typeId;
  Check(documentClass->get_ID(&documentClassId), "document class id");
  Check(section->OpenObject(documentClassId.Get(), &classFace), "document class object");
  ComPtr<DKSObject> classObject = As<DKSObject>(classFace.Get(), IID_DKSObject, "class face");
  Check(section->CreateObject(typeClass.Get(), VARIANT_FALSE, &typeFace), "type");
  ComPtr<DKSObject> type = As<DKSObject>(typeFace.Get(), IID_DKSObject, "type face");
  Check(type->PutDisplayName(BStr(u"Drawing").Get()), "type name");
  Check(type->AddRelation(nullptr, classObject.Get(), BStr(u"{C4800981-716F-11D1-B47B-000000000000}").Get(),
                          VARIANT_TRUE),
        "type class link");
  Check(type->GetIDText(&typeId), "type id");
  Check(section->Commit(), "commit");
  return typeId;
}

ComPtr<IKSDocumentRepository31> NewRepository() {
  ComPtr<IKSDocumentRepository31> repository;
  Check(CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                         reinterpret_cast<void**>(&repository)),
        "repository");
  return repository;
}

void Open(IKSDocumentRepository31* repository) {
  // In the user's own context, where documents are made.
  Check(repository->OpenRepository(BStr(kStore).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_TRUE, nullptr, 2,
                                   nullptr),
        "open");
}

ComPtr<IKSFolder> RootFolder(IKSDocumentRepository31* repository) {
  ComPtr<IDispatch> root;
  Check(repository->get_Root(&root), "root");
  return As<IKSFolder>(root.Get(), IID_IKSFolder, "root face");
}

// The vault's document type, through the open repository's environment.
ComPtr<IDispatch> DocumentType(IKSDocumentRepository31* repository) {
  ComPtr<IDispatch> environmentFace, type;
  Check(repository->get_Environment(&environmentFace), "environment");
  ComPtr<IKSEDMEnvironment16> environment =
      As<IKSEDMEnvironment16>(environmentFace.Get(), IID_IKSEDMEnvironment16, "environment face");
  Check(environment->GetDocumentTypeByID(documentTypeId.Get(), &type), "document type");
  return type;
}

// The folder "Listing" under the root with documentCount documents of the type, made through the repository and
// committed by its close; remembers the folder's ID.
void FillVault() {
  ComPtr<IKSDocumentRepository31> repository = NewRepository();
  Open(repository.Get());
  {
    ComPtr<IKSFolder> root = RootFolder(repository.Get());
    ComPtr<IDispatch> type = DocumentType(repository.Get());
    ComPtr<IKSFolder> folder;
    Check(root->NewFolderWithName(BStr(u"Listing").Get(), &folder), "folder");
    BStr id;
    Check(folder->get_ID(&id), "folder id");
    folderId = id.View();
    for (int i = 0; i < documentCount; ++i) {
      ComPtr<IKSDocument> document;
      Check(folder->NewDocument(type.Get(), nullptr, &document), "document");
    }
  }
  Check(repository->CloseRepository(VARIANT_TRUE), "commit");
}

// Hands write each chunk of a content of bytes in turn: one pattern of bytes, each chunk stamped with its index so
// that no two chunks are alike. Both sides of the import write the same bytes, and neither holds more than a chunk.
template <class Write>
void ForEachChunk(long long bytes, Write&& write) {
  static std::vector<char> chunk = [] {
    std::vector<char> pattern(chunkBytes);
    unsigned value = 1;
    for (char& c : pattern) {
      value = value * 1103515245u + 12345u;
      c = static_cast<char>(value >> 16);
    }
    return pattern;
  }();
  for (long long done = 0, index = 0; done < bytes; done += chunkBytes, ++index) {
    std::memcpy(chunk.data(), &index, sizeof index);
    write(chunk.data(), static_cast<size_t>(std::min<long long>(chunkBytes, bytes - done)));
  }
}

// A new document of the type in the root folder, named after the imports so far, its content of bytes written
// through its content stream over the transport, chunk by chunk; committed by the repository's close.
void ImportDocument(long long bytes) {
  ComPtr<IKSDocumentRepository31> repository = NewRepository();
  Open(repository.Get());
  {
    ComPtr<IKSDocument> document;
    Check(RootFolder(repository.Get())->NewDocument(DocumentType(repository.Get()).Get(), nullptr, &document),
          "document");
    Check(document->put_DisplayName(BStr(u"Import " + Utf8ToWide(std::to_string(++importedDocuments))).Get()), "name");
    ComPtr<IUnknown> storage, opened;
    Check(document->get_ContentStorage(&storage), "content storage");
    Check(document->GetStream(storage.Get(), kWriteContent, &opened), "content stream");
    ComPtr<IStream> stream = As<IStream>(opened.Get(), IID_IStream, "stream face");
    ForEachChunk(bytes, [&](const char* data, size_t size) {
      ULONG written = 0;
      Check(stream->Write(data, static_cast<ULONG>(size), &written), "write");
      if (written != size) throw std::runtime_error("the content stream took part of a chunk");
    });
  }
  Check(repository->CloseRepository(VARIANT_TRUE), "commit");
}

bool SyncFolder(const std::string& folder) {
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = handle >= 0 && fsync(handle) == 0;
  if (handle >= 0) close(handle);
  return synced;
}

// A new file of bytes of the same chunks made as the engine publishes a content: written into a staging folder,
// flushed to disk, renamed to path, and two folders flushed (the engine flushes the staged file, then the folder
// that holds the content's folder and the content's folder around its rename).
void WriteFile(const std::string& staging, const std::string& path, long long bytes) {
  const std::string staged = staging + "/" + std::to_string(getpid()) + "-staged";
  const int file = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) throw std::runtime_error("cannot create " + staged);
  bool written = true;
  ForEachChunk(bytes, [&](const char* data, size_t size) {
    written = written && write(file, data, size) == static_cast<ssize_t>(size);
  });
  written = written && fsync(file) == 0;
  close(file);
  written = written && rename(staged.c_str(), path.c_str()) == 0 && SyncFolder(staging) &&
            SyncFolder(path.substr(0, path.rfind('/')));
  if (!written) throw std::runtime_error("cannot write " + path);
}

// What the memory a run freed costs the next run depends on how long ago it was freed: a virtual machine hands
// memory that stays free for a while (about 2 s) back to its host, and touching it again is slow. So each timed
// run of the import and of its baseline starts from the same state: what earlier runs left unwritten is written
// (the state root's file system synced, so no run's flush waits for another's), the large files of earlier runs
// are dropped from the page cache (the vault keeps its imports, the baseline's last file is removed), and the
// memory they held has stayed free longer than that delay. Not timed. The wait is left out for contents below
// 64 MB: their runs are many and short, and what they free costs little to touch again.
void SettleBeforeContentRun() {
  constexpr auto kFreedMemoryHandedBack = std::chrono::seconds(3);
  constexpr long long kWaitedContentKilobytes = 64 * 1024;
  const int root = open(statePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = root >= 0 && syncfs(root) == 0;
  if (root >= 0) close(root);
  if (!synced) throw std::runtime_error("cannot sync " + statePath);
  // Only files the size of a content (up to a chunk more): the engine's database, its log and the registry stay
  // cached, as they do for the baseline's runs, whatever the content's size.
  const auto contentBytes = static_cast<uintmax_t>(contentKilobytes) * 1024;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           statePath, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    const uintmax_t size = it->is_regular_file(kind) ? it->file_size(kind) : 0;
    if (size < contentBytes || size >= contentBytes + static_cast<uintmax_t>(chunkBytes)) continue;
    const int file = open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) continue;
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    close(file);
  }
  if (contentKilobytes >= kWaitedContentKilobytes) std::this_thread::sleep_for(kFreedMemoryHandedBack);
}

// The column names as a VARIANT holding an array of BSTR.
VariantValue ColumnNames() {
  SAFEARRAYBOUND bound{static_cast<ULONG>(kColumnCount), 0};
  SAFEARRAY* names = SafeArrayCreate(VT_BSTR, 1, &bound);
  for (LONG i = 0; i < kColumnCount; ++i) Check(SafeArrayPutElement(names, &i, BStr(kColumns[i]).Get()), "column");
  VariantValue list;
  list.Ptr()->vt = VT_ARRAY | VT_BSTR;
  list.Ptr()->parray = names;
  return list;
}

LONG listedColumns = 0;  // the visible columns of the repository's listing, when measured

// Every row of view fetched at once; the rows, checked to be documentCount rows of as many visible columns as the
// repository's listing shows (the view may add columns of its own to the ones named).
LONG FetchRows(IUnknown* view) {
  ComPtr<IKSTableView> table = As<IKSTableView>(view, IID_IKSTableView, "table view");
  VariantValue rows;
  Check(table->GetRows(0, -1, rows.Ptr()), "rows");
  if (!(rows.Type() & VT_ARRAY) || !rows.Get().parray) throw std::runtime_error("no rows");
  LONG lower = 0, upper = -1;
  Check(SafeArrayGetLBound(rows.Get().parray, 1, &lower), "rows bound");
  Check(SafeArrayGetUBound(rows.Get().parray, 1, &upper), "rows bound");
  const LONG count = upper - lower + 1;
  LONG columns = 0;
  Check(table->get_ColumnCount(&columns), "columns");
  if (!listedColumns) listedColumns = columns;
  if (count != documentCount || columns != listedColumns) {
    throw std::runtime_error("listed " + std::to_string(count) + " rows of " + std::to_string(columns) + " columns");
  }
  return count;
}

// Times body for each iteration by wall time, after prepare (not timed); the mean seconds per call.
template <class Body, class Prepare = void (*)()>
double Measure(benchmark::State& state, Body&& body, Prepare&& prepare = [] {}) {
  double total = 0;
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    body();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  return state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of the imports' reported runs: those with the most iterations (repetitions keep the count found).
double ImportMedian() {
  benchmark::IterationCount most = 0;
  for (const auto& [iterations, seconds] : importSeconds) most = std::max(most, iterations);
  std::vector<double> reported;
  for (const auto& [iterations, seconds] : importSeconds) {
    if (iterations == most) reported.push_back(seconds);
  }
  return Median(std::move(reported));
}

template <class Body>
void Guarded(benchmark::State& state, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_Repository_OpenClose(benchmark::State& state) {
  Guarded(state, [&] {
    ComPtr<IKSDocumentRepository31> repository = NewRepository();
    repositoryOpenSeconds = Measure(state, [&] {
      Open(repository.Get());
      Check(repository->CloseRepository(VARIANT_FALSE), "close");
    });
  });
}

void BM_Section_OpenClose(benchmark::State& state) {
  Guarded(state, [&] {
    ComPtr<DKSDataStore> store = RemoteStore();
    const double seconds = Measure(state, [&] {
      ComPtr<DKSSection> section = OpenRemoteSection(store.Get());
      ComPtr<IDispatch> root;
      Check(section->get_RootObject(&root), "root object");
    });
    if (seconds > 0 && repositoryOpenSeconds > 0) state.counters["x_repository"] = repositoryOpenSeconds / seconds;
  });
}

void BM_Repository_ListFolder(benchmark::State& state) {
  Guarded(state, [&] {
    ComPtr<IKSDocumentRepository31> repository = NewRepository();
    Open(repository.Get());
    {
      ComPtr<IDispatch> found;
      Check(repository->GetFSObject(BStr(folderId).Get(), &found), "folder");
      ComPtr<IKSFolder> folder = As<IKSFolder>(found.Get(), IID_IKSFolder, "folder face");
      const VariantValue columns = ColumnNames();
      LONG rows = 0;
      repositoryListSeconds = Measure(state, [&] {
        ComPtr<IDispatch> elements;
        Check(folder->get_ElementsEx(kDocumentsOnly, columns.Get(), 0, 0, &elements), "elements");
        rows = FetchRows(elements.Get());
      });
      state.counters["rows"] = rows;
    }
    Check(repository->CloseRepository(VARIANT_FALSE), "close");
  });
}

// The server's idle size is taken after it has served one small import (the code and the caches an import uses
// are loaded), its peak from there to the end of the last timed import.
void BM_Repository_ImportContent(benchmark::State& state) {
  Guarded(state, [&] {
    const long long bytes = contentKilobytes * 1024;
    ImportDocument(chunkBytes);
    const pid_t pid = server->Pid();
    const long idle = CvResidentKilobytes(pid);
    if (idle < 0 || !CvResetPeakResident(pid)) throw std::runtime_error("the vault server's memory cannot be read");
    importSeconds.emplace_back(state.max_iterations,
                               Measure(state, [&] { ImportDocument(bytes); }, SettleBeforeContentRun));
    const long peak = CvPeakResidentKilobytes(pid);
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["server_idle_MB"] = idle / 1024.0;
    state.counters["server_peak_MB"] = peak / 1024.0;
    state.counters["peak_above_idle_MB"] = (peak - idle) / 1024.0;
  });
}

void BM_FileSystem_WriteContent(benchmark::State& state) {
  Guarded(state, [&] {
    const long long bytes = contentKilobytes * 1024;
    const std::string staging = statePath + "/baseline-staging", folder = statePath + "/baseline";
    std::error_code made;
    std::filesystem::create_directories(staging, made);
    std::filesystem::create_directories(folder, made);
    if (!std::filesystem::is_directory(staging, made) || !std::filesystem::is_directory(folder, made)) {
      throw std::runtime_error("cannot make the baseline's folders");
    }
    const std::string path = folder + "/content";
    const double seconds = Measure(
        state, [&] { WriteFile(staging, path, bytes); },
        [&] {
          unlink(path.c_str());
          SettleBeforeContentRun();
        });
    std::filesystem::remove_all(staging);
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(bytes * state.iterations());
    if (seconds > 0 && !importSeconds.empty()) state.counters["x_repository"] = ImportMedian() / seconds;
  });
}

// The listing through a section of the object layer in this process: what the repository's folder does for
// ElementsEx, without the model's wrappers and the transport.
void BM_Section_ListFolder(benchmark::State& state) {
  Guarded(state, [&] {
    server->Stop();  // one process at a time holds the data store
    // The object layer's server as the vault server holds it: aggregated in its local-server object.
    ComPtr<IKSServer> local;
    Check(CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_IKSServer, reinterpret_cast<void**>(&local)),
          "object layer");
    ComPtr<IKSDataStore> store;
    Check(local->GetDataStore(BStr(kStore).Get(), &store), "data store");
    ComPtr<IKSSection> section;  // in the user's own context, as the repository's
    Check(store->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section), "section");
    GUID id{};
    Check(section->IdFromString(folderId.c_str(), &id), "folder id");
    ComPtr<IKSObject> folder;
    Check(section->OpenObject(id, &folder), "folder");
    VariantValue columns = ColumnNames();
    CKSError error;
    LONG rows = 0;
    const double seconds = Measure(state, [&] {
      ComPtr<IKSObjectQuery> self, documents;
      Check(folder->GetParentsQuery(&self), "folder query");
      Check(self->Navigate1(kKsDocumentContainmentLink, 0, &documents), "documents");
      ComPtr<IKSTableView> columnView;
      Check(edm::KsCreateColumnsTableView(error, section.Get(), columns.Ptr(), 0, &columnView), "column view");
      ComPtr<IUnknown> created;
      Check(section->CreateTableViewCollection(kReadOnlyView, &created), "view");
      ComPtr<IKSTableViewCollectionWrite> filling =
          As<IKSTableViewCollectionWrite>(created.Get(), IID_IKSTableViewCollectionWrite, "view filling");
      Check(filling->Fill(documents.Get(), columnView.Get(), kNoSort), "fill");
      rows = FetchRows(created.Get());
    });
    state.counters["rows"] = rows;
    if (seconds > 0 && repositoryListSeconds > 0) state.counters["x_repository"] = repositoryListSeconds / seconds;
  });
}

// Takes --documents=N, --kilobytes=K and --chunk=C out of argv.
void TakeOwnArguments(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--documents=", 12) == 0) {
      documentCount = std::max(1, std::atoi(argv[i] + 12));
    } else if (std::strncmp(argv[i], "--chunk=", 8) == 0) {
      chunkBytes = static_cast<size_t>(std::max(1LL, std::atoll(argv[i] + 8)));
    } else if (std::strncmp(argv[i], "--kilobytes=", 12) == 0) {
      contentKilobytes = std::max(1LL, std::atoll(argv[i] + 12));
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

// The directory of the state root knows the account this program runs as (a user's own context is opened only for
// a known account, and root is the system, which has none); the root is passable by every account, as an
// installation lays it out.
bool WriteAccounts(const std::string& root) {
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  const char* name = "runner";
  std::ofstream(root + "/accounts") << "user:" << name << ":" << uid << ":" << gid << ":Runner:x\ngroup:" << name << ":" << gid
                                    << ":\n";
  return chmod(root.c_str(), 0711) == 0;
}

bool RegisterVault() {
  return Wait(Spawn({VAULTSVC_REGISTRAR, VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE, VAULTSVC_USERDB_MODULE,
                     VAULTSVC_SCRIPT_MODULE})) == 0 &&
         Wait(Spawn({VAULTSVC_PROGRAM, "-RegServer"})) == 0;
}

int Run() {
  // Static, so that they are undone also when the benchmark library ends the program with exit() (as it does when
  // it cannot write its --benchmark_out): the server stopped in order, the temporary state root removed.
  static CvTempStateRoot root;
  statePath = root.path();
  if (!WriteAccounts(root.path()) || !RegisterVault()) {
    std::fprintf(stderr, "vaultsvc_repository_bench: registration failed\n");
    return 1;
  }
  static Server started(root.path() + "/Main");
  if (!started.Started()) {
    std::fprintf(stderr, "vaultsvc_repository_bench: the vault server did not start:\n%s\n", started.Log().c_str());
    return 1;
  }
  server = &started;
  try {
    const auto start = Clock::now();
    MakeDataStore(root.path() + "/Listing");
    documentTypeId = SeedVault();
    FillVault();
    std::fprintf(stderr, "vault of %d documents made in %.1f s\n", documentCount,
                 std::chrono::duration<double>(Clock::now() - start).count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vaultsvc_repository_bench: %s\n", e.what());
    return 1;
  }
  const std::string listing = "/documents:" + std::to_string(documentCount);
  const std::string content =
      "/kilobytes:" + std::to_string(contentKilobytes) + "/chunk:" + std::to_string(chunkBytes);
  using Benchmark = void (*)(benchmark::State&);
  for (auto [name, shape, function] :
       {std::tuple<const char*, const std::string&, Benchmark>{"BM_Repository_OpenClose", listing,
                                                               &BM_Repository_OpenClose},
        {"BM_Section_OpenClose", listing, &BM_Section_OpenClose},
        {"BM_Repository_ListFolder", listing, &BM_Repository_ListFolder},
        {"BM_Repository_ImportContent", content, &BM_Repository_ImportContent},
        {"BM_FileSystem_WriteContent", content, &BM_FileSystem_WriteContent},
        {"BM_Section_ListFolder", listing, &BM_Section_ListFolder}}) {
    benchmark::RegisterBenchmark((name + shape).c_str(), function)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  started.Stop();
  server = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Run as root, the whole benchmark (its server, its clients and the baseline) runs as a test account that no
  // account of the machine holds: documents are made only in a user's own context, which the system has not.
  if (getuid() == 0) {
    const uid_t id = CvTestAccountId(0);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 2;
  }
  TakeOwnArguments(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!CvRpcLoaded() || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const int status = Run();
  CoUninitialize();
  return status;
}
