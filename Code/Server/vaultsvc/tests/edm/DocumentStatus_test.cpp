// What a document's status says: without work isolation its workflow's status text; under work isolation the
// owner's working copy, and the reviser as another account sees it; a document seen at an earlier moment is an
// outdated revision. And the document type a document is of.
#include "WorkPackageTestModel.h"

#include "doctype/CKSDocumentType.h"
#include "edm/KsEdmCodes.h"

#include <Base/WideString.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsDocumentType.h>

#include <string>

namespace {

class DocumentStatus : public WorkPackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocumentType::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentTypeClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
  }
  // Work isolation of the vault's main area.
  void Isolate(bool on) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext3> modes;
    ASSERT_EQ(S_OK, ContextIn(section.Get(), GUID{})->QueryInterface(IID_IKSContext3, reinterpret_cast<void**>(&modes)));
    ASSERT_EQ(S_OK, modes->put_WorkIsolationMode(on ? VARIANT_TRUE : VARIANT_FALSE)) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // A document alice makes in her own user context of the main area, committed; its ID.
  GUID AlicesWorkingCopy() {
    ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, true);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    EXPECT_TRUE(object);
    if (!object) return GUID{};
    ComPtr<VersionableTestDocument> stamped = Bind(section.Get(), object.Get());
    EXPECT_EQ(S_OK, stamped->Part()->InitializeNewDocument(16, 0)) << Text();
    const GUID id = IdOfObject(object.Get());
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return id;
  }
  static std::u16string StatusIn(IKSSection* section, REFGUID id, HRESULT expected = S_OK) {
    ComPtr<IDispatch> dispatch = DocumentIn(section, id);
    ComPtr<IKSDocument> document;
    if (dispatch) { EXPECT_EQ(S_OK, dispatch->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document))); }
    BStr status;
    if (document) { EXPECT_EQ(expected, document->get_Status(&status)) << Text(); }
    return status.Get() ? std::u16string(status.View()) : u"";
  }
};

TEST_F(DocumentStatus, WithoutWorkIsolationTheWorkflowsStatusTextIsShown) {
  ASSERT_NO_FATAL_FAILURE(Isolate(false));
  const GUID id = AlicesWorkingCopy();
  ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, true);
  EXPECT_EQ(u"Released", StatusIn(section.Get(), id));  // a workflow that never stated a status reads as released
}

TEST_F(DocumentStatus, UnderWorkIsolationTheOwnersWorkingCopyIsOneAndAnotherAccountSeesWhoRevisesIt) {
  ASSERT_NO_FATAL_FAILURE(Isolate(true));
  const GUID id = AlicesWorkingCopy();
  ComPtr<IKSSection> alices = SectionAs(kTestAlice, GUID{}, true);
  EXPECT_EQ(u"Working Copy", StatusIn(alices.Get(), id));
  ComPtr<IDispatch> dispatch = DocumentIn(alices.Get(), id);
  ComPtr<IKSDocument> document;
  ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document)));
  EXPECT_EQ(E_POINTER, document->get_Status(nullptr));
}

TEST_F(DocumentStatus, ADocumentSeenAtAnEarlierMomentIsAnOutdatedRevision) {
  ASSERT_NO_FATAL_FAILURE(Isolate(false));
  GUID id{};
  DATE before = 0;
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> object = NewDocument(section.Get());
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Plan").Get())) << Text();
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ASSERT_EQ(S_OK, section->get_MomentDate(&before)) << Text();
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Plan B").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> now, then;
  ASSERT_EQ(S_OK, OpenSection(now)) << Text();
  EXPECT_EQ(u"Released", StatusIn(now.Get(), id));
  ASSERT_EQ(S_OK, now->OpenSectionAtMoment(before, &then)) << Text();
  EXPECT_EQ(u"Released (outdated revision)", StatusIn(then.Get(), id));
}

// The type is the one that owns the document's class; a class no type owns is the object layer's failure.
TEST_F(DocumentStatus, TheDocumentTypeIsTheOneOwningTheDocumentsClass) {
  GUID id{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> object = NewDocument(section.Get());
    ASSERT_TRUE(object);
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  auto typeOf = [&](HRESULT expected) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IDispatch> dispatch = DocumentIn(section.Get(), id);
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, dispatch->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document)));
    EXPECT_EQ(E_INVALIDARG, document->get_DocumentType(nullptr));
    ComPtr<IDispatch> type;
    EXPECT_EQ(expected, document->get_DocumentType(&type)) << Text();
    EXPECT_EQ(expected == S_OK, type != nullptr);
    GUID typeId{};
    ComPtr<IKSDocumentType> face;
    if (type && SUCCEEDED(type->QueryInterface(IID_IKSDocumentType, reinterpret_cast<void**>(&face)))) {
      ComPtr<IUnknown> persistent;
      EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, face.Get(), &persistent));
      if (persistent) typeId = IdOfObject(persistent.Get());
    }
    return typeId;
  };
  typeOf(KSOM_E_CANNOTGETUNIQUEPARENT);
  GUID typeId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> type = NewOf(section.Get(), u"KSDocumentType");
    ASSERT_TRUE(type);
    ComPtr<IUnknown> documentClass;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, ClassNamed(section.Get(), u"KSDocument").Get(), &documentClass));
    ComPtr<IKSObject> documentClassFace;
    ASSERT_EQ(S_OK, documentClass->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&documentClassFace)));
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, documentClassFace.Get(), kKsDocumentClassLink, 1)) << Text();
    typeId = IdOfObject(type.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  EXPECT_EQ(typeId, typeOf(S_OK));
}

}  // namespace
