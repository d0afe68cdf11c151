// Copying another document's field-path sub-level values: a document outside any field-path level copies nothing
// and changes nothing; a missing source and an unbound document are refused.
#include "WorkPackageTestModel.h"

#include "edm/KsEdmCodes.h"

namespace {

class DocumentFieldPathLevels : public WorkPackageTest {
 protected:
  ComPtr<IKSDocument17> DocumentOf(IKSSection* section, REFGUID id) {
    ComPtr<IDispatch> document = DocumentIn(section, id);
    ComPtr<IKSDocument17> face;
    if (document) { EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&face))); }
    return face;
  }
};

TEST_F(DocumentFieldPathLevels, ADocumentOutsideAnyLevelCopiesNothing) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Text();
  GUID ids[2]{};
  for (GUID& id : ids) {
    ComPtr<IKSObject> object = NewDocument(section.Get());
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->GetID(&id));
  }
  ComPtr<IKSDocument17> target = DocumentOf(section.Get(), ids[0]), source = DocumentOf(section.Get(), ids[1]);
  ASSERT_TRUE(target && source);
  BStr before, after;
  ASSERT_EQ(S_OK, target->get_DisplayName(&before)) << Text();
  EXPECT_EQ(S_FALSE, target->CopyFPRSubLevels(source.Get())) << Text();
  EXPECT_EQ(E_INVALIDARG, target->CopyFPRSubLevels(nullptr));
  ASSERT_EQ(S_OK, target->get_DisplayName(&after)) << Text();
  EXPECT_EQ(Str(before), Str(after));
  EXPECT_EQ(S_OK, section->Commit()) << Text();
}

TEST_F(DocumentFieldPathLevels, AnUnboundDocumentIsRefused) {
  ComPtr<IKSDocument> unbound;
  ASSERT_EQ(S_OK, edm::CKSDocument::CreateUnbound(nullptr, &unbound));
  ComPtr<IKSDocument17> document;
  ASSERT_EQ(S_OK, unbound->QueryInterface(IID_IKSDocument17, reinterpret_cast<void**>(&document)));
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, document->CopyFPRSubLevels(document.Get()));
}

}  // namespace
