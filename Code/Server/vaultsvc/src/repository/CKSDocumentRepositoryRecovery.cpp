// The recovery logs of the open vault. The log is a file the administrator keeps for the day the database is lost;
// the client names it, so the server writes it only inside the folder the data store's configuration sets aside
// for such logs, and there with the caller's own identity, so only where the caller may write. That folder is
// usually its server account's alone (as the data store's files are); so that every account can have a log of what
// it may read written, each account has a folder of its own below it ("<folder>/<account>"), which the server makes
// and writes with its own identity: the folder stays closed to other accounts, and no account can replace another's
// logs or the administrator's. The moment of the last complete log of each kind is kept under the data
// store's name, where both the writer and the incremental readers look; it moves only with a log that left no
// context out, so that a log limited by its caller's rights never makes the next incremental log miss what it left
// out.
#include "repository/CKSDocumentRepository.h"

#include "recovery/CKSRecoveryLog.h"
#include "document/KsDocumentStorages.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsNowAsDate.h"
#include "recovery/KsClientIdentity.h"
#include "recovery/KsRecoveryEvents.h"
#include "recovery/KsRecoveryFolder.h"
#include "recovery/KsRecoveryLogFile.h"
#include "recovery/KsRecoveryLogSummary.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "edm/KsRegKey.h"

#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr OLECHAR kContentLogTime[] = u"LastRecoveryLogCreated";
constexpr OLECHAR kRenditionLogTime[] = u"LastRenditionLogCreated";

// The data store's key of the installed data stores, opened with access.
LONG OpenDataStoreKey(KsRegKey& key, const OLECHAR* dataStore, REGSAM access) {
  KsRegKey stores;
  LONG status = KsRegKeyOpenInstalledDataStores(stores, access);
  return status == ERROR_SUCCESS ? key.Open(stores.Get(), dataStore, access | stores.View()) : status;
}

// The moment of the last complete log of the kind; 0 (everything) when none is kept.
DATE LastLogTime(const OLECHAR* dataStore, const OLECHAR* value) {
  KsRegKey key;
  if (OpenDataStoreKey(key, dataStore, KEY_READ) != ERROR_SUCCESS) return 0;
  DATE time = 0;
  DWORD type = 0, size = sizeof time;
  if (RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(&time), &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size != sizeof time) {
    return 0;
  }
  return time;
}

LONG StoreLogTime(const OLECHAR* dataStore, const OLECHAR* value, DATE time) {
  KsRegKey key;
  LONG status = OpenDataStoreKey(key, dataStore, KEY_READ | KEY_SET_VALUE);
  if (status != ERROR_SUCCESS) return status;
  return RegSetValueExW(key.Get(), value, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&time), sizeof time);
}

std::u16string Decimal(long value) { return Utf8ToWide(std::to_string(value)); }

// The server's setting that sends content-stream logs to the older form of the log.
bool UseOlderLog() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKeyEx(u"\\Server", KEY_READ, &key))) return false;
  DWORD older = 0;
  KsRegQueryDwordOr(key, u"UseOldRecoveryLog", 0, &older);
  RegCloseKey(key);
  return older != 0;
}

// The administrator hears of a log whose documents were not all written as they should be: names replaced by IDs,
// and documents that got a remark in place of a command; the log itself says which and why.
void ReportLogSummary(const OLECHAR* dataStore, const OLECHAR* fileName, const edm::CKSRecoveryLog::Counts& counts) {
  const std::u16string store = dataStore ? dataStore : u"";
  const std::u16string file = fileName ? fileName : u"";
  if (counts.warnings || counts.noToDoPerson) {
    const std::u16string text = u"RecoveryLog: Errors were found during creating recovery log for " + store +
                                u" :\r\n no ToDoPerson - " + Decimal(counts.noToDoPerson) + u",\r\n no Name - " +
                                Decimal(counts.warnings) +
                                u",\r\n no ContextPath - 0, \r\n no UserContext - 0. please see " + file +
                                u" file for details.";
    edm::KsReportRecoveryEvent(EVENTLOG_WARNING_TYPE, text);
  }
  if (counts.Skipped()) {
    const std::u16string text = u"RecoveryLog: " + Decimal(counts.Skipped()) + u" documents of " + store +
                                u" have no command in the recovery log; please see " + file + u" file for the reasons.";
    edm::KsReportRecoveryEvent(EVENTLOG_WARNING_TYPE, text);
  }
  if (counts.contextsLeftOut) {
    const std::u16string text = u"RecoveryLog: " + Decimal(counts.contextsLeftOut) + u" contexts of " + store +
                                u" are not in the recovery log: its caller may not open them; please see " + file +
                                u" file for which.";
    edm::KsReportRecoveryEvent(EVENTLOG_WARNING_TYPE, text);
  }
}

}  // namespace

