// EdmAccountsTest<Fixture>: a model test fixture over the test vault (EdmModelTest or one built on it) with the
// accounts of AccountsTestSupport.h (alice, bob): the accounts file written before the vault starts, their user
// database in place of the vault's own, and the vault's root secured for them in a committed section of its own.
#pragma once

#include "AccountsTestSupport.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <string>

template <class Fixture>
class EdmAccountsTest : public Fixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(this->StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
    this->RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    // The accounts' user database goes before the vault's apartment does.
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    Fixture::TearDown();
  }

  // A section of the test vault's store that the account of uid opened (its identity kept by the section).
  ComPtr<IKSSection> SectionOf(uid_t uid) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return this->store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    })) << this->Text();
    return section;
  }
  // Gives the vault's root the descriptor sddl (the accounts' IDs written as KsTestIds takes them) and switches
  // role-based security off, so that descriptors decide; committed in a section of its own.
  void SecureRoot(const std::u16string& sddl) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, this->OpenSection(section)) << this->Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << this->Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << this->Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << this->Text();
    ASSERT_EQ(S_OK, PutDescriptor(root.Get(), sddl)) << this->Text();
    ASSERT_EQ(S_OK, section->Commit()) << this->Text();
  }
  // A vault's configuration is its administrators' until they give it security data: the account the test runs as
  // (the server's own) gives it the descriptor sddl (the accounts' IDs as KsTestIds takes them) as the environment
  // does, committed in a section of its own.
  void SecureConfiguration(const std::u16string& sddl) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, this->OpenSection(section)) << this->Text();
    ASSERT_EQ(S_OK, EdmTestSecureConfiguration(section.Get(), KsTestDescriptor(KsTestIds(sddl)).Get()))
        << this->Text();
    ASSERT_EQ(S_OK, section->Commit()) << this->Text();
  }
  // Gives object its own descriptor sddl (the accounts' IDs as KsTestIds takes them).
  static HRESULT PutDescriptor(IKSObject* object, const std::u16string& sddl) {
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security));
    if (FAILED(hr)) return hr;
    const VariantValue descriptor = KsTestDescriptor(KsTestIds(sddl));
    return security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()));
  }

  // Registers create as CLSID_ICUserDB in place of the accounts' user database (it must answer the section's
  // log-on as that one does). Call with ASSERT_NO_FATAL_FAILURE.
  void ReplaceUserDatabase(CvCreateFunction create) {
    CoRevokeClassObject(cookie_);
    factory_->Release();
    factory_ = nullptr;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }

 private:
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD cookie_ = 0;
};
