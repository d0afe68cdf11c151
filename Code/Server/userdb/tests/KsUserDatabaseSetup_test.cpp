// How the set-up shares the provider object: one object registered in the global interface table serves every host
// (always with the direct provider, with the enterprise provider when asked), else every host makes its own; a host
// in another apartment reaches the shared direct provider without the apartment that ran the set-up; the shut-down
// withdraws the shared object.
#include "HostsOverFakeSupport.h"

#include <userdb/UserDatabase.h>
#include <userdb/UserDatabaseConfig_NotImpl.h>

#include <Com/BStr.h>
#include <ComRuntime/MessageFilters.h>
#include <Sync/Event.h>
#include <Sync/Wait.h>

#include <thread>

namespace {

// The enterprise provider's configuration, which accepts any.
class AcceptingConfig final : public CvObjectRoot, public IICUserDBConfigNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<AcceptingConfig, IICUserDBConfig>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    return CvCreator<AcceptingConfig>::CreateInstance(outer, iid, ppv);
  }
  HRESULT Initialize(LONG, BSTR, BSTR, BSTR) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
};

}  // namespace

TEST_F(HostsOverFake, OneProviderObjectServesEveryHostThroughTheTable) {
  Register(CLSID_ICUserDBEnterprise, &FakeUserDatabase::Create);
  Register(CLSID_ICUserDBEnterpriseConfig, &AcceptingConfig::Create);
  struct Case {
    const char* what;
    DWORD enterprise;
    DWORD useTable;
    int madeBySetUp;
    int madeForThreeHosts;
  };
  const Case cases[] = {
      {"direct provider: always the table", 0, 0, 1, 0},
      {"enterprise provider without the table", 1, 0, 0, 3},
      {"enterprise provider with the table", 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDword(u"\\Server", u"UseEnterpriseServicesForUserManagement", c.enterprise);
    WriteDword(u"\\Server", u"UseGITForUserManagement", c.useTable);
    model_.made = 0;
    ASSERT_EQ(S_OK, KsInitializeUserDatabase());
    EXPECT_EQ(c.madeBySetUp, model_.made);
    for (int i = 0; i < 3; ++i) {
      ComPtr<IICUserDB6> host;
      ASSERT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&host)));
      BStr name;
      EXPECT_EQ(S_OK, host->GetUserName(nullptr, BStr(u"bob").Get(), &name));
    }
    EXPECT_EQ(c.madeBySetUp + c.madeForThreeHosts, model_.made);
    // After the shut-down a host makes its own provider object again.
    EXPECT_EQ(S_OK, KsShutdownUserDatabase());
    ComPtr<IICUserDB6> late;
    ASSERT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&late)));
    EXPECT_EQ(c.madeBySetUp + c.madeForThreeHosts + 1, model_.made);
  }
}

TEST_F(UserDbTest, AHostInAnotherApartmentReachesTheSharedDirectProvider) {
  WriteDword(u"\\Server", u"UseEnterpriseServicesForUserManagement", 0);
  ASSERT_EQ(S_OK, KsInitializeUserDatabase());
  HRESULT made = E_FAIL, asked = E_FAIL;
  std::u16string name;
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      ComPtr<IICUserDB6> host;
      made = CICUserDBHost::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&host));
      VARIANT_BOOL locked = VARIANT_TRUE;
      BStr user;
      if (SUCCEEDED(made)) asked = host->CheckAccount(nullptr, BStr(u"alice").Get(), &locked, &user);
      name = std::u16string(user.View());
    }
    CoUninitialize();
    SetEvent(finished);
  });
  // This apartment, which ran the set-up, serves no calls while it waits: the other host must not need it.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(finished, 20000));
  DWORD index = 0;
  CoWaitForMultipleHandles(0, INFINITE, 1, &finished, &index);  // lets a host that does need it end
  other.join();
  CloseHandle(finished);
  EXPECT_EQ(S_OK, made);
  EXPECT_EQ(S_OK, asked);
  EXPECT_EQ(u"alice", name);
  EXPECT_EQ(S_OK, KsShutdownUserDatabase());
}
