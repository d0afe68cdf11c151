// The administrator's maintenance programs as real processes against a vault server on the test's state root: usage
// errors, a vault of documents backed up (also while a client writes) and restored, checked and repaired, programs
// killed halfway, the clean-up of deleted collections, a refused account, operations the server does not offer
// yet, and the recovery log of a vault on another computer, written only where its caller may write and replayed.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsProgress.h>

#include "ProgramRun.h"
#include "RecoveryLogReplay.h"
#include "ArchiveQuery.h"
#include "ArchivingVaultTest.h"
#include "VaultServerTest.h"

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsFolder.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

ProgramRun RunTool(const std::string& program, std::vector<std::string> arguments, const char* folder = nullptr) {
  return RunProgram((std::string(CONSOLE_PROGRAMS_DIR) + "/" + program).c_str(), std::move(arguments), false, nullptr,
                    folder);
}

bool Says(const ProgramRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

// How many lines of a run into a pipe are progress lines ("25% complete...").
size_t ProgressLines(const ProgramRun& run) {
  size_t lines = 0;
  std::istringstream text(run.output);
  for (std::string line; std::getline(text, line);) {
    lines += line.size() >= 13 && line.compare(line.size() - 13, 13, "% complete...") == 0 ? 1 : 0;
  }
  return lines;
}

// Runs sql on the SQLite database file at path behind the server's back, as a crash or a damaged disk would leave
// it; whether it ran.
bool DamageDatabase(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ran = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ran) sqlite3_busy_timeout(db, 10000);
  ran = ran && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(db) > 0;
  sqlite3_close(db);
  return ran;
}


using kstools_test::Query;

TEST(MaintenanceProgramsTest, EveryUsageErrorPrintsTheUsageAndEndsWith255) {
  CvTempStateRoot root;
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* title;
    const char* usage;
  } cases[] = {
      {"purgetool", {}, "Corvana Clean Deleted Static Collections utility",
       "Usage: PURGETOOL [M:<machine>] <vault> [<max_docs_1_step>] [<sleep_between_steps_ms>]\n"},
      {"purgetool", {"Main", "1", "2", "3", "4"}, "Clean Deleted", "Usage: PURGETOOL"},
      {"mendtool", {"Main", "/flags:1", "x", "y"}, "Corvana Vault Repair utility",
       "Usage: MENDTOOL [M:<machine>] <vault> [/flags:0xnnnnnnnn]\n"},
      {"savetool", {"Main", "a", "b", "c", "d"}, "Corvana Backup Create utility",
       "Usage: SAVETOOL [M:<machine>] <vault> [<new backup location>] [-createVET]\n"},
      {"shelvetool", {"Main", "Projects"}, "Corvana Vault Archive utility",
       "Usage: SHELVETOOL [M:<machine>] <vault> <vault folder> <destination path> [flags]\n"},
      {"reloadtool", {"M:", "a", "b", "c"}, "Corvana Backup Restore utility",
       "Usage: RELOADTOOL [M:<machine>] <location>\n"},
      {"journaltool", {"Main"}, "Corvana Recovery Log utility",
       "Usage: JOURNALTOOL [M:<machine>] <vault> <logfilename> [/INCREMENTAL [/DAYSTOKEEP=nn]] [/RENDITIONS]\n"},
      {"journaltool", {"M:", "Main", "a", "b", "c", "d", "e", "f", "g"}, "Recovery Log", "Usage: JOURNALTOOL"},
      // A flags option whose value is no number is no repair.
      {"mendtool", {"Main", "/flags:zzz"}, "Vault Repair", "Usage: MENDTOOL"},
      {"mendtool", {"Main", "-FLAGS:0x"}, "Vault Repair", "Usage: MENDTOOL"},
      {"mendtool", {"Main", "/flags:"}, "Vault Repair", "Usage: MENDTOOL"},
      {"mendtool", {"Main", "/flags:1000000000"}, "Vault Repair", "Usage: MENDTOOL"},
      // An argument the program does not understand changes nothing: a mistyped option, a word for a number.
      {"mendtool", {"Main", "/flag:0x10000000"}, "Vault Repair", "Usage: MENDTOOL"},
      {"mendtool", {"Main", "repair"}, "Vault Repair", "Usage: MENDTOOL"},
      {"purgetool", {"Main", "abc"}, "Clean Deleted", "Usage: PURGETOOL"},
      {"purgetool", {"Main", "10", "5ms"}, "Clean Deleted", "Usage: PURGETOOL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(255, run.status) << run.output;
    EXPECT_EQ(0u, run.output.find("\nCorvana ")) << run.output;
    EXPECT_TRUE(Says(run, c.title)) << run.output;
    EXPECT_TRUE(Says(run, c.usage)) << run.output;
  }
  // A word a program does not take is named and runs nothing: a mistyped option never becomes a location, an archive
  // word or an ignored word, and option words are upper case as the usage writes them. (Run in a folder of the
  // test's: savetool made its mistyped option a backup folder there.)
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* word;
  } unknown[] = {
      {"savetool", {"Main", "-createvt"}, "-createvt"},
      {"savetool", {"Main", "/tmp", "-createVET2"}, "-createVET2"},
      {"shelvetool", {"Main", "\\Team", "/tmp", "zz"}, "zz"},
      {"shelvetool", {"Main", "\\Team", "/tmp", "0x123456789"}, "0x123456789"},
      {"shelvetool", {"Main", "\\Team", "/tmp", "0", "extra"}, "extra"},
      {"journaltool", {"Main", "x.bat", "/INCREMENTL"}, "/INCREMENTL"},
      {"journaltool", {"Main", "x.bat", "/incremental"}, "/incremental"},
      {"journaltool", {"Main", "x.bat", "/INCREMENTAL", "/DAYSTOKEEP=7x"}, "/DAYSTOKEEP=7x"},
      {"journaltool", {"Main", "x.bat", "/RENDITIONS", "/INCREMENTAL"}, "/INCREMENTAL"},
      {"reloadtool", {"/tmp/backup", "extra"}, "extra"},
  };
  for (const auto& c : unknown) {
    SCOPED_TRACE(std::string(c.program) + " " + c.word);
    const ProgramRun run = RunTool(c.program, c.arguments, root.path().c_str());
    EXPECT_EQ(255, run.status) << run.output;
    EXPECT_TRUE(Says(run, std::string("Unknown argument '") + c.word + "'.")) << run.output;
    EXPECT_TRUE(Says(run, "Usage: ")) << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/-createvt"));
  // The usage asked for is no error.
  for (const char* word : {"/?", "-?", "--help", "-h"}) {
    SCOPED_TRACE(word);
    const ProgramRun run = RunTool("savetool", {word});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(Says(run, "Usage: SAVETOOL")) << run.output;
  }
}

struct SeededDocument {
  std::u16string id;
  std::u16string name;
  std::string content;
};

// A data store "Docs" made through the server with the document model's schema, its vault with documents in one
// folder below its root, each with content of its own; what a document holds is read back through the server.
class MaintenanceProgramsServerTest : public kstools_test::VaultServerTest {
 protected:

  // The behaviours a new data store lists run at its first section in the server: the model's registration (the one
  // a client adds for itself is not installed in the tests and is passed over); the first vault open stamps it.
  void CreateDocs() {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    const std::string folder = root_.path() + "/Docs";
    ASSERT_EQ(S_OK, server->CreateDataStore(BStr(u"Docs").Get(), BStr(Utf8ToWide(folder + "/streams")).Get(),
                                            BStr(Utf8ToWide(folder + "/data")).Get(), BStr(u"").Get()));
    ASSERT_TRUE(Docs());
  }
  ComPtr<DKSDataStore> Docs() {
    ComPtr<DKSServer> server;
    EXPECT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    ComPtr<IDispatch> found;
    ComPtr<DKSDataStore> store;
    if (server && SUCCEEDED(server->GetDataStore(BStr(u"Docs").Get(), &found)) && found) found.As(&store);
    return store;
  }
  static constexpr char16_t kRootFolderLink[] = u"{C4800884-716F-11D1-B47B-000000000000}";
  static constexpr char16_t kDocumentLink[] = u"{C4800881-716F-11D1-B47B-000000000000}";

  struct Vault {
    ComPtr<DKSSection> section;
    ComPtr<IDispatch> storage;  // the documents' content storage
    ComPtr<IKSClass> folderClass, documentClass;
  };

