// Content-stream recovery: after a database was brought back from an older backup, the stream folder holds files
// that no item names any more. They are gathered into a directory the administrator names, each file named after
// its stream's ID, so that their content can be looked at and brought back. The files are moved under the
// caller's identity, and only into the data store's folder for recovery work: the caller names the directory.
#include <Base/Guid.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>
#include <EventLog/EventLog.h>
#include <Files/Paths.h>
#include <objsrv/KsomSection.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "repository/CKSDocumentRepository.h"
#include "recovery/KsClientIdentity.h"
#include "document/KsDocumentStorages.h"
#include "edm/KsEdmStrings.h"
#include "recovery/KsRecoveryEvents.h"
#include "recovery/KsRecoveryFolder.h"

namespace {

constexpr ULONG kBatch = 42;
constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);  // 0x800704C7
// The event-log texts of the work's start and end.
constexpr int32_t kStarted = 8002;
constexpr int32_t kFinished = 8003;
constexpr int32_t kFailed = 8004;
constexpr int32_t kCancelledText = 8005;

HRESULT ErrnoResult(int err, const std::string& path) {
  return HRESULT_FROM_WIN32(CvErrnoToWin32(err, path, ERROR_ALREADY_EXISTS));
}

// Moves source into directory as name: renamed where both lie on one file system, else copied and removed; the
// directory (and its parents) made when missing.
HRESULT MoveFile(const std::string& source, const std::string& directory, const std::string& name) {
  const std::string target = directory + "/" + name;
  std::error_code failed;
  std::filesystem::create_directories(directory, failed);
  if (failed) return ErrnoResult(failed.value(), directory);
  if (std::rename(source.c_str(), target.c_str()) == 0) return S_OK;
  if (errno != EXDEV) return ErrnoResult(errno, target);
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) return ErrnoResult(failed.value(), target);
  if (std::remove(source.c_str()) != 0) return ErrnoResult(errno, source);
  return S_OK;
}

std::string BracedId(const GUID& id) {
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  return WideToUtf8(text);
}

// The entries of one batch: their names and stream objects are the receiver's.
void FreeEntries(KSSTREAMENTRY* entries, ULONG count) {
  for (ULONG i = 0; i < count; ++i) {
    CoTaskMemFree(entries[i].name);
    entries[i].name = nullptr;
    if (entries[i].stream) entries[i].stream->Release();
    entries[i].stream = nullptr;
  }
}

}  // namespace

HRESULT CKSDocumentRepository::RecoverContentStreams(BSTR directory, IUnknown* progress, LONG* count) {
  return Error().Guard([&] {
    if (count) *count = 0;
    if (!directory || !*directory) return Error().Raise(E_INVALIDARG);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    const OLECHAR* contentKind = edm::KsLoadStringCached(edm::kIdsContentStorage);
    if (!contentKind) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSProgress> sink;
    if (progress) progress->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(&sink));
    ComPtr<IKSExtendedSection> extended;
    HRESULT hr = Error().Ask(Section(), IID_IKSExtendedSection, &extended);
    if (FAILED(hr)) return hr;
    BStr dataStore;
    if (FAILED(hr = extended->get_DataStoreName(&dataStore))) return Error().TakeOver(hr, extended.Get());
    std::string target;
    {
      edm::KsClientIdentity client;
      if (FAILED(hr = client.Result())) return Error().Raise(hr);
      std::u16string folder;
      if (FAILED(hr = RecoveryFolder(dataStore.Get(), &folder))) return hr;
      hr = edm::KsPlaceDirectoryInFolder(folder, directory, &target);
      if (FAILED(hr)) return RefusePlace(hr, dataStore.Get(), folder, directory);
    }
    BStr vault;
    if (FAILED(get_Name(&vault))) Error().ClearErrorInfo();  // the records then name no vault
    const std::u16string vaultName = vault.Get() ? std::u16string(vault.View()) : std::u16string();
    edm::KsReportRecoveryEvent(EVENTLOG_SUCCESS, edm::KsRecoveryEventText(kStarted, {vaultName}));
    LONG moved = 0;
    hr = MoveOrphans(extended.Get(), target, contentKind, sink.Get(), &moved, count);
    const std::u16string number = Utf8ToWide(std::to_string(moved));
    if (hr == kCancelled) {
      edm::KsReportRecoveryEvent(EVENTLOG_WARNING_TYPE, edm::KsRecoveryEventText(kCancelledText, {vaultName, number}));
    } else if (FAILED(hr)) {
      const std::u16string why = Error().Description() ? Error().Description() : u"";
      edm::KsReportRecoveryEvent(EVENTLOG_ERROR_TYPE, edm::KsRecoveryEventText(kFailed, {vaultName, number, why}));
    } else {
      edm::KsReportRecoveryEvent(EVENTLOG_SUCCESS, edm::KsRecoveryEventText(kFinished, {vaultName, number}));
    }
    return hr;
  });
}

