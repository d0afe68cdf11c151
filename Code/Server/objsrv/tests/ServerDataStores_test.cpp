// The server object over the real engine: created aggregated, it creates a data store (registry layout and
// database), hands it out by name with its identifier, state flags and exclusive-open lock, and refuses another
// computer's address as unreachable.
#include "AccountsTestSupport.h"
#include "CKSServer.h"
#include "CLibrary.h"
#include "EngineTestSupport.h"
#include "KsCallerAccount.h"
#include "KsConnectedUsers.h"
#include "KsDataStoreRegistry.h"
#include "KsEngineLibraryList.h"
#include "KsModelIds.h"
#include "KsPreciseTime.h"
#include "KsProductRoot.h"
#include "KsRegistration.h"
#include "KsVaultAddress.h"
#include "ObjsrvTestSupport.h"

#include <objsrv/KsomDataStore_NotImpl.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Directory/NetShare.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(VaultAddress, SplitsAsTheAddressRulesSay) {
  const struct Case {
    const char16_t* address;
    bool hasComputer;
    const char16_t* computer;
    bool hasName;
    const char16_t* name;
  } cases[] = {
      {u"", false, u"", false, u""},
      {u"Vault1", false, u"", true, u"Vault1"},
      {u"\\\\OTHER\\Vault1", true, u"OTHER", true, u"Vault1"},
      {u"\\\\OTHER", true, u"OTHER", false, u""},
      {u"a\\b", true, u"b", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.address));
    const KsVaultAddress parts = KsSplitVaultAddress(c.address);
    EXPECT_EQ(c.hasComputer, parts.hasComputer);
    EXPECT_EQ(std::u16string(c.computer), parts.computer);
    EXPECT_EQ(c.hasName, parts.hasName);
    EXPECT_EQ(std::u16string(c.name), parts.name);
  }
  EXPECT_EQ(u"Web-srv", KsDisplayComputerName(u"WEB-SRV"));
}

TEST(VaultAddress, HexIdentifiersParseFromTheEnd) {
  BYTE id[6] = {};
  ASSERT_EQ(S_OK, KsParseHexId(u"X0A0B0C0D0E0F", id, 6));
  EXPECT_EQ(u"X0A0B0C0D0E0F", KsFormatHexId(id, 6));
  ASSERT_EQ(S_OK, KsParseHexId(u"XABC", id, 2));  // a missing leading digit gives 0
  EXPECT_EQ(0x0A, id[0]);
  EXPECT_EQ(0xBC, id[1]);
  ASSERT_EQ(S_OK, KsParseHexId(u"X1122", id, 1));  // surplus leading digits are ignored
  EXPECT_EQ(0x22, id[0]);
  EXPECT_EQ(E_UNEXPECTED, KsParseHexId(u"0A0B", id, 2));
}

// A small controlling object of the test's own, as the vault server's controller would be.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  IUnknown* inner_ = nullptr;
  ULONG refs_ = 1;
};

class ServerDataStores : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_NO_FATAL_FAILURE(KsTestLoadEngine(engine_));
    library_ = new CLibrary();
    CKSBase* made = nullptr;
    ASSERT_EQ(S_OK, KsNewServerObject(&outer_, library_, &made));
    ASSERT_EQ(S_OK, made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer_.inner_)));
    made->Release();
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSExtendedServer, reinterpret_cast<void**>(&server_)));
    folder_ = Utf8ToWide(root_.path());
  }
  void TearDown() override {
    server_.Reset();
    if (outer_.inner_) outer_.inner_->Release();
    if (library_) library_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (engine_) FreeLibrary(engine_);
  }
  HRESULT Create(const char16_t* name) {
    return server_->CreateDataStore(BStr(name).Get(), BStr(folder_ + u"/streams").Get(),
                                    BStr(folder_ + u"/data").Get(), BStr(u"").Get());
  }

  CvTempStateRoot root_;
  HMODULE engine_ = nullptr;
  CLibrary* library_ = nullptr;
  Outer outer_;
  ComPtr<IKSExtendedServer> server_;
  std::u16string folder_;
};

TEST_F(ServerDataStores, ADataStoreIsCreatedAndHandedOutByName) {
  ASSERT_EQ(S_OK, Create(u"Main")) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_TRUE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main") + u"\\CompoundItemService"));
  EXPECT_EQ(KSOM_E_DATASTOREEXISTS, Create(u"Main"));

  LONG aggregated = 0;
  EXPECT_EQ(S_OK, server_->get_IsAggregated(&aggregated));
  EXPECT_EQ(1, aggregated);

  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Main").Get(), &store)) << WideToUtf8(KsTestThreadErrorText());
  BStr name;
  ASSERT_EQ(S_OK, store->get_Name(&name));
  EXPECT_EQ(u"Main", name.View());
  BStr section;
  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, store.As(&extended));
  ASSERT_EQ(S_OK, extended->get_DefaultSection(&section));
  EXPECT_EQ(u"Main", section.View());

  // The identifier is made once, registered as "X" + 12 hex digits, and read back by a second object.
  KSDataStoreId first{};
  ASSERT_EQ(S_OK, extended->get_DataStoreId(&first));
  ComPtr<IKSDataStore> again;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Main").Get(), &again));
  ComPtr<IKSExtendedDataStore2> second;
  ASSERT_EQ(S_OK, again.As(&second));
  KSDataStoreId read{};
  ASSERT_EQ(S_OK, second->get_DataStoreId(&read));
  EXPECT_EQ(0, memcmp(first.bytes, read.bytes, 6));

  // The exclusive-open lock: a second take by the same object is refused at once.
  ASSERT_EQ(S_OK, extended->EnterExclusive());
  EXPECT_EQ(KSOM_E_SERVERBUSY, extended->EnterExclusive());
  EXPECT_EQ(S_OK, extended->LeaveExclusive());

  // State flags are shared by name (case-insensitively) and go with the destruction of either object.
  ComPtr<IKSDataStore4> flags;
  ComPtr<IKSDataStore4> flagsAgain;
  ASSERT_EQ(S_OK, store.As(&flags));
  ASSERT_EQ(S_OK, again.As(&flagsAgain));
  ASSERT_EQ(S_OK, flags->SetStateFlags(5));
  LONG bits = 0;
  EXPECT_EQ(S_OK, flagsAgain->GetStateFlags(&bits));
  EXPECT_EQ(5, bits);
  ASSERT_EQ(S_OK, flags->ClearStateFlags(4));
  EXPECT_EQ(S_OK, flagsAgain->GetStateFlags(&bits));
  EXPECT_EQ(1, bits);
  flags.Reset();
  store.Reset();
  extended.Reset();
  EXPECT_EQ(S_OK, flagsAgain->GetStateFlags(&bits));
  EXPECT_EQ(0, bits);

  // A new data store has no section yet.
  LONG count = -1;
  EXPECT_EQ(S_OK, flagsAgain->GetSectionCount(&count));
  EXPECT_EQ(0, count);
}

