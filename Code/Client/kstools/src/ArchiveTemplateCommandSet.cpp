#include "ArchiveTemplateCommandSet.h"

#include "ArchiveDatabase.h"
#include "VaultSession.h"

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsVersionable.h>
#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomTableView.h>

#include <Engine/EngineServer.h>

#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr LONG kAllRevisions = static_cast<LONG>(0x80000000);
constexpr LONG kSkipArchivedBefore = 0x4;  // A
constexpr LONG kRemoveContent = 0x10;      // C, and part of B
constexpr LONG kRemoveCompletely = 0x08;   // the part of B beyond C
constexpr LONG kLocationsOnly = 0x40;      // E
constexpr LONG kFolderHierarchy = 0x80;    // F
constexpr LONG kReferences = 0x100;        // G
constexpr LONG kDocumentsOnly = 1;         // Elements: documents, no folders
constexpr LONG kReadMode = 0;
constexpr ULONG kChunk = 64 * 1024;

bool Missing(BSTR text) { return !text || SysStringLen(text) == 0; }

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// The chosen revisions of a document whose revisions run oldest first, the last being the current one (which has
// no end).
std::vector<LONG> Chosen(const VARIANT& selector, LONG count, const std::vector<DATE>& dates, DATE now) {
  std::vector<LONG> chosen;
  if (count <= 0) return chosen;
  if (selector.vt != VT_I4) {
    chosen.push_back(count - 1);
    return chosen;
  }
  const LONG value = selector.lVal;
  LONG end = count - 1;  // the outdated ones
  if (value == kAllRevisions) end = count;
  else if (value < 0) end = count + value > 0 ? count + value : 0;
  for (LONG i = 0; i < end; ++i) {
    if (value > 0 && value != kAllRevisions && !(dates[i] < now - value)) continue;
    chosen.push_back(i);
  }
  return chosen;
}

HRESULT Item(IKSTableViewROCollection* rows, LONG index, REFIID iid, void** face) {
  VARIANT at, item;
  VariantInit(&at);
  VariantInit(&item);
  at.vt = VT_I4;
  at.lVal = index;
  HRESULT hr = rows->Item(at, &item);
  if (SUCCEEDED(hr) && (item.vt != VT_DISPATCH || !item.pdispVal)) hr = DISP_E_TYPEMISMATCH;
  if (SUCCEEDED(hr)) hr = item.pdispVal->QueryInterface(iid, face);
  VariantClear(&item);
  return hr;
}

HRESULT Content(IKSDocument* document, std::vector<unsigned char>* bytes) {
  ComPtr<IUnknown> storage, opened;
  ComPtr<IStream> stream;
  HRESULT hr = document->get_ContentStorage(&storage);
  if (SUCCEEDED(hr)) hr = document->GetStream(storage.Get(), kReadMode, &opened);
  if (SUCCEEDED(hr) && !opened) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  while (SUCCEEDED(hr)) {
    const size_t had = bytes->size();
    bytes->resize(had + kChunk);
    ULONG read = 0;
    hr = stream->Read(bytes->data() + had, kChunk, &read);
    bytes->resize(had + read);
    if (read == 0) break;
  }
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT Describe(IKSDocument* document, bool withContent, ArchivedRevision* r) {
  BStr id, path, name, fileType, createdBy, modifiedBy;
  LONG size = 0;
  HRESULT hr = document->get_ID(&id);
  if (SUCCEEDED(hr)) hr = document->get_Path(&path);
  if (SUCCEEDED(hr)) hr = document->get_DisplayName(&name);
  if (SUCCEEDED(hr)) hr = document->get_FileType(&fileType);
  if (SUCCEEDED(hr)) hr = document->get_Created(&r->created);
  if (SUCCEEDED(hr)) hr = document->get_CreatedBy(&createdBy);
  if (SUCCEEDED(hr)) hr = document->get_Modified(&r->modified);
  if (SUCCEEDED(hr)) hr = document->get_ModifiedBy(&modifiedBy);
  if (SUCCEEDED(hr)) hr = document->get_Size(&size);
  if (FAILED(hr)) return hr;
  ComPtr<IKSVersionable> versionable;
  BStr revision;
  if (SUCCEEDED(document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)))) {
    hr = versionable->get_VersionNr(&revision);
    if (SUCCEEDED(hr)) hr = versionable->get_VersionDate(&r->revisionDate);
    if (FAILED(hr)) return hr;
  }
  r->documentId = Text(id.Get());
  r->path = Text(path.Get());
  r->name = Text(name.Get());
  r->fileType = Text(fileType.Get());
  r->createdBy = Text(createdBy.Get());
  r->modifiedBy = Text(modifiedBy.Get());
  r->revision = Text(revision.Get());
  r->size = size;
  r->hasContent = withContent;
  return withContent ? Content(document, &r->content) : S_OK;
}

