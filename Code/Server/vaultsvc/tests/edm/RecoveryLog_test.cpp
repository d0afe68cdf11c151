// The recovery log of a vault: the escaped form of the texts it takes from the vault, the place rules of its file
// (only inside the data store's folder for logs), the lines written for documents with and without content and with
// names that a command interpreter would act on, incremental logs that start where the last complete one did, and a
// log whose file cannot be put in place.
#include "repository/CKSDocumentRepository.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsNowAsDate.h"
#include "KsProductRoot.h"
#include "recovery/KsRecoveryLogFile.h"
#include "recovery/KsRecoveryLogSummary.h"
#include "recovery/KsRecoveryLogText.h"

#include <Base/Utf.h>
#include <Com/StdStream.h>
#include <Com/VariantValue.h>
#include <EventLog/EventLogReader.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using edm::KsRecoveryLogEscape;
using edm::KsRecoveryLogEscapePath;
using edm::KsRecoveryLogFile;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RecoveryLogTextTest, EveryCharacterAnInterpreterActsOnIsWrittenInItsEscapedForm) {
  const struct {
    const char16_t* text;
    bool component;
    const char16_t* written;
  } cases[] = {
      {u"Plan A-1 (final).dwg", true, u"Plan A-1 (final).dwg"},
      {u"100% \"done\"", true, u"100#0025 #0022done#0022"},
      {u"a&b|c<d>e^f!g", true, u"a#0026b#007Cc#003Cd#003Ee#005Ef#0021g"},
      {u"$(touch x)`id`", true, u"#0024(touch x)#0060id#0060"},
      {u"line\r\nbreak\ttab", true, u"line#000D#000Abreak#0009tab"},
      {u"#0025", true, u"#00230025"},
      {u"a\\b/c", true, u"a#005Cb#002Fc"},
      {u"a\\b/c", false, u"a\\b/c"},
      {u"Ünïcödé 図面", true, u"Ünïcödé 図面"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(c.written), KsRecoveryLogEscape(c.text, c.component)) << WideToUtf8(c.text);
  }
  EXPECT_EQ(u"\\A#0026B\\C#0025", KsRecoveryLogEscapePath(u"\\A&B\\C%"));
  EXPECT_EQ(u"\\", KsRecoveryLogEscapePath(u"\\"));
}

