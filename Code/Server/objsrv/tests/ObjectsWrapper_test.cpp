// The persistent-wrapper base: binding to object and section, strong connections forwarded to the section,
// and property access by string id with and without the property set's collection.
#include "CKSEDMBase.h"
#include "KsFieldPathPaths.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNameIds.h"
#include "ObjectsFakes.h"
#include "ObjsrvTestSupport.h"

#include <Com/BStr.h>
#include <Engine/EngineLinks.h>

#include <gtest/gtest.h>

namespace {

class Wrapper final : public CKSEDMBase {
 public:
  Wrapper() : CKSEDMBase(IDS_PN_COMMONPROPERTYSET, nullptr) {}
};

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    object_ = new FakeObject(FakeId(42));
    object_->section = static_cast<IKSInternalSection*>(&section_);
    wrapper_ = new Wrapper();
  }
  void TearDown() override {
    wrapper_->Release();
    object_->Release();
  }
  IUnknown* Object() { return static_cast<IInternalKSObject2*>(object_); }
  void Bind() { ASSERT_EQ(wrapper_->InitPersist(nullptr, Object()), S_OK); }

  CvTempStateRoot root_;
  FakeSection section_;
  FakeObject* object_ = nullptr;
  Wrapper* wrapper_ = nullptr;
};

TEST_F(WrapperTest, BindingOwnsOrPointsTo) {
  EXPECT_EQ(wrapper_->InitPersist(nullptr, nullptr), E_INVALIDARG);
  IUnknown* none = nullptr;
  EXPECT_EQ(wrapper_->GetPersistentObject(&none), E_FAIL);
  EXPECT_EQ(wrapper_->GetPersistentObject(nullptr), E_INVALIDARG);

  Bind();  // no section given: the object's own
  EXPECT_EQ(wrapper_->GetSection(), static_cast<IKSInternalSection*>(&section_));
  EXPECT_EQ(wrapper_->ObjectId(), FakeId(42));
  EXPECT_EQ(object_->refs, 2);
  EXPECT_EQ(section_.refs, 2);
  ASSERT_EQ(wrapper_->GetPersistentObject(&none), S_OK);
  EXPECT_EQ(none, Object());
  none->Release();

  // A second, non-owning binding releases the owned one and keeps only pointers.
  auto* other = new FakeObject(FakeId(43));
  ASSERT_EQ(wrapper_->AttachPersist(static_cast<IKSInternalSection*>(&section_), static_cast<IInternalKSObject2*>(other)),
            S_OK);
  EXPECT_EQ(object_->refs, 1);
  EXPECT_EQ(other->refs, 1);
  EXPECT_EQ(section_.refs, 1);
  EXPECT_EQ(wrapper_->ObjectId(), FakeId(43));
  EXPECT_EQ(wrapper_->AttachPersist(nullptr, Object()), E_INVALIDARG);
  wrapper_->Release();  // must not release what it does not own
  wrapper_ = new Wrapper();
  EXPECT_EQ(other->refs, 1);
  other->Release();
}

TEST_F(WrapperTest, StrongConnectionsReachTheSection) {
  wrapper_->AddConnection(EXTCONN_STRONG, 0);  // unbound: nothing to forward
  EXPECT_EQ(section_.strong, 0);
  wrapper_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  Bind();
  wrapper_->AddConnection(EXTCONN_STRONG, 0);
  wrapper_->AddConnection(EXTCONN_STRONG, 0);
  EXPECT_EQ(section_.strong, 2);
  wrapper_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  EXPECT_EQ(section_.strong, 1);
  wrapper_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  EXPECT_EQ(section_.strong, 0);
}

TEST_F(WrapperTest, PropertiesByPathWithoutCollection) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(wrapper_->GetProperty(IDS_PN_DISPLAYNAME, &value), E_UNEXPECTED);  // unbound
  Bind();
  EXPECT_EQ(wrapper_->GetProperty(IDS_PN_DISPLAYNAME, nullptr), E_INVALIDARG);

  ASSERT_EQ(wrapper_->PutPropertyString(IDS_PN_DISPLAYNAME, nullptr), S_OK);
  ASSERT_EQ(object_->writes.size(), 1u);
  EXPECT_EQ(object_->writes[0].path, u"CommonPropertySet._DISPLAYNAME");
  EXPECT_EQ(object_->writes[0].elementType, 2);
  EXPECT_EQ(object_->writes[0].local, 1);
  BSTR text = nullptr;
  ASSERT_EQ(wrapper_->GetPropertyString(IDS_PN_DISPLAYNAME, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"");  // a null text is written as an empty string
  SysFreeString(text);
  EXPECT_EQ(KsTestThreadErrorText(), u"<none>");  // the missing collection leaves no error behind

  EXPECT_EQ(wrapper_->GetProperty(59999, &value), E_UNEXPECTED);  // id without text
}

