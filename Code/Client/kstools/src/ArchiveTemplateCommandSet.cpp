#include "ArchiveTemplateCommandSet.h"

#include "ArchiveDatabase.h"
#include "VaultEnvironmentSettings.h"
#include "VaultSession.h"

#include <KsTools/KsToolsArchive.h>

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsVersionable.h>
#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <Engine/EngineServer.h>

#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>
#include <Files/Files.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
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
constexpr LONG kHistoryContentOnly = 1;    // RemoveDocumentHistory: the revisions stay, their content goes
constexpr LONG kReadMode = 0;
constexpr LONG kSpreadsheetFormat = 0x1000;  // the format value of the second format
constexpr ULONG kChunk = 64 * 1024;

constexpr char16_t kSource[] = u"ArchiveTemplateCommandSet";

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

// What to archive of each document, the same for every document of the folder.
struct Choices {
  VARIANT selector{};
  bool withContent = true;
  bool references = false;
  std::u16string folderId;  // the folder the documents are filed in, when the hierarchy is archived
  DATE since = 0;           // revisions last changed before this moment are skipped (0: none)
  DATE now = 0;
};

// The properties of one revision, without its content.
HRESULT Describe(IKSDocument* document, ArchivedRevision* r) {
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
  return S_OK;
}

// The references the revision has to other documents (or to targets outside the vault).
HRESULT ArchiveReferences(IKSDocument* document, const ArchivedRevision& revision, ArchiveDatabase& archive) {
  ComPtr<IDispatch> view;
  ComPtr<IKSTableViewROCollection> rows;
  LONG count = 0;
  HRESULT hr = document->OutgoingDocRefs(nullptr, VARIANT_FALSE, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
  if (SUCCEEDED(hr)) hr = rows->get_Count(&count);
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    ComPtr<IKSDocRef> reference;
    ComPtr<IDispatch> typeFace;
    ComPtr<IKSDocRefType> type;
    BStr referenceId, typeName;
    LONG kind = 0;
    VARIANT target;
    VariantInit(&target);
    hr = Item(rows.Get(), i, IID_IKSDocRef, reinterpret_cast<void**>(&reference));
    if (SUCCEEDED(hr)) hr = reference->get_ID(&referenceId);
    if (SUCCEEDED(hr)) hr = reference->get_DocRefType(&typeFace);
    if (SUCCEEDED(hr) && !typeFace) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = typeFace->QueryInterface(IID_IKSDocRefType, reinterpret_cast<void**>(&type));
    if (SUCCEEDED(hr)) hr = type->get_Name(&typeName);
    if (SUCCEEDED(hr)) hr = type->get_TypeOfDocRefType(&kind);
    if (SUCCEEDED(hr)) hr = reference->get_Destination(&target);
    ArchivedReference r;
    if (SUCCEEDED(hr) && target.vt == VT_DISPATCH && target.pdispVal) {
      ComPtr<IKSDocument> targetDocument;
      ComPtr<IKSVersionable> versionable;
      BStr targetId, targetName, targetRevision;
      hr = target.pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&targetDocument));
      if (SUCCEEDED(hr)) hr = targetDocument->get_ID(&targetId);
      if (SUCCEEDED(hr)) hr = targetDocument->get_DisplayName(&targetName);
      if (SUCCEEDED(hr) &&
          SUCCEEDED(targetDocument->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)))) {
        hr = versionable->get_VersionNr(&targetRevision);
      }
      r.targetId = Text(targetId.Get());
      r.targetName = Text(targetName.Get());
      r.targetRevision = Text(targetRevision.Get());
    } else if (SUCCEEDED(hr) && target.vt == VT_BSTR) {
      r.targetText = Text(target.bstrVal);
    }
    VariantClear(&target);
    if (FAILED(hr)) break;
    r.documentId = revision.documentId;
    r.revision = revision.revision;
    r.referenceId = Text(referenceId.Get());
    r.typeName = Text(typeName.Get());
    r.kind = kind;
    hr = archive.AddReference(r);
  }
  return hr;
}