TEST_F(ServerDataStores, AnotherComputersAddressIsUnreachableAndUnknownNamesFail) {
  ComPtr<IKSDataStore> store;
  EXPECT_EQ(KSOM_E_CANNOTCONNECTTODATASTORE, server_->GetDataStore(BStr(u"\\\\OTHERHOST\\Vault1").Get(), &store));
  EXPECT_FALSE(store);
  EXPECT_EQ(KSOM_E_CANNOTCONNECTTODATASTORE, server_->GetDataStore(BStr(u"Missing").Get(), &store));
}

TEST_F(ServerDataStores, DeletingADataStoreRemovesItsKey) {
  ASSERT_EQ(S_OK, Create(u"Gone")) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, server_->DeleteDataStore(BStr(u"Gone").Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Gone")));
  EXPECT_EQ(E_INVALIDARG, server_->DeleteDataStore(BStr(u"").Get()));
}

TEST_F(ServerDataStores, ANewDataStoreGetsItsRootWithCreationDateAndDataVersion) {
  ASSERT_EQ(S_OK, Create(u"Dated")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Dated").Get(), &store));
  DATE created = 0;
  ASSERT_EQ(S_OK, store->get_CreationDate(&created)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_NEAR(KsGetPreciseSystemDate(), created, 1.0 / 24);
  LONG version = 0;
  ASSERT_EQ(S_OK, store->GetDataVersion(kKsObjectLayerComponent, &version)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(39, version);
  EXPECT_EQ(E_INVALIDARG, store->get_CreationDate(nullptr));
}

// A new data store has one identifier from the start: the one handed out before its first transaction is the
// one its root item gets, and the one every later object reads.
TEST_F(ServerDataStores, ANewDataStoreKeepsTheIdentifierHandedOutBeforeItsFirstTransaction) {
  ASSERT_EQ(S_OK, Create(u"Early")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Early").Get(), &store));
  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, store.As(&extended));
  KSDataStoreId before{};
  ASSERT_EQ(S_OK, extended->get_DataStoreId(&before));
  DATE created = 0;
  ASSERT_EQ(S_OK, store->get_CreationDate(&created)) << WideToUtf8(KsTestThreadErrorText());  // makes the root
  KSDataStoreId after{};
  ASSERT_EQ(S_OK, extended->get_DataStoreId(&after));
  EXPECT_EQ(0, memcmp(before.bytes, after.bytes, 6));
  ComPtr<IKSDataStore> again;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Early").Get(), &again));
  ComPtr<IKSExtendedDataStore2> second;
  ASSERT_EQ(S_OK, again.As(&second));
  KSDataStoreId read{};
  ASSERT_EQ(S_OK, second->get_DataStoreId(&read));
  EXPECT_EQ(0, memcmp(before.bytes, read.bytes, 6));
}

// Every data store is checked against the layer's data version, whatever its number of sections.
TEST_F(ServerDataStores, OpeningChecksTheDataVersion) {
  ASSERT_EQ(S_OK, Create(u"Versioned")) << WideToUtf8(KsTestThreadErrorText());
  const struct Case {
    LONG stored;
    HRESULT expected;
  } cases[] = {{38, KSOM_E_MUSTUPGRADEFIRST}, {40, KSOM_E_INCORRECTDATAVERSION}, {39, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ComPtr<IKSDataStore> store;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Versioned").Get(), &store));
    ASSERT_EQ(S_OK, store->PutDataVersion(kKsObjectLayerComponent, c.stored)) << WideToUtf8(KsTestThreadErrorText());
    DATE created = 0;
    EXPECT_EQ(c.expected, store->get_CreationDate(&created));
    LONG version = 0;
    EXPECT_EQ(S_OK, store->GetDataVersion(kKsObjectLayerComponent, &version));
    EXPECT_EQ(c.stored, version);
  }
}

// A database whose registered identifier was lost keeps its root item and its identifier.
TEST_F(ServerDataStores, ALostIdentifierIsTakenBackFromTheRootItem) {
  ASSERT_EQ(S_OK, Create(u"Lost")) << WideToUtf8(KsTestThreadErrorText());
  KSDataStoreId before{};
  DATE created = 0;
  {
    ComPtr<IKSDataStore> store;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Lost").Get(), &store));
    ASSERT_EQ(S_OK, store->get_CreationDate(&created)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSExtendedDataStore2> extended;
    ASSERT_EQ(S_OK, store.As(&extended));
    ASSERT_EQ(S_OK, extended->get_DataStoreId(&before));
  }
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Lost").c_str(), 0, KEY_ALL_ACCESS, &key));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"DataStoreID"));
  RegCloseKey(key);

  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Lost").Get(), &store));
  DATE again = 0;
  ASSERT_EQ(S_OK, store->get_CreationDate(&again)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(created, again);
  ComPtr<IKSDataStore> fresh;  // a new object reads the identifier written back
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Lost").Get(), &fresh));
  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, fresh.As(&extended));
  KSDataStoreId after{};
  ASSERT_EQ(S_OK, extended->get_DataStoreId(&after));
  EXPECT_EQ(0, memcmp(before.bytes, after.bytes, 6));
}

// [account, running calls, sections] of the account's row in GetConnectedUsers; running -1 when it has none.
void ConnectedRow(IKSServerInfo2* info, std::u16string_view account, LONG* running, LONG* sections) {
  *running = -1;
  *sections = -1;
  VariantValue users;
  ASSERT_EQ(S_OK, info->GetConnectedUsers(&users));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, users.Type());
  LONG upper = -1;
  SafeArrayGetUBound(users.Get().parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    VariantValue row;
    ASSERT_EQ(S_OK, SafeArrayGetElement(users.Get().parray, &i, &row));
    VariantValue cells[4];
    for (LONG j = 0; j < 4; ++j) ASSERT_EQ(S_OK, SafeArrayGetElement(row.Get().parray, &j, &cells[j]));
    if (std::u16string_view(cells[0].Get().bstrVal) != account) continue;
    *running = cells[1].Get().lVal;
    *sections = cells[2].Get().lVal;
    EXPECT_EQ(VT_R8, cells[3].Type());
  }
}

// The connected-user list, driven from a thread impersonating a test account of the state root.
class ConnectedUsers : public ServerDataStores {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts") << KsTestIds("user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\n"
                                                           "group:alice:{0}:\ngroup:bob:{1}:\n");
    ServerDataStores::SetUp();
  }
  void TearDown() override {
    RevertToSelf();
    ServerDataStores::TearDown();
  }
  static void Impersonate(uid_t uid) {
    HANDLE token = nullptr;
    ASSERT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_INTERACTIVE, &token));
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    CloseHandle(token);
  }
  void Row(std::u16string_view account, LONG* running, LONG* sections) {
    ConnectedRow(Info().Get(), account, running, sections);
  }
  ComPtr<IKSServerInfo2> Info() {
    ComPtr<IKSServerInfo2> info;
    EXPECT_EQ(S_OK, server_.As(&info));
    return info;
  }
};

TEST_F(ConnectedUsers, TheCallerIsTheImpersonatedAccount) {
  Impersonate(kTestAlice);
  BStr account;
  ASSERT_EQ(S_OK, KsGetCallerAccountName(nullptr, account));
  const std::u16string text(account.View());
  ASSERT_GT(text.size(), 6u);
  EXPECT_EQ(u"\\alice", text.substr(text.size() - 6));
}

TEST_F(ConnectedUsers, ThreadsNestAndTheEntryGoesWithItsLastThread) {
  Impersonate(kTestBob);
  BStr account;
  ASSERT_EQ(S_OK, KsConnectedUserEnter(account));  // empty: filled in with the caller
  ASSERT_TRUE(account.Get());
  BStr same(account);
  ASSERT_EQ(S_OK, KsConnectedUserEnter(same));
  ASSERT_EQ(S_OK, KsConnectedUserAddRef(same));
  LONG running = 0, sections = 0;
  Row(account.View(), &running, &sections);
  EXPECT_EQ(2, running);
  EXPECT_EQ(1, sections);
  KsConnectedUserLeave(account);
  Row(account.View(), &running, &sections);
  EXPECT_EQ(1, running);  // entered twice, left once
  double cpu = -1;
  EXPECT_EQ(S_OK, Info()->GetUserCPUTime(account.Get(), &cpu));
  EXPECT_GE(cpu, 0);
  EXPECT_EQ(S_OK, Info()->GetUserCPUTime(BStr(u"").Get(), &cpu));  // empty: the caller
  KsConnectedUserLeave(account);  // the last thread takes the entry along, sections or not
  Row(account.View(), &running, &sections);
  EXPECT_EQ(-1, running);
  EXPECT_EQ(KSOM_E_USERNOTCONNECTED, Info()->GetUserCPUTime(account.Get(), &cpu));
  KsConnectedUserRelease(account);  // no entry: no effect
}

// Under the process's own account (the data store's files are its own).
TEST_F(ServerDataStores, ADataStoreObjectEntersItsCreatorWhileItLives) {
  ASSERT_EQ(S_OK, Create(u"Users")) << WideToUtf8(KsTestThreadErrorText());
  BStr account;
  ASSERT_EQ(S_OK, KsGetCallerAccountName(nullptr, account));
  ComPtr<IKSServerInfo2> info;
  ASSERT_EQ(S_OK, server_.As(&info));
  LONG running = 0, sections = 0;
  {
    ComPtr<IKSDataStore> store;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Users").Get(), &store)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSDataStore> second;
    ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Users").Get(), &second));
    ConnectedRow(info.Get(), account.View(), &running, &sections);
    EXPECT_EQ(2, running);
  }
  ConnectedRow(info.Get(), account.View(), &running, &sections);
  EXPECT_EQ(-1, running);
}

// One interface pointer answers the whole IKSServer chain; the automation, extended and information faces
// are their own.
TEST_F(ServerDataStores, TheServerAnswersItsFaces) {
  ComPtr<IKSServer17> chain;
  ASSERT_EQ(S_OK, server_.As(&chain));
  const struct Case {
    const char* name;
    const IID* iid;
  } sameAsChain[] = {
      {"IKSServer", &IID_IKSServer},     {"IKSServer2", &IID_IKSServer2},   {"IKSServer3", &IID_IKSServer3},
      {"IKSServer4", &IID_IKSServer4},   {"IKSServer5", &IID_IKSServer5},   {"IKSServer6", &IID_IKSServer6},
      {"IKSServer7", &IID_IKSServer7},   {"IKSServer8", &IID_IKSServer8},   {"IKSServer9", &IID_IKSServer9},
      {"IKSServer10", &IID_IKSServer10}, {"IKSServer11", &IID_IKSServer11}, {"IKSServer12", &IID_IKSServer12},
      {"IKSServer13", &IID_IKSServer13}, {"IKSServer14", &IID_IKSServer14}, {"IKSServer15", &IID_IKSServer15},
      {"IKSServer16", &IID_IKSServer16},
  };
  for (const Case& c : sameAsChain) {
    SCOPED_TRACE(c.name);
    void* face = nullptr;
    ASSERT_EQ(S_OK, outer_.inner_->QueryInterface(*c.iid, &face));
    EXPECT_EQ(static_cast<void*>(chain.Get()), face);
    static_cast<IUnknown*>(face)->Release();
  }
  ComPtr<DKSServer> automation;
  ComPtr<DKSServer2> automation2;
  ASSERT_EQ(S_OK, server_.As(&automation));
  ASSERT_EQ(S_OK, server_.As(&automation2));
  EXPECT_EQ(static_cast<void*>(automation.Get()), static_cast<void*>(automation2.Get()));
  ComPtr<IKSServerInfo> info;
  EXPECT_EQ(S_OK, server_.As(&info));
  // A slot without an operation answers E_NOTIMPL, never success.
  EXPECT_EQ(E_NOTIMPL, chain->Unused29());
}

// The automation faces reach the same data store: names, data versions by text, and the server's face.
TEST_F(ServerDataStores, TheAutomationFacesReachTheDataStore) {
  ASSERT_EQ(S_OK, Create(u"Faces")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSServer2> automation;
  ASSERT_EQ(S_OK, server_.As(&automation));
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, automation->GetDataStore(BStr(u"Faces").Get(), &made)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, made.As(&store));
  BStr name;
  ASSERT_EQ(S_OK, store->get_Name(&name));
  EXPECT_EQ(u"Faces", name.View());
  LONG version = 0;
  EXPECT_EQ(S_OK, store->GetDataVersion(BStr(u"{D83C1E20-5B73-11D1-0000-000000000000}").Get(), &version))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(39, version);
  EXPECT_EQ(KSOM_E_INVALIDLONGID, store->GetDataVersion(BStr(u"not an id").Get(), &version));
  EXPECT_EQ(E_INVALIDARG, store->PutDataVersion(nullptr, 1));
  ComPtr<IDispatch> serverFace;
  ASSERT_EQ(S_OK, store->get_Server(&serverFace));
  ComPtr<DKSServer> asServer;
  EXPECT_EQ(S_OK, serverFace.As(&asServer));
}

// No Oracle back end exists here: after the argument checks the creation finds no engine library.
TEST_F(ServerDataStores, OracleDataStoresCannotBeCreatedHere) {
  ComPtr<IKSServer2> server;
  ASSERT_EQ(S_OK, server_.As(&server));
  const std::u16string longInstance(260, u'i');
  const struct Case {
    const char* what;
    const char16_t* name;
    const char16_t* dataPath;
    const char16_t* instance;
    HRESULT expected;
  } cases[] = {
      {"no name", u"", u"/data", u"", E_INVALIDARG},
      {"no data path", u"Ora", u"", u"", E_INVALIDARG},
      {"instance name too long", u"Ora", u"/data", longInstance.c_str(), E_INVALIDARG},
      {"valid", u"Ora", u"/data", u"", KSOM_E_ENGINENOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, server->CreateOracleDataStore(BStr(c.name).Get(), BStr(u"/streams").Get(),
                                                        BStr(c.dataPath).Get(), nullptr, nullptr, nullptr,
                                                        BStr(c.instance).Get(), VARIANT_TRUE));
  }
  EXPECT_FALSE(KsTestKeyExists(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Ora")));
}

// The parameters of a data store: unregistered names and libraries that are not there or not engines are told
// apart; an embedded-engine data store gets its parameter object.
TEST_F(ServerDataStores, DataStoreParametersCheckTheEngineLibrary) {
  ASSERT_EQ(S_OK, Create(u"Params")) << WideToUtf8(KsTestThreadErrorText());
  const std::u16string service = KsDataStoreKeyPath(u"Params") + u"\\CompoundItemService";
  const struct Case {
    const char* what;
    const char16_t* dllName;  // null: the value as creation wrote it
    HRESULT expected;
  } cases[] = {
      {"missing library", u"qs9.dll", KSOM_E_ENGINENOTAVAILABLE},
      {"a path", u"../bin/qs5.dll", KSOM_E_ENGINENOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.dllName) {
      HKEY key = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, service.c_str(), 0, KEY_ALL_ACCESS, &key));
      const std::u16string text(c.dllName);
      RegSetValueExW(key, u"DllName", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
      RegCloseKey(key);
    }
    ComPtr<IUnknown> parameters;
    EXPECT_EQ(c.expected, server_->GetDataStoreParameters(BStr(u"Params").Get(), &parameters));
    EXPECT_FALSE(parameters);
  }
  ComPtr<IUnknown> parameters;
  EXPECT_EQ(KSOM_E_DATASTORENOTREGISTERED, server_->GetDataStoreParameters(BStr(u"Nowhere").Get(), &parameters));
}

TEST_F(ServerDataStores, AnEmbeddedEngineDataStoreGetsItsParameterObject) {
  ASSERT_EQ(S_OK, Create(u"Params")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IUnknown> parameters;
  ASSERT_EQ(S_OK, server_->GetDataStoreParameters(BStr(u"Params").Get(), &parameters))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSGenericParameters4> generic;
  ASSERT_EQ(S_OK, parameters.As(&generic));
  BStr text;
  ASSERT_EQ(S_OK, generic->get_EngineName(&text));
  EXPECT_EQ(u"Quarrystore 5", std::u16string(text.View()));
  ASSERT_EQ(S_OK, generic->get_DataPath(&text));
  EXPECT_EQ(folder_ + u"/data", std::u16string(text.View()));
  LONG size = 0;
  ASSERT_EQ(S_OK, generic->get_MaximumCacheSize(&size));
  EXPECT_EQ(750, size);

  // Late binding reaches the same values through the server's automation face.
  ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
  ComPtr<DKSServer> automation;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_DKSServer, reinterpret_cast<void**>(&automation)));
  ComPtr<IDispatch> face;
  ASSERT_EQ(S_OK, automation->GetDataStoreParameters(BStr(u"Params").Get(), &face));
  OLECHAR name[] = u"MaximumLogSize";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(S_OK, face->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  DISPPARAMS none = {};
  VariantValue result;
  ASSERT_EQ(S_OK, face->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Ptr(), nullptr, nullptr));
  EXPECT_EQ(VT_I4, result.Type());
  EXPECT_EQ(8, result.Get().lVal);

  ComPtr<IUnknown> engine;
  ASSERT_EQ(S_OK, server_->GetQuarrystoreEngineParameters(&engine));
  ComPtr<IKSQuarrystoreEngineParameters> engineFace;
  ASSERT_EQ(S_OK, engine.As(&engineFace));
  ASSERT_EQ(S_OK, engineFace->get_EngineName(&text));
  EXPECT_EQ(u"qs5.dll", std::u16string(text.View()));
  EXPECT_EQ(E_INVALIDARG, server_->GetQuarrystoreEngineParameters(nullptr));
}

TEST_F(ServerDataStores, DefaultRegisterBehaviorsRoundTripAndReachNewDataStores) {
  VariantValue read;
  ASSERT_EQ(S_OK, server_->get_DefaultRegisterBehaviors(&read));
  EXPECT_EQ(VT_EMPTY, read.Type());

  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* rows = SafeArrayCreate(VT_BSTR, 2, bounds);
  const char16_t* cells[2][2] = {{u"KSEDMRegister", u"Custom"}, {u"Extra.Register", u"KSEDMRegister"}};
  for (LONG i = 0; i < 2; ++i) {
    for (LONG j = 0; j < 2; ++j) {
      LONG index[2] = {i, j};
      ASSERT_EQ(S_OK, SafeArrayPutElement(rows, index, BStr(cells[i][j]).Get()));
    }
  }
  VARIANT table;
  table.vt = VT_ARRAY | VT_BSTR;
  table.parray = rows;
  ASSERT_EQ(S_OK, server_->put_DefaultRegisterBehaviors(table)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(S_OK, server_->get_DefaultRegisterBehaviors(&read));
  ASSERT_EQ(VT_ARRAY | VT_BSTR, read.Type());
  for (LONG i = 0; i < 2; ++i) {
    for (LONG j = 0; j < 2; ++j) {
      LONG index[2] = {i, j};
      BStr cell;
      ASSERT_EQ(S_OK, SafeArrayGetElement(read.Get().parray, index, &cell));
      EXPECT_EQ(std::u16string_view(cells[i][j]), cell.View());
    }
  }
  SafeArrayDestroy(rows);

  // A new data store takes them over its own two (same names replaced).
  ASSERT_EQ(S_OK, Create(u"Behaving")) << WideToUtf8(KsTestThreadErrorText());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (KsDataStoreKeyPath(u"Behaving") + u"\\RegisterBehaviors").c_str(),
                                         0, KEY_READ, &key));
  char16_t data[64] = {};
  DWORD size = sizeof(data);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"KSEDMRegister", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size));
  EXPECT_EQ(u"Custom", std::u16string(data));
  RegCloseKey(key);

  // Wrong shapes are refused and change nothing; VT_EMPTY removes them all.
  SAFEARRAYBOUND three[2] = {{1, 0}, {3, 0}};
  SAFEARRAY* wide = SafeArrayCreate(VT_BSTR, 2, three);
  VARIANT wrong;
  wrong.vt = VT_ARRAY | VT_BSTR;
  wrong.parray = wide;
  EXPECT_EQ(E_INVALIDARG, server_->put_DefaultRegisterBehaviors(wrong));
  SafeArrayDestroy(wide);
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 1;
  EXPECT_EQ(E_INVALIDARG, server_->put_DefaultRegisterBehaviors(number));
  ASSERT_EQ(S_OK, server_->get_DefaultRegisterBehaviors(&read));
  EXPECT_EQ(VT_ARRAY | VT_BSTR, read.Type());
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(S_OK, server_->put_DefaultRegisterBehaviors(empty));
  ASSERT_EQ(S_OK, server_->get_DefaultRegisterBehaviors(&read));
  EXPECT_EQ(VT_EMPTY, read.Type());
}

