// The fixed workflow's log: one UTF-16 text per document, kept in the document's "LOG" stream, one entry per
// line (CR LF between entries), each the time stamp, a blank and the message.
#include "workflow/CKSDocumentWorkFlow.h"

#include "workflow/KsDocumentWorkFlowNames.h"
#include "KsLogTimeStamp.h"
#include "edm/KsPersistentObjects.h"

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <ctime>
#include <string>
#include <string_view>

namespace edm {

namespace {

constexpr LONG kModeRead = 0;
constexpr LONG kModeWrite = 2;
// The persistent object's state flags that bear on writing its log.
constexpr LONG kObjectReadOnly = 0x01;
constexpr LONG kObjectFrozenLockedHistory = 0x02 | 0x04 | 0x08;

// The local time in the log's time-stamp form.
HRESULT TimeStamp(CKSError& error, std::u16string* stamp) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return KsFormatLogTimeStamp(error, KsGetLogTimeStampFormat(), local, stamp);
}

// format filled with up to three texts in order; the count of "%s" it holds into *count.
std::u16string Fill(std::u16string_view format, const std::u16string_view* inserts, int available, int* count) {
  std::u16string out;
  *count = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      if (*count < available) out += inserts[*count];
      ++*count;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::u16string_view View(const OLECHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

// Writing the log changes the document as much as writing its comment does, so the caller needs what a property
// write needs: the edit right on the document and a context where it may be changed. The stream's own check asks
// only for the rights of the storage, which every account that may view the document holds. A document that is
// frozen, locked or seen in history is left to the stream, which opens its log for reading only.
HRESULT CKSDocumentWorkFlow::CheckLogWritable() {
  LONG flags = 0;
  HRESULT hr = PersistentObject()->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (!(flags & kObjectReadOnly) || (flags & kObjectFrozenLockedHistory)) return S_OK;
  // The object layer's writability check raises the same refusal a property write gets; it never answers S_OK.
  hr = PersistentObject()->CheckUpdatable(0, 0, 0);
  if (hr == E_NOTIMPL) return S_OK;
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : Error().Raise(E_ACCESSDENIED);
}

// The document's stream of the "LOG" storage of the document class, opened in mode.
HRESULT CKSDocumentWorkFlow::LogStream(LONG mode, IStream** stream) {
  HRESULT hr = mode == kModeWrite ? CheckLogWritable() : S_OK;
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSClass> cls;
  if (FAILED(hr = KsGetClassByName(this, metaStore.Get(), u"KSDocument", &cls))) return hr;
  ComPtr<IDispatch> storage;
  hr = cls->GetStorage(BStr(u"LOG").Get(), &storage);
  if (hr == KSOM_E_KSSTORAGENOTFOUND) return Error().Raise(KSOM_E_NOSTORAGE);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  ComPtr<IUnknown> opened;
  hr = PersistentObject()->OpenStorageStream(0, storage.Get(), mode, IID_IStream, &opened);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // Opened for reading only where writing was asked: the document is seen in history.
  if (mode == kModeWrite && hr != S_OK) return Error().Raise(KSEDM_E_CANNOTAPPENDTOLOG);
  return Error().Ask(opened.Get(), IID_IStream, stream);
}

HRESULT CKSDocumentWorkFlow::get_Log(BSTR* log) {
  HRESULT hr = CheckOut(log);
  if (FAILED(hr)) return hr;
  *log = nullptr;
  ComPtr<IStream> stream;
  hr = LogStream(kModeRead, &stream);
  if (hr == KSOM_E_NOSTORAGE) {  // nothing was ever logged: the stream does not exist yet
    Error().ClearErrorInfo();
    *log = SysAllocString(u"");
    return *log ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return Error().TakeOver(hr, stream.Get());
  if (stat.cbSize.QuadPart >= 0xFFFFFFFFull) return Error().Raise(E_OUTOFMEMORY);
  const ULONG bytes = static_cast<ULONG>(stat.cbSize.QuadPart);
  BSTR text = SysAllocStringLen(nullptr, bytes / sizeof(OLECHAR));
  if (!text) return Error().Raise(E_OUTOFMEMORY);
  ULONG read = 0;
  hr = bytes ? stream->Read(text, bytes, &read) : S_OK;
  if (FAILED(hr) || read != bytes) {
    SysFreeString(text);
    return FAILED(hr) ? Error().TakeOver(hr, stream.Get()) : Error().Raise(E_UNEXPECTED);
  }
  *log = text;
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::WriteLog(const OLECHAR* text) {
  if (!Bound()) return NotBound();
  ComPtr<IStream> stream;
  HRESULT hr = LogStream(kModeWrite, &stream);
  if (FAILED(hr)) return hr;
  const ULONG bytes = static_cast<ULONG>(View(text).size() * sizeof(OLECHAR));
  LARGE_INTEGER start{};
  ULARGE_INTEGER size{};
  size.QuadPart = bytes;
  ULONG written = 0;
  if (FAILED(hr = stream->Seek(start, STREAM_SEEK_SET, nullptr)) || FAILED(hr = stream->SetSize(size)) ||
      (bytes && FAILED(hr = stream->Write(text, bytes, &written)))) {
    return Error().TakeOver(hr, stream.Get());
  }
  if (written != bytes) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = stream->Commit(0))) return Error().TakeOver(hr, stream.Get());
  return S_OK;
}

// The stream opened for writing holds the log as it stands (the transaction's copy of it), so the old text is
// read from it rather than from a second stream opened for reading.
HRESULT CKSDocumentWorkFlow::AppendLogLine(const char16_t* line, size_t length) {
  if (!Bound()) return NotBound();
  ComPtr<IStream> stream;
  HRESULT hr = LogStream(kModeWrite, &stream);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return Error().TakeOver(hr, stream.Get());
  if (stat.cbSize.QuadPart >= 0xFFFFFFFFull) return Error().Raise(E_OUTOFMEMORY);
  const ULONG oldBytes = static_cast<ULONG>(stat.cbSize.QuadPart);
  std::u16string log((oldBytes + 1) / sizeof(char16_t), u'\0');
  ULONG read = 0;
  LARGE_INTEGER start{};
  if (oldBytes && (FAILED(hr = stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
                   FAILED(hr = stream->Read(log.data(), oldBytes, &read)))) {
    return Error().TakeOver(hr, stream.Get());
  }
  if (read != oldBytes) return Error().Raise(E_UNEXPECTED);
  log.resize(oldBytes / sizeof(char16_t));
  if (!log.empty()) log += u"\r\n";
  log.append(line, length);
  const ULONG bytes = static_cast<ULONG>(log.size() * sizeof(char16_t));
  ULARGE_INTEGER size{};
  size.QuadPart = bytes;
  ULONG written = 0;
  if (FAILED(hr = stream->Seek(start, STREAM_SEEK_SET, nullptr)) || FAILED(hr = stream->SetSize(size)) ||
      FAILED(hr = stream->Write(log.data(), bytes, &written))) {
    return Error().TakeOver(hr, stream.Get());
  }
  if (written != bytes) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = stream->Commit(0))) return Error().TakeOver(hr, stream.Get());
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::AppendToLog(BSTR text) {
  if (!Bound()) return NotBound();
  if (!text) return Error().Raise(E_INVALIDARG);
  const std::u16string_view line = View(text);
  return AppendLogLine(line.data(), line.size());
}

HRESULT CKSDocumentWorkFlow::AddLogEntry(BSTR text) {
  if (!Bound()) return NotBound();
  if (!text) return Error().Raise(E_INVALIDARG);
  std::u16string entry;
  HRESULT hr = TimeStamp(Error(), &entry);
  if (FAILED(hr)) return hr;
  entry += u" " + std::u16string(View(text));
  BStr line(entry.c_str());
  return line.Get() ? AppendToLog(line.Get()) : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentWorkFlow::ClearLog() { return Bound() ? WriteLog(nullptr) : NotBound(); }

HRESULT CKSDocumentWorkFlow::put_Comment(BSTR comment) {
  if (!Bound()) return NotBound();
  if (!comment) return Error().Raise(E_INVALIDARG);
  return PutPropertyString(kIdsWfComment, comment);
}

HRESULT CKSDocumentWorkFlow::SetComment(BSTR comment, VARIANT_BOOL stamp) {
  if (!Bound()) return NotBound();
  if (!comment) return Error().Raise(E_INVALIDARG);
  BStr old;
  HRESULT hr = GetPropertyString(kIdsWfComment, &old);
  if (FAILED(hr) || FAILED(hr = PutPropertyString(kIdsWfComment, comment))) return hr;
  hr = stamp == VARIANT_TRUE ? AddLogEntry(comment) : AppendToLog(comment);
  if (FAILED(hr)) PutPropertyString(kIdsWfComment, old.Get() ? old.Get() : u"");  // the old comment stays
  return hr;
}

// User names in messages are account names: the user database's display forms are not in this server.
HRESULT CKSDocumentWorkFlow::WriteLogEntry(const char16_t* format, BSTR toDoPerson, BSTR comment, BSTR revision) {
  BStr user;
  HRESULT hr = UserName(&user);
  if (FAILED(hr)) return hr;
  if (std::u16string_view(format) == kLogCreatedWorkingCopy && toDoPerson && *toDoPerson &&
      CvICompare(View(toDoPerson), user.View()) != 0) {
    format = kLogCreatedWorkingCopyFor;
  }
  int count = 0;
  Fill(format, nullptr, 0, &count);
  std::u16string_view inserts[3];
  inserts[0] = user.View();
  if (count == 2) {
    inserts[1] = std::u16string_view(format) == kLogChangedManager ? View(toDoPerson) : View(comment);
  } else if (count == 3) {
    if (!toDoPerson) return Error().Raise(E_INVALIDARG);
    inserts[1] = View(toDoPerson);
    inserts[2] = View(comment);
  } else if (count != 1) {
    return Error().Raise(E_UNEXPECTED);
  }
  const std::u16string message = Fill(format, inserts, count, &count);
  std::u16string line;
  if (FAILED(hr = TimeStamp(Error(), &line))) return hr;
  line += u" ";
  if (revision && *revision) {
    const std::u16string_view number[] = {View(revision)};
    line += Fill(kLogRevision, number, 1, &count) + u" ";
  }
  line += message;
  return AppendLogLine(line.data(), line.size());
}

}  // namespace edm
