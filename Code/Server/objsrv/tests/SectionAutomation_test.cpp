// The section's automation face (DKSSection) over the real engine: ID texts in, automation faces out, flags as
// VARIANT_BOOL, the dispatch forms' argument checks, the failures of the section passed unchanged, and late
// binding through the registered type library. Also the section's DeriveObject.
#include "KsRegistration.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace {

class SectionAutomation : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&face_)));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root));
    ASSERT_EQ(S_OK, root->GetIDText(&rootId_));
  }
  void TearDown() override {
    face_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  static std::u16string IdTextOf(IDispatch* object) {
    ComPtr<DKSObject> typed;
    if (!object || FAILED(object->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&typed)))) return u"";
    BStr text;
    typed->GetIDText(&text);
    return std::u16string(text.View());
  }

  ComPtr<IKSSection> section_;
  ComPtr<DKSSection> face_;
  BStr rootId_;
};

TEST_F(SectionAutomation, ObjectsAreReachedByIdTextAndComeBackAsTheirAutomationFaces) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(S_OK, face_->OpenObject(rootId_.Get(), &object)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(rootId_.View(), IdTextOf(object.Get()));
  ComPtr<IDispatch> root;
  ASSERT_EQ(S_OK, face_->get_RootObject(&root));
  EXPECT_EQ(rootId_.View(), IdTextOf(root.Get()));

  const struct Case {
    const char* name;
    BSTR text;
    HRESULT expected;
  } cases[] = {
      {"not an ID text", BStr(u"root").Detach(), KSOM_E_INVALIDLONGID},
      {"the null ID (empty text)", BStr(u"").Detach(), E_INVALIDARG},
      {"the null ID (null text)", nullptr, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> none;
    EXPECT_EQ(c.expected, face_->OpenObject(c.text, &none));
    EXPECT_EQ(nullptr, none.Get());
    SysFreeString(c.text);
  }
  EXPECT_EQ(E_INVALIDARG, face_->OpenObject(rootId_.Get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, face_->get_RootObject(nullptr));
  EXPECT_EQ(E_INVALIDARG, face_->CreateObject(nullptr, VARIANT_FALSE, &object));
  EXPECT_EQ(E_INVALIDARG, face_->CreateObjectOfClass(nullptr, &object));
}

TEST_F(SectionAutomation, ObjectsOfAClassAreCreatedThroughItsWrapper) {
  ComPtr<IKSMetaStore> store;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&store));
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, store->AddClass(BStr(u"AutomationItem").Get(), &cls))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IDispatch> classFace;
  ASSERT_EQ(S_OK, cls.As(&classFace));
  ComPtr<IDispatch> created;
  ASSERT_EQ(S_OK, face_->CreateObject(classFace.Get(), VARIANT_FALSE, &created)) << WideToUtf8(KsTestThreadErrorText());
  const std::u16string id = IdTextOf(created.Get());
  ASSERT_EQ(38u, id.size());
  ComPtr<IDispatch> reopened;
  ASSERT_EQ(S_OK, face_->OpenObject(BStr(id.c_str()).Get(), &reopened));
  EXPECT_EQ(id, IdTextOf(reopened.Get()));
  // In context: the root context alone refuses it, as the section does.
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, face_->CreateObject(classFace.Get(), VARIANT_TRUE, &created));
  EXPECT_EQ(nullptr, created.Get());
}

TEST_F(SectionAutomation, ResultsAreHandedOutAsTheirAutomationFaces) {
  ComPtr<IDispatch> dataStore;
  ASSERT_EQ(S_OK, face_->get_DataStore(&dataStore));
  ComPtr<DKSDataStore> typedStore;
  ASSERT_EQ(S_OK, dataStore.As(&typedStore));
  BStr name;
  ASSERT_EQ(S_OK, typedStore->get_Name(&name));
  EXPECT_EQ(u"Main", name.View());

  ComPtr<IDispatch> metaStore;
  ASSERT_EQ(S_OK, face_->get_MetaStore(&metaStore));
  ComPtr<IKSMetaStore> typedMeta;
  EXPECT_EQ(S_OK, metaStore.As(&typedMeta));

  ComPtr<IDispatch> context;
  ASSERT_EQ(S_OK, face_->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSContext> typedContext;
  ASSERT_EQ(S_OK, context.As(&typedContext));

  // Further sections are sections' automation faces; a context argument must be a context.
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in this transaction" : "own transaction");
    ComPtr<IDispatch> further;
    const HRESULT hr = inTransaction ? face_->CloneSectionInTransaction(context.Get(), &further)
                                     : face_->CloneSection(context.Get(), &further);
    ASSERT_EQ(S_OK, hr) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<DKSSection> typed;
    ASSERT_EQ(S_OK, further.As(&typed));
    BStr furtherName;
    ASSERT_EQ(S_OK, typed->get_Name(&furtherName));
    BStr ownName;
    ASSERT_EQ(S_OK, face_->get_Name(&ownName));
    EXPECT_EQ(ownName.View(), furtherName.View());
    EXPECT_EQ(E_INVALIDARG, inTransaction ? face_->CloneSectionInTransaction(dataStore.Get(), &further)
                                          : face_->CloneSection(dataStore.Get(), &further));
    EXPECT_EQ(nullptr, further.Get());
  }
}

