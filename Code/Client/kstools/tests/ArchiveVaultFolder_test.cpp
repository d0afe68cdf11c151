// The archiving of a vault folder through the tools library and this library's own archiving class, registered
// on the test's state root as an installation registers it.
#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsProgress.h>

#include "ArchiveQuery.h"
#include "ArchivingVaultTest.h"

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsVersionable.h>

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <Com/StdStream.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Time.h>
#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kCurrentOnly = 0x00018000;  // format 1, no selector, no options

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

using kstools_test::Query;

TEST(ArchiveVaultFolderTest, MissingOrBadArgumentsAreRefusedWithNothingWritten) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRegisterModule(KSTOOLS_MODULE));
  const std::string destination = root.path() + "/archive";
  fs::create_directory(destination);
  std::ofstream(root.path() + "/file") << "x";
  const std::u16string folder = Utf8ToWide(destination), file = Utf8ToWide(root.path() + "/file"),
                       missing = Utf8ToWide(root.path() + "/missing");
  const struct {
    const char* what;
    const char16_t* dataStore;
    const char16_t* vaultFolder;
    const char16_t* destination;
    DWORD word;
    HRESULT expected;
  } cases[] = {
      {"no data store", nullptr, u"\\Projects", folder.c_str(), kCurrentOnly, E_INVALIDARG},
      {"empty vault folder", u"Main", u"", folder.c_str(), kCurrentOnly, E_INVALIDARG},
      {"no destination", u"Main", u"\\Projects", nullptr, kCurrentOnly, E_INVALIDARG},
      {"destination missing", u"Main", u"\\Projects", missing.c_str(), kCurrentOnly,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"destination a file", u"Main", u"\\Projects", file.c_str(), kCurrentOnly,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      // Removals that cannot be carried out as asked (locations only; the current revision's content).
      {"completely removed, locations only", u"Main", u"\\Projects", folder.c_str(), 0x04810000, E_INVALIDARG},
      {"content removed, locations only", u"Main", u"\\Projects", folder.c_str(), 0x05010000, E_INVALIDARG},
      {"content of all revisions removed", u"Main", u"\\Projects", folder.c_str(), 0x03010000, E_NOTIMPL},
  };
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected,
              KsToolsArchiveVaultFolder(0, nullptr, c.dataStore, c.vaultFolder, c.destination, c.word, nullptr, nullptr));
    EXPECT_TRUE(Names(destination).empty());
  }
  CoUninitialize();
  EXPECT_FALSE(fs::exists(root.path() + "/missing"));
}

