// The recovery log walks the vault's contexts: the main area by its folders, a work area and the users' work lists
// below it each in a section of their own, so that a working copy and the version it was taken from are both in the
// log, each with its own context as the user context of its command. The older form starts at the section's
// context; the current form always at the vault's root context, so that it covers every account's work the caller
// may read. A context the caller may not open is named and counted, and a caller's own folder below the folder for
// logs is the server's to make.
//
// The vault:
//   main area: \Plans\Base (content "base"), \Plans\Empty (no content)
//   Design (work area, isolating): \Plans\Area (content "area")
//     the user's work list in Design: \Plans\Mine (content "mine") and the user's working copy of Area
//   Review (work area below Design): nothing
#include "repository/CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "recovery/KsRecoveryLogFile.h"
#include "recovery/KsRecoveryLogText.h"
#include "edm/KsRegKey.h"
#include "VersionableTestModel.h"

#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char16_t kContextPath[] = u"KSVersionablePropertySet._CONTEXTPATH";
constexpr LONG kWriteMode = 2;

class OlderRecoveryLogTest : public VersionableTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VersionableTest::SetUp());
    logs_ = fs::path(StateRoot()) / "recovery-logs";
    fs::create_directories(logs_);
    const std::u16string folder = Utf8ToWide(logs_.string());
    const std::u16string storeKey = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, storeKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &storeKey_, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(storeKey_, u"RecoveryLogFolder", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(folder.c_str()),
                                            static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))));
    ASSERT_EQ(S_OK, KsCreateProductKey(u"\\Server", KEY_ALL_ACCESS, &serverKey_));
    ASSERT_EQ(S_OK, KsRegSetDword(serverKey_, u"UseOldRecoveryLog", 1));

    {
      ComPtr<IKSSection> main = SectionIn(GUID{}, false);
      ComPtr<IKSObject> root, vault;
      ASSERT_EQ(S_OK, main->get_RootObject(&root)) << Text();
      vault = NewObjectOf(main.Get(), u"KSFolder", u"Vault");
      ASSERT_EQ(S_OK, root->AddRelation(nullptr, vault.Get(), kKsRootFolderLink, 0)) << Text();
      ComPtr<IKSObject> plans = NewObjectOf(main.Get(), u"KSFolder", u"Plans");
      ASSERT_EQ(S_OK, vault->AddRelation(nullptr, plans.Get(), kKsFolderContainmentLink, 1)) << Text();
      plansId_ = IdOfObject(plans.Get());
      ASSERT_NO_FATAL_FAILURE(AddDocument(main.Get(), u"Base", "base"));
      ASSERT_NO_FATAL_FAILURE(AddDocument(main.Get(), u"Empty", ""));
      ASSERT_EQ(S_OK, main->Commit()) << Text();
    }
    {
      ComPtr<IKSSection> area = SectionIn(designId_, false);
      ASSERT_NO_FATAL_FAILURE(AddDocument(area.Get(), u"Area", "area"));
      ASSERT_EQ(S_OK, area->Commit()) << Text();
    }
    ComPtr<IKSSection> list = SectionIn(designId_, true);
    ASSERT_NO_FATAL_FAILURE(AddDocument(list.Get(), u"Mine", "mine"));
    {
      // The user's working copy of Area: a revision of its own, stamped with the work list's path.
      ComPtr<IKSObject> area;
      ASSERT_EQ(S_OK, list->OpenObject(ids_[u"Area"], &area)) << Text();
      ASSERT_EQ(S_OK, area->CreateRevision(nullptr)) << Text();
      ASSERT_NO_FATAL_FAILURE(Stamp(list.Get(), area.Get()));
      ASSERT_NO_FATAL_FAILURE(Fill(list.Get(), area.Get(), "working copy"));
    }
    ASSERT_EQ(S_OK, list->Commit()) << Text();
  }
  void TearDown() override {
    if (serverKey_) {
      RegDeleteValueW(serverKey_, u"UseOldRecoveryLog");
      RegCloseKey(serverKey_);
    }
    if (storeKey_) RegCloseKey(storeKey_);
    VersionableTest::TearDown();
  }

  // flags: the object layer's creation flags (0x10: revisable, below the root only).
  ComPtr<IKSObject> NewObjectOf(IKSSection* section, const char16_t* className, const char16_t* name,
                                LONG flags = 0) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(className).Get(), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    EXPECT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    GUID classId{};
    EXPECT_EQ(S_OK, classFace->GetID(&classId));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, flags, &object)) << Text();
    if (object) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name).Get())) << Text(); }
    return object;
  }
  // Stamps object with section's context path, as the document model stamps what is worked on there.
  static void Stamp(IKSSection* section, IKSObject* object) {
    BStr path;
    ASSERT_EQ(S_OK, section->get_ContextPath(&path)) << Text();
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(kContextPath).Get(),
                                           VariantValue(path.Length() ? path.Get() : u"\\").Get()))
        << Text();
  }
  static void Fill(IKSSection* section, IKSObject* document, const std::string& content) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &cls));
    ComPtr<IDispatch> storage;
    ASSERT_EQ(S_OK, cls->GetStorage(BStr(u"CONT").Get(), &storage)) << Text();
    ComPtr<IInternalKSObject> internal;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(&internal)));
    ComPtr<IUnknown> opened;
    ASSERT_TRUE(SUCCEEDED(internal->OpenStorageStream(1, storage.Get(), kWriteMode, IID_IStream, &opened))) << Text();
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write(content.data(), static_cast<ULONG>(content.size()), &written));
  }
  // A document named name in \Plans, made in section's context, with content (none when empty).
  void AddDocument(IKSSection* section, const char16_t* name, const std::string& content) {
    BStr path;
    ASSERT_EQ(S_OK, section->get_ContextPath(&path)) << Text();
    const bool below = path.Length() > 1;
    ComPtr<IKSObject> document = NewObjectOf(section, u"KSDocument", name, below ? 0x10 : 0);
    ASSERT_TRUE(document);
    ComPtr<IKSObject> plans;
    ASSERT_EQ(S_OK, section->OpenObject(plansId_, &plans)) << Text();
    ASSERT_EQ(S_OK, plans->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1)) << Text();
    ASSERT_NO_FATAL_FAILURE(Stamp(section, document.Get()));
    if (!content.empty()) { ASSERT_NO_FATAL_FAILURE(Fill(section, document.Get(), content)); }
    ids_[name] = IdOfObject(document.Get());
  }

  // The log written by a repository over section into name (below the folder for logs): its lines between header
  // and trailer; *outcome, when given, what the repository answered.
  std::vector<std::string> WriteLog(IKSSection* section, const char16_t* name,
                                    CKSDocumentRepository::RecoveryLogOutcome* outcome = nullptr) {
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section)) << Text();
    if (outcome) {
      EXPECT_EQ(S_OK, repository->WriteRecoveryLog(BStr(name).Get(), false, false, outcome)) << Text();
    } else {
      EXPECT_EQ(S_OK, repository->CreateRecoveryLogFile(BStr(name).Get())) << Text();
    }
    std::ifstream in(logs_ / WideToUtf8(name), std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    const std::string header = edm::KsRecoveryLogFile::kHeader, trailer = edm::KsRecoveryLogFile::kTrailer;
    EXPECT_EQ(0u, text.find(header));
    std::vector<std::string> lines;
    if (text.size() < header.size() + trailer.size()) return lines;
    const std::string body = text.substr(header.size(), text.size() - header.size() - trailer.size());
    for (size_t at = 0; at < body.size();) {
      const size_t end = body.find("\r\n", at);
      lines.push_back(body.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // Each command's user context and place joined as "<context>|<place>", sorted.
  static std::vector<std::string> Commands(const std::vector<std::string>& lines) {
    std::vector<std::string> commands;
    for (const std::string& line : lines) {
      if (line.rfind("KSRecover %recoverdir% \"", 0) != 0) continue;
      const size_t second = line.find("\" \"") + 3;
      const size_t third = line.find("\" \"", second) + 3;
      commands.push_back(line.substr(second, third - 3 - second) + "|" +
                         line.substr(third, line.size() - third - 1));
    }
    std::sort(commands.begin(), commands.end());
    return commands;
  }
  // Switches the server's setting back to the current form of the log.
  void UseCurrentForm() { ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(serverKey_, u"UseOldRecoveryLog")); }
  // The moment of the last complete content log; -1 when none is kept.
  DATE StoredTime() {
    DATE time = 0;
    DWORD type = 0, size = sizeof time;
    if (RegQueryValueExW(storeKey_, u"LastRecoveryLogCreated", nullptr, &type, reinterpret_cast<BYTE*>(&time), &size) !=
        ERROR_SUCCESS) {
      return -1;
    }
    return time;
  }
  std::string UserName() {
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    BStr user;
    EXPECT_EQ(S_OK, section->get_User(&user));
    std::string name = WideToUtf8(user.View());
    return name;
  }

  fs::path logs_;
  HKEY storeKey_ = nullptr;
  HKEY serverKey_ = nullptr;
  GUID plansId_{}, openId_{};
  std::map<std::u16string, GUID> ids_;
};

// Every command of the vault: the main area's document and the design area's, the user's working copy of it and
// the user's own new document, each with its context.
std::vector<std::string> EveryCommand(const std::string& userName) {
  const std::string user = WideToUtf8(edm::KsRecoveryLogEscape(Utf8ToWide(userName), true));
  return {
      "/|\\Plans\\Base",
      "\\Design\\" + user + "|\\Plans\\Area",
      "\\Design\\" + user + "|\\Plans\\Mine",
      "\\Design|\\Plans\\Area",
  };
}

TEST_F(OlderRecoveryLogTest, EveryContextsDocumentsAreWrittenWithTheirOwnContext) {
  const std::vector<std::string> expected = EveryCommand(UserName());
  // The same log from every context the user works in: the main area, the work area and the user's work list
  // (walked from its work area).
  const struct {
    const char* where;
    GUID context;
    bool user;
    std::vector<std::string> commands;
  } cases[] = {
      {"main area", GUID{}, false, expected},
      {"work area", designId_, false, {expected[1], expected[2], expected[3]}},
      {"work list", designId_, true, {expected[1], expected[2], expected[3]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    const std::vector<std::string> lines = WriteLog(section.Get(), u"older.bat");
    EXPECT_EQ(c.commands, Commands(lines));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("KSRecover ", 0) != 0) continue;
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ("if errorlevel 1 goto end", lines[i + 1]);
    }
    // Each document is reached in its context: none is reported as out of the walk's reach, and the document
    // without content has no line.
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.rfind("KSRecover ", 0) == 0 || line == "if errorlevel 1 goto end") << line;
    }
  }
}

