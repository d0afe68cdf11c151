// Administration of data stores: the DataStore.ini file, preparing for backup, restoring from a backup folder.
#include "AccountsTestSupport.h"
#include "CKSDataStore.h"
#include "KsBackupLock.h"
#include "KsBackupState.h"
#include "KsDataStoreIni.h"
#include "KsDataStoreLayout.h"
#include "KsObjectId.h"
#include "KsProductRoot.h"
#include "KsSectionIds.h"
#include "CKSSecurity.h"
#include "KsModelIds.h"
#include "KsSecuritySettings.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <Engine/EngineCodes.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>

#include <Base/LocalMemory.h>
#include <Base/Time.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <Security/DataProtection.h>
#include <Security/Token.h>
#include <Files/Files.h>
#include <Registry/Registry.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string ReadAll(const std::u16string& path) {
  std::ifstream in(WideToUtf8(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::u16string& path, const std::string& text) {
  std::ofstream out(WideToUtf8(path), std::ios::binary | std::ios::trunc);
  out << text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void SetValue(const std::u16string& path, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
  RegCloseKey(key);
}

// The value as type and bytes; type 0 when missing.
std::pair<DWORD, std::vector<BYTE>> GetValue(const std::u16string& path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {0, {}};
  std::vector<BYTE> data(1024);
  DWORD type = 0, size = static_cast<DWORD>(data.size());
  if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) type = 0;
  RegCloseKey(key);
  data.resize(type ? size : 0);
  return {type, data};
}

std::u16string ObjectId(IKSObject* object) {
  BStr id;
  EXPECT_EQ(S_OK, object->GetIDText(&id)) << WideToUtf8(KsTestThreadErrorText());
  return std::u16string(id.View());
}

}  // namespace

// ---- The file and its rules, on registry keys of their own.

class DataStoreIni : public SectionTest {
 protected:
  std::u16string Backup() { return folder_ + u"/backup"; }
};

// The typed values of a key and its subkeys travel through the file and back; values the file does not carry
// are left out, and a data store named like one of its subkeys keeps its own values apart.
TEST_F(DataStoreIni, ValuesTravelThroughTheFileAndBack) {
  const std::u16string key = KsDataStoreKeyPath(u"Services");
  const std::u16string text = u"C:\\Data\\Store";
  const DWORD zero = 0, big = 0xABCDEF01;
  const DATE date = 46000.25;
  const BYTE sixteen[16] = {1};
  const char16_t multi[] = u"a\0b\0";
  SetValue(key, nullptr, REG_SZ, u"unnamed", 16);
  SetValue(key, u"Path", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
  SetValue(key, u"Zero", REG_DWORD, &zero, 4);
  SetValue(key, u"LastSuccessfulPrepareForBackup", REG_BINARY, &date, 8);
  SetValue(key, u"Sixteen", REG_BINARY, sixteen, 16);
  SetValue(key, u"Multi", REG_MULTI_SZ, multi, sizeof multi);
  SetValue(key + u"\\Services", u"Big", REG_DWORD, &big, 4);
  SetValue(key + u"\\CompoundItemService", u"DllName", REG_SZ, u"qs5.dll", 16);
  ASSERT_TRUE(CreateDirectoryW(Backup().c_str(), nullptr));

  CKSError error;
  ASSERT_EQ(S_OK, KsWriteDataStoreIni(error, u"Services", Backup()));
  const std::string file = ReadAll(Backup() + u"/DataStore.ini");
  for (const char* line : {"[DataStore]\r\nName=\"Services\"\r\n", "[..##Reserved##..Services]\r\n",
                           "<default>=S_unnamed\r\n", "Path=S_C:\\Data\\Store\r\n", "Zero=D_0\r\n",
                           "[Services]\r\nBig=D_abcdef01\r\n", "[CompoundItemService]\r\nDllName=S_qs5.dll\r\n"}) {
    EXPECT_NE(std::string::npos, file.find(line)) << line << " in\n" << file;
  }
  EXPECT_EQ(std::string::npos, file.find("Sixteen"));
  EXPECT_EQ(std::string::npos, file.find("Multi"));

  KsDataStoreIniContent content;
  ASSERT_EQ(S_OK, KsReadDataStoreIni(error, Backup(), &content));
  EXPECT_EQ(u"Services", content.name);
  ASSERT_EQ(S_OK, KsDeleteRegistryTree(key));
  bool created = false;
  ASSERT_EQ(S_OK, KsApplyDataStoreIni(error, content, &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(REG_SZ, GetValue(key, u"Path").first);
  EXPECT_EQ(0, std::memcmp(text.c_str(), GetValue(key, u"Path").second.data(), text.size() * 2));
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {0, 0, 0, 0}}), GetValue(key, u"Zero"));
  const auto stamp = GetValue(key, u"LastSuccessfulPrepareForBackup");
  ASSERT_EQ(8u, stamp.second.size());
  EXPECT_EQ(0, std::memcmp(&date, stamp.second.data(), 8));
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {0x01, 0xEF, 0xCD, 0xAB}}),
            GetValue(key + u"\\Services", u"Big"));
  EXPECT_EQ(REG_SZ, GetValue(key, nullptr).first);
  EXPECT_EQ(0u, GetValue(key, u"Sixteen").first);
  EXPECT_EQ(REG_SZ, GetValue(key + u"\\CompoundItemService", u"DllName").first);

  // A data store known here already keeps its key as it is.
  SetValue(key, u"Path", REG_SZ, u"X", 4);
  ASSERT_EQ(S_OK, KsApplyDataStoreIni(error, content, &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(4u, GetValue(key, u"Path").second.size());
}

// A data store named like one of the file's own sections keeps its values in the reserved form, so that a
// restore cannot mistake them for a subkey's or skip them with the name section.
TEST(DataStoreIniSections, NamesOfTheFilesOwnSectionsTakeTheReservedForm) {
  const struct {
    const char16_t *name, *section;
  } cases[] = {
      {u"Main", u"Main"},
      {u"DataStore", u"..##Reserved##..DataStore"},
      {u"services", u"..##Reserved##..services"},
      {u"CompoundItemService", u"..##Reserved##..CompoundItemService"},
      {u"StreamServices", u"StreamServices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(std::u16string(c.section), KsDataStoreOwnSection(c.name));
  }
}

// A value the file could not carry back unchanged refuses the writing and leaves no file.
TEST_F(DataStoreIni, AValueTheFileCannotCarryIsRefused) {
  const std::u16string key = KsDataStoreKeyPath(u"Odd");
  const struct {
    const char16_t* name;
    std::u16string text;
  } cases[] = {{u"Lines", u"one\r\ntwo"}, {u"a=b", u"x"}, {u" padded", u"x"}, {u"<default>", u"x"}};
  ASSERT_TRUE(CreateDirectoryW(Backup().c_str(), nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    KsDeleteRegistryTree(key);
    SetValue(key, c.name, REG_SZ, c.text.c_str(), static_cast<DWORD>((c.text.size() + 1) * 2));
    CKSError error;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), KsWriteDataStoreIni(error, u"Odd", Backup()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((Backup() + u"/DataStore.ini").c_str()));
  }
}

// Typed texts become typed values; a text of another kind is skipped.
TEST_F(DataStoreIni, TypedTextsBecomeTypedValues) {
  ASSERT_TRUE(CreateDirectoryW(Backup().c_str(), nullptr));
  WriteAll(Backup() + u"/DataStore.ini",
           "[DataStore]\nName=Typed\n[Typed]\nHex=D_1F\nZero=B_0\nOther=X_1\nText=S_ two words \n"
           "[CompoundItemService]\nDllName=S_qs5.dll\n");
  CKSError error;
  KsDataStoreIniContent content;
  ASSERT_EQ(S_OK, KsReadDataStoreIni(error, Backup(), &content));
  bool created = false;
  ASSERT_EQ(S_OK, KsApplyDataStoreIni(error, content, &created));
  const std::u16string key = KsDataStoreKeyPath(u"Typed");
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {31, 0, 0, 0}}), GetValue(key, u"Hex"));
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_BINARY, std::vector<BYTE>(8, 0)}), GetValue(key, u"Zero"));
  EXPECT_EQ(0u, GetValue(key, u"Other").first);
  const std::u16string words = u" two words ";  // after the type prefix nothing is trimmed
  EXPECT_EQ(0, std::memcmp(words.c_str(), GetValue(key, u"Text").second.data(), words.size() * 2));
  EXPECT_EQ(REG_SZ, GetValue(key + u"\\CompoundItemService", u"DllName").first);
}

