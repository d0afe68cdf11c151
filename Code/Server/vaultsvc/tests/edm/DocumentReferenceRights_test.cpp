// References and reference types as other accounts: an account that may only view the documents cannot make or
// delete their references, and one that may only view the vault's configuration cannot change a reference type;
// a refused reference leaves nothing behind. The owner of the vault does all of it.
#include "DocRefTestModel.h"
#include "EdmAccountsTest.h"

#include <objsrv/KsomSchema.h>

namespace {

class DocumentReferenceRights : public EdmAccountsTest<DocRefModelTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ComPtr<IKSDocRefType5> uses = Type(u"Uses");
    ASSERT_TRUE(uses);
    ComPtr<IKSObject> a = DocumentIn(rootFolder_.Get(), u"A"), b = DocumentIn(rootFolder_.Get(), u"B");
    ASSERT_EQ(S_OK, a->GetID(&aId_));
    ASSERT_EQ(S_OK, b->GetID(&bId_));
    ComPtr<IKSObject> typeObject;
    ASSERT_EQ(S_OK, MetaStoreObject()->FindChildByInternalName(kKsDocRefTypesLink, BStr(u"Uses"), &typeObject));
    ASSERT_EQ(S_OK, typeObject->GetID(&typeId_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    for (IKSObject* object : {root.Get(), rootFolder_.Get(), a.Get(), b.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kAliceAllBobViews)) << Text();
    }
    ASSERT_EQ(S_OK, EdmTestSecureConfiguration(section_.Get(), KsTestDescriptor(KsTestIds(kAliceAllBobViews)).Get()))
        << Text();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    uses.Reset();
    a.Reset();
    b.Reset();
    typeObject.Reset();
    switches.Reset();
    metaStore.Reset();
    root.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();  // the work is committed when the section ends
  }
  struct Opened {
    ComPtr<IKSSection> section;
    ComPtr<IKSDocument> a, b;
    ComPtr<IKSDocRefType> type;
  };
  Opened OpenAs(uid_t uid) {
    Opened opened;
    opened.section = SectionOf(uid);
    if (!opened.section) return opened;
    ComPtr<IKSObject> a, b, type;
    EXPECT_EQ(S_OK, opened.section->OpenObject(aId_, &a)) << Text();
    EXPECT_EQ(S_OK, opened.section->OpenObject(bId_, &b)) << Text();
    EXPECT_EQ(S_OK, opened.section->OpenObject(typeId_, &type)) << Text();
    if (!a || !b || !type) return opened;
    EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, a.Get(), &opened.a)) << Text();
    EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, b.Get(), &opened.b)) << Text();
    ComPtr<IDispatch> model;
    EXPECT_EQ(S_OK, type->GetTypedObject(&model)) << Text();
    if (model) model->QueryInterface(IID_IKSDocRefType, reinterpret_cast<void**>(&opened.type));
    return opened;
  }
  HRESULT LinkAs(uid_t uid) {
    Opened opened = OpenAs(uid);
    if (!opened.a || !opened.type) return E_UNEXPECTED;
    VariantValue destination = AsVariant(opened.b.Get());
    ComPtr<IDispatch> reference;
    HRESULT hr =
        KsTestCallAs(uid, [&] { return opened.a->NewDocRef(destination.Get(), opened.type.Get(), &reference); });
    opened.section->Commit();  // whatever a refused call left would be kept now
    return hr;
  }
  LONG OutgoingOfA() {
    Opened opened = OpenAs(kTestAlice);
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, opened.a->OutgoingDocRefs(nullptr, VARIANT_TRUE, &view)) << Text();
    ComPtr<IKSTableViewCollectionBase> base;
    if (view) view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&base));
    LONG count = -1;
    if (base) base->get_Count(&count);
    return count;
  }

  GUID aId_{}, bId_{}, typeId_{};
};

TEST_F(DocumentReferenceRights, AViewerCannotMakeAReferenceAndLeavesNothing) {
  EXPECT_EQ(E_ACCESSDENIED, LinkAs(kTestBob));
  EXPECT_EQ(0, OutgoingOfA());
  EXPECT_EQ(S_OK, LinkAs(kTestAlice)) << Text();
  EXPECT_EQ(1, OutgoingOfA());
}

TEST_F(DocumentReferenceRights, AViewerCannotDeleteAReference) {
  ASSERT_EQ(S_OK, LinkAs(kTestAlice)) << Text();
  BStr id;
  {
    Opened alice = OpenAs(kTestAlice);
    ComPtr<IDispatch> view;
    ASSERT_EQ(S_OK, alice.a->OutgoingDocRefs(nullptr, VARIANT_FALSE, &view)) << Text();
    ComPtr<IKSTableViewCollectionBase> base;
    ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&base)));
    VariantValue first(static_cast<LONG>(0)), item;
    ASSERT_EQ(S_OK, base->Item(first.Get(), item.Ptr())) << Text();
    ComPtr<IKSDocRef> reference;
    ASSERT_EQ(S_OK, item.Get().pdispVal->QueryInterface(IID_IKSDocRef, reinterpret_cast<void**>(&reference)));
    ASSERT_EQ(S_OK, reference->get_ID(&id));
  }
  Opened bob = OpenAs(kTestBob);
  ASSERT_TRUE(bob.a);
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bob.a->DeleteOutGoingDocRefWithID(id.Get()); }));
  bob.section->Commit();
  bob = Opened{};
  EXPECT_EQ(1, OutgoingOfA());
}

TEST_F(DocumentReferenceRights, AViewerCannotChangeAReferenceType) {
  Opened bob = OpenAs(kTestBob);
  ASSERT_TRUE(bob.type);
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bob.type->put_DisplayName(BStr(u"By Bob")); }));
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bob.type->put_TypeOfDocRefType(2); }));
  Opened alice = OpenAs(kTestAlice);
  ASSERT_TRUE(alice.type);
  EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return alice.type->put_DisplayName(BStr(u"By Alice")); })) << Text();
}

}  // namespace