// The revisions of one document as the selector chooses them, into the archive; whether all of them were taken.
HRESULT ArchiveDocument(IKSDocument* document, const VARIANT& selector, bool withContent, DATE now,
                        ArchiveDatabase& archive, bool* whole) {
  *whole = false;
  if (selector.vt != VT_I4) {
    ArchivedRevision r;
    HRESULT hr = Describe(document, withContent, &r);
    return SUCCEEDED(hr) ? archive.AddRevision(r) : hr;
  }
  ComPtr<IKSVersionable> versionable;
  ComPtr<IDispatch> view;
  ComPtr<IKSTableViewROCollection> rows;
  LONG count = 0;
  HRESULT hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->Revisions(&view);
  if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
  if (SUCCEEDED(hr)) hr = rows->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::vector<ComPtr<IKSDocument>> revisions(count);
  std::vector<DATE> dates(count, 0);
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    hr = Item(rows.Get(), i, IID_IKSDocument, reinterpret_cast<void**>(&revisions[i]));
    ComPtr<IKSVersionable> at;
    if (SUCCEEDED(hr)) hr = revisions[i]->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&at));
    if (SUCCEEDED(hr)) hr = at->get_VersionDate(&dates[i]);
  }
  if (FAILED(hr)) return hr;
  const std::vector<LONG> chosen = Chosen(selector, count, dates, now);
  for (LONG i : chosen) {
    ArchivedRevision r;
    hr = Describe(revisions[i].Get(), withContent, &r);
    if (SUCCEEDED(hr)) hr = archive.AddRevision(r);
    if (FAILED(hr)) return hr;
  }
  *whole = count > 0 && static_cast<LONG>(chosen.size()) == count;
  return S_OK;
}

DATE Now() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  DOUBLE date = 0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

std::u16string SelectorText(const VARIANT& selector) {
  if (selector.vt != VT_I4) return u"current";
  return Utf8ToWide(std::to_string(selector.lVal));
}

}  // namespace

const CvInterfaceEntry* ArchiveTemplateCommandSet::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<ArchiveTemplateCommandSet, IKSArchiveCommandSet>(IID_IKSArchiveCommandSet),
      CvEntryAs<ArchiveTemplateCommandSet, IKSArchiveCommandSet>(IID_IDispatch),
      CvEndEntry(),
  };
  return table;
}