HRESULT CKSDocumentRepository::CreateRecoveryLogFile(BSTR fileName) {
  return Error().Guard([&] { return WriteRecoveryLog(fileName, false, false); });
}
HRESULT CKSDocumentRepository::CreateIncrementalRecoveryLogFile(BSTR fileName) {
  return Error().Guard([&] { return WriteRecoveryLog(fileName, true, false); });
}
HRESULT CKSDocumentRepository::CreateRenditionRecoveryLogFile(BSTR fileName) {
  return Error().Guard([&] { return WriteRecoveryLog(fileName, false, true); });
}
HRESULT CKSDocumentRepository::CreateIncrementalRenditionRecoveryLogFile(BSTR fileName) {
  return Error().Guard([&] { return WriteRecoveryLog(fileName, true, true); });
}
HRESULT CKSDocumentRepository::WriteRecoveryLogWithProgress(BSTR fileName, LONG incremental, LONG renditions,
                                                            IUnknown* progress) {
  return Error().Guard([&] {
    ComPtr<IKSProgress> sink;
    if (progress) progress->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(&sink));
    return WriteRecoveryLog(fileName, incremental != 0, renditions != 0, nullptr, sink.Get());
  });
}
HRESULT CKSDocumentRepository::WriteRecoveryLogWithSummary(BSTR fileName, LONG incremental, LONG renditions,
                                                           IUnknown* progress, BSTR* path, BSTR* summary) {
  return Error().Guard([&] {
    if (!path || !summary) return Error().Raise(E_POINTER);
    *path = *summary = nullptr;
    ComPtr<IKSProgress> sink;
    if (progress) progress->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(&sink));
    RecoveryLogOutcome outcome;
    HRESULT hr = WriteRecoveryLog(fileName, incremental != 0, renditions != 0, &outcome, sink.Get());
    if (FAILED(hr)) return hr;
    BStr written(outcome.path), text(outcome.summary);
    if (!written.Get() || !text.Get()) return Error().Raise(E_OUTOFMEMORY);
    *path = written.Detach();
    *summary = text.Detach();
    return hr;
  });
}

HRESULT CKSDocumentRepository::RecoveryFolder(const OLECHAR* dataStore, std::u16string* folder) {
  *folder = edm::KsRecoveryFolderOf(dataStore);
  if (!folder->empty()) return S_OK;
  Error().Clear();
  Error().SetDescription(const_cast<OLECHAR*>(edm::KsNoRecoveryFolderText(dataStore).c_str()));
  return Error().Raise(E_ACCESSDENIED, 1);
}

// A place outside the folder for recovery work is refused with the rule it broke; any other failure as it is.
HRESULT CKSDocumentRepository::RefusePlace(HRESULT hr, const OLECHAR* dataStore, const std::u16string& folder,
                                           const OLECHAR* place) {
  if (hr != E_ACCESSDENIED) return Error().Raise(hr);
  return RefuseWith(edm::KsOutsideRecoveryFolderText(dataStore, folder, place));
}

HRESULT CKSDocumentRepository::RefuseWith(const std::u16string& text) {
  Error().Clear();
  Error().SetDescription(const_cast<OLECHAR*>(text.c_str()));
  return Error().Raise(E_ACCESSDENIED, 1);
}

