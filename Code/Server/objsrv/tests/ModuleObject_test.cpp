// The module object and its services: options read at construction, creation of a data store's data server,
// the account-name cache, and the sorted privilege table.
#include "CKSSidCache.h"
#include "CLibrary.h"
#include "KsDocumentTypePrivileges.h"
#include "KsModuleServices.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::u16string Message(HRESULT hr) {
  const KsErrorTable* table = KsGetModuleErrorTable();
  uint32_t index = 0;
  if (!KsFindMessageRow(table, hr, &index) || !table->messageTexts) return u"?";
  return table->messageTexts[index] ? table->messageTexts[index] : u"?";
}

std::u16string Replace(std::u16string text, const std::u16string& insert) {
  size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, insert);
  return text;
}

class ModuleObject : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
  }
  std::u16string Root() const { return KsGetProductRoot(); }
  CvTempStateRoot root_;
};

TEST_F(ModuleObject, OptionsAreReadAtConstruction) {
  struct Case {
    const char* name;
    bool write;
    DWORD cacheLocal;
    DWORD groupTimeout;
    bool expectedCache;
    DWORD expectedTimeout;
  } cases[] = {
      {"defaults", false, 0, 0, false, 0},
      {"set", true, 1, 15, true, 15},
      {"zero", true, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.write) {
      KsTestWriteDword(HKEY_LOCAL_MACHINE, Root() + u"\\OML", u"CacheLocalAttributes", c.cacheLocal);
      KsTestWriteDword(HKEY_LOCAL_MACHINE, Root() + u"\\OML", u"UserGroupCacheTimeout", c.groupTimeout);
    }
    CLibrary* library = new CLibrary();
    EXPECT_EQ(c.expectedCache, library->CacheLocalAttributes());
    EXPECT_EQ(c.expectedTimeout, library->UserGroupCacheTimeout());
    EXPECT_TRUE(library->CanUnload());
    library->AddRef();
    EXPECT_FALSE(library->CanUnload());
    library->Release();
    library->Release();
  }
}

TEST_F(ModuleObject, DataServerLookupFailuresNameTheKey) {
  CLibrary* library = new CLibrary();
  CKSError& error = library->Error();
  const std::u16string stores = Root() + u"\\Installed DataStores";
  IUnknown* server = nullptr;
  BSTR name = nullptr;
  EXPECT_EQ(E_INVALIDARG, library->CreateDataServer(error, nullptr, FALSE, &server));

  error.Clear();
  EXPECT_EQ(KSOM_E_NODEFAULTDATASTORE, library->CreateDataServer(error, &name, FALSE, &server));
  EXPECT_EQ(Message(KSOM_E_NODEFAULTDATASTORE) + u" ; " + Replace(Message(KSOM_E_CANNOT_READ_KEY), stores),
            std::u16string(error.Description()));

  KsTestWriteString(HKEY_LOCAL_MACHINE, stores + u"\\Main\\DataServer", nullptr, u"not a class");
  error.Clear();
  name = SysAllocString(u"Main");
  EXPECT_EQ(KSOM_E_DATASTORENOTREGISTERED, library->CreateDataServer(error, &name, FALSE, &server));
  EXPECT_EQ(Replace(Message(KSOM_E_DATASTORENOTREGISTERED), u"Main"), std::u16string(error.Description()));
  SysFreeString(name);

  error.Clear();
  name = SysAllocString(u"Other");
  EXPECT_EQ(KSOM_E_DATASTORENOTREGISTERED, library->CreateDataServer(error, &name, FALSE, &server));
  EXPECT_EQ(Replace(Message(KSOM_E_DATASTORENOTREGISTERED), u"Other") + u" ; " +
                Replace(Message(KSOM_E_CANNOT_READ_KEY), stores + u"\\Other\\DataServer"),
            std::u16string(error.Description()));
  SysFreeString(name);
  EXPECT_EQ(nullptr, server);
  library->Release();
}

