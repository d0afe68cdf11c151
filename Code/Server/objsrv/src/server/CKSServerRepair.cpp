// CKSServer: checking a data store and rebuilding it. The check is the engine's; the rebuild copies the data
// store into a new empty one of the same engine (the twin) and exchanges the two databases, so that the data
// store keeps its name, registration and settings and gets the freshly written database.
#include "CKSServer.h"
#include "KsExclusiveWork.h"
#include "KsVaultFolderNames.h"
#include "KsVaultRootFolders.h"

#include "CDavDbLoaderClient.h"
#include "CKSCriticalSection.h"
#include "CKSDataStore.h"
#include "CLibrary.h"
#include "KsDataStoreRegistry.h"
#include "KsEngineLibrary.h"
#include "KsRepairMemory.h"
#include "KsModuleServices.h"
#include "KsPreciseTime.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"
#include "KsVaultStatus.h"
#include "../res/objsrv_ids.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineServer.h>
#include <EventLog/EventLog.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

constexpr DWORD kRepairEvent = 259;

std::u16string HexDigits(uint64_t number, int digits, bool upper) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, upper ? "%016llX" : "%016llx", static_cast<unsigned long long>(number));
  return Utf8ToWide(std::string(buffer).substr(16 - digits));
}

// The file name of a database path without folder and extension.
std::u16string DatabaseName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

bool SkipCheck() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key))) return false;
  DWORD skip = 0;
  const bool on = SUCCEEDED(KsRegQueryDword(key, u"SkipCheckDatabase", &skip)) && skip != 0;
  RegCloseKey(key);
  return on;
}

std::u16string ReadString(const std::u16string& path, const OLECHAR* value) {
  KsRegistryKey key;
  BStr text;
  if (!key.Open(path, KEY_READ) || FAILED(KsRegQueryString(key.Get(), value, nullptr, &text)) || !text.Get()) return {};
  return std::u16string(text.View());
}