// A malformed file is refused as a whole before anything is written.
TEST_F(DataStoreIni, AMalformedFileIsRefusedWhole) {
  const struct {
    const char* what;
    std::string text;
    HRESULT expected;
  } cases[] = {
      {"no name", "[DataStore]\n[Bad]\nA=S_x\n", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"name *", "[DataStore]\nName=*\n[Bad]\nA=S_x\n", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"bad number", "[DataStore]\nName=Bad\n[Bad]\nA=S_x\nB=D_zz\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"number too long", "[DataStore]\nName=Bad\n[Bad]\nB=D_123456789\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"line without =", "[DataStore]\nName=Bad\n[Bad]\nA=S_x\njunk\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"value before a section", "A=S_x\n[DataStore]\nName=Bad\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"nested subkey", "[DataStore]\nName=Bad\n[Bad]\nA=S_x\n[Services\\..\\..\\Other]\nA=S_x\n",
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"repeated section", "[DataStore]\nName=Bad\n[Bad]\nA=S_x\n[Bad]\nB=S_y\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"repeated key", "[DataStore]\nName=Bad\n[Bad]\nA=S_x\na=S_y\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"name with a path", "[DataStore]\nName=\"..\\Bad\"\n[Bad]\nA=S_x\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"bad section line", "[DataStore]\nName=Bad\n[Bad\nA=S_x\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
  };
  ASSERT_TRUE(CreateDirectoryW(Backup().c_str(), nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(Backup() + u"/DataStore.ini", c.text);
    CKSError error;
    KsDataStoreIniContent content;
    EXPECT_EQ(c.expected, KsReadDataStoreIni(error, Backup(), &content));
    ComPtr<IKSServer> server;
    ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&server)));
    ComPtr<IKSServer6> restore;
    ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer6, reinterpret_cast<void**>(&restore)));
    BStr name;
    EXPECT_EQ(c.expected, restore->RestoreDataStoreEx(BStr(Backup().c_str()).Get(), &name, nullptr));
    EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Bad")));
  }
}

TEST(BackupAlerts, FlagsFollowTheStampsAndTheAlertDays) {
  const struct {
    const char* what;
    DATE success, failure;
    DWORD days;
    LONG flags;
  } cases[] = {
      {"recent success", 100, 0, 5, 0},
      {"success six days old", 94, 0, 5, kKsNoRecentBackupFlag},
      {"alert switched off", 90, 0, 0, 0},
      {"never prepared", 0, 0, 5, 0},
      {"failure after success", 99, 99.5, 5, kKsBackupFailedFlag},
      {"failure before success", 99.5, 99, 5, 0},
      {"old success then failure", 90, 95, 5, kKsNoRecentBackupFlag | kKsBackupFailedFlag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.flags, KsBackupAlertFlags(c.success, c.failure, c.days, 100));
  }
}

TEST(BackupLocation, TheEngineGetsItsOwnViewOfTheDataFolder) {
  const struct {
    const char16_t *backup, *data, *local, *engine;
  } cases[] = {
      {u"D:\\Local\\Backup", u"D:\\Local", u"D:\\Local", u"D:\\Local\\Backup"},
      {u"D:\\Local\\Backup", u"\\\\srv\\data", u"D:\\Local", u"\\\\srv\\data\\Backup"},
      {u"d:\\local\\Nightly\\Mon", u"\\\\srv\\data\\", u"D:\\Local\\", u"\\\\srv\\data\\Nightly\\Mon"},
      {u"D:\\LocalOther\\Backup", u"\\\\srv\\data", u"D:\\Local", u"D:\\LocalOther\\Backup"},
      {u"E:\\Elsewhere", u"\\\\srv\\data", u"D:\\Local", u"E:\\Elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.backup));
    EXPECT_EQ(std::u16string(c.engine), KsEngineBackupLocation(c.backup, c.data, c.local));
  }
}

// ---- Backup and restore of a data store with data.

// A progress sink that gives the same answer to every call and counts them.
struct AnsweringSink : IKSProgress {
  explicit AnsweringSink(HRESULT given) : answer(given) {}
  HRESULT answer;
  ULONG refs = 1;
  int calls = 0;
  HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetTotal(LONG) override { ++calls; return answer; }
  HRESULT SetPosition(LONG) override { ++calls; return answer; }
};

class DataStoreBackup : public SectionTest {
 protected:
  std::u16string Backup() { return folder_ + u"/backup"; }
  void SetBackupLocation(const std::u16string& folder) {
    KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main") + u"\\CompoundItemService", u"BackupLocation",
                      folder);
  }
  LONG Flags(IKSDataStore* store) {
    ComPtr<IKSDataStore4> flags;
    EXPECT_EQ(S_OK, store->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&flags)));
    LONG bits = -1;
    EXPECT_EQ(S_OK, flags->GetStateFlags(&bits));
    return bits;
  }
  ComPtr<IKSServer6> Restorer() {
    ComPtr<IKSServer6> restore;
    EXPECT_EQ(S_OK, server_->QueryInterface(IID_IKSServer6, reinterpret_cast<void**>(&restore)));
    return restore;
  }
  // The vault's root object's ID, made and committed by the first section.
  std::u16string RootObjectId(IKSDataStore* store) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section, store)) << WideToUtf8(KsTestThreadErrorText());
    if (!section) return {};
    ComPtr<IKSObject> root;
    EXPECT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
    if (!root) return {};
    const std::u16string id = ObjectId(root.Get());
    EXPECT_EQ(S_OK, section->Commit());
    return id;
  }
};

// A prepared backup carries the data store's registration; restored under another name on this computer it
// gives a data store whose vault holds the same objects.
TEST_F(DataStoreBackup, APreparedBackupRestoresUnderAnotherName) {
  const std::u16string rootId = RootObjectId(store_.Get());
  ASSERT_FALSE(rootId.empty());
  SetBackupLocation(Backup());
  ASSERT_EQ(S_OK, store_->PrepareForBackup(nullptr)) << WideToUtf8(KsTestThreadErrorText());
  const std::string ini = ReadAll(Backup() + u"/DataStore.ini");
  EXPECT_EQ(0u, ini.find("[DataStore]\r\nName=\"Main\"\r\n[Main]\r\n")) << ini;
  EXPECT_NE(std::string::npos, ini.find("[CompoundItemService]")) << ini;
  EXPECT_EQ(REG_BINARY, GetValue(KsDataStoreKeyPath(u"Main"), u"LastSuccessfulPrepareForBackup").first);
  EXPECT_EQ(0, Flags(store_.Get()) & (kKsNoRecentBackupFlag | kKsBackupFailedFlag));

  // The copy: the same registration under the name "Copy", its database and streams in a folder of its own.
  const std::string main = WideToUtf8(folder_ + u"/Main/");
  const std::string copy = WideToUtf8(folder_ + u"/Copy/");
  WriteAll(Backup() + u"/DataStore.ini",
           Replaced(Replaced(Replaced(Replaced(ini, "Name=\"Main\"", "Name=\"Copy\""), "[Main]", "[Copy]"), main, copy),
                    "data/Main.hdb", "data/Copy.hdb"));
  ASSERT_TRUE(CreateDirectoryW((folder_ + u"/Copy").c_str(), nullptr));
  BStr name;
  ASSERT_EQ(S_OK, Restorer()->RestoreDataStoreEx(BStr(Backup().c_str()).Get(), &name, nullptr))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"Copy", name.View());
  ComPtr<IKSDataStore> restored;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Copy").Get(), &restored)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(rootId, RootObjectId(restored.Get()));
}

// A progress sink that, at each position a restore reports, asks from another thread, as an opener of the data
// store in another process would, whether the data store's exclusive-open lock is free.
struct ProbingSink : AnsweringSink {
  explicit ProbingSink(std::u16string probed) : AnsweringSink(S_OK), name(std::move(probed)) {}
  HRESULT SetPosition(LONG position) override {
    HRESULT probe = E_FAIL;
    std::thread([&] { probe = KsAcquireDataStoreMutex(name, nullptr); }).join();
    probes.emplace_back(position, probe);
    return S_OK;
  }
  std::u16string name;
  std::vector<std::pair<LONG, HRESULT>> probes;
};

// From before the host closes the database until the engine has put the backup's in its place, nobody opens the
// data store: its exclusive-open lock is held. Before the restore begins and once it is done, the lock is free.
TEST_F(DataStoreBackup, NobodyOpensTheDataStoreWhileItsDatabaseIsReplaced) {
  SetBackupLocation(Backup());
  ASSERT_EQ(S_OK, store_->PrepareForBackup(nullptr)) << WideToUtf8(KsTestThreadErrorText());
  const std::string ini = ReadAll(Backup() + u"/DataStore.ini");
  WriteAll(Backup() + u"/DataStore.ini",
           Replaced(Replaced(Replaced(Replaced(ini, "Name=\"Main\"", "Name=\"Copy\""), "[Main]", "[Copy]"),
                             WideToUtf8(folder_ + u"/Main/"), WideToUtf8(folder_ + u"/Copy/")),
                    "data/Main.hdb", "data/Copy.hdb"));
  ASSERT_TRUE(CreateDirectoryW((folder_ + u"/Copy").c_str(), nullptr));
  ProbingSink sink(u"Copy");
  BStr name;
  ASSERT_EQ(S_OK, Restorer()->RestoreDataStoreEx(BStr(Backup().c_str()).Get(), &name, &sink))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_GE(sink.probes.size(), 2u);
  EXPECT_EQ((std::pair<LONG, HRESULT>{0, S_OK}), sink.probes.front()) << "held before the restore began";
  for (size_t i = 1; i < sink.probes.size(); ++i) {
    SCOPED_TRACE(sink.probes[i].first);
    EXPECT_EQ(KSOM_E_SERVERBUSY, sink.probes[i].second) << "free while the engine replaced the database";
  }
  EXPECT_EQ(S_OK, KsAcquireDataStoreMutex(u"Copy", nullptr)) << "held after the restore";
}