// Another computer's data store as a section open on it would hand it out: only its identifier and address.
class RemoteStoreFake final : public IKSExtendedDataStore2NotImpl {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSDataStore && iid != IID_IKSExtendedDataStore &&
        iid != IID_IKSExtendedDataStore2) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSExtendedDataStore2*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT get_DataStoreId(KSDataStoreId* id) override {
    for (BYTE i = 0; i < 6; ++i) id->bytes[i] = static_cast<BYTE>(0xA0 + i);
    return S_OK;
  }
  HRESULT get_Address(BSTR* address) override {
    *address = SysAllocString(u"\\\\FARHOST\\Remote1");
    return S_OK;
  }
  ULONG refs = 1;
};

class SectionFake final : public IKSExtendedSectionNotImpl {
 public:
  explicit SectionFake(IKSExtendedDataStore2* store) : store_(store) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSSection && iid != IID_IKSExtendedSection) return E_NOINTERFACE;
    *out = static_cast<IKSExtendedSection*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT get_DataStore(IKSExtendedDataStore2** store) override {
    store_->AddRef();
    *store = store_;
    return S_OK;
  }
  ULONG refs = 1;

 private:
  IKSExtendedDataStore2* store_;
};

TEST_F(ServerDataStores, ASectionsDataStoreOfAnotherComputerIsRemembered) {
  ASSERT_EQ(S_OK, Create(u"Home")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Home").Get(), &store));
  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, store.As(&extended));
  RemoteStoreFake remote;
  SectionFake section(&remote);
  ASSERT_EQ(S_OK, extended->RegisterDataStoreOfSection(&section)) << WideToUtf8(KsTestThreadErrorText());
  const std::u16string known = std::u16string(KsGetProductRoot()) + u"\\Known DataStores\\FARHOST\\Remote1";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, known.c_str(), 0, KEY_READ, &key));
  char16_t data[32] = {};
  DWORD size = sizeof(data);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DataStoreID", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size));
  EXPECT_EQ(u"XA0A1A2A3A4A5", std::u16string(data));
  RegCloseKey(key);
  EXPECT_EQ(1u, remote.refs);  // every reference handed back
  EXPECT_EQ(1u, section.refs);
  EXPECT_EQ(E_INVALIDARG, extended->RegisterDataStoreOfSection(nullptr));
  RemoteStoreFake plain;
  EXPECT_EQ(E_NOINTERFACE, extended->RegisterDataStoreOfSection(&plain));  // not a section
}

}  // namespace