// The current form writes the same commands from whichever context it is asked: it always starts at the vault's root
// context. The document without content gets a remark, and the summary counts what is in the log and what it left
// out. A log that left nothing out moves the moment of the next incremental log.
TEST_F(OlderRecoveryLogTest, TheCurrentFormTakesEveryContextsWorkFromAnyContext) {
  ASSERT_NO_FATAL_FAILURE(UseCurrentForm());
  const std::vector<std::string> expected = EveryCommand(UserName());
  const struct {
    const char* where;
    GUID context;
    bool user;
  } cases[] = {{"main area", GUID{}, false}, {"work area", designId_, false}, {"work list", designId_, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ComPtr<IKSSection> section = SectionIn(c.context, c.user);
    CKSDocumentRepository::RecoveryLogOutcome outcome;
    const std::vector<std::string> lines = WriteLog(section.Get(), u"current.bat", &outcome);
    EXPECT_EQ(expected, Commands(lines));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "rem RecoveryLog: Document \\Plans\\Empty has no content"));
    EXPECT_EQ(4, outcome.written);
    EXPECT_EQ(u"4 documents from 5 contexts are in the log. Left out: 1 document without content.",
              outcome.summary);
    EXPECT_EQ((logs_ / "current.bat").string(), WideToUtf8(outcome.path));
  }
  EXPECT_GT(StoredTime(), 0);
}

}  // namespace

