// The test vault over the object layer's own section fixture: the fixture's parts stay here, behind the interface
// types of KsVaultTest.h.
#include "KsVaultTest.h"

#include "CKSError.h"
#include "CKSSecurity.h"
#include "KsDataStoreRegistry.h"
#include "KsGroupMembership.h"
#include "KsPrivilegedAccessKey.h"
#include "KsRegistration.h"
#include "SectionTestSupport.h"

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
}
