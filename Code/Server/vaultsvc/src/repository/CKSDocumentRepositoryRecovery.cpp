// The recovery logs of the open vault. The log is a file the administrator keeps for the day the database is lost;
// the client names it, so the server writes it only inside the folder the data store's configuration sets aside
// for such logs, and only under the client's own identity. The moment of the last complete log of each kind is
// kept under the data store's name, where both the writer and the incremental readers look.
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
#include "KsProductRoot.h"
#include "edm/KsRegKey.h"

#include <Base/Utf.h>
#include <EventLog/EventLog.h>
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
  if (counts.warnings) {
    const std::u16string text = u"RecoveryLog: Errors were found during creating recovery log for " + store +
                                u" :\r\n no ToDoPerson - 0,\r\n no Name - " + Decimal(counts.warnings) +
                                u",\r\n no ContextPath - 0, \r\n no UserContext - 0. please see " + file +
                                u" file for details.";
    edm::KsReportRecoveryEvent(EVENTLOG_WARNING_TYPE, text);
  }
  if (counts.skipped) {
    const std::u16string text = u"RecoveryLog: " + Decimal(counts.skipped) + u" documents of " + store +
                                u" have no command in the recovery log; please see " + file + u" file for the reasons.";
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
  Error().Clear();
  Error().SetDescription(const_cast<OLECHAR*>(edm::KsOutsideRecoveryFolderText(dataStore, folder, place).c_str()));
  return Error().Raise(E_ACCESSDENIED, 1);
}

HRESULT CKSDocumentRepository::WriteRecoveryLog(BSTR fileName, bool incremental, bool renditions, LONG* written,
                                                IKSProgress* progress) {
  if (written) *written = 0;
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
  {
    edm::KsClientIdentity client;
    if (FAILED(hr = client.Result())) return Error().Raise(hr);
    std::u16string folder;
    if (FAILED(hr = RecoveryFolder(dataStore.Get(), &folder))) return hr;
    if (FAILED(hr = file.Place(folder, fileName))) return RefusePlace(hr, dataStore.Get(), folder, fileName);
  }
  BStr contextPath;
  if (FAILED(hr = Section()->get_ContextPath(&contextPath))) return Error().TakeOver(hr, Section());
  options.userContext = contextPath.Length() ? std::u16string(contextPath.View()) : u"\\";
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
  {
    edm::KsClientIdentity client;
    if (FAILED(hr = client.Result())) return Error().Raise(hr);
    if (FAILED(hr = file.Begin())) return Error().Raise(hr);
  }
  // The vault's documents: the total the walk is measured against, and what it must reach.
  ComPtr<IKSObjectQuery> all;
  LONG total = 0;
  if (FAILED(hr = QueryAllDocuments(true, &all))) return hr;
  if (FAILED(hr = all->get_Count(&total))) return Error().TakeOver(hr, all.Get());
  edm::CKSRecoveryLog log(Error(), Section(), storage.Get(), file, options);
  log.TellProgress(progress, total);
  // The older form walks every context from the section's own, each in a section of its own; the current one
  // walks the folders the section sees.
  hr = options.older ? log.WriteContexts(rootFolder.Get()) : log.Write(rootFolder.Get());
  // What the walk could not reach is said in the log, never left out silently.
  if (SUCCEEDED(hr)) hr = log.RemarkUnreached(total);
  if (!options.older) ReportLogSummary(dataStore.Get(), fileName, log.Result());
  if (FAILED(hr)) return hr;  // the work file goes with `file`
  {
    edm::KsClientIdentity client;
    if (FAILED(hr = client.Result())) return Error().Raise(hr);
    if (FAILED(hr = file.Finish())) return Error().Raise(hr);
  }
  // Only a log in its place moves the moment on: the next incremental log starts where this one did.
  if (StoreLogTime(dataStore.Get(), timeValue, started) != ERROR_SUCCESS) return Error().Raise(E_UNEXPECTED);
  if (written) *written = log.Result().written;
  return S_OK;
}