HRESULT ArchiveTemplateCommandSet::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT ArchiveTemplateCommandSet::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT ArchiveTemplateCommandSet::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT ArchiveTemplateCommandSet::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT ArchiveTemplateCommandSet::ArchiveVaultFolder(LONG, IKSProgress* progress, BSTR computer, BSTR dataStore,
                                                      BSTR vaultFolder, BSTR destination, VARIANT selector,
                                                      LONG format, LONG options) {
  if (Missing(dataStore) || Missing(vaultFolder) || Missing(destination)) return E_INVALIDARG;
  if (selector.vt != VT_NULL && selector.vt != VT_EMPTY && selector.vt != VT_I4) return E_INVALIDARG;
  const bool remove = (options & (kRemoveContent | kRemoveCompletely)) != 0;
  // Removing only some revisions of a document, or only their content, or keeping revisions newer than an earlier
  // archiving, folders and references are not offered by the vault to this class: refused before anything is
  // written rather than reported as done.
  if ((options & (kSkipArchivedBefore | kFolderHierarchy | kReferences)) != 0) return E_NOTIMPL;
  if (remove && ((options & kRemoveCompletely) == 0 || selector.vt != VT_I4 || selector.lVal != kAllRevisions)) {
    return E_NOTIMPL;
  }
  std::error_code failed;
  const std::filesystem::path folder(WideToUtf8(Text(destination)));
  if (!std::filesystem::is_directory(folder, failed)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);

  const DATE now = Now();
  const bool withContent = (options & kLocationsOnly) == 0;
  std::vector<std::u16string> archivedIds;
  std::filesystem::path written;
  VaultOpening opening;
  // Reading changes nothing; the removal is kept only when all of it succeeded.
  opening.close = remove ? VaultClose::KeepOnSuccess : VaultClose::Discard;
  HRESULT hr = VaultSession::RunOnRepository(
      Missing(computer) ? nullptr : computer, dataStore, nullptr, opening, nullptr,
      [&](IKSDocumentRepository* repository) {
        BStr id;
        ComPtr<IDispatch> found, elements;
        ComPtr<IKSFolder> source;
        ComPtr<IKSTableViewROCollection> rows;
        LONG count = 0;
        // The folder is named from the vault's root, with or without the leading backslash; "\" is the root.
        std::u16string path = Text(vaultFolder);
        while (!path.empty() && path.back() == u'\\') path.pop_back();
        while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
        HRESULT result = S_OK;
        if (path.empty()) {
          result = repository->get_Root(&found);
        } else {
          result = repository->PathToID(BStr(u"\\" + path).Get(), &id);
          if (SUCCEEDED(result)) result = repository->GetFSObject(id.Get(), &found);
        }
        if (SUCCEEDED(result) && !found) result = E_UNEXPECTED;
        if (SUCCEEDED(result)) result = found->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&source));
        if (SUCCEEDED(result)) result = source->get_Elements(kDocumentsOnly, nullptr, 0, &elements);
        if (SUCCEEDED(result)) {
          result = elements->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
        }
        if (SUCCEEDED(result)) result = rows->get_Count(&count);
        if (FAILED(result)) return result;

        ArchiveDatabase archive;
        result = archive.Create(folder);
        const std::pair<const char16_t*, std::u16string> settings[] = {
            {u"DataStore", Text(dataStore)},
            {u"VaultFolder", Text(vaultFolder)},
            {u"Selector", SelectorText(selector)},
            {u"Format", Utf8ToWide(std::to_string(format))},
            {u"Options", Utf8ToWide(std::to_string(options))},
        };
        for (const auto& [name, value] : settings) {
          if (SUCCEEDED(result)) result = archive.AddSetting(name, value);
        }
        if (SUCCEEDED(result) && progress) progress->SetTotal(count);
        std::vector<ComPtr<IKSDocument>> whole;
        for (LONG i = 0; i < count && SUCCEEDED(result); ++i) {
          ComPtr<IKSDocument> document;
          bool all = false;
          result = Item(rows.Get(), i, IID_IKSDocument, reinterpret_cast<void**>(&document));
          if (SUCCEEDED(result)) result = ArchiveDocument(document.Get(), selector, withContent, now, archive, &all);
          if (SUCCEEDED(result) && all) whole.push_back(document);
          if (SUCCEEDED(result) && progress && progress->SetPosition(i + 1) != 0) result = E_ABORT;
        }
        if (SUCCEEDED(result)) result = archive.Finish(&written);
        if (FAILED(result) || !remove) return result;
        // Only now, with the archive complete and closed, is anything taken from the vault.
        for (const auto& document : whole) {
          BStr documentId;
          result = document->get_ID(&documentId);
          if (SUCCEEDED(result)) result = source->DeleteFSObjectWithID(documentId.Get());
          if (SUCCEEDED(result)) result = source->PurgeFSObject(document.Get(), nullptr);
          if (FAILED(result)) return result;
        }
        return S_OK;
      });
  return hr;
}