namespace {

// The statistics of the loaded engine libraries the engine reported, by engine type: [name, counters] rows.
TEST_F(ServerDataStores, EngineStatisticsComeFromReportedLibrariesThatAreLoaded) {
  ComPtr<IKSServerInfo2> info;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServerInfo2, reinterpret_cast<void**>(&info)));
  ComPtr<IKSQuarrystoreLibraryInfoSink> sink;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSQuarrystoreLibraryInfoSink, reinterpret_cast<void**>(&sink)));
  ComPtr<IKSServer> fromSink;
  EXPECT_EQ(S_OK, sink->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&fromSink)));

  VariantValue statistics;
  EXPECT_EQ(KSOM_E_ENGINENOTAVAILABLE, info->GetEngineStatistics(4, statistics.Ptr()));
  EXPECT_EQ(E_POINTER, info->GetEngineStatistics(4, nullptr));
  const BStr key(KsDataStoreKeyPath(u"Stats").c_str());
  // Reported but not loaded in this process: not asked.
  ASSERT_EQ(S_OK, sink->LibraryLoaded(key.Get(), 3, BStr(u"QuorvelORA.dll").Get()));
  EXPECT_EQ(KSOM_E_ENGINENOTAVAILABLE, info->GetEngineStatistics(3, statistics.Ptr()));
  EXPECT_EQ(E_INVALIDARG, sink->LibraryLoaded(key.Get(), 13, BStr(u"qs5.dll").Get()));
  EXPECT_EQ(S_OK, sink->LibraryUnloaded(key.Get(), BStr(u"qs5.dll").Get()));
  EXPECT_EQ(E_INVALIDARG, sink->LibraryUnloaded(key.Get(), BStr(u"").Get()));

  LONG counter = 7;
  ASSERT_EQ(S_OK, server_->SetStatisticsCounter(&counter));
  const struct Case {
    const char16_t* library;
    LONG type;
    LONG count;
  } cases[] = {{u"Quorvel.dll", 1, 54}, {u"qs5.dll", 10, 56}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.library));
    HMODULE loaded = LoadLibraryW((Utf8ToWide(CV_ENGINE_MODULE).substr(0, Utf8ToWide(CV_ENGINE_MODULE).rfind(u'/') + 1) +
                                   c.library).c_str());
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(S_OK, sink->LibraryLoaded(key.Get(), c.type, BStr(c.library).Get()));
    ASSERT_EQ(S_OK, info->GetEngineStatistics(c.type, statistics.Ptr())) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, statistics.Type());
    SAFEARRAY* rows = statistics.Get().parray;
    EXPECT_EQ(0, rows->rgsabound[0].lLbound);
    ASSERT_EQ(1u, rows->rgsabound[0].cElements);
    LONG index = 0;
    VariantValue row;
    ASSERT_EQ(S_OK, SafeArrayGetElement(rows, &index, row.Ptr()));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, row.Type());
    VariantValue name;
    VariantValue counters;
    ASSERT_EQ(S_OK, SafeArrayGetElement(row.Get().parray, &index, name.Ptr()));
    index = 1;
    ASSERT_EQ(S_OK, SafeArrayGetElement(row.Get().parray, &index, counters.Ptr()));
    std::u16string expectedName(c.library);
    expectedName.resize(expectedName.rfind(u'.'));
    EXPECT_EQ(expectedName, std::u16string(name.Get().bstrVal));
    ASSERT_EQ(VT_ARRAY | VT_I4, counters.Type());
    ASSERT_EQ(static_cast<ULONG>(c.count), counters.Get().parray->rgsabound[0].cElements);
    if (c.type == 1) {
      LONG last = c.count - 1;
      LONG value = 0;
      ASSERT_EQ(S_OK, SafeArrayGetElement(counters.Get().parray, &last, &value));
      EXPECT_EQ(7, value);
    }
    FreeLibrary(loaded);
  }
  server_->SetStatisticsCounter(nullptr);
}

}  // namespace

