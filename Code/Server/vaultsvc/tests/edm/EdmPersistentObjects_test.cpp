// From model objects, VARIANTs and object reference texts back to persistent objects of a real section, and to
// the section's meta store and classes.
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsPersistentObjects.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

class EdmPersistentObjectsTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    ASSERT_EQ(S_OK, root_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&rootIdentity_)));
    ASSERT_EQ(S_OK, root_->GetIDText(&rootIdText_));
    model_ = new EdmTestModel();
    unbound_ = new EdmTestModel();
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  }
  void TearDown() override {
    if (model_) model_->Release();
    if (unbound_) unbound_->Release();
    rootIdentity_.Reset();
    root_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  IUnknown* ModelUnknown(EdmTestModel* model) { return static_cast<IDispatch*>(model); }

  ComPtr<IKSSection> section_;
  ComPtr<IKSObject> root_;
  ComPtr<IUnknown> rootIdentity_;
  BStr rootIdText_;
  EdmTestModel* model_ = nullptr;
  EdmTestModel* unbound_ = nullptr;
};

TEST_F(EdmPersistentObjectsTest, ModelObjectsUnwrapToTheirPersistentObject) {
  struct Case {
    const char* what;
    edm::CKSEDMBase* wrapper;
    IUnknown* model;
    HRESULT expected;
  };
  const Case cases[] = {
      {"model object", model_, ModelUnknown(model_), S_OK},
      {"model object, no wrapper for errors", nullptr, ModelUnknown(model_), S_OK},
      {"persistent object itself", model_, root_.Get(), S_OK},
      {"null object", model_, nullptr, E_INVALIDARG},
      {"null object, no wrapper", nullptr, nullptr, E_INVALIDARG},
      {"unbound model object", model_, ModelUnknown(unbound_), E_FAIL},
      {"no model object", model_, section_.Get(), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IUnknown> persistent;
    EXPECT_EQ(c.expected, edm::KsGetPersistentObjectOf(c.wrapper, c.model, &persistent));
    EXPECT_EQ(c.expected == S_OK ? rootIdentity_.Get() : nullptr, persistent.Get());
    ComPtr<IKSObject> object;
    EXPECT_EQ(c.expected, edm::KsGetPersistentObjectInterface(c.wrapper, c.model, &object));
    ComPtr<IInternalKSObject> internal;
    EXPECT_EQ(c.expected, edm::KsGetInternalObjectOf(c.wrapper, c.model, &internal));
    EXPECT_EQ(c.expected == S_OK, internal.Get() != nullptr);
  }
  EXPECT_EQ(E_POINTER, edm::KsGetPersistentObjectOf(model_, ModelUnknown(model_), nullptr));
}

TEST_F(EdmPersistentObjectsTest, VariantsStandForObjects) {
  IUnknown* nothing = nullptr;
  BSTR idText = rootIdText_.Get();
  VARIANT inner;
  inner.vt = VT_UNKNOWN;
  inner.punkVal = ModelUnknown(model_);
  struct Case {
    const char* what;
    edm::CKSEDMBase* repository;
    VARTYPE vt;
    std::function<void(VARIANT&)> fill;
    HRESULT expected;
  };
  const Case cases[] = {
      {"reference text", model_, VT_BSTR, [&](VARIANT& v) { v.bstrVal = idText; }, S_OK},
      {"reference text by reference", model_, VT_BSTR | VT_BYREF, [&](VARIANT& v) { v.pbstrVal = &idText; }, S_OK},
      {"model object", model_, VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = static_cast<IDispatch*>(model_); }, S_OK},
      {"persistent object", nullptr, VT_UNKNOWN, [&](VARIANT& v) { v.punkVal = root_.Get(); }, S_OK},
      {"object by reference", model_, VT_UNKNOWN | VT_BYREF, [&](VARIANT& v) { v.ppunkVal = &inner.punkVal; }, S_OK},
      {"VARIANT by reference", model_, VT_VARIANT | VT_BYREF, [&](VARIANT& v) { v.pvarVal = &inner; }, S_OK},
      {"null object", model_, VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = nullptr; }, E_INVALIDARG},
      {"null object by reference", model_, VT_UNKNOWN | VT_BYREF, [&](VARIANT& v) { v.ppunkVal = &nothing; },
       E_INVALIDARG},
      {"number", model_, VT_I4, [&](VARIANT& v) { v.lVal = 1; }, E_INVALIDARG},
      {"text without a section", unbound_, VT_BSTR, [&](VARIANT& v) { v.bstrVal = idText; }, E_UNEXPECTED},
      {"text without a repository", nullptr, VT_BSTR, [&](VARIANT& v) { v.bstrVal = idText; }, E_UNEXPECTED},
      {"null text", model_, VT_BSTR, [&](VARIANT& v) { v.bstrVal = nullptr; }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT value;
    value.vt = c.vt;
    c.fill(value);
    ComPtr<IUnknown> persistent;
    EXPECT_EQ(c.expected, edm::KsGetPersistentObjectOfVariant(c.repository, &value, &persistent));
    if (c.expected == S_OK) {
      ComPtr<IUnknown> identity;
      ASSERT_NE(nullptr, persistent.Get());
      persistent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
      EXPECT_EQ(rootIdentity_.Get(), identity.Get());
    } else {
      EXPECT_EQ(nullptr, persistent.Get());
    }
  }
  // A text that names no object is the section's refusal.
  VARIANT bad;
  bad.vt = VT_BSTR;
  BStr nonsense(u"no object");
  bad.bstrVal = nonsense.Get();
  ComPtr<IUnknown> persistent;
  EXPECT_TRUE(FAILED(edm::KsGetPersistentObjectOfVariant(model_, &bad, &persistent)));

  ComPtr<IInternalKSObject> internal;
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = idText;
  EXPECT_EQ(S_OK, model_->GetInternalObjectOfVariant(&text, &internal));
  EXPECT_NE(nullptr, internal.Get());
  EXPECT_EQ(E_POINTER, model_->GetInternalObjectOfVariant(&text, nullptr));
}

