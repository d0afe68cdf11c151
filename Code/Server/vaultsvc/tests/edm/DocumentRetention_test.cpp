// The retention part of a document: reached through the document, unset settings read as nothing, every change is
// stamped with the caller and the time, and an unbound part refuses every method.
#include "document/CKSDocument.h"
#include "document/CKSRetention.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsNowAsDate.h"

namespace {

using edm::CKSDocument;

class DocumentRetention : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, DocumentIn(rootFolder_.Get(), u"Spec").Get(), &document_))
        << Text();
    ASSERT_EQ(S_OK, document_->QueryInterface(IID_IKSRetentionControl, reinterpret_cast<void**>(&retention_)));
  }
  void TearDown() override {
    retention_.Reset();
    document_.Reset();
    DocumentModelTest::TearDown();
  }
  ComPtr<IKSDocument> document_;
  ComPtr<IKSRetentionControl> retention_;
};

TEST_F(DocumentRetention, ANewDocumentsSettingsAreUnsetAndEveryChangeIsStamped) {
  auto* part = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document_.Get()))->RetentionPart();
  ASSERT_EQ(S_OK, retention_->put_ExpirationDate(45000.0));
  ASSERT_EQ(S_OK, part->Initialize()) << Text();
  DATE date = -1;
  VARIANT_BOOL flag = VARIANT_TRUE;
  BStr user;
  EXPECT_EQ(S_OK, retention_->get_ExpirationDate(&date));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(S_OK, retention_->get_RestrictedAccessDate(&date));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(S_OK, retention_->get_RetentionModified(&date));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(S_OK, retention_->get_RemoveLocalCopy(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, retention_->get_RetentionModifiedBy(&user));
  EXPECT_EQ(u"", Str(user));

  struct Case {
    const char* name;
    HRESULT (*put)(IKSRetentionControl*);
  } cases[] = {
      {"expiration", [](IKSRetentionControl* r) { return r->put_ExpirationDate(45000.25); }},
      {"remove local copy", [](IKSRetentionControl* r) { return r->put_RemoveLocalCopy(VARIANT_TRUE); }},
      {"restricted access", [](IKSRetentionControl* r) { return r->put_RestrictedAccessDate(45001.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, part->Initialize());
    const DATE before = edm::KsNowAsDate();
    EXPECT_EQ(S_OK, c.put(retention_.Get())) << Text();
    EXPECT_EQ(S_OK, retention_->get_RetentionModified(&date));
    EXPECT_GT(date, before);
    EXPECT_LT(date, edm::KsNowAsDate());
    EXPECT_EQ(S_OK, retention_->get_RetentionModifiedBy(&user));
    EXPECT_EQ(User(), Str(user));
  }
  EXPECT_EQ(S_OK, retention_->get_ExpirationDate(&date));
  EXPECT_EQ(0.0, date);  // initialised again before the last case
  EXPECT_EQ(S_OK, retention_->get_RestrictedAccessDate(&date));
  EXPECT_EQ(45001.5, date);
  EXPECT_EQ(E_POINTER, retention_->get_ExpirationDate(nullptr));
  // The part answers no class of its own.
  ComPtr<IUnknown> identity, documentIdentity;
  ASSERT_EQ(S_OK, retention_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  ASSERT_EQ(S_OK, document_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&documentIdentity)));
  EXPECT_EQ(documentIdentity.Get(), identity.Get());
  BStr classId(u"x");
  EXPECT_EQ(E_NOTIMPL, part->GetClassID(&classId));
  EXPECT_EQ(nullptr, classId.Get());
}

TEST(DocumentRetentionUnbound, EveryMethodFailsWithRetentionNotInitialized) {
  ComPtr<EdmTestModel> owner(new EdmTestModel());
  owner->Release();
  auto* part = new edm::CKSRetention(static_cast<IDispatch*>(owner.Get()), nullptr);
  DATE date = -1;
  VARIANT_BOOL flag = VARIANT_TRUE;
  BStr user;
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->put_ExpirationDate(1.0));
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->get_ExpirationDate(&date));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->put_RemoveLocalCopy(VARIANT_TRUE));
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->get_RemoveLocalCopy(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->put_RestrictedAccessDate(1.0));
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->get_RestrictedAccessDate(&date));
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->get_RetentionModified(&date));
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->get_RetentionModifiedBy(&user));
  EXPECT_EQ(KSEDM_E_RETENTIONNOTINITIALIZED, part->Initialize());
  part->Destroy();
}

}  // namespace