// The summary says what is in the log and, kind by kind with its count, what it left out; a log of nothing says so.
TEST(RecoveryLogSummaryTest, TheSummaryCountsWhatIsInTheLogAndWhatItLeftOut) {
  using Counts = edm::CKSRecoveryLog::Counts;
  const struct {
    Counts counts;
    bool renditions;
    const char16_t* text;
  } cases[] = {
      {Counts{.written = 1, .contexts = 1}, false, u"1 document from 1 context is in the log."},
      {Counts{.contexts = 3}, false, u"The log lists no document."},
      {Counts{.written = 5, .noContent = 2, .unreadable = 1, .unreached = 3, .contexts = 2, .contextsLeftOut = 1},
       false,
       u"5 documents from 2 contexts are in the log. Left out: 2 documents without content; 1 document whose stream "
       u"could not be read; 3 documents the walk did not reach; 1 context the caller may not open (what they hold is "
       u"not counted)."},
      {Counts{.noContent = 1, .contexts = 1}, true,
       u"The log lists no document. Left out: 1 document without rendition."},
      {Counts{.written = 2, .warnings = 1, .noToDoPerson = 2, .contexts = 2}, false,
       u"2 documents from 2 contexts are in the log. Written with a remark: 1 document named by ID; 2 documents "
       u"below \"{NO TODOPERSON}\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    EXPECT_EQ(c.text, edm::KsRecoveryLogSummaryText(c.counts, c.renditions));
  }
}

class RecoveryLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("recovery-log-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "logs" / "sub");
    fs::create_directories(base_ / "elsewhere");
    fs::create_directory_symlink(base_ / "elsewhere", base_ / "logs" / "link");
    folder_ = Utf8ToWide((base_ / "logs").string());
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
  std::u16string folder_;
};

TEST_F(RecoveryLogFileTest, ALogIsPlacedOnlyInsideTheFolderForLogs) {
  const std::string outside = (base_ / "elsewhere" / "x.bat").string();
  const struct {
    std::u16string folder;
    std::u16string name;
    HRESULT result;
    std::string path;  // the log's place when placed
  } cases[] = {
      {folder_, u"vault.bat", S_OK, (base_ / "logs" / "vault.bat").string()},
      {folder_, u"sub\\vault.bat", S_OK, (base_ / "logs" / "sub" / "vault.bat").string()},
      {folder_, Utf8ToWide((base_ / "logs" / "sub" / "v.bat").string()), S_OK,
       (base_ / "logs" / "sub" / "v.bat").string()},
      {folder_, u"..\\elsewhere\\x.bat", E_ACCESSDENIED, ""},
      {folder_, Utf8ToWide(outside), E_ACCESSDENIED, ""},
      {folder_, u"link\\x.bat", E_ACCESSDENIED, ""},
      {folder_, u"sub\\..\\..\\x.bat", E_ACCESSDENIED, ""},
      {u"", u"vault.bat", E_ACCESSDENIED, ""},
      {folder_, u"vault.NEW", E_INVALIDARG, ""},
      {folder_, u"vault.Old", E_INVALIDARG, ""},
      {folder_, u"", E_INVALIDARG, ""},
      {folder_, u"sub\\", E_INVALIDARG, ""},
      {folder_, u"missing\\vault.bat", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    KsRecoveryLogFile file;
    EXPECT_EQ(c.result, file.Place(c.folder, c.name.c_str()));
    if (c.result == S_OK) { EXPECT_EQ(c.path, file.Path()); }
  }
  EXPECT_FALSE(fs::exists(base_ / "elsewhere" / "x.new"));
}

TEST_F(RecoveryLogFileTest, AnUnfinishedLogLeavesTheEarlierOneAndNoWorkFile) {
  std::ofstream(base_ / "logs" / "vault.bat") << "earlier";
  {
    KsRecoveryLogFile file;
    ASSERT_EQ(S_OK, file.Place(folder_, u"vault.bat"));
    ASSERT_EQ(S_OK, file.Begin());
    ASSERT_EQ(S_OK, file.WriteLine(u"rem unfinished"));
    EXPECT_TRUE(fs::exists(base_ / "logs" / "vault.new"));
  }
  EXPECT_EQ("earlier", ReadFile((base_ / "logs" / "vault.bat").string()));
  EXPECT_FALSE(fs::exists(base_ / "logs" / "vault.new"));
  KsRecoveryLogFile file;
  ASSERT_EQ(S_OK, file.Place(folder_, u"vault.bat"));
  ASSERT_EQ(S_OK, file.Begin());
  ASSERT_EQ(S_OK, file.WriteLine(u"rem done"));
  ASSERT_EQ(S_OK, file.Finish());
  EXPECT_EQ(std::string(KsRecoveryLogFile::kHeader) + "rem done\r\n" + KsRecoveryLogFile::kTrailer,
            ReadFile((base_ / "logs" / "vault.bat").string()));
  EXPECT_EQ(98u, std::string(KsRecoveryLogFile::kHeader).size());
  EXPECT_EQ(210u, std::string(KsRecoveryLogFile::kTrailer).size());
  EXPECT_FALSE(fs::exists(base_ / "logs" / "vault.new"));
  EXPECT_FALSE(fs::exists(base_ / "logs" / "vault.old"));
}

TEST_F(RecoveryLogFileTest, ALogThatCannotTakeItsPlaceIsAFailureAndTheEarlierLogStays) {
  std::ofstream(base_ / "logs" / "vault.bat") << "earlier";
  // The earlier log cannot make room: its ".old" name is a folder with content.
  fs::create_directories(base_ / "logs" / "vault.old" / "kept");
  KsRecoveryLogFile file;
  ASSERT_EQ(S_OK, file.Place(folder_, u"vault.bat"));
  ASSERT_EQ(S_OK, file.Begin());
  EXPECT_TRUE(FAILED(file.Finish()));
  EXPECT_EQ("earlier", ReadFile((base_ / "logs" / "vault.bat").string()));
  EXPECT_FALSE(fs::exists(base_ / "logs" / "vault.new"));
}

// ---- The log of a vault

constexpr LONG kWriteMode = 2;

class RecoveryLogTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    DocumentModelTest::SetUp();
    if (HasFatalFailure()) return;
    logs_ = fs::temp_directory_path() / ("recovery-logs-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(logs_);
    fs::create_directories(logs_);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key_, nullptr));
    ConfigureFolder(Utf8ToWide(logs_.string()));
  }
  void TearDown() override {
    repository_.Reset();
    if (key_) RegCloseKey(key_);
    fs::remove_all(logs_);
    DocumentModelTest::TearDown();
  }
  static std::u16string KeyPath() { return std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main"; }
  void ConfigureFolder(const std::u16string& folder) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key_, u"RecoveryLogFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t))));
  }
  DATE StoredTime(const char16_t* value) {
    DATE time = 0;
    DWORD type = 0, size = sizeof time;
    if (RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(&time), &size) != ERROR_SUCCESS)
      return -1;
    return time;
  }
  CKSDocumentRepository* Repository() {
    if (!repository_) {
      repository_.Attach(new CKSDocumentRepository(nullptr));
      EXPECT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
    }
    return repository_.Get();
  }
  ComPtr<IKSObject> FolderIn(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> folder = NewFolder(name);
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 1)) << Text();
    return folder;
  }
  ComPtr<IKSObject> DocumentIn(IKSObject* parent, const char16_t* name, const std::string& content,
                               const char16_t* storage = u"CONT") {
    ComPtr<IKSObject> document = NewDocument(name);
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 1)) << Text();
    Stamp(document.Get(), u"KSFSObjectPropertySet._CREATED", 40000.0);
    if (!content.empty()) Fill(document.Get(), storage, content);
    return document;
  }
  void Fill(IKSObject* document, const char16_t* storageName, const std::string& content) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls));
    ComPtr<IDispatch> storage;
    ASSERT_EQ(S_OK, cls->GetStorage(BStr(storageName), &storage)) << Text();
    ComPtr<IInternalKSObject> internal;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSObject, reinterpret_cast<void**>(&internal)));
    ComPtr<IUnknown> opened;
    ASSERT_TRUE(SUCCEEDED(internal->OpenStorageStream(1, storage.Get(), kWriteMode, IID_IStream, &opened))) << Text();
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write(content.data(), static_cast<ULONG>(content.size()), &written));
  }
  static void Stamp(IKSObject* object, const char16_t* property, DATE date) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    VariantValue value;
    value.Ptr()->vt = VT_DATE;
    value.Ptr()->date = date;
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(property), value.Get())) << Text();
  }
  // The log's lines between header and trailer.
  std::vector<std::string> Body(const std::string& name) {
    const std::string text = ReadFile((logs_ / name).string());
    const std::string header = KsRecoveryLogFile::kHeader, trailer = KsRecoveryLogFile::kTrailer;
    EXPECT_EQ(0u, text.find(header));
    EXPECT_EQ(text.size() - trailer.size(), text.rfind(trailer));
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
  // The commands' last arguments (the documents' places), and the first (their stream files).
  static std::vector<std::string> Places(const std::vector<std::string>& lines, std::vector<std::string>* streams) {
    std::vector<std::string> places;
    for (const std::string& line : lines) {
      if (line.rfind("KSRecover %recoverdir% \"", 0) != 0) continue;
      const size_t last = line.rfind(" \"");
      places.push_back(line.substr(last + 2, line.size() - last - 3));
      if (streams) streams->push_back(line.substr(24, line.find('"', 24) - 24));
    }
    return places;
  }

  fs::path logs_;
  HKEY key_ = nullptr;
  ComPtr<CKSDocumentRepository> repository_;
};