void RemoveFolder(const std::u16string& folder) {
  std::string path;
  if (folder.empty() || CvResolvePath(folder.c_str(), &path) != ERROR_SUCCESS) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace

HRESULT CKSServer::RepairDatabaseDefault(BSTR name, IKSProgress* progress) {
  return RepairDataStore(name, 7, VARIANT_FALSE, VARIANT_FALSE, progress);
}

HRESULT CKSServer::RepairDatabase(BSTR name, LONG options, VARIANT_BOOL checkOnly, VARIANT_BOOL skipRebuild,
                                  IKSProgress* progress) {
  return RepairDataStore(name, options, checkOnly, skipRebuild, progress);
}

HRESULT CKSServer::RepairDatabaseEx(BSTR name, LONG options, VARIANT_BOOL checkOnly, VARIANT_BOOL skipRebuild,
                                    IKSProgress* progress, VARIANT* result) {
  if (!result) return Error().Raise(E_POINTER);
  VariantInit(result);
  return RepairDataStore(name, options, checkOnly, skipRebuild, progress, result);
}

// The counters of the data store's default vault, taken through a data store object of their own that is gone
// again before the repair touches the database.
HRESULT CKSServer::CaptureVaultStatus(BSTR name, KsVaultStatus& status) {
  ComPtr<IKSDataStore> store;
  const HRESULT hr = GetDataStore(name, &store);
  if (FAILED(hr)) return hr;
  return status.Capture(Error(), store.Get());
}

// The progress sink keeps the caller's authentication: a sink that cannot be called back that way refuses with
// E_ACCESSDENIED and the repair goes on without it.
// The vault's counters are taken before the repair holds the data store (a section cannot be opened on a data
// store held exclusively) and, for a caller that asks for them, again after it let the data store go: row 0 and
// row 1 of a 2 x 9 array of VT_I4. Without that array a vault that cannot be counted only misses its line.
HRESULT CKSServer::RepairDataStore(BSTR name, LONG options, VARIANT_BOOL checkOnly, VARIANT_BOOL skipRebuild,
                                   IKSProgress* progress, VARIANT* result) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    if (progress) {
      const HRESULT started = progress->SetPosition(0);
      if (started == E_ACCESSDENIED) {
        progress = nullptr;
      } else if (FAILED(started)) {
        return Error().TakeOver(started, progress);
      }
    }
    const std::u16string text = BStrText(name);
    // Another check or repair of this data store is not waited for: it holds the data store far longer.
    if (const HRESULT refused = KsExclusiveWork::RefuseWhileRunning(Error(), text); FAILED(refused)) return refused;
    KsVaultStatus before;
    const HRESULT counted = CaptureVaultStatus(name, before);
    if (FAILED(counted)) {
      if (result) return counted;
      Error().ClearErrorInfo();
    }
    // The vault's folder tree is checked, or mended by a repair, in a section before the data store is held.
    const bool rebuilds = !checkOnly && !skipRebuild;
    VaultFolderFindings folders;
    const HRESULT vaultChecked = CheckVaultFolders(name, rebuilds, &folders);
    if (FAILED(vaultChecked)) Error().ClearErrorInfo();  // a data store without a vault has no folders to check
    HANDLE holder = nullptr;
    HRESULT hr = KsAcquireDataStoreMutex(text, &holder);
    if (FAILED(hr)) {
      const HRESULT refused = KsExclusiveWork::RefuseWhileRunning(Error(), text);
      return FAILED(refused) ? refused : Error().Raise(hr);
    }
    std::optional<KsExclusiveWork::Scope> running;
    running.emplace(text, rebuilds ? KsExclusiveWork::Kind::Repair : KsExclusiveWork::Kind::Check);
    ComPtr<IUnknown> made;
    ComPtr<IKSGenericParameters4> parameters;
    KsRepairMemory memory;
    hr = GetDataStoreParameters(name, &made);
    if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSGenericParameters4, &parameters);
    if (SUCCEEDED(hr)) hr = memory.Read(Error(), parameters.Get());
    if (SUCCEEDED(hr)) {
      ReportRepairEvent(text, true, S_OK);
      if (SUCCEEDED(counted)) before.Report();
      hr = memory.LowerForCheck(Error());
      if (SUCCEEDED(hr)) hr = CheckDataStoreDatabase(text, options, checkOnly, rebuilds, progress);
      if (!rebuilds && folders.Any() && (SUCCEEDED(hr) || hr == KSCI_E_INVALID_RECORD)) {
        hr = RaiseVaultFolderFindings(hr, folders);
      }
      // A check changes nothing: only a repair rebuilds the database.
      if (SUCCEEDED(hr) && rebuilds) hr = RebuildDataStore(text, parameters.Get(), memory, progress);
      const HRESULT restored = memory.Restore(Error());
      if (SUCCEEDED(hr) && FAILED(restored)) hr = restored;
      ReportRepairEvent(text, false, hr);
    }
    running.reset();
    {
      CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
      KsReleaseDataStoreMutex(holder);
    }
    // A run that only found inconsistencies left the database as it was: it is served again as after a success.
    if (SUCCEEDED(hr) || hr == KSCI_E_INVALID_RECORD) {
      KsGetDbLoaderClient().LoadDatabase(name, 0);
      if (FAILED(hr)) Error().Publish();  // the findings stay the caller's error information
    }
    if (SUCCEEDED(hr) && result) hr = HandBackVaultStatus(name, before, result);
    if (hr == KSCI_E_DB_LOCKED) ExplainDataStoreInUse(rebuilds);
    return hr;
  });
}

// A check and a repair need the data store closed; while clients of this server have it open, the caller is told
// what to do, in the words of what it asked for.
void CKSServer::ExplainDataStoreInUse(bool repair) {
  const std::u16string what = repair ? u"repair" : u"check";
  Error().AppendDescription((u"Clients of the vault server have the data store open, and a " + what +
                             u" needs it closed: let them close their vaults (the server lets go of a data store "
                             u"shortly after its last client closed it) and run the " + what + u" again.")
                                .c_str());
  Error().Publish();
}