class ArchiveManagedVaultTest : public kstools_test::ArchivingVaultTest {
 protected:
  // A folder named name in the vault's root, made as dave.
  void NewFolder(const char16_t* name) {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    ASSERT_TRUE(repository);
    HRESULT hr = S_OK;
    {  // the vault's objects are released before it closes
      ComPtr<IDispatch> rootFace;
      ComPtr<IKSFolder> root, made;
      hr = repository->get_Root(&rootFace);
      if (SUCCEEDED(hr)) hr = rootFace->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
      if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(name).Get(), &made);
    }
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(S_OK, repository->CloseRepository(SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE));
  }

  // \Projects with the documents Part (two released revisions, contents "one" and "two") and Sheet (one
  // revision, "sheet"), and \Drafts with Note (one revision, "note"), made as dave in three committed steps.
  void NewDocuments() {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    ASSERT_TRUE(repository);
    {
      ComPtr<IDispatch> rootFace, environmentFace, type;
      ComPtr<IKSEDMEnvironment16> environment;
      ComPtr<IKSFolder> root, projects;
      ComPtr<IKSDocument> part, sheet;
      ASSERT_EQ(S_OK, repository->get_Environment(&environmentFace));
      ASSERT_EQ(S_OK, environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment)));
      ASSERT_EQ(S_OK, environment->NewDocumentType(BStr(u"Drawing").Get(), &type));
      ASSERT_EQ(S_OK, repository->get_Root(&rootFace));
      ASSERT_EQ(S_OK, rootFace->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root)));
      ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"Projects").Get(), &projects));
      ASSERT_EQ(S_OK, projects->NewDocument(type.Get(), nullptr, &part));
      ASSERT_EQ(S_OK, part->put_DisplayName(BStr(u"Part").Get()));
      ASSERT_NO_FATAL_FAILURE(Write(part.Get(), "one"));
      ASSERT_EQ(S_OK, projects->NewDocument(type.Get(), nullptr, &sheet));
      ASSERT_EQ(S_OK, sheet->put_DisplayName(BStr(u"Sheet").Get()));
      ASSERT_NO_FATAL_FAILURE(Write(sheet.Get(), "sheet"));
      ComPtr<IKSFolder> drafts;
      ComPtr<IKSDocument> note;
      ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"Drafts").Get(), &drafts));
      ASSERT_EQ(S_OK, drafts->NewDocument(type.Get(), nullptr, &note));
      ASSERT_EQ(S_OK, note->put_DisplayName(BStr(u"Note").Get()));
      ASSERT_NO_FATAL_FAILURE(Write(note.Get(), "note"));
    }
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
    ASSERT_EQ(S_OK, repository->ReOpen(VARIANT_FALSE));
    ASSERT_NO_FATAL_FAILURE(ReleasePart(repository.Get()));
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
    ASSERT_EQ(S_OK, repository->ReOpen(VARIANT_FALSE));
    {
      ComPtr<IKSDocument> part = Find(repository.Get(), u"\\Projects\\Part");
      ASSERT_TRUE(part);
      ComPtr<IKSVersionable> versionable;
      BStr revision;
      ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
      ASSERT_EQ(S_OK, versionable->CreateWorkingCopyWithComment(BStr(u"second").Get(), &revision));
      ASSERT_NO_FATAL_FAILURE(Write(part.Get(), "two"));
    }
    ASSERT_NO_FATAL_FAILURE(ReleasePart(repository.Get()));
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  }

  // A new working copy of Part with the content text; with referenceType, it also references Sheet by a reference
  // of that (new) type.
  void ReviseDocument(const std::string& text, const char16_t* referenceType = nullptr) {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    ASSERT_TRUE(repository);
    {
      ComPtr<IKSDocument> part = Find(repository.Get(), u"\\Projects\\Part");
      ASSERT_TRUE(part);
      ComPtr<IKSVersionable> versionable;
      BStr revision;
      ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
      ASSERT_EQ(S_OK, versionable->CreateWorkingCopyWithComment(BStr(u"again").Get(), &revision));
      ASSERT_NO_FATAL_FAILURE(Write(part.Get(), text));
      if (referenceType) {
        ComPtr<IDispatch> environmentFace, type, reference;
        ComPtr<IKSEDMEnvironment16> environment;
        ASSERT_EQ(S_OK, repository->get_Environment(&environmentFace));
        ASSERT_EQ(S_OK,
                  environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment)));
        ASSERT_EQ(S_OK, environment->NewDocRefType(BStr(referenceType).Get(), &type));
        ComPtr<IKSDocument> sheet = Find(repository.Get(), u"\\Projects\\Sheet");
        ASSERT_TRUE(sheet);
        VARIANT destination;
        VariantInit(&destination);
        destination.vt = VT_DISPATCH;
        destination.pdispVal = sheet.Get();
        ASSERT_EQ(S_OK, part->NewDocRef(destination, type.Get(), &reference));
      }
    }
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  }

  // The new documents, Part released as "three" and "four" after them and then given a working copy "five".
  void PartWithFourRevisionsAndAWorkingCopy() {
    ASSERT_NO_FATAL_FAILURE(NewDocuments());
    for (const char* text : {"three", "four"}) {
      ASSERT_NO_FATAL_FAILURE(ReviseDocument(text));
      ASSERT_NO_FATAL_FAILURE(ReleaseRevision());
    }
    ASSERT_NO_FATAL_FAILURE(ReviseDocument("five"));  // a working copy made from four
    ASSERT_EQ("one,two,three,four,five", RevisionContents(u"\\Projects\\Part"));
  }

  // Part's working copy released.
  void ReleaseRevision() {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    ASSERT_TRUE(repository);
    ASSERT_NO_FATAL_FAILURE(ReleasePart(repository.Get()));
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  }

  static ComPtr<IKSDocument> Find(IKSDocumentRepository* repository, const char16_t* path) {
    BStr id;
    ComPtr<IDispatch> found;
    ComPtr<IKSDocument> document;
    if (SUCCEEDED(repository->PathToID(BStr(path).Get(), &id)) && SUCCEEDED(repository->GetFSObject(id.Get(), &found)) &&
        found) {
      found->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document));
    }
    return document;
  }
  static void ReleasePart(IKSDocumentRepository* repository) {
    ComPtr<IKSDocument> part = Find(repository, u"\\Projects\\Part");
    ASSERT_TRUE(part);
    ComPtr<IKSDocumentWorkFlow4> workflow;
    ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
    ASSERT_EQ(S_OK, workflow->ReleaseDocument(BStr(u"released").Get()));
  }
  static void Write(IKSDocument* document, const std::string& text) {
    ComPtr<IUnknown> storage, opened;
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, document->get_ContentStorage(&storage));
    ASSERT_EQ(S_OK, document->GetStream(storage.Get(), 2, &opened));
    ASSERT_TRUE(opened);
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write(text.data(), static_cast<ULONG>(text.size()), &written));
    ULARGE_INTEGER size{};
    size.QuadPart = text.size();
    ASSERT_EQ(S_OK, stream->SetSize(size));
  }
  // How many documents the vault folder has now.
  static std::string DocumentCount(const char16_t* folder) {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    if (!repository) return "<unopened>";
    LONG count = -1;
    {
      BStr id;
      ComPtr<IDispatch> found, elements;
      ComPtr<IKSFolder> projects;
      ComPtr<IKSTableViewROCollection> rows;
      HRESULT hr = repository->PathToID(BStr(folder).Get(), &id);
      if (SUCCEEDED(hr)) hr = repository->GetFSObject(id.Get(), &found);
      if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&projects));
      if (SUCCEEDED(hr)) hr = projects->get_Elements(1, nullptr, 0, &elements);
      if (SUCCEEDED(hr)) hr = elements->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
      if (SUCCEEDED(hr)) rows->get_Count(&count);
    }
    repository->CloseRepository(VARIANT_FALSE);
    return std::to_string(count);
  }
  // The content of each revision the vault lists for the document at path, oldest first, comma-separated.
  static std::string RevisionContents(const char16_t* path) {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    if (!repository) return "<unopened>";
    std::string contents;
    {
      ComPtr<IKSDocument> document = Find(repository.Get(), path);
      ComPtr<IKSVersionable> versionable;
      ComPtr<IDispatch> view;
      ComPtr<IKSTableViewROCollection> rows;
      LONG count = 0;
      HRESULT hr = document ? document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable))
                            : E_FAIL;
      if (SUCCEEDED(hr)) hr = versionable->Revisions(&view);
      if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
      if (SUCCEEDED(hr)) hr = rows->get_Count(&count);
      for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        VARIANT at, item;
        VariantInit(&at);
        VariantInit(&item);
        at.vt = VT_I4;
        at.lVal = i;
        ComPtr<IKSDocument> revision;
        hr = rows->Item(at, &item);
        if (SUCCEEDED(hr) && item.vt == VT_DISPATCH && item.pdispVal) {
          hr = item.pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&revision));
        }
        VariantClear(&item);
        if (FAILED(hr) || !revision) break;
        contents += (i > 0 ? "," : "") + Read(revision.Get());
      }
      if (FAILED(hr)) contents = "<unread>";
    }
    repository->CloseRepository(VARIANT_FALSE);
    return contents;
  }
  static std::string Read(IKSDocument* document) {
    ComPtr<IUnknown> storage, opened;
    ComPtr<IStream> stream;
    std::string text;
    HRESULT hr = document->get_ContentStorage(&storage);
    if (SUCCEEDED(hr)) hr = document->GetStream(storage.Get(), 0, &opened);
    if (SUCCEEDED(hr) && opened) hr = opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
    while (SUCCEEDED(hr) && stream) {
      char buffer[256];
      ULONG read = 0;
      hr = stream->Read(buffer, sizeof buffer, &read);
      if (read == 0) break;
      text.append(buffer, read);
    }
    // A revision whose content the vault no longer holds says so.
    if (hr == KSOM_E_NOSTORAGE) return "<no content>";
    return FAILED(hr) ? "<unreadable>" : text;
  }
  // The folder's record of its last archiving as texts: location, format, "dated" when the date lies within
  // [from, to], and the revision choice ("null" when none).
  static std::vector<std::string> LastArchiving(const char16_t* folder, DATE from, DATE to) {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    if (!repository) return {"<unopened>"};
    std::vector<std::string> record;
    {
      BStr id;
      ComPtr<IDispatch> found;
      VARIANT names, values;
      VariantInit(&values);
      names.vt = VT_ARRAY | VT_BSTR;
      names.parray = SafeArrayCreateVector(VT_BSTR, 0, 4);
      const auto& kNames = kKsArchiveRecordProperties;
      for (int i = 0; i < 4; ++i) static_cast<BSTR*>(names.parray->pvData)[i] = SysAllocString(kNames[i]);
      HRESULT hr = repository->PathToID(BStr(folder).Get(), &id);
      if (SUCCEEDED(hr)) hr = repository->GetFSObject(id.Get(), &found);
      if (SUCCEEDED(hr)) hr = repository->LoadPropertyValuesEx(found.Get(), &names, 2, &values);
      if (SUCCEEDED(hr) && values.vt == (VT_ARRAY | VT_VARIANT) && values.parray->rgsabound[0].cElements == 4) {
        const VARIANT* v = static_cast<const VARIANT*>(values.parray->pvData);
        for (int i = 0; i < 2; ++i) {
          record.push_back(v[i].vt == VT_BSTR ? WideToUtf8(std::u16string(v[i].bstrVal, SysStringLen(v[i].bstrVal)))
                                              : "vt " + std::to_string(v[i].vt));
        }
        const DATE slack = 1.0 / 86400;  // the vault keeps the moment to the second at least
        record.push_back(v[2].vt != VT_DATE                                      ? "vt " + std::to_string(v[2].vt)
                         : v[2].date >= from - slack && v[2].date <= to + slack ? "dated"
                                                                                : "out of range");
        record.push_back(v[3].vt == VT_I4 ? std::to_string(v[3].lVal)
                         : v[3].vt == VT_NULL || v[3].vt == VT_EMPTY ? "null"
                                                                     : "vt " + std::to_string(v[3].vt));
      } else {
        record.push_back("<unread " + std::to_string(hr) + ">");
      }
      VariantClear(&names);
      VariantClear(&values);
    }
    repository->CloseRepository(VARIANT_FALSE);
    return record;
  }
  static DATE Now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    DATE date = 0;
    CvFileTimeToDate(now, &date);
    return date;
  }
  static std::string Description(IErrorInfo* error) {
    BStr text;
    if (!error || FAILED(error->GetDescription(&text)) || !text.Get()) return "";
    return WideToUtf8(std::u16string(text.Get(), SysStringLen(text.Get())));
  }
};

