// The recovery log end to end: documents whose names hold quotes, percent signs, ampersands, line breaks and
// command substitutions are filed and given content through the vault server; journaltool, a real process, has
// the server write the vault's recovery log into the data store's folder for logs; ksrecover, a real process,
// reads the log and brings every document back to its place with its content, and nothing any name holds is run.
// A log named outside the folder is refused, and incremental runs write numbered logs beside each other.
// The object layer's interfaces come before the server process's helpers, whose system headers name file locks.
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include "KsProductRoot.h"
#include "RecoveryLogReplay.h"
#include "VaultModelServerTest.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdStream.h>
#include <Registry/Registry.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char16_t kRootFolderLink[] = u"{C4800884-716F-11D1-B47B-000000000000}";
constexpr char16_t kFolderLink[] = u"{C4800880-716F-11D1-B47B-000000000000}";
constexpr char16_t kDocumentLink[] = u"{C4800881-716F-11D1-B47B-000000000000}";
constexpr LONG kWriteMode = 2;

using recovery_log_test::LandingFolder;
using recovery_log_test::ReadWholeFile;

// program run to its end with its standard output into *output, as the account of uid when the runner is root
// (root's child drops to it before the exec), else as the runner; its exit status.
int RunAsKnownAccount(const char* program, std::vector<std::string> arguments, std::string* output) {
  output->clear();
  if (getuid() != 0) return RunCommandOutput(program, std::move(arguments), output);
  int out[2];
  if (pipe(out) != 0) return -1;
  const uid_t uid = CvTestAccountId(0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) output->append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Seeded {
  std::string place;  // folder path and name below the vault's root folder, '/' between them
  std::string content;
};

class VaultRecoveryLogTest : public VaultModelServerTest {
 protected:
  static constexpr char16_t kVault[] = u"Recov";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VaultModelServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(CreateVault(kVault));
    logs_ = fs::path(root_.path()) / "logs";
    fs::create_directories(logs_);
    fs::permissions(logs_, fs::perms::all);  // the account the programs run as reads the logs
    HKEY key = nullptr;
    const std::u16string path = std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + kVault;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key));
    const std::u16string folder = Utf8ToWide(logs_.string());
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"RecoveryLogFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
  }

  // Files folders and documents through the server's object layer (names as a vault may hold them from an
  // import or an older version: the object layer takes any text), each document with its own content.
  // Documents whose names start with "Empty" get no content and are not in *seeded.
  void Seed(const std::vector<std::u16string>& folders, const std::vector<std::pair<size_t, std::u16string>>& docs,
            std::vector<Seeded>* seeded) {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                     reinterpret_cast<void**>(&server)));
    ComPtr<IDispatch> storeFace, opened, metaFace, rootFace, storageFace;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(kVault).Get(), &storeFace));
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store)));
    ASSERT_EQ(S_OK, store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
    ComPtr<DKSSection> section;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaFace));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore)));
    ComPtr<IKSClass> folderClass, documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder").Get(), &folderClass));
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass));
    ASSERT_EQ(S_OK, documentClass->GetStorage(BStr(u"CONT").Get(), &storageFace));
    ASSERT_EQ(S_OK, section->get_RootObject(&rootFace));
    ComPtr<DKSObject> root;
    ASSERT_EQ(S_OK, rootFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&root)));
    const auto make = [&](IKSClass* cls, const std::u16string& name) {
      ComPtr<IDispatch> made;
      ComPtr<DKSObject> object;
      EXPECT_EQ(S_OK, section->CreateObject(cls, VARIANT_FALSE, &made));
      if (made) made->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&object));
      if (object) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())); }
      return object;
    };
    ComPtr<DKSObject> rootFolder = make(folderClass.Get(), kVault);
    ASSERT_TRUE(rootFolder);
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, rootFolder.Get(), BStr(kRootFolderLink).Get(), VARIANT_TRUE));
    std::vector<ComPtr<DKSObject>> made{rootFolder};
    std::vector<std::string> paths{""};
    for (const std::u16string& name : folders) {
      ComPtr<DKSObject> folder = make(folderClass.Get(), name);
      ASSERT_TRUE(folder);
      ASSERT_EQ(S_OK, made.back()->AddRelation(nullptr, folder.Get(), BStr(kFolderLink).Get(), VARIANT_TRUE));
      paths.push_back(paths.back() + WideToUtf8(name) + "/");
      made.push_back(folder);
    }
    for (const auto& [level, name] : docs) {
      ComPtr<DKSObject> document = make(documentClass.Get(), name);
      ASSERT_TRUE(document);
      ASSERT_EQ(S_OK, made[level]->AddRelation(nullptr, document.Get(), BStr(kDocumentLink).Get(), VARIANT_TRUE));
      if (name.rfind(u"Empty", 0) == 0) continue;
      const std::string content = "content of " + WideToUtf8(name) + " " + std::string(1000 + 37 * seeded->size(), 'x');
      ComPtr<IUnknown> opened;
      ASSERT_TRUE(SUCCEEDED(document->OpenStream(storageFace.Get(), kWriteMode, &opened)));
      ComPtr<IStream> stream;
      ASSERT_EQ(S_OK, opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
      ULONG written = 0;
      ASSERT_EQ(S_OK, stream->Write(content.data(), static_cast<ULONG>(content.size()), &written));
      ASSERT_EQ(content.size(), written);
      seeded->push_back({paths[level] + WideToUtf8(name), content});
    }
    ASSERT_EQ(S_OK, section->Commit());
  }


  // The server's setting for the older form of content-stream logs.
  static void UseOlderLog(DWORD on) {
    HKEY key = nullptr;
    ASSERT_EQ(S_OK, KsCreateProductKey(u"\\Server", KEY_ALL_ACCESS, &key));
    ASSERT_EQ(S_OK, KsRegSetDword(key, u"UseOldRecoveryLog", on));
    RegCloseKey(key);
  }
  void EveryDocumentComesBack();

  fs::path logs_;
};