// One revision into the archive unless it was last changed before the last archiving; whether it was taken.
HRESULT ArchiveRevision(IKSDocument* document, const Choices& choices, ArchiveDatabase& archive, bool* taken) {
  *taken = false;
  ArchivedRevision r;
  HRESULT hr = Describe(document, &r);
  if (FAILED(hr)) return hr;
  // A revision's last change is the later of its own date and its modification: one changed since the last
  // archiving is archived again, whenever it was made.
  if (choices.since != 0 && std::max(r.revisionDate, r.modified) < choices.since) return S_OK;
  r.folderId = choices.folderId;
  r.hasContent = choices.withContent;
  if (choices.withContent) hr = Content(document, &r.content);
  // A revision whose content the vault does not hold (such as one whose content an earlier archiving removed) is
  // archived as it is, without content, rather than failing the whole archiving.
  if (hr == KSOM_E_NOSTORAGE) {
    SetErrorInfo(0, nullptr);
    r.hasContent = false;
    r.content.clear();
    hr = S_OK;
  }
  if (SUCCEEDED(hr)) hr = archive.AddRevision(r);
  if (SUCCEEDED(hr) && choices.references) hr = ArchiveReferences(document, r, archive);
  *taken = SUCCEEDED(hr);
  return hr;
}

// What one archiving took of a document: how many of its oldest revisions exactly (0 when none were taken, or when
// a revision older than a taken one was not), of how many it has; all of them when the two are equal.
struct Taken {
  LONG oldest = 0;
  LONG count = 0;
  LONG archived = 0;  // how many of its revisions went into the archive
};

// The revisions of one document as the selector chooses them, into the archive; what of them was taken.
HRESULT ArchiveDocument(IKSDocument* document, const Choices& choices, ArchiveDatabase& archive, Taken* result) {
  *result = Taken{};
  const VARIANT& selector = choices.selector;
  if (selector.vt != VT_I4) {
    bool taken = false;
    const HRESULT hr = ArchiveRevision(document, choices, archive, &taken);
    result->archived = taken ? 1 : 0;
    return hr;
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
  LONG taken = 0;
  // Whether every revision taken so far is one of the oldest in a row, none older left out.
  bool oldestInARow = true;
  for (LONG i : Chosen(selector, count, dates, choices.now)) {
    bool took = false;
    hr = ArchiveRevision(revisions[i].Get(), choices, archive, &took);
    if (FAILED(hr)) return hr;
    if (!took) continue;
    if (i != taken) oldestInARow = false;
    ++taken;
  }
  result->count = count;
  result->oldest = oldestInARow ? taken : 0;
  result->archived = taken;
  return S_OK;
}

// What an archiving did, in the words of its report: how many revisions of how many documents went where, or that
// the archive word chose none of the folder's documents' revisions.
std::u16string ArchivedReport(LONG revisions, LONG documents, LONG inFolder, const std::filesystem::path& written) {
  const auto counted = [](LONG n, const char16_t* one, const char16_t* many) {
    return Utf8ToWide(std::to_string(n)) + u" " + (n == 1 ? one : many);
  };
  if (revisions == 0) {
    return u"The archive word chose no revision of the folder's " + counted(inFolder, u"document", u"documents") +
           u": nothing was archived. The archive '" + Utf8ToWide(written.string()) +
           u"' holds no revision; it records this archiving.";
  }
  return counted(revisions, u"revision", u"revisions") + u" of " + counted(documents, u"document", u"documents") +
         u" archived into '" + Utf8ToWide(written.string()) + u"'.";
}

// The archived folder and its ancestors up to the vault's root, each with its parent.
HRESULT ArchiveHierarchy(IKSFolder* folder, ArchiveDatabase& archive) {
  std::set<std::u16string> seen;
  ComPtr<IKSFolder> at(folder);
  while (at) {
    ComPtr<IDispatch> parentFace;
    ComPtr<IKSFolder> parent;
    BStr id, parentId, path, name, createdBy, modifiedBy, folderType;
    VARIANT_BOOL isProject = VARIANT_FALSE, configurable = VARIANT_FALSE;
    ArchivedFolder f;
    HRESULT hr = at->get_ID(&id);
    if (SUCCEEDED(hr)) hr = at->get_Path(&path);
    if (SUCCEEDED(hr)) hr = at->get_DisplayName(&name);
    if (SUCCEEDED(hr)) hr = at->get_Created(&f.created);
    if (SUCCEEDED(hr)) hr = at->get_CreatedBy(&createdBy);
    if (SUCCEEDED(hr)) hr = at->get_Modified(&f.modified);
    if (SUCCEEDED(hr)) hr = at->get_ModifiedBy(&modifiedBy);
    if (SUCCEEDED(hr)) hr = at->get_IsProject(&isProject);
    if (SUCCEEDED(hr)) hr = at->get_IsConfigurable(&configurable);
    // Only a folder of a folder type has a type name.
    if (SUCCEEDED(hr) && configurable != VARIANT_FALSE) hr = at->get_FolderTypeName(&folderType);
    if (SUCCEEDED(hr)) hr = at->get_ParentFolder(&parentFace);
    if (SUCCEEDED(hr) && parentFace) {
      hr = parentFace->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&parent));
      if (SUCCEEDED(hr)) hr = parent->get_ID(&parentId);
    }
    if (FAILED(hr)) return hr;
    f.folderId = Text(id.Get());
    // A folder met twice would make the walk endless: the vault's folders are a tree, so this is a damaged vault.
    if (!seen.insert(f.folderId).second) return E_UNEXPECTED;
    f.parentId = Text(parentId.Get());
    f.path = Text(path.Get());
    f.name = Text(name.Get());
    f.createdBy = Text(createdBy.Get());
    f.modifiedBy = Text(modifiedBy.Get());
    f.folderType = Text(folderType.Get());
    f.isProject = isProject != VARIANT_FALSE;
    hr = archive.AddFolder(f);
    if (FAILED(hr)) return hr;
    at = parent;
  }
  return S_OK;
}