// A data store object that opened sections before is refused while another holder (here another thread, as
// a restore in another process would) has the exclusive-open lock, each time it is taken, and opens again once it
// is released.
TEST_F(DataStoreBackup, AnOpenerIsRefusedWhileEachLaterExclusiveHoldLasts) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
  section.Reset();
  for (int hold = 0; hold < 2; ++hold) {
    SCOPED_TRACE(hold);
    std::promise<void> taken, refused;
    std::thread holder([&] {
      HANDLE mutex = nullptr;
      EXPECT_EQ(S_OK, KsAcquireDataStoreMutex(u"Main", &mutex));
      taken.set_value();
      refused.get_future().wait();
      KsReleaseDataStoreMutex(mutex);
    });
    taken.get_future().wait();
    EXPECT_EQ(KSOM_E_SERVERBUSY, OpenSection(section));
    refused.set_value();
    holder.join();
    EXPECT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
    section.Reset();
  }
}

// A failed preparation is stamped and flagged; the next successful one clears the flags. A progress sink that
// may not be called back does not stop the preparation.
TEST_F(DataStoreBackup, AFailedPreparationIsFlaggedUntilTheNextSuccess) {
  ASSERT_FALSE(RootObjectId(store_.Get()).empty());
  SetBackupLocation(folder_ + u"/Main/data");  // the database's own folder: the engine refuses
  EXPECT_TRUE(FAILED(store_->PrepareForBackup(nullptr)));
  EXPECT_EQ(REG_BINARY, GetValue(KsDataStoreKeyPath(u"Main"), u"LastFailedPrepareForBackup").first);
  EXPECT_EQ(kKsBackupFailedFlag, Flags(store_.Get()) & kKsBackupFailedFlag);

  AnsweringSink sink(E_ACCESSDENIED);
  SetBackupLocation(Backup());
  EXPECT_EQ(S_OK, store_->PrepareForBackup(&sink)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(1, sink.calls);
  EXPECT_EQ(0, Flags(store_.Get()) & (kKsNoRecentBackupFlag | kKsBackupFailedFlag));
}

// A progress sink that, at the first position a backup reports, asks for a second backup of the data store on its
// own thread (as an apartment that serves a second caller while it waits for the first one's sink) and takes the
// data store's backup lock on another thread (as another process would).
struct SecondBackupSink : AnsweringSink {
  explicit SecondBackupSink(IKSDataStore* backedUp) : AnsweringSink(S_OK), store(backedUp) {}
  HRESULT SetPosition(LONG) override {
    if (++calls > 1) return S_OK;
    sameThread = store->PrepareForBackup(nullptr);
    sameThreadText = WideToUtf8(KsTestThreadErrorText());
    std::thread([&] {
      CKSError error;
      KsBackupLock lock;
      otherThread = lock.Take(error, u"Main");
    }).join();
    return S_OK;
  }
  IKSDataStore* store;
  HRESULT sameThread = S_OK, otherThread = S_OK;
  std::string sameThreadText;
};

// One backup of a data store at a time: a second one asked for while the first runs is refused at once, with a
// text that says so, on the first one's thread as on another; the first ends whole, and the next one runs.
TEST_F(DataStoreBackup, ASecondBackupWhileOneRunsIsRefusedAtOnce) {
  ASSERT_FALSE(RootObjectId(store_.Get()).empty());
  SetBackupLocation(Backup());
  SecondBackupSink sink(store_.Get());
  ASSERT_EQ(S_OK, store_->PrepareForBackup(&sink)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(KSOM_E_SERVERBUSY, sink.sameThread);
  EXPECT_NE(std::string::npos, sink.sameThreadText.find("A backup of data store 'Main' is running"))
      << sink.sameThreadText;
  EXPECT_EQ(KSOM_E_SERVERBUSY, sink.otherThread);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((Backup() + u"/BackupIncomplete.txt").c_str()));
  EXPECT_EQ(S_OK, store_->PrepareForBackup(nullptr)) << WideToUtf8(KsTestThreadErrorText());
}

// Restoring a backup whose file is dated in the future is refused and registers nothing.
TEST_F(DataStoreBackup, ABackupFromTheFutureIsRefused) {
  SetBackupLocation(Backup());
  ASSERT_EQ(S_OK, store_->PrepareForBackup(nullptr)) << WideToUtf8(KsTestThreadErrorText());
  const std::u16string file = Backup() + u"/DataStore.ini";
  WriteAll(file, Replaced(Replaced(ReadAll(file), "Main", "Later"), WideToUtf8(folder_ + u"/Later/"),
                          WideToUtf8(folder_ + u"/Later/")));
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t later = ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) + 36000000000ull;
  FILETIME ahead{static_cast<DWORD>(later), static_cast<DWORD>(later >> 32)};
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &ahead));
  CloseHandle(handle);
  BStr name;
  EXPECT_EQ(KSOM_E_INVALIDBACKUPTIME, Restorer()->RestoreDataStoreEx(BStr(Backup().c_str()).Get(), &name, nullptr));
  EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Later")));
}

// A restore the engine refuses (no backup files in the folder) leaves no registration behind.
TEST_F(DataStoreBackup, ARestoreTheEngineRefusesLeavesNoRegistration) {
  SetBackupLocation(Backup());
  ASSERT_EQ(S_OK, store_->PrepareForBackup(nullptr)) << WideToUtf8(KsTestThreadErrorText());
  const std::u16string other = folder_ + u"/other";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  WriteAll(other + u"/DataStore.ini",
           Replaced(Replaced(ReadAll(Backup() + u"/DataStore.ini"), "Main", "Gone"), "data/Main.hdb", "data/Gone.hdb"));
  BStr name;
  EXPECT_TRUE(FAILED(Restorer()->RestoreDataStoreEx(BStr(other.c_str()).Get(), &name, nullptr)));
  EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Gone")));
}

// ---- Import, check and repair.

class DataStoreMaintenance : public DataStoreBackup {
 protected:
  ComPtr<IKSServer7> Repairer() {
    ComPtr<IKSServer7> repair;
    EXPECT_EQ(S_OK, server_->QueryInterface(IID_IKSServer7, reinterpret_cast<void**>(&repair)));
    return repair;
  }
  ComPtr<IKSDataStore> Store(const char16_t* name) {
    ComPtr<IKSDataStore> store;
    EXPECT_EQ(S_OK, server_->GetDataStore(BStr(name).Get(), &store)) << WideToUtf8(KsTestThreadErrorText());
    return store;
  }
  // A data store of the test's own (the document model's behaviours it lists are not installed here, as for "Main").
  void CreateBare(const char16_t* name) {
    ASSERT_EQ(S_OK, CreateDataStore(name)) << WideToUtf8(KsTestThreadErrorText());
  }
  HRESULT Check(const char16_t* name) {
    return Repairer()->RepairDatabase(BStr(name).Get(), 0x4000FFF9, VARIANT_TRUE, VARIANT_TRUE, nullptr);
  }
  // A new object of the root object's class, linked to nothing, committed: its ID.
  GUID LoneObjectId(const char16_t* name) {
    ComPtr<IKSDataStore> store = Store(name);
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section, store.Get())) << WideToUtf8(KsTestThreadErrorText());
    if (!section) return GUID{};
    ComPtr<IKSObject> root;
    EXPECT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSExtendedObject> typed;
    GUID classId{}, id{};
    if (root) { EXPECT_EQ(S_OK, root->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed))); }
    if (typed) { EXPECT_EQ(S_OK, typed->GetClassID(&classId, 0, 0)) << WideToUtf8(KsTestThreadErrorText()); }
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << WideToUtf8(KsTestThreadErrorText());
    if (object) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(u"Lone"))) << WideToUtf8(KsTestThreadErrorText()); }
    if (object) { EXPECT_EQ(S_OK, object->GetID(&id)); }
    EXPECT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
    return id;
  }
  // The bytes of id as the engine stores them, in upper-case hexadecimal (SQLite's hex()).
  static std::string HexOfBytes(const GUID& id) {
    if (id == GUID{}) return {};
    std::string text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
    for (size_t i = 0; i < sizeof id; ++i) {
      static const char kDigits[] = "0123456789ABCDEF";
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 15];
    }
    return text;
  }
  std::vector<std::u16string> InstalledDataStores() {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsInstalledDataStoresPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return names;
    }
    OLECHAR name[260];
    for (DWORD i = 0;; ++i) {
      DWORD size = 260;
      if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
  }
};