namespace {

// A work area that shares its work keeps it in one shared work list ("*"): each of its documents is written below
// its to-do person, and one without a to-do person is named in a REM line instead of being left out silently.
TEST_F(OlderRecoveryLogTest, ASharedWorkListsDocumentsGoBelowTheirToDoPersons) {
  {
    ComPtr<IKSSection> main = SectionIn(GUID{}, false);
    ComPtr<IKSContext> root, open;
    ASSERT_EQ(S_OK, main->get_Context(&root)) << Text();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"open").Get(), 0, nullptr, &open)) << Text();
    ASSERT_EQ(S_OK, open->put_DisplayName(BStr(u"Open").Get())) << Text();
    ASSERT_EQ(S_OK, open->put_Flags(4)) << Text();  // no work isolation
    openId_ = IdOfContext(main.Get(), open.Get());
    ASSERT_EQ(S_OK, main->Commit()) << Text();
  }
  ComPtr<IKSContext> shared;
  {
    ComPtr<IKSSection> area = SectionIn(openId_, false);
    ComPtr<IKSContext> open;
    ASSERT_EQ(S_OK, area->get_Context(&open)) << Text();
    ComPtr<IKSContext2> sharing;
    ASSERT_EQ(S_OK, open->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&sharing)));
    ASSERT_EQ(S_OK, sharing->GetUserContextEx(BStr(u"*").Get(), VARIANT_FALSE, &shared)) << Text();
  }
  {
    ComPtr<IKSSection> list;
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), shared.Get(), 0, nullptr, 2, nullptr, &list)) << Text();
    ASSERT_NO_FATAL_FAILURE(AddDocument(list.Get(), u"Assigned", "assigned"));
    ASSERT_NO_FATAL_FAILURE(AddDocument(list.Get(), u"Nobody's", "nobody"));
    ComPtr<IKSObject> assigned;
    ASSERT_EQ(S_OK, list->OpenObject(ids_[u"Assigned"], &assigned)) << Text();
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, assigned->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON").Get(),
                                           VariantValue(u"carol & \"co\"").Get()))
        << Text();
    ASSERT_EQ(S_OK, list->Commit()) << Text();
  }
  shared.Reset();
  ComPtr<IKSSection> main = SectionIn(GUID{}, false);
  const std::vector<std::string> lines = WriteLog(main.Get(), u"shared.bat");
  const std::vector<std::string> commands = Commands(lines);
  EXPECT_NE(commands.end(),
            std::find(commands.begin(), commands.end(), "\\Open\\carol #0026 #0022co#0022|\\Plans\\Assigned"));
  for (const std::string& command : commands) EXPECT_EQ(std::string::npos, command.find("Nobody")) << command;
  EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.rfind("REM Failed to get document \\Plans\\Nobody's (no to-do person", 0) == 0;
            }));
}

}  // namespace