// Now as a DATE as fine as the vault's own revision dates, so that the moment an archiving records falls after
// every revision it could read.
DATE Now() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  DATE date = 0;
  CvFileTimeToDate(now, &date);
  return date;
}

std::u16string MomentText(DATE moment) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", moment);
  return Utf8ToWide(text);
}

std::u16string SelectorText(const VARIANT& selector) {
  if (selector.vt != VT_I4) return u"current";
  return Utf8ToWide(std::to_string(selector.lVal));
}

// The name of an archive format as the folder's record keeps it: the beginning of the name the administrator
// chooses it by, so that a later archiving of the folder offers the same format again. The third format has no
// name the administrator chooses it by.
const char16_t* FormatName(LONG format) {
  switch (format) {
    case 0: return u"Text file";
    case kSpreadsheetFormat: return u"Excel";
    default: return u"";
  }
}

// The folder's record of its last archiving: where it went, in which format, when the vault was read for it and
// which revisions were chosen (none for the current revisions alone). The vault names the set's properties without
// their storage prefix.
HRESULT RecordArchiving(IKSDocumentRepository* repository, IKSFolder* folder, const std::u16string& destination,
                        LONG format, DATE moment, const VARIANT& selector) {
  const auto& kNames = kKsArchiveRecordProperties;
  constexpr ULONG kCount = std::size(kNames);
  SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, kCount);
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, kCount);
  if (!names || !values) {
    if (names) SafeArrayDestroy(names);
    if (values) SafeArrayDestroy(values);
    return E_OUTOFMEMORY;
  }
  auto* nameSlots = static_cast<BSTR*>(names->pvData);
  for (ULONG i = 0; i < kCount; ++i) nameSlots[i] = SysAllocString(kNames[i]);
  auto* valueSlots = static_cast<VARIANT*>(values->pvData);
  valueSlots[0].vt = VT_BSTR;
  valueSlots[0].bstrVal = SysAllocString(destination.c_str());
  valueSlots[1].vt = VT_BSTR;
  valueSlots[1].bstrVal = SysAllocString(FormatName(format));
  valueSlots[2].vt = VT_DATE;
  valueSlots[2].date = moment;
  if (selector.vt == VT_I4) {
    valueSlots[3].vt = VT_I4;
    valueSlots[3].lVal = selector.lVal;
  } else {
    valueSlots[3].vt = VT_EMPTY;  // clears the choice an earlier archiving recorded: the property holds no null
  }
  VARIANT nameList, valueList;
  nameList.vt = VT_ARRAY | VT_BSTR;
  nameList.parray = names;
  valueList.vt = VT_ARRAY | VT_VARIANT;
  valueList.parray = values;
  const HRESULT hr = repository->SavePropertyValuesEx(folder, &nameList, 0, &valueList);
  VariantClear(&nameList);
  VariantClear(&valueList);
  return hr;
}

}  // namespace