  void Open(Vault* vault) {
    ComPtr<DKSDataStore> store = Docs();
    ASSERT_TRUE(store);
    ComPtr<IDispatch> opened, metaFace;
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ASSERT_EQ(S_OK, opened.As(&vault->section));
    ASSERT_EQ(S_OK, vault->section->get_MetaStore(&metaFace));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, metaFace.As(&metaStore));
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder").Get(), &vault->folderClass));
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &vault->documentClass));
    ASSERT_EQ(S_OK, vault->documentClass->GetStorage(BStr(u"CONT").Get(), &vault->storage));
  }

  ComPtr<DKSObject> Make(const Vault& vault, IKSClass* cls, const std::u16string& name) {
    ComPtr<IDispatch> made;
    ComPtr<DKSObject> object;
    EXPECT_EQ(S_OK, vault.section->CreateObject(cls, VARIANT_FALSE, &made));
    if (made) made.As(&object);
    if (object) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())); }
    return object;
  }

  // count documents in a new folder below the vault's root (the folder's ID into *folderId), contents of sizes
  // from a few bytes to some hundred kilobytes.
  void Seed(int count, std::u16string* folderId, std::vector<SeededDocument>* seeded) {
    if (!Docs()) { ASSERT_NO_FATAL_FAILURE(CreateDocs()); }
    Vault vault;
    ASSERT_NO_FATAL_FAILURE(Open(&vault));
    ComPtr<IDispatch> rootFace;
    ASSERT_EQ(S_OK, vault.section->get_RootObject(&rootFace));
    ComPtr<DKSObject> root;
    ASSERT_EQ(S_OK, rootFace.As(&root));
    ComPtr<DKSObject> folder = Make(vault, vault.folderClass.Get(), u"Documents");
    ASSERT_TRUE(folder);
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, folder.Get(), BStr(kRootFolderLink).Get(), VARIANT_TRUE));
    BStr id;
    ASSERT_EQ(S_OK, folder->GetIDText(&id));
    *folderId = std::u16string(id.View());
    for (int i = 0; i < count; ++i) {
      const std::u16string name = u"Document " + Utf8ToWide(std::to_string(seeded->size()));
      ComPtr<DKSObject> document = Make(vault, vault.documentClass.Get(), name);
      ASSERT_TRUE(document);
      ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), BStr(kDocumentLink).Get(), VARIANT_TRUE));
      std::string content = "content of " + WideToUtf8(name) + "\n";
      for (size_t n = 0; n < (size_t{1} << (2 * i)) && content.size() < 300000; ++n) content += char('a' + n % 26);
      ComPtr<IUnknown> opened;
      ASSERT_TRUE(SUCCEEDED(document->OpenStream(vault.storage.Get(), 2, &opened)));
      ComPtr<IStream> stream;
      ASSERT_EQ(S_OK, opened.As(&stream));
      ULONG written = 0;
      ASSERT_EQ(S_OK, stream->Write(content.data(), static_cast<ULONG>(content.size()), &written));
      ASSERT_EQ(content.size(), written);
      BStr documentId;
      ASSERT_EQ(S_OK, document->GetIDText(&documentId));
      seeded->push_back({std::u16string(documentId.View()), name, std::move(content)});
    }
    ASSERT_EQ(S_OK, vault.section->Commit());
  }

  static constexpr char16_t kHolderLink[] = u"{C480099C-716F-11D1-B47B-000000000000}";
  static constexpr char16_t kMemberLink[] = u"{C480099F-716F-11D1-B47B-000000000000}";

  // Five seeded documents, members of two large static collections of the vault's context, one of which is then
  // deleted (and so marked for the clean-up); *kept: the other's ID.
  void SeedDeletedCollection(std::vector<SeededDocument>* seeded, std::u16string* kept) {
    std::u16string folderId;
    ASSERT_NO_FATAL_FAILURE(Seed(5, &folderId, seeded));
    HKEY oml = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion\\OML", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &oml, nullptr));
    const DWORD threshold = 2;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(oml, u"LargeSelectionThreshold", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&threshold), sizeof threshold));
    RegCloseKey(oml);
    Vault vault;
    ASSERT_NO_FATAL_FAILURE(Open(&vault));
    ComPtr<IDispatch> contextFace, holderFace, metaFace;
    ASSERT_EQ(S_OK, vault.section->get_Context(&contextFace));
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, contextFace.As(&context));
    BStr contextId;
    ASSERT_EQ(S_OK, context->get_ID(&contextId));
    ASSERT_EQ(S_OK, vault.section->OpenObject(contextId.Get(), &holderFace));
    ComPtr<DKSObject> holder;
    ASSERT_EQ(S_OK, holderFace.As(&holder));
    ASSERT_EQ(S_OK, vault.section->get_MetaStore(&metaFace));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, metaFace.As(&metaStore));
    ComPtr<IKSClass> collectionClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSSelection").Get(), &collectionClass));
    ComPtr<DKSObject> collections[2];
    for (auto& collection : collections) {
      collection = Make(vault, collectionClass.Get(), u"Collection");
      ASSERT_TRUE(collection);
      ASSERT_EQ(S_OK, holder->AddRelation(nullptr, collection.Get(), BStr(kHolderLink).Get(), VARIANT_TRUE));
      for (const SeededDocument& document : *seeded) {
        ComPtr<IDispatch> face;
        ASSERT_EQ(S_OK, vault.section->OpenObject(BStr(document.id).Get(), &face));
        ASSERT_EQ(S_OK, collection->AddRelation(nullptr, face.Get(), BStr(kMemberLink).Get(), VARIANT_TRUE));
      }
    }
    BStr keptId;
    ASSERT_EQ(S_OK, collections[1]->GetIDText(&keptId));
    *kept = std::u16string(keptId.View());
    ASSERT_EQ(S_OK, holder->RemoveChild(collections[0].Get(), BStr(kHolderLink).Get()));
    ASSERT_EQ(S_OK, vault.section->Commit());
  }

  // Every seeded document is in the folder under its name, and the folder holds no other.
  void ExpectDocuments(const std::u16string& folderId, const std::vector<SeededDocument>& seeded) {
    Vault vault;
    ASSERT_NO_FATAL_FAILURE(Open(&vault));
    ComPtr<IDispatch> folderFace;
    ASSERT_EQ(S_OK, vault.section->OpenObject(BStr(folderId).Get(), &folderFace));
    ComPtr<DKSObject> folder;
    ASSERT_EQ(S_OK, folderFace.As(&folder));
    LONG children = -1;
    EXPECT_EQ(S_OK, folder->GetChildCount(BStr(kDocumentLink).Get(), &children));
    EXPECT_EQ(static_cast<LONG>(seeded.size()), children);
    for (const SeededDocument& expected : seeded) {
      SCOPED_TRACE(WideToUtf8(expected.name));
      ComPtr<IDispatch> face;
      ASSERT_EQ(S_OK, vault.section->OpenObject(BStr(expected.id).Get(), &face));
      ComPtr<DKSObject> document;
      ASSERT_EQ(S_OK, face.As(&document));
      BStr name;
      EXPECT_EQ(S_OK, document->GetDisplayName(&name));
      EXPECT_EQ(expected.name, name.View());
    }
  }

  // The content of the document id as the server reads it ("<missing>" when it cannot be read).
  static std::string StoredContent(const Vault& vault, const std::u16string& id) {
    ComPtr<IDispatch> face;
    ComPtr<DKSObject> document;
    ComPtr<IUnknown> opened;
    ComPtr<IStream> stream;
    if (FAILED(vault.section->OpenObject(BStr(id).Get(), &face)) || FAILED(face.As(&document)) ||
        FAILED(document->OpenStream(vault.storage.Get(), 0, &opened)) || !opened || FAILED(opened.As(&stream))) {
      return "<missing>";
    }
    std::string content;
    char buffer[65536];
    for (ULONG got = 0; SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0;) content.append(buffer, got);
    return content;
  }
  // Every document's content as the server reads it from vault.
  static void ExpectContents(const Vault& vault, const std::vector<SeededDocument>& documents) {
    for (const SeededDocument& document : documents) {
      EXPECT_EQ(document.content, StoredContent(vault, document.id)) << WideToUtf8(document.name);
    }
  }

  // The content stream files of Docs by their path below its stream folder, with what each holds.
  std::map<std::string, std::string> Streams() {
    std::map<std::string, std::string> files;
    const std::filesystem::path folder = root_.path() + "/Docs/streams";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      files[std::filesystem::relative(it->path(), folder).string()] = text.str();
    }
    return files;
  }
  // The database file of Docs (the one file the engine keeps it in).
  std::filesystem::path DocsDatabase() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root_.path() + "/Docs/data", ec)) {
      if (entry.path().extension() == ".hdb") return entry.path();
    }
    return {};
  }
};

// A backup holds the database and the content stream files: after the data store went (its database and its stream
// folder), the documents come back as they were at the backup, each with its content.
TEST_F(MaintenanceProgramsServerTest, EveryDocumentComesBackFromABackup) {
  std::u16string folder;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(10, &folder, &seeded));
  ASSERT_NO_FATAL_FAILURE(ExpectDocuments(folder, seeded));
  // Each document's content is in a stream file of its own.
  const std::map<std::string, std::string> streams = Streams();
  size_t holding = 0;
  for (const SeededDocument& document : seeded) {
    for (const auto& [path, content] : streams) holding += content == document.content ? 1 : 0;
  }
  EXPECT_EQ(seeded.size(), holding) << streams.size() << " stream files";
  const std::string location = root_.path() + "/backups/documents";
  std::filesystem::create_directories(location);
  const ProgramRun saved = RunTool("savetool", {"Docs", location});
  ASSERT_EQ(0, saved.status) << saved.output;
  // The content files' copy shows its progress after the database's.
  const size_t databaseDone = saved.output.find("100% complete...");
  ASSERT_NE(std::string::npos, databaseDone) << saved.output;
  EXPECT_NE(std::string::npos, saved.output.find("% complete...", databaseDone + 16)) << saved.output;
  // A document filed after the backup is not in it.
  std::vector<SeededDocument> later;
  std::u16string laterFolder;
  ASSERT_NO_FATAL_FAILURE(Seed(1, &laterFolder, &later));
  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Docs", nullptr));
  const ProgramRun restored = RunTool("reloadtool", {location});
  ASSERT_EQ(0, restored.status) << restored.output;
  // The restore shows as it goes: the content files' copy before the database's two steps, not 50 % and 100 % alone.
  EXPECT_LT(2u, ProgressLines(restored)) << restored.output;
  ASSERT_NO_FATAL_FAILURE(ExpectDocuments(folder, seeded));
  Vault vault;
  ASSERT_NO_FATAL_FAILURE(Open(&vault));
  ComPtr<IDispatch> gone;
  EXPECT_TRUE(FAILED(vault.section->OpenObject(BStr(later[0].id).Get(), &gone)));
  ExpectContents(vault, seeded);
}

