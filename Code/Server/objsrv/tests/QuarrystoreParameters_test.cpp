// The embedded engine's parameter objects over the registry of a temporary state root: the values of a new data
// store, every property round-tripped through the object and seen in its registry value, the computed paths
// (data, local data, backup, full-text locations), the limits of the writers, and the errors of missing keys.
#include "CKSQuarrystoreEngineParameters.h"
#include "CKSQuarrystoreParameters.h"
#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <objsrv/KsomErrors.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

namespace {

class QuarrystoreParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    CKSError error;
    ASSERT_EQ(S_OK, KsRegisterNewDataStore(error, u"P", u"R:\\Streams"));
    ASSERT_EQ(S_OK, KsWriteEmbeddedEngineValues(error, u"P", u"qs5.dll", u"D:\\Data", u""));
    made_.Attach(new CKSQuarrystoreParameters(u"P", u"Quarrystore 5"));
    ASSERT_EQ(S_OK, made_->QueryInterface(IID_IKSGenericParameters4, reinterpret_cast<void**>(&generic_)));
    ASSERT_EQ(S_OK, made_->QueryInterface(IID_IKSQuarrystoreParameters, reinterpret_cast<void**>(&quarry_)));
    ASSERT_EQ(S_OK, made_->QueryInterface(IID_IInternalKSQuarrystoreParameters2, reinterpret_cast<void**>(&internal_)));
  }

  static std::u16string Path(const char16_t* below) {
    return KsDataStoreKeyPath(u"P") + (*below ? u"\\" + std::u16string(below) : u"");
  }
  // The value as the registry holds it: its type and, for REG_DWORD, its data; REG_NONE when missing.
  static DWORD ValueType(const std::u16string& path, const char16_t* name, DWORD* data = nullptr,
                         std::u16string* text = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return REG_NONE;
    char16_t buffer[600] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
      type = REG_NONE;
    }
    RegCloseKey(key);
    if (data && type == REG_DWORD) *data = *reinterpret_cast<DWORD*>(buffer);
    if (text && type == REG_SZ) *text = buffer;
    return type;
  }
  static void DeleteValue(const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
  static std::u16string Read(HRESULT (IKSGenericParameters4::*get)(BSTR*), IKSGenericParameters4* object) {
    BStr text;
    EXPECT_EQ(S_OK, (object->*get)(&text)) << WideToUtf8(KsTestThreadErrorText());
    return text.Get() ? std::u16string(text.View()) : u"<null>";
  }
  std::u16string Read(HRESULT (IKSGenericParameters4::*get)(BSTR*)) { return Read(get, generic_.Get()); }

  CvTempStateRoot root_;
  ComPtr<CKSQuarrystoreParameters> made_;
  ComPtr<IKSGenericParameters4> generic_;
  ComPtr<IKSQuarrystoreParameters> quarry_;
  ComPtr<IInternalKSQuarrystoreParameters2> internal_;
};

