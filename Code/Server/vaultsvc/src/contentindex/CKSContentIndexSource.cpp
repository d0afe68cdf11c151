#include "CKSContentIndexSource.h"

#include "edm/KsPersistentObjects.h"
#include "document/CKSDocument.h"
#include "CKSPrivilegedAccess.h"
#include "edm/KsEdmErrorTable.h"
#include "KsIndexedText.h"
#include "KsModelIds.h"
#include "edm/KsQuerySets.h"
#include "KsServerAccountCaller.h"
#include "KsUserPropertyText.h"

#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <vaultsvc/KsDocument.h>

#include <algorithm>
#include <vector>

namespace edm {

namespace {

constexpr LONG kReadMode = 0;
constexpr LONG kEveryContext = 1;

DATE Now() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  DATE date = 0;
  CvFileTimeToDate(now, &date);
  return date;
}

// Whether an answer of OpenObject says the section holds no such object: one deleted, or one it cannot get (the
// object layer answers so for an ID it does not find, and for one of another data store or section).
bool NotHeld(HRESULT hr) { return hr == KSOM_E_OBJECTWASDELETED || hr == KSOM_E_CANNOTGETOBJECT; }

HRESULT GiveText(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

struct CKSContentIndexSource::PrivilegedSection {
  explicit PrivilegedSection(CKSError& error) : access(std::make_unique<CKSPrivilegedAccess>(error)) {}
  ~PrivilegedSection() { access.reset(); }  // the section leaves privileged mode before it goes
  ComPtr<IKSSection> section;
  std::unique_ptr<CKSPrivilegedAccess> access;
};

CKSContentIndexSource::CKSContentIndexSource() {
  error_.SetErrorTable(KsGetEdmErrorTable());
  error_.SetInterfaceId(IID_IContentIndexSource);
}

CKSContentIndexSource::~CKSContentIndexSource() = default;

const CvInterfaceEntry* CKSContentIndexSource::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CKSContentIndexSource, IContentIndexSource>(),
                                           CvEntry<CKSContentIndexSource, IContentIndexSourceStore>(),
                                           CvEntry<CKSContentIndexSource, IContentIndexSourceFilter>(), CvEndEntry()};
  return table;
}

HRESULT CKSContentIndexSource::CreateForServer(IUnknown* server, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!server) return E_INVALIDARG;
  ComPtr<IKSServer> typed;
  HRESULT hr = server->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return hr;
  ComPtr<IContentIndexSource> made;
  hr = CvCreator<CKSContentIndexSource>::CreateInstance(nullptr, IID_IContentIndexSource,
                                                        reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  static_cast<CKSContentIndexSource*>(made.Get())->server_ = typed;
  return made->QueryInterface(iid, out);
}

HRESULT CKSContentIndexSource::SetDataStore(BSTR dataStore) {
  return CvComBoundary([&] {
    if (!dataStore || SysStringLen(dataStore) == 0) return E_INVALIDARG;
    const std::u16string name(dataStore, SysStringLen(dataStore));
    if (name != dataStore_) {  // another store: its own section at the next read, and a run of its own
      root_.reset();
      gathered_.clear();
      handedOut_ = 0;
    }
    dataStore_ = name;
    return S_OK;
  });
}

HRESULT CKSContentIndexSource::OpenPrivileged(IKSSection* section, std::unique_ptr<PrivilegedSection>* out) {
  auto held = std::make_unique<PrivilegedSection>(error_);
  held->section = section;
  if (HRESULT hr = held->access->Enter(section); FAILED(hr)) return hr;
  *out = std::move(held);
  return S_OK;
}

// The data store's default section in privileged mode, opened once for the reads of this source.
HRESULT CKSContentIndexSource::Connect() {
  if (root_) return S_OK;
  if (dataStore_.empty()) return error_.Raise(E_UNEXPECTED);
  ComPtr<IKSDataStore> store;
  HRESULT hr = server_->GetDataStore(BStr(dataStore_.c_str()).Get(), &store);
  if (FAILED(hr)) return error_.TakeOver(hr, server_.Get());
  ComPtr<IKSSection> section;
  hr = store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
  if (FAILED(hr)) return error_.TakeOver(hr, store.Get());
  return OpenPrivileged(section.Get(), &root_);
}