// A client files a document and commits, over and over, while savetool backs up the data store it writes in.
// The running store loses none of them; the backup holds the documents of the commits that came before it (those
// before the program started at least), each whole (in its folder, under its name, with its content), and nothing
// of a later one.
TEST_F(MaintenanceProgramsServerTest, ABackupTakenWhileAClientWritesHoldsWholeCommits) {
  std::u16string folderId;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(3, &folderId, &seeded));
  const std::string location = root_.path() + "/backups/busy";
  std::filesystem::create_directories(location);

  constexpr size_t kBeforeBackup = 5;
  std::atomic<bool> finished{false};
  ProgramRun saved;
  std::thread backup;
  std::vector<SeededDocument> written;
  // Some commits before the backup starts, and more for as long as it runs (bounded, whatever its pace). A section
  // ends its transaction when it closes, so each commit has a section of its own.
  for (int n = 0; (!backup.joinable() || !finished) && n < 400; ++n) {
    if (written.size() == kBeforeBackup) {
      backup = std::thread([&] {
        saved = RunTool("savetool", {"Docs", location});
        finished = true;
      });
    }
    Vault vault;
    Open(&vault);
    ComPtr<IDispatch> folderFace;
    ComPtr<DKSObject> folder;
    if (vault.section) vault.section->OpenObject(BStr(folderId).Get(), &folderFace);
    if (folderFace) folderFace.As(&folder);
    const std::u16string name = u"Written " + Utf8ToWide(std::to_string(n));
    ComPtr<DKSObject> document = folder ? Make(vault, vault.documentClass.Get(), name) : nullptr;
    BStr id;
    const std::string content = "content written by commit " + std::to_string(n);
    ComPtr<IUnknown> opened;
    ComPtr<IStream> stream;
    ULONG put = 0;
    if (!document || document->GetIDText(&id) != S_OK ||
        folder->AddRelation(nullptr, document.Get(), BStr(kDocumentLink).Get(), VARIANT_TRUE) != S_OK ||
        FAILED(document->OpenStream(vault.storage.Get(), 2, &opened)) || !opened || FAILED(opened.As(&stream)) ||
        stream->Write(content.data(), static_cast<ULONG>(content.size()), &put) != S_OK ||
        vault.section->Commit() != S_OK) {
      ADD_FAILURE() << "write " << n;
      break;
    }
    written.push_back({std::u16string(id.View()), name, content});
  }
  ASSERT_TRUE(backup.joinable());
  backup.join();
  ASSERT_EQ(0, saved.status) << saved.output;
  std::vector<SeededDocument> all = seeded;
  all.insert(all.end(), written.begin(), written.end());
  ASSERT_NO_FATAL_FAILURE(ExpectDocuments(folderId, all));

  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Docs", nullptr));
  const ProgramRun restored = RunTool("reloadtool", {location});
  ASSERT_EQ(0, restored.status) << restored.output;
  // The commits are in order: the backup holds the first k of them, for some k.
  Vault vault;
  ASSERT_NO_FATAL_FAILURE(Open(&vault));
  size_t kept = 0;
  while (kept < written.size()) {
    ComPtr<IDispatch> face;
    if (FAILED(vault.section->OpenObject(BStr(written[kept].id).Get(), &face))) break;
    ++kept;
  }
  EXPECT_GE(kept, kBeforeBackup);
  for (size_t later = kept; later < written.size(); ++later) {
    ComPtr<IDispatch> face;
    EXPECT_TRUE(FAILED(vault.section->OpenObject(BStr(written[later].id).Get(), &face))) << later;
  }
  std::vector<SeededDocument> backedUp = seeded;
  backedUp.insert(backedUp.end(), written.begin(), written.begin() + static_cast<std::ptrdiff_t>(kept));
  ASSERT_NO_FATAL_FAILURE(ExpectDocuments(folderId, backedUp));
  // Every document of the backup has the content its commit gave it.
  ExpectContents(vault, backedUp);
}

// A large static collection of the vault's context is deleted while it holds every seeded document; purgetool
// ends those memberships in batches, and a collection that was not deleted keeps its own.
TEST_F(MaintenanceProgramsServerTest, PurgetoolEndsTheMembershipsOfADeletedLargeCollection) {
  std::vector<SeededDocument> seeded;
  std::u16string kept;
  ASSERT_NO_FATAL_FAILURE(SeedDeletedCollection(&seeded, &kept));
  const ProgramRun run = RunTool("purgetool", {"Docs", "2", "1"});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_TRUE(Says(run, "(5)")) << run.output;
  // Nothing is left to do, and the collection that stayed keeps its members.
  const ProgramRun again = RunTool("purgetool", {"M:", "Docs"});
  EXPECT_EQ(0, again.status) << again.output;
  EXPECT_TRUE(Says(again, "(0)")) << again.output;
  Vault vault;
  ASSERT_NO_FATAL_FAILURE(Open(&vault));
  ComPtr<IDispatch> face;
  ASSERT_EQ(S_OK, vault.section->OpenObject(BStr(kept).Get(), &face));
  ComPtr<DKSObject> collection;
  ASSERT_EQ(S_OK, face.As(&collection));
  LONG members = -1;
  EXPECT_EQ(S_OK, collection->GetChildCount(BStr(kMemberLink).Get(), &members));
  EXPECT_EQ(5, members);
}

// A progress object that asks to stop after the first batch: the run ends with S_FALSE and keeps that batch; the
// next run does the rest. A vault with nothing to clean up is done at once.
TEST_F(MaintenanceProgramsServerTest, ACleanUpStoppedByItsProgressObjectKeepsTheBatchesDone) {
  std::vector<SeededDocument> seeded;
  std::u16string kept;
  ASSERT_NO_FATAL_FAILURE(SeedDeletedCollection(&seeded, &kept));
  IKSProgress* stopping = nullptr;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&stopping, nullptr, [](void*, LONG, LONG, LONG) -> LONG { return 1; }));
  LONG total = -1;
  EXPECT_EQ(S_FALSE, KsToolsCleanDeletedStaticCollections(nullptr, u"Docs", 2, 0, stopping, &total, nullptr));
  KsToolsProgressRelease(stopping);
  EXPECT_EQ(2, total);
  EXPECT_EQ(S_OK, KsToolsCleanDeletedStaticCollections(nullptr, u"Docs", 0, 0, nullptr, &total, nullptr));
  EXPECT_EQ(3, total);
  EXPECT_EQ(S_OK, KsToolsCleanDeletedStaticCollections(nullptr, u"Docs", 0, 0, nullptr, &total, nullptr));
  EXPECT_EQ(0, total);
  EXPECT_EQ(E_INVALIDARG, KsToolsCleanDeletedStaticCollections(nullptr, u"", 0, 0, nullptr, &total, nullptr));
}

// The long operations show the server's progress: into a pipe, one line for each step it reports.
TEST_F(MaintenanceProgramsServerTest, TheProgramsShowTheServersProgress) {
  const std::string location = root_.path() + "/backups/progress";
  std::filesystem::create_directories(location);
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    size_t least;  // progress lines
  } cases[] = {
      {"mendtool", {"Main", "/flags:0x10000000"}, 3},  // the engine's check: its start, middle and end
      {"mendtool", {"Main"}, 3},
      {"savetool", {"Main", location}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + (" " + c.arguments.back()));
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_LE(c.least, ProgressLines(run)) << run.output;
  }
}

// A vault that is not registered is named so by every program that opens one, the recovery log's included.
TEST_F(MaintenanceProgramsServerTest, EveryProgramSaysThatAVaultIsNotRegistered) {
  const std::string logs = root_.path() + "/nope.bat";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"journaltool", {"Nope", logs}},
      {"savetool", {"Nope"}},
      {"mendtool", {"Nope", "/flags:0x10000000"}},
      {"purgetool", {"Nope"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_TRUE(Says(run, "Vault 'Nope' is not registered.")) << run.output;
  }
}