namespace {

// The shared folder of the server, its network path through the share table, the vault file-system share path and
// the computer's workgroup.
TEST_F(ServerDataStores, SharedFolderIsCheckedAndFoundThroughItsShare) {
  BStr text;
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, server_->get_SharedFolder(&text));
  EXPECT_EQ(E_INVALIDARG, server_->put_SharedFolder(nullptr));
  EXPECT_EQ(E_INVALIDARG, server_->get_SharedFolder(nullptr));

  const std::u16string folder = folder_ + u"/Docs";
  ASSERT_EQ(S_OK, server_->put_SharedFolder(BStr(folder.c_str()).Get()));
  EXPECT_EQ(KSOM_E_FOLDERNOTFOUND, server_->get_SharedFolder(&text));
  const std::string failure = WideToUtf8(KsTestThreadErrorText());
  EXPECT_NE(std::string::npos, failure.find(WideToUtf8(folder))) << failure;
  EXPECT_FALSE(text.Get());

  std::filesystem::create_directories(WideToUtf8(folder));
  ASSERT_EQ(S_OK, server_->get_SharedFolder(&text)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(folder, std::u16string(text.View()));
  EXPECT_EQ(KSOM_E_FOLDERNOTSHARED, server_->get_SharedFolderUNC(&text));

  // Another folder's share first, then the folder's own, whose path differs in letter case.
  std::filesystem::create_directories(root_.path() + "/Other");
  const std::u16string other = folder_ + u"/Other";
  const std::u16string upper = folder_ + u"/DOCS";
  for (const auto& [name, path] : {std::pair{u"Other", other}, std::pair{u"Docs", upper}}) {
    SHARE_INFO_2 info{};
    info.shi2_netname = const_cast<LPWSTR>(name);
    info.shi2_remark = const_cast<LPWSTR>(u"");
    info.shi2_path = const_cast<LPWSTR>(path.c_str());
    ASSERT_EQ(NERR_Success, NetShareAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&info), nullptr));
  }
  BStr computer;
  ASSERT_EQ(S_OK, server_->get_ComputerName(&computer));
  ASSERT_EQ(S_OK, server_->get_SharedFolderUNC(&text)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"\\\\" + std::u16string(computer.View()) + u"\\Docs", std::u16string(text.View()));
}