// An empty data store takes over the whole of another one: its objects, its default vault; snapshots are back
// to what each data store had.
TEST_F(DataStoreMaintenance, AnEmptyDataStoreImportsAnotherOne) {
  const std::u16string rootId = RootObjectId(store_.Get());
  ASSERT_FALSE(rootId.empty());
  ASSERT_NO_FATAL_FAILURE(CreateBare(u"Target"));
  KsTestWriteDword(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Target") + u"\\CompoundItemService", u"AllowSnapshot", 0);
  KsTestWriteDword(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main"), u"UseKSFS", 1);
  ComPtr<IKSDataStore> target = Store(u"Target");
  ASSERT_TRUE(target);
  EXPECT_EQ(E_INVALIDARG, target->Import(target.Get(), 0, nullptr));
  ASSERT_EQ(S_OK, target->Import(store_.Get(), 0, nullptr)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(rootId, RootObjectId(target.Get()));
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {1, 0, 0, 0}}),
            GetValue(KsDataStoreKeyPath(u"Target"), u"UseKSFS"));
  EXPECT_EQ(REG_SZ, GetValue(KsDataStoreKeyPath(u"Target"), u"DefaultSection").first);
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {0, 0, 0, 0}}),
            GetValue(KsDataStoreKeyPath(u"Target") + u"\\CompoundItemService", u"AllowSnapshot"));
  const auto mainSnapshots = GetValue(KsDataStoreKeyPath(u"Main") + u"\\CompoundItemService", u"AllowSnapshot");
  EXPECT_TRUE(mainSnapshots.first == 0 || mainSnapshots.second.at(0) != 0);  // missing means on
}

// A damaged data store is found by the check, mended and rebuilt by the repair, and checks clean after it with
// the same objects; the twin of the rebuild is gone.
TEST_F(DataStoreMaintenance, ADamagedDataStoreIsRepairedAndChecksClean) {
  ASSERT_NO_FATAL_FAILURE(CreateBare(u"Other"));
  std::u16string rootId;
  {
    ComPtr<IKSDataStore> other = Store(u"Other");
    ASSERT_TRUE(other);
    rootId = RootObjectId(other.Get());
  }
  ASSERT_FALSE(rootId.empty());
  const auto databaseName = GetValue(KsDataStoreKeyPath(u"Other") + u"\\CompoundItemService", u"Databasename");
  EXPECT_EQ(S_OK, Check(u"Other")) << WideToUtf8(KsTestThreadErrorText());

  // Behind the engine's back: the row of an object of the vault is deleted, its attributes stay.
  const std::string lostRow = HexOfBytes(LoneObjectId(u"Other"));
  ASSERT_FALSE(lostRow.empty());
  const std::string database = WideToUtf8(folder_ + u"/Other/data/Other.hdb");
  const std::string damage = "sqlite3 '" + database + "' \"DELETE FROM items WHERE hex(id) = '" + lostRow + "'\"";
  ASSERT_EQ(0, std::system(damage.c_str()));
  // A check that finds inconsistencies fails and says what it found, with the count.
  EXPECT_EQ(KSCI_E_INVALID_RECORD, Check(u"Other"));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"attribute of an item that has no row (1)"))
      << WideToUtf8(KsTestThreadErrorText());

  ASSERT_EQ(S_OK, Repairer()->RepairDatabaseDefault(BStr(u"Other").Get(), nullptr))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, Check(u"Other")) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ((std::vector<std::u16string>{u"Main", u"Other"}), InstalledDataStores());
  EXPECT_EQ(databaseName, GetValue(KsDataStoreKeyPath(u"Other") + u"\\CompoundItemService", u"Databasename"));
  {
    ComPtr<IKSDataStore> other = Store(u"Other");
    ASSERT_TRUE(other);
    EXPECT_EQ(rootId, RootObjectId(other.Get()));
  }
  EXPECT_EQ(E_INVALIDARG, Repairer()->RepairDatabaseDefault(BStr(u"").Get(), nullptr));
}

// Data of the first generation is brought to the layer's version: behaviours are marked for registration
// again and the data store opens; the upgrade status follows both components' versions.
TEST_F(DataStoreMaintenance, AFirstGenerationDataStoreIsUpgraded) {
  ASSERT_EQ(S_OK, CreateDataStore(u"Old")) << WideToUtf8(KsTestThreadErrorText());
  const std::u16string behaviors = KsDataStoreKeyPath(u"Old") + u"\\RegisterBehaviors";
  KsTestWriteString(HKEY_LOCAL_MACHINE, behaviors, u"Custom.Behavior", u"Frontcue.Register:IsRegistered");
  ComPtr<IKSDataStore> old = Store(u"Old");
  ASSERT_TRUE(old);
  ComPtr<IKSDataStore4> status;
  ASSERT_EQ(S_OK, old->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&status)));
  ASSERT_EQ(S_OK, old->PutDataVersion(kKsObjectLayerComponent, 20)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(KSOM_E_INCORRECTDATAVERSION, status->Upgrade());

  ASSERT_EQ(S_OK, old->UpgradeFromVersion20()) << WideToUtf8(KsTestThreadErrorText());
  LONG version = 0;
  EXPECT_EQ(S_OK, old->GetDataVersion(kKsObjectLayerComponent, &version));
  EXPECT_EQ(kLayerDataVersion, version);
  const auto mark = GetValue(behaviors, u"Custom.Behavior");
  const std::u16string expected = u"Frontcue.Register:IsNotYetRegistered";
  ASSERT_EQ(REG_SZ, mark.first);
  EXPECT_EQ(expected, std::u16string(reinterpret_cast<const char16_t*>(mark.second.data())));
  EXPECT_EQ(REG_SZ, GetValue(behaviors, u"KSEDMRegister").first);
  EXPECT_EQ(KSOM_E_INCORRECTDATAVERSION, old->UpgradeFromVersion20());
  EXPECT_EQ(S_OK, status->Upgrade());

  const GUID model = kKsDocumentModelComponent;
  const struct {
    LONG layer, model, flags, state;
  } cases[] = {{39, 180, 0, 3}, {39, 181, 0, 2}, {40, 180, 0, 2}, {39, 179, 0, 1}, {39, 179, 1, 4}, {38, 180, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layer << "/" << c.model << "/" << c.flags);
    ASSERT_EQ(S_OK, old->PutDataVersion(kKsObjectLayerComponent, c.layer));
    ASSERT_EQ(S_OK, old->PutDataVersion(model, c.model));
    ASSERT_EQ(S_OK, c.flags ? status->SetStateFlags(c.flags) : status->ClearStateFlags(1));
    LONG modelVersion = 0, dataVersion = 0, state = 0;
    EXPECT_EQ(S_OK, status->GetUpgradeStatus(&modelVersion, &dataVersion, &state));
    EXPECT_EQ(c.state, state);
    EXPECT_EQ(c.model, modelVersion);
    EXPECT_EQ(c.layer, dataVersion);
  }
}

// A data store whose vault nobody has opened yet carries no document-model version: at the layer's version it is
// up to date (the vault's first open writes the current model version), at an older layer version its status
// stays unreadable rather than being called up to date.
TEST_F(DataStoreMaintenance, AFreshDataStoreIsUpToDateBeforeItsVaultIsFirstOpened) {
  ASSERT_EQ(S_OK, CreateDataStore(u"Fresh")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSDataStore> fresh = Store(u"Fresh");
  ASSERT_TRUE(fresh);
  ComPtr<IKSDataStore4> status;
  ASSERT_EQ(S_OK, fresh->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&status)));
  const struct {
    LONG layer;
    HRESULT result;
    LONG state;
  } cases[] = {{kLayerDataVersion, S_OK, 3}, {kLayerDataVersion - 1, KSOM_E_CANNOTGETDATAVERSION, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    ASSERT_EQ(S_OK, fresh->PutDataVersion(kKsObjectLayerComponent, c.layer));
    LONG modelVersion = -1, dataVersion = -1, state = -1;
    EXPECT_EQ(c.result, status->GetUpgradeStatus(&modelVersion, &dataVersion, &state));
    EXPECT_EQ(c.state, state);
    EXPECT_EQ(0, modelVersion);
    state = -1;
    EXPECT_EQ(c.result, status->get_UpgradeStatus(&state));
    EXPECT_EQ(c.state, state);
  }
}