// Each kind of damage a crash or a lost disk leaves is found by a check, which says what it found with the count
// and changes nothing (the next check finds the same); a repair mends what can be mended and says what it mended
// and what it left.
TEST_F(MaintenanceProgramsServerTest, ACheckFindsEachKindOfDamageAndChangesNothing) {
  std::u16string folder;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(2, &folder, &seeded));
  const std::filesystem::path database = DocsDatabase();
  ASSERT_FALSE(database.empty());
  const struct {
    const char* kind;
    std::function<bool()> damage;
    const char* finding;
    bool mended;  // by a repair
    const char* report;  // in the repair's line of what it mended
    const char* absent = nullptr;  // a finding the damage must not bring
    std::function<std::string()> concerned = nullptr;  // the line that names what the finding concerns
  } cases[] = {
      {"an item that links lead to is lost",
       [&] {
         return DamageDatabase(database, "DELETE FROM items WHERE id = (SELECT child FROM links WHERE vto = 1e9 "
                                         "ORDER BY rowid DESC LIMIT 1)");
       },
       "link to an item that has no row (", true, "link to an item that has no row (", nullptr,
       [] { return std::string("\nlink to an item that has no row: {"); }},  // the item the link leaves
      // The index of the items by ID loses every row (rebuilt under a condition no row meets, its definition then
      // put back): the check reports the index, and no link that only looks dangling through it.
      {"an index lost its rows",
       [&] {
         return DamageDatabase(
             database,
             "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE INDEX items_id ON items(id, vto) "
             "WHERE 0' WHERE name='items_id'; PRAGMA writable_schema=RESET; REINDEX items_id; "
             "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE INDEX items_id ON items(id, vto)' "
             "WHERE name='items_id'; PRAGMA writable_schema=RESET;");
       },
       "missing from index items_id", true, "missing from index items_id", "link to an item that has no row"},
      {"a content file is lost",
       [&] {
         for (const auto& [path, content] : Streams()) {
           if (content == seeded[1].content) return std::filesystem::remove(root_.path() + "/Docs/streams/" + path);
         }
         return false;
       },
       "content file missing (1)", false, "Mended: nothing. Left unmended: content file missing (1).", nullptr,
       // Named by the document whose content it was.
       [&] { return "\ncontent file missing: " + WideToUtf8(seeded[1].id) + "."; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(c.damage());
    std::string first;
    for (const char* flags : {"/flags:0x10000000", "/flags:0x30000000", "/flags:0x10000000"}) {
      SCOPED_TRACE(flags);
      const ProgramRun checked = RunTool("mendtool", {"Docs", flags});
      EXPECT_EQ(2, checked.status) << checked.output;
      EXPECT_TRUE(Says(checked, "Inconsistencies in vault 'Docs' on computer")) << checked.output;
      EXPECT_TRUE(Says(checked, c.finding)) << checked.output;
      if (c.absent) EXPECT_FALSE(Says(checked, c.absent)) << checked.output;
      if (c.concerned) EXPECT_TRUE(Says(checked, c.concerned())) << c.concerned() << checked.output;
      EXPECT_TRUE(Says(checked, "were found:") || Says(checked, "was found:")) << checked.output;
      EXPECT_FALSE(Says(checked, "No inconsistencies")) << checked.output;
      const std::string finding = checked.output.substr(checked.output.find(" inconsistenc"));
      if (first.empty()) first = finding;
      EXPECT_EQ(first, finding);  // nothing was mended in between
    }
    const ProgramRun repaired = RunTool("mendtool", {"Docs"});
    EXPECT_EQ(c.mended ? 0 : 1, repaired.status) << repaired.output;  // damage left is no clean success
    EXPECT_TRUE(Says(repaired, "was repaired.")) << repaired.output;
    const size_t line = repaired.output.find("\nMended: ");
    ASSERT_NE(std::string::npos, line) << repaired.output;
    const std::string report = repaired.output.substr(line + 1, repaired.output.find('\n', line + 1) - line - 1);
    EXPECT_NE(std::string::npos, report.find(c.report)) << report;
    if (c.absent) EXPECT_EQ(std::string::npos, report.find(c.absent)) << report;
    EXPECT_EQ(!c.mended, report.find("Left unmended: ") != std::string::npos) << report;
    if (c.concerned && !c.mended) EXPECT_TRUE(Says(repaired, c.concerned())) << repaired.output;  // what was left
    const ProgramRun after = RunTool("mendtool", {"Docs", "/flags:0x10000000"});
    EXPECT_EQ(c.mended ? 0 : 2, after.status) << after.output;
    EXPECT_EQ(c.mended, Says(after, "No inconsistencies were found.")) << after.output;
  }
}

TEST_F(MaintenanceProgramsServerTest, MendtoolChecksAndRepairsTheDataStore) {
  SetMark(23);
  const struct {
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {{"Main", "/FLAGS:0x10000000"}, "Vault 'Main' on computer"},
      {{"Main", "-flags:10000000"}, "was checked.\nNo inconsistencies were found."},
      {{"M:", "Main"}, "was repaired.\nNothing needed mending: no inconsistencies were found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProgramRun run = RunTool("mendtool", c.arguments);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(Says(run, c.text)) << run.output;
    EXPECT_EQ(23, Mark());
  }
  const ProgramRun missing = RunTool("mendtool", {"Nowhere"});
  EXPECT_EQ(2, missing.status) << missing.output;
  EXPECT_TRUE(Says(missing, "Unable to repair inconsistencies in vault 'Nowhere'")) << missing.output;
  // A vault the server does not know is named as such, never by the server's registry paths.
  for (const char* program : {"mendtool", "purgetool", "savetool"}) {
    SCOPED_TRACE(program);
    const ProgramRun unknown = RunTool(program, {"Nope"});
    EXPECT_EQ(2, unknown.status) << unknown.output;
    EXPECT_TRUE(Says(unknown, "'Nope' is not registered")) << unknown.output;
    EXPECT_FALSE(Says(unknown, "DataStores")) << unknown.output;
  }
}

// A repair or a check while a client has the vault open is refused, changes nothing, and says what to do in the words
// of what was asked for (a check is never refused as a repair).
TEST_F(MaintenanceProgramsServerTest, ARepairRefusedWhileAClientHasTheVaultOpenSaysWhatToDo) {
  std::u16string folder;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(1, &folder, &seeded));
  Vault vault;
  ASSERT_NO_FATAL_FAILURE(Open(&vault));
  const struct {
    std::vector<std::string> arguments;
    const char* says;
    const char* never;
  } cases[] = {
      {{"Docs"}, "run the repair again", "a check needs"},
      {{"Docs", "/flags:0x10000000"}, "run the check again", "a repair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProgramRun refused = RunTool("mendtool", c.arguments);
    EXPECT_EQ(2, refused.status) << refused.output;
    EXPECT_TRUE(Says(refused, "0x80040385")) << refused.output;
    EXPECT_TRUE(Says(refused, "let them close their vaults")) << refused.output;
    EXPECT_TRUE(Says(refused, c.says)) << refused.output;
    EXPECT_FALSE(Says(refused, c.never)) << refused.output;
  }
  vault = Vault();
  ASSERT_NO_FATAL_FAILURE(ExpectDocuments(folder, seeded));
}

// A program killed once it has begun (its banner written; at its end, when it never writes one) leaves a data
// store that the next run of the same program and any client work with.
TEST_F(MaintenanceProgramsServerTest, AProgramKilledHalfwayLeavesTheDataStoreUsable) {
  SetMark(31);
  const std::string location = root_.path() + "/backups/killed";
  std::filesystem::create_directories(location);
  const struct {
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"mendtool", {"Main"}},
      {"savetool", {"Main", location}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    bool killed = false;
    const ProgramRun run = KillProgramOnOutput((std::string(CONSOLE_PROGRAMS_DIR) + "/" + c.program).c_str(),
                                               c.arguments, "utility", &killed);
    EXPECT_TRUE(killed || run.status == 0) << run.output;
    const ProgramRun next = RunTool(c.program, c.arguments);
    EXPECT_EQ(0, next.status) << next.output;
    EXPECT_EQ(31, Mark());
  }
}

TEST_F(MaintenanceProgramsServerTest, ABackupTakenBySavetoolIsBroughtBackByReloadtool) {
  SetMark(41);
  const std::string location = root_.path() + "/backups/Main";
  std::filesystem::create_directories(location);
  const ProgramRun saved = RunTool("savetool", {"M:", "Main", location});
  ASSERT_EQ(0, saved.status) << saved.output;
  EXPECT_TRUE(Says(saved, "Vault 'Main' on computer")) << saved.output;
  EXPECT_TRUE(Says(saved, "was prepared for backup.")) << saved.output;
  // The backup went where the administrator named, and the data store remembers the place.
  EXPECT_TRUE(std::filesystem::exists(location + "/DataStore.ini"));
  BSTR stored = nullptr;
  EXPECT_EQ(S_OK, KsToolsGetBackupLocation(nullptr, u"Main", &stored, nullptr));
  EXPECT_EQ(location, stored ? WideToUtf8(stored) : "");
  SysFreeString(stored);
  SetMark(42);

  // The working data store is never overwritten.
  const ProgramRun busy = RunTool("reloadtool", {location});
  EXPECT_EQ(2, busy.status) << busy.output;
  EXPECT_TRUE(Says(busy, "Unable to restore backup at '" + location + "'")) << busy.output;
  EXPECT_EQ(42, Mark());

  // A refusal of the server's restore reads as the server wrote it, without the line end of a system message.
  const ProgramRun missing = RunTool("reloadtool", {location + "/nothing"});
  EXPECT_EQ(2, missing.status) << missing.output;
  EXPECT_EQ(std::string::npos, missing.output.find('\r')) << missing.output;

  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Main", nullptr));
  // "M:" alone is this computer.
  const ProgramRun restored = RunTool("reloadtool", {"M:", location});
  EXPECT_EQ(0, restored.status) << restored.output;
  EXPECT_TRUE(Says(restored, "Backup at '" + location + "' was restored on computer")) << restored.output;
  EXPECT_LE(1u, ProgressLines(restored)) << restored.output;  // the server's progress of the restore
  EXPECT_EQ(41, Mark());
}

// A backup location given as a relative path is the caller's folder's, and the data store stores it so; a run
// whose backup fails leaves the stored location as it was, and one that names another computer's folder relatively is
// refused before anything is set.
TEST_F(MaintenanceProgramsServerTest, ARelativeBackupLocationIsTheCallersAndAFailedRunChangesNoSetting) {
  const std::string caller = root_.path() + "/caller";
  std::filesystem::create_directories(caller + "/backups");
  const ProgramRun saved = RunTool("savetool", {"Main", "backups/main"}, caller.c_str());
  ASSERT_EQ(0, saved.status) << saved.output;
  EXPECT_TRUE(std::filesystem::exists(caller + "/backups/main/DataStore.ini"));
  const auto stored = [] {
    BSTR location = nullptr;
    const HRESULT hr = KsToolsGetBackupLocation(nullptr, u"Main", &location, nullptr);
    const std::string text = SUCCEEDED(hr) && location ? WideToUtf8(location) : "<unread>";
    SysFreeString(location);
    return text;
  };
  EXPECT_EQ(caller + "/backups/main", stored());
  const struct {
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {{"Main", root_.path() + "/missing/parent/main"}, "Unable to prepare vault 'Main'"},
      {{"M:VaultB", "Main", "backups/main"}, "is relative; give the full path of the folder on computer 'VaultB'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const ProgramRun failed = RunTool("savetool", c.arguments, caller.c_str());
    EXPECT_EQ(2, failed.status) << failed.output;
    EXPECT_TRUE(Says(failed, c.text)) << failed.output;
    EXPECT_EQ(caller + "/backups/main", stored());
  }
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/missing"));
}

// A progress object that runs action at its at-th call (counted from 1), while the operation it watches is under
// way on the server; its other calls only answer "go on".
class ProgressHook {
 public:
  ProgressHook(int at, std::function<void()> action) : at_(at), action_(std::move(action)) {
    EXPECT_EQ(S_OK, KsToolsProgressCreate(&progress_, this, &ProgressHook::Called));
  }
  ~ProgressHook() { KsToolsProgressRelease(progress_); }
  ProgressHook(const ProgressHook&) = delete;
  ProgressHook& operator=(const ProgressHook&) = delete;
  IKSProgress* Get() const { return progress_; }
  bool Ran() const { return ran_; }

 private:
  static LONG Called(void* self, LONG, LONG, LONG) {
    auto* hook = static_cast<ProgressHook*>(self);
    if (++hook->calls_ == hook->at_) {
      hook->action_();
      hook->ran_ = true;
    }
    return 0;
  }
  const int at_;
  std::function<void()> action_;
  std::atomic<int> calls_{0};
  std::atomic<bool> ran_{false};
  IKSProgress* progress_ = nullptr;
};

std::string StoredBackupLocation() {
  BSTR location = nullptr;
  const HRESULT hr = KsToolsGetBackupLocation(nullptr, u"Main", &location, nullptr);
  const std::string text = SUCCEEDED(hr) && location ? WideToUtf8(location) : "<unread>";
  SysFreeString(location);
  return text;
}

// A folder a restore takes for a backup: its description is there and no mark says it is incomplete.
bool HoldsWholeBackup(const std::string& folder) {
  return std::filesystem::exists(folder + "/DataStore.ini") && !std::filesystem::exists(folder + "/BackupIncomplete.txt");
}

// One backup of a data store at a time: a second savetool run while a backup runs is refused at once with a message
// that says so and leaves its folder and the stored location alone; two runs started together each leave a whole
// backup in their own folder or that message, and a backup of theirs restores.
TEST_F(MaintenanceProgramsServerTest, OneBackupOfADataStoreRunsAtATimeAndNoneWritesIntoAnothersFolder) {
  SetMark(51);
  const std::string first = root_.path() + "/backups/first", second = root_.path() + "/backups/second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  ProgramRun during;
  ProgressHook hook(1, [&] { during = RunTool("savetool", {"Main", second}); });
  EXPECT_EQ(S_OK, KsToolsPrepareForBackupAt(nullptr, u"Main", Utf8ToWide(first).c_str(), hook.Get(), nullptr));
  ASSERT_TRUE(hook.Ran());
  EXPECT_EQ(2, during.status) << during.output;
  EXPECT_TRUE(Says(during, "A backup of data store 'Main' is running")) << during.output;
  EXPECT_TRUE(std::filesystem::is_empty(second));
  EXPECT_TRUE(HoldsWholeBackup(first));
  EXPECT_EQ(first, StoredBackupLocation());

  const std::string folders[2] = {root_.path() + "/backups/a", root_.path() + "/backups/b"};
  ProgramRun runs[2];
  for (const std::string& folder : folders) std::filesystem::create_directories(folder);
  std::thread other([&] { runs[1] = RunTool("savetool", {"Main", folders[1]}); });
  runs[0] = RunTool("savetool", {"Main", folders[0]});
  other.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(folders[i]);
    if (runs[i].status == 0) {
      EXPECT_TRUE(HoldsWholeBackup(folders[i]));
    } else {
      EXPECT_EQ(2, runs[i].status) << runs[i].output;
      EXPECT_TRUE(Says(runs[i], "A backup of data store 'Main' is running")) << runs[i].output;
      EXPECT_TRUE(std::filesystem::is_empty(folders[i]));
    }
  }
  const int whole = runs[0].status == 0 ? 0 : 1;
  ASSERT_EQ(0, runs[whole].status) << runs[0].output << runs[1].output;

  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Main", nullptr));
  const ProgramRun restored = RunTool("reloadtool", {folders[whole]});
  EXPECT_EQ(0, restored.status) << restored.output;
  EXPECT_EQ(51, Mark());
}

// A backup the engine cannot finish (a folder stands where its copy of the database goes) says why, leaves the
// stored location as it was and its folder marked incomplete, which reloadtool refuses by that mark.
TEST_F(MaintenanceProgramsServerTest, ABackupTheEngineCannotFinishIsMarkedIncompleteAndNotRestored) {
  SetMark(61);
  const std::string good = root_.path() + "/backups/good", bad = root_.path() + "/backups/bad";
  std::filesystem::create_directories(good);
  ASSERT_EQ(0, RunTool("savetool", {"Main", good}).status);
  for (const auto& entry : std::filesystem::directory_iterator(good)) {
    if (entry.is_regular_file() && entry.path().filename() != "DataStore.ini") {
      std::filesystem::create_directories(bad + "/" + entry.path().filename().string() + "/taken");
    }
  }
  const ProgramRun failed = RunTool("savetool", {"Main", bad});
  EXPECT_EQ(2, failed.status) << failed.output;
  EXPECT_TRUE(Says(failed, "Unable to prepare vault 'Main'")) << failed.output;
  EXPECT_TRUE(Says(failed, "The database file cannot be used")) << failed.output;  // the engine's reason
  EXPECT_TRUE(std::filesystem::exists(bad + "/BackupIncomplete.txt"));
  EXPECT_EQ(good, StoredBackupLocation());

  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Main", nullptr));
  const ProgramRun refused = RunTool("reloadtool", {bad});
  EXPECT_EQ(2, refused.status) << refused.output;
  EXPECT_TRUE(Says(refused, "is incomplete (it holds BackupIncomplete.txt)")) << refused.output;
  const ProgramRun restored = RunTool("reloadtool", {good});
  EXPECT_EQ(0, restored.status) << restored.output;
  EXPECT_EQ(61, Mark());
}

// While a repair holds the data store, a client that opens it and a check are told that a repair runs; once the
// repair has finished both are served, and every document is there.
TEST_F(MaintenanceProgramsServerTest, WhileARepairRunsClientsAndChecksAreToldSoAndServedAfterIt) {
  std::u16string folder;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(2, &folder, &seeded));
  HRESULT opened = S_OK;
  std::string openedText;
  ProgramRun check;
  // The repair's second progress call is its check's first step, with the data store held.
  ProgressHook hook(2, [&] {
    std::thread client([&] {
      ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
      {
        ComPtr<DKSServer> server;
        ComPtr<IDispatch> store;
        opened = KsToolsConnectToServer(nullptr, &server);
        if (SUCCEEDED(opened)) opened = server->GetDataStore(BStr(u"Docs").Get(), &store);
        ComPtr<IErrorInfo> info;
        BStr text;
        if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
        openedText = text.Get() ? WideToUtf8(text.Get()) : "";
      }
      CoUninitialize();
    });
    client.join();
    check = RunTool("mendtool", {"Docs", "/flags:0x10000000"});
  });
  EXPECT_EQ(S_OK, KsToolsRepairDatabase(nullptr, u"Docs", 0, hook.Get(), nullptr, nullptr));
  ASSERT_TRUE(hook.Ran());
  EXPECT_EQ(KSOM_E_SERVERBUSY, opened);
  EXPECT_NE(std::string::npos, openedText.find("A repair of data store 'Docs' is running")) << openedText;
  EXPECT_EQ(2, check.status) << check.output;
  EXPECT_TRUE(Says(check, "A repair of data store 'Docs' is running")) << check.output;
  EXPECT_FALSE(Says(check, "a check needs it closed")) << check.output;

  ASSERT_NO_FATAL_FAILURE(ExpectDocuments(folder, seeded));
  const ProgramRun after = RunTool("mendtool", {"Docs", "/flags:0x10000000"});
  EXPECT_EQ(0, after.status) << after.output;
}

// A data store's "RecoveryLogFolder" setting, as an administrator sets it.
void SetDataStoreRecoveryLogFolder(const std::u16string& dataStore, const std::string& folder) {
  HKEY key = nullptr;
  const std::u16string path =
      u"SOFTWARE\\Pellam\\Kestrane Crewline\\CurrentVersion\\Installed DataStores\\" + dataStore;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key));
  const std::u16string text = Utf8ToWide(folder);
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, u"RecoveryLogFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
}