TEST_F(ServerDataStores, FileSystemSharePathAndDomainName) {
  std::u16string computer;
  ASSERT_TRUE(KsGetLocalComputerName(computer));
  const std::u16string key = std::u16string(KsGetProductRoot()) + u"\\OML\\KSFSSharePath";
  const struct Case {
    const char16_t* value;  // null: no key
    std::u16string expected;
  } cases[] = {
      {nullptr, u"\\\\" + computer + u"\\ks"},
      {u"", u"\\\\" + computer + u"\\ks"},
      {u"Vaults", u"\\\\" + computer + u"\\vaults"},
      {u"\\\\NAS\\Vaults\\Sub", u"\\\\NAS\\vaults\\sub"},
      {u"\\\\NAS", u"\\\\NAS"},
      {u"D:\\Vaults", u"D:\\Vaults"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? WideToUtf8(c.value) : "no key");
    KsDeleteRegistryTree(key);
    if (c.value) KsTestWriteString(HKEY_LOCAL_MACHINE, key, nullptr, c.value);
    BStr path;
    ASSERT_EQ(S_OK, server_->get_KSFSSharePath(&path)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.expected, std::u16string(path.View()));
  }
  EXPECT_EQ(E_POINTER, server_->get_KSFSSharePath(nullptr));

  KsTestWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvana\\Security", u"Workgroup", u"Lab");
  BStr domain;
  ASSERT_EQ(S_OK, server_->get_DomainName(&domain));
  EXPECT_EQ(u"LAB", std::u16string(domain.View()));
  EXPECT_EQ(E_INVALIDARG, server_->get_DomainName(nullptr));
}

}  // namespace

namespace {

// The server-wide settings under the product root: defaults of missing values, round trips, deletion by null and
// the refused values.
TEST_F(ServerDataStores, ServerSettingsRoundTripInTheirKeys) {
  ComPtr<IKSServer17> settings;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&settings)));
  LONG threshold = 0;
  ASSERT_EQ(S_OK, settings->get_BatchCallThreshold(&threshold));
  EXPECT_EQ(500, threshold);
  ASSERT_EQ(S_OK, settings->put_BatchCallThreshold(64));
  ASSERT_EQ(S_OK, settings->get_BatchCallThreshold(&threshold));
  EXPECT_EQ(64, threshold);

  BStr text;
  ASSERT_EQ(S_OK, settings->put_TaskServerMachine(BStr(u"TASKS1").Get()));
  ASSERT_EQ(S_OK, settings->get_TaskServerMachine(&text));
  EXPECT_EQ(u"TASKS1", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->put_TaskServerMachine(nullptr));
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, settings->get_TaskServerMachine(&text));
  EXPECT_NE(std::string::npos, WideToUtf8(KsTestThreadErrorText()).find("TaskServerMachine"));
  ASSERT_EQ(S_OK, settings->put_TaskServerMachine(BStr(std::u16string(130, u'm').c_str()).Get()));
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, settings->get_TaskServerMachine(&text));

  ASSERT_EQ(S_OK, settings->get_MailServerParameters(&text));
  EXPECT_EQ(u"", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->put_MailServerParameters(BStr(u"smtp=mail1").Get()));
  ASSERT_EQ(S_OK, settings->get_MailServerParameters(&text));
  EXPECT_EQ(u"smtp=mail1", std::u16string(text.View()));
  // The parameters carry a password: they are stored protected, read back as written; a clear text an older
  // version stored still reads.
  const std::u16string secret = u"Host=smtp;UserName=mailer;Password=\"s3;cr*t\";";
  ASSERT_EQ(S_OK, settings->put_MailServerParameters(BStr(secret).Get()));
  ASSERT_EQ(S_OK, settings->get_MailServerParameters(&text));
  EXPECT_EQ(WideToUtf8(secret), WideToUtf8(std::u16string(text.View())));
  HKEY serverKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(KsGetProductRoot()) + u"\\Server").c_str(),
                                         0, KEY_ALL_ACCESS, &serverKey));
  std::vector<BYTE> stored(4096);
  DWORD type = 0, size = static_cast<DWORD>(stored.size());
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(serverKey, u"MailServerParameters", nullptr, &type, stored.data(), &size));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  const std::u16string password = u"s3;cr*t";
  const auto* bytes = reinterpret_cast<const BYTE*>(password.data());
  EXPECT_EQ(stored.begin() + size,
            std::search(stored.begin(), stored.begin() + size, bytes, bytes + password.size() * sizeof(char16_t)));
  const std::u16string older = u"Host=old;Password=clear;";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(serverKey, u"MailServerParameters", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(older.c_str()),
                                          static_cast<DWORD>((older.size() + 1) * sizeof(char16_t))));
  RegCloseKey(serverKey);
  ASSERT_EQ(S_OK, settings->get_MailServerParameters(&text));
  EXPECT_EQ(WideToUtf8(older), WideToUtf8(std::u16string(text.View())));

  const struct Flag {
    const char* what;
    HRESULT (IKSServer17::*get)(VARIANT_BOOL*);
    HRESULT (IKSServer17::*put)(VARIANT_BOOL);
    const char16_t* value;
  } flags[] = {
      {"user management", &IKSServer17::get_UseEnterpriseServicesForUserManagement,
       &IKSServer17::put_UseEnterpriseServicesForUserManagement, u"UseEnterpriseServicesForUserManagement"},
      {"audit", &IKSServer17::get_UseEnterpriseServicesForAudit, &IKSServer17::put_UseEnterpriseServicesForAudit,
       u"UseEnterpriseServicesForAudit"},
  };
  IKSServer17* server = settings.Get();
  for (const Flag& c : flags) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL on = 7;
    ASSERT_EQ(S_OK, (server->*c.get)(&on));
    EXPECT_EQ(VARIANT_FALSE, on);
    ASSERT_EQ(S_OK, (server->*c.put)(VARIANT_TRUE));
    ASSERT_EQ(S_OK, (server->*c.get)(&on));
    EXPECT_EQ(VARIANT_TRUE, on);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(KsGetProductRoot()) + u"\\Server").c_str(),
                                           0, KEY_READ, &key));
    DWORD stored = 0;
    DWORD size = sizeof stored;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.value, nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size));
    RegCloseKey(key);
    EXPECT_EQ(1u, stored);
  }
  VARIANT_BOOL available = VARIANT_FALSE;
  ASSERT_EQ(S_OK, settings->get_QuarrycacheAvailable(&available));
  EXPECT_EQ(VARIANT_TRUE, available);
}