TEST_F(QuarrystoreParameters, ANewDataStoreReportsItsCreationValuesOnEveryFace) {
  LONG number = 0;
  const struct Case {
    const char* what;
    HRESULT (IKSGenericParameters4::*get)(LONG*);
    LONG expected;
  } cases[] = {
      {"MaximumCacheSize", &IKSGenericParameters4::get_MaximumCacheSize, 750},
      {"RelativeCacheSize", &IKSGenericParameters4::get_RelativeCacheSize, 70},
      {"DetachRetention", &IKSGenericParameters4::get_DetachRetention, 5},
      {"ExtendedMemory_Blocks", &IKSGenericParameters4::get_ExtendedMemory_Blocks, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, (generic_.Get()->*c.get)(&number));
    EXPECT_EQ(c.expected, number);
  }
  ASSERT_EQ(S_OK, quarry_->get_MaximumLogSize(&number));
  EXPECT_EQ(8, number);
  ASSERT_EQ(S_OK, quarry_->get_MinimumSnapshotInterval(&number));
  EXPECT_EQ(240, number);
  ASSERT_EQ(S_OK, quarry_->get_MaximumCacheSize(&number));
  EXPECT_EQ(750, number);
  ASSERT_EQ(S_OK, internal_->get_AllowSnapshot(&number));
  EXPECT_EQ(1, number);
  ASSERT_EQ(S_OK, internal_->get_CreateSnapshotForExistingLog(&number));
  EXPECT_EQ(0, number);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, generic_->get_Quarrycache(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  ASSERT_EQ(S_OK, generic_->get_TraceOn(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);

  EXPECT_EQ(u"P", Read(&IKSGenericParameters4::get_DataStoreName));
  EXPECT_EQ(u"Quarrystore 5", Read(&IKSGenericParameters4::get_EngineName));
  EXPECT_EQ(u"R:\\Streams", Read(&IKSGenericParameters4::get_RootPath));
  EXPECT_EQ(u"D:\\Data", Read(&IKSGenericParameters4::get_DataPath));
  EXPECT_EQ(u"D:\\Data", Read(&IKSGenericParameters4::get_LocalDataPath));
  EXPECT_EQ(u"D:\\Data\\Backup", Read(&IKSGenericParameters4::get_BackupLocation));
  BStr path;
  ASSERT_EQ(S_OK, quarry_->get_DataPath(&path));
  EXPECT_EQ(u"D:\\Data", std::u16string(path.View()));
  BStr other;
  ASSERT_EQ(S_OK, internal_->get_DataPath(&other));
  EXPECT_EQ(u"D:\\Data", std::u16string(other.View()));
}

TEST_F(QuarrystoreParameters, NumbersAndFlagsRoundTripAsDwordsInTheirKeys) {
  const struct Case {
    const char* what;
    HRESULT (IKSGenericParameters4::*get)(LONG*);
    HRESULT (IKSGenericParameters4::*put)(LONG);
    const char16_t* key;
    const char16_t* value;
  } numbers[] = {
      {"cache", &IKSGenericParameters4::get_MaximumCacheSize, &IKSGenericParameters4::put_MaximumCacheSize,
       u"CompoundItemService", u"MaximumCacheSize"},
      {"detach", &IKSGenericParameters4::get_DetachRetention, &IKSGenericParameters4::put_DetachRetention,
       u"CompoundItemService", u"DetachRetention"},
      {"relative", &IKSGenericParameters4::get_RelativeCacheSize, &IKSGenericParameters4::put_RelativeCacheSize,
       u"CompoundItemService", u"RelativeCacheSize"},
      {"blocks", &IKSGenericParameters4::get_ExtendedMemory_Blocks, &IKSGenericParameters4::put_ExtendedMemory_Blocks,
       u"CompoundItemService", u"ExtendedMemory_Blocks"},
      {"block size", &IKSGenericParameters4::get_ExtendedMemory_BlockSize,
       &IKSGenericParameters4::put_ExtendedMemory_BlockSize, u"CompoundItemService", u"ExtendedMemory_BlockSize"},
      {"enable cache", &IKSGenericParameters4::get_ExtendedMemory_EnableCache,
       &IKSGenericParameters4::put_ExtendedMemory_EnableCache, u"CompoundItemService", u"ExtendedMemory_EnableCache"},
      {"auto memory", &IKSGenericParameters4::get_RepairImportAutoMemory,
       &IKSGenericParameters4::put_RepairImportAutoMemory, u"CompoundItemService", u"RepairImportAutoMemory"},
  };
  for (const Case& c : numbers) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, (generic_.Get()->*c.put)(42)) << WideToUtf8(KsTestThreadErrorText());
    LONG read = 0;
    ASSERT_EQ(S_OK, (generic_.Get()->*c.get)(&read));
    EXPECT_EQ(42, read);
    DWORD stored = 0;
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), ValueType(Path(c.key), c.value, &stored));
    EXPECT_EQ(42u, stored);
  }

  const struct Flag {
    const char* what;
    HRESULT (IKSGenericParameters4::*get)(VARIANT_BOOL*);
    HRESULT (IKSGenericParameters4::*put)(VARIANT_BOOL);
    const char16_t* key;
    const char16_t* value;
  } flags[] = {
      {"trace", &IKSGenericParameters4::get_TraceOn, &IKSGenericParameters4::put_TraceOn, u"CompoundItemService",
       u"TraceOn"},
      {"search", &IKSGenericParameters4::get_UseWindowsSearch, &IKSGenericParameters4::put_UseWindowsSearch, u"",
       u"UseWindowsSearch"},
      {"cache", &IKSGenericParameters4::get_Quarrycache, &IKSGenericParameters4::put_Quarrycache,
       u"CompoundItemService", u"Quarrycache"},
  };
  for (const Flag& c : flags) {
    SCOPED_TRACE(c.what);
    for (VARIANT_BOOL on : {VARIANT_TRUE, VARIANT_FALSE}) {
      ASSERT_EQ(S_OK, (generic_.Get()->*c.put)(on));
      VARIANT_BOOL read = 7;
      ASSERT_EQ(S_OK, (generic_.Get()->*c.get)(&read));
      EXPECT_EQ(on, read);
      DWORD stored = 9;
      EXPECT_EQ(static_cast<DWORD>(REG_DWORD), ValueType(Path(c.key), c.value, &stored));
      EXPECT_EQ(on ? 1u : 0u, stored);  // a flag is stored as 1 or 0, never as the -1 of VARIANT_TRUE
    }
  }

  // Flags written by others are read as nonzero = on.
  for (const char16_t* value : {u"EnableFullTextSearch", u"EnableAudit"}) {
    SCOPED_TRACE(WideToUtf8(value));
    VARIANT_BOOL read = 7;
    auto get = value[6] == u'F' ? &IKSGenericParameters4::get_EnableFullTextSearch : &IKSGenericParameters4::get_EnableAudit;
    ASSERT_EQ(S_OK, (generic_.Get()->*get)(&read));
    EXPECT_EQ(VARIANT_FALSE, read);
    KsTestWriteDword(HKEY_LOCAL_MACHINE, Path(u""), value, 2);
    ASSERT_EQ(S_OK, (generic_.Get()->*get)(&read));
    EXPECT_EQ(VARIANT_TRUE, read);
  }

  // The snapshot settings: any nonzero write is stored as 1.
  ASSERT_EQ(S_OK, internal_->put_AllowSnapshot(0));
  LONG read = 5;
  ASSERT_EQ(S_OK, internal_->get_AllowSnapshot(&read));
  EXPECT_EQ(0, read);
  ASSERT_EQ(S_OK, internal_->put_CreateSnapshotForExistingLog(17));
  DWORD stored = 0;
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), ValueType(Path(u"CompoundItemService"), u"CreateSnapshotForExistingLog", &stored));
  EXPECT_EQ(1u, stored);
  ASSERT_EQ(S_OK, quarry_->put_MaximumLogSize(16));
  ASSERT_EQ(S_OK, quarry_->get_MaximumLogSize(&read));
  EXPECT_EQ(16, read);
}