// A folder of the vault on the other computer is archived into one complete archive file that says what was
// archived; a folder the vault does not have is a failure that writes nothing.
TEST_F(ArchiveManagedVaultTest, AFolderIsArchivedIntoOneCompleteFile) {
  ASSERT_NO_FATAL_FAILURE(NewFolder(u"Projects"));
  const std::u16string destination = Utf8ToWide(archives_.string());
  EXPECT_NE(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Elsewhere", destination.c_str(),
                                            kCurrentOnly, nullptr, nullptr));
  EXPECT_TRUE(Names(archives_).empty());

  // The folder holds no document: the archive is written and recorded all the same, and the answer (S_FALSE) and its
  // report say that nothing was archived.
  IErrorInfo* error = nullptr;
  EXPECT_EQ(S_FALSE, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects", destination.c_str(),
                                               kCurrentOnly, nullptr, &error));
  EXPECT_EQ(0u, Description(error).find("The archive word chose no revision of the folder's 0 documents: nothing was "
                                        "archived."))
      << Description(error);
  if (error) error->Release();
  const std::vector<std::string> names = Names(archives_);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(0u, names[0].rfind("Archive-", 0)) << names[0];
  const fs::path archive = archives_ / names[0];
  EXPECT_EQ("\\Projects", Query(archive, "SELECT value FROM archive WHERE name = 'VaultFolder'"));
  EXPECT_EQ("current", Query(archive, "SELECT value FROM archive WHERE name = 'Selector'"));
  EXPECT_EQ("0", Query(archive, "SELECT count(*) FROM revisions"));

  // A second archiving never replaces the first one; the folder may be named without the root's backslash.
  EXPECT_EQ(S_FALSE, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"Projects", destination.c_str(),
                                               kCurrentOnly, nullptr, nullptr));
  EXPECT_EQ(2u, Names(archives_).size());
}