HRESULT CKSServer::HandBackVaultStatus(BSTR name, const KsVaultStatus& before, VARIANT* result) {
  KsVaultStatus after;
  HRESULT hr = CaptureVaultStatus(name, after);
  if (FAILED(hr)) return hr;
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {KsVaultStatus::kColumns, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  hr = before.WriteRow(array, 0);
  if (SUCCEEDED(hr)) hr = after.WriteRow(array, 1);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return Error().Raise(hr);
  }
  result->vt = VT_ARRAY | VT_I4;
  result->parray = array;
  return S_OK;
}

// The engine's check of the data store's database (closed in the hosting server first). "SkipCheckDatabase"
// of the layer's settings leaves it out. What the engine finds and leaves unsound is this run's failure
// (KSCI_E_INVALID_RECORD, with the findings and their count) unless a rebuild follows to mend it: a check that
// found inconsistencies is never reported as a clean one.
HRESULT CKSServer::CheckDataStoreDatabase(const std::u16string& name, LONG options, VARIANT_BOOL checkOnly,
                                          bool rebuildFollows, IKSProgress* progress) {
  if (SkipCheck()) return S_OK;
  ComPtr<IKSDataServerMaintenance> maintenance;
  HRESULT hr = MaintenanceServer(name, &maintenance);
  if (FAILED(hr)) return hr;
  hr = maintenance->Check(BStr(KsDataStoreKeyPath(name).c_str()).Get(), options, checkOnly, progress);
  if (FAILED(hr)) return Error().TakeOver(hr, maintenance.Get());
  return hr == S_FALSE && !rebuildFollows ? RaiseCheckFindings() : hr;
}

// The engine leaves the text of its findings on the thread with its S_FALSE; it becomes the description of this
// object's failure.
HRESULT CKSServer::RaiseCheckFindings() {
  ComPtr<IErrorInfo> left;
  BStr findings;
  if (GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&left)) == S_OK && left) left->GetDescription(&findings);
  return Error().RaiseDescribed(KSCI_E_INVALID_RECORD, findings.Get());
}

// Counts the root folders of the data store's vault and, without mend, the children that carry a name an earlier
// child of their folder carries; with mend, leaves the vault one root folder (what the others held moved into it)
// and every folder one child per name (that mend walks the tree itself and changes nothing where no name is taken
// twice, so the names are not counted first). The counts are what the vault had before.
HRESULT CKSServer::CheckVaultFolders(BSTR name, bool mend, VaultFolderFindings* found) {
  *found = VaultFolderFindings();
  ComPtr<IKSDataStore> store;
  HRESULT hr = GetDataStore(name, &store);
  if (SUCCEEDED(hr)) hr = KsVaultRootFolders::Count(Error(), store.Get(), &found->rootFolders);
  if (FAILED(hr)) return hr;
  if (!mend) return KsVaultFolderNames::Find(Error(), store.Get(), &found->takenNames, &found->namePaths);
  LONG mended = 0;
  if (found->rootFolders > 1) hr = KsVaultRootFolders::Mend(Error(), store.Get(), &mended);
  // Root folders merged into one may bring children of one name together: the mend looks at the tree as it is now.
  if (SUCCEEDED(hr)) hr = KsVaultFolderNames::Mend(Error(), store.Get(), &mended);
  return hr;
}

// The vault's folder findings join the engine's (checked: the result of the engine's check, S_OK or
// KSCI_E_INVALID_RECORD with its findings as the description).
HRESULT CKSServer::RaiseVaultFolderFindings(HRESULT checked, const VaultFolderFindings& found) {
  BStr findings;
  if (checked == KSCI_E_INVALID_RECORD) Error().GetDescription(&findings);
  std::u16string text = findings.Get() ? std::u16string(findings.View()) : std::u16string();
  if (found.rootFolders > 1) text = KsVaultRootFolders::AddFinding(text, found.rootFolders - 1);
  if (found.takenNames > 0) text = KsVaultFolderNames::AddFinding(text, found.takenNames, found.namePaths);
  return Error().RaiseDescribed(KSCI_E_INVALID_RECORD, text.c_str());
}

