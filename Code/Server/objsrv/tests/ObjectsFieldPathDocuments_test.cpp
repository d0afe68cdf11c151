// Documents filed in a field-path structure through the real section: a document added under a folder of the
// structure reads its property values from the folder path, loses its own values of those levels, moves with a
// changed path, and is refused where a required level has no value.
#include "ObjectModelTestSupport.h"

#include "CKSError.h"
#include "KsFieldPathPaths.h"
#include "KsModelIds.h"

#include <objsrv/KsomAutomation.h>

namespace {

constexpr OLECHAR kFolderRole[] = u"{C4800880-716F-11D1-B47B-000000000000}";
constexpr OLECHAR kDocumentRole[] = u"{C4800881-716F-11D1-B47B-000000000000}";

class FieldPathDocumentsTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Project"), &set)) << Text();
    ASSERT_EQ(S_OK, set->CreatePropertyDef(BStr(u"Region"), 1, &region_)) << Text();
    ASSERT_EQ(S_OK, set->CreatePropertyDef(BStr(u"Site"), 1, &site_)) << Text();
    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())->AddRelation(nullptr, PersistentOf(set.Get()).Get(),
                                                                     kKsClassPropertySetLink, 0))
        << Text();
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, metaStore_->AddComplexLookupList(BStr(u"Projects"), &made)) << Text();
    definition_ = As<IKSComplexLookupList>(made.Get(), IID_IKSComplexLookupList);
    ASSERT_EQ(S_OK, definition_->put_ValuesLinkRole(BStr(kFolderRole)));
    ASSERT_EQ(S_OK, definition_->put_ObjectLinkRole(BStr(kDocumentRole)));
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Region"), -1, &regionLevel_)) << Text();
    ASSERT_EQ(S_OK, definition_->AddLevel(BStr(u"Site"), -1, &siteLevel_)) << Text();
    ASSERT_EQ(S_OK, regionLevel_->put_PropertyDef(region_.Get())) << Text();
    ASSERT_EQ(S_OK, siteLevel_->put_PropertyDef(site_.Get())) << Text();
    root_ = NewFolder(u"Projects");
    ASSERT_EQ(S_OK, definition_->PutRootFolder(VARIANT_TRUE, root_.Get())) << Text();
    ASSERT_EQ(S_OK, definition_->RefreshPropertyLinks(nullptr)) << Text();
    north_ = NewFolder(u"North");
    ASSERT_EQ(S_OK, root_->AddRelation(nullptr, north_.Get(), kKsFolderContainmentLink, 1)) << Text();
    harbour_ = NewFolder(u"Harbour");
    ASSERT_EQ(S_OK, north_->AddRelation(nullptr, harbour_.Get(), kKsFolderContainmentLink, 1)) << Text();
  }

  // The value document shows for property: through the folder path, else its own.
  std::u16string Shown(IKSObject* document, DKSPropertyDef2* property, const char16_t* name) {
    CKSError error;
    BStr path;
    EXPECT_EQ(S_OK, KsBuildPropertyPathOf(error, PersistentOf(property).Get(), nullptr, nullptr, u"Project", name,
                                          &path));
    VariantValue value = Attribute(document, path.View().data());
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : std::u16string(u"<none>");
  }
  std::u16string Own(IKSObject* document, const char16_t* fullName) {
    VariantValue value = Attribute(document, fullName);
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : std::u16string(u"<none>");
  }

  ComPtr<DKSPropertyDef2> region_, site_;
  ComPtr<IKSComplexLookupList> definition_;
  ComPtr<IKSComplexLookupListLevel> regionLevel_, siteLevel_;
  ComPtr<IKSObject> root_, north_, harbour_;
};

