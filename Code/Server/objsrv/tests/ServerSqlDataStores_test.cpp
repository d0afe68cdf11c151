// Data stores on a database server through the server: created on the tests' private PostgreSQL server with the
// values they leave in the registry, the refusals that register nothing, a section opened on such a store, and the
// parameter objects the server hands out for the database server back ends.
#include "SectionTestSupport.h"
#include "SqlDataStoreTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Registry/Registry.h>

#include <filesystem>
#include <functional>

namespace {

class ServerSqlDataStores : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer12, reinterpret_cast<void**>(&creator_)));
    server_name_ = KsTestPgServerName();
  }

  // A data store name no other test of the program uses (its database is made under that name).
  static std::u16string NewName(const char16_t* stem) {
    static int made = 0;
    return stem + Utf8ToWide("_" + std::to_string(getpid()) + "_" + std::to_string(++made));
  }
  // An account and the store's database on the server, the engine's account set through the parameters.
  void PrepareServerFor(const std::u16string& name) {
    const std::string account = KsTestPgMakeAccount("first");
    KsTestPgMakeDatabase(name, account);
    ASSERT_EQ(S_OK, KsTestPgSetEngineAccount(creator_.Get(), account, u"first", u"second"))
        << WideToUtf8(KsTestThreadErrorText());
  }
  HRESULT Create3(const std::u16string& name, const char16_t* trace, const char16_t* local,
                  VARIANT_BOOL exists, const std::u16string& dataPath = u"D:\\Data") {
    return creator_->CreateSQLDataStore3(BStr(name).Get(), BStr(folder_ + u"/" + name).Get(), BStr(dataPath).Get(),
                                         BStr(u"I:\\Index").Get(), BStr(u"").Get(), BStr(trace).Get(),
                                         BStr(server_name_).Get(), BStr(local).Get(), exists);
  }
  static std::u16string Service(const std::u16string& name) {
    return KsDataStoreKeyPath(name) + u"\\CompoundItemService";
  }
  // The value as text ("<dword> n" for numbers, "<none>" when missing).
  static std::u16string ValueText(const std::u16string& name, const char16_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Service(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return u"<no key>";
    }
    char16_t data[600] = {};
    DWORD type = REG_NONE, size = sizeof data;
    std::u16string text = u"<none>";
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
      text = type == REG_DWORD ? u"<dword> " + Utf8ToWide(std::to_string(*reinterpret_cast<DWORD*>(data)))
                               : std::u16string(data);
    }
    RegCloseKey(key);
    return text;
  }

  ComPtr<IKSServer12> creator_;
  std::u16string server_name_;
};

