#include "DataServer.h"

#include "DataServerCheck.h"
#include "DataServerConfig.h"
#include "DataServerFiles.h"
#include "DataServerImport.h"
#include "DataServerProgress.h"
#include "DataServerSchemas.h"
#include "DataServerStores.h"
#include "EngineErrorSupport.h"
#include "Library.h"
#include "LibraryAnnouncer.h"
#include "PgSchemaBackup.h"
#include "StoreRows.h"
#include "StreamBackup.h"
#include "Store.h"
#include "StoreCounters.h"
#include "StreamStaging.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <Engine/EngineServer.h>
#include <Files/Paths.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSource[] = u"Engine data server";

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

HRESULT Fail(HRESULT hr, const std::u16string& text) {
  return CvSetErrorInfo(hr, kSource, text.c_str());
}

// The moment argument of BeginTransaction / JoinTransaction: null, VT_EMPTY or VT_NULL = present time.
HRESULT ReadMoment(const VARIANT* moment, bool* given, Moment* value) {
  *given = false;
  if (!moment || moment->vt == VT_EMPTY || moment->vt == VT_NULL) return S_OK;
  VARIANT date;
  VariantInit(&date);
  if (FAILED(VariantChangeType(&date, moment, 0, VT_DATE)))
    return Fail(E_INVALIDARG, u"The moment is not a date.");
  *given = true;
  *value = date.date;
  return S_OK;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// True when both paths name one file (a backup must never replace the live database).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  return fs::weakly_canonical(a, ec1) == fs::weakly_canonical(b, ec2) && !ec1 && !ec2;
}

// A database file in folder for the backup of a database named like `database`: the file of that name, else
// the only "*.hdb" of the folder.
std::string BackupFileIn(const std::string& folder, const std::string& database) {
  std::string named = folder + "/" + FileName(database);
  if (DataServerFiles::Exists(named)) return named;
  std::string only;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".hdb") continue;
    if (!only.empty()) return named;
    only = entry.path().string();
  }
  return only.empty() ? named : only;
}

}  // namespace

class DataServer : public CvObjectRoot, public IKSDataServerMaintenance, public EngineErrorSupport {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {
        CvEntry<DataServer, IKSDataServerMaintenance>(), CvEntry<DataServer, IKSDataServerRename>(),
        CvEntry<DataServer, IKSDataServerImport>(), CvEntry<DataServer, IKSDataServer>(),
        CvEntry<DataServer, ISupportErrorInfo>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  ~DataServer() override { Unbind(); }

  HRESULT BeginTransaction(VARIANT* moment, GUID*, GUID*, LONG levelCount, GUID* levelIds, LONG,
                           IUnknown** transaction) override {
    if (!transaction) return E_POINTER;
    *transaction = nullptr;
    return CvComBoundary([&] {
      bool given = false;
      Moment at = 0;
      HRESULT hr = ReadMoment(moment, &given, &at);
      std::shared_ptr<Store> store;
      std::string root;
      if (SUCCEEDED(hr)) hr = Bound(&store, &root);
      std::unique_ptr<StoreTransaction> begun;
      if (SUCCEEDED(hr)) hr = store->Begin(given ? &at : nullptr, StoreMakePath(levelCount, levelIds), &begun);
      if (SUCCEEDED(hr)) hr = EngineWrapTransaction(std::move(begun), root, transaction);
      if (SUCCEEDED(hr)) LibraryCount(LibraryCounter::TransactionsBegun);
      return hr;
    });
  }

