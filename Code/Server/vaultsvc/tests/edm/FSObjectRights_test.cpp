// Renames of existing documents as other accounts: the folder that holds the document must grant the caller view,
// edit and remove; an account with view and edit only is refused and the name stays.
#include "AccountsTestSupport.h"
#include "document/CKSDocument.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>

namespace {

using edm::CKSDocument;

class FSObjectRights : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
    ComPtr<IKSObject> spec = DocumentIn(folder.Get(), u"Spec");
    ASSERT_EQ(S_OK, spec->GetID(&specId_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    // Alice may do everything, bob may view and edit: on the vault, the folder and the document.
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    for (IKSObject* object : {root.Get(), folder.Get(), spec.Get()}) {
      ComPtr<IKSObjectSecurity> security;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    spec.Reset();
    folder.Reset();
    metaStore.Reset();
    switches.Reset();
    root.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();  // the work is committed when the section ends
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  // Renames the document as uid in a section of uid's own; *stored: the name a fresh section reads afterwards.
  HRESULT RenameAs(uid_t uid, const char16_t* name) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> object;
    if (FAILED(hr = section->OpenObject(specId_, &object))) return hr;
    ComPtr<IKSDocument> document;
    if (FAILED(hr = CKSDocument::CreateInstance(nullptr, object.Get(), &document))) return hr;
    hr = document->put_DisplayName(BStr(name));
    if (SUCCEEDED(hr)) section->Commit();
    return hr;
  }
  std::u16string StoredName() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    }));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(specId_, &object)) << Text();
    return object ? DisplayName(object.Get()) : u"";
  }

  GUID specId_{};
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD cookie_ = 0;
};

TEST_F(FSObjectRights, ARenameNeedsViewEditAndRemoveOnTheHoldingFolder) {
  EXPECT_EQ(E_ACCESSDENIED, RenameAs(kTestBob, u"By Bob")) << Text();
  EXPECT_EQ(u"Spec", StoredName());
  EXPECT_EQ(S_OK, RenameAs(kTestAlice, u"By Alice")) << Text();
  EXPECT_EQ(u"By Alice", StoredName());
}

}  // namespace