// Every installed data store is listed with its upgrade state and flags; a placeholder key is not opened.
// Documents the root holds, locked by alice in two domains, by bob, by an account whose name is a pattern, and one
// not locked: the server counts and unlocks those of an account, or all of them, and a name is matched as written.
TEST_F(DataStoreMaintenance, TheLockedDocumentsOfAVaultAreCountedAndUnlocked) {
  ASSERT_NO_FATAL_FAILURE(CreateBare(u"Locks"));
  const char16_t* const locks[] = {u"DOM\\alice", u"OTHER\\Alice", u"DOM\\bob", u"DOM\\a*", nullptr};
  std::vector<GUID> ids;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, Store(u"Locks").Get())) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root));
    ComPtr<IKSExtendedObject> typedRoot;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typedRoot)));
    GUID classId{};
    ASSERT_EQ(S_OK, typedRoot->GetClassID(&classId, 0, 0));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    for (const char16_t* lock : locks) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << WideToUtf8(KsTestThreadErrorText());
      GUID id{};
      ASSERT_EQ(S_OK, object->GetID(&id));
      ASSERT_EQ(S_OK, root->AddRelationByID(GUID{}, id, kKsDocumentContainmentLink, 1))
          << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSExtendedObject> typed;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed)));
      if (lock) {
        ASSERT_EQ(S_OK, typed->SetAttribute(1, 0, BStr(u"KSDocumentPropertySet._DOCLOCKID").Get(),
                                            VariantValue(lock).Get()))
            << WideToUtf8(KsTestThreadErrorText());
      }
      ids.push_back(id);
    }
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  ComPtr<DKSServer4> server;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_DKSServer4, reinterpret_cast<void**>(&server)));
  auto unlock = [&](const char16_t* user, bool countOnly, LONG* count) {
    return server->UnlockAllDocuments(BStr(u"Locks").Get(), nullptr, user ? BStr(user).Get() : nullptr,
                                      countOnly ? VARIANT_TRUE : VARIANT_FALSE, nullptr, count);
  };
  const struct {
    const char16_t* user;
    LONG count;
  } counted[] = {{nullptr, 4}, {u"alice", 2}, {u"ALICE", 2}, {u"bob", 1}, {u"a*", 1}, {u"*", 0}, {u"al?ce", 0},
                 {u"lice", 0}, {u"carol", 0}};
  for (const auto& c : counted) {
    SCOPED_TRACE(c.user ? WideToUtf8(c.user) : "anyone");
    LONG count = -1;
    EXPECT_EQ(S_OK, unlock(c.user, true, &count)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.count, count);
  }
  // A progress sink that asks to stop: nothing is unlocked.
  AnsweringSink stop(S_FALSE);
  LONG count = -1;
  EXPECT_EQ(S_FALSE, server->UnlockAllDocuments(BStr(u"Locks").Get(), nullptr, BStr(u"alice").Get(), VARIANT_FALSE,
                                                &stop, &count));
  EXPECT_LE(1, stop.calls);
  EXPECT_EQ(S_OK, unlock(u"alice", true, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(S_OK, unlock(u"alice", false, &count)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(2, count);
  EXPECT_EQ(S_OK, unlock(nullptr, true, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(S_OK, unlock(nullptr, false, &count)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(2, count);
  EXPECT_EQ(S_OK, unlock(nullptr, true, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_INVALIDARG, server->UnlockAllDocuments(BStr(u"").Get(), nullptr, nullptr, VARIANT_TRUE, nullptr, &count));
}

// Two large collections held by the vault's context share documents: one is deleted (and so marked), the other
// stays. The clean-up ends the deleted one's memberships in batches and leaves the other's.
TEST_F(DataStoreMaintenance, TheMembershipsOfDeletedLargeCollectionsAreCleanedUpInBatches) {
  ASSERT_NO_FATAL_FAILURE(CreateBare(u"Sets"));
  KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"LargeSelectionThreshold", 3);
  GUID deleted{}, kept{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, Store(u"Sets").Get())) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, section->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
    BStr contextText;
    ASSERT_EQ(S_OK, context->get_ID(&contextText));
    GUID contextId{};
    ASSERT_EQ(S_OK, CLSIDFromString(contextText.Get(), &contextId));
    ComPtr<IKSObject> holder, root;
    ASSERT_EQ(S_OK, section->OpenObject(contextId, &holder)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section->get_RootObject(&root));
    ComPtr<IKSExtendedObject> typedRoot;
    ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typedRoot)));
    GUID classId{};
    ASSERT_EQ(S_OK, typedRoot->GetClassID(&classId, 0, 0));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    auto make = [&](ComPtr<IKSObject>& object) {
      ASSERT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << WideToUtf8(KsTestThreadErrorText());
    };
    ComPtr<IKSObject> collections[2];
    for (auto& collection : collections) {
      ASSERT_NO_FATAL_FAILURE(make(collection));
      GUID id{};
      ASSERT_EQ(S_OK, collection->GetID(&id));
      ASSERT_EQ(S_OK, holder->AddRelationByID(GUID{}, id, kKsSelectionHolderLink, 1))
          << WideToUtf8(KsTestThreadErrorText());
    }
    // Documents 0-4 in the collection to delete, 3-6 in the one that stays.
    for (int i = 0; i < 7; ++i) {
      ComPtr<IKSObject> document;
      ASSERT_NO_FATAL_FAILURE(make(document));
      GUID id{};
      ASSERT_EQ(S_OK, document->GetID(&id));
      ASSERT_EQ(S_OK, root->AddRelationByID(GUID{}, id, kKsDocumentContainmentLink, 1));
      for (int c = 0; c < 2; ++c) {
        if ((c == 0 && i < 5) || (c == 1 && i >= 3)) {
          ASSERT_EQ(S_OK, collections[c]->AddRelationByID(GUID{}, id, kKsSelectionMemberLink, 1))
              << WideToUtf8(KsTestThreadErrorText());
        }
      }
    }
    ASSERT_EQ(S_OK, collections[0]->GetID(&deleted));
    ASSERT_EQ(S_OK, collections[1]->GetID(&kept));
    ASSERT_EQ(S_OK, holder->RemoveChildByID(deleted, kKsSelectionHolderLink)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  auto members = [&](const GUID& id) {
    ComPtr<IKSSection> section;
    ComPtr<IKSObject> collection;
    LONG count = -1;
    EXPECT_EQ(S_OK, OpenSection(section, Store(u"Sets").Get()));
    if (section && SUCCEEDED(section->OpenObject(id, &collection))) {
      collection->GetChildCount(kKsSelectionMemberLink, &count);
    }
    return count;
  };
  ComPtr<DKSServer4> server;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_DKSServer4, reinterpret_cast<void**>(&server)));
  const struct {
    LONG maximum;
    LONG handled;
    LONG left;
  } batches[] = {{2, 2, 3}, {0, 3, 0}, {-1, 0, 0}};
  for (const auto& b : batches) {
    SCOPED_TRACE(b.maximum);
    LONG count = -1;
    ASSERT_EQ(S_OK, server->CleanupDocuments(BStr(u"Sets").Get(), b.maximum, &count))
        << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(b.handled, count);
    EXPECT_EQ(S_OK, server->CountDocumentsToCleanup(BStr(u"Sets").Get(), &count));
    EXPECT_EQ(b.left, count);
  }
  EXPECT_EQ(0, members(deleted));
  EXPECT_EQ(4, members(kept));
}

TEST_F(DataStoreMaintenance, TheStatesOfAllDataStoresAreListed) {
  const GUID model = kKsDocumentModelComponent;
  ASSERT_EQ(S_OK, store_->PutDataVersion(model, 180));
  KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"_Placeholder"), u"X", u"");
  ComPtr<IKSServer5> states;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer5, reinterpret_cast<void**>(&states)));
  VariantValue list;
  ASSERT_EQ(S_OK, states->GetDataStoreStates(list.Ptr())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, list.Type());
  std::vector<std::tuple<std::u16string, LONG, LONG>> rows;
  LONG upper = -1;
  SafeArrayGetUBound(list.Get().parray, 1, &upper);
  for (LONG row = 0; row <= upper; ++row) {
    VARIANT cells[3];
    for (LONG column = 0; column < 3; ++column) {
      LONG index[2] = {row, column};
      VariantInit(&cells[column]);
      ASSERT_EQ(S_OK, SafeArrayGetElement(list.Get().parray, index, &cells[column]));
    }
    rows.emplace_back(std::u16string(cells[0].bstrVal), cells[1].lVal, cells[2].lVal);
    VariantClear(&cells[0]);
  }
  EXPECT_EQ((std::vector<std::tuple<std::u16string, LONG, LONG>>{{u"Main", 3, 0}, {u"_Placeholder", 3, 0}}), rows);
  EXPECT_EQ(E_INVALIDARG, states->GetDataStoreStates(nullptr));
}