TEST_F(QuarrystoreParameters, TextsRoundTripUpToTheirLimit) {
  const struct Case {
    const char* what;
    HRESULT (IKSGenericParameters4::*get)(BSTR*);
    HRESULT (IKSGenericParameters4::*put)(BSTR);
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {"backup", &IKSGenericParameters4::get_BackupLocation, &IKSGenericParameters4::put_BackupLocation,
       u"CompoundItemService", u"BackupLocation"},
      {"trace", &IKSGenericParameters4::get_TraceName, &IKSGenericParameters4::put_TraceName, u"CompoundItemService",
       u"TraceName"},
      {"catalog", &IKSGenericParameters4::get_FullTextCatLocation, &IKSGenericParameters4::put_FullTextCatLocation,
       u"", u"FullTextCatLocation"},
      {"index", &IKSGenericParameters4::get_FTIRootPath, &IKSGenericParameters4::put_FTIRootPath, u"StreamService",
       u"FTIRootPath"},
      {"audit", &IKSGenericParameters4::get_AuditConnectionString,
       &IKSGenericParameters4::put_AuditConnectionString, u"", u"AuditConnectionString"},
      {"table", &IKSGenericParameters4::get_AuditTableName, &IKSGenericParameters4::put_AuditTableName, u"",
       u"AuditTableName"},
      {"notify", &IKSGenericParameters4::get_NotificationsConnectionString,
       &IKSGenericParameters4::put_NotificationsConnectionString, u"", u"NotificationsConnectionString"},
  };
  const std::u16string longest(260, u'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, (generic_.Get()->*c.put)(BStr(u"E:\\Some where").Get())) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(u"E:\\Some where", Read(c.get));
    std::u16string stored;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), ValueType(Path(c.key), c.value, nullptr, &stored));
    EXPECT_EQ(u"E:\\Some where", stored);

    ASSERT_EQ(S_OK, (generic_.Get()->*c.put)(BStr(longest.c_str()).Get()));
    EXPECT_EQ(longest, Read(c.get));  // what was stored reads back whole
    EXPECT_EQ(E_INVALIDARG, (generic_.Get()->*c.put)(BStr((longest + u"y").c_str()).Get()));
    EXPECT_EQ(longest, Read(c.get));

    ASSERT_EQ(S_OK, (generic_.Get()->*c.put)(nullptr));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), ValueType(Path(c.key), c.value, nullptr, &stored));
    EXPECT_EQ(u"", stored);
  }

  // Read-only texts of the full-text service.
  KsTestWriteString(HKEY_LOCAL_MACHINE, Path(u""), u"FullTextMachine", u"IDX1");
  EXPECT_EQ(u"IDX1", Read(&IKSGenericParameters4::get_FullTextMachine));
  EXPECT_EQ(u"", Read(&IKSGenericParameters4::get_FullTextUserName));
  EXPECT_EQ(u"", Read(&IKSGenericParameters4::get_FullTextUserDomain));

  // Clearing deletes the values; values already missing are no error.
  ASSERT_EQ(S_OK, generic_->ClearAuditSettings());
  EXPECT_EQ(static_cast<DWORD>(REG_NONE), ValueType(Path(u""), u"AuditConnectionString"));
  EXPECT_EQ(static_cast<DWORD>(REG_NONE), ValueType(Path(u""), u"AuditTableName"));
  EXPECT_EQ(S_OK, generic_->ClearAuditSettings());
  ASSERT_EQ(S_OK, generic_->ResetFullTextLocations());
  EXPECT_EQ(static_cast<DWORD>(REG_NONE), ValueType(Path(u""), u"FullTextCatLocation"));
  EXPECT_EQ(static_cast<DWORD>(REG_NONE), ValueType(Path(u"StreamService"), u"FTIRootPath"));
  EXPECT_EQ(S_OK, generic_->ResetFullTextLocations());
}