// Part has two revisions and Sheet one: the current revisions only, all revisions, or the outdated ones (all, all
// but the newest, all but the two newest: none, or those older than a day: none), with their content. The removal
// takes the documents archived whole from the vault once the archive is written; where the vault keeps a document
// (Part's released history), nothing is removed, the complete archive stays and the vault's error object says why.
TEST_F(ArchiveManagedVaultTest, TheSelectorChoosesTheArchivedRevisions) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments());
  constexpr DWORD kAllRevisions = 0x02010000, kAllRevisionsRemoved = 0x02810000;
  constexpr DWORD kOutdated = 0x00010000, kAllButNewest = 0x0001FFFF;  // selectors 0 and -1
  // Selectors -2 (Part's two revisions are the two newest) and one day (every revision was made minutes ago).
  constexpr DWORD kAllButTwoNewest = 0x0001FFFE, kOlderThanADay = 0x00010001;
  constexpr HRESULT kReleasedHistoryKept = static_cast<HRESULT>(0x800420C9);
  const char kRows[] = "SELECT group_concat(name || ':' || CAST(content AS TEXT), ',') FROM "
                       "(SELECT name, content FROM revisions ORDER BY name, CAST(content AS TEXT))";
  const struct {
    const char16_t* folder;
    DWORD word;
    HRESULT expected;
    const char* rows;
    const char* documentsLeft;
  } cases[] = {
      {u"\\Projects", kCurrentOnly, S_OK, "Part:two,Sheet:sheet", "2"},
      {u"\\Projects", kAllRevisions, S_OK, "Part:one,Part:two,Sheet:sheet", "2"},
      {u"\\Projects", kOutdated, S_OK, "Part:one", "2"},
      {u"\\Projects", kAllButNewest, S_OK, "Part:one", "2"},
      {u"\\Projects", kAllButTwoNewest, S_FALSE, "", "2"},
      {u"\\Projects", kOlderThanADay, S_FALSE, "", "2"},
      {u"\\Projects", kAllRevisionsRemoved, kReleasedHistoryKept, "Part:one,Part:two,Sheet:sheet", "2"},
      {u"\\Drafts", kAllRevisionsRemoved, S_OK, "Note:note", "0"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const fs::path into = archives_ / std::to_string(n++);
    fs::create_directory(into);
    IErrorInfo* error = nullptr;
    EXPECT_EQ(c.expected, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", c.folder,
                                                    Utf8ToWide(into.string()).c_str(), c.word, nullptr, &error));
    // The vault's refusal reaches the caller with the vault's own error object; a success with the report of what
    // was archived (how many revisions, or none).
    const size_t revisions = *c.rows ? std::count(c.rows, c.rows + std::strlen(c.rows), ',') + 1 : 0;
    const std::string report = revisions == 0 ? std::string("The archive word chose no revision")
                                              : std::to_string(revisions) + (revisions == 1 ? " revision of" : " revisions of");
    EXPECT_EQ(FAILED(c.expected), Description(error).rfind(report, 0) != 0) << Description(error);
    if (error) error->Release();
    const std::vector<std::string> names = Names(into);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(c.rows, Query(into / names[0], kRows));
    EXPECT_EQ(c.documentsLeft, DocumentCount(c.folder));
  }
}