// A data server registered in process: records how it was opened and answers `result`.
struct DataServer : CvObjectRoot, IKSDataServer {
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<DataServer, IKSDataServer>(IID_IKSDataServer), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT BeginTransaction(VARIANT*, GUID*, GUID*, LONG, GUID*, LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT Open(BSTR keyPath, BSTR name) override {
    opened = std::u16string(keyPath) + u"|" + name;
    return result;
  }
  HRESULT GetEngineInfo(BSTR*) override { return E_NOTIMPL; }
  HRESULT NewEngineQuery(LONG, LONG, LONG, LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT Restore(BSTR, BSTR, IKSProgress*) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT Delete(BSTR) override { return E_NOTIMPL; }
  HRESULT PrepareBackup(BSTR, IKSProgress*) override { return E_NOTIMPL; }
  HRESULT JoinTransaction(IUnknown*, VARIANT*, LONG, GUID*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT CreateDatabase(BSTR) override { return E_NOTIMPL; }
  static inline std::u16string opened;
  static inline HRESULT result = S_OK;
  static HRESULT Create(IUnknown*, REFIID iid, void** ppv) {
    DataServer* server = new DataServer();
    server->AddRef();
    HRESULT hr = server->QueryInterface(iid, ppv);
    server->Release();
    return hr;
  }
};

TEST_F(ModuleObject, DataServerIsCreatedFromTheDefaultStoreAndOpened) {
  const CLSID clsid = {0x1D6A0C11, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IUnknown* factory = nullptr;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&DataServer::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  const std::u16string stores = Root() + u"\\Installed DataStores";
  KsTestWriteString(HKEY_LOCAL_MACHINE, stores, u"DefaultDataStore", u"Main");
  KsTestWriteString(HKEY_LOCAL_MACHINE, stores + u"\\Main\\DataServer", nullptr, CvGuidToString(clsid));

  CLibrary* library = new CLibrary();
  struct Case {
    const char* name;
    BOOL open;
    HRESULT serverResult;
    HRESULT expected;
    std::u16string opened;
  } cases[] = {
      {"created only", FALSE, S_OK, S_OK, u""},
      {"created and opened", TRUE, S_OK, S_OK, stores + u"\\Main|Main"},
      {"open fails", TRUE, E_ACCESSDENIED, E_ACCESSDENIED, stores + u"\\Main|Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataServer::opened.clear();
    DataServer::result = c.serverResult;
    BSTR name = nullptr;
    IUnknown* server = nullptr;
    EXPECT_EQ(c.expected, library->CreateDataServer(library->Error(), &name, c.open, &server));
    EXPECT_EQ(u"Main", std::u16string(name));
    EXPECT_EQ(c.opened, DataServer::opened);
    EXPECT_EQ(SUCCEEDED(c.expected), server != nullptr);
    if (server) server->Release();
    SysFreeString(name);
  }
  library->Release();
  CoRevokeClassObject(cookie);
  factory->Release();
  CoUninitialize();
}

// The account lookup and clock behind a SID cache under test.
struct FakeSystem {
  static inline int lookups = 0;
  static inline DWORD now = 0;
  static BOOL Lookup(LPCWSTR, PSID, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize,
                     PSID_NAME_USE use) {
    ++lookups;
    std::u16string account = u"user" + std::u16string(1, static_cast<char16_t>(u'0' + lookups));
    std::memcpy(name, account.c_str(), (account.size() + 1) * 2);
    std::memcpy(domain, u"HOST", 10);
    *nameSize = static_cast<DWORD>(account.size());
    *domainSize = 4;
    *use = SidTypeUser;
    return TRUE;
  }
  static DWORD Tick() { return now; }
};

TEST(SidCache, EntriesLiveForTheTimeoutInMinutes) {
  BYTE sid[12] = {1, 1, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
  struct Case {
    const char* name;
    DWORD timeout;
    DWORD start;
    DWORD later;
    int expectedLookups;
  } cases[] = {
      {"no caching", 0, 1000, 1000, 2},
      {"still valid", 1, 1000, 1000 + 59999, 1},
      {"expired", 1, 1000, 1000 + 60000, 2},
      {"valid across the tick wrap", 1, 0xFFFFFF00u, 0x100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKSSidCache cache(&FakeSystem::Lookup, &FakeSystem::Tick);
    cache.SetTimeout(c.timeout);
    FakeSystem::lookups = 0;
    OLECHAR name[8];
    OLECHAR domain[8];
    DWORD nameSize = 8;
    DWORD domainSize = 8;
    SID_NAME_USE use{};
    FakeSystem::now = c.start;
    ASSERT_TRUE(cache.Lookup(sid, name, &nameSize, domain, &domainSize, &use));
    FakeSystem::now = c.later;
    nameSize = 3;  // the cached name is cut to the buffer
    domainSize = 8;
    ASSERT_TRUE(cache.Lookup(sid, name, &nameSize, domain, &domainSize, &use));
    EXPECT_EQ(c.expectedLookups, FakeSystem::lookups);
    if (c.expectedLookups == 1) {
      EXPECT_EQ(u"us", std::u16string(name));
      EXPECT_EQ(u"HOST", std::u16string(domain));
    }
    EXPECT_EQ(c.timeout ? 1u : 0u, cache.EntryCount());
  }
}

TEST(SidCache, ExpiredEntriesGoWhenANewSidIsAdded) {
  BYTE first[12] = {1, 1, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
  BYTE second[12] = {1, 1, 0, 0, 0, 0, 0, 5, 33, 0, 0, 0};
  CKSSidCache cache(&FakeSystem::Lookup, &FakeSystem::Tick);
  cache.SetTimeout(1);
  OLECHAR name[8];
  OLECHAR domain[8];
  DWORD nameSize = 8;
  DWORD domainSize = 8;
  SID_NAME_USE use{};
  FakeSystem::now = 0;
  cache.Lookup(first, name, &nameSize, domain, &domainSize, &use);
  FakeSystem::now = 120000;
  nameSize = domainSize = 8;
  cache.Lookup(second, name, &nameSize, domain, &domainSize, &use);
  EXPECT_EQ(1u, cache.EntryCount());
}

TEST(ModuleServices, StringPointerComparisonAndThePrivilegeTable) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {{u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"b", u"a", 1}, {u"ab", u"abc", -1}, {u"_Z", u"_a", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expected);
    EXPECT_EQ(c.expected, KsCompareStringPointers(&c.a, &c.b));
  }
  KsSortDocumentTypePrivileges();
  for (size_t i = 1; i < kKsDocumentTypePrivilegeCount; ++i) {
    EXPECT_LT(KsCompareStringPointers(&KsDocumentTypePrivilegeTable[i - 1], &KsDocumentTypePrivilegeTable[i]), 0);
  }
  EXPECT_NE(nullptr, KsFindDocumentTypePrivilege(u"_HYBRID_DETACH"));
  EXPECT_NE(nullptr, KsFindDocumentTypePrivilege(u"_DOCUMENT_EDIT"));
  EXPECT_EQ(nullptr, KsFindDocumentTypePrivilege(u"_document_edit"));
}

}  // namespace