TEST_F(QuarrystoreParameters, RelativeCacheSizeStaysWithinItsBounds) {
  const struct Case {
    LONG size;
    HRESULT expected;
  } cases[] = {{14, E_INVALIDARG}, {15, S_OK}, {100, S_OK}, {101, E_INVALIDARG}, {-1, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(S_OK, generic_->put_RelativeCacheSize(50));
    EXPECT_EQ(c.expected, generic_->put_RelativeCacheSize(c.size));
    LONG read = 0;
    ASSERT_EQ(S_OK, generic_->get_RelativeCacheSize(&read));
    EXPECT_EQ(c.expected == S_OK ? c.size : 50, read);
  }
}

TEST_F(QuarrystoreParameters, DataLocalAndBackupPathsFollowTheDatabaseFile) {
  const struct Case {
    const char16_t* database;
    const char16_t* localDataPath;  // null: missing
    const char16_t* dataPath;
    const char16_t* local;
    const char16_t* backup;
  } cases[] = {
      {u"D:\\Data\\V1.hdb", nullptr, u"D:\\Data", u"D:\\Data", u"D:\\Data\\Backup"},
      {u"C:\\V1.hdb", nullptr, u"C:\\V1.hdb", u"C:\\V1.hdb", u"C:\\V1.hdb\\Backup"},
      {u"V1.hdb", u"", u"V1.hdb", u"V1.hdb", u"V1.hdb\\Backup"},
      {u"D:\\A\\B\\V1.hdb", u"L:\\Local", u"D:\\A\\B", u"L:\\Local", u"L:\\Local\\Backup"},
      {u"", nullptr, u"", u"", u"\\Backup"},
      // A store registered with "/" or with both separators (a Linux folder, the file joined with "\\").
      {u"/srv/s/data/V1.hdb", nullptr, u"/srv/s/data", u"/srv/s/data", u"/srv/s/data\\Backup"},
      {u"/srv/s/data\\V1.hdb", nullptr, u"/srv/s/data", u"/srv/s/data", u"/srv/s/data\\Backup"},
  };
  const std::u16string service = Path(u"CompoundItemService");
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.database));
    KsTestWriteString(HKEY_LOCAL_MACHINE, service, u"Databasename", c.database);
    DeleteValue(service.c_str(), u"LocalDataPath");
    if (c.localDataPath) KsTestWriteString(HKEY_LOCAL_MACHINE, service, u"LocalDataPath", c.localDataPath);
    EXPECT_EQ(c.dataPath, Read(&IKSGenericParameters4::get_DataPath));
    EXPECT_EQ(c.local, Read(&IKSGenericParameters4::get_LocalDataPath));
    EXPECT_EQ(c.backup, Read(&IKSGenericParameters4::get_BackupLocation));
  }
}