namespace {

// The log is written with the account of its section: a context that account may not open (Design) is named by its
// ID in a REM line with the refusal, and the walk goes on with the contexts after it (Later, a work area of its own).
class OlderRecoveryLogRightsTest : public EdmAccountsTest<OlderRecoveryLogTest> {
 protected:
  // A work area Later with the document Late, and Design closed to every account but alice; the vault's root gets
  // rootSddl.
  void CloseDesign(const std::u16string& rootSddl) {
    GUID laterId{};
  {
    ComPtr<IKSSection> main = SectionIn(GUID{}, false);
    ComPtr<IKSContext> root, later;
    ASSERT_EQ(S_OK, main->get_Context(&root)) << Text();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"later").Get(), 0, nullptr, &later)) << Text();
    ASSERT_EQ(S_OK, later->put_DisplayName(BStr(u"Later").Get())) << Text();
    laterId = IdOfContext(main.Get(), later.Get());
    ASSERT_EQ(S_OK, main->Commit()) << Text();
  }
    {
      ComPtr<IKSSection> area = SectionIn(laterId, false);
      ASSERT_NO_FATAL_FAILURE(AddDocument(area.Get(), u"Late", "late"));
      ASSERT_EQ(S_OK, area->Commit()) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(SecureRoot(rootSddl));
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ComPtr<IKSObject> design;
      ASSERT_EQ(S_OK, section->OpenObject(designId_, &design)) << Text();
      ASSERT_EQ(S_OK, PutDescriptor(design.Get(), u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})")) << Text();
      ASSERT_EQ(S_OK, section->Commit()) << Text();
    }
  }
  // The place of the closed Design in the log: named by its ID, its names not the caller's to see.
  std::string DesignPlace() const {
    return "\\" + WideToUtf8(edm::KsRecoveryLogEscape(CvGuidToString(designId_), true));
  }
};