// The accounts of the state root's directory for tests whose programs run as a known account: alice, and the runner
// when it is not root; the root is made passable by every account, as an installation lays it out.
void WriteKnownAccounts(const std::string& root) {
  std::string accounts = CvWithTestAccountIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n");
  if (getuid() != 0) {
    accounts += "user:runner:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + ":Runner:x\n";
    accounts += "group:runner:" + std::to_string(getgid()) + ":\n";
  }
  std::ofstream(root + "/accounts") << accounts;
  ASSERT_EQ(0, chmod(root.c_str(), 0711));
}

// Docs, with alice as an account the server knows (the runner when it is not root), who runs the programs that open
// the vault for their caller.
class KnownCallerProgramsTest : public MaintenanceProgramsServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteKnownAccounts(root_.path()));
    ASSERT_NO_FATAL_FAILURE(MaintenanceProgramsServerTest::SetUp());
  }
  ProgramRun RunAsAlice(const std::string& program, std::vector<std::string> arguments, const std::string& folder) {
    const uid_t alice = CvTestAccountId(0);
    return RunProgram((std::string(CONSOLE_PROGRAMS_DIR) + "/" + program).c_str(), std::move(arguments), false,
                      getuid() == 0 ? &alice : nullptr, folder.c_str());
  }
};

