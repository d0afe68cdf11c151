// The server object over the real engine: created aggregated, it creates a data store (registry layout and
// database), hands it out by name with its identifier, state flags and exclusive-open lock, and refuses another
// computer's address as unreachable.
#include "CKSServer.h"
#include "CLibrary.h"
#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "KsVaultAddress.h"
#include "ObjsrvTestSupport.h"

#include <objsrv/KsomErrors.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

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
    engine_ = LoadLibraryW(Utf8ToWide(CV_ENGINE_MODULE).c_str());
    ASSERT_NE(nullptr, engine_);
    auto registerServer =
        reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(engine_, "DllRegisterServer")));
    ASSERT_EQ(S_OK, registerServer());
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

  // Not built yet: sections answer E_NOTIMPL, never success.
  LONG count = 0;
  EXPECT_EQ(E_NOTIMPL, flagsAgain->GetSectionCount(&count));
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

}  // namespace