HRESULT CKSDocumentRepository::MoveOrphans(IKSExtendedSection* extended, const std::string& target,
                                           const OLECHAR* contentKind, IKSProgress* progress, LONG* moved,
                                           LONG* count) {
  ComPtr<IKSProgress> sink(progress);
  HRESULT hr = S_OK;
  ComPtr<IKSCompoundItemService> items;
  ComPtr<IKSStreamService> streams;
  if (FAILED(hr = extended->get_CompoundItemService(&items)) || FAILED(hr = extended->get_StreamService(&streams))) {
    return Error().TakeOver(hr, extended);
  }
  ComPtr<IKSEnumStreamEntries> entries;
  if (FAILED(hr = streams->EnumStreams(nullptr, &entries))) return Error().TakeOver(hr, streams.Get());
  HRESULT result = S_OK;
  while (SUCCEEDED(result)) {
    KSSTREAMENTRY batch[kBatch] = {};
    ULONG fetched = 0;
    const HRESULT next = entries->Next(kBatch, batch, &fetched);
    if (FAILED(next)) {
      result = Error().TakeOver(next, entries.Get());
      break;
    }
    for (ULONG i = 0; i < fetched && SUCCEEDED(result) && result != kCancelled; ++i) {
      if (!batch[i].name || CvICompare(batch[i].name, contentKind) != 0) continue;
      ComPtr<IKSItem> item;
      const HRESULT known = items->OpenItem(batch[i].contentId, &item);
      if (SUCCEEDED(known)) continue;
      if (known != KSCI_E_NOOBJECT) {
        result = Error().TakeOver(known, items.Get());
        break;
      }
      ComPtr<IKSStreamFile> file;
      LPOLESTR path = nullptr;
      if (!batch[i].stream ||
          FAILED(result = batch[i].stream->QueryInterface(IID_IKSStreamFile, reinterpret_cast<void**>(&file)))) {
        result = Error().Raise(FAILED(result) ? result : E_UNEXPECTED);
        break;
      }
      if (FAILED(result = file->GetFilePath(&path, 0, 1))) {
        result = Error().TakeOver(result, file.Get());
        break;
      }
      std::string source;
      const DWORD resolved = CvResolvePath(path, &source);
      CoTaskMemFree(path);
      if (resolved != ERROR_SUCCESS) {
        result = Error().Raise(HRESULT_FROM_WIN32(resolved));
        break;
      }
      file.Reset();
      {
        edm::KsClientIdentity client;
        result = client.Result();
        if (SUCCEEDED(result)) result = MoveFile(source, target, BracedId(batch[i].contentId));
      }
      if (FAILED(result)) {
        result = Error().Raise(result);
        break;
      }
      ++*moved;
      if (count) *count = *moved;
      // A sink that asks to stop ends the work; one that went away is not asked again.
      if (sink) {
        const HRESULT answer = sink->SetPosition(*moved);
        if (answer == kCancelled || (SUCCEEDED(answer) && answer != S_OK)) {
          result = kCancelled;
        } else if (FAILED(answer)) {
          sink.Reset();
        }
      }
    }
    FreeEntries(batch, fetched);
    if (result == kCancelled) return Error().Raise(kCancelled);
    if (FAILED(result)) return result;
    if (next == S_FALSE) break;
  }
  return *moved > 0 ? S_OK : S_FALSE;
}