HRESULT CKSDocumentRepository::PlaceRecoveryLog(const OLECHAR* dataStore, const std::u16string& account, BSTR fileName,
                                                edm::KsRecoveryLogFile& file, bool* asCaller) {
  *asCaller = false;
  std::u16string folder;
  HRESULT hr = RecoveryFolder(dataStore, &folder);
  if (FAILED(hr)) return hr;
  const std::u16string own = edm::KsAccountRecoveryFolder(folder, account);
  if (!own.empty() && edm::KsRecoveryLogFile::NamesFileBelow(folder, own, fileName)) {
    return PlaceInOwnFolder(dataStore, own, account, edm::KsRecoveryLogFile::InFolder(folder, fileName), fileName,
                            file);
  }
  {
    edm::KsClientIdentity client;
    if (FAILED(hr = client.Result())) return Error().Raise(hr);
    hr = file.Place(folder, fileName);
  }
  if (hr != E_ACCESSDENIED) {
    *asCaller = SUCCEEDED(hr);
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  if (file.Refused() != edm::KsRecoveryLogFile::Refusal::kClosed) {
    return RefuseWith(edm::KsOutsideRecoveryFolderText(dataStore, folder, fileName));
  }
  // The folder is closed to the caller: a relative name goes into the caller's own folder instead.
  if (!own.empty() && !edm::KsRecoveryLogFile::IsRooted(fileName)) {
    return PlaceInOwnFolder(dataStore, own, account, fileName, fileName, file);
  }
  return RefuseWith(edm::KsClosedRecoveryFolderText(dataStore, folder, account, own, fileName));
}

HRESULT CKSDocumentRepository::PlaceInOwnFolder(const OLECHAR* dataStore, const std::u16string& own,
                                                const std::u16string& account, const std::u16string& name,
                                                const OLECHAR* given, edm::KsRecoveryLogFile& file) {
  HRESULT hr = edm::KsMakeAccountRecoveryFolder(own);
  if (hr == E_ACCESSDENIED) return RefuseWith(edm::KsUnusableAccountRecoveryFolderText(dataStore, own, account));
  if (SUCCEEDED(hr)) hr = file.Place(own, name.c_str());
  if (hr != E_ACCESSDENIED) return FAILED(hr) ? Error().Raise(hr) : S_OK;
  return RefuseWith(edm::KsOutsideAccountRecoveryFolderText(dataStore, own, account, given));
}

HRESULT CKSDocumentRepository::WriteRecoveryLog(BSTR fileName, bool incremental, bool renditions,
                                                RecoveryLogOutcome* outcome, IKSProgress* progress) {
  if (!fileName || !*fileName) return Error().Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = Error().Ask(Section(), IID_IKSExtendedSection, &extended);
  BStr dataStore;
  if (SUCCEEDED(hr) && FAILED(hr = extended->get_DataStoreName(&dataStore))) {
    return Error().TakeOver(hr, extended.Get());
  }
  if (FAILED(hr)) return hr;
  const OLECHAR* timeValue = renditions ? kRenditionLogTime : kContentLogTime;
  edm::CKSRecoveryLog::Options options;
  options.renditions = renditions;
  options.older = !renditions && UseOlderLog();  // renditions have no older form
  options.since = incremental ? LastLogTime(dataStore.Get(), timeValue) : 0;
  // The place is checked before any work: a log the caller may not write is refused at once.
  edm::KsRecoveryLogFile file;
  bool asCaller = false;
  BStr user;
  if (FAILED(hr = get_User(&user))) return hr;
  options.user = BStrText(user.Get());  // the caller's account as the section knows it (with its domain)
  if (FAILED(hr = PlaceRecoveryLog(dataStore.Get(), options.user, fileName, file, &asCaller))) return hr;
  // Whether the caller may view other users' work lists: the view right of the root object's entry for them.
  LONG otherListRights = 0;
  if (FAILED(hr = get_OtherWLAccessRights(&otherListRights))) return hr;
  options.otherWorkLists = (static_cast<DWORD>(otherListRights) & kKsRightView) != 0;
  // The storage of the stream kind, as the document class has it.
  ComPtr<IKSClass> documentClass;
  if (FAILED(hr = GetMetaClass(edm::kIdsDocumentClass, &documentClass))) return hr;
  const OLECHAR* storageName =
      edm::KsLoadStringCached(renditions ? edm::kIdsRenditionStorage : edm::kIdsContentStorage);
  if (!storageName) return Error().Raise(E_UNEXPECTED);
  ComPtr<IDispatch> storage;
  if (FAILED(hr = documentClass->GetStorage(BStr(storageName).Get(), &storage))) {
    return Error().TakeOver(hr, documentClass.Get());
  }
  ComPtr<IKSObject> rootFolder;
  if (FAILED(hr = GetRootFolder(&rootFolder))) return hr;

  const DATE started = edm::KsNowAsDate();
  if (FAILED(hr = WithFileIdentity(asCaller, [&] { return file.Begin(); }))) return Error().Raise(hr);
  // The vault's documents: the total the walk is measured against, and what it must reach.
  ComPtr<IKSObjectQuery> all;
  LONG total = 0;
  if (FAILED(hr = QueryAllDocuments(true, &all))) return hr;
  if (FAILED(hr = all->get_Count(&total))) return Error().TakeOver(hr, all.Get());
  edm::CKSRecoveryLog log(Error(), Section(), storage.Get(), file, options);
  log.TellProgress(progress, total);
  hr = log.WriteContexts(rootFolder.Get());
  // What the walk could not reach is said in the log, never left out silently.
  if (SUCCEEDED(hr)) hr = log.RemarkUnreached(total);
  if (!options.older) ReportLogSummary(dataStore.Get(), fileName, log.Result());
  if (FAILED(hr)) return hr;  // the work file goes with `file`
  if (FAILED(hr = WithFileIdentity(asCaller, [&] { return file.Finish(); }))) return Error().Raise(hr);
  // Only a log in its place that left no context out moves the moment on: the next incremental log starts where
  // this one did.
  if (log.Result().contextsLeftOut == 0 && StoreLogTime(dataStore.Get(), timeValue, started) != ERROR_SUCCESS) {
    return Error().Raise(E_UNEXPECTED);
  }
  if (outcome) {
    outcome->path = Utf8ToWide(file.Path());
    outcome->written = log.Result().written;
    outcome->summary = edm::KsRecoveryLogSummaryText(log.Result(), renditions);
  }
  return S_OK;
}

// A log placed for the caller is written with the caller's identity, one in the caller's own folder with the
// server's.
HRESULT CKSDocumentRepository::WithFileIdentity(bool asCaller, const std::function<HRESULT()>& step) {
  if (!asCaller) return step();
  edm::KsClientIdentity client;
  if (HRESULT hr = client.Result(); FAILED(hr)) return hr;
  return step();
}