// Hostile names are filed, the log written by the server through journaltool and read by ksrecover: every document
// comes back to its place with its content, and nothing a name holds runs.
void VaultRecoveryLogTest::EveryDocumentComesBack() {
  const std::string marker = root_.path() + "/ran";
  const std::u16string wideMarker = Utf8ToWide(marker);
  std::vector<Seeded> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed({u"Plans & \"Drafts\"", u"100% done"},
                               {{0, u"Top.txt"},
                                {1, u"a \"quoted\" name"},
                                {1, u"x\" & touch ran & \""},
                                {2, u"%PATH% and %1 ^& !x!"},
                                {2, u"first line\nsecond line"},
                                {2, u"$(touch ran)`touch ran`; touch ran | cat > ran"},
                                {0, u"#0041 is not A"},
                                {1, u"Empty & \"bare\""}},
                               &seeded));
  std::string output;
  ASSERT_EQ(0, RunAsKnownAccount(JOURNALTOOL_PROGRAM, {"M:", "Recov", (logs_ / "recov.bat").string()}, &output))
      << output;
  EXPECT_NE(std::string::npos, output.find("Recovery log for vault 'Recov' was created")) << output;
  const std::string log = ReadWholeFile(logs_ / "recov.bat");
  // Between the fixed words no character that a command interpreter acts on.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("KSRecover %recoverdir% ", 0) != 0) continue;
    for (char c : line.substr(23)) EXPECT_EQ(std::string::npos, std::string("%&|<>^!$`\n").find(c)) << line;
  }
  const fs::path out = fs::path(root_.path()) / "recovered";
  fs::create_directories(out);
  // The documents come back below the folders of their user context's names (none for the root context, "/").
  const fs::path landed = LandingFolder(log, out);
  ASSERT_EQ(0,
            RunCommandOutput(KSRECOVER_PROGRAM,
                             {(logs_ / "recov.bat").string(), root_.path() + "/Recov/streams", out.string()}, &output))
      << output << log;
  EXPECT_NE(std::string::npos, output.find("recovered=" + std::to_string(seeded.size()) + " failed=0")) << output;
  for (const Seeded& document : seeded) {
    EXPECT_EQ(document.content, ReadWholeFile(landed / document.place)) << document.place;
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists("ran"));
  EXPECT_FALSE(fs::exists(out / "ran"));
}