// Everyone may administer the vault; only Design is closed to bob.
constexpr char16_t kEveryoneAdministers[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;WD)";

TEST_F(OlderRecoveryLogRightsTest, AContextTheAccountMayNotOpenIsNamedAndTheWalkGoesOn) {
  ASSERT_NO_FATAL_FAILURE(CloseDesign(kEveryoneAdministers));
  ComPtr<IKSSection> bobs = SectionOf(kTestBob);
  ASSERT_TRUE(bobs);
  const std::vector<std::string> lines = WriteLog(bobs.Get(), u"closed.bat");
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  const std::string refused = "REM Failed to get context " + DesignPlace() + " (0x80070005).";
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), refused)) << all;
  EXPECT_EQ((std::vector<std::string>{"/|\\Plans\\Base", "\\Later|\\Plans\\Late"}), Commands(lines)) << all;
}

// The current form names the context in a remark and counts it in its summary; a log that left a context out does
// not move the moment of the next incremental log, which must still take what this one could not.
TEST_F(OlderRecoveryLogRightsTest, TheCurrentFormCountsAContextItLeftOutAndKeepsTheMoment) {
  ASSERT_NO_FATAL_FAILURE(UseCurrentForm());
  ASSERT_NO_FATAL_FAILURE(CloseDesign(kEveryoneAdministers));
  ComPtr<IKSSection> bobs = SectionOf(kTestBob);
  ASSERT_TRUE(bobs);
  CKSDocumentRepository::RecoveryLogOutcome outcome;
  const std::vector<std::string> lines = WriteLog(bobs.Get(), u"closed.bat", &outcome);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  const std::string refused =
      "rem RecoveryLog: Context " + DesignPlace() + " is not in this log: the caller may not open it (0x80070005)";
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), refused)) << all;
  EXPECT_EQ((std::vector<std::string>{"/|\\Plans\\Base", "\\Later|\\Plans\\Late"}), Commands(lines)) << all;
  EXPECT_NE(std::u16string::npos, outcome.summary.find(u"1 context the caller may not open"))
      << WideToUtf8(outcome.summary);
  EXPECT_EQ(-1, StoredTime());
}

// A caller's own folder below the folder for logs is made by the server and written with its identity: a name in it
// gets the folder made (only its owner may enter it) and the log written there; what another left at its place (a
// link to elsewhere) is refused with the rule and nothing is written through it.
TEST_F(OlderRecoveryLogTest, ACallersOwnFolderIsMadeByTheServerAndNeverTakenFromALinkLeftThere) {
  ASSERT_NO_FATAL_FAILURE(UseCurrentForm());
  std::string account = UserName();
  account = account.substr(account.rfind('\\') + 1);
  const fs::path elsewhere = fs::path(StateRoot()) / "elsewhere", own = logs_ / account;
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, own);
  ComPtr<IKSSection> main = SectionIn(GUID{}, false);
  const std::u16string name = Utf8ToWide(account + "/mine.bat");
  {
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository->InitializeSection(main.Get())) << Text();
    EXPECT_EQ(E_ACCESSDENIED, repository->CreateRecoveryLogFile(BStr(name).Get()));
    const std::string text = Text();
    EXPECT_NE(std::string::npos, text.find("own recovery logs ('" + own.string() + "'")) << text;
    EXPECT_NE(std::string::npos, text.find("cannot take a log")) << text;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(own);
  CKSDocumentRepository::RecoveryLogOutcome outcome;
  const std::vector<std::string> lines = WriteLog(main.Get(), name.c_str(), &outcome);
  EXPECT_EQ((own / "mine.bat").string(), WideToUtf8(outcome.path));
  EXPECT_EQ(EveryCommand(UserName()), Commands(lines));
  EXPECT_EQ(fs::perms::owner_all, fs::status(own).permissions());
}

}  // namespace