TEST_F(QuarrystoreParameters, FullTextLocationsFollowTheContainersChoice) {
  const std::u16string container = KsInstalledDataStoresPath();
  KsTestWriteString(HKEY_LOCAL_MACHINE, Path(u"CompoundItemService"), u"LocalDataPath", u"L:\\Local\\");
  const struct Case {
    const char* what;
    int inLocal;  // -1: missing, -2: a text
    const char16_t* rootPath;
    HRESULT expected;
    const char16_t* catalog;
    const char16_t* index;
  } cases[] = {
      {"missing", -1, u"R:\\Streams", S_OK, u"R:\\Streams", u"R:\\Streams\\fti"},
      {"root ends in a backslash", -1, u"R:\\Streams\\", S_OK, u"R:\\Streams\\", u"R:\\Streams\\fti"},
      {"local", 1, u"R:\\Streams", S_OK, u"L:\\Local\\", u"L:\\Local\\fti"},
      {"root", 0, u"R:\\Streams", S_OK, u"R:\\Streams", u"R:\\Streams\\fti"},
      {"not a number", -2, u"R:\\Streams", KSOM_E_CANNOT_READ_KEY, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteValue(container.c_str(), u"FullTextInLocalDataPath");
    if (c.inLocal >= 0) KsTestWriteDword(HKEY_LOCAL_MACHINE, container, u"FullTextInLocalDataPath", c.inLocal);
    if (c.inLocal == -2) KsTestWriteString(HKEY_LOCAL_MACHINE, container, u"FullTextInLocalDataPath", u"1");
    KsTestWriteString(HKEY_LOCAL_MACHINE, Path(u"StreamService"), u"RootPath", c.rootPath);
    BStr catalog;
    BStr index;
    EXPECT_EQ(c.expected, generic_->get_FullTextCatLocation(&catalog));
    EXPECT_EQ(c.expected, generic_->get_FTIRootPath(&index));
    if (c.expected != S_OK) {
      EXPECT_NE(std::string::npos, WideToUtf8(KsTestThreadErrorText()).find("FullTextInLocalDataPath"));
      EXPECT_FALSE(catalog.Get());
      continue;
    }
    EXPECT_EQ(c.catalog, std::u16string(catalog.View()));
    EXPECT_EQ(c.index, std::u16string(index.View()));
  }
  // A location of its own wins over the container's choice.
  DeleteValue(container.c_str(), u"FullTextInLocalDataPath");
  ASSERT_EQ(S_OK, generic_->put_FullTextCatLocation(BStr(u"C:\\Cat").Get()));
  ASSERT_EQ(S_OK, generic_->put_FTIRootPath(BStr(u"C:\\Fti").Get()));
  EXPECT_EQ(u"C:\\Cat", Read(&IKSGenericParameters4::get_FullTextCatLocation));
  EXPECT_EQ(u"C:\\Fti", Read(&IKSGenericParameters4::get_FTIRootPath));
}

TEST_F(QuarrystoreParameters, NullOutPointersAndMissingKeysFail) {
  EXPECT_EQ(E_INVALIDARG, generic_->get_MaximumCacheSize(nullptr));
  EXPECT_EQ(E_INVALIDARG, generic_->get_TraceOn(nullptr));
  EXPECT_EQ(E_INVALIDARG, generic_->get_EngineName(nullptr));
  EXPECT_EQ(E_INVALIDARG, internal_->get_AllowSnapshot(nullptr));
  EXPECT_EQ(E_POINTER, generic_->get_TraceName(nullptr));
  EXPECT_EQ(E_POINTER, generic_->get_DataPath(nullptr));
  EXPECT_EQ(E_POINTER, generic_->get_Quarrycache(nullptr));
  EXPECT_EQ(E_POINTER, generic_->get_EnableAudit(nullptr));

  // Reads of a data store without a key fail naming the key; writes make the data store's and service's keys.
  ComPtr<CKSQuarrystoreParameters> gone;
  gone.Attach(new CKSQuarrystoreParameters(u"Gone", u"Quarrystore 5"));
  BStr text;
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, gone->get_TraceName(&text));
  EXPECT_NE(std::string::npos, WideToUtf8(KsTestThreadErrorText()).find("Gone\\CompoundItemService"));
  EXPECT_FALSE(text.Get());
  LONG number = 0;
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, gone->get_MaximumCacheSize(&number));
  ASSERT_EQ(S_OK, gone->put_MaximumCacheSize(3));
  ASSERT_EQ(S_OK, gone->get_MaximumCacheSize(&number));
  EXPECT_EQ(3, number);

  // The container key itself is never made.
  ASSERT_EQ(S_OK, KsDeleteRegistryTree(KsInstalledDataStoresPath()));
  EXPECT_EQ(KSOM_E_CANNOT_WRITE_KEY, generic_->put_TraceName(BStr(u"t").Get()));
  EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsInstalledDataStoresPath()));
}