// Options G and F add tables to the archive: each archived revision's references (type, kind, and the target
// document's ID and revision, here those of the archived Sheet), and the archived folder with its ancestors up to
// the root, each with its parent, the documents' rows saying their folder. Without them those tables stay empty.
TEST_F(ArchiveManagedVaultTest, ReferencesAndTheFolderHierarchyAreArchivedWhenAsked) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments());
  ASSERT_NO_FATAL_FAILURE(ReviseDocument("three", u"Uses"));
  constexpr DWORD kReferences = 0x10018000, kHierarchy = 0x08018000, kBoth = 0x18018000;
  constexpr DWORD kAllWithReferences = 0x12010000;
  // Every reference whose target is an archived revision, as source:type:kind>target.
  const char kReferenceRows[] =
      "SELECT group_concat(row, ',') FROM (SELECT s.name || ':' || CAST(s.content AS TEXT) || ':' || x.type_name"
      " || ':' || x.kind || '>' || t.name AS row FROM document_references x"
      " JOIN revisions s ON s.document_id = x.document_id AND s.revision = x.revision"
      " JOIN revisions t ON t.document_id = x.target_id AND t.revision = x.target_revision ORDER BY row)";
  const char kAllReferences[] = "SELECT count(*) FROM document_references";
  // Each folder's path with its parent's ("-" for none).
  const char kFolderRows[] =
      "SELECT group_concat(row, ',') FROM (SELECT f.path || '<' || coalesce(p.path, '-') AS row FROM folders f"
      " LEFT JOIN folders p ON p.folder_id = f.parent_id ORDER BY row)";
  // The revisions whose folder is the archived \Projects.
  const char kFiled[] = "SELECT count(*) FROM revisions r JOIN folders f ON f.folder_id = r.folder_id"
                        " WHERE f.path = '\\Projects'";
  const char kUnfiled[] = "SELECT count(*) FROM revisions WHERE folder_id IS NULL";
  const struct {
    DWORD word;
    const char* references;
    const char* allReferences;
    const char* folders;
    const char* filed;
    const char* unfiled;
  } cases[] = {
      {kCurrentOnly, "", "0", "", "0", "2"},
      {kReferences, "Part:three:Uses:0>Sheet", "1", "", "0", "2"},
      {kHierarchy, "", "0", "\\<-,\\Projects<\\", "2", "0"},
      {kBoth, "Part:three:Uses:0>Sheet", "1", "\\<-,\\Projects<\\", "2", "0"},
      // The earlier revisions of Part were made before the reference.
      {kAllWithReferences, "Part:three:Uses:0>Sheet", "1", "", "0", "4"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const fs::path into = archives_ / std::to_string(n++);
    fs::create_directory(into);
    EXPECT_EQ(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects",
                                              Utf8ToWide(into.string()).c_str(), c.word, nullptr, nullptr));
    const std::vector<std::string> names = Names(into);
    ASSERT_EQ(1u, names.size());
    const fs::path archive = into / names[0];
    EXPECT_EQ(c.references, Query(archive, kReferenceRows));
    EXPECT_EQ(c.allReferences, Query(archive, kAllReferences));
    EXPECT_EQ(c.folders, Query(archive, kFolderRows));
    EXPECT_EQ(c.filed, Query(archive, kFiled));
    EXPECT_EQ(c.unfiled, Query(archive, kUnfiled));
  }
}