TEST_F(WrapperTest, TypedReadsCheckTheType) {
  Bind();
  const std::u16string path = u"CommonPropertySet._DISPLAYNAME";
  struct Case {
    const char* what;
    FakeValue stored;
    HRESULT hr;
  } cases[] = {
      {"text", FakeValue::Text(u"Plan"), S_OK},
      {"null gives an empty string", FakeValue::Null(), S_OK},
      {"wrong type", FakeValue::Long(3), E_UNEXPECTED},
      {"empty", FakeValue::Of(VT_EMPTY), E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->attributes[path] = c.stored;
    BSTR text = nullptr;
    EXPECT_EQ(wrapper_->GetPropertyString(IDS_PN_DISPLAYNAME, &text), c.hr);
    if (SUCCEEDED(c.hr)) {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string(text), c.stored.v.vt == VT_BSTR ? u"Plan" : u"");
    } else {
      EXPECT_EQ(text, nullptr);
    }
    SysFreeString(text);
  }

  LONG number = -1;
  object_->attributes[path] = FakeValue::Null();
  EXPECT_EQ(wrapper_->GetPropertyLong(IDS_PN_DISPLAYNAME, &number), S_OK);
  EXPECT_EQ(number, 0);
  ASSERT_EQ(wrapper_->PutLength(12), S_OK);
  SHORT length = 0;
  ASSERT_EQ(wrapper_->GetLength(&length), S_OK);
  EXPECT_EQ(length, 12);
  VARIANT_BOOL flag = VARIANT_TRUE;
  object_->attributes[u"CommonPropertySet._LENGTH"] = FakeValue::Long(1);
  EXPECT_EQ(wrapper_->GetLength(&length), E_UNEXPECTED);
  EXPECT_EQ(wrapper_->GetPropertyBool(IDS_PN_LENGTH, &flag), E_UNEXPECTED);
}

TEST_F(WrapperTest, PropertiesThroughTheCollection) {
  Bind();
  FakeCollection collection;
  object_->collection = &collection;
  object_->collectionResult = S_OK;
  collection.values[u"_DISPLAYNAME"] = FakeValue::Text(u"From collection");
  BSTR text = nullptr;
  ASSERT_EQ(wrapper_->GetPropertyString(IDS_PN_DISPLAYNAME, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"From collection");
  SysFreeString(text);
  EXPECT_TRUE(object_->reads.empty());

  // A write goes to the object and to the collection.
  ASSERT_EQ(wrapper_->PutPropertyLong(IDS_PN_LENGTH, 5), S_OK);
  ASSERT_EQ(object_->writes.size(), 1u);
  ASSERT_EQ(collection.puts.size(), 1u);
  EXPECT_EQ(collection.puts[0], u"_LENGTH");

  // Another failure of the lookup is returned.
  object_->collectionResult = E_ACCESSDENIED;
  EXPECT_EQ(wrapper_->PutPropertyLong(IDS_PN_LENGTH, 6), E_ACCESSDENIED);
  EXPECT_EQ(collection.refs, 1);
}

TEST_F(WrapperTest, PersistentObjectOfVariant) {
  Bind();
  IUnknown* found = nullptr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  EXPECT_EQ(wrapper_->GetPersistentObjectOfVariant(&value, &found), E_INVALIDARG);

  // A wrapper designates its persistent object.
  value.vt = VT_UNKNOWN;
  value.punkVal = static_cast<IPersistKSObject*>(wrapper_);
  ASSERT_EQ(wrapper_->GetPersistentObjectOfVariant(&value, &found), S_OK);
  EXPECT_EQ(found, Object());
  found->Release();

  // Any interface of a VARIANT's object; a value that is no object fails with the conversion's code.
  IKSObject* persistent = nullptr;
  CKSError error;
  value.vt = VT_UNKNOWN;
  value.punkVal = Object();
  ASSERT_EQ(KsQueryVariantInterface(error, &value, IID_IKSObject, reinterpret_cast<void**>(&persistent)),
            S_OK);
  EXPECT_EQ(persistent, static_cast<IKSObject*>(object_));
  persistent->Release();
  value.vt = VT_I4;
  value.lVal = 3;
  EXPECT_TRUE(FAILED(KsQueryVariantInterface(error, &value, IID_IUnknown, reinterpret_cast<void**>(&persistent))));
  EXPECT_EQ(persistent, nullptr);

  // An ID text is opened through the section.
  section_.objectsByText[u"{00000000-0000-0000-0000-00000000002A}"] = Object();
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"{00000000-0000-0000-0000-00000000002A}");
  IInternalKSObject2* internal = nullptr;
  ASSERT_EQ(wrapper_->GetInternalObjectOfVariant(&value, &internal), S_OK);
  EXPECT_EQ(internal, static_cast<IInternalKSObject2*>(object_));
  internal->Release();
  VariantClear(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"not an id");
  section_.objectsByText.clear();
  EXPECT_EQ(wrapper_->GetPersistentObjectOfVariant(&value, &found), KSOM_E_INVALIDLONGID);
  VariantClear(&value);
}

