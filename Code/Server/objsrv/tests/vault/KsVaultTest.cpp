// The test vault over the object layer's own section fixture: the fixture's parts stay here, behind the interface
// types of KsVaultTest.h.
#include "KsVaultTest.h"

#include "CKSError.h"
#include "CKSSecurity.h"
#include "KsDataStoreRegistry.h"
#include "KsGroupMembership.h"
#include "KsPrivilegedAccessKey.h"
#include "KsRegistration.h"
#include "KsSecurityStore.h"
#include "SectionTestSupport.h"

#include <Base/Utf.h>
#include <TestSupport/TestRunCache.h>
#include <objsrv/KsomParameters.h>

// The section fixture driven from another fixture's SetUp and TearDown (never run as a test of its own).
class KsVaultTest::Vault final : public SectionTest {
 public:
  using SectionTest::CreateDataStore;
  using SectionTest::folder_;
  using SectionTest::OpenSection;
  using SectionTest::RevokeUserDatabase;
  using SectionTest::server_;
  using SectionTest::SetUp;
  using SectionTest::store_;
  using SectionTest::TearDown;

  const std::string& StateRoot() const { return root_.path(); }

 private:
  void TestBody() override {}
};

// The vault (and its temporary state root) is made with the fixture, so that a test can prepare the state root
// before SetUp.
KsVaultTest::KsVaultTest() : vault_(std::make_unique<Vault>()) {}
KsVaultTest::~KsVaultTest() = default;

void KsVaultTest::SetUp() {
  // Every test's "Main" is a new vault in a new state root: what the process kept of the descriptors of the former
  // test's "Main" (their shared items and their IDs) is not this vault's.
  KsForgetSecurityStoreRecords();
  vault_->SetUp();
  if (HasFatalFailure()) return;
  server_ = vault_->server_;
  store_ = vault_->store_;
  folder_ = vault_->folder_;
}

void KsVaultTest::TearDown() {
  store_.Reset();
  server_.Reset();
  vault_->TearDown();
}

HRESULT KsVaultTest::CreateDataStore(const char16_t* name) { return vault_->CreateDataStore(name); }

HRESULT KsVaultTest::OpenSection(ComPtr<IKSSection>& section, IKSDataStore* store) {
  return vault_->OpenSection(section, store);
}

namespace {

std::string ErrorText() { return WideToUtf8(KsTestThreadErrorText()); }

// Main's backup into folder, its backup location set back to the default afterwards.
bool BackUpMain(IKSExtendedServer* server, IKSDataStore* main, const std::string& folder) {
  ComPtr<IKSServer> administration;
  ComPtr<IUnknown> parameters;
  ComPtr<IKSGenericParameters> generic;
  if (FAILED(server->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&administration))) ||
      FAILED(administration->GetDataStoreParameters(BStr(u"Main").Get(), &parameters)) ||
      FAILED(parameters->QueryInterface(IID_IKSGenericParameters, reinterpret_cast<void**>(&generic))) ||
      FAILED(generic->put_BackupLocation(BStr(Utf8ToWide(folder).c_str()).Get()))) {
    ADD_FAILURE() << "cannot set the backup location of Main: " << ErrorText();
    return false;
  }
  const HRESULT backedUp = main->PrepareForBackup(nullptr);
  EXPECT_EQ(S_OK, backedUp) << ErrorText();
  EXPECT_EQ(S_OK, generic->put_BackupLocation(BStr(u"").Get())) << ErrorText();
  return backedUp == S_OK;
}

}  // namespace

void KsVaultTest::MakeMainOnce(const std::string& name, const std::function<void()>& make) {
  bool madeHere = false;
  const std::string backup =
      CvTestRunCache::Entry(name + "-" + CvTestRunCache::ProgramIdentity(), [&](const std::string& folder) {
        make();
        madeHere = true;
        return !HasFailure() && BackUpMain(server_.Get(), store_.Get(), folder);
      });
  if (madeHere) return;
  if (backup.empty()) return make();
  RestoreMain(backup);
}

// The restore wants Main's database closed in this process: the vault's data store objects are let go and taken
// again afterwards.
void KsVaultTest::RestoreMain(const std::string& backup) {
  store_.Reset();
  vault_->store_.Reset();
  ComPtr<IKSServer6> restorer;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID_IKSServer6, reinterpret_cast<void**>(&restorer)));
  BStr restored;
  ASSERT_EQ(S_OK, restorer->RestoreDataStoreEx(BStr(Utf8ToWide(backup).c_str()).Get(), &restored, nullptr))
      << ErrorText();
  ASSERT_EQ(u"Main", restored.View());
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Main").Get(), &vault_->store_)) << ErrorText();
  store_ = vault_->store_;
}

void KsVaultTest::RevokeUserDatabase() { vault_->RevokeUserDatabase(); }

const std::string& KsVaultTest::StateRoot() const { return vault_->StateRoot(); }

HRESULT KsTestRegisterTypeLibrary() { return KsRegisterTypeLibrary(); }

HRESULT KsTestCheckPrivilegedAccessKey(IUnknown* section, BSTR key) {
  CKSError error;
  return KsCheckPrivilegedAccessKey(error, section, key);
}

std::u16string KsTestDataStoreKeyPath(const std::u16string& name) { return KsDataStoreKeyPath(name); }

HRESULT KsTestDeleteRegistryTree(const std::u16string& path) { return KsDeleteRegistryTree(path); }

void KsTestForgetSecurityCaches() {
  KsForgetSecuritySettings();
  KsGroupMembership::Reset();
  // Each test's vault has the IDs of the cached one: descriptors an earlier test's vault gave them are not this one's.
  KsForgetSecurityStoreRecords();
}