TEST_F(VaultRecoveryLogTest, EveryDocumentComesBackThroughTheRecoveryProgramAndNothingElseRuns) {
  EveryDocumentComesBack();
}

// The older form of the log (server setting "UseOldRecoveryLog") carries the same commands with the same escaping,
// and names a document it cannot write instead of warning about it.
TEST_F(VaultRecoveryLogTest, TheOlderFormOfTheLogBringsEveryDocumentBackAsSafely) {
  ASSERT_NO_FATAL_FAILURE(UseOlderLog(1));
  EveryDocumentComesBack();
  // The document without content has nothing to recover and no line in the older form.
  const std::string log = ReadWholeFile(logs_ / "recov.bat");
  EXPECT_EQ(std::string::npos, log.find("Empty")) << log;
  EXPECT_EQ(std::string::npos, log.find("rem ")) << log;
  ASSERT_NO_FATAL_FAILURE(UseOlderLog(0));
}

// The older form walks the vault's contexts: a document made in a client's work list of a work package is in the log
// with that work list as its user context, and ksrecover brings it back below the folders of the context's names,
// apart from the main area's documents.
TEST_F(VaultRecoveryLogTest, TheOlderFormBringsAWorkListsDocumentBackBelowItsContext) {
  ASSERT_NO_FATAL_FAILURE(UseOlderLog(1));
  std::string output;
  const int status = KnownClient({"contextslog", "Recov", (logs_ / "contexts.bat").string()}, &output);
  ASSERT_NO_FATAL_FAILURE(UseOlderLog(0));
  ASSERT_EQ(0, status) << output << server_->Log();
  EXPECT_NE(std::string::npos, output.find("log=0x00000000")) << output;
  const std::string log = ReadWholeFile(logs_ / "contexts.bat");
  const fs::path out = fs::path(root_.path()) / "recovered";
  fs::create_directories(out);
  ASSERT_EQ(0, RunCommandOutput(KSRECOVER_PROGRAM,
                                {(logs_ / "contexts.bat").string(), root_.path() + "/Recov/streams", out.string()},
                                &output))
      << output << log;
  // Each document below its context's names: the client works in its own work list of the main area (one level)
  // and of the package (two levels), each followed by the document's folder and name.
  const struct {
    const char* name;
    const char* content;
    const char* folder;
    size_t levels;
  } cases[] = {{"Notice", "notice", "Outside", 3}, {"Plan", "plan", "Inside", 4}};
  for (const auto& c : cases) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.path().filename() == c.name) found.push_back(fs::relative(entry.path(), out));
    }
    ASSERT_EQ(1u, found.size()) << c.name << "\n" << log;
    EXPECT_EQ(c.content, ReadWholeFile(out / found[0])) << log;
    const std::vector<fs::path> levels(found[0].begin(), found[0].end());
    ASSERT_EQ(c.levels, levels.size()) << found[0] << "\n" << log;
    EXPECT_EQ(c.folder, levels[c.levels - 2].string()) << log;
  }
  fs::remove_all(out);
}