TEST_F(SectionAutomation, FlagsAreVariantBooleans) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, face_->get_IsPresent(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  ASSERT_EQ(S_OK, face_->get_IsRevoked(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  ASSERT_EQ(S_OK, face_->Abort());
  ASSERT_EQ(S_OK, face_->get_IsRevoked(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(E_INVALIDARG, face_->get_IsPresent(nullptr));
  EXPECT_EQ(E_INVALIDARG, face_->get_IsRevoked(nullptr));
}

// What the face asks of the section comes back with the section's own answer, whatever it is.
TEST_F(SectionAutomation, TheSectionsAnswersPassUnchanged) {
  GUID rootId{};
  ASSERT_EQ(S_OK, section_->IdFromString(rootId_.Get(), &rootId));
  ComPtr<IKSObject> derived;
  const HRESULT derive = section_->DeriveObject(rootId, &derived);
  ComPtr<IDispatch> derivedFace;
  EXPECT_EQ(derive, face_->DeriveObject(rootId_.Get(), &derivedFace));
  EXPECT_EQ(derived.Get() != nullptr, derivedFace.Get() != nullptr);

  ComPtr<IKSObjectQuery> query;
  const HRESULT create = section_->CreateQuery(1, 0, &query);
  ComPtr<IDispatch> queryFace;
  EXPECT_EQ(create, face_->CreateQuery(&queryFace));
  EXPECT_EQ(query.Get() != nullptr, queryFace.Get() != nullptr);

  // A stored query argument must be a query.
  ComPtr<IDispatch> notAQuery;
  ASSERT_EQ(S_OK, face_->get_RootObject(&notAQuery));
  EXPECT_EQ(E_INVALIDARG, face_->CreateQueryFromDefinition(notAQuery.Get(), &queryFace));
  EXPECT_EQ(E_INVALIDARG, face_->CreateQueryFromDefinition(nullptr, &queryFace));

  BStr viaFace;
  BStr viaSection;
  EXPECT_EQ(section_->get_FullName(&viaSection), face_->get_FullName(&viaFace));
  EXPECT_EQ(viaSection.View(), viaFace.View());
  EXPECT_EQ(E_NOTIMPL, face_->Reserved45());
}

// Deriving is the object's own operation (its update check, which never reports an update made): the section
// hands on its refusal and never a success without an object.
TEST_F(SectionAutomation, DeriveObjectAnswersWithTheObjectsDeriveOperation) {
  GUID rootId{};
  ASSERT_EQ(S_OK, section_->IdFromString(rootId_.Get(), &rootId));
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section_->get_RootObject(&root));
  const HRESULT own = root->CheckUpdatable(0, 0, 0);
  ComPtr<IKSObject> derived;
  EXPECT_EQ(own, section_->DeriveObject(rootId, &derived));
  EXPECT_TRUE(FAILED(own));
  EXPECT_FALSE(derived);
  const GUID unknown = {0x0BADF00D, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  ComPtr<IKSObject> none;
  EXPECT_EQ(section_->OpenObject(unknown, &none), section_->DeriveObject(unknown, &derived));
  EXPECT_EQ(E_POINTER, section_->DeriveObject(rootId, nullptr));
}

// Late binding: the section's IDispatch describes DKSSection once the type library is registered; without it,
// the section's IDispatch does nothing.
TEST_F(SectionAutomation, LateBindingReachesTheFaceThroughTheTypeLibrary) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  DISPPARAMS none{};
  EXPECT_EQ(E_NOTIMPL, dispatch->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr));

  ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
  ComPtr<IKSSection> fresh;
  ASSERT_EQ(S_OK, OpenSection(fresh));
  ASSERT_EQ(S_OK, fresh->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  const auto dispIdOf = [&](const char16_t* text) {
    std::u16string copy(text);
    LPOLESTR names[] = {copy.data()};
    DISPID id = 0;
    EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    return id;
  };
  VariantValue name;
  ASSERT_EQ(S_OK, dispatch->Invoke(dispIdOf(u"Name"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, name.Ptr(), nullptr,
                                   nullptr));
  ASSERT_EQ(VT_BSTR, name.Type());
  BStr expected;
  ASSERT_EQ(S_OK, fresh->get_Name(&expected));
  EXPECT_EQ(expected.View(), std::u16string_view(name.Get().bstrVal));

  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = rootId_.Get();
  DISPPARAMS oneArgument{&argument, nullptr, 1, 0};
  VariantValue object;
  ASSERT_EQ(S_OK, dispatch->Invoke(dispIdOf(u"OpenObject"), IID_NULL, 0, DISPATCH_METHOD, &oneArgument, object.Ptr(),
                                   nullptr, nullptr))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(VT_DISPATCH, object.Type());
  EXPECT_EQ(rootId_.View(), IdTextOf(object.Get().pdispVal));

  // The data store's automation face opens sections as this face.
  ComPtr<DKSDataStore> storeFace;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&storeFace)));
  ComPtr<IDispatch> opened;
  ASSERT_EQ(S_OK, storeFace->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened));
  ComPtr<DKSSection> typed;
  EXPECT_EQ(S_OK, opened.As(&typed));
}

}  // namespace
