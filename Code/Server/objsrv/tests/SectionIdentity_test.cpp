// The section's caller identity through the real section and real tokens of test accounts: the key that every
// switch needs (only the very key this process issued), privileged mode through the test form, switching to the
// user of a token (with and without duplication) and what the section then tells of its account, token
// duplication, and the log-on as a named account that a caller without the server's account never gets.
#include "AccountsTestSupport.h"
#include "KsPrivilegedAccessKey.h"
#include "SectionTestSupport.h"

#include <Security/Accounts.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <Com/VariantValue.h>
#include <TestSupport/ComOut.h>

#include <atomic>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const uid_t kAlice = kTestAlice;

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

// The user database with the face for values of an entry: value id of user is "<user>#<id>".
class ValuedUserDatabase final : public IICUserDB5NotImpl {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new ValuedUserDatabase();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IICUserDB5 || iid == IID_IICUserDB4) {
      *ppv = static_cast<IICUserDB5*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetUserName(IUnknown*, BSTR logonName, BSTR* userName) override {
    *userName = SysAllocString((u"User " + std::u16string(logonName)).c_str());
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR account, BSTR* fullName) override {
    *fullName = SysAllocString((u"Full " + std::u16string(account)).c_str());
    return S_OK;
  }
  HRESULT CheckAccount(IUnknown*, BSTR logonName, SHORT* locked, BSTR* userName) override {
    *locked = 0;
    *userName = SysAllocString((u"User " + std::u16string(logonName)).c_str());
    return S_OK;
  }
  HRESULT GetUserValue(BSTR user, SHORT id, VARIANT* value) override {
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString((std::u16string(user) + u"#" + Utf8ToWide(std::to_string(id))).c_str());
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class SectionIdentity : public SectionTest {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts")
        << KsTestIds("user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\ngroup:alice:{0}:\ngroup:bob:{1}:\n"
                     "group:staff:{2}:alice\n");
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&ValuedUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&valuedFactory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, valuedFactory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &valuedCookie_));
    ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSecurityContext6, Out(security_)));
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal)));
    CKSError error;
    ASSERT_EQ(S_OK, KsBuildPrivilegedAccessKey(error, internal.Get(), &key_));
  }
  void TearDown() override {
    KsFreePrivilegedAccessKey(key_);
    if (alice_) CloseHandle(alice_);
    security_.Reset();
    section_.Reset();
    if (valuedFactory_) {
      CoRevokeClassObject(valuedCookie_);
      valuedFactory_->Release();
    }
    SectionTest::TearDown();
  }
  HANDLE Alice() {
    if (!alice_) {
      EXPECT_TRUE(CvCreateTokenForUid(kAlice, LOGON32_LOGON_NETWORK, &alice_));
    }
    return alice_;
  }
  std::string LoginName() {
    BStr user, domain;
    EXPECT_EQ(S_OK, security_->GetLoginNameParts(&user, &domain)) << Why();
    return WideToUtf8(domain.View()) + "\\" + WideToUtf8(user.View());
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSSecurityContext6> security_;
  BSTR key_ = nullptr;
  HANDLE alice_ = nullptr;
  IUnknown* valuedFactory_ = nullptr;
  DWORD valuedCookie_ = 0;
};

TEST_F(SectionIdentity, OnlyTheIssuedKeyOpensASwitch) {
  const std::string before = LoginName();
  BStr copy(key_);                           // the same characters, not the issued key
  BStr shortKey(std::u16string(key_).substr(0, 13).c_str());
  const struct Case {
    const char* what;
    BSTR key;
    HRESULT expected;
  } cases[] = {
      {"no key", nullptr, E_INVALIDARG},
      {"a copy of the key", copy.Get(), E_ACCESSDENIED},
      {"13 characters", shortKey.Get(), E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, security_->SetIdentityFromToken(Alice(), c.key));
    EXPECT_EQ(c.expected, security_->TestToken(Alice(), c.key));
    EXPECT_EQ(c.expected, security_->SetIdentityFromProcessToken(Alice(), GetCurrentProcessId(), c.key));
  }
  EXPECT_EQ(before, LoginName());
}

TEST_F(SectionIdentity, TheTestFormWithoutATokenEntersPrivilegedMode) {
  const DWORD self = GetCurrentProcessId();
  EXPECT_EQ(E_INVALIDARG, security_->SetIdentityFromProcessToken(nullptr, self, key_));
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal)));
  // alice is no manager: only the test form makes her section privileged.
  EXPECT_EQ(S_OK, security_->SetIdentityFromToken(Alice(), key_)) << Why();
  VARIANT_BOOL privileged = VARIANT_TRUE;
  EXPECT_EQ(S_OK, internal->get_IsPrivilegedMode(&privileged));
  EXPECT_EQ(VARIANT_FALSE, privileged);
  EXPECT_EQ(S_OK, security_->TestIdentityFromProcessToken(nullptr, self, key_)) << Why();
  EXPECT_EQ(S_OK, internal->get_IsPrivilegedMode(&privileged));
  EXPECT_EQ(VARIANT_TRUE, privileged);
}