// The full-text service settings carry a password: only the configured server manager reads them.
TEST_F(DataStoreMaintenance, OnlyTheManagerReadsTheFullTextServiceSettings) {
  const std::u16string secret = u"s3cret";
  DATA_BLOB in{static_cast<DWORD>(secret.size() * 2), reinterpret_cast<BYTE*>(const_cast<char16_t*>(secret.c_str()))};
  DATA_BLOB out{};
  ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  SetValue(KsDataStoreKeyPath(u"Main"), u"FullTextPassword", REG_BINARY, out.pbData, out.cbData);
  LocalFree(out.pbData);
  ComPtr<IKSExtendedServer> server = server_;
  LONG windowsSearch = -1;
  BStr machine, user, domain, password;
  const auto read = [&] {
    return server->GetFullTextServiceSettings(BStr(u"Main").Get(), &windowsSearch, &machine, &user, &domain,
                                              &password);
  };
  // Accounts of the test: alice is made the server manager, bob is not.
  std::ofstream(root_.path() + "/accounts")
      << KsTestIds("user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\ngroup:alice:{0}:\ngroup:bob:{1}:\n");
  KsTestWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                    u"ComputerName", u"TestBox");
  KsForgetSecuritySettings();
  KsTestWriteString(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML\\KSServerManagerAccount", nullptr,
                    u"alice");
  const auto readAs = [&](uid_t uid) {
    HANDLE token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token));
    EXPECT_TRUE(ImpersonateLoggedOnUser(token));
    CloseHandle(token);
    const HRESULT hr = read();
    RevertToSelf();
    return hr;
  };
  EXPECT_EQ(E_ACCESSDENIED, readAs(kTestBob));
  EXPECT_FALSE(password.Get());
  ASSERT_EQ(S_OK, readAs(kTestAlice)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(secret, password.View());
  EXPECT_EQ(0, windowsSearch);
  EXPECT_EQ(E_INVALIDARG, server->GetFullTextServiceSettings(BStr(u"").Get(), &windowsSearch, &machine, &user,
                                                             &domain, &password));
}

TEST_F(DataStoreMaintenance, TheUserDatabaseObjectIsMadeInProcess) {
  ComPtr<IKSServer8> server;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer8, reinterpret_cast<void**>(&server)));
  ComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, server->CreateUserDatabaseObject(&object));
  EXPECT_TRUE(object);
  EXPECT_EQ(E_POINTER, server->CreateUserDatabaseObject(nullptr));
  RevokeUserDatabase();
  EXPECT_EQ(REGDB_E_CLASSNOTREG, server->CreateUserDatabaseObject(&object));
}

// ---- Who administers the data stores: the server's manager (and the server itself); any other account that
// reaches the server is refused and changes nothing.

class DataStoreAdministrators : public DataStoreMaintenance {
 protected:
  void SetUp() override {
    DataStoreMaintenance::SetUp();
    if (HasFatalFailure()) return;
    // Accounts of the test: alice is made the server manager, bob is not.
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(root_.path()));
    KsTestWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                      u"ComputerName", u"TestBox");
    KsForgetSecuritySettings();
    KsTestWriteString(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML\\KSServerManagerAccount",
                      nullptr, u"alice");
    // The manager's data stores live where the accounts may write, as the server's own folders are its own.
    shared_ = folder_ + u"/shared";
    ASSERT_TRUE(CreateDirectoryW(shared_.c_str(), nullptr));
    ASSERT_EQ(0, chmod(WideToUtf8(shared_).c_str(), 0777));
  }
  HRESULT Create(const std::u16string& name) {
    return server_->CreateDataStore(BStr(name.c_str()).Get(), BStr((shared_ + u"/" + name + u"/streams").c_str()).Get(),
                                    BStr((shared_ + u"/" + name + u"/data").c_str()).Get(), BStr(u"").Get());
  }
  bool Installed(const std::u16string& name) {
    const std::vector<std::u16string> names = InstalledDataStores();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  LONG Sections(const char16_t* name) {
    ComPtr<IKSDataStore2> store;
    LONG count = -1;
    if (SUCCEEDED(Store(name).As(&store))) store->GetSectionCount(&count);
    return count;
  }
  // A string value of the Installed DataStores key ("" when missing).
  static std::u16string InstalledValue(const char16_t* name) {
    const auto value = GetValue(KsInstalledDataStoresPath(), name);
    std::u16string text(reinterpret_cast<const char16_t*>(value.second.data()), value.second.size() / 2);
    return text.substr(0, text.find(u'\0'));
  }
  std::u16string shared_;
};

// Each operation in turn: first the other account is refused (E_ACCESSDENIED, nothing changed), then the manager
// does it. Each operation works on what the ones before it made; the manager's data stores are the manager's.
TEST_F(DataStoreAdministrators, OnlyTheManagerAdministersDataStores) {
  const std::u16string backup = shared_ + u"/backup";
  const std::u16string behaviors = std::u16string(KsGetProductRoot()) + u"\\OML\\DefaultRegisterBehaviors";
  KsTestWriteString(HKEY_LOCAL_MACHINE, behaviors + u"\\0", u"ProgID", u"Some.Behavior");
  ComPtr<IKSServer6> restorer = Restorer();
  ComPtr<IKSServer7> repairer = Repairer();
  // The data stores are opened by the server itself, as a server opens its data stores for any client.
  ComPtr<IKSDataStore> made, target;
  bool listed = false;
  struct Operation {
    const char* name;
    std::function<HRESULT()> call;
    std::function<bool()> done;
  };
  const Operation operations[] = {
      {"create a data store",
       [&] { return Create(u"Made"); },
       [&] { return Installed(u"Made"); }},
      {"create a section", [&] { return made->CreateSection(BStr(u"Second").Get(), 0); },
       [&] { return Sections(u"Made") == 1; }},
      {"prepare for backup",
       [&] {
         KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Made") + u"\\CompoundItemService",
                           u"BackupLocation", backup);
         return made->PrepareForBackup(nullptr);
       },
       [&] { return GetFileAttributesW((backup + u"/DataStore.ini").c_str()) != INVALID_FILE_ATTRIBUTES; }},
      {"import", [&] { return target->Import(made.Get(), 0, nullptr); },
       [&] { return GetValue(KsDataStoreKeyPath(u"Target"), u"UseKSFS").first == REG_DWORD; }},
      // The folder below which a restore puts a data store it registers: the manager's shared one.
      {"default data path", [&] { return server_->put_DefaultDataPath(BStr(shared_.c_str()).Get()); },
       [&] { return InstalledValue(u"DefaultDataPath") == shared_; }},
      {"restore",
       [&] {
         BStr name;
         return restorer->RestoreDataStoreEx(BStr(backup.c_str()).Get(), &name, nullptr);
       },
       [&] { return Installed(u"Copy"); }},
      {"check",
       [&] {
         made.Reset();  // the check wants the database closed in this process
         target.Reset();
         return repairer->RepairDatabase(BStr(u"Made").Get(), 0x4000FFF9, VARIANT_TRUE, VARIANT_TRUE, nullptr);
       },
       [] { return true; }},
      {"unlock documents",
       [&] {
         ComPtr<DKSServer4> unlocker;
         LONG count = 0;
         const HRESULT hr = server_->QueryInterface(IID_DKSServer4, reinterpret_cast<void**>(&unlocker));
         return FAILED(hr) ? hr
                           : unlocker->UnlockAllDocuments(BStr(u"Made").Get(), nullptr, nullptr, VARIANT_FALSE,
                                                          nullptr, &count);
       },
       [] { return true; }},
      {"clean up documents",
       [&] {
         ComPtr<DKSServer4> cleaner;
         LONG count = 0;
         HRESULT hr = server_->QueryInterface(IID_DKSServer4, reinterpret_cast<void**>(&cleaner));
         if (SUCCEEDED(hr)) hr = cleaner->CountDocumentsToCleanup(BStr(u"Made").Get(), &count);
         return FAILED(hr) ? hr : cleaner->CleanupDocuments(BStr(u"Made").Get(), 0, &count);
       },
       [] { return true; }},
      {"list the data stores with their states",
       [&] {
         ComPtr<DKSServer5> lister;
         VARIANT states;
         VariantInit(&states);
         HRESULT hr = server_->QueryInterface(IID_DKSServer5, reinterpret_cast<void**>(&lister));
         if (SUCCEEDED(hr)) hr = lister->ListDataStoreStates(&states);
         listed = states.vt == (VT_ARRAY | VT_VARIANT);
         VariantClear(&states);
         return hr;
       },
       [&] { return listed; }},
      {"default vault", [&] { return server_->put_DefaultDataStore(BStr(u"Made").Get()); },
       [&] { return InstalledValue(u"DefaultDataStore") == u"Made"; }},
      {"shared folder", [&] { return server_->put_SharedFolder(BStr(shared_.c_str()).Get()); },
       [&] { return GetValue(std::u16string(KsGetProductRoot()) + u"\\Server", u"SharedFolder").first == REG_SZ; }},
      {"default behaviours",
       [&] {
         VARIANT none;
         VariantInit(&none);
         return server_->put_DefaultRegisterBehaviors(none);
       },
       [&] { return GetValue(behaviors + u"\\0", u"ProgID").first == 0; }},
      {"delete a data store",
       [&] {
         made.Reset();
         return server_->DeleteDataStore(BStr(u"Made").Get());
       },
       [&] { return !Installed(u"Made"); }},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    if (std::string(operation.name) == "import") {
      // An empty data store of the manager's to import into.
      ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return Create(u"Target"); }))
          << WideToUtf8(KsTestThreadErrorText());
      KsTestWriteDword(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Made"), u"UseKSFS", 1);
    }
    if (std::string(operation.name) == "restore") {
      // The backup restored under another name, as a copy beside the original.
      const std::string ini = ReadAll(backup + u"/DataStore.ini");
      const std::string from = WideToUtf8(shared_ + u"/Made/");
      const std::string to = WideToUtf8(shared_ + u"/Copy/");
      WriteAll(backup + u"/DataStore.ini",
               Replaced(Replaced(Replaced(Replaced(ini, "Name=\"Made\"", "Name=\"Copy\""), "[Made]", "[Copy]"), from,
                                 to),
                        "data/Made.hdb", "data/Copy.hdb"));
      ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
                  return CreateDirectoryW((shared_ + u"/Copy").c_str(), nullptr) ? S_OK : E_FAIL;
                }));
    }
    if (Installed(u"Made") && !made) made = Store(u"Made");
    if (Installed(u"Target") && !target) target = Store(u"Target");
    // A check, an unlocking and a clean-up leave nothing to see on an empty data store.
    const std::string name = operation.name;
    const bool checkOnly = name == "check" || name == "unlock documents" || name == "clean up documents";
    EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, operation.call));
    if (!checkOnly) { EXPECT_FALSE(operation.done()); }
    EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, operation.call)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_TRUE(operation.done());
  }
}

