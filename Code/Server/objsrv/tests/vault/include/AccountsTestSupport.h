// Other identities for the tests that log on as more than the test's own account: an "accounts" file in the state
// root (alice and bob, both in group "users" 100; the runner's own account when it is not root), the state root
// shared with those accounts, the tokens of an account around a call, and a user database that knows every
// account by its logon name. The accounts' SIDs are S-1-22-1-<uid>, the groups' S-1-22-2-<gid>.
//
// The test accounts' IDs are chosen at run time among those no account of the machine holds (TestAccountIds.h):
// alice has ID {0}, bob {1} and carol {2} in texts passed through KsTestIds ("S-1-22-1-{0}" is alice's SID).
#pragma once

#include <objsrv/KsomSection_NotImpl.h>
#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/OleAuto.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

inline const uid_t kTestAlice = CvTestAccountId(0);
inline const uid_t kTestBob = CvTestAccountId(1);
inline const uid_t kTestCarol = CvTestAccountId(2);

// text with the test accounts' IDs in place of "{0}" (alice), "{1}" (bob), "{2}" (carol).
inline std::string KsTestIds(const std::string& text) { return CvWithTestAccountIds(text); }
inline std::u16string KsTestIds(const std::u16string& text) { return CvWithTestAccountIds(text); }

// The accounts file's text.
inline std::string KsTestAccountsText() {
  std::string text = KsTestIds(
      "user:alice:{0}:{0}:Alice:x\nuser:bob:{1}:{1}:Bob:x\n"
      "group:alice:{0}:\ngroup:bob:{1}:\ngroup:users:100:alice,bob\n");
  if (getuid() != 0) {
    text += "user:runner:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + ":Runner:x\n";
    text += "group:runner:" + std::to_string(getgid()) + ":\n";
  }
  return text;
}

// Writes the accounts file into the state root and opens the root to the accounts: with their identity
// (impersonated) they reach the shared named objects and the vault's files, as the server's state would be
// reachable on an installed machine. Call with ASSERT_NO_FATAL_FAILURE.
inline void KsTestWriteAccounts(const std::string& stateRoot) {
  std::ofstream(stateRoot + "/accounts") << KsTestAccountsText();
  ASSERT_EQ(0, chmod(stateRoot.c_str(), 0755));
  for (const char* folder : {"/run", "/run/objects"}) {
    std::filesystem::create_directories(stateRoot + folder);
    ASSERT_EQ(0, chmod((stateRoot + folder).c_str(), 01777));
  }
}

// Runs call with the identity of the account of uid (impersonated around the call only) and returns its result.
template <class Call>
HRESULT KsTestCallAs(uid_t uid, Call call) {
  HANDLE token = nullptr;
  if (!CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token)) return E_ACCESSDENIED;
  const bool impersonating = ImpersonateLoggedOnUser(token);
  CloseHandle(token);
  if (!impersonating) return E_ACCESSDENIED;
  const HRESULT hr = call();
  RevertToSelf();
  return hr;
}

// The user database the section asks at log-on: every account is known, unlocked and named by its logon name.
class KsTestAccountsUserDatabase final : public IICUserDB5NotImpl {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new KsTestAccountsUserDatabase();
    HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IICUserDB5) return E_NOINTERFACE;
    *ppv = static_cast<IICUserDB5*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetUserName(IUnknown*, BSTR logonName, BSTR* userName) override {
    *userName = SysAllocString(logonName);
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR account, BSTR* fullName) override {
    *fullName = SysAllocString(account);
    return S_OK;
  }
  HRESULT CheckAccount(IUnknown*, BSTR logonName, SHORT* locked, BSTR* userName) override {
    *locked = 0;
    *userName = SysAllocString(logonName);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};
