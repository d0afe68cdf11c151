// Log-on through the vault server's own user database (its module loaded by name and registered, as the server
// does) instead of the tests' stand-in: the caller's account is known to it, an account it does not know is
// refused.
#include "AccountsTestSupport.h"
#include "SectionTestSupport.h"

#include "CKSSection.h"
#include "KsCallerAccount.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>

#include <Modules/Modules.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class SectionsWithUserDatabase : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    // The machine's accounts: one of this computer's users, and the test's own account when it is not the
    // server's (root runs as the system account, which the user database knows without an entry).
    std::string accounts = KsTestIds("user:alice:{0}:{0}:Alice Archer:x\ngroup:alice:{0}:\n");
    if (getuid() != 0) {
      accounts += "user:runner:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + ":Runner:x\n";
      accounts += "group:runner:" + std::to_string(getgid()) + ":\n";
    }
    std::ofstream(root_.path() + "/accounts") << accounts;
    RevokeUserDatabase();
    module_ = LoadLibraryW(Utf8ToWide(CV_USERDB_MODULE).c_str());
    ASSERT_NE(nullptr, module_);
    using RegisterFunction = HRESULT (*)();
    auto registerServer =
        reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
    ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended_)));
    ASSERT_EQ(S_OK, extended_->get_DataServer(&data_));
  }
  void TearDown() override {
    data_.Reset();
    extended_.Reset();
    SectionTest::TearDown();
    if (module_) FreeLibrary(module_);
  }
  // A section of the data store logged on as user of this computer.
  HRESULT LogOnAs(const char16_t* user, ComPtr<IKSSection>& section) {
    CKSSection::Setup setup;
    setup.server = server_.Get();
    setup.library = library_;
    setup.dataStore = extended_.Get();
    setup.database = data_.Get();
    setup.vaultName = u"Main";
    setup.user = user;
    setup.domain = u".";
    CKSError error;
    return CKSSection::CreateInstance(error, setup, nullptr, &section);
  }

  HMODULE module_ = nullptr;
  ComPtr<IKSExtendedDataStore2> extended_;
  ComPtr<IKSDataServer> data_;
};

TEST_F(SectionsWithUserDatabase, TheCallersAccountLogsOnUnderItsAccountName) {
  BStr account;
  ASSERT_EQ(S_OK, KsGetCallerAccountName(nullptr, account));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
  BStr user;
  ASSERT_EQ(S_OK, section->get_User(&user));
  // The work-list name of an account that has none stored is the account's name without its domain.
  const std::u16string logon(account.View());
  EXPECT_EQ(logon.substr(logon.rfind(u'\\') + 1), std::u16string(user.View()));
  // The repository names the user's own context after the full name it asks for by that user name: the system
  // account (root's) has its short name as user name, which no account of the directory bears.
  ComPtr<IKSSecurityContext3> security;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSSecurityContext3, reinterpret_cast<void**>(&security)));
  BStr fullName;
  EXPECT_EQ(S_OK, security->GetFullUserName(user.Get(), &fullName)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(getuid() == 0 ? u"SYSTEM" : u"Runner", std::u16string(fullName.View()));
  ComPtr<IKSObject> root;
  EXPECT_EQ(S_OK, section->get_RootObject(&root)) << WideToUtf8(KsTestThreadErrorText());
}

TEST_F(SectionsWithUserDatabase, AnAccountTheUserDatabaseDoesNotKnowIsRefused) {
  ComPtr<IKSSection> section;
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), LogOnAs(u"no-such-account", section));
  EXPECT_FALSE(section);
}

}  // namespace