// The engines that this computer lacks are refused to another account before anything else is looked at.
TEST_F(DataStoreAdministrators, OtherAccountsCreateNoServerDataStores) {
  ComPtr<IKSServer17> sql;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&sql)));
  const BStr name(u"Remote"), data((shared_ + u"/Remote").c_str()), none(u"");
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
              return sql->CreateSQLDataStore3(name.Get(), data.Get(), data.Get(), data.Get(), data.Get(), none.Get(),
                                              BStr(u"127.0.0.1").Get(), data.Get(), VARIANT_FALSE);
            }));
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] {
              return sql->CreateOracleDataStore(name.Get(), data.Get(), data.Get(), none.Get(), none.Get(),
                                                none.Get(), none.Get(), VARIANT_TRUE);
            }));
  EXPECT_FALSE(Installed(u"Remote"));
}

// ---- Import of some of the objects: the folders of an import filter file, or a caller's selection.

class DataStoreFilteredImport : public DataStoreMaintenance {
 protected:

  // Main's vault: Kept\Inner\deep.txt, Kept\kept.txt, Left\left.txt below the root.
  void SetUp() override {
    DataStoreMaintenance::SetUp();
    if (HasFatalFailure()) return;
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> classes;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&classes)));
    ComPtr<IKSClass> folderClass, documentClass;
    ASSERT_EQ(S_OK, classes->AddClass(BStr(u"KSFolder"), &folderClass)) << Text();
    ASSERT_EQ(S_OK, classes->AddClass(BStr(u"KSDocument"), &documentClass)) << Text();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    const auto make = [&](IKSClass* cls, IKSObject* parent, const GUID& link, const char16_t* name) {
      cls->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}"));
      ComPtr<IPersistKSObject> persist;
      EXPECT_EQ(S_OK, cls->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
      ComPtr<IUnknown> bound;
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
      ComPtr<IKSObject> clsObject;
      EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&clsObject)));
      GUID classId{};
      EXPECT_EQ(S_OK, clsObject->GetID(&classId));
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object)) << Text();
      EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name))) << Text();
      EXPECT_EQ(S_OK, parent->AddRelation(nullptr, object.Get(), link, 0)) << Text();
      return object;
    };
    ComPtr<IKSObject> kept = make(folderClass.Get(), root.Get(), kKsFolderContainmentLink, u"Kept");
    ComPtr<IKSObject> inner = make(folderClass.Get(), kept.Get(), kKsFolderContainmentLink, u"Inner");
    make(documentClass.Get(), inner.Get(), kKsDocumentContainmentLink, u"deep.txt");
    make(documentClass.Get(), kept.Get(), kKsDocumentContainmentLink, u"kept.txt");
    ComPtr<IKSObject> left = make(folderClass.Get(), root.Get(), kKsFolderContainmentLink, u"Left");
    make(documentClass.Get(), left.Get(), kKsDocumentContainmentLink, u"left.txt");
    ASSERT_EQ(S_OK, section->Commit()) << Text();  // done when the last reference to the section goes
    section.Reset();
    ASSERT_NO_FATAL_FAILURE(CreateBare(u"Target"));
  }

  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

  void UseFilterFile(const std::string& text) {
    const std::u16string file = folder_ + u"/filter.ini";
    WriteAll(file, text);
    KsTestWriteString(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\OML", u"ImportFilterFile",
                      file.c_str());
  }

  // Whether the target's vault holds the object at the path of display names (folders, then a last name that
  // is a folder or a document).
  bool TargetHolds(const std::vector<std::u16string>& path) {
    ComPtr<IKSDataStore> target = Store(u"Target");
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section, target.Get())) << Text();
    if (!section) return false;
    ComPtr<IKSObject> at;
    EXPECT_EQ(S_OK, section->get_RootObject(&at)) << Text();
    for (size_t i = 0; at && i < path.size(); ++i) {
      ComPtr<IKSObject> next;
      if (FAILED(at->FindChildByDisplayName(kKsFolderContainmentLink, BStr(path[i].c_str()).Get(), &next)) || !next) {
        next.Reset();
        if (i + 1 == path.size()) at->FindChildByDisplayName(kKsDocumentContainmentLink, BStr(path[i].c_str()).Get(), &next);
      }
      at = std::move(next);
    }
    section->Abort();
    return static_cast<bool>(at);
  }

};

// The filter file's folders come with all they hold and the way to them; the other folders stay behind.
TEST_F(DataStoreFilteredImport, TheFilterFilesFoldersAreImportedAlone) {
  UseFilterFile("; what the import copies\r\n[Generic]\r\nVault=\r\n[FilterFolders]\r\nKept\\Inner=\r\nKept\r\n");
  ComPtr<IKSDataStore> target = Store(u"Target");
  ASSERT_EQ(S_OK, target->Import(store_.Get(), 0, nullptr)) << Text();
  target.Reset();
  EXPECT_TRUE(TargetHolds({u"Kept", u"Inner", u"deep.txt"}));
  EXPECT_TRUE(TargetHolds({u"Kept", u"kept.txt"}));
  EXPECT_FALSE(TargetHolds({u"Left"}));
  EXPECT_FALSE(TargetHolds({u"Left", u"left.txt"}));
}

// Main gets a second vault "Second" the way older data stores held several (its directory entries and link on
// the data store's root item, written through the engine), holding a folder "Elsewhere".
void AddSecondVault(IKSDataStore* store, GUID* vaultRoot) {
  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, store->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended)));
  ComPtr<IKSDataServer> data;
  ASSERT_EQ(S_OK, extended->get_DataServer(&data));
  KSDataStoreId id{};
  ASSERT_EQ(S_OK, extended->get_DataStoreId(&id));
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, data->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &made));
  ComPtr<IKSTransaction> transaction;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction)));
  ASSERT_EQ(S_OK, transaction->Start());
  ComPtr<IKSServiceProvider> services;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services)));
  ComPtr<IUnknown> service;
  ASSERT_EQ(S_OK, services->GetService(IID_IKSCompoundItemService, &service));
  ComPtr<IKSCompoundItemService> items;
  ASSERT_EQ(S_OK, service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items)));
  GUID rootId = kKsDataStoreRootClass;
  std::memcpy(reinterpret_cast<BYTE*>(&rootId) + 10, id.bytes, 6);
  ComPtr<IKSItem> root;
  ASSERT_EQ(S_OK, items->OpenItem(rootId, &root));
  const KSSectionNumber number{{0, 1}};
  ASSERT_EQ(S_OK, CoCreateGuid(vaultRoot));
  std::memcpy(reinterpret_cast<BYTE*>(vaultRoot) + 8, number.bytes, 2);
  std::memcpy(reinterpret_cast<BYTE*>(vaultRoot) + 10, id.bytes, 6);
  OLECHAR idText[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(*vaultRoot, idText);
  const std::u16string numberText = KsSectionNumberText(number);
  const std::pair<std::u16string, std::u16string> entries[] = {
      {idText, u"Second"}, {u"\x0001Second\x0001", numberText}, {numberText, idText}};
  for (const auto& [property, text] : entries) {
    VariantValue value(text.c_str());
    ASSERT_EQ(S_OK, root->SetAttribute(BStr(property).Get(), 0, 0, nullptr, value.Get()));
  }
  const GUID sectionLink = kKsSectionLink;
  ASSERT_EQ(S_OK, root->AddLink(nullptr, *vaultRoot, sectionLink, 0xFFFF, 0, nullptr, 7));
  ASSERT_EQ(S_OK, transaction->Commit());
}