// A relative log name is taken below the data store's folder for recovery work, for the server that writes the log
// and for the numbering that looks for the earlier ones, wherever the caller runs the program: each incremental run
// writes a new numbered log beside the last one, its outcome names it, and nothing goes into the caller's folder.
TEST_F(KnownCallerProgramsTest, IncrementalLogsOfARelativeNameAreNumberedBelowTheFolderForRecoveryWork) {
  std::u16string folder;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(1, &folder, &seeded));
  const std::string caller = root_.path() + "/caller";
  const std::string logs = root_.path() + "/logs";
  for (const std::string& made : {caller, logs}) {
    std::filesystem::create_directories(made);
    std::filesystem::permissions(made, std::filesystem::perms::all);
  }
  ASSERT_NO_FATAL_FAILURE(SetDataStoreRecoveryLogFolder(u"Docs", logs));
  for (const char* numbered : {"/docs0000.bat", "/docs0001.bat"}) {
    const ProgramRun written = RunAsAlice("journaltool", {"Docs", "docs.bat", "/INCREMENTAL"}, caller);
    ASSERT_EQ(0, written.status) << written.output;
    EXPECT_TRUE(Says(written, "at '" + logs + numbered + "'.")) << written.output;
    EXPECT_TRUE(std::filesystem::exists(logs + numbered));
  }
  EXPECT_TRUE(std::filesystem::is_empty(caller));
}

// The recovery log shows the server's progress: into a pipe, a line for each document of the three its walk meets.
TEST_F(KnownCallerProgramsTest, TheRecoveryLogShowsTheServersProgress) {
  std::u16string folder;
  std::vector<SeededDocument> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed(3, &folder, &seeded));
  const std::string logs = root_.path() + "/logs";
  std::filesystem::create_directories(logs);
  std::filesystem::permissions(logs, std::filesystem::perms::all);
  ASSERT_NO_FATAL_FAILURE(SetDataStoreRecoveryLogFolder(u"Docs", logs));
  const ProgramRun written = RunAsAlice("journaltool", {"Docs", logs + "/docs.bat"}, logs);
  ASSERT_EQ(0, written.status) << written.output;
  EXPECT_LE(3u, ProgressLines(written)) << written.output;
  EXPECT_TRUE(std::filesystem::exists(logs + "/docs.bat"));
}

TEST_F(MaintenanceProgramsServerTest, OperationsTheServerDoesNotOfferYetFailAndSaySo) {
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* text;  // of the program's failure code
  } cases[] = {
      {"shelvetool", {"Main", "Projects", root_.path() + "/archive", "00018000"},
       "Unable to archive folder 'Main\\Projects' on computer"},
      // The backup is taken; the template export that was asked for is not there yet.
      {"savetool", {"Main", "-createvet"}, "Unable to prepare vault 'Main'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_TRUE(Says(run, c.text)) << run.output;
    EXPECT_TRUE(Says(run, "is not available on this vault server yet.")) << run.output;
    EXPECT_TRUE(Says(run, "Result: 0x80004001")) << run.output;
  }
  // Nothing was written where the archive was to go.
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/archive"));
}

// The vault's own maintenance opens it for the caller, so the caller is an account the server's directory knows:
// the runner, or alice when the runner is root (the program then runs as her). It is the vault's administrators':
// the runner is the server's own account, and alice is named the server's manager as an administrator does.
class VaultMaintenanceProgramTest : public kstools_test::VaultServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteKnownAccounts(root_.path()));
    ASSERT_NO_FATAL_FAILURE(VaultServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(OpenVaultOnce());
    if (getuid() == 0) ASSERT_NO_FATAL_FAILURE(NameServerManager(u"alice"));
  }
  static void NameServerManager(const std::u16string& account) {
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"OML\\KSServerManagerAccount", &key));
    const LONG set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(account.c_str()),
                                    static_cast<DWORD>((account.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, set);
  }
  ProgramRun Probe(std::vector<std::string> arguments) {
    const uid_t alice = CvTestAccountId(0);
    return RunProgram(CONSOLE_PROBE, std::move(arguments), false, getuid() == 0 ? &alice : nullptr);
  }
  void SetRecoveryLogFolder(const std::string& folder) {
    ASSERT_NO_FATAL_FAILURE(SetDataStoreRecoveryLogFolder(u"Main", folder));
  }
};

TEST_F(VaultMaintenanceProgramTest, TheVaultIsCompressedAndKeepsItsContents) {
  SetMark(9);
  const ProgramRun run = Probe({"compress", "Main", "Main"});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ(9, Mark());
}