TEST_F(RecoveryLogTest, EveryDocumentWithContentGetsOneCommandWithItsEscapedPlace) {
  ComPtr<IKSObject> plans = FolderIn(rootFolder_.Get(), u"Plans & \"Drafts\"");
  ComPtr<IKSObject> deep = FolderIn(plans.Get(), u"100%");
  DocumentIn(rootFolder_.Get(), u"Top.txt", "top");
  DocumentIn(plans.Get(), u"a \"quoted\" name", "quoted");
  DocumentIn(deep.Get(), u"x&calc|y\r\nz %PATH% ^! $(touch m)", "hostile");
  DocumentIn(deep.Get(), u"Empty", "");
  ASSERT_EQ(S_OK, Repository()->CreateRecoveryLogFile(BStr(u"vault.bat").Get())) << Text();
  const std::vector<std::string> lines = Body("vault.bat");
  std::vector<std::string> streams;
  const std::vector<std::string> places = Places(lines, &streams);
  EXPECT_EQ((std::vector<std::string>{"\\Top.txt", "\\Plans #0026 #0022Drafts#0022\\a #0022quoted#0022 name",
                                      "\\Plans #0026 #0022Drafts#0022\\100#0025\\x#0026calc#007Cy#000D#000Az "
                                      "#0025PATH#0025 #005E#0021 #0024(touch m)"}),
            places);
  // Each command is followed by its check, with the root context written as "/".
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("KSRecover ", 0) != 0) continue;
    EXPECT_NE(std::string::npos, lines[i].find("\" \"/\" \""));
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ("if errorlevel 1 goto end", lines[i + 1]);
  }
  for (const std::string& stream : streams) EXPECT_FALSE(stream.empty());
  // The document without content is named with the reason, not left out silently.
  const std::string remark = "rem RecoveryLog: Document \\Plans #0026 #0022Drafts#0022\\100#0025\\Empty has no content";
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), remark));
  // The administrator hears of it in the event log too.
  std::vector<CvEventRecord> records;
  ASSERT_EQ(ERROR_SUCCESS, CvReadEventLog({}, &records));
  EXPECT_NE(records.end(), std::find_if(records.begin(), records.end(), [](const CvEventRecord& record) {
              return record.eventId == 7 && !record.strings.empty() &&
                     record.strings[0] ==
                         u"RecoveryLog: 1 documents of Main have no command in the recovery log; "
                         u"please see vault.bat file for the reasons.";
            }));
  // No line of the log holds a character an interpreter acts on, outside the fixed words.
  for (const std::string& line : lines) {
    std::string rest = line;
    if (rest.rfind("KSRecover %recoverdir% ", 0) == 0) rest = rest.substr(23);
    for (char c : rest) {
      EXPECT_EQ(std::string::npos, std::string("%&|<>^!$`\r\n").find(c)) << line;
    }
  }
  EXPECT_GT(StoredTime(u"LastRecoveryLogCreated"), 0);
  EXPECT_EQ(-1, StoredTime(u"LastRenditionLogCreated"));
}