const CvInterfaceEntry* ArchiveTemplateCommandSet::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<ArchiveTemplateCommandSet, IKSArchiveCommandSet>(IID_IKSArchiveCommandSet),
      CvEntryAs<ArchiveTemplateCommandSet, IKSArchiveCommandSet>(IID_IDispatch),
      CvEntryAs<ArchiveTemplateCommandSet, IKSEnvTemplate>(IID_IKSEnvTemplate),
      CvEntryAs<ArchiveTemplateCommandSet, IKSEnvTemplateInfo>(IID_IKSEnvTemplateInfo),
      CvEntryAs<ArchiveTemplateCommandSet, IKSEnvTemplateInfo2>(IID_IKSEnvTemplateInfo2),
      CvEntryAs<ArchiveTemplateCommandSet, IKSEnvTemplateExport>(IID_IKSEnvTemplateExport),
      CvEntry<ArchiveTemplateCommandSet, ISupportErrorInfo>(),
      CvEndEntry(),
  };
  return table;
}

HRESULT ArchiveTemplateCommandSet::InterfaceSupportsErrorInfo(REFIID iid) {
  static const IID* const iids[] = {&IID_IKSArchiveCommandSet, &IID_IKSEnvTemplate, &IID_IKSEnvTemplateInfo,
                                    &IID_IKSEnvTemplateInfo2, &IID_IKSEnvTemplateExport};
  return CvInterfaceSupportsErrorInfo(iid, iids, std::size(iids));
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
  // A failure's error object is this call's own, never one an earlier call left on the thread.
  SetErrorInfo(0, nullptr);
  if (Missing(dataStore) || Missing(vaultFolder) || Missing(destination)) return E_INVALIDARG;
  if (selector.vt != VT_NULL && selector.vt != VT_EMPTY && selector.vt != VT_I4) return E_INVALIDARG;
  const bool remove = (options & (kRemoveContent | kRemoveCompletely)) != 0;
  const bool contentOnly = remove && (options & kRemoveCompletely) == 0;
  // What cannot be carried out as asked is refused before the vault is opened or anything is written, rather than
  // done in part or reported as done. An archive of stream locations alone holds no content: removing the content
  // from the vault as well would lose it. The current revision alone cannot be taken: the vault removes it only
  // with its whole document, and it always keeps the current revision's content.
  const char16_t* refusal = nullptr;
  HRESULT refused = E_NOTIMPL;
  if (remove && (options & kLocationsOnly) != 0) {
    refusal = u"An archive of stream locations alone holds no content: the archived revisions, or their content, "
              u"cannot be removed from the vault as well. Nothing was archived.";
    refused = E_INVALIDARG;
  } else if (remove && selector.vt != VT_I4) {
    refusal = u"The vault removes archived revisions only when they are chosen by number or age, or all of them. "
              u"Nothing was archived.";
  } else if (contentOnly && selector.lVal == kAllRevisions) {
    refusal = u"The vault keeps the content of a document's current revision: only the content of outdated "
              u"revisions can be removed. Nothing was archived.";
  }
  if (refusal) return CvSetErrorInfo(refused, u"ArchiveTemplateCommandSet", refusal, IID_IKSArchiveCommandSet);
  std::error_code failed;
  const std::filesystem::path folder(WideToUtf8(Text(destination)));
  if (!std::filesystem::is_directory(folder, failed)) {
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"ArchiveTemplateCommandSet",
                          (u"The destination folder '" + Text(destination) + u"' does not exist. Nothing was archived.")
                              .c_str(),
                          IID_IKSArchiveCommandSet);
  }

  Choices choices;
  choices.selector = selector;
  choices.now = Now();
  choices.withContent = (options & kLocationsOnly) == 0;
  choices.references = (options & kReferences) != 0;
  std::vector<std::u16string> archivedIds;
  std::filesystem::path written;
  LONG revisionsArchived = 0, documentsArchived = 0, documentsInFolder = 0;
  VaultOpening opening;
  // The folder's record of this archiving, and the removal, are kept only when all of it succeeded.
  opening.close = VaultClose::KeepOnSuccess;
  ComPtr<IErrorInfo> error;
  HRESULT hr = VaultSession::RunOnRepository(
      Missing(computer) ? nullptr : computer, dataStore, nullptr, opening, error.ReleaseAndGetAddressOf(),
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
        BStr folderId;
        if (SUCCEEDED(result)) result = source->get_ID(&folderId);
        if (FAILED(result)) return result;
        // The folder is known by its ID, whatever path named it; earlier archives are read before this one exists.
        if ((options & kSkipArchivedBefore) != 0) {
          choices.since =
              ArchiveDatabase::LatestArchiving(folder, Text(computer), Text(dataStore), Text(folderId.Get()));
        }
        if ((options & kFolderHierarchy) != 0) choices.folderId = Text(folderId.Get());

        ArchiveDatabase archive;
        result = archive.Create(folder);
        const std::pair<const char16_t*, std::u16string> settings[] = {
            {ArchiveDatabase::kComputerSetting, Text(computer)},
            {ArchiveDatabase::kDataStoreSetting, Text(dataStore)},
            {u"VaultFolder", Text(vaultFolder)},
            {ArchiveDatabase::kFolderIdSetting, Text(folderId.Get())},
            // The moment the vault was read from: a revision changed later may be missing here, so it counts as
            // changed after this archiving.
            {ArchiveDatabase::kMomentSetting, MomentText(choices.now)},
            {u"Selector", SelectorText(selector)},
            {u"Format", Utf8ToWide(std::to_string(format))},
            {u"Options", Utf8ToWide(std::to_string(options))},
        };
        for (const auto& [name, value] : settings) {
          if (SUCCEEDED(result)) result = archive.AddSetting(name, value);
        }
        if (SUCCEEDED(result) && (options & kFolderHierarchy) != 0) result = ArchiveHierarchy(source.Get(), archive);
        if (SUCCEEDED(result) && progress) progress->SetTotal(count);
        // The documents to remove from, each with how many of its newest revisions stay (0: the whole document).
        std::vector<std::pair<ComPtr<IKSDocument>, LONG>> removals;
        for (LONG i = 0; i < count && SUCCEEDED(result); ++i) {
          ComPtr<IKSDocument> document;
          Taken taken;
          result = Item(rows.Get(), i, IID_IKSDocument, reinterpret_cast<void**>(&document));
          if (SUCCEEDED(result)) result = ArchiveDocument(document.Get(), choices, archive, &taken);
          // Only revisions archived here are removed, and the vault removes a document's history only from its
          // oldest revision on: a document whose archived revisions are not exactly its oldest ones (one older was
          // skipped as archived before) keeps them all. The number kept, not a date, says where the removal stops:
          // a revision made before the selector's date but replaced after it is archived, yet the vault's removal
          // up to a date would keep it.
          if (SUCCEEDED(result) && taken.oldest > 0) removals.emplace_back(document, taken.count - taken.oldest);
          revisionsArchived += taken.archived;
          documentsArchived += taken.archived > 0 ? 1 : 0;
          if (SUCCEEDED(result) && progress && progress->SetPosition(i + 1) != 0) result = E_ABORT;
        }
        documentsInFolder = count;
        if (SUCCEEDED(result)) result = archive.Finish(&written);
        // The record goes with the complete archive: an archiving that ends before it is complete leaves the
        // folder's last one recorded.
        if (SUCCEEDED(result)) {
          result = RecordArchiving(repository, source.Get(), Text(destination), format, choices.now, selector);
        }
        // An archiving that took no revision is still written and recorded (the moment it read the folder at is what
        // a later archiving skips up to), and answers S_FALSE: done, with nothing archived.
        if (SUCCEEDED(result) && revisionsArchived == 0) return S_FALSE;
        if (FAILED(result) || !remove) return result;
        // Only now, with the archive complete and closed, is anything taken from the vault; the revision counts were
        // read in this same session, so no revision made since can be taken unarchived.
        for (const auto& [document, keep] : removals) {
          if (keep > 0) {
            VARIANT kept;
            VariantInit(&kept);
            kept.vt = VT_I4;
            kept.lVal = keep;
            // The same revisions either way; without B they stay, with their properties, and lose their content.
            result = document->RemoveDocumentHistory(kept, contentOnly ? kHistoryContentOnly : 0);
          } else {
            BStr documentId;
            result = document->get_ID(&documentId);
            if (SUCCEEDED(result)) result = source->DeleteFSObjectWithID(documentId.Get());
            if (SUCCEEDED(result)) result = source->PurgeFSObject(document.Get(), nullptr);
          }
          if (FAILED(result)) return result;
        }
        return S_OK;
      });
  // The vault's error object (taken before the vault was closed) goes to the caller with the failure; a success
  // leaves its report (what was archived) as the error object.
  if (FAILED(hr) && error) SetErrorInfo(0, error.Get());
  if (SUCCEEDED(hr)) {
    CvSetErrorInfo(hr, u"ArchiveTemplateCommandSet",
                   ArchivedReport(revisionsArchived, documentsArchived, documentsInFolder, written).c_str(),
                   IID_IKSArchiveCommandSet);
  }
  return hr;
}