std::u16string IdText(REFGUID id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

TEST_F(WrapperTest, PathsOfASubject) {
  Bind();
  auto* definitionLink = new FakeObject(FakeId(60));  // the field-path parent of the subject
  const std::u16string viaDefinition = u"*" + IdText(kKsFieldPathDefinitionLink) + u"%.KSComplexLookupListPropertySet.";
  const std::u16string fieldPath = u"*R1%.!*R2%.?%" + IdText(FakeId(42)) + u"*.CommonPropertySet._DISPLAYNAME;";
  const std::u16string shared = u";*" + IdText(kKsRelatedItemLink) + u"%.";
  struct Case {
    const char* what;
    bool filed;
    FakeValue objectRole;
    bool atSharedLocation;
    const char16_t* name;
    HRESULT hr;
    std::u16string path;
  } cases[] = {
      {"plain", false, {}, false, u"_X", S_OK, u"Set._X"},
      {"filed by a field path", true, FakeValue::Text(u"R1"), false, u"_X", S_OK, fieldPath + u"Set._X"},
      {"system name never prefixed", true, FakeValue::Text(u"R1"), false, u"__X", S_OK, u"__X"},
      {"shared location", false, {}, true, u"_X", S_OK, u"Set._X" + shared + u"Set._X"},
      {"location unreadable", false, {}, false, u"_X", E_FAIL, u""},
      {"role of another type", true, FakeValue::Long(1), false, u"_X", E_UNEXPECTED, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->parents.clear();
    if (c.filed) object_->parents[IdText(kKsFieldPathParentLink)] = static_cast<IInternalKSObject2*>(definitionLink);
    definitionLink->attributes[viaDefinition + u"_OBJECTLINKROLE"] = c.objectRole;
    definitionLink->attributes[viaDefinition + u"_VALUESLINKROLE"] = FakeValue::Text(u"R2");
    // An unset attribute reads VT_NULL; the fake fails the read of one it does not hold.
    if (c.atSharedLocation) {
      object_->attributes[u"_PROPERTY_LOCATION"] = FakeValue::Long(0);
    } else if (c.hr == E_FAIL) {
      object_->attributes.erase(u"_PROPERTY_LOCATION");
    } else {
      object_->attributes[u"_PROPERTY_LOCATION"] = FakeValue::Null();
    }
    CKSError error;
    BSTR path = nullptr;
    EXPECT_EQ(KsBuildPropertyPathOf(error, static_cast<IPersistKSObject*>(wrapper_), nullptr, nullptr, u"Set",
                                    c.name, &path),
              c.hr);
    EXPECT_EQ(path ? std::u16string(path) : u"", c.path);
    SysFreeString(path);
  }
  IUnknown* parent = nullptr;
  CKSError parentError;
  ASSERT_EQ(KsGetParentOverLink(parentError, static_cast<IPersistKSObject*>(wrapper_), &parent), S_OK);
  EXPECT_EQ(parent, static_cast<IUnknown*>(static_cast<IInternalKSObject2*>(definitionLink)));
  parent->Release();
  object_->parents.clear();
  ASSERT_EQ(KsGetParentOverLink(parentError, static_cast<IPersistKSObject*>(wrapper_), &parent), S_OK);
  EXPECT_EQ(parent, nullptr);  // none is no error
  EXPECT_EQ(definitionLink->refs, 1);
  definitionLink->Release();

  CKSError error;
  BSTR path = nullptr;
  EXPECT_EQ(KsBuildPropertyPathOf(error, nullptr, nullptr, u"{id}", u"Set", u"_X", &path), E_INVALIDARG);
  ASSERT_EQ(KsBuildPropertyPathOf(error, nullptr, nullptr, nullptr, u"Set", u"_X", &path), S_OK);  // no subject
  EXPECT_EQ(std::u16string(path), u"Set._X");
  SysFreeString(path);
}

// A typed wrapper that answers one interface besides IDispatch.
class FakeTyped final : public IDispatch {
 public:
  explicit FakeTyped(IID answers) : answers_(answers) {}
  LONG refs = 1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != answers_) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 private:
  IID answers_;
};

TEST_F(WrapperTest, ContextOfAnId) {
  IUnknown* context = nullptr;
  EXPECT_EQ(wrapper_->GetObjectContext(FakeId(42), &context), E_UNEXPECTED);  // unbound
  Bind();
  EXPECT_EQ(wrapper_->GetObjectContext(FakeId(42), nullptr), E_INVALIDARG);
  section_.objectsByText[u"{ctx}"] = Object();
  FakeTyped isContext(kKsContextIid), notContext(IID_IUnknown);
  struct Case {
    const char* what;
    LONG state;
    FakeTyped* typed;
    HRESULT hr;
  } cases[] = {
      {"context", 0, &isContext, S_OK},
      {"deleted", 0x20, &isContext, KSOM_E_OBJECTWASDELETED},
      {"not a context", 0, &notContext, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_->stateFlags = c.state;
    object_->typedObject = c.typed;
    EXPECT_EQ(wrapper_->GetObjectContextByText(u"{ctx}", &context), c.hr);
    EXPECT_EQ(context, SUCCEEDED(c.hr) ? static_cast<IUnknown*>(c.typed) : nullptr);
    if (context) context->Release();
    context = nullptr;
    EXPECT_EQ(c.typed->refs, 1);
  }
  EXPECT_EQ(object_->refs, 2);
}

// An object that is only an IKSObject (no internal face), and notes any question put to it after its last
// handed-out reference went: a use after release.
class FakeBareObject final : public IKSObjectNotImpl {
 public:
  LONG refs = 0;  // references handed out; the test's stack owns the object itself
  bool released = false;
  bool usedAfterRelease = false;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (released) usedAfterRelease = true;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSObject) return E_NOINTERFACE;
    *out = static_cast<IKSObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override {
    if (released) usedAfterRelease = true;
    return ++refs;
  }
  ULONG Release() override {
    if (released) usedAfterRelease = true;
    released = --refs == 0;
    return refs;
  }
};

TEST_F(WrapperTest, AnOpenedObjectWithoutTheInternalFaceIsHeldWhileItsErrorIsTaken) {
  Bind();
  FakeBareObject bare;
  section_.objectsByText[u"{bare}"] = static_cast<IKSObject*>(&bare);
  IUnknown* context = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(wrapper_->GetObjectContextByText(u"{bare}", &context), E_NOINTERFACE);
  EXPECT_EQ(context, nullptr);
  EXPECT_FALSE(bare.usedAfterRelease);
  EXPECT_EQ(bare.refs, 0);
}

TEST_F(WrapperTest, TextHelpersJoinWithAnUnderscore) {
  BStr copy;
  copy.Attach(wrapper_->AllocString(u"Folder"));
  EXPECT_EQ(copy.View(), u"Folder");
  EXPECT_EQ(wrapper_->AllocString(nullptr), nullptr);

  BStr joined;
  ASSERT_EQ(wrapper_->JoinNames(u"_FOLDER_CREATE", u"Drawing", &joined), S_OK);
  EXPECT_EQ(joined.View(), u"_FOLDER_CREATE_Drawing");
  EXPECT_EQ(joined.Length(), joined.View().size());

  object_->internalName = u"Drawing";
  ASSERT_EQ(wrapper_->JoinWithInternalName(u"_CAN_CREATE", Object(), &joined), S_OK);
  EXPECT_EQ(joined.View(), u"_CAN_CREATE_Drawing");

  FakeBareObject bare;  // not a persistent object: its failure is taken over
  EXPECT_EQ(wrapper_->JoinWithInternalName(u"_CAN_CREATE", static_cast<IKSObject*>(&bare), &joined),
            E_NOINTERFACE);
  EXPECT_EQ(joined.Get(), nullptr);
  EXPECT_EQ(wrapper_->JoinWithInternalName(u"_CAN_CREATE", nullptr, &joined), E_POINTER);
  EXPECT_EQ(wrapper_->JoinWithInternalName(u"_CAN_CREATE", Object(), nullptr), E_POINTER);
}

}  // namespace