// The object in the root context, else in the context it was last used in (kept open in *other while it is
// read). S_FALSE when the vault holds no such object.
HRESULT CKSContentIndexSource::FindObject(const GUID& id, std::unique_ptr<PrivilegedSection>* other,
                                          ComPtr<IKSObject>& object) {
  IKSSection* root = root_->section.Get();
  HRESULT hr = root->OpenObject(id, object.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) return S_OK;
  if (hr == KSOM_E_OBJECTWASDELETED) return Gone();
  if (hr != KSOM_E_CANNOTGETOBJECT) return error_.TakeOver(hr, root);
  ComPtr<IKSExtendedSection> extended;
  if (FAILED(hr = error_.Ask(root, IID_IKSExtendedSection, &extended))) return hr;
  GUID context{};
  hr = extended->GetLastContextOfItem(id, &context);
  if (hr == KSCI_E_NOOBJECT || (SUCCEEDED(hr) && context == GUID{})) return Gone();  // no such item anywhere
  if (FAILED(hr)) return error_.TakeOver(hr, extended.Get());
  ComPtr<IKSSection> there;
  hr = extended->OpenSectionAtContext(context, 0, &there);
  if (FAILED(hr)) return error_.TakeOver(hr, extended.Get());
  if (FAILED(hr = OpenPrivileged(there.Get(), other))) return hr;
  hr = there->OpenObject(id, object.ReleaseAndGetAddressOf());
  if (NotHeld(hr)) return Gone();
  return FAILED(hr) ? error_.TakeOver(hr, there.Get()) : S_OK;
}

HRESULT CKSContentIndexSource::Gone() {
  error_.ClearErrorInfo();
  return S_FALSE;
}

// The model's document bound to object when the object's class is wrapped as a document (the document class and
// the document types' classes name the document's class ID); S_FALSE with a null *document for any other object.
HRESULT CKSContentIndexSource::DocumentOf(IKSObject* object, ComPtr<IKSDocument>& document) {
  document.Reset();
  CLSID wrapper{};
  HRESULT hr = KsModelClassOf(error_, object, &wrapper);
  if (FAILED(hr)) return hr;
  if (wrapper != kKsDocumentClassId) return S_FALSE;
  hr = CKSDocument::CreateInstance(nullptr, object, document.ReleaseAndGetAddressOf());
  return FAILED(hr) ? error_.Raise(hr) : S_OK;
}

// The file name is the object's name in the vault; the property text, for a document, its document type's name and
// the values of its own properties (KsUserPropertyText.h).
HRESULT CKSContentIndexSource::ReadNames(IKSObject* object, IKSDocument* document, std::u16string* fileName,
                                         std::u16string* properties) {
  BStr name;
  HRESULT hr = object->GetDisplayName(&name);
  if (FAILED(hr)) return error_.TakeOver(hr, object);
  *fileName = std::u16string(name.View());
  properties->clear();
  if (!document) return S_OK;
  BStr typeName;
  if (FAILED(hr = document->get_DocumentTypeDisplayName(&typeName))) return error_.TakeOver(hr, document);
  *properties = std::u16string(typeName.View());
  return KsUserPropertyText::Append(error_, object, properties);
}