// Option A skips the revisions last changed before the latest earlier archiving of the same folder found in the
// destination. With none there (a file that is no archive does not count), nothing is skipped; another folder's
// archive does not count for this one, nor one of the computer named otherwise; after a new revision of Part only
// that revision is archived again; what was skipped is never removed from the vault.
TEST_F(ArchiveManagedVaultTest, RevisionsArchivedBeforeAreSkippedWhenAsked) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments());
  constexpr DWORD kAllSkippingArchived = 0x02410000, kAllRevisions = 0x02010000, kSkippingRemoved = 0x02C10000;
  std::ofstream(archives_ / "Archive-not-an-archive.db") << "not a database";
  const std::u16string destination = Utf8ToWide(archives_.string());
  const char kRows[] = "SELECT coalesce(group_concat(row, ','), '') FROM (SELECT name || ':' || CAST(content AS TEXT)"
                       " AS row FROM revisions ORDER BY row)";
  const struct {
    const char16_t* computer;
    const char16_t* folder;
    DWORD word;
    bool reviseFirst;
    const char* rows;
  } steps[] = {
      {u"VaultB", u"\\Projects", kAllSkippingArchived, false, "Part:one,Part:two,Sheet:sheet"},
      {u"VaultB", u"\\Drafts", kAllSkippingArchived, false, "Note:note"},
      {u"vaultb", u"Projects", kAllSkippingArchived, false, ""},
      {u"VaultB", u"\\Projects", kAllSkippingArchived, true, "Part:three"},
      {u"VaultB", u"\\Drafts", kAllSkippingArchived, false, ""},
      // A document whose revisions were skipped is not archived whole here, so the removal leaves it.
      {u"VaultB", u"\\Drafts", kSkippingRemoved, false, ""},
      // The computer named otherwise may be another one: nothing is skipped.
      {u"\\\\VaultB", u"\\Drafts", kAllSkippingArchived, false, "Note:note"},
      // Without the option, everything again.
      {u"VaultB", u"\\Projects", kAllRevisions, false, "Part:one,Part:three,Part:two,Sheet:sheet"},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(n++);
    if (step.reviseFirst) { ASSERT_NO_FATAL_FAILURE(ReviseDocument("three")); }
    const std::vector<std::string> before = Names(archives_);
    // An archiving that took nothing answers S_FALSE, and still writes its archive.
    EXPECT_EQ(*step.rows ? S_OK : S_FALSE, KsToolsArchiveVaultFolder(0, step.computer, u"Second", step.folder,
                                                                     destination.c_str(), step.word, nullptr, nullptr));
    std::vector<std::string> made;
    for (const std::string& name : Names(archives_)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
    }
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(step.rows, Query(archives_ / made[0], kRows));
  }
  EXPECT_EQ("1", DocumentCount(u"\\Drafts"));
}

// Documents are taken from the vault only once their archive is complete: an archiving stopped after its last
// document was read, before the archive was closed, leaves no archive and every document in the vault; let run to
// its end, it archives the document and then removes it.
TEST_F(ArchiveManagedVaultTest, DocumentsAreRemovedOnlyOnceTheirArchiveIsComplete) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments());
  constexpr DWORD kAllRevisionsRemoved = 0x02810000;
  const KsToolsProgressCallback stopAtTheEnd = [](void* total, LONG, LONG, LONG position) -> LONG {
    return position >= *static_cast<LONG*>(total) ? 1 : 0;
  };
  const char kRows[] = "SELECT group_concat(name || ':' || CAST(content AS TEXT), ',') FROM revisions";
  LONG documents = 1;  // \Drafts holds Note alone
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "let run");
    const fs::path into = archives_ / (stop ? "stopped" : "run");
    fs::create_directory(into);
    ComPtr<IKSProgress> progress;
    ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, &documents, stop ? stopAtTheEnd : nullptr));
    EXPECT_EQ(stop ? E_ABORT : S_OK,
              KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Drafts", Utf8ToWide(into.string()).c_str(),
                                        kAllRevisionsRemoved, progress.Get(), nullptr));
    KsToolsProgressRelease(progress.Detach());
    const std::vector<std::string> names = Names(into);
    if (stop) {
      EXPECT_TRUE(names.empty());
      EXPECT_EQ("1", DocumentCount(u"\\Drafts"));
    } else {
      ASSERT_EQ(1u, names.size());
      EXPECT_EQ("Note:note", Query(into / names[0], kRows));
      EXPECT_EQ("0", DocumentCount(u"\\Drafts"));
    }
  }
}