// With the server's setting "UseOldRecoveryLog" a content log takes the older form: the same commands with the same
// escaping, a document without content left out without a remark, and no summary in the event log. Rendition logs
// have no older form.
TEST_F(RecoveryLogTest, TheOlderFormCarriesTheSameEscapedCommands) {
  ComPtr<IKSObject> plans = FolderIn(rootFolder_.Get(), u"Plans & \"Drafts\"");
  DocumentIn(rootFolder_.Get(), u"Top.txt", "top");
  DocumentIn(plans.Get(), u"x&calc|y\r\nz %PATH% ^! $(touch m)", "hostile");
  DocumentIn(plans.Get(), u"Empty", "");
  ASSERT_EQ(S_OK, Repository()->CreateRecoveryLogFile(BStr(u"current.bat").Get())) << Text();
  HKEY server = nullptr;
  ASSERT_EQ(S_OK, KsCreateProductKey(u"\\Server", KEY_ALL_ACCESS, &server));
  ASSERT_EQ(S_OK, KsRegSetDword(server, u"UseOldRecoveryLog", 1));
  const HRESULT older = Repository()->CreateRecoveryLogFile(BStr(u"older.bat").Get());
  const HRESULT rendition = Repository()->CreateRenditionRecoveryLogFile(BStr(u"rend.bat").Get());
  RegDeleteValueW(server, u"UseOldRecoveryLog");
  RegCloseKey(server);
  ASSERT_EQ(S_OK, older) << Text();
  ASSERT_EQ(S_OK, rendition) << Text();
  const std::vector<std::string> current = Body("current.bat"), lines = Body("older.bat");
  EXPECT_EQ(Places(current, nullptr), Places(lines, nullptr));
  EXPECT_EQ(2u, Places(lines, nullptr).size());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("KSRecover %recoverdir% \"", 0) == 0 || line == "if errorlevel 1 goto end") << line;
  }
  EXPECT_NE(std::string::npos, ReadFile((logs_ / "rend.bat").string()).find("rem RecoveryLog: Document"));
  EXPECT_GT(StoredTime(u"LastRecoveryLogCreated"), 0);
}

