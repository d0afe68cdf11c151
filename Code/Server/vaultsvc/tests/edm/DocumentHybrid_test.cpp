// The document's hybrid face: the stored kind and part count, the main document's ID, a document becoming a main
// document only with a hybrid document type and never as a part, the refusals of part deletion, and a part that
// keeps its document type.
#include "document/CKSDocument.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <string>

namespace {

using edm::CKSDocument;

class DocumentHybrid : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    object_ = DocumentIn(rootFolder_.Get(), u"Assembly");
    ASSERT_TRUE(object_);
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object_.Get(), &document_)) << Text();
    ASSERT_EQ(S_OK, document_->QueryInterface(IID_IKSHybridDocument3, reinterpret_cast<void**>(&hybrid_)));
  }
  void TearDown() override {
    hybrid_.Reset();
    document_.Reset();
    object_.Reset();
    type_.Reset();
    DocumentModelTest::TearDown();
  }
  void StoreKind(const VariantValue& kind) {
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._ISHYBRID"), kind.Get())) << Text();
  }
  // The documents of the schema's document class get the type "Drawing", hybrid or not. Documents bound later
  // see it.
  void GiveType(bool hybrid) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IKSClass> documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> documentClassObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &documentClassObject));
    ComPtr<IKSObject> classFace;
    ASSERT_EQ(S_OK, documentClassObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    type_ = NewObject(u"KSDocumentType", u"Drawing");
    ASSERT_TRUE(type_);
    ASSERT_EQ(S_OK, type_->AddRelation(nullptr, classFace.Get(), kKsDocumentClassLink, 1)) << Text();
    ASSERT_NO_FATAL_FAILURE(SetTypeHybrid(hybrid));
  }
  void SetTypeHybrid(bool hybrid) {
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, type_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet._ISHYBRIDDOCTYPE"),
                                         VariantValue(static_cast<LONG>(hybrid ? 1 : 0)).Get()))
        << Text();
    // A new wrapper reads the type afresh.
    hybrid_.Reset();
    document_.Reset();
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object_.Get(), &document_)) << Text();
    ASSERT_EQ(S_OK, document_->QueryInterface(IID_IKSHybridDocument3, reinterpret_cast<void**>(&hybrid_)));
  }
  LONG Kind() {
    LONG kind = -1;
    EXPECT_EQ(S_OK, hybrid_->get_IsHybrid(&kind)) << Text();
    return kind;
  }

  ComPtr<IKSObject> object_, type_;
  ComPtr<IKSDocument> document_;
  ComPtr<IKSHybridDocument3> hybrid_;
};