TEST_F(ServerSqlDataStores, ACreatedStoreKeepsTheServerKindsValues) {
  const struct Case {
    const char* what;
    const char16_t* trace;
    const char16_t* local;
    bool viaSecond;  // CreateSQLDataStore2 rather than 3 with the database existing
    const char16_t* traceName;
    const char16_t* localData;
    const char16_t* notCreated;
  } cases[] = {
      {"trace folder", u"T:\\Trace", u"", false, u"T:\\Trace\\%.trc", u"<none>", u"<dword> 0"},
      {"trace folder with its backslash", u"T:\\Trace\\", u"C:\\Local", false, u"T:\\Trace\\%.trc", u"C:\\Local",
       u"<dword> 0"},
      {"local path equal to the data path", u"", u"d:\\DATA", false, u"<none>", u"<none>", u"<dword> 0"},
      {"database made by the engine", u"", u"", true, u"<none>", u"<none>", u"<dword> 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = NewName(u"Docs");
    ASSERT_NO_FATAL_FAILURE(PrepareServerFor(name));
    const HRESULT hr =
        c.viaSecond
            ? creator_->CreateSQLDataStore2(BStr(name).Get(), BStr(folder_ + u"/" + name).Get(),
                                            BStr(u"D:\\Data").Get(), BStr(u"I:\\Index").Get(), BStr(u"").Get(),
                                            BStr(c.trace).Get(), BStr(server_name_).Get(), BStr(c.local).Get())
            : Create3(name, c.trace, c.local, VARIANT_TRUE);
    ASSERT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
    std::u16string traceName = c.traceName;
    if (const size_t mark = traceName.find(u'%'); mark != std::u16string::npos) traceName.replace(mark, 1, name);
    EXPECT_EQ(traceName, ValueText(name, u"TraceName"));
    EXPECT_EQ(c.localData, ValueText(name, u"LocalDataPath"));
    EXPECT_EQ(c.notCreated, ValueText(name, u"DatabaseNotCreated"));
    EXPECT_EQ(u"qs5sql.dll", ValueText(name, u"DllName"));
    EXPECT_EQ(name, ValueText(name, u"Datastorename"));
    EXPECT_EQ(name, ValueText(name, u"Schemaname"));
    EXPECT_EQ(u"D:\\Data", ValueText(name, u"DataPath"));
    EXPECT_EQ(u"I:\\Index", ValueText(name, u"IndexPath"));
    EXPECT_EQ(u"<none>", ValueText(name, u"LogPath"));
    EXPECT_EQ(server_name_, ValueText(name, u"Servername"));
  }
}

TEST_F(ServerSqlDataStores, RefusedCreationsLeaveNothingRegistered) {
  const std::u16string name = NewName(u"Refused");
  ASSERT_NO_FATAL_FAILURE(PrepareServerFor(name));
  const std::u16string tooLong(261, u'p');
  const struct Case {
    const char* what;
    std::function<HRESULT()> create;
    HRESULT expected;
  } cases[] = {
      {"no data path",
       [&] {
         return creator_->CreateSQLDataStore(BStr(name).Get(), BStr(folder_).Get(), nullptr, nullptr, nullptr,
                                             nullptr, BStr(server_name_).Get());
       },
       E_INVALIDARG},
      {"empty data path", [&] { return Create3(name, u"", u"", VARIANT_TRUE, u""); }, E_INVALIDARG},
      {"data path too long", [&] { return Create3(name, u"", u"", VARIANT_TRUE, tooLong); }, E_INVALIDARG},
      {"trace name too long", [&] { return Create3(name, tooLong.substr(0, 250).c_str(), u"", VARIANT_TRUE); },
       E_INVALIDARG},
      // No Oracle back end exists here.
      {"Oracle kind",
       [&] {
         ComPtr<IKSServer2> oracle;
         outer_.QueryInterface(IID_IKSServer2, reinterpret_cast<void**>(&oracle));
         return oracle->CreateOracleDataStore(BStr(name).Get(), BStr(folder_).Get(), BStr(u"D:\\Data").Get(),
                                              nullptr, nullptr, nullptr, nullptr, VARIANT_FALSE);
       },
       KSOM_E_ENGINENOTAVAILABLE},
      // The engine refuses a schema name off its pattern; the registration goes again.
      {"name the server cannot take",
       [&] {
         return creator_->CreateSQLDataStore3(BStr(u"Two words").Get(), BStr(folder_).Get(), BStr(u"D:\\D").Get(),
                                              nullptr, nullptr, nullptr, BStr(server_name_).Get(), nullptr,
                                              VARIANT_TRUE);
       },
       E_INVALIDARG},
      {"unknown server",
       [&] {
         return creator_->CreateSQLDataStore3(BStr(name).Get(), BStr(folder_).Get(), BStr(u"D:\\D").Get(), nullptr,
                                              nullptr, nullptr, BStr(folder_ + u"/no-server").Get(), nullptr,
                                              VARIANT_TRUE);
       },
       S_OK /* any failure */},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HRESULT hr = c.create();
    if (c.expected == S_OK) {
      EXPECT_TRUE(FAILED(hr));
    } else {
      EXPECT_EQ(c.expected, hr) << WideToUtf8(KsTestThreadErrorText());
    }
    EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(name)));
    EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Two words")));
  }
  // A taken name: the existing data store keeps its values.
  EXPECT_EQ(KSOM_E_DATASTOREEXISTS, Create3(u"Main", u"", u"", VARIANT_TRUE));
  EXPECT_EQ(u"qs5.dll", ValueText(u"Main", u"DllName"));
}