TEST_F(RecoveryLogTest, AnIncrementalLogTakesWhatChangedSinceTheLastCompleteLog) {
  ComPtr<IKSObject> old = DocumentIn(rootFolder_.Get(), u"Old", "old");
  ASSERT_EQ(S_OK, Repository()->CreateIncrementalRecoveryLogFile(BStr(u"first.bat").Get())) << Text();
  EXPECT_EQ(std::vector<std::string>{"\\Old"}, Places(Body("first.bat"), nullptr));
  const DATE first = StoredTime(u"LastRecoveryLogCreated");
  ASSERT_GT(first, 0);
  // Changes stamped by the model's clock after the first log began.
  ComPtr<IKSObject> changed = DocumentIn(rootFolder_.Get(), u"Changed", "changed");
  Stamp(changed.Get(), u"KSFSObjectPropertySet._MODIFIED", edm::KsNowAsDate());
  ComPtr<IKSObject> created = DocumentIn(rootFolder_.Get(), u"Created", "created");
  Stamp(created.Get(), u"KSFSObjectPropertySet._CREATED", edm::KsNowAsDate());
  ASSERT_EQ(S_OK, Repository()->CreateIncrementalRecoveryLogFile(BStr(u"second.bat").Get())) << Text();
  EXPECT_EQ((std::vector<std::string>{"\\Changed", "\\Created"}), Places(Body("second.bat"), nullptr));
  const DATE second = StoredTime(u"LastRecoveryLogCreated");
  EXPECT_GT(second, first);
  // Nothing changed since: a log of header and trailer only, and the moment still moves on.
  ASSERT_EQ(S_OK, Repository()->CreateIncrementalRecoveryLogFile(BStr(u"third.bat").Get())) << Text();
  EXPECT_TRUE(Body("third.bat").empty());
  EXPECT_GT(StoredTime(u"LastRecoveryLogCreated"), second);
  // A full log takes everything, whatever the moment.
  ASSERT_EQ(S_OK, Repository()->CreateRecoveryLogFile(BStr(u"full.bat").Get())) << Text();
  EXPECT_EQ(3u, Places(Body("full.bat"), nullptr).size());
}

TEST_F(RecoveryLogTest, ARenditionLogNamesTheRenditionsAndKeepsItsOwnMoment) {
  ComPtr<IKSObject> drawn = DocumentIn(rootFolder_.Get(), u"Drawn", "content");
  Fill(drawn.Get(), u"REND", "rendition");
  Stamp(drawn.Get(), u"KSDocumentPropertySet._RENDITION_UPDATED", 40001.0);
  DocumentIn(rootFolder_.Get(), u"Plain", "content");
  ASSERT_EQ(S_OK, Repository()->CreateIncrementalRenditionRecoveryLogFile(BStr(u"rend.bat").Get())) << Text();
  const std::vector<std::string> lines = Body("rend.bat");
  EXPECT_EQ(std::vector<std::string>{"\\Drawn.Rendition"}, Places(lines, nullptr));
  EXPECT_NE(lines.end(),
            std::find(lines.begin(), lines.end(), "rem RecoveryLog: Document \\Plain.Rendition has no rendition"));
  EXPECT_GT(StoredTime(u"LastRenditionLogCreated"), 0);
  EXPECT_EQ(-1, StoredTime(u"LastRecoveryLogCreated"));
}

TEST_F(RecoveryLogTest, ALogIsRefusedOutsideTheFolderForLogsAndWithoutOne) {
  DocumentIn(rootFolder_.Get(), u"Doc", "content");
  const std::string outside = (logs_.parent_path() / ("outside-" + std::to_string(getpid()) + ".bat")).string();
  EXPECT_EQ(E_ACCESSDENIED, Repository()->CreateRecoveryLogFile(BStr(Utf8ToWide(outside)).Get()));
  EXPECT_EQ(E_ACCESSDENIED, Repository()->CreateRecoveryLogFile(BStr(u"..\\up.bat").Get()));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(E_INVALIDARG, Repository()->CreateRecoveryLogFile(BStr(u"vault.old").Get()));
  EXPECT_EQ(E_INVALIDARG, Repository()->CreateRecoveryLogFile(nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, u"RecoveryLogFolder"));
  EXPECT_EQ(E_ACCESSDENIED, Repository()->CreateRecoveryLogFile(BStr(u"vault.bat").Get()));
  EXPECT_TRUE(fs::is_empty(logs_));
  EXPECT_EQ(-1, StoredTime(u"LastRecoveryLogCreated"));
}