// *isText: the object is a document whose current content (read up to the cap) is text, given in *text.
HRESULT CKSContentIndexSource::ReadContent(IKSDocument* document, bool* isText, std::u16string* text) {
  *isText = false;
  text->clear();
  ComPtr<IUnknown> storage, stream;
  HRESULT hr = document->get_ContentStorage(&storage);
  if (FAILED(hr)) return error_.TakeOver(hr, document);
  hr = document->GetStream(storage.Get(), kReadMode, &stream);
  if (hr == KSOM_E_NOSTORAGE) {  // no content written yet
    error_.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error_.TakeOver(hr, document);
  ComPtr<IStream> reader;
  if (FAILED(hr = error_.Ask(stream.Get(), IID_IStream, &reader))) return hr;
  std::vector<unsigned char> bytes;
  bool cut = false;
  for (;;) {
    const size_t at = bytes.size();
    if (at == kContentCap) {
      unsigned char probe = 0;
      ULONG more = 0;
      cut = SUCCEEDED(reader->Read(&probe, 1, &more)) && more == 1;
      break;
    }
    const size_t want = std::min(kChunk, kContentCap - at);
    bytes.resize(at + want);
    ULONG got = 0;
    hr = reader->Read(bytes.data() + at, static_cast<ULONG>(want), &got);
    if (FAILED(hr)) return error_.TakeOver(hr, reader.Get());
    bytes.resize(at + got);
    if (got == 0) break;
  }
  *isText = KsIndexedText::Decode(bytes, cut, text);
  if (!*isText) text->clear();
  return S_OK;
}

HRESULT CKSContentIndexSource::ReadObject(GUID* id, LONG* kind, BSTR* fileName, BSTR* properties, BSTR* content) {
  return CvComBoundary([&] {
    if (!id || !kind || !fileName || !properties || !content) return E_POINTER;
    *kind = kGone;
    *fileName = *properties = *content = nullptr;
    HRESULT hr = CheckServerCaller();
    if (FAILED(hr) || FAILED(hr = Connect())) return hr;
    std::unique_ptr<PrivilegedSection> other;
    ComPtr<IKSObject> object;
    if (FAILED(hr = FindObject(*id, &other, object))) return hr;
    if (hr == S_FALSE) return S_OK;
    ComPtr<IKSDocument> document;
    if (FAILED(hr = DocumentOf(object.Get(), document))) return hr;
    std::u16string name, props, text;
    bool isText = false;
    if (FAILED(hr = ReadNames(object.Get(), document.Get(), &name, &props))) return hr;
    if (document && FAILED(hr = ReadContent(document.Get(), &isText, &text))) return hr;
    BStr nameOut, propsOut, textOut;
    if (FAILED(hr = GiveText(name, &nameOut)) || FAILED(hr = GiveText(props, &propsOut))) return hr;
    if (isText && FAILED(hr = GiveText(text, &textOut))) return hr;
    *fileName = nameOut.Detach();
    *properties = propsOut.Detach();
    *content = isText ? textOut.Detach() : nullptr;
    *kind = isText ? kTextDocument : kOtherObject;
    return S_OK;
  });
}

// ---- The filter run

HRESULT CKSContentIndexSource::CheckServerCaller() {
  const HRESULT hr = KsServerAccountCaller::Check();
  return FAILED(hr) ? error_.Raise(hr) : S_OK;
}

HRESULT CKSContentIndexSource::FullTextEnabled(bool* enabled) {
  *enabled = false;
  ComPtr<IUnknown> object;
  HRESULT hr = server_->GetDataStoreParameters(BStr(dataStore_.c_str()).Get(), &object);
  if (FAILED(hr)) return error_.TakeOver(hr, server_.Get());
  ComPtr<IKSGenericParameters4> parameters;
  if (FAILED(hr = error_.Ask(object.Get(), IID_IKSGenericParameters4, &parameters))) return hr;
  VARIANT_BOOL on = VARIANT_FALSE;
  if (FAILED(hr = parameters->get_EnableFullTextSearch(&on))) return error_.TakeOver(hr, parameters.Get());
  *enabled = on != VARIANT_FALSE;
  return S_OK;
}

// The objects of every context (a document still in its creator's own context included), narrowed to those
// changed after since when it is not 0. Objects other than documents are read as the index takes them (their
// names and properties); the searches keep only documents.
HRESULT CKSContentIndexSource::GatherChangedSince(DATE since) {
  IKSSection* section = root_->section.Get();
  ComPtr<IKSObjectQuery> documents, changed;
  HRESULT hr = section->CreateQuery(1, kEveryContext, &documents);
  if (SUCCEEDED(hr) && !documents) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error_.TakeOver(hr, section);
  if (since > 0 && FAILED(hr = KsChangedSince(error_, documents.Get(), since, &changed))) return hr;
  std::vector<GUID> ids;
  if (FAILED(hr = KsIdsOfQuery(error_, since > 0 ? changed.Get() : documents.Get(), &ids))) return hr;
  gathered_ = std::move(ids);
  handedOut_ = 0;
  return S_OK;
}

// The run's start is taken before the objects are gathered: one changed while they are gathered is marked later
// than it, so the next run gathers it again rather than never.
HRESULT CKSContentIndexSource::BeginFilter(DATE since, DATE* started) {
  return CvComBoundary([&] {
    if (!started) return E_POINTER;
    *started = 0;
    gathered_.clear();
    handedOut_ = 0;
    HRESULT hr = CheckServerCaller();
    if (SUCCEEDED(hr)) hr = Connect();
    bool enabled = false;
    if (SUCCEEDED(hr)) hr = FullTextEnabled(&enabled);
    if (FAILED(hr)) return hr;
    if (!enabled) return S_FALSE;
    const DATE now = Now();
    if (FAILED(hr = GatherChangedSince(since > 0 ? since : 0))) return hr;
    *started = now;
    return S_OK;
  });
}

HRESULT CKSContentIndexSource::NextChanged(ULONG count, GUID* ids, ULONG* got) {
  return CvComBoundary([&] {
    if (!got || (count > 0 && !ids)) return E_POINTER;
    *got = 0;
    const size_t left = gathered_.size() - handedOut_;
    const size_t give = std::min<size_t>(count, left);
    std::copy_n(gathered_.begin() + static_cast<std::ptrdiff_t>(handedOut_), give, ids);
    handedOut_ += give;
    *got = static_cast<ULONG>(give);
    return handedOut_ < gathered_.size() ? S_OK : S_FALSE;
  });
}

}  // namespace edm