// Option C takes from the vault the content of the same revisions as B, once the archive is complete: they stay in
// the vault and its revision list, and reading their content fails, while the newer ones, the current one and the
// one a working copy was made from keep theirs; the archive holds them, with their content, as for B. A later
// archiving takes those revisions as they are now, without content. A removal that would take content the archive
// does not hold (option E), or option C with all revisions (the current revision's content always stays), is
// refused before the vault is opened: no archive is written, nothing is removed, and the error object says so.
TEST_F(ArchiveManagedVaultTest, RemovingOnlyTheContentKeepsTheArchivedRevisionsWithoutIt) {
  ASSERT_NO_FATAL_FAILURE(PartWithFourRevisionsAndAWorkingCopy());
  const struct {
    const char* what;
    DWORD word;
    HRESULT expected;
  } refusals[] = {
      {"completely removed, locations only", 0x04810000, E_INVALIDARG},
      {"content removed, locations only", 0x05010000, E_INVALIDARG},
      {"content of all revisions removed", 0x03010000, E_NOTIMPL},
  };
  int n = 0;
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    const fs::path into = archives_ / std::to_string(n++);
    fs::create_directory(into);
    IErrorInfo* error = nullptr;
    EXPECT_EQ(c.expected, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects",
                                                    Utf8ToWide(into.string()).c_str(), c.word, nullptr, &error));
    EXPECT_NE(std::string::npos, Description(error).find("Nothing was archived")) << Description(error);
    if (error) error->Release();
    EXPECT_TRUE(Names(into).empty());
  }
  EXPECT_EQ("one,two,three,four,five", RevisionContents(u"\\Projects\\Part"));

  const char kRows[] = "SELECT coalesce(group_concat(row, ','), '') FROM (SELECT name || ':' ||"
                       " coalesce(CAST(content AS TEXT), '<no content>') AS row FROM revisions ORDER BY row)";
  const struct {
    const char* what;
    DWORD word;
    const char* rows;
    const char* left;  // Part's revisions afterwards
  } steps[] = {
      {"all but the three newest", 0x0101FFFD, "Part:one,Part:two", "<no content>,<no content>,three,four,five"},
      {"the outdated ones (four is the working copy's origin)", 0x01010000,
       "Part:<no content>,Part:<no content>,Part:four,Part:three", "<no content>,<no content>,<no content>,four,five"},
      {"all revisions, nothing removed", 0x02010000,
       "Part:<no content>,Part:<no content>,Part:<no content>,Part:five,Part:four,Sheet:sheet",
       "<no content>,<no content>,<no content>,four,five"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const fs::path into = archives_ / std::to_string(n++);
    fs::create_directory(into);
    IErrorInfo* error = nullptr;
    EXPECT_EQ(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects",
                                              Utf8ToWide(into.string()).c_str(), step.word, nullptr, &error))
        << Description(error);
    if (error) error->Release();
    const std::vector<std::string> names = Names(into);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(step.rows, Query(into / names[0], kRows));
    EXPECT_EQ(step.left, RevisionContents(u"\\Projects\\Part"));
    EXPECT_EQ("sheet", RevisionContents(u"\\Projects\\Sheet"));
    EXPECT_EQ("2", DocumentCount(u"\\Projects"));
  }
}

