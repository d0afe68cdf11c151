// The numbering script of a document type: UTF-16 text with its terminator in the stream of the type's storage
// "VNVBSCRIPT". Only the checked setter writes it, and only for a caller who may change the vault's configuration:
// the server runs the script whenever a document of the type is numbered.
#include "CKSDocumentType.h"

#include "doctype/KsDocTypeIds.h"
#include "edm/KsEdmStrings.h"
#include "script/KsNumberingScript.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <cstdint>
#include <string>

namespace edm {

const char16_t CKSDocumentType::kScriptPrivilege[] = u"_CONFIGURATION_CHANGE";

namespace {

// Scripts are read whole; a stream of 4 GB or more is no script this type wrote.
constexpr uint64_t kMaxScriptBytes = 0xFFFFFFFFull;

}  // namespace

HRESULT CKSDocumentType::OpenScriptStream(LONG mode, IUnknown** stream) {
  *stream = nullptr;
  ComPtr<IKSClass> cls;
  HRESULT hr = PersistentObject()->GetClass(&cls);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> storage;
  hr = cls->GetStorage(KsLoadStringCached(kIdsScriptStorage), &storage);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  hr = PersistentObject()->OpenStorageStream(0, storage.Get(), mode, IID_IStream, stream);
  return Error().TakeOverFailure(hr, PersistentObject());
}

// The raw stream would store a script past the check and the privilege: it is not handed out.
HRESULT CKSDocumentType::get_VersioningScriptStream(IUnknown** stream) {
  if (!stream) return Error().Raise(E_POINTER);
  *stream = nullptr;
  if (!Bound()) return NotBound();
  return Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSDocumentType::get_VersioningScript(BSTR* script) {
  if (!script) return Error().Raise(E_POINTER);
  *script = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> raw;
  HRESULT hr = OpenScriptStream(0, &raw);
  if (hr == KSOM_E_NOSTORAGE) {  // never written: no script
    Error().ClearErrorInfo();
    *script = SysAllocString(u"");
    return *script ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  if (FAILED(hr)) return hr;
  ComPtr<IStream> stream;
  hr = Error().Ask(raw.Get(), IID_IStream, stream.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return Error().TakeOver(hr, stream.Get());
  if (stat.cbSize.QuadPart >= kMaxScriptBytes || stat.cbSize.QuadPart % 2 != 0) return Error().Raise(E_UNEXPECTED);
  std::u16string text(static_cast<size_t>(stat.cbSize.QuadPart / 2), u'\0');
  ULONG read = 0;
  const ULONG bytes = static_cast<ULONG>(stat.cbSize.QuadPart);
  if (bytes > 0) {
    hr = stream->Read(text.data(), bytes, &read);
    if (FAILED(hr)) return Error().TakeOver(hr, stream.Get());
    if (read != bytes) return Error().Raise(E_UNEXPECTED);
  }
  // Up to the terminator the setter writes; a stream without one holds its text whole.
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  *script = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *script ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// An empty text clears the script; any other must define the numbering function before anything is written.
HRESULT CKSDocumentType::put_VersioningScript(BSTR script) {
  HRESULT hr = CheckWrite(KSEDM_E_DOCUMENTTYPENOTINITIALIZED);
  if (FAILED(hr)) return hr;
  if (!script) return Error().Raise(E_INVALIDARG);
  if (*script) {
    hr = KsCheckNumberingScript(Error(), Module(), script);
    if (FAILED(hr)) return hr;
  }
  return StoreScript(script);
}

HRESULT CKSDocumentType::StoreScript(BSTR script) {
  ComPtr<IUnknown> raw;
  HRESULT hr = OpenScriptStream(2, &raw);
  if (FAILED(hr)) return hr;
  ComPtr<IStream> stream;
  hr = Error().Ask(raw.Get(), IID_IStream, stream.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  const ULONG bytes = (SysStringLen(script) + 1) * sizeof(OLECHAR);
  ULARGE_INTEGER zero{};
  hr = stream->SetSize(zero);
  ULONG written = 0;
  if (SUCCEEDED(hr)) hr = stream->Write(script, bytes, &written);
  if (SUCCEEDED(hr) && written != bytes) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = stream->Commit(0);
  if (FAILED(hr)) {
    GetSection()->Abort();  // the stream may be cut short already
    return Error().TakeOver(hr, stream.Get());
  }
  return S_OK;
}

}  // namespace edm