TEST_F(SectionIdentity, ASwitchMakesTheTokensUserTheSectionsAccount) {
  const std::string before = LoginName();
  ASSERT_NE(std::string::npos, before.find('\\'));
  // Testing changes nothing.
  EXPECT_EQ(S_OK, security_->TestToken(Alice(), key_)) << Why();
  EXPECT_EQ(S_OK, security_->TestIdentityFromProcessToken(Alice(), GetCurrentProcessId(), key_)) << Why();
  EXPECT_EQ(before, LoginName());
  EXPECT_EQ(S_OK, security_->SetIdentityFromProcessToken(Alice(), GetCurrentProcessId(), key_)) << Why();
  const std::string switched = LoginName();
  EXPECT_EQ("\\alice", switched.substr(switched.size() - 6));
  BStr full;
  EXPECT_EQ(S_OK, security_->GetFullUserName(nullptr, &full));
  EXPECT_EQ(switched, WideToUtf8(full.View()));
  // The section's token can be handed to a process (here this one) as a handle of its own.
  HANDLE copy = nullptr;
  EXPECT_EQ(S_OK, security_->DuplicateTokenToProcess(GetCurrentProcessId(), &copy)) << Why();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(S_OK, security_->SetIdentityFromToken(copy, key_)) << Why();
  CloseHandle(copy);
  EXPECT_EQ(switched, LoginName());
}

TEST_F(SectionIdentity, SmallAnswersAndRefusals) {
  DWORD pid = 0;
  EXPECT_EQ(S_OK, security_->get_ProcessId(&pid));
  EXPECT_EQ(static_cast<DWORD>(getpid()), pid);
  EXPECT_EQ(E_INVALIDARG, security_->get_ProcessId(nullptr));
  BStr user;
  EXPECT_EQ(E_POINTER, security_->GetLoginNameParts(&user, nullptr));
  EXPECT_EQ(nullptr, user.Get());
  // A log-on as a named account: never without a key, and never for a caller that is not the server's account
  // (the test calls in process, not as a client of the server).
  EXPECT_EQ(E_INVALIDARG, security_->LogonAs(nullptr, BStr(u"DOM").Get(), key_));
  EXPECT_EQ(E_ACCESSDENIED, security_->LogonAs(BStr(u"bob").Get(), BStr(u"DOM").Get(), nullptr));
  LONG active = 1;
  BStr domain;
  EXPECT_EQ(S_OK, security_->GetLogonAsUser(&active, &user, &domain));
  EXPECT_EQ(0, active);
  EXPECT_EQ(E_POINTER, security_->GetLogonAsUser(nullptr, &user, &domain));
  // Values of a user's entry: a named user's, or without a name the section's own user's.
  VariantValue value;
  EXPECT_EQ(S_OK, security_->GetUserDatabaseValue(BStr(u"carol").Get(), 7, value.Ptr())) << Why();
  EXPECT_EQ(u"carol#7", std::u16string(value.Get().bstrVal));
  EXPECT_EQ(S_OK, security_->GetUserDatabaseValue(nullptr, 2, value.Ptr())) << Why();
  EXPECT_EQ(u"User " + Utf8ToWide(LoginName()) + u"#2", std::u16string(value.Get().bstrVal));
  EXPECT_EQ(E_POINTER, security_->GetUserDatabaseValue(nullptr, 2, nullptr));
}

}  // namespace

namespace {

// A user principal name is translated before the log-on: names of no user of this computer are refused with the
// directory's "not found" status; a known one reaches the log-on, which still insists on the key (the test runs
// in the server's own process, so its caller check passes) and then runs as that user of this computer.
TEST_F(SectionIdentity, APrincipalNameIsTranslatedBeforeTheLogOnChecks) {
  OLECHAR computer[64];
  DWORD length = 64;
  ASSERT_TRUE(GetComputerNameW(computer, &length));
  const std::u16string here(computer);
  const struct Case {
    const char* what;
    std::u16string principal;
    BSTR key;
    HRESULT expected;
  } cases[] = {
      {"an empty name", u"", key_, E_INVALIDARG},
      {"no domain", u"alice", key_, CV_HR(0x800410E4)},
      {"an unknown user", u"nobody@" + here, key_, CV_HR(0x800410E4)},
      {"another domain", u"alice@elsewhere.example", key_, CV_HR(0x800410E4)},
      {"a group, not a user", u"staff@" + here, key_, CV_HR(0x800410E4)},
      {"a known user, no key", u"alice@" + here, nullptr, E_ACCESSDENIED},
      {"a known user", u"alice@" + here, key_, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, security_->LogonAsPrincipal(BStr(c.principal).Get(), c.key));
    if (c.expected == CV_HR(0x800410E4)) {
      EXPECT_NE(std::string::npos, Why().find("status code is 2")) << Why();
    }
  }
  EXPECT_EQ(E_INVALIDARG, security_->LogonAsPrincipal(nullptr, key_));
  LONG active = 0;
  BStr user, domain;
  EXPECT_EQ(S_OK, security_->GetLogonAsUser(&active, &user, &domain));
  EXPECT_EQ(1, active);
  EXPECT_EQ(u"alice", user.View());
  EXPECT_EQ(here, domain.View());
}

}  // namespace