TEST_F(RecoveryLogTest, ALogThatCannotTakeItsPlaceFailsAndTheNextIncrementalLogStillTakesEverything) {
  DocumentIn(rootFolder_.Get(), u"Doc", "content");
  std::ofstream(logs_ / "vault.bat") << "earlier";
  fs::create_directories(logs_ / "vault.old" / "kept");
  EXPECT_TRUE(FAILED(Repository()->CreateIncrementalRecoveryLogFile(BStr(u"vault.bat").Get())));
  EXPECT_EQ("earlier", ReadFile((logs_ / "vault.bat").string()));
  EXPECT_EQ(-1, StoredTime(u"LastRecoveryLogCreated"));
  fs::remove_all(logs_ / "vault.old");
  ASSERT_EQ(S_OK, Repository()->CreateIncrementalRecoveryLogFile(BStr(u"vault.bat").Get())) << Text();
  EXPECT_EQ(std::vector<std::string>{"\\Doc"}, Places(Body("vault.bat"), nullptr));
}

TEST_F(RecoveryLogTest, TheUserContextIsNamedByItsContextsNames) {
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  ComPtr<IKSObject> mine = DocumentIn(rootFolder_.Get(), u"Mine", "mine");
  BStr raw;
  ASSERT_EQ(S_OK, section_->get_ContextPath(&raw));
  ASSERT_GT(raw.Length(), 1u);  // a user's own context lies below the vault's root
  // Stamped with the context it is worked on in, as the document model stamps what it makes there.
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, mine->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
  ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"KSVersionablePropertySet._CONTEXTPATH").Get(),
                                         VariantValue(raw.Get()).Get()))
      << Text();
  ASSERT_EQ(S_OK, Repository()->CreateRecoveryLogFile(BStr(u"mine.bat").Get())) << Text();
  const std::vector<std::string> lines = Body("mine.bat");
  ASSERT_EQ(2u, lines.size());
  const std::string& command = lines[0];
  const size_t second = command.find("\" \"") + 3;
  const std::string context = command.substr(second, command.find('"', second) - second);
  // Names, not the IDs of the levels; the user's own level by the account's name.
  EXPECT_EQ(std::string::npos, context.find(WideToUtf8(std::u16string(raw.View()).substr(1, 32)))) << command;
  BStr user;
  ASSERT_EQ(S_OK, section_->get_User(&user));
  std::string account = WideToUtf8(user.View());
  if (account.find('\\') != std::string::npos) account = account.substr(account.find('\\') + 1);
  EXPECT_NE(std::string::npos, context.find(account)) << command;
  // One level below the root, whose name (the account's, with its domain) stays one component.
  EXPECT_EQ('\\', context[0]) << command;
  EXPECT_EQ(1, std::count(context.begin(), context.end(), '\\')) << command;
}

TEST_F(RecoveryLogTest, DocumentsTheWalkCannotReachAreNamedByTheirNumber) {
  DocumentIn(rootFolder_.Get(), u"Filed", "filed");
  // A folder that hangs below no folder of the vault, with a document in it.
  ComPtr<IKSObject> detached = NewFolder(u"Detached");
  DocumentIn(detached.Get(), u"Lost", "lost");
  ASSERT_EQ(S_OK, Repository()->CreateRecoveryLogFile(BStr(u"vault.bat").Get())) << Text();
  const std::vector<std::string> lines = Body("vault.bat");
  EXPECT_EQ(std::vector<std::string>{"\\Filed"}, Places(lines, nullptr));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "rem RecoveryLog: 1 documents of the vault are not in this log: they lie in no "
                                   "folder below the vault's root folder"));
}

TEST_F(RecoveryLogTest, AClosedRepositoryWritesNoLog) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->CreateRecoveryLogFile(BStr(u"vault.bat").Get()));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->CreateIncrementalRenditionRecoveryLogFile(BStr(u"vault.bat").Get()));
}

}  // namespace