TEST_F(VaultMaintenanceProgramTest, StreamsAreGatheredOnlyInsideTheFolderForRecoveryLogs) {
  const std::string logs = root_.path() + "/logs";
  std::filesystem::create_directories(logs);
  std::filesystem::permissions(logs, std::filesystem::perms::all);
  // A served data store has a folder for recovery work of its own (its default): no destination outside it is
  // allowed. The refusal names the folder's setting, for the streams as for a recovery log.
  ProgramRun run = Probe({"recover", "Main", logs + "/streams"});
  EXPECT_EQ(2, run.status) << run.output;
  EXPECT_TRUE(Says(run, "Result: 0x80070005")) << run.output;
  EXPECT_TRUE(Says(run, "lies outside the folder for recovery work")) << run.output;
  EXPECT_TRUE(Says(run, "its setting \"RecoveryLogFolder\"")) << run.output;
  const uid_t alice = CvTestAccountId(0);
  const ProgramRun log = RunProgram((std::string(CONSOLE_PROGRAMS_DIR) + "/journaltool").c_str(),
                                    {"Main", logs + "/main.bat"}, false, getuid() == 0 ? &alice : nullptr);
  EXPECT_EQ(2, log.status) << log.output;
  EXPECT_TRUE(Says(log, "In progress...")) << log.output;
  EXPECT_TRUE(Says(log, "Unable to create recovery log for vault 'Main'")) << log.output;
  EXPECT_TRUE(Says(log, "lies outside the folder for recovery work")) << log.output;
  EXPECT_TRUE(Says(log, "its setting \"RecoveryLogFolder\"")) << log.output;
  EXPECT_FALSE(std::filesystem::exists(logs + "/main.bat"));
  ASSERT_NO_FATAL_FAILURE(SetRecoveryLogFolder(logs));
  run = Probe({"recover", "Main", root_.path() + "/out"});
  EXPECT_EQ(2, run.status) << run.output;
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/out"));
  // A vault whose every stream has its item: nothing to move.
  run = Probe({"recover", "Main", logs + "/streams"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Says(run, "Result: 0x00000001")) << run.output;
}

// With the archiving class registered, as an installation registers the tools library's module, shelvetool
// archives a folder of a vault on another computer (over its remote endpoint, logged on as dave).
class ShelvetoolTest : public kstools_test::ArchivingVaultTest {
 protected:
  // The content NewDocuments gives document i.
  static std::string ContentOf(int i) { return std::string(300000, static_cast<char>('a' + i % 26)); }

  // count documents with a few hundred kilobytes of content each in the new folder \Documents.
  void NewDocuments(int count) {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    ASSERT_TRUE(repository);
    {
      ComPtr<IDispatch> rootFace, environmentFace, type;
      ComPtr<IKSEDMEnvironment16> environment;
      ComPtr<IKSFolder> root, folder;
      ASSERT_EQ(S_OK, repository->get_Environment(&environmentFace));
      ASSERT_EQ(S_OK, environmentFace.As(&environment));
      ASSERT_EQ(S_OK, environment->NewDocumentType(BStr(u"Drawing").Get(), &type));
      ASSERT_EQ(S_OK, repository->get_Root(&rootFace));
      ASSERT_EQ(S_OK, rootFace.As(&root));
      ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"Documents").Get(), &folder));
      for (int i = 0; i < count; ++i) {
        ComPtr<IKSDocument> document;
        ASSERT_EQ(S_OK, folder->NewDocument(type.Get(), nullptr, &document));
        ASSERT_EQ(S_OK, document->put_DisplayName(BStr(u"Document " + Utf8ToWide(std::to_string(i))).Get()));
        const std::string content = ContentOf(i);
        ComPtr<IUnknown> storage, opened;
        ComPtr<IStream> stream;
        ASSERT_EQ(S_OK, document->get_ContentStorage(&storage));
        ASSERT_EQ(S_OK, document->GetStream(storage.Get(), 2, &opened));
        ASSERT_TRUE(opened);
        ASSERT_EQ(S_OK, opened.As(&stream));
        ULONG written = 0;
        ASSERT_EQ(S_OK, stream->Write(content.data(), static_cast<ULONG>(content.size()), &written));
        ASSERT_EQ(content.size(), written);
      }
    }
    ASSERT_EQ(S_OK, repository->CloseRepository(VARIANT_TRUE));
  }

  // How many documents \Documents holds now ("<unopened>" when the vault does not open).
  static std::string DocumentCount() {
    ComPtr<IKSDocumentRepository> repository = OpenVault();
    if (!repository) return "<unopened>";
    LONG count = -1;
    {
      BStr id;
      ComPtr<IDispatch> found, elements;
      ComPtr<IKSFolder> folder;
      ComPtr<IKSTableViewROCollection> rows;
      HRESULT hr = repository->PathToID(BStr(u"\\Documents").Get(), &id);
      if (SUCCEEDED(hr)) hr = repository->GetFSObject(id.Get(), &found);
      if (SUCCEEDED(hr)) hr = found.As(&folder);
      if (SUCCEEDED(hr)) hr = folder->get_Elements(1, nullptr, 0, &elements);
      if (SUCCEEDED(hr)) hr = elements.As(&rows);
      if (SUCCEEDED(hr)) rows->get_Count(&count);
    }
    repository->CloseRepository(VARIANT_FALSE);
    return std::to_string(count);
  }

  std::vector<std::string> Archives() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(archives_)) names.push_back(entry.path().filename());
    return names;
  }

  // The folder that Second's configuration sets aside for its recovery logs, made as VaultB's administrator makes
  // it: the server writes a log under its caller's own identity, so the folder is the manager's (dave's) alone, below
  // a state root that every account may pass, as an installation lays its root out. (A runner that is not root
  // keeps the folder: its server cannot take another account's file identity and writes every file as itself.)
  void SetAsideRecoveryLogFolder() {
    logs_ = std::filesystem::path(std::getenv("CORVANA_ROOT")) / "logs";
    std::filesystem::create_directories(logs_);
    ASSERT_EQ(0, chmod(logs_.c_str(), 0700));
    if (getuid() == 0) { ASSERT_EQ(0, chown(logs_.c_str(), CvTestAccountId(1), CvTestAccountId(1))); }
    ASSERT_EQ(0, chmod(std::getenv("CORVANA_ROOT"), 0711));
    ASSERT_NO_FATAL_FAILURE(SetDataStoreText(u"Second", u"RecoveryLogFolder", Utf8ToWide(logs_.string())));
  }

  std::filesystem::path logs_;
};

TEST_F(ShelvetoolTest, AFolderIsArchived) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments(1));
  const ProgramRun run =
      RunTool("shelvetool", {"M:VaultB", "Second", "\\Documents", archives_.string(), "00018000"});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_TRUE(Says(run, "was archived to '" + archives_.string() + "'")) << run.output;
  const std::vector<std::string> names = Archives();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(0u, names[0].rfind("Archive-", 0)) << names[0];
}

// The outcome says what was archived, with the counts, and names the folder below the vault once; an archive word
// that chooses no revision (0: outdated revisions only, and the documents have none) says that nothing was archived
// (status 1; its empty archive records the archiving); a missing destination is named.
TEST_F(ShelvetoolTest, TheOutcomeCountsWhatWasArchivedAndNamesAMissingDestination) {
  ASSERT_NO_FATAL_FAILURE(NewDocuments(2));
  ProgramRun run = RunTool("shelvetool", {"M:VaultB", "Second", "\\Documents", archives_.string(), "0"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(Says(run, "The archive word chose no revision of the folder's 2 documents: nothing was archived."))
      << run.output;
  EXPECT_FALSE(Says(run, "was archived to")) << run.output;
  EXPECT_EQ(1u, Archives().size());
  run = RunTool("shelvetool", {"M:VaultB", "Second", "\\Documents", archives_.string(), "00018000"});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_TRUE(Says(run, "Folder 'Second\\Documents' on computer")) << run.output;
  EXPECT_TRUE(Says(run, "2 revisions of 2 documents archived into '" + archives_.string() + "/Archive-")) << run.output;
  EXPECT_EQ(2u, Archives().size());
  const std::string missing = (archives_ / "missing").string();
  run = RunTool("shelvetool", {"M:VaultB", "Second", "\\Documents", missing, "00018000"});
  EXPECT_EQ(2, run.status) << run.output;
  EXPECT_TRUE(Says(run, "The destination folder '" + missing + "' does not exist.")) << run.output;
}

// shelvetool killed once it reports progress, with the archive half-written (or at its end, when it never
// reports): the vault keeps its documents, no archive is under its final name incomplete (a temporary file may
// stay), and the next run archives the whole folder beside it.
TEST_F(ShelvetoolTest, AnArchivingKilledHalfwayLeavesNoIncompleteArchive) {
  constexpr int kDocuments = 8;
  ASSERT_NO_FATAL_FAILURE(NewDocuments(kDocuments));
  const std::vector<std::string> arguments = {"M:VaultB", "Second", "\\Documents", archives_.string(), "00018000"};
  bool killed = false;
  const ProgramRun run = KillProgramOnOutput((std::string(CONSOLE_PROGRAMS_DIR) + "/shelvetool").c_str(), arguments,
                                             "% complete", &killed);
  EXPECT_TRUE(killed || run.status == 0) << run.output;
  EXPECT_EQ(std::to_string(kDocuments), DocumentCount());
  const ProgramRun next = RunTool("shelvetool", arguments);
  EXPECT_EQ(0, next.status) << next.output;
  EXPECT_EQ(std::to_string(kDocuments), DocumentCount());
  size_t complete = 0;
  for (const std::string& name : Archives()) {
    if (name.rfind("Archive-", 0) != 0) continue;
    SCOPED_TRACE(name);
    const std::filesystem::path archive = archives_ / name;
    EXPECT_EQ("ok", Query(archive, "PRAGMA integrity_check"));
    EXPECT_EQ(std::to_string(kDocuments), Query(archive, "SELECT count(*) FROM revisions"));
    EXPECT_EQ(std::to_string(kDocuments * 300000), Query(archive, "SELECT sum(length(content)) FROM revisions"));
    ++complete;
  }
  EXPECT_LE(1u, complete);
}

// The maintenance programs serve a vault on another computer as on this one, run by an account that manages that
// computer's server: a repair and a clean-up leave its documents, and a backup taken there is brought back there
// after its data store went.
TEST_F(ShelvetoolTest, TheMaintenanceProgramsServeAVaultOnAnotherComputer) {
  constexpr int kDocuments = 3;
  ASSERT_NO_FATAL_FAILURE(NewDocuments(kDocuments));
  ASSERT_NO_FATAL_FAILURE(SetAsideRecoveryLogFolder());
  const std::filesystem::path root = std::getenv("CORVANA_ROOT");
  const std::string location = (root / "backups" / "second").string();
  std::filesystem::create_directories(location);
  const std::filesystem::path log = logs_ / "second.bat";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {"mendtool", {"M:VaultB", "Second"}, "was repaired."},
      {"purgetool", {"M:VaultB", "Second"}, "(0)"},
      {"savetool", {"M:VaultB", "Second", location}, "VaultB"},
      {"journaltool", {"M:VaultB", "Second", log.string()},
       "Recovery log for vault 'Second' was created on computer 'VaultB'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunTool(c.program, c.arguments);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(Says(run, c.text)) << run.output;
    EXPECT_EQ(std::to_string(kDocuments), DocumentCount());
  }
  // The log brings every document back from the data store's stream files with its content.
  const std::string text = recovery_log_test::ReadWholeFile(log);
  const std::filesystem::path out = root / "recovered";
  std::filesystem::create_directories(out);
  const ProgramRun replayed = RunProgram(KSRECOVER_PROGRAM, {log.string(), (root / "Second" / "streams").string(),
                                                             out.string()});
  EXPECT_EQ(0, replayed.status) << replayed.output << text;
  EXPECT_TRUE(Says(replayed, "recovered=" + std::to_string(kDocuments) + " failed=0")) << replayed.output << text;
  const std::filesystem::path landed = recovery_log_test::LandingFolder(text, out) / "Documents";
  for (int i = 0; i < kDocuments; ++i) {
    EXPECT_EQ(ContentOf(i), recovery_log_test::ReadWholeFile(landed / ("Document " + std::to_string(i)))) << i;
  }
  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(u"VaultB", u"Second", nullptr));
  EXPECT_EQ("<unopened>", DocumentCount());
  const ProgramRun restored = RunTool("reloadtool", {"M:VaultB", location});
  EXPECT_EQ(0, restored.status) << restored.output;
  EXPECT_EQ(std::to_string(kDocuments), DocumentCount());
}

// A backup of a vault on VaultB restored on this computer, a state root of its own: the data store is registered
// below this root, whose server then serves every document with its content, and VaultB's data store keeps its files
// (the database and streams the backup's settings name are never written).
TEST_F(ShelvetoolTest, ABackupRestoredIntoAnotherRootLeavesTheFirstOneAlone) {
  constexpr int kDocuments = 2;
  ASSERT_NO_FATAL_FAILURE(NewDocuments(kDocuments));
  const std::filesystem::path root = std::getenv("CORVANA_ROOT");
  const std::string location = (root / "backups" / "second").string();
  std::filesystem::create_directories(location);
  const ProgramRun saved = RunTool("savetool", {"M:VaultB", "Second", location});
  ASSERT_EQ(0, saved.status) << saved.output;
  // VaultB's data store keeps its files in the folder NewDataStore gave it (their logs come and go as it works).
  const auto files = [&] {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root / "Second", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      struct stat status {};
      const std::string name = it->path().filename().string();
      const bool log = name.size() > 4 && (name.ends_with("-wal") || name.ends_with("-shm"));  // of any database
      if (it->is_regular_file() && !log && ::stat(it->path().c_str(), &status) == 0) {
        found[it->path().string()] = std::to_string(status.st_ino);  // a file put in another's place is a new one
      }
    }
    return found;
  };
  const std::map<std::string, std::string> before = files();
  ASSERT_FALSE(before.empty());

  kstools_test::VaultServerProcess here((root / "Main").string());
  ASSERT_TRUE(here.Started()) << here.Log();
  const ProgramRun restored = RunTool("reloadtool", {location});
  ASSERT_EQ(0, restored.status) << restored.output;
  EXPECT_TRUE(std::filesystem::is_directory(root / "datastores" / "Second" / "streams"));
  EXPECT_EQ(before, files());
  EXPECT_EQ(std::to_string(kDocuments), DocumentCount());
  // This computer's server opens the restored vault, whose content files are those of the backup, below this root.
  ComPtr<DKSServer> server;
  ComPtr<IDispatch> storeFace, sectionFace;
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Second").Get(), &storeFace));
  ASSERT_EQ(S_OK, storeFace.As(&store));
  EXPECT_EQ(S_OK, store->OpenSection(BStr(u"Docs").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &sectionFace));
  const auto contents = [](const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().string().find("/~") != std::string::npos) continue;
      found[std::filesystem::relative(it->path(), folder).string()] = recovery_log_test::ReadWholeFile(it->path());
    }
    return found;
  };
  const std::map<std::string, std::string> restoredFiles = contents(root / "datastores" / "Second" / "streams");
  EXPECT_EQ(contents(root / "Second" / "streams"), restoredFiles);
  size_t held = 0;
  for (int i = 0; i < kDocuments; ++i) {
    for (const auto& [path, content] : restoredFiles) held += content == ContentOf(i) ? 1 : 0;
  }
  EXPECT_EQ(static_cast<size_t>(kDocuments), held);
}