TEST_F(FieldPathDocumentsTest, AFiledDocumentReadsItsValuesFromThePathAndMovesWithIt) {
  ComPtr<IKSObject> plan = NewDocument(u"Plan.dwg");
  // Values of its own from before it was filed give way to the folder path.
  ASSERT_EQ(S_OK, SetAttribute(plan.Get(), u"Project.Site", VariantValue(u"Old yard").Get())) << Text();
  ASSERT_EQ(S_OK, harbour_->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
  EXPECT_EQ(u"North", Shown(plan.Get(), region_.Get(), u"Region"));
  EXPECT_EQ(u"Harbour", Shown(plan.Get(), site_.Get(), u"Site"));
  EXPECT_EQ(u"<none>", Own(plan.Get(), u"Project.Site"));
  // A new path for the document files it in the new folders: its values follow.
  ASSERT_EQ(S_OK, definition_->CreateFolderPath(BStr(u"South\\Quay"), plan.Get())) << Text();
  EXPECT_EQ(u"South", Shown(plan.Get(), region_.Get(), u"Region"));
  EXPECT_EQ(u"Quay", Shown(plan.Get(), site_.Get(), u"Site"));
  LONG parents = 0;
  EXPECT_EQ(S_OK, plan->GetParentCount(kKsDocumentContainmentLink, &parents));
  EXPECT_EQ(1, parents);
  // Taken out of its last folder of the structure, the document keeps the values the path gave it.
  ComPtr<IKSObject> south, quay;
  ASSERT_EQ(S_OK, root_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"South"), &south)) << Text();
  ASSERT_EQ(S_OK, south->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Quay"), &quay)) << Text();
  ASSERT_EQ(S_OK, quay->RemoveChild(plan.Get(), kKsDocumentContainmentLink)) << Text();
  EXPECT_EQ(u"South", Own(plan.Get(), u"Project.Region"));
  EXPECT_EQ(u"Quay", Own(plan.Get(), u"Project.Site"));
}

TEST_F(FieldPathDocumentsTest, ARequiredLevelWithoutValueRefusesTheDocument) {
  ASSERT_EQ(S_OK, regionLevel_->put_Required(VARIANT_TRUE)) << Text();
  ComPtr<IKSObject> plan = NewDocument(u"Plan.dwg");
  EXPECT_EQ(KSOM_E_PROPERTYREQUIRED, harbour_->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Region")) << Text();
  LONG parents = -1;
  EXPECT_EQ(S_OK, plan->GetParentCount(kKsDocumentContainmentLink, &parents));
  EXPECT_EQ(0, parents);
  // With its own value of the required level the document is filed, and keeps that value.
  ASSERT_EQ(S_OK, SetAttribute(plan.Get(), u"Project.Region", VariantValue(u"Inland").Get())) << Text();
  ASSERT_EQ(S_OK, harbour_->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
  EXPECT_EQ(u"Inland", Own(plan.Get(), u"Project.Region"));
}

// A level's folders detached become ordinary folders and their documents keep the folder's name as their own
// value; attached again, the folders stand for the level and the documents read the value from the path.
TEST_F(FieldPathDocumentsTest, DetachedFoldersLeaveTheirNameToTheirDocumentsAndAttachedOnesTakeItBack) {
  ComPtr<IKSObject> plan = NewDocument(u"Plan.dwg");
  ASSERT_EQ(S_OK, harbour_->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
  ASSERT_EQ(u"<none>", Own(plan.Get(), u"Project.Site"));
  ASSERT_EQ(S_OK, definition_->DetachFolders(siteLevel_.Get())) << Text();
  EXPECT_EQ(u"Harbour", Own(plan.Get(), u"Project.Site"));
  EXPECT_EQ(VT_NULL, Attribute(harbour_.Get(), u"__COMPLEXLOOKUPVALUELINKROLE").Type());
  LONG linked = -1;
  GUID siteId = IdOf(PersistentOf(site_.Get()).Get());
  EXPECT_EQ(S_OK, harbour_->HasChild(PersistentOf(siteLevel_.Get()).Get(), siteId, &linked));
  EXPECT_EQ(0, linked);

  ASSERT_EQ(S_OK, definition_->AttachFolders(harbour_.Get(), siteLevel_.Get())) << Text();
  EXPECT_EQ(u"<none>", Own(plan.Get(), u"Project.Site"));
  EXPECT_EQ(u"Harbour", Shown(plan.Get(), site_.Get(), u"Site"));
  EXPECT_EQ(VT_BSTR, Attribute(harbour_.Get(), u"__COMPLEXLOOKUPVALUELINKROLE").Type());
  EXPECT_EQ(S_OK, harbour_->HasChild(PersistentOf(siteLevel_.Get()).Get(), siteId, &linked));
  EXPECT_EQ(1, linked);
  // A folder that already stands for a level is not attached again.
  EXPECT_EQ(E_UNEXPECTED, definition_->AttachFolders(harbour_.Get(), siteLevel_.Get()));
}

}  // namespace