namespace {

HRESULT LoadFailure(HRESULT hr, const std::u16string& text) {
  return CvSetErrorInfo(hr, kSource, text.c_str(), IID_IKSEnvTemplate);
}

HRESULT ExportFailure(HRESULT hr, const std::u16string& text) {
  return CvSetErrorInfo(hr, kSource, text.c_str(), IID_IKSEnvTemplateExport);
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The template's file name comes from the data store's name, so that name must stay inside the destination.
bool IsPlainName(const std::u16string& name) {
  return name.find_first_of(u"/\\:") == std::u16string::npos && name != u"." && name != u"..";
}

HRESULT Flag(bool on, VARIANT_BOOL* flag) {
  if (!flag) return E_POINTER;
  *flag = on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

HRESULT ArchiveTemplateCommandSet::LoadTemplate(VARIANT file) {
  loaded_ = false;
  if (file.vt != VT_BSTR || Missing(file.bstrVal)) return LoadFailure(E_INVALIDARG, u"No template file was named.");
  const std::u16string name = Text(file.bstrVal);
  EnvironmentTemplateFile read;
  const HRESULT hr = read.Read(name);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return LoadFailure(hr, u"The template file '" + name + u"' does not exist.");
  }
  if (FAILED(hr)) return LoadFailure(hr, u"'" + name + u"' is no environment template.");
  template_ = std::move(read);
  loaded_ = true;
  return S_OK;
}

HRESULT ArchiveTemplateCommandSet::ApplyTemplate(IKSDocumentRepository* repository) {
  if (!loaded_) return LoadFailure(E_UNEXPECTED, u"No environment template is loaded.");
  if (!repository) return E_POINTER;
  return VaultEnvironmentSettings::Apply(repository, template_);
}

HRESULT ArchiveTemplateCommandSet::get_FirstFlag(VARIANT_BOOL* flag) {
  return Flag(loaded_ && template_.Has(EnvironmentTemplateFile::Part::VaultSettings), flag);
}

HRESULT ArchiveTemplateCommandSet::get_SecondFlag(VARIANT_BOOL* flag) {
  return Flag(loaded_ && template_.Has(EnvironmentTemplateFile::Part::WorkAreas), flag);
}

HRESULT ArchiveTemplateCommandSet::get_ThirdFlag(VARIANT_BOOL* flag) {
  return Flag(loaded_ && template_.Has(EnvironmentTemplateFile::Part::FileAccess), flag);
}

HRESULT ArchiveTemplateCommandSet::ExportTemplate(LONG, BSTR computer, BSTR dataStore, BSTR destination,
                                                  BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (Missing(dataStore) || Missing(destination) || !IsPlainName(Text(dataStore))) {
    return ExportFailure(E_INVALIDARG, u"A data store and a destination folder must be named.");
  }
  std::u16string file = Text(destination);
  if (!IsFolder(file)) {
    return ExportFailure(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"The folder '" + file + u"' does not exist.");
  }
  EnvironmentTemplateFile settings;
  // Only read, outside user mode: the settings are the vault's, whoever asks for them (the vault server itself
  // when the export runs there).
  VaultOpening opening;
  opening.openFlag = false;
  opening.close = VaultClose::Discard;
  HRESULT hr = VaultSession::RunOnRepository(Missing(computer) ? nullptr : computer, dataStore, nullptr, opening,
                                             nullptr, [&](IKSDocumentRepository* repository) {
                                               return VaultEnvironmentSettings::Read(repository, &settings);
                                             });
  if (FAILED(hr)) return hr;
  if (file.back() != u'/' && file.back() != u'\\') file += u'/';
  file += Text(dataStore) + u".vet";
  hr = settings.Write(file);
  if (FAILED(hr)) return ExportFailure(hr, u"The template file '" + file + u"' cannot be written.");
  *path = SysAllocString(file.c_str());
  return *path ? S_OK : E_OUTOFMEMORY;
}