TEST_F(EdmPersistentObjectsTest, OpensObjectsByReferenceText) {
  ComPtr<IDispatch> opened;
  EXPECT_EQ(S_OK, edm::KsOpenObjectByPath(model_, rootIdText_.Get(), IID_IDispatch, reinterpret_cast<void**>(&opened)));
  EXPECT_NE(nullptr, opened.Get());
  // A text that is no object reference is the section's refusal.
  EXPECT_TRUE(FAILED(edm::KsOpenObjectByPath(model_, u"no object", IID_IDispatch, reinterpret_cast<void**>(&opened))));

  EXPECT_EQ(E_INVALIDARG, edm::KsOpenObjectByPath(model_, nullptr, IID_IDispatch, reinterpret_cast<void**>(&opened)));
  EXPECT_EQ(E_UNEXPECTED,
            edm::KsOpenObjectByPath(unbound_, rootIdText_.Get(), IID_IDispatch, reinterpret_cast<void**>(&opened)));
  EXPECT_EQ(E_UNEXPECTED,
            edm::KsOpenObjectByPath(nullptr, rootIdText_.Get(), IID_IDispatch, reinterpret_cast<void**>(&opened)));
  EXPECT_EQ(nullptr, opened.Get());
}

TEST_F(EdmPersistentObjectsTest, MetaStoreAndClasses) {
  ComPtr<IUnknown> metaStoreObject;
  ASSERT_EQ(S_OK, model_->GetMetaStoreObject(&metaStoreObject)) << WideToUtf8(EdmDescription(model_->Error()));
  EXPECT_NE(nullptr, metaStoreObject.Get());
  EXPECT_EQ(E_UNEXPECTED, unbound_->GetMetaStoreObject(&metaStoreObject));
  EXPECT_EQ(nullptr, metaStoreObject.Get());

  // The root object's related object is its class.
  ComPtr<IKSClass> rootClass;
  ASSERT_EQ(S_OK, root_->GetClass(&rootClass));
  ComPtr<IUnknown> classObject;
  ASSERT_EQ(S_OK, edm::KsGetPersistentObjectOf(model_, rootClass.Get(), &classObject));
  ComPtr<IUnknown> related;
  ASSERT_EQ(S_OK, edm::KsGetRelatedWrapperObject(model_, root_.Get(), &related));
  EXPECT_EQ(classObject.Get(), related.Get());
  EXPECT_EQ(E_INVALIDARG, edm::KsGetRelatedWrapperObject(model_, nullptr, &related));
  EXPECT_EQ(E_POINTER, edm::KsGetRelatedWrapperObject(model_, root_.Get(), nullptr));

  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
  ComPtr<IKSClass> cls;
  EXPECT_EQ(S_OK, edm::KsGetClassByName(model_, metaStore.Get(), u"KSContext", &cls));
  EXPECT_NE(nullptr, cls.Get());
  EXPECT_EQ(E_INVALIDARG, edm::KsGetClassByName(model_, nullptr, u"KSContext", &cls));
  EXPECT_EQ(E_POINTER, edm::KsGetDocumentClass(model_, metaStore.Get(), nullptr));

  // By the model's name id: a name that is no class is the meta store's refusal; an id without text, or no
  // section, is unexpected.
  EXPECT_TRUE(FAILED(model_->GetMetaClass(edm::kIdsDocumentPropertySet, &cls)));
  EXPECT_EQ(nullptr, cls.Get());
  EXPECT_EQ(E_UNEXPECTED, model_->GetMetaClass(99999, &cls));
  EXPECT_EQ(E_UNEXPECTED, unbound_->GetMetaClass(edm::kIdsDocumentPropertySet, &cls));
}

}  // namespace