// Of a source with two vaults, a filter file naming one imports that vault alone: the target gets a root item
// with the source's identifier, one vault under that name (its default) and the source's data versions.
TEST_F(DataStoreFilteredImport, TheFilterFilesVaultIsImportedAlone) {
  GUID vaultRoot{};
  ASSERT_NO_FATAL_FAILURE(AddSecondVault(store_.Get(), &vaultRoot));
  std::u16string secondRoot;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"Second").Get(), nullptr, 0, nullptr, 2, nullptr, &section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> classes;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&classes)));
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, classes->AddClass(BStr(u"KSFolder"), &folderClass)) << Text();
    ASSERT_EQ(S_OK, folderClass->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}"))) << Text();
    ComPtr<IPersistKSObject> persist;
    ASSERT_EQ(S_OK, folderClass->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> classObject;
    ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classObject)));
    GUID classId{};
    ASSERT_EQ(S_OK, classObject->GetID(&classId));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> root, folder;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    secondRoot = ObjectId(root.Get());
    ASSERT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &folder)) << Text();
    ASSERT_EQ(S_OK, folder->PutDisplayName(BStr(u"Elsewhere"))) << Text();
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  UseFilterFile("[Generic]\r\nVault=Second\r\n");
  ComPtr<IKSDataStore> target = Store(u"Target");
  ASSERT_EQ(S_OK, target->Import(store_.Get(), 0, nullptr)) << Text();
  EXPECT_TRUE(TargetHolds({u"Elsewhere"}));
  EXPECT_FALSE(TargetHolds({u"Kept"}));
  EXPECT_FALSE(TargetHolds({u"Left"}));

  ComPtr<IKSExtendedDataStore2> source, imported;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&source)));
  ASSERT_EQ(S_OK, target->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&imported)));
  KSDataStoreId sourceId{}, importedId{};
  ASSERT_EQ(S_OK, source->get_DataStoreId(&sourceId));
  ASSERT_EQ(S_OK, imported->get_DataStoreId(&importedId));
  EXPECT_EQ(0, std::memcmp(sourceId.bytes, importedId.bytes, 6));
  LONG sections = 0, version = 0;
  EXPECT_EQ(S_OK, imported->get_SectionCount(&sections));
  EXPECT_EQ(1, sections);
  EXPECT_EQ(S_OK, target->GetDataVersion(kKsObjectLayerComponent, &version)) << Text();
  EXPECT_EQ(kLayerDataVersion, version);
  BStr vault;
  EXPECT_EQ(S_OK, imported->get_DefaultSection(&vault));
  EXPECT_EQ(u"Second", std::u16string(vault.View()));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section, target.Get())) << Text();
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
  EXPECT_EQ(secondRoot, ObjectId(root.Get()));
  section->Abort();
}

// A filter file that cannot be used refuses the import before anything changes: the target stays empty and
// takes a whole import afterwards.
TEST_F(DataStoreFilteredImport, AnUnusableFilterFileLeavesTheTargetAsItWas) {
  const struct {
    const char* name;
    std::string text;
    HRESULT expected;
  } cases[] = {
      {"line before a section", "Kept\r\n[FilterFolders]\r\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"bad section line", "[FilterFolders\r\nKept\r\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"empty folder name", "[FilterFolders]\r\n=x\r\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"repeated vault", "[Generic]\r\nVault=A\r\nVault=B\r\n[FilterFolders]\r\nKept\r\n",
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"overlong vault", "[Generic]\r\nVault=" + std::string(1025, 'v') + "\r\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"overlong folder list", "[FilterFolders]\r\n" + std::string(8192, 'f') + "\r\n",
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
      {"folder the vault lacks", "[FilterFolders]\r\nKept\r\nKept\\Nowhere\r\n", KSOM_E_OBJECTNOTFOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseFilterFile(c.text);
    ComPtr<IKSDataStore> target = Store(u"Target");
    EXPECT_EQ(c.expected, target->Import(store_.Get(), 0, nullptr));
    EXPECT_FALSE(Text().empty());
  }
  UseFilterFile("[FilterFolders]\r\n");  // no folder: everything
  ComPtr<IKSDataStore> target = Store(u"Target");
  ASSERT_EQ(S_OK, target->Import(store_.Get(), 0, nullptr)) << Text();
  target.Reset();
  EXPECT_TRUE(TargetHolds({u"Left", u"left.txt"}));
  EXPECT_TRUE(TargetHolds({u"Kept", u"Inner", u"deep.txt"}));
}

// A caller's selection (a set of the source vault's items, built in a section of the caller) is imported with the
// folders leading to it; the rest of the vault stays behind.
TEST_F(DataStoreFilteredImport, ASelectionOfObjectsIsImportedWithTheWayToIt) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  ComPtr<IKSObject> root, kept, inner;
  ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
  ASSERT_EQ(S_OK, root->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Kept").Get(), &kept)) << Text();
  ASSERT_EQ(S_OK, kept->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Inner").Get(), &inner)) << Text();
  ComPtr<IKSEngineQuery> all, selection;
  {
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSCompoundItemService> service;
    ASSERT_EQ(S_OK, extended->get_CompoundItemService(&service)) << Text();
    ComPtr<IUnknown> made;
    ASSERT_EQ(S_OK, service->CreateQuery(0, 1, 0, 0, &made));
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&all)));
    ASSERT_EQ(S_OK, all->CreateEmpty(&selection));
    GUID id{};
    ASSERT_EQ(S_OK, inner->GetID(&id));
    ASSERT_EQ(S_OK, selection->Add(&id));
  }
  ComPtr<IKSDataStore> target = Store(u"Target");
  ComPtr<IKSDataStore4> extendedTarget;
  ASSERT_EQ(S_OK, target->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&extendedTarget)));
  EXPECT_EQ(E_INVALIDARG, extendedTarget->ImportEx(store_.Get(), section.Get(), nullptr, 0, nullptr));
  ASSERT_EQ(S_OK, extendedTarget->ImportEx(store_.Get(), section.Get(), selection.Get(), 0, nullptr)) << Text();
  EXPECT_EQ(S_OK, section->Abort());
  extendedTarget.Reset();
  target.Reset();
  EXPECT_TRUE(TargetHolds({u"Kept", u"Inner", u"deep.txt"}));
  EXPECT_FALSE(TargetHolds({u"Kept", u"kept.txt"}));
  EXPECT_FALSE(TargetHolds({u"Left"}));
}

// A check asked for its status hands back the vault's counters from before and after: the consistency check's
// six counts and the documents of the vault.
TEST_F(DataStoreFilteredImport, ACheckHandsBackTheVaultsCountersBeforeAndAfter) {
  {
    ComPtr<IKSDataStore> target = Store(u"Target");  // a copy of Main that no test object holds open
    ASSERT_EQ(S_OK, target->Import(store_.Get(), 0, nullptr)) << Text();
  }
  ComPtr<IKSServer15> repair;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer15, reinterpret_cast<void**>(&repair)));
  EXPECT_EQ(E_POINTER, repair->RepairDatabaseEx(BStr(u"Target").Get(), 0x4000FFF9, VARIANT_TRUE, VARIANT_TRUE, nullptr,
                                                nullptr));
  VariantValue status;
  ASSERT_EQ(S_OK, repair->RepairDatabaseEx(BStr(u"Target").Get(), 0x4000FFF9, VARIANT_TRUE, VARIANT_TRUE, nullptr,
                                           status.Ptr()))
      << Text();
  ASSERT_EQ(VT_ARRAY | VT_I4, status.Get().vt);
  SAFEARRAY* array = status.Get().parray;
  ASSERT_EQ(2u, SafeArrayGetDim(array));
  const auto at = [&](LONG row, LONG column) {
    LONG index[2] = {row, column}, value = -1;
    EXPECT_EQ(S_OK, SafeArrayGetElement(array, index, &value));
    return value;
  };
  // The fixture's documents carry no "_ISFOLDER": the check reports the three contained in folders (output 6).
  const LONG expected[8] = {0, 0, 0, 0, 0, 3, 3, 3};  // and each document holds its version
  for (LONG row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    for (LONG column = 0; column < 8; ++column) EXPECT_EQ(expected[column], at(row, column)) << column;
  }
  EXPECT_EQ(E_INVALIDARG, repair->RepairDatabaseEx(BStr(u"").Get(), 0, VARIANT_TRUE, VARIANT_TRUE, nullptr,
                                                   status.Ptr()));
}