HRESULT CKSServer::MaintenanceServer(const std::u16string& name, IKSDataServerMaintenance** out) {
  KsCloseDatabaseInServer(name.c_str());
  BSTR given = SysAllocString(name.c_str());
  ComPtr<IUnknown> made;
  HRESULT hr = library_->CreateDataServer(Error(), &given, FALSE, &made);
  SysFreeString(given);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSDataServerMaintenance, out);
}

HRESULT CKSServer::RenameDataStoreDatabase(const std::u16string& name, const std::u16string& database, bool take,
                                           const std::u16string& other) {
  if (name.empty() || database.empty()) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSDataServerMaintenance> maintenance;
  HRESULT hr = MaintenanceServer(name, &maintenance);
  if (FAILED(hr)) return hr;
  BStr otherName(other.c_str());
  hr = maintenance->Rename(BStr(KsDataStoreKeyPath(name).c_str()).Get(), BStr(database.c_str()).Get(),
                           take ? VARIANT_TRUE : VARIANT_FALSE, other.empty() ? nullptr : otherName.Get());
  return FAILED(hr) ? Error().TakeOver(hr, maintenance.Get()) : hr;
}

// A free name for the twin: the data store's name followed by the last 4 to 15 hexadecimal digits of the time.
HRESULT CKSServer::FreeTwinName(const std::u16string& name, std::u16string& twin) {
  const uint64_t now = KsGetPreciseSystemFileTime();
  for (int digits = 4; digits <= 15; ++digits) {
    const std::u16string candidate = name + HexDigits(now, digits, true);
    ComPtr<IUnknown> parameters;
    const HRESULT hr = GetDataStoreParameters(BStr(candidate.c_str()).Get(), &parameters);
    if (hr == KSOM_E_DATASTORENOTREGISTERED) {
      Error().ClearErrorInfo();
      twin = candidate;
      return S_OK;
    }
    if (FAILED(hr)) return hr;
  }
  return Error().Raise(E_UNEXPECTED);
}

// The twin: an empty database of the data store's own engine library beside the data store's database, with
// a stream folder of its own (the copy writes streams there; the data store keeps its own folder). The
// engine generation for new data stores ("DefaultEngine") is not touched.
HRESULT CKSServer::CreateRepairTwin(const std::u16string& name, IKSGenericParameters4* parameters,
                                    std::u16string& twin, std::u16string& twinStreams) {
  const std::u16string service = KsDataStoreKeyPath(name) + u"\\CompoundItemService";
  const std::u16string library = ReadString(service, u"DllName");
  const int32_t engine = KsGetEngineLibraryType(library.c_str());
  if (engine != 1 && engine != 7 && engine != 10) return Error().Raise(E_UNEXPECTED);  // embedded engines only
  BStr dataPath, rootPath;
  HRESULT hr = parameters->get_DataPath(&dataPath);
  if (SUCCEEDED(hr)) hr = parameters->get_RootPath(&rootPath);
  if (FAILED(hr)) return Error().TakeOver(hr, parameters);
  hr = FreeTwinName(name, twin);
  if (FAILED(hr)) return hr;
  twinStreams = std::u16string(rootPath.View());
  while (!twinStreams.empty() && (twinStreams.back() == u'\\' || twinStreams.back() == u'/')) twinStreams.pop_back();
  twinStreams += u"-" + twin.substr(name.size());
  hr = KsRegisterNewDataStore(Error(), twin, twinStreams);
  if (SUCCEEDED(hr)) hr = KsWriteEmbeddedEngineValues(Error(), twin, library, std::u16string(dataPath.View()), u"");
  if (SUCCEEDED(hr)) return CreateDataStoreDatabase(twin);
  CKSError kept;
  kept.AssignFrom(Error());
  KsDeleteRegistryTree(KsDataStoreKeyPath(twin));
  Error().AssignFrom(kept);
  Error().Publish();
  return hr;
}