// The audit, notification, full-text and mail settings of one data store.
TEST_F(ServerDataStores, DataStoreSettingsGoThroughItsParameters) {
  ComPtr<IKSServer17> settings;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&settings)));
  ASSERT_EQ(S_OK, Create(u"Set")) << WideToUtf8(KsTestThreadErrorText());
  const BStr name(u"Set");
  EXPECT_EQ(E_INVALIDARG, settings->SetAudit(name.Get(), VARIANT_TRUE, BStr(u"").Get(), nullptr));
  ASSERT_EQ(S_OK, settings->SetAudit(name.Get(), VARIANT_TRUE, BStr(u"db=audit").Get(), BStr(u"Trail").Get()));
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(S_OK, settings->GetAuditEnabled(name.Get(), &on));
  EXPECT_EQ(VARIANT_TRUE, on);
  BStr text;
  ASSERT_EQ(S_OK, settings->GetAuditConnectionString(name.Get(), &text));
  EXPECT_EQ(u"db=audit", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->GetAuditTableName(name.Get(), &text));
  EXPECT_EQ(u"Trail", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->SetAudit(name.Get(), VARIANT_FALSE, nullptr, nullptr));
  ASSERT_EQ(S_OK, settings->GetAuditEnabled(name.Get(), &on));
  EXPECT_EQ(VARIANT_FALSE, on);
  ASSERT_EQ(S_OK, settings->GetAuditConnectionString(name.Get(), &text));
  EXPECT_EQ(u"", std::u16string(text.View()));

  ASSERT_EQ(S_OK, settings->SetNotificationsConnectionString(name.Get(), BStr(u"db=notify").Get()));
  ASSERT_EQ(S_OK, settings->GetNotificationsConnectionString(name.Get(), &text));
  EXPECT_EQ(u"db=notify", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->GetFullTextEnabled(name.Get(), &on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(KSOM_E_DATASTORENOTREGISTERED, settings->GetAuditEnabled(BStr(u"Nowhere").Get(), &on));
  EXPECT_EQ(E_INVALIDARG, settings->SetNotificationsConnectionString(BStr(u"").Get(), BStr(u"x").Get()));

  // Mail settings fall back to the server's.
  ASSERT_EQ(S_OK, settings->put_MailServerParameters(BStr(u"smtp=server").Get()));
  ASSERT_EQ(S_OK, settings->GetDataStoreMailServerParameters(name.Get(), &text));
  EXPECT_EQ(u"smtp=server", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->SetDataStoreMailServerParameters(name.Get(), BStr(u"smtp=own").Get()));
  ASSERT_EQ(S_OK, settings->GetDataStoreMailServerParameters(name.Get(), &text));
  EXPECT_EQ(u"smtp=own", std::u16string(text.View()));
  ASSERT_EQ(S_OK, settings->SetDataStoreMailServerParameters(name.Get(), nullptr));
  ASSERT_EQ(S_OK, settings->GetDataStoreMailServerParameters(name.Get(), &text));
  EXPECT_EQ(u"smtp=server", std::u16string(text.View()));
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, settings->SetDataStoreMailServerParameters(BStr(u"Nowhere").Get(), nullptr));

  // The last full-text filter run: 8 bytes of a date, 0 when missing; another size is refused.
  DATE date = 1;
  ASSERT_EQ(S_OK, settings->GetLastFullTextFilter(name.Get(), &date));
  EXPECT_EQ(0, date);
  ASSERT_EQ(S_OK, settings->SetLastFullTextFilter(name.Get(), 45000.5));
  ASSERT_EQ(S_OK, settings->GetLastFullTextFilter(name.Get(), &date));
  EXPECT_EQ(45000.5, date);
  ASSERT_EQ(S_OK, settings->SetLastFullTextFilter(name.Get(), 0));
  ASSERT_EQ(S_OK, settings->GetLastFullTextFilter(name.Get(), &date));
  EXPECT_EQ(0, date);
  KsTestWriteDword(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Set"), u"LastFullTextFilter", 3);
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, settings->GetLastFullTextFilter(name.Get(), &date));
  EXPECT_EQ(E_INVALIDARG, settings->SetLastFullTextFilter(BStr(u"").Get(), 1));
}

}  // namespace