// The end of the way an administrator goes: the account set through the engine parameters, the store created on
// the server, a section opened on it and an object committed there that a new section reads back.
TEST_F(ServerSqlDataStores, ASectionOpensOnAStoreCreatedOnTheServer) {
  const std::u16string name = NewName(u"Served");
  ASSERT_EQ(S_OK, KsTestPgCreateDataStore(creator_.Get(), name, folder_ + u"/" + name))
      << WideToUtf8(KsTestThreadErrorText());
  KsDeleteRegistryTree(KsDataStoreKeyPath(name) + u"\\RegisterBehaviors");
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, creator_->GetDataStore(BStr(name).Get(), &store)) << WideToUtf8(KsTestThreadErrorText());
  BStr id;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, store.Get())) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, root->GetIDText(&id));
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  ComPtr<IKSSection> again;
  ASSERT_EQ(S_OK, OpenSection(again, store.Get())) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, again->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
  BStr idAgain;
  ASSERT_EQ(S_OK, root->GetIDText(&idAgain));
  EXPECT_EQ(std::u16string(id.View()), std::u16string(idAgain.View()));
  // Nothing of the store lies in a local database file.
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(folder_ + u"/" + name + u"/data")));

  ComPtr<IUnknown> parameters;
  ASSERT_EQ(S_OK, creator_->GetDataStoreParameters(BStr(name).Get(), &parameters))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSMSSQLParameters> serverKind;
  ASSERT_EQ(S_OK, parameters->QueryInterface(IID_IKSMSSQLParameters, reinterpret_cast<void**>(&serverKind)));
  BStr serverName, engine;
  ASSERT_EQ(S_OK, serverKind->get_Servername(&serverName));
  EXPECT_EQ(server_name_, std::u16string(serverName.View()));
  ASSERT_EQ(S_OK, serverKind->get_EngineName(&engine));
  EXPECT_EQ(u"MS-SQL 5", std::u16string(engine.View()));
}

// A store created through the call that leaves its database to the engine, on a server where that database does
// not exist yet: the engine makes it with the store's account, and a section opens there.
TEST_F(ServerSqlDataStores, TheEngineMakesTheDatabaseOfAStoreCreatedWithoutOne) {
  const std::u16string name = NewName(u"Unmade");
  const std::string database = WideToUtf8(name);
  const std::string account = KsTestPgMakeAccount("first");
  ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER ROLE " + account + " CREATEDB"));
  ASSERT_EQ(S_OK, KsTestPgSetEngineAccount(creator_.Get(), account, u"first", u"second"))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_FALSE(CvPgServer::Shared().RunSql("SELECT 1", database)) << "no database of the store's name yet";

  const std::u16string folder = folder_ + u"/" + name;
  ASSERT_EQ(S_OK, creator_->CreateSQLDataStore2(BStr(name).Get(), BStr(folder + u"/streams").Get(),
                                                BStr(folder + u"/data").Get(), BStr(u"").Get(), BStr(u"").Get(),
                                                BStr(u"").Get(), BStr(server_name_).Get(), BStr(u"").Get()))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"<dword> 1", ValueText(name, u"DatabaseNotCreated"));
  EXPECT_TRUE(CvPgServer::Shared().RunSql("SELECT 1", database)) << "the engine made the database";

  KsDeleteRegistryTree(KsDataStoreKeyPath(name) + u"\\RegisterBehaviors");
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, creator_->GetDataStore(BStr(name).Get(), &store)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section, store.Get())) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(ServerSqlDataStores, TheServerHandsOutTheEngineParametersOfTheBackEndsItHas) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, creator_->GetSQLEngineParameters(&made)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSMSSQLEngineParameters2> sql;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSMSSQLEngineParameters2, reinterpret_cast<void**>(&sql)));
  BStr engine;
  ASSERT_EQ(S_OK, sql->get_EngineName(&engine));
  EXPECT_EQ(u"qs5sql.dll", std::u16string(engine.View()));
  ComPtr<IUnknown> oracle;
  EXPECT_EQ(KSOM_E_ENGINENOTAVAILABLE, creator_->GetOracleEngineParameters(&oracle));
  EXPECT_EQ(nullptr, oracle.Get());
  EXPECT_EQ(E_INVALIDARG, creator_->GetSQLEngineParameters(nullptr));

  // A registered Oracle store: its library is not there.
  CKSError error;
  ASSERT_EQ(S_OK, KsRegisterNewDataStore(error, u"Ora", folder_ + u"/Ora"));
  ASSERT_EQ(S_OK, KsWriteOracleEngineValues(error, u"Ora", u"qs5ora.dll", u"D:\\Data", u"", u"ORCL", false, u""));
  ComPtr<IUnknown> parameters;
  EXPECT_EQ(KSOM_E_ENGINENOTAVAILABLE, creator_->GetDataStoreParameters(BStr(u"Ora").Get(), &parameters));
}

}  // namespace

