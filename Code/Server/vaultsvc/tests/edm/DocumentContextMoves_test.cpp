// A document whose object the object layer moves between contexts follows: the object layer tells its wrapper, and
// the context path the document keeps is then the new context's, as a section there sees it. The work-isolation
// switch moves working copies between their holders' contexts and the shared one, and the documents follow it too.
#include "document/CKSDocument.h"
#include "KsModelIds.h"
#include "VersionableTestModel.h"

#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsVersionable.h>

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>

namespace {

using edm::CKSDocument;

class DocumentContextMoves : public VersionableTest {
 protected:
  void SetUp() override {
    VersionableTest::SetUp();
    if (HasFatalFailure()) return;
    // The object layer makes the typed wrapper of a stored document by its class, as the vault server registers it.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSDocument::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &documentCookie_));
  }
  void TearDown() override {
    if (documentCookie_) CoRevokeClassObject(documentCookie_);
    VersionableTest::TearDown();
  }

  // The context path the document's wrapper keeps, read in section.
  static std::u16string StampedPath(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    if (object) { EXPECT_EQ(S_OK, CKSDocument::GetDocumentOfObject(object.Get(), &document)) << Text(); }
    ComPtr<IKSVersionable> versionable;
    BStr path;
    if (document && SUCCEEDED(document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)))) {
      EXPECT_EQ(S_OK, versionable->get_ContextPath(&path)) << Text();
    }
    return path.Get() ? Str(path) : u"";
  }
  static std::u16string PathOf(IKSSection* section) {
    BStr path;
    EXPECT_EQ(S_OK, section->get_ContextPath(&path));
    return Str(path);
  }

  DWORD documentCookie_ = 0;
};

TEST_F(DocumentContextMoves, AMovedDocumentKeepsTheContextPathOfItsNewContext) {
  // A document of the work area, then its working copy in this user's context there.
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    ASSERT_TRUE(object);
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Text();
  }

  // Moved from this user context into bob's, the document is found there with bob's context path.
  ComPtr<IKSContext> mine, parent, bobs;
  ASSERT_EQ(S_OK, section->get_Context(&mine)) << Text();
  ASSERT_EQ(S_OK, mine->get_ParentContext(&parent)) << Text();
  ComPtr<IKSContext2> parent2;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&parent2)));
  ASSERT_EQ(S_OK, parent2->GetUserContextEx(BStr(u"bob").Get(), VARIANT_TRUE, &bobs)) << Text();
  BStr idText;
  ASSERT_EQ(S_OK, section->IdToString(id, &idText));
  ComPtr<IKSContext4> mine4;
  ASSERT_EQ(S_OK, mine->QueryInterface(IID_IKSContext4, reinterpret_cast<void**>(&mine4)));
  ASSERT_EQ(S_OK, mine4->MoveObjects(VariantValue(idText.Get()).Get(), bobs.Get())) << Text();
  ComPtr<IKSSection> inBobs;
  ASSERT_EQ(S_OK, section->CloneSectionInTransaction(bobs.Get(), &inBobs)) << Text();
  const std::u16string bobsPath = PathOf(inBobs.Get());
  EXPECT_NE(PathOf(section.Get()), bobsPath);
  EXPECT_EQ(bobsPath, StampedPath(inBobs.Get(), id));
}

// Switching work isolation off brings every user's working copy into the shared user context, and on again back
// to the user context of its holder; the document follows each time.
TEST_F(DocumentContextMoves, WorkingCopiesFollowTheWorkIsolationSwitch) {
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    ASSERT_TRUE(object);
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Text();
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, CKSDocument::GetDocumentOfObject(object.Get(), &document)) << Text();
    ComPtr<IKSContextAwareObject> aware;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSContextAwareObject, reinterpret_cast<void**>(&aware)));
    ASSERT_EQ(S_OK, aware->WorkingCopyCreated(1, 0, nullptr)) << Text();
    EXPECT_EQ(S_OK, aware->ContextChanged()) << Text();
  }
  ComPtr<IKSContext> mine, design, shared;
  ASSERT_EQ(S_OK, section->get_Context(&mine)) << Text();
  ASSERT_EQ(S_OK, mine->get_ParentContext(&design)) << Text();
  ComPtr<IKSContext3> design3;
  ASSERT_EQ(S_OK, design->QueryInterface(IID_IKSContext3, reinterpret_cast<void**>(&design3)));
  ComPtr<IKSContext2> design2;
  ASSERT_EQ(S_OK, design->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&design2)));
  ASSERT_EQ(S_OK, design2->GetUserContextEx(BStr(u"*").Get(), VARIANT_FALSE, &shared)) << Text();
  ComPtr<IKSSection> inShared;
  ASSERT_EQ(S_OK, section->CloneSectionInTransaction(shared.Get(), &inShared)) << Text();

  ASSERT_EQ(S_OK, design3->put_WorkIsolationMode(VARIANT_FALSE)) << Text();
  EXPECT_EQ(PathOf(inShared.Get()), StampedPath(inShared.Get(), id));
  ASSERT_EQ(S_OK, design3->put_WorkIsolationMode(VARIANT_TRUE)) << Text();
  EXPECT_EQ(PathOf(section.Get()), StampedPath(section.Get(), id));
}

}  // namespace