TEST_F(DocumentHybrid, TheStoredKindAndThePartCount) {
  struct Case {
    const char* what;
    VariantValue stored;
    HRESULT expected;
    LONG kind;
  } cases[] = {
      {"unset", VariantValue(), S_OK, 0},
      {"main document", VariantValue(static_cast<LONG>(1)), S_OK, 1},
      {"part", VariantValue(static_cast<LONG>(2)), S_OK, 2},
      {"text", VariantValue(u"1"), E_UNEXPECTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariantValue stored;
    if (c.stored.Type() == VT_EMPTY) stored.Ptr()->vt = VT_NULL;
    ASSERT_NO_FATAL_FAILURE(StoreKind(c.stored.Type() == VT_EMPTY ? stored : c.stored));
    LONG kind = -1, parts = -1;
    EXPECT_EQ(c.expected, hybrid_->get_IsHybrid(&kind));
    EXPECT_EQ(c.expected, hybrid_->GetHybridInfo(&kind, &parts));
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(0, parts);  // no part was made: a main document counts none
  }
  LONG kind = 0;
  EXPECT_EQ(E_POINTER, hybrid_->GetHybridInfo(&kind, nullptr));
  EXPECT_EQ(E_INVALIDARG, hybrid_->get_IsHybrid(nullptr));
}

TEST_F(DocumentHybrid, APlainDocumentIsItsOwnMainPart) {
  BStr main, id;
  ASSERT_EQ(S_OK, hybrid_->get_MainPartID(&main)) << Text();
  ASSERT_EQ(S_OK, document_->get_ID(&id)) << Text();
  EXPECT_EQ(Str(id), Str(main));
  EXPECT_EQ(E_INVALIDARG, hybrid_->get_MainPartID(nullptr));
}

TEST_F(DocumentHybrid, BecomingAMainDocumentNeedsAHybridTypeAndIsRefusedToAPart) {
  ASSERT_NO_FATAL_FAILURE(GiveType(false));
  EXPECT_EQ(KSEDM_E_NEEDHYBRIDDOCTYPE, hybrid_->ConvertToMainPart());
  EXPECT_EQ(0, Kind());
  ASSERT_NO_FATAL_FAILURE(SetTypeHybrid(true));
  EXPECT_EQ(S_OK, hybrid_->ConvertToMainPart()) << Text();
  EXPECT_EQ(1, Kind());
  EXPECT_EQ(S_OK, hybrid_->ConvertToMainPart()) << Text();  // again: still a main document
  EXPECT_EQ(1, Kind());
  ASSERT_NO_FATAL_FAILURE(StoreKind(VariantValue(static_cast<LONG>(2))));
  EXPECT_EQ(KSEDM_E_NOTON_SUBPARTS, hybrid_->ConvertToMainPart());
  EXPECT_EQ(2, Kind());
}

TEST_F(DocumentHybrid, WithoutPartsThereIsNoPartToDeleteAndNoTable) {
  EXPECT_EQ(E_INVALIDARG, hybrid_->DeletePart(nullptr));
  EXPECT_EQ(E_INVALIDARG, hybrid_->DeletePart(BStr(u"").Get()));
  EXPECT_EQ(KSEDM_E_NO_SUBPARTS, hybrid_->DeletePart(BStr(u"X0123").Get()));
  ComPtr<IDispatch> parts;
  EXPECT_EQ(S_OK, hybrid_->get_HybridParts(nullptr, 0, &parts)) << Text();
  EXPECT_FALSE(parts);
}

// A main document's part is deleted: the document counts it no more, and a second deletion finds no part.
TEST_F(DocumentHybrid, APartIsDeletedFromItsMainDocument) {
  ASSERT_NO_FATAL_FAILURE(GiveType(true));
  ASSERT_EQ(S_OK, hybrid_->ConvertToMainPart()) << Text();
  // Parts live in a context level of their document: the test goes on in the user's context.
  GUID id{};
  ASSERT_EQ(S_OK, object_->GetID(&id));
  hybrid_.Reset();
  document_.Reset();
  object_.Reset();
  type_.Reset();
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  ASSERT_EQ(S_OK, section_->OpenObject(id, &object_)) << Text();
  ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object_.Get(), &document_)) << Text();
  ASSERT_EQ(S_OK, document_->QueryInterface(IID_IKSHybridDocument3, reinterpret_cast<void**>(&hybrid_)));
  ComPtr<IInternalKSObject2> main;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&main)));
  GUID classId{}, partId{};
  ASSERT_EQ(S_OK, main->GetClassID(&classId, 0, 0));
  ComPtr<IKSObject2> part;
  ASSERT_EQ(S_OK, main->CreateHybridPart(classId, &part)) << Text();
  ComPtr<IKSObject> partObject;
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&partObject)));
  ASSERT_EQ(S_OK, partObject->GetID(&partId));
  BStr partText, ownText;
  ASSERT_EQ(S_OK, section_->IdToString(partId, &partText));
  ASSERT_EQ(S_OK, document_->get_ID(&ownText));
  LONG kind = 0, parts = 0;
  ASSERT_EQ(S_OK, hybrid_->GetHybridInfo(&kind, &parts)) << Text();
  ASSERT_EQ(1, parts);
  EXPECT_EQ(KSOM_E_WASNOTMYCHILD, hybrid_->DeletePart(ownText.Get())) << Text();
  EXPECT_EQ(S_OK, hybrid_->DeletePart(partText.Get())) << Text();
  ASSERT_EQ(S_OK, hybrid_->GetHybridInfo(&kind, &parts)) << Text();
  EXPECT_EQ(1, kind);
  EXPECT_EQ(0, parts);
  EXPECT_EQ(KSEDM_E_NO_SUBPARTS, hybrid_->DeletePart(partText.Get()));
}

TEST_F(DocumentHybrid, APartKeepsItsDocumentType) {
  ASSERT_NO_FATAL_FAILURE(GiveType(false));
  ComPtr<IDispatch> newType;
  ASSERT_EQ(S_OK, type_->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&newType)));
  ComPtr<IKSDocument17> document;
  ASSERT_EQ(S_OK, document_->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&document)));
  EXPECT_EQ(E_INVALIDARG, document->ChangeDocumentType(nullptr));
  ASSERT_NO_FATAL_FAILURE(StoreKind(VariantValue(static_cast<LONG>(2))));
  EXPECT_EQ(KSEDM_E_NOTON_SUBPARTS, document->ChangeDocumentType(newType.Get()));
  ASSERT_NO_FATAL_FAILURE(StoreKind(VariantValue(u"2")));
  EXPECT_EQ(E_UNEXPECTED, document->ChangeDocumentType(newType.Get()));
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSDocument17> face;
  ASSERT_EQ(S_OK, unbound->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face)));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, face->ChangeDocumentType(newType.Get()));
}

TEST_F(DocumentHybrid, AnUnboundDocumentIsUnexpected) {
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSHybridDocument3> hybrid;
  ASSERT_EQ(S_OK, unbound->QueryInterface(IID_IKSHybridDocument3, reinterpret_cast<void**>(&hybrid)));
  LONG kind = 0, parts = 0;
  BStr id;
  EXPECT_EQ(E_UNEXPECTED, hybrid->get_IsHybrid(&kind));
  EXPECT_EQ(E_UNEXPECTED, hybrid->GetHybridInfo(&kind, &parts));
  EXPECT_EQ(E_UNEXPECTED, hybrid->get_MainPartID(&id));
  EXPECT_EQ(E_UNEXPECTED, hybrid->ConvertToMainPart());
  EXPECT_EQ(E_UNEXPECTED, hybrid->DeletePart(BStr(u"X0123").Get()));
}

}  // namespace