// A vault restored into a new root is the administrator's like any other: the programs check it, repair it and back
// it up into its default location (beside its database), with nothing set by hand.
TEST_F(ShelvetoolTest, AVaultRestoredIntoAnotherRootIsCheckedRepairedAndBackedUpByThePrograms) {
  constexpr int kDocuments = 2;
  ASSERT_NO_FATAL_FAILURE(NewDocuments(kDocuments));
  const std::filesystem::path root = std::getenv("CORVANA_ROOT");
  const std::string location = (root / "backups" / "moved").string();
  std::filesystem::create_directories(location);
  const ProgramRun saved = RunTool("savetool", {"M:VaultB", "Second", location});
  ASSERT_EQ(0, saved.status) << saved.output;
  kstools_test::VaultServerProcess here((root / "Main").string());
  ASSERT_TRUE(here.Started()) << here.Log();
  const ProgramRun restored = RunTool("reloadtool", {location});
  ASSERT_EQ(0, restored.status) << restored.output;

  const ProgramRun checked = RunTool("mendtool", {"Second", "/flags:0x10000000"});
  EXPECT_EQ(0, checked.status) << checked.output;
  EXPECT_TRUE(Says(checked, "No inconsistencies were found.")) << checked.output;
  const ProgramRun repaired = RunTool("mendtool", {"Second"});
  EXPECT_EQ(0, repaired.status) << repaired.output;
  EXPECT_TRUE(Says(repaired, "was repaired.")) << repaired.output;
  const ProgramRun backedUp = RunTool("savetool", {"Second"});
  EXPECT_EQ(0, backedUp.status) << backedUp.output;
  EXPECT_TRUE(Says(backedUp, "was prepared for backup.")) << backedUp.output;
  EXPECT_TRUE(std::filesystem::exists(root / "datastores" / "Second" / "data" / "Backup" / "DataStore.ini"));
}

// The server writes a recovery log under its caller's own identity, so only where the caller may write: the manager
// is refused while the folder lies below a root he may not pass, and an account that is not the folder's owner is
// refused though she reaches it; nothing is written, and the log the manager wrote stays as it was.
TEST_F(ShelvetoolTest, ARecoveryLogIsWrittenOnlyWhereItsCallerMayWrite) {
  if (getuid() != 0) GTEST_SKIP() << "the server takes its caller's file identity only when it runs as root";
  ASSERT_NO_FATAL_FAILURE(NewDocuments(1));
  ASSERT_NO_FATAL_FAILURE(SetAsideRecoveryLogFolder());
  const char* root = std::getenv("CORVANA_ROOT");
  const ProgramRun written = RunTool("journaltool", {"M:VaultB", "Second", (logs_ / "second.bat").string()});
  ASSERT_EQ(0, written.status) << written.output;
  const std::string log = recovery_log_test::ReadWholeFile(logs_ / "second.bat");
  ASSERT_NE(std::string::npos, log.find("\\Documents\\Document 0")) << log;
  const struct {
    const char16_t* account;
    mode_t rootMode;
    const char* name;
  } cases[] = {
      {u"dave", 0700, "second.bat"},   // below a root only its owner may pass, as a test's state root is made
      {u"alice", 0711, "second.bat"},  // a user, not the server's manager
      {u"alice", 0711, "alice.bat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + WideToUtf8(c.account));
    ASSERT_EQ(0, chmod(root, c.rootMode));
    ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", c.account, u"pw"));
    const ProgramRun refused = RunTool("journaltool", {"M:VaultB", "Second", (logs_ / c.name).string()});
    EXPECT_EQ(2, refused.status) << refused.output;
    EXPECT_TRUE(Says(refused, "Unable to create recovery log for vault 'Second' on computer 'VaultB'"))
        << refused.output;
    EXPECT_TRUE(Says(refused, "Result: 0x80070005")) << refused.output;
  }
  ASSERT_EQ(0, chmod(root, 0711));
  EXPECT_EQ(log, recovery_log_test::ReadWholeFile(logs_ / "second.bat"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(logs_)) names.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<std::string>{"second.bat"}, names);
}

TEST(MaintenanceProgramsRemoteTest, AnAccountWithoutTheAdministrationRightIsRefused) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  // The client computer has the server's modules registered, as an installed one has: they carry the calls.
  ASSERT_TRUE(kstools_test::RegisterVaultServer());
  kstools_test::OtherComputer other(root.path(), "wonder land");
  ASSERT_TRUE(other.ok()) << other.Log();
  const std::string location = "/nowhere/backups/Main";
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"alice", u"wonder land"));
  // Logged in with a good password, then refused by the server.
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {"reloadtool", {"M:VaultB", location}, "Unable to restore backup at '/nowhere/backups/Main' on computer 'VaultB'."},
      {"mendtool", {"M:VaultB", "Main"}, "Unable to repair inconsistencies in vault 'Main' on computer 'VaultB'."},
      // A check that could not run says why, never that the vault was checked.
      {"mendtool", {"M:VaultB", "Main", "/flags:0x10000000"}, "\n\nAccess denied.\nResult: 0x80070005"},
      {"purgetool", {"M:VaultB", "Main"}, "Unable to cleanup deleted static collections for vault 'Main'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun refused = RunTool(c.program, c.arguments);
    EXPECT_EQ(2, refused.status) << refused.output;
    EXPECT_TRUE(Says(refused, c.text)) << refused.output;
    EXPECT_TRUE(Says(refused, "Result: 0x80070005")) << refused.output;
    EXPECT_FALSE(Says(refused, "checked")) << refused.output;
  }
  EXPECT_FALSE(std::filesystem::exists(location));
}

}  // namespace
