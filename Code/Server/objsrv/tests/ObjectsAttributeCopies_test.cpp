// Copying attributes between objects and into a revision through the real section: everything but the
// internal name, the active enclosure and the field-path value is copied; the held-back revision attributes
// are never carried.
#include "ObjectModelTestSupport.h"

#include "CKSObject.h"

namespace {

class AttributeCopiesTest : public ObjectModelTest {};

TEST_F(AttributeCopiesTest, EverythingButTheObjectsOwnMarksIsCopied) {
  ComPtr<IKSObject> source = NewDocument(u"Plan"), target = NewDocument(u"Other");
  ASSERT_EQ(S_OK, source->PutInternalName(BStr(u"plan-internal"))) << Text();
  struct Case {
    const char16_t* name;
    const char16_t* value;
    bool copied;
  } cases[] = {
      {u"Project.Site", u"Harbour", true},
      {u"KSDocumentPropertySet._TITLE", u"Quay wall", true},
      {u"__ACTIVE_ENCLOSURE", u"{00000000-0000-0000-0000-000000000007}", false},
      {u"__COMPLEXLOOKUPVALUELINKROLE", u"{00000000-0000-0000-0000-000000000008}", false},
  };
  for (const Case& c : cases) {
    ComPtr<IInternalKSObject2> internal = As<IInternalKSObject2>(source.Get(), IID_IInternalKSObject2);
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, internal->GetOwnItem(&item));
    // Written on the item itself: some of these names are the system's, which clients may not write.
    GUID root = KsObjectOf(source.Get())->ContextPath().GetLevelIds()[0];
    ASSERT_EQ(S_OK, item->SetAttribute(BStr(c.name), 1, 1, &root, VariantValue(c.value).Get())) << Text();
  }
  ASSERT_EQ(S_OK, target->CopyAttributesFrom(source.Get())) << Text();
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    VariantValue value = Attribute(target.Get(), c.name);
    if (c.copied) {
      ASSERT_EQ(VT_BSTR, value.Type());
      EXPECT_EQ(std::u16string_view(c.value), value.Get().bstrVal);
    } else {
      EXPECT_EQ(VT_NULL, value.Type());
    }
  }
  EXPECT_EQ(u"Plan", DisplayName(target.Get()));
  BStr internalName;
  EXPECT_EQ(S_OK, target->GetInternalName(&internalName));
  EXPECT_NE(u"plan-internal", internalName.View());
}

TEST_F(AttributeCopiesTest, HeldBackAttributesAreNeverCarriedIntoARevision) {
  ComPtr<IKSObject> document = NewDocument(u"Plan");
  CKSObject* object = KsObjectOf(document.Get());
  ASSERT_NE(nullptr, object);
  struct Case {
    const char16_t* name;
    bool carried;
  } cases[] = {{u"__workflow_state", false},
               {u"__ACTIVE_ENCLOSURE", false},
               {u"ksversionablepropertyset._submitreleaseperson", false},
               {u"Project.Site", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    KSATTRIBUTE record{};
    record.name = const_cast<OLECHAR*>(c.name);
    VariantValue value(u"carried");
    ASSERT_EQ(S_OK, object->CopyCarriedAttribute(object->EngineItem(), 1, 0, record, value.Get())) << Text();
    EXPECT_EQ(c.carried ? VT_BSTR : VT_NULL, Attribute(document.Get(), c.name).Type());
  }
}

TEST_F(AttributeCopiesTest, ALockedObjectTakesNoCopiedAttributes) {
  ComPtr<IKSObject> source = NewDocument(u"Plan"), target = NewDocument(u"Other");
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(target.Get(), IID_IKSExtendedObject)->Lock(0, 0, 0)) << Text();
  EXPECT_TRUE(FAILED(target->CopyAttributesFrom(source.Get())));
  EXPECT_EQ(u"Other", DisplayName(target.Get()));
}

}  // namespace