TEST_F(QuarrystoreParameters, TheEngineObjectWorksInTheContainerKeyAndAnswersOnlyItsFace) {
  ComPtr<CKSQuarrystoreEngineParameters> made;
  made.Attach(new CKSQuarrystoreEngineParameters(u"qs5.dll"));
  ComPtr<IKSQuarrystoreEngineParameters> engine;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSQuarrystoreEngineParameters, reinterpret_cast<void**>(&engine)));
  ComPtr<IKSGenericParameters> generic;
  EXPECT_EQ(E_NOINTERFACE, made->QueryInterface(IID_IKSGenericParameters, reinterpret_cast<void**>(&generic)));
  BStr text;
  ASSERT_EQ(S_OK, engine->get_EngineName(&text));
  EXPECT_EQ(u"qs5.dll", std::u16string(text.View()));
  ASSERT_EQ(S_OK, engine->get_EventFileName(&text));
  EXPECT_EQ(u"", std::u16string(text.View()));
  ASSERT_EQ(S_OK, engine->put_EventFileName(BStr(u"E:\\events.log").Get()));
  std::u16string stored;
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), ValueType(KsInstalledDataStoresPath(), u"EventFileName", nullptr, &stored));
  EXPECT_EQ(u"E:\\events.log", stored);
  ASSERT_EQ(S_OK, engine->get_EventFileName(&text));
  EXPECT_EQ(u"E:\\events.log", std::u16string(text.View()));
}

}  // namespace