HRESULT CKSServer::RebuildDataStore(const std::u16string& name, IKSGenericParameters4* parameters,
                                    KsRepairMemory& memory, IKSProgress* progress) {
  std::u16string twin, twinStreams;
  HRESULT hr = CreateRepairTwin(name, parameters, twin, twinStreams);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> made;
  ComPtr<IKSGenericParameters4> twinParameters;
  hr = GetDataStoreParameters(BStr(twin.c_str()).Get(), &made);
  if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSGenericParameters4, &twinParameters);
  if (SUCCEEDED(hr)) hr = memory.LowerForCopy(Error(), twinParameters.Get());
  twinParameters.Reset();
  made.Reset();
  if (SUCCEEDED(hr)) hr = SwapInRepairedDataStore(twin, name, progress);
  if (SUCCEEDED(hr)) {
    KsDeleteRegistryTree(KsDataStoreKeyPath(twin));  // its database is now the data store's
  } else {
    CKSError kept;
    kept.AssignFrom(Error());
    if (FAILED(DeleteDataStore(BStr(twin.c_str()).Get()))) KsDeleteRegistryTree(KsDataStoreKeyPath(twin));
    Error().AssignFrom(kept);
    Error().Publish();
  }
  RemoveFolder(twinStreams);
  return hr;
}

// The twin imports the data store; then the data store's database D is renamed T, the twin's database becomes
// D, and the data store takes D, dropping T. A failure before the data store took D puts every name back, so
// the data store keeps its own database and only the twin's is removed by the caller.
HRESULT CKSServer::SwapInRepairedDataStore(const std::u16string& twin, const std::u16string& name,
                                           IKSProgress* progress) {
  HRESULT hr = S_OK;
  {
    ComPtr<IKSDataStore> source, target;
    hr = GetDataStore(BStr(name.c_str()).Get(), &source);
    if (SUCCEEDED(hr)) hr = GetDataStore(BStr(twin.c_str()).Get(), &target);
    if (SUCCEEDED(hr)) {
      hr = target->Import(source.Get(), 0, progress);
      if (FAILED(hr)) Error().TakeOver(hr, target.Get());
    }
  }
  if (FAILED(hr)) return hr;
  const std::u16string database =
      DatabaseName(ReadString(KsDataStoreKeyPath(name) + u"\\CompoundItemService", u"Databasename"));
  const std::u16string twinDatabase =
      DatabaseName(ReadString(KsDataStoreKeyPath(twin) + u"\\CompoundItemService", u"Databasename"));
  if (database.empty() || twinDatabase.empty()) return Error().Raise(E_UNEXPECTED);
  const std::u16string temporary = database + HexDigits(KsGetPreciseSystemFileTime() & 0xFFFF, 4, true);
  hr = RenameDataStoreDatabase(name, temporary, false, u"");
  if (FAILED(hr)) return hr;
  hr = RenameDataStoreDatabase(twin, database, false, u"");
  if (FAILED(hr)) {
    RenameBack(name, database);
    return hr;
  }
  hr = RenameDataStoreDatabase(name, database, true, temporary);
  if (FAILED(hr)) {
    RenameBack(twin, twinDatabase);
    RenameBack(name, database);
  }
  return hr;
}

// Puts a database name back after a failed exchange; the first failure stays the caller's error.
void CKSServer::RenameBack(const std::u16string& name, const std::u16string& database) {
  CKSError kept;
  kept.AssignFrom(Error());
  RenameDataStoreDatabase(name, database, false, u"");
  Error().AssignFrom(kept);
  Error().Publish();
}

// The start and end of a repair in the event log (a text that cannot be loaded writes nothing).
void CKSServer::ReportRepairEvent(const std::u16string& name, bool started, HRESULT result) {
  const UINT id = started ? IDS_EVT_REPAIR_STARTED : FAILED(result) ? IDS_EVT_REPAIR_FAILED : IDS_EVT_REPAIR_FINISHED;
  CKSError texts;
  BStr format, line;
  if (FAILED(texts.LoadStringBstr(id, &format))) return;
  const OLECHAR* description = Error().Description();
  if (FAILED(texts.FormatString(format.Get(), &line, name.c_str(), description ? description : u""))) return;
  const std::u16string text(line.View().substr(0, 511));
  const OLECHAR* strings[] = {text.c_str()};
  KsReportEvent(1, strings, kRepairEvent, id == IDS_EVT_REPAIR_FAILED ? EVENTLOG_ERROR_TYPE : EVENTLOG_SUCCESS);
}
