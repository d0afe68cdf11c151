// The test vault over the object layer's own section fixture: the fixture's parts stay here, behind the interface
// types of KsVaultTest.h.
#include "KsVaultTest.h"

#include "CKSError.h"
#include "KsPrivilegedAccessKey.h"
#include "KsRegistration.h"
#include "SectionTestSupport.h"

// The section fixture driven from another fixture's SetUp and TearDown (never run as a test of its own).
class KsVaultTest::Vault final : public SectionTest {
 public:
  using SectionTest::CreateDataStore;
  using SectionTest::folder_;
  using SectionTest::OpenSection;
  using SectionTest::server_;
  using SectionTest::SetUp;
  using SectionTest::store_;
  using SectionTest::TearDown;

 private:
  void TestBody() override {}
};

KsVaultTest::KsVaultTest() = default;
KsVaultTest::~KsVaultTest() = default;

void KsVaultTest::SetUp() {
  vault_ = std::make_unique<Vault>();
  vault_->SetUp();
  if (HasFatalFailure()) return;
  server_ = vault_->server_;
  store_ = vault_->store_;
  folder_ = vault_->folder_;
}

void KsVaultTest::TearDown() {
  store_.Reset();
  server_.Reset();
  if (vault_) vault_->TearDown();
  vault_.reset();
}

HRESULT KsVaultTest::CreateDataStore(const char16_t* name) { return vault_->CreateDataStore(name); }

HRESULT KsVaultTest::OpenSection(ComPtr<IKSSection>& section, IKSDataStore* store) {
  return vault_->OpenSection(section, store);
}

HRESULT KsTestRegisterTypeLibrary() { return KsRegisterTypeLibrary(); }

HRESULT KsTestCheckPrivilegedAccessKey(IUnknown* section, BSTR key) {
  CKSError error;
  return KsCheckPrivilegedAccessKey(error, section, key);
}