// Option B with the outdated revisions, all but the newest N, or those older than some days, removes from each
// document the revisions archived in that run once the archive is complete, when they are its oldest ones; the
// rest stay with their content. The steps run one after the other on Part: a selector that keeps every revision,
// or chooses none by age, removes nothing; Sheet (one revision) never loses its only one; the revision a working
// copy was made from is archived but stays in the vault; with option A, a document whose older revisions were
// skipped as archived before keeps all of them. Every revision removed is in the archive of its step.
TEST_F(ArchiveManagedVaultTest, RemovingSomeRevisionsTakesTheArchivedOldestOnes) {
  ASSERT_NO_FATAL_FAILURE(PartWithFourRevisionsAndAWorkingCopy());
  const std::u16string destination = Utf8ToWide(archives_.string());
  const char kRows[] = "SELECT coalesce(group_concat(row, ','), '') FROM (SELECT name || ':' || CAST(content AS TEXT)"
                       " AS row FROM revisions ORDER BY row)";
  const struct {
    const char* what;
    bool releaseFirst;                  // Part's working copy released before the step
    std::vector<const char*> released;  // then new revisions with these contents, each released
    const char* workingCopy;            // then a working copy with this content (none: null)
    DWORD word;
    const char* rows;
    const char* left;  // Part's revisions afterwards
  } steps[] = {
      {"all but the five newest (every revision kept)", false, {}, nullptr, 0x0081FFFB, "",
       "one,two,three,four,five"},
      // Option C with B is B: the revisions go with their content.
      {"older than a day (none), with the content", false, {}, nullptr, 0x01810001, "", "one,two,three,four,five"},
      // Six is the only outdated revision made since the last archiving: the older ones were skipped.
      {"the outdated ones not archived before", true, {"six", "seven"}, nullptr, 0x00C10000, "Part:six",
       "one,two,three,four,five,six,seven"},
      {"all but the six newest", false, {}, nullptr, 0x0081FFFA, "Part:one", "two,three,four,five,six,seven"},
      {"all but the two newest", false, {}, nullptr, 0x0081FFFE, "Part:five,Part:four,Part:three,Part:two",
       "six,seven"},
      {"the outdated ones (seven is the working copy's origin)", false, {}, "eight", 0x00810000,
       "Part:seven,Part:six", "seven,eight"},
      {"all but the newest", true, {}, nullptr, 0x0081FFFF, "Part:seven", "eight"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.releaseFirst) { ASSERT_NO_FATAL_FAILURE(ReleaseRevision()); }
    for (const char* text : step.released) {
      ASSERT_NO_FATAL_FAILURE(ReviseDocument(text));
      ASSERT_NO_FATAL_FAILURE(ReleaseRevision());
    }
    if (step.workingCopy) { ASSERT_NO_FATAL_FAILURE(ReviseDocument(step.workingCopy)); }
    const std::string had = RevisionContents(u"\\Projects\\Part");
    // Every step archives into the same folder, so that option A finds the earlier steps' archives.
    const std::vector<std::string> before = Names(archives_);
    IErrorInfo* error = nullptr;
    EXPECT_EQ(*step.rows ? S_OK : S_FALSE, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects",
                                                                     destination.c_str(), step.word, nullptr, &error))
        << Description(error);
    if (error) error->Release();
    std::vector<std::string> made;
    for (const std::string& name : Names(archives_)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
    }
    ASSERT_EQ(1u, made.size());
    const std::string rows = Query(archives_ / made[0], kRows);
    EXPECT_EQ(step.rows, rows);
    const std::string left = RevisionContents(u"\\Projects\\Part");
    EXPECT_EQ(step.left, left);
    // Every revision the step removed is in its archive.
    const auto split = [](const std::string& text) {
      std::vector<std::string> parts;
      for (size_t at = 0; at < text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        parts.push_back(text.substr(at, comma - at));
        at = comma + 1;
      }
      return parts;
    };
    const std::vector<std::string> archived = split(rows), remaining = split(left);
    for (const std::string& revision : split(had)) {
      if (std::find(remaining.begin(), remaining.end(), revision) != remaining.end()) continue;
      EXPECT_NE(archived.end(), std::find(archived.begin(), archived.end(), "Part:" + revision)) << revision;
    }
    EXPECT_EQ("sheet", RevisionContents(u"\\Projects\\Sheet"));
    EXPECT_EQ("2", DocumentCount(u"\\Projects"));
  }
}

// A complete archiving records on its folder where the archive went, its format, the moment the vault was read and
// the chosen revisions (none for the current revisions alone), for the next archiving of the folder to offer; one
// that ends before its archive is complete leaves the record of the last complete one, whether or not it would have
// removed revisions. Another folder keeps its own (empty) record.
TEST_F(ArchiveManagedVaultTest, TheFolderRecordsItsLastCompleteArchiving) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments());
  const std::vector<std::string> never{"vt 1", "vt 1", "vt 1", "null"};
  EXPECT_EQ(never, LastArchiving(u"\\Drafts", 0, 0));
  VARIANT outdated;
  VariantInit(&outdated);
  outdated.vt = VT_I4;
  outdated.lVal = 0;
  const DWORD removing = KsToolsEncodeArchiveParameters(0, outdated, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE);
  const fs::path first = archives_ / "first";
  fs::create_directory(first);
  const DATE before = Now();
  IErrorInfo* why = nullptr;
  // Note has no outdated revision: nothing is archived (S_FALSE), and the archiving is recorded all the same.
  EXPECT_EQ(S_FALSE, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"Drafts",
                                               Utf8ToWide(first.string()).c_str(), removing, nullptr, &why))
      << Description(why);
  if (why) why->Release();
  const DATE after = Now();
  const std::vector<std::string> recorded{first.string(), "Text file", "dated", "0"};
  EXPECT_EQ(recorded, LastArchiving(u"\\Drafts", before, after));

  const KsToolsProgressCallback stop = [](void*, LONG, LONG, LONG) -> LONG { return 1; };
  for (const DWORD word : {removing, kCurrentOnly}) {
    SCOPED_TRACE(word);
    ComPtr<IKSProgress> progress;
    ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, nullptr, stop));
    EXPECT_EQ(E_ABORT, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Drafts",
                                                 Utf8ToWide(archives_.string()).c_str(), word, progress.Get(), nullptr));
    KsToolsProgressRelease(progress.Detach());
    EXPECT_EQ(recorded, LastArchiving(u"\\Drafts", before, after));
  }

  const DATE again = Now();
  EXPECT_EQ(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Drafts",
                                            Utf8ToWide(archives_.string()).c_str(), kCurrentOnly, nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{archives_.string(), "Excel", "dated", "null"}),
            LastArchiving(u"\\Drafts", again, Now()));
  EXPECT_EQ(never, LastArchiving(u"\\Projects", 0, 0));
}

}  // namespace
