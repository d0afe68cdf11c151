// The document's project-copy values: empty values as never written, values written and read back, stored values
// of another type, the waiting priority that a negative value clears, and a project copy refused of a document that
// is a project copy itself.
#include "document/CKSDocument.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/VariantValue.h>

#include <string>

namespace {

using edm::CKSDocument;

class DocumentProjectCopy : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    object_ = DocumentIn(rootFolder_.Get(), u"Master");
    ASSERT_TRUE(object_);
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object_.Get(), &document)) << Text();
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&document_)));
  }
  void TearDown() override {
    document_.Reset();
    object_.Reset();
    DocumentModelTest::TearDown();
  }
  void Store(const char16_t* path, const VariantValue& value) {
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(path), value.Get())) << Text();
  }

  ComPtr<IKSObject> object_;
  ComPtr<IKSDocument17> document_;
};

TEST_F(DocumentProjectCopy, LongValuesReadEmptyAsZeroAndComeBackAsWritten) {
  struct Case {
    const char* what;
    HRESULT (IKSDocument17::*get)(LONG*);
    HRESULT (IKSDocument17::*put)(LONG);
    const char16_t* path;
  } cases[] = {
      {"status", &IKSDocument17::get_ProjectCopyStatus, &IKSDocument17::put_ProjectCopyStatus,
       u"ICProjectCopyPropertySet._ACTIVESTATUS"},
      {"rule", &IKSDocument17::get_ConcurrentEngineeringRule, &IKSDocument17::put_ConcurrentEngineeringRule,
       u"ICProjectCopyPropertySet._CNCE_OPTIONS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LONG value = -7;
    EXPECT_EQ(S_OK, (document_.Get()->*c.get)(&value)) << Text();
    EXPECT_EQ(0, value);
    EXPECT_EQ(S_OK, (document_.Get()->*c.put)(3)) << Text();
    EXPECT_EQ(S_OK, (document_.Get()->*c.get)(&value)) << Text();
    EXPECT_EQ(3, value);
    ASSERT_NO_FATAL_FAILURE(Store(c.path, VariantValue(u"3")));
    EXPECT_EQ(E_UNEXPECTED, (document_.Get()->*c.get)(&value));
    EXPECT_EQ(E_POINTER, (document_.Get()->*c.get)(nullptr));
  }
}

TEST_F(DocumentProjectCopy, TheMasterTimeAndTheReorderingComment) {
  DATE modified = -1;
  EXPECT_EQ(S_OK, document_->get_MasterModified(&modified)) << Text();
  EXPECT_EQ(0.0, modified);
  EXPECT_EQ(S_OK, document_->put_MasterModified(45000.25)) << Text();
  EXPECT_EQ(S_OK, document_->get_MasterModified(&modified)) << Text();
  EXPECT_EQ(45000.25, modified);
  BStr comment;
  EXPECT_EQ(S_OK, document_->get_WPCReorderComment(&comment)) << Text();
  EXPECT_EQ(u"", Str(comment));
  EXPECT_EQ(S_OK, document_->put_WPCReorderComment(BStr(u"Moved up").Get())) << Text();
  EXPECT_EQ(S_OK, document_->get_WPCReorderComment(&comment)) << Text();
  EXPECT_EQ(u"Moved up", Str(comment));
}

TEST_F(DocumentProjectCopy, AWaitingPriorityIsALongAndANegativeOneClearsIt) {
  LONG priority = 0;
  EXPECT_EQ(S_OK, document_->get_WaitingPCPriority(&priority)) << Text();
  EXPECT_EQ(-1, priority);
  EXPECT_EQ(S_OK, document_->put_WaitingPCPriority(4)) << Text();
  EXPECT_EQ(S_OK, document_->get_WaitingPCPriority(&priority)) << Text();
  EXPECT_EQ(4, priority);
  EXPECT_EQ(S_OK, document_->put_WaitingPCPriority(-5)) << Text();
  EXPECT_EQ(S_OK, document_->get_WaitingPCPriority(&priority)) << Text();
  EXPECT_EQ(-1, priority);
  ASSERT_NO_FATAL_FAILURE(Store(u"KSDocumentPropertySet._WAITINGPCPRIORITY", VariantValue(u"4")));
  EXPECT_EQ(S_OK, document_->get_WaitingPCPriority(&priority)) << Text();
  EXPECT_EQ(-1, priority);
}

TEST_F(DocumentProjectCopy, AProjectCopyIsNotMadeOfAProjectCopy) {
  ASSERT_EQ(S_OK, document_->put_ProjectCopyStatus(3)) << Text();
  ComPtr<IDispatch> copy;
  EXPECT_EQ(KSEDM_E_CANNOT_COPY_FROM_RELEASED_PROJECT_COPY, document_->CopyEx(nullptr, 2, &copy));
  EXPECT_FALSE(copy);
}

TEST_F(DocumentProjectCopy, ADocumentOutsideTheFolderTreeIsInNoProject) {
  ComPtr<IKSObject> loose = NewDocument(u"Loose");
  ComPtr<IKSDocument> document;
  ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, loose.Get(), &document)) << Text();
  ComPtr<IKSDocument17> face;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face)));
  BStr scope(u"x");
  EXPECT_EQ(S_FALSE, face->get_ProjectScopeID(&scope)) << Text();
  EXPECT_EQ(nullptr, scope.Get());
  EXPECT_EQ(E_POINTER, face->get_ProjectScopeID(nullptr));
}

TEST_F(DocumentProjectCopy, AnUnboundDocumentIsNotInitialized) {
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSDocument17> face;
  ASSERT_EQ(S_OK, unbound->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face)));
  LONG value = 0;
  DATE modified = 0;
  BStr comment;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->get_ProjectCopyStatus(&value));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->put_ConcurrentEngineeringRule(1));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->get_MasterModified(&modified));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->get_WPCReorderComment(&comment));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->get_WaitingPCPriority(&value));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->put_WaitingPCPriority(1));
  BStr id;
  ComPtr<IDispatch> master;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->get_MasterCopyID(&id));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->get_MasterCopy(&master));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->GetTargetProjectCopyID(BStr(u"X").Get(), &id));
}

}  // namespace