// A section whose commit the database server refuses (here a rule on the store's value table that refuses every new
// row; the section's transaction ends, and fails, as the section is let go) leaves a store whose backup, prepared
// through the data store as the backup tools prepare it, succeeds and writes its files; the vault opens as it was
// before, without the refused change, and takes commits again once the server does.
TEST_F(ServerSqlDataStores, ABackupAfterACommitTheServerRefusedSucceeds) {
  const std::u16string name = NewName(u"Refused");
  ASSERT_EQ(S_OK, KsTestPgCreateDataStore(creator_.Get(), name, folder_ + u"/" + name))
      << WideToUtf8(KsTestThreadErrorText());
  KsDeleteRegistryTree(KsDataStoreKeyPath(name) + u"\\RegisterBehaviors");
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, creator_->GetDataStore(BStr(name).Get(), &store)) << WideToUtf8(KsTestThreadErrorText());
  BStr rootId;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, store.Get())) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, root->GetIDText(&rootId));
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  auto metaStoreOf = [&](ComPtr<IKSSection>& section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, OpenSection(section, store.Get())) << WideToUtf8(KsTestThreadErrorText());
    if (section) EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
    return metaStore;
  };
  auto addClass = [&](const char16_t* className) {
    ComPtr<IKSSection> section;
    ComPtr<IKSMetaStore> metaStore = metaStoreOf(section);
    ComPtr<IKSClass> cls;
    ASSERT_TRUE(metaStore);
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(className).Get(), &cls)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  };
  auto hasClass = [&](const char16_t* className) {
    ComPtr<IKSSection> section;
    ComPtr<IKSMetaStore> metaStore = metaStoreOf(section);
    ComPtr<IKSClass> cls;
    return metaStore && SUCCEEDED(metaStore->GetClass(BStr(className).Get(), &cls));
  };
  const std::string table = "\"" + WideToUtf8(ValueText(name, u"Schemaname")) + "\".attrs";
  const std::string database = WideToUtf8(name);
  // A class made first stores the descriptor its maker gives a class (stored once, in a transaction of its own), so
  // that what the server refuses below is the section's commit.
  addClass(u"FirstClass");
  ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER TABLE " + table + " ADD CONSTRAINT refused CHECK (false) NOT VALID",
                                          database));
  addClass(u"RefusedClass");
  ASSERT_TRUE(CvPgServer::Shared().RunSql("ALTER TABLE " + table + " DROP CONSTRAINT refused", database));
  EXPECT_FALSE(hasClass(u"RefusedClass")) << "the server refused the commit";

  const std::u16string backup = folder_ + u"/backup";
  KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(name) + u"\\CompoundItemService", u"BackupLocation", backup);
  ASSERT_EQ(S_OK, store->PrepareForBackup(nullptr)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(backup + u"/DataStore.ini")));
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section, store.Get())) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
    BStr idAgain;
    ASSERT_EQ(S_OK, root->GetIDText(&idAgain));
    EXPECT_EQ(std::u16string(rootId.View()), std::u16string(idAgain.View()));
  }
  addClass(u"AcceptedClass");
  EXPECT_TRUE(hasClass(u"AcceptedClass"));
}