namespace {

// The outside user database's naming options and connection: nothing stored reads as zero and null, only the
// allowed values are written, and a stored value out of range is refused on reading.
TEST_F(ServerDataStores, UserDatabaseNamingAndConnection) {
  ComPtr<IKSServer17> settings;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&settings)));
  LONG options = 5;
  BStr connection(u"poison");
  ASSERT_EQ(S_OK, settings->get_UserDatabaseNamingOptions(&options));
  EXPECT_EQ(0, options);
  ASSERT_EQ(S_OK, settings->get_UserDatabaseConnection(&options, &connection));
  EXPECT_EQ(0, options);
  EXPECT_FALSE(connection.Get());

  const struct Case {
    LONG options;
    HRESULT expected;
  } naming[] = {{0, S_OK}, {LONG(0x80000000), S_OK}, {1, E_INVALIDARG}, {LONG(0x80000001), E_INVALIDARG}};
  for (const Case& c : naming) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(S_OK, settings->put_UserDatabaseNamingOptions(0));
    EXPECT_EQ(c.expected, settings->put_UserDatabaseNamingOptions(c.options));
    ASSERT_EQ(S_OK, settings->get_UserDatabaseNamingOptions(&options));
    EXPECT_EQ(c.expected == S_OK ? c.options : 0, options);
  }
  const std::u16string key = std::u16string(KsGetProductRoot()) + u"\\Server\\UserDatabase";
  KsTestWriteDword(HKEY_LOCAL_MACHINE, key, u"NamingOptions", 2);
  EXPECT_EQ(E_FAIL, settings->get_UserDatabaseNamingOptions(&options));

  EXPECT_EQ(E_INVALIDARG, settings->put_UserDatabaseConnection(2, BStr(u"db").Get()));
  EXPECT_EQ(E_INVALIDARG, settings->put_UserDatabaseConnection(1, BStr(u"").Get()));
  ASSERT_EQ(S_OK, settings->put_UserDatabaseConnection(1, BStr(u"db=users").Get()));
  ASSERT_EQ(S_OK, settings->get_UserDatabaseConnection(&options, &connection));
  EXPECT_EQ(1, options);
  EXPECT_EQ(u"db=users", std::u16string(connection.View()));
  KsTestWriteDword(HKEY_LOCAL_MACHINE, key, u"ConnectionOptions", 7);
  EXPECT_EQ(E_FAIL, settings->get_UserDatabaseConnection(&options, &connection));
  EXPECT_FALSE(connection.Get());
}

// Catalog names: a stored one, "KS <name>" for a short data store name, and a made, stored unique one for a long
// name only when asked to create it.
TEST_F(ServerDataStores, FullTextCatalogNames) {
  const std::u16string longName(40, u'L');
  for (const std::u16string& name : {std::u16string(u"Cat"), longName}) ASSERT_EQ(S_OK, Create(name.c_str()));
  BStr catalog;
  ASSERT_EQ(S_OK, server_->GetFullTextCatalogName(0, BStr(u"Cat").Get(), &catalog));
  EXPECT_EQ(u"KS Cat", std::u16string(catalog.View()));
  KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Cat"), u"FullTextCatalog", u"Own");
  ASSERT_EQ(S_OK, server_->GetFullTextCatalogName(0, BStr(u"Cat").Get(), &catalog));
  EXPECT_EQ(u"Own", std::u16string(catalog.View()));
  KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Cat"), u"FullTextCatalog", std::u16string(41, u'x'));
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, server_->GetFullTextCatalogName(0, BStr(u"Cat").Get(), &catalog));

  EXPECT_EQ(E_UNEXPECTED, server_->GetFullTextCatalogName(0, BStr(longName.c_str()).Get(), &catalog));
  ASSERT_EQ(S_OK, server_->GetFullTextCatalogName(1, BStr(longName.c_str()).Get(), &catalog));
  const std::u16string made(catalog.View());
  EXPECT_EQ(40u, made.size());
  EXPECT_EQ(u"KS " + longName.substr(0, 21), made.substr(0, 24));
  EXPECT_EQ(std::u16string::npos, made.find_first_not_of(u"0123456789ABCDEF", 24));
  ASSERT_EQ(S_OK, server_->GetFullTextCatalogName(0, BStr(longName.c_str()).Get(), &catalog));
  EXPECT_EQ(made, std::u16string(catalog.View()));  // stored, so the same name comes back
  EXPECT_EQ(E_INVALIDARG, server_->GetFullTextCatalogName(0, nullptr, &catalog));
  EXPECT_EQ(KSOM_E_CANNOT_READ_KEY, server_->GetFullTextCatalogName(0, BStr(u"Nowhere").Get(), &catalog));
}

}  // namespace

namespace {

TEST_F(ServerDataStores, AccountNamesAreCheckedByLookup) {
  ComPtr<IKSServer17> settings;
  ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&settings)));
  std::ofstream(root_.path() + "/accounts") << KsTestIds("user:alice:{0}:{0}:Alice:x\n");
  const char16_t* own = u"alice";
  std::u16string computer;
  ASSERT_TRUE(KsGetLocalComputerName(computer));
  const struct Case {
    std::u16string account;
    HRESULT expected;
  } cases[] = {
      {own, S_OK},
      {computer + u"\\" + own, S_OK},
      {u"no-such-account-here", E_INVALIDARG},
      {u"ELSEWHERE\\" + std::u16string(own), E_INVALIDARG},
      {u"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.account));
    VARIANT_BOOL valid = 7;
    EXPECT_EQ(c.expected, settings->CheckAccountName(BStr(c.account.c_str()).Get(), &valid));
    EXPECT_EQ(c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE, valid);
  }
  VARIANT_BOOL valid = 7;
  EXPECT_EQ(E_POINTER, settings->CheckAccountName(nullptr, &valid));
}

}  // namespace

namespace {

// An ID service whose disk is full: every NewId fails with the engine's code and text.
class FullDiskIds final : public IKSIdService, public ISupportErrorInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IKSIdService) {
      *out = static_cast<IKSIdService*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  HRESULT NewId(GUID*) override {
    ComPtr<ICreateErrorInfo> made;
    CreateErrorInfo(&made);
    made->SetDescription(const_cast<LPOLESTR>(u"There is not enough space on the disk."));
    ComPtr<IErrorInfo> info;
    made.As(&info);
    SetErrorInfo(0, info.Get());
    return KSCI_E_DISK_FULL;
  }
  HRESULT GetCounter(GUID*, BSTR, ULONG*) override { return E_NOTIMPL; }
  HRESULT NextCounterValue(GUID*, BSTR, ULONG*) override { return E_NOTIMPL; }
  HRESULT ResetCounter(GUID*, BSTR, ULONG) override { return E_NOTIMPL; }
};

// An ID that cannot be made names its cause, and the text stays the same however often the call fails.
TEST_F(ServerDataStores, AnIdThatCannotBeMadeNamesItsCauseAndTheTextDoesNotGrowWithEachCall) {
  ASSERT_EQ(S_OK, Create(u"Full")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSDataStore> store;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Full").Get(), &store));
  ComPtr<IKSExtendedDataStore> extended;
  ASSERT_EQ(S_OK, store.As(&extended));
  FullDiskIds ids;
  KSSectionNumber number{};
  std::u16string first;
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    GUID id{};
    EXPECT_EQ(KSCI_E_DISK_FULL, extended->CreateObjectId(&ids, &number, &id));  // the cause's code
    const std::u16string text = KsTestThreadErrorText();
    EXPECT_NE(std::u16string::npos, text.find(u"not enough space on the disk")) << WideToUtf8(text);
    if (call == 0) first = text;
    EXPECT_EQ(WideToUtf8(first), WideToUtf8(text));
  }
}

}  // namespace
