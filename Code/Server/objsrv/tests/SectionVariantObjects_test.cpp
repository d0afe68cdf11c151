// What a VARIANT argument names, through the real section: an object's ID text opens the object, an array of ID
// texts gives a collection keyed by them (a text given twice counts once), an automation object passes as it is,
// and any other type is refused.
#include "SectionTestSupport.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <TestSupport/ComOut.h>

#include <string>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionVariantObjects : public SectionTest {};

TEST_F(SectionVariantObjects, VariantToObjectOpensWhatTheValueNames) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, internal->CreateObjectEx(kItemClass, 0, &object)) << Why();
  GUID id{};
  ASSERT_EQ(S_OK, object->GetID(&id));
  BStr text;
  ASSERT_EQ(S_OK, section->IdToString(id, &text));

  ComPtr<IDispatch> named;
  ASSERT_EQ(S_OK, internal->VariantToObject(VariantValue(text.Get()).Get(), &named)) << Why();
  ComPtr<IKSObject> same;
  ASSERT_EQ(S_OK, named->QueryInterface(IID_IKSObject, Out(same)));
  GUID sameId{};
  EXPECT_EQ(S_OK, same->GetID(&sameId));
  EXPECT_EQ(id, sameId);

  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
  for (LONG i = 0; i < 2; ++i) ASSERT_EQ(S_OK, SafeArrayPutElement(texts, &i, text.Get()));
  VariantValue array;
  array.Ptr()->vt = VT_ARRAY | VT_BSTR;
  array.Ptr()->parray = texts;
  ComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, internal->VariantToObject(array.Get(), &collection)) << Why();
  ComPtr<IKSCollection> items;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_IKSCollection, Out(items)));
  LONG count = 0;
  EXPECT_EQ(S_OK, items->get_Count(&count));
  EXPECT_EQ(1, count);

  VARIANT given;
  given.vt = VT_DISPATCH;
  given.pdispVal = named.Get();
  ComPtr<IDispatch> passed;
  EXPECT_EQ(S_OK, internal->VariantToObject(given, &passed));
  EXPECT_EQ(named.Get(), passed.Get());
  EXPECT_EQ(E_INVALIDARG, internal->VariantToObject(VariantValue(LONG{5}).Get(), &passed));
  EXPECT_EQ(nullptr, passed.Get());
  EXPECT_EQ(E_INVALIDARG, internal->VariantToObject(VariantValue(LONG{5}).Get(), nullptr));
}

}  // namespace