TEST_F(VaultRecoveryLogTest, ALogOutsideTheFolderIsRefusedAndIncrementalRunsAreNumbered) {
  std::vector<Seeded> seeded;
  ASSERT_NO_FATAL_FAILURE(Seed({}, {{0, u"Only"}}, &seeded));
  const std::string outside = root_.path() + "/outside.bat";
  std::string output;
  EXPECT_EQ(2, RunAsKnownAccount(JOURNALTOOL_PROGRAM, {"M:", "Recov", outside}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("Unable to create recovery log for vault 'Recov'")) << output;
  // The refusal names the rule the place broke: the folder for recovery work and its setting.
  EXPECT_NE(std::string::npos, output.find("lies outside the folder for recovery work")) << output;
  EXPECT_NE(std::string::npos, output.find("RecoveryLogFolder")) << output;
  EXPECT_FALSE(fs::exists(outside));
  // A numbered log older than the days to keep goes; the numbering goes on after the highest present.
  std::ofstream(logs_ / "recov0003.bat") << "old";
  fs::last_write_time(logs_ / "recov0003.bat", fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(
        0, RunAsKnownAccount(JOURNALTOOL_PROGRAM,
                             {"M:", "Recov", (logs_ / "recov.bat").string(), "/INCREMENTAL", "/DAYSTOKEEP=7"}, &output))
        << output;
  }
  EXPECT_NE(std::string::npos, output.find("recov0005.bat")) << output;
  EXPECT_TRUE(fs::exists(logs_ / "recov0004.bat"));
  EXPECT_TRUE(fs::exists(logs_ / "recov0005.bat"));
  EXPECT_FALSE(fs::exists(logs_ / "recov0003.bat"));
  EXPECT_FALSE(fs::exists(logs_ / "recov.bat"));
  // The option words are upper case, as the usage writes them: one in lower case is no option but a usage error,
  // and nothing is written.
  EXPECT_EQ(255, RunAsKnownAccount(JOURNALTOOL_PROGRAM,
                                   {"M:", "Recov", (logs_ / "recov.bat").string(), "/incremental", "-daysToKeep=7"},
                                   &output))
      << output;
  EXPECT_NE(std::string::npos, output.find("Unknown argument '/incremental'.")) << output;
  EXPECT_FALSE(fs::exists(logs_ / "recov0006.bat")) << output;
  EXPECT_FALSE(fs::exists(logs_ / "recov.bat"));
  // A rendition log names the documents without a rendition with the reason.
  ASSERT_EQ(
      0, RunAsKnownAccount(JOURNALTOOL_PROGRAM, {"M:", "Recov", (logs_ / "rend.bat").string(), "/RENDITIONS"}, &output))
      << output;
  EXPECT_NE(std::string::npos,
            ReadWholeFile(logs_ / "rend.bat").find("rem RecoveryLog: Document \\Only.Rendition has no rendition"));
}

}  // namespace

namespace {

// ksrecover puts a document worked on in a work area or a user's work list below the folders of its user
// context's names, and one of the main area ("/") directly below the target: a working copy and the version it was
// taken from, at the same place in the vault, come back side by side. A context that is no path of names is refused.
TEST(RecoveryProgramTest, EachDocumentComesBackBelowItsOwnContext) {
  char pattern[] = "/tmp/ksrecover-contexts-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const fs::path base = pattern, streams = base / "streams", out = base / "out";
  fs::create_directories(streams / "S");
  fs::create_directories(out);
  const struct {
    const char* stream;
    const char* context;
    const char* place;
    const char* content;  // null: the command is refused
    fs::path landed;
  } cases[] = {
      {"base", "/", "\\Plans\\Area", "base version", out / "Plans" / "Area"},
      {"area", "\\Design", "\\Plans\\Area", "work area version", out / "Design" / "Plans" / "Area"},
      {"copy", "\\Design\\User NT AUTHORITY#005Cbob", "\\Plans\\Area", "working copy",
       out / "Design" / "User NT AUTHORITY\\bob" / "Plans" / "Area"},
      {"root", "\\", "\\Top", "root as a backslash", out / "Top"},
      {"up", "\\Design\\..", "\\Evil", nullptr, {}},
      {"slash", "\\a#002F..#002F..", "\\Evil2", nullptr, {}},
  };
  std::string log = "@echo off\r\n";
  for (const auto& c : cases) {
    std::ofstream(streams / "S" / c.stream) << (c.content ? c.content : "refused");
    log += std::string("KSRecover %recoverdir% \"S/") + c.stream + "\" \"" + c.context + "\" \"" + c.place +
           "\"\r\nif errorlevel 1 goto end\r\n";
  }
  std::ofstream(base / "log.bat", std::ios::binary) << log << ":end\r\n";
  std::string output;
  EXPECT_EQ(2, RunCommandOutput(KSRECOVER_PROGRAM, {(base / "log.bat").string(), streams.string(), out.string()},
                                &output))
      << output;
  EXPECT_NE(std::string::npos, output.find("recovered=4 failed=2")) << output;
  for (const auto& c : cases) {
    if (c.content) { EXPECT_EQ(c.content, ReadWholeFile(c.landed)) << c.stream << "\n" << output; }
  }
  EXPECT_FALSE(fs::exists(out / "Evil"));
  EXPECT_FALSE(fs::exists(base / "Evil"));
  EXPECT_FALSE(fs::exists(base / "Evil2"));
  fs::remove_all(base);
}

}  // namespace