  HRESULT JoinTransaction(IUnknown* coordinator, VARIANT* moment, LONG levelCount, GUID* levelIds,
                          IUnknown** transaction) override {
    if (!transaction) return E_POINTER;
    *transaction = nullptr;
    return CvComBoundary([&] {
      StoreTransaction* base = coordinator ? EngineTransactionOf(coordinator) : nullptr;
      if (!base) return Fail(E_INVALIDARG, u"The coordinator is not a transaction of this engine.");
      bool given = false;
      Moment at = 0;
      HRESULT hr = ReadMoment(moment, &given, &at);
      std::unique_ptr<StoreTransaction> joined;
      if (SUCCEEDED(hr))
        hr = base->GetStore().Join(base, given ? &at : nullptr, StoreMakePath(levelCount, levelIds), &joined);
      std::string root;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        root = config_.streamRoot;
      }
      if (SUCCEEDED(hr)) hr = EngineWrapTransaction(std::move(joined), root, transaction);
      if (SUCCEEDED(hr)) LibraryCount(LibraryCounter::TransactionsBegun);
      return hr;
    });
  }

  HRESULT Open(BSTR keyPath, BSTR) override {
    return CvComBoundary([&] {
      DataServerConfig config;
      HRESULT hr = config.Load(Text(keyPath));
      const bool onServer = config.kind == DataServerConfig::Kind::Server;
      if (SUCCEEDED(hr) && !onServer && config.databasePath.empty())
        hr = Fail(KSCI_E_CANNOT_READ_REGISTRY, u"The data store names no database file.");
      std::shared_ptr<Store> store;
      if (SUCCEEDED(hr))
        hr = onServer ? DataServerSchemas::Acquire(config, &store)
                      : DataServerStores::Acquire(config.databasePath, false, &store);
      if (SUCCEEDED(hr)) hr = store->Configure(config.cacheKiB, config.logMegabytes, config.idleConnectionMilliseconds);
      if (FAILED(hr)) return hr;
      if (!config.streamRoot.empty()) StreamStaging::SweepAbandoned(config.streamRoot, *store);
      Unbind();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
        store_ = std::move(store);
        announced_ = true;
        LibraryCount(LibraryCounter::OpenDataStores);
      }
      LibraryAnnouncer::Loaded(config.keyPath, config.dllName);
      return S_OK;
    });
  }

  HRESULT GetEngineInfo(BSTR* baseFolder) override {
    if (!baseFolder) return E_POINTER;
    Dl_info info{};
    std::string folder;
    if (dladdr(reinterpret_cast<void*>(&DataServerCreate), &info) && info.dli_fname)
      folder = fs::path(info.dli_fname).parent_path().string();
    const std::u16string text = Utf8ToWide(folder);
    *baseFolder = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    return *baseFolder ? S_OK : E_OUTOFMEMORY;
  }

  // The query of a new present-time transaction's compound item service (the query keeps its transaction).
  HRESULT NewEngineQuery(LONG a, LONG b, LONG c, LONG d, IUnknown** query) override {
    if (!query) return E_POINTER;
    *query = nullptr;
    return CvComBoundary([&] {
      ComPtr<IUnknown> transaction, service;
      ComPtr<IKSServiceProvider> provider;
      ComPtr<IKSCompoundItemService> items;
      HRESULT hr = BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &transaction);
      if (SUCCEEDED(hr))
        hr = transaction->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&provider));
      if (SUCCEEDED(hr)) hr = provider->GetService(IID_IKSCompoundItemService, &service);
      if (SUCCEEDED(hr)) hr = service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items));
      if (SUCCEEDED(hr)) hr = items->CreateQuery(a, b, c, d, query);
      return hr;
    });
  }

  HRESULT Restore(BSTR keyPath, BSTR backupFolder, IKSProgress* progress) override {
    return CvComBoundary([&] {
      DataServerConfig config;
      DataServerStores::ClosedHolds closed;  // nobody of this process opens the store until the new one is in place
      HRESULT hr = Maintained(keyPath, &config, &closed);
      std::string folder;
      if (SUCCEEDED(hr) && CvResolvePath(Text(backupFolder).c_str(), &folder) != ERROR_SUCCESS)
        hr = Fail(E_INVALIDARG, u"The backup folder cannot be resolved.");
      if (FAILED(hr)) return hr;
      DataServerProgress report(progress);
      const bool onServer = config.kind == DataServerConfig::Kind::Server;
      const std::string source = onServer ? folder + "/" + PgSchemaBackup::FileName(config.schemaName)
                                          : BackupFileIn(folder, config.databasePath);
      // The backup's streams are copied beside the stream root first and go into it only once the database is
      // restored; a backup without streams leaves the root as it is.
      const std::string streams = config.streamRoot.empty() ? std::string() : StreamBackup::FolderIn(folder, source);
      // On the embedded store the copied stream files and the database's two steps are one scale, so that a restore
      // of many streams shows as it goes.
      std::string staged;
      long files = 0;
      if (!streams.empty()) {
        hr = StreamBackup::Stage(streams, config.streamRoot, &staged, onServer ? nullptr : &report, 2, &files);
      }
      if (SUCCEEDED(hr) && onServer) {
        hr = DataServerSchemas::Restore(config, folder, &report);
      } else if (SUCCEEDED(hr)) {
        if (files == 0) report.SetTotal(2);
        hr = DataServerFiles::Install(source, config.databasePath, &report, files);
        if (SUCCEEDED(hr)) hr = report.Step(files + 2);
      }
      if (SUCCEEDED(hr) && !staged.empty()) hr = StreamBackup::PutInPlace(staged, config.streamRoot);
      if (FAILED(hr)) StreamBackup::Discard(staged);
      if (SUCCEEDED(hr)) LibraryCount(LibraryCounter::Restores);
      return Counted(hr);
    });
  }

  HRESULT Close() override {
    Unbind();
    return S_OK;
  }

  HRESULT Delete(BSTR keyPath) override {
    return CvComBoundary([&] {
      DataServerConfig config;
      DataServerStores::ClosedHolds closed;
      HRESULT hr = Maintained(keyPath, &config, &closed);
      if (SUCCEEDED(hr))
        hr = config.kind == DataServerConfig::Kind::Server ? DataServerSchemas::Drop(config)
                                                            : DataServerFiles::Remove(config.databasePath);
      if (SUCCEEDED(hr) && !config.streamRoot.empty()) {
        std::error_code ec;
        fs::remove_all(config.streamRoot, ec);
        if (ec) hr = Fail(KSCI_E_FILE_ERROR, u"The stream folder cannot be removed: " + Utf8ToWide(ec.message()));
      }
      return Counted(hr);
    });
  }

  HRESULT PrepareBackup(BSTR location, IKSProgress* progress) override {
    return CvComBoundary([&] {
      std::shared_ptr<Store> store;
      std::string root, folder;
      HRESULT hr = Bound(&store, &root);
      if (SUCCEEDED(hr) && CvResolvePath(Text(location).c_str(), &folder) != ERROR_SUCCESS)
        hr = Fail(E_INVALIDARG, u"The backup location cannot be resolved.");
      if (FAILED(hr)) return Counted(hr);
      DataServerProgress report(progress);
      StreamBackup streams(root);
      std::string target;
      hr = store->IsServer() ? DumpSchema(*store, folder, streams, &report, &target)
                             : CopyDatabase(*store, folder, streams, &report, &target);
      // The database copy is no backup without the streams it names: when they cannot be copied it goes again. The
      // content files' copy, often the longer part, shows its own progress after the database's.
      if (SUCCEEDED(hr) && !root.empty()) {
        hr = streams.CopyTo(StreamBackup::FolderFor(target), &report);
        if (FAILED(hr)) DataServerFiles::Remove(target);
      }
      if (SUCCEEDED(hr)) LibraryCount(LibraryCounter::Backups);
      return Counted(hr);
    });
  }

  HRESULT CreateDatabase(BSTR keyPath) override {
    return CvComBoundary([&] {
      DataServerConfig config;
      HRESULT hr = config.Load(Text(keyPath));
      if (SUCCEEDED(hr) && config.kind == DataServerConfig::Kind::Server) return Counted(CreateOnServer(config));
      DataServerStores::ClosedHolds closed;
      if (SUCCEEDED(hr)) hr = Maintained(keyPath, &config, &closed);
      if (SUCCEEDED(hr) && DataServerFiles::Exists(config.databasePath))
        hr = Fail(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), u"The database file exists already.");
      if (SUCCEEDED(hr)) hr = DataServerFiles::MakeParent(config.databasePath);
      if (SUCCEEDED(hr) && !config.streamRoot.empty()) {
        std::error_code ec;
        fs::create_directories(config.streamRoot, ec);
        if (ec) hr = Fail(KSCI_E_FILE_ERROR, u"The stream folder cannot be created: " + Utf8ToWide(ec.message()));
      }
      std::shared_ptr<Store> store;
      if (SUCCEEDED(hr)) hr = Store::Open(config.databasePath, true, &store);
      store.reset();
      if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) DataServerFiles::Remove(config.databasePath);
      return Counted(hr);
    });
  }

  // The server kind's rename: the schema takes the new name (the registry follows). The new name is held closed
  // in *closed as well.
  static HRESULT RenameOnServer(DataServerConfig& config, const std::u16string& newName,
                                DataServerStores::ClosedHolds* closed) {
    DataServerConfig renamed = config;
    renamed.schemaName = newName;
    HRESULT hr = DataServerStores::HoldClosedToo(DataServerSchemas::Key(renamed), closed);
    return SUCCEEDED(hr) ? DataServerSchemas::Rename(config, newName) : hr;
  }

  // The server kind's take: the store takes the schema newName; the schema otherName (when given) is dropped. Both
  // must be free of this process's transactions, and are held closed in *closed as well.
  static HRESULT TakeOnServer(DataServerConfig& config, const std::u16string& newName, const std::u16string& otherName,
                              DataServerStores::ClosedHolds* closed) {
    DataServerConfig taken = config, other = config;
    taken.schemaName = newName;
    other.schemaName = otherName;
    HRESULT hr = DataServerStores::HoldClosedToo(DataServerSchemas::Key(taken), closed);
    if (SUCCEEDED(hr) && !otherName.empty()) hr = DataServerStores::HoldClosedToo(DataServerSchemas::Key(other), closed);
    return SUCCEEDED(hr) ? DataServerSchemas::Take(config, newName, otherName) : hr;
  }

  // The server kind's CreateDatabase: the stream folder, then the schema (an existing one is never reused).
  static HRESULT CreateOnServer(const DataServerConfig& config) {
    if (!config.streamRoot.empty()) {
      std::error_code ec;
      fs::create_directories(config.streamRoot, ec);
      if (ec) return Fail(KSCI_E_FILE_ERROR, u"The stream folder cannot be created: " + Utf8ToWide(ec.message()));
    }
    return DataServerSchemas::Create(config);
  }

  // The source must be a bound data server of this engine in this process; filterSet, when given, an engine
  // query whose members are the items to copy. The source root ID is implied by the copied rows.
  HRESULT Import(IUnknown* sourceServer, GUID*, IUnknown* filterSet, IKSProgress* progress, LONG flags) override {
    return CvComBoundary([&] {
      DataServer* source = From(sourceServer);
      if (!source) return Fail(E_INVALIDARG, u"The import source is not a data server of this engine.");
      DataServerImport::Side from, to;
      HRESULT hr = source->Bound(&from.store, &from.streamRoot);
      if (SUCCEEDED(hr)) hr = Bound(&to.store, &to.streamRoot);
      if (SUCCEEDED(hr) && from.store == to.store) hr = Fail(E_INVALIDARG, u"A data store cannot import itself.");
      std::optional<std::vector<GUID>> members;
      if (SUCCEEDED(hr) && filterSet) hr = Members(filterSet, &members);
      DataServerProgress report(progress);
      if (SUCCEEDED(hr)) hr = DataServerImport::Run(from, to, members, flags != 1, &report);
      return Counted(hr);
    });
  }

  HRESULT Rename(BSTR keyPath, BSTR databaseName, VARIANT_BOOL take, BSTR otherName) override {
    return CvComBoundary([&] {
      if (Text(databaseName).empty()) return Fail(E_INVALIDARG, u"The database name is empty.");
      DataServerConfig config;
      DataServerStores::ClosedHolds closed;
      HRESULT hr = Maintained(keyPath, &config, &closed);
      if (FAILED(hr)) return hr;
      if (config.kind == DataServerConfig::Kind::Server)
        return Counted(take ? TakeOnServer(config, Text(databaseName), Text(otherName), &closed)
                            : RenameOnServer(config, Text(databaseName), &closed));
      const std::u16string newText = config.SiblingDatabaseText(Text(databaseName));
      std::string newPath;
      if (CvResolvePath(newText.c_str(), &newPath) != ERROR_SUCCESS)
        return Fail(E_INVALIDARG, u"The database name cannot be resolved.");
      if (FAILED(hr = DataServerStores::HoldClosedToo(newPath, &closed))) return hr;
      return Counted(take ? TakeDatabase(config, newText, newPath, Text(otherName), &closed)
                          : MoveDatabase(config, newText, newPath));
    });
  }

  HRESULT IsOpen() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return store_ ? S_OK : S_FALSE;
  }

  HRESULT Compact() override {
    return CvComBoundary([&] {
      std::shared_ptr<Store> store;
      std::string root;
      HRESULT hr = Bound(&store, &root);
      if (FAILED(hr)) return hr;
      if (store->IsServer()) return S_OK;  // the database server reclaims its space itself
      auto lock = store->Lock();
      int rc = sqlite3_exec(store->Db(), "VACUUM", nullptr, nullptr, nullptr);
      return rc == SQLITE_OK ? S_OK : Counted(store->SqlError(rc, "compact"));
    });
  }

  HRESULT Check(BSTR keyPath, LONG, VARIANT_BOOL checkOnly, IKSProgress* progress) override {
    return CvComBoundary([&] {
      DataServerConfig config;
      // The store checked and mended is this call's own: nobody of this process opens it meanwhile.
      DataServerStores::ClosedHolds closed;
      HRESULT hr = Maintained(keyPath, &config, &closed);
      DataServerProgress report(progress);
      report.SetTotal(2);
      report.PlanSteps(DataServerCheck::InspectSteps(config.streamRoot));
      std::shared_ptr<Store> store;
      if (SUCCEEDED(hr)) hr = report.Step(0);
      if (SUCCEEDED(hr))
        hr = config.kind == DataServerConfig::Kind::Server ? DataServerSchemas::Open(config, &store)
                                                            : Store::Open(config.databasePath, false, &store);
      std::vector<std::string> problems;
      HRESULT found = S_OK;
      if (SUCCEEDED(hr)) hr = found = DataServerCheck::Inspect(*store, config.streamRoot, &problems, &report);
      if (SUCCEEDED(hr)) hr = report.Step(1);
      if (SUCCEEDED(hr) && found == S_FALSE && !checkOnly) {
        report.AddSteps(1);
        report.BeginStep(DataServerCheck::kRepairStep);
        hr = found = Mend(*store, config.streamRoot, &problems);
      }
      if (SUCCEEDED(hr)) hr = report.Step(2);
      if (SUCCEEDED(hr)) hr = found;
      // What is left unsound, with its count, for the caller that reports the check (S_FALSE stays the result).
      if (hr == S_FALSE) Fail(KSCI_E_INVALID_RECORD, DataServerCheck::Describe(problems));
      LibraryCount(LibraryCounter::Checks);
      return Counted(hr);
    });
  }

  HRESULT SetSnapshot(BSTR text, VARIANT_BOOL allow) override {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshotText_ = Text(text);
    snapshotAllowed_ = allow != 0;
    return S_OK;
  }

 private:
  // Loads the key for a maintenance operation, releases this object's own binding to its database and holds the
  // database closed in this process's table of open stores while *closed lives (KSCI_E_DB_LOCKED when it is still
  // open, or held, in this process): from the check to the operation's end nobody of this process opens it, and so
  // nobody meets it half replaced, dropped or renamed.
  HRESULT Maintained(BSTR keyPath, DataServerConfig* config, DataServerStores::ClosedHolds* closed) {
    HRESULT hr = config->Load(Text(keyPath));
    const bool onServer = config->kind == DataServerConfig::Kind::Server;
    if (SUCCEEDED(hr) && !onServer && config->databasePath.empty())
      hr = Fail(KSCI_E_CANNOT_READ_REGISTRY, u"The data store names no database file.");
    if (FAILED(hr)) return hr;
    const std::string key = onServer ? DataServerSchemas::Key(*config) : config->databasePath;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (store_ && (store_->IsServer() ? DataServerSchemas::KeyOf(*store_) : store_->Path()) == key) ReleaseLocked();
    }
    return DataServerStores::HoldClosedToo(key, closed);
  }

  HRESULT Bound(std::shared_ptr<Store>* store, std::string* root) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!store_) return Fail(E_UNEXPECTED, u"The data server is not bound to a data store (call Open first).");
    *store = store_;
    *root = config_.streamRoot;
    return S_OK;
  }

  static DataServer* From(IUnknown* object) {
    ComPtr<IKSDataServer> server;
    if (!object || FAILED(object->QueryInterface(IID_IKSDataServer, reinterpret_cast<void**>(&server)))) return nullptr;
    return dynamic_cast<DataServer*>(server.Get());
  }

  static HRESULT Members(IUnknown* filterSet, std::optional<std::vector<GUID>>* out) {
    ComPtr<IKSEngineQuery> query;
    if (FAILED(filterSet->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&query))))
      return Fail(E_INVALIDARG, u"The import filter is not an engine query.");
    ULONG count = 0;
    HRESULT hr = query->Count(&count);
    out->emplace();
    for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      GUID id{};
      hr = query->GetAt(i, &id);
      if (SUCCEEDED(hr)) (*out)->push_back(id);
    }
    return hr;
  }

  // Repairs what the check found and checks again; S_FALSE when problems remain (a lost content file cannot be
  // mended here).
  static HRESULT Mend(Store& store, const std::string& streamRoot, std::vector<std::string>* problems) {
    HRESULT hr = store.Mend();
    if (FAILED(hr)) return hr;
    problems->clear();
    return DataServerCheck::Inspect(store, streamRoot, problems);
  }

  HRESULT MoveDatabase(DataServerConfig& config, const std::u16string& newText, const std::string& newPath) {
    HRESULT hr = DataServerFiles::Move(config.databasePath, newPath);
    if (SUCCEEDED(hr)) hr = config.SetDatabaseText(newText);
    return hr;
  }

  HRESULT TakeDatabase(DataServerConfig& config, const std::u16string& newText, const std::string& newPath,
                       const std::u16string& otherName, DataServerStores::ClosedHolds* closed) {
    HRESULT hr = S_OK;
    {
      std::shared_ptr<Store> probe;  // the database taken must be one of this engine
      hr = Store::Open(newPath, false, &probe);
    }
    if (SUCCEEDED(hr)) hr = config.SetDatabaseText(newText);
    if (SUCCEEDED(hr) && !otherName.empty()) {
      std::string otherPath;
      if (CvResolvePath(config.SiblingDatabaseText(otherName).c_str(), &otherPath) != ERROR_SUCCESS)
        return Fail(E_INVALIDARG, u"The replaced database's name cannot be resolved.");
      if (otherPath != newPath && SUCCEEDED(hr = DataServerStores::HoldClosedToo(otherPath, closed)))
        hr = DataServerFiles::Remove(otherPath);
    }
    return hr;
  }

  // Releases the binding; the library announced at Open is reported unloaded (outside the lock).
  void Unbind() {
    std::u16string keyPath, library;
    bool announced = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ReleaseLocked();
      std::swap(announced, announced_);
      keyPath = config_.keyPath;
      library = config_.dllName;
    }
    if (announced) LibraryAnnouncer::Unloaded(keyPath, library);
  }
  void ReleaseLocked() {
    if (store_) LibraryUncount(LibraryCounter::OpenDataStores);
    store_.reset();
  }
  // The server kind's backup into folder (its archive's path into *target). The dump takes its own snapshot, at a
  // moment this process does not learn: the commits are held over the whole dump, so that the streams frozen at
  // its start are those of the state it dumps.
  HRESULT DumpSchema(Store& store, const std::string& folder, StreamBackup& streams, DataServerProgress* report,
                     std::string* target) {
    DataServerConfig config;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      config = config_;
    }
    *target = folder + "/" + PgSchemaBackup::FileName(config.schemaName);
    return CountedBackup(store, *target, [&] {
      auto commits = store.Lock();
      const HRESULT frozen = streams.HasRoot() ? FreezeStreams(store, streams) : S_OK;
      return SUCCEEDED(frozen) ? DataServerSchemas::Backup(config, folder, report) : frozen;
    });
  }

  // The embedded kind's backup: a copy of the database file in folder (*target), the streams frozen as its
  // snapshot is taken.
  static HRESULT CopyDatabase(Store& store, const std::string& folder, StreamBackup& streams,
                              DataServerProgress* report, std::string* target) {
    *target = folder + "/" + FileName(store.Path());
    if (SameFile(*target, store.Path()))
      return Fail(E_INVALIDARG, u"The backup location is the database's own folder.");
    std::function<HRESULT()> held;
    if (streams.HasRoot()) held = [&] { return FreezeStreams(store, streams); };
    return CountedBackup(store, *target, [&] { return DataServerFiles::Backup(store, *target, report, held); });
  }

  // Under the commit hold: the committed streams with the file steps still pending (StreamBackup::Freeze).
  static HRESULT FreezeStreams(Store& store, StreamBackup& streams) {
    std::vector<StoreRows::RecordedStep> recorded;
    HRESULT hr = store.Rows().ListSteps(&recorded);
    std::vector<StoreFileStep> pending;
    for (const StoreRows::RecordedStep& r : recorded) pending.push_back(r.step);
    return SUCCEEDED(hr) ? streams.Freeze(pending) : hr;
  }

  // A backup into file, in the store's counters: a write in flight while it runs, its KiB once written.
  static HRESULT CountedBackup(Store& store, const std::string& file, const std::function<HRESULT()>& run) {
    store.Counters().Add(StoreCounters::Snapshot, 1);
    const HRESULT hr = run();
    store.Counters().Add(StoreCounters::Snapshot, -1);
    std::error_code ec;
    const uintmax_t bytes = SUCCEEDED(hr) ? fs::file_size(file, ec) : 0;
    if (!ec) store.Counters().Add(StoreCounters::SnapshotKBytes, static_cast<LONGLONG>((bytes + 1023) / 1024));
    return hr;
  }
  static HRESULT Counted(HRESULT hr) {
    if (FAILED(hr)) LibraryCount(LibraryCounter::Failures);
    return hr;
  }

  std::mutex mutex_;
  DataServerConfig config_;       // guarded by mutex_
  std::shared_ptr<Store> store_;  // guarded by mutex_; null = unbound
  std::u16string snapshotText_;   // guarded by mutex_
  bool snapshotAllowed_ = true;   // guarded by mutex_
  bool announced_ = false;        // guarded by mutex_; Open announced config_'s library, not yet unloaded
};

HRESULT DataServerCreate(IUnknown* outer, REFIID iid, void** ppv) {
  return CvCreator<DataServer>::CreateInstance(outer, iid, ppv);
}
